// The style sheet's settings-file form: its own values, then the text,
// paragraph and list styles, each under its keys.
#include <type_traits>

#include "richtext/RVIniFile.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVStyle.h"

namespace richtext {

namespace {

// Every scalar setting of the style sheet's own section, in the order of the
// file: Visit(key, value, default) for each, the value a reference into S.
// Saving and loading walk the same list, so the two cannot drift apart.
template <class Storage, class Visitor>
void ForEachIniSetting(Storage& S, const TRVStylePropertyStorage& D, Visitor&& Visit)
{
  // Color defaults come from D at the same position as the value in S, so they follow the
  // storage's own initial values and are not repeated here.
  const auto color = [&](const char16_t* key, TRVStyleColorProperty p) { Visit(key, S.Colors[p], D.Colors[p]); };
  // A new setting needs only one line in this list to be both saved and loaded. Changing a default
  // alters what a file without that key means when it is loaded.
  Visit(u"Units", S.Units, rvstuPixels);
  color(u"Color", rvscpBackgroundColor);
  color(u"HoverColor", rvscpHoverColor);
  color(u"CurItemColor", rvscpCurrentItemColor);
  color(u"SelColor", rvscpSelColor);
  color(u"SelTextColor", rvscpSelTextColor);
  color(u"ISelColor", rvscpInactiveSelColor);
  color(u"ISelTextColor", rvscpInactiveSelTextColor);
  Visit(u"SelOpacity", S.SelOpacity, 100000);
  color(u"CheckpointColor", rvscpCheckpointColor);
  color(u"CheckpointEvColor", rvscpCheckpointEvColor);
  color(u"PageBreakColor", rvscpPageBreakColor);
  color(u"SoftPageBreakColor", rvscpSoftPageBreakColor);
  color(u"LiveSpellingColor", rvscpLiveSpellingColor);
  color(u"FloatLineColor", rvscpFloatingLineColor);
  color(u"SpecCharColor", rvscpSpecialCharactersColor);
  Visit(u"JumpCursor", S.JumpCursor, 101);
  Visit(u"LineSelectCursor", S.LineSelectCursor, 106);
  Visit(u"UseSound", S.Booleans[rvsbpUseSound], true);
  Visit(u"SelectionMode", S.SelectionMode, rvsmWord);
  Visit(u"SelectionStyle", S.SelectionStyle, rvssItems);
  Visit(u"SpacesInTab", S.SpacesInTab, 0);
  Visit(u"DefTabWidth", S.DefTabWidth, 48);
  Visit(u"DefUnicodeStyle", S.DefUnicodeStyle, -1);
  Visit(u"DefCodePage", S.DefCodePage, 0);
  color(u"FieldHighlightColor", rvscpFieldHighlightColor);
  color(u"DisabledFontColor", rvscpDisabledFontColor);
  Visit(u"FieldHighlightType", S.FieldHighlightType, rvfhCurrent);
  Visit(u"FootnoteNumbering", S.NumberingTypes[rvsntpFootnote], rvseqDecimal);
  Visit(u"EndnoteNumbering", S.NumberingTypes[rvsntpEndnote], rvseqLowerRoman);
  Visit(u"SidenoteNumbering", S.NumberingTypes[rvsntpSidenote], rvseqLowerAlpha);
  Visit(u"FootnotePageReset", S.Booleans[rvsbpFootnotePageReset], true);
  Visit(u"LineWrapMode", S.LineWrapMode, rvWrapNormal);
  Visit(u"SelectionHandles", S.SelectionHandleKind, rvshkWedge);
}

}  // namespace

void TRVStyle::SaveToINI(TRVIniFile& Ini, const String& Sec) const
{
  // Must come before any writing: the styles go into the same section, and keys of styles that no
  // longer exist would otherwise remain from an earlier save.
  Ini.EraseSection(Sec);
  ForEachIniSetting(Storage(), TRVStylePropertyStorage(), [&](const char16_t* key, const auto& value, auto def) {
    // The branch is chosen at compile time by the value's type. Flags keep their boolean form,
    // while enums, colors and numbers are all written as integers.
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, bool>)
      RVWriteBool(Ini, Sec, key, value, def);
    else
      RVWriteInt(Ini, Sec, key, static_cast<int>(value), static_cast<int>(def));
  });
  FParaStyles.SaveToINI(Ini, Sec);
  FTextStyles.SaveToINI(Ini, Sec);
  FListStyles->SaveToINI(Ini, Sec);
}

void TRVStyle::LoadFromINI(const TRVIniFile& Ini, const String& Sec)
{
  TRVStylePropertyStorage& s = Storage();
  // A key that is absent sets its default, so no earlier value of these settings survives a load.
  // The defaults come from a freshly built storage, not from the current state.
  ForEachIniSetting(s, TRVStylePropertyStorage(), [&](const char16_t* key, auto& value, auto def) {
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (std::is_same_v<T, bool>)
      value = Ini.ReadBool(Sec, key, def);
    else
      value = static_cast<T>(Ini.ReadInteger(Sec, key, static_cast<int>(def)));
  });
  FParaStyles.LoadFromINI(Ini, Sec);
  // The text styles receive the jump cursor just read, so the scalar settings have to be loaded
  // before them.
  FTextStyles.LoadFromINI(Ini, Sec, s.JumpCursor);
  FListStyles->LoadFromINI(Ini, Sec);
}

bool TRVStyle::SaveINI(const std::string& FileName, const String& Section) const
{
  TRVIniFile ini;
  // The result is not checked, because a file that does not exist yet simply starts out empty.
  // Only this section is then replaced, and the return value tells whether the writing succeeded.
  ini.LoadFromFile(FileName);  // other sections of an existing file stay
  SaveToINI(ini, Section);
  return ini.SaveToFile(FileName);
}

bool TRVStyle::LoadINI(const std::string& FileName, const String& Section)
{
  TRVIniFile ini;
  // If the file cannot be read, the style sheet stays as it was. A readable file without the
  // section still returns true, and the scalar settings then take their defaults.
  if (!ini.LoadFromFile(FileName)) return false;
  LoadFromINI(ini, Section);
  return true;
}

}  // namespace richtext
