// The style sheet's settings-file form: its own values, then the text,
// paragraph and list styles, each under its keys.
#include "richtext/RVIniFile.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVStyle.h"

namespace richtext {

namespace {

struct TIniColorKey { const char16_t* Key; TRVStyleColorProperty Property; };

}  // namespace

void TRVStyle::SaveToINI(TRVIniFile& Ini, const String& Sec) const
{
  Ini.EraseSection(Sec);
  const TRVStylePropertyStorage& s = Storage();
  const TRVStylePropertyStorage d;
  const auto color = [&](const char16_t* key, TRVStyleColorProperty p) {
    RVWriteInt(Ini, Sec, key, static_cast<int>(s.Colors[p]), static_cast<int>(d.Colors[p]));
  };
  RVWriteInt(Ini, Sec, u"Units", s.Units, 0);
  color(u"Color", rvscpBackgroundColor);
  color(u"HoverColor", rvscpHoverColor);
  color(u"CurItemColor", rvscpCurrentItemColor);
  color(u"SelColor", rvscpSelColor);
  color(u"SelTextColor", rvscpSelTextColor);
  color(u"ISelColor", rvscpInactiveSelColor);
  color(u"ISelTextColor", rvscpInactiveSelTextColor);
  RVWriteInt(Ini, Sec, u"SelOpacity", s.SelOpacity, 100000);
  color(u"CheckpointColor", rvscpCheckpointColor);
  color(u"CheckpointEvColor", rvscpCheckpointEvColor);
  color(u"PageBreakColor", rvscpPageBreakColor);
  color(u"SoftPageBreakColor", rvscpSoftPageBreakColor);
  color(u"LiveSpellingColor", rvscpLiveSpellingColor);
  color(u"FloatLineColor", rvscpFloatingLineColor);
  color(u"SpecCharColor", rvscpSpecialCharactersColor);
  RVWriteInt(Ini, Sec, u"JumpCursor", s.JumpCursor, 101);
  RVWriteInt(Ini, Sec, u"LineSelectCursor", s.LineSelectCursor, 106);
  RVWriteBool(Ini, Sec, u"UseSound", s.Booleans[rvsbpUseSound], true);
  RVWriteInt(Ini, Sec, u"SelectionMode", s.SelectionMode, 1);
  RVWriteInt(Ini, Sec, u"SelectionStyle", s.SelectionStyle, 0);
  RVWriteInt(Ini, Sec, u"SpacesInTab", s.SpacesInTab, 0);
  RVWriteInt(Ini, Sec, u"DefTabWidth", s.DefTabWidth, 48);
  RVWriteInt(Ini, Sec, u"DefUnicodeStyle", s.DefUnicodeStyle, -1);
  RVWriteInt(Ini, Sec, u"DefCodePage", s.DefCodePage, 0);
  color(u"FieldHighlightColor", rvscpFieldHighlightColor);
  color(u"DisabledFontColor", rvscpDisabledFontColor);
  RVWriteInt(Ini, Sec, u"FieldHighlightType", s.FieldHighlightType, 1);
  RVWriteInt(Ini, Sec, u"FootnoteNumbering", s.NumberingTypes[rvsntpFootnote], 0);
  RVWriteInt(Ini, Sec, u"EndnoteNumbering", s.NumberingTypes[rvsntpEndnote], 3);
  RVWriteInt(Ini, Sec, u"SidenoteNumbering", s.NumberingTypes[rvsntpSidenote], 1);
  RVWriteBool(Ini, Sec, u"FootnotePageReset", s.Booleans[rvsbpFootnotePageReset], true);
  RVWriteInt(Ini, Sec, u"LineWrapMode", s.LineWrapMode, 2);
  RVWriteInt(Ini, Sec, u"SelectionHandles", s.SelectionHandleKind, 0);
  FParaStyles.SaveToINI(Ini, Sec);
  FTextStyles.SaveToINI(Ini, Sec);
  FListStyles->SaveToINI(Ini, Sec);
}

void TRVStyle::LoadFromINI(const TRVIniFile& Ini, const String& Sec)
{
  TRVStylePropertyStorage& s = Storage();
  const TRVStylePropertyStorage d;
  const auto color = [&](const char16_t* key, TRVStyleColorProperty p) {
    s.Colors[p] = static_cast<TColor>(Ini.ReadInteger(Sec, key, static_cast<int>(d.Colors[p])));
  };
  s.Units = static_cast<TRVStyleUnits>(Ini.ReadInteger(Sec, u"Units", 0));
  color(u"Color", rvscpBackgroundColor);
  color(u"HoverColor", rvscpHoverColor);
  color(u"CurItemColor", rvscpCurrentItemColor);
  color(u"SelColor", rvscpSelColor);
  color(u"SelTextColor", rvscpSelTextColor);
  color(u"ISelColor", rvscpInactiveSelColor);
  color(u"ISelTextColor", rvscpInactiveSelTextColor);
  s.SelOpacity = Ini.ReadInteger(Sec, u"SelOpacity", 100000);
  color(u"CheckpointColor", rvscpCheckpointColor);
  color(u"CheckpointEvColor", rvscpCheckpointEvColor);
  color(u"PageBreakColor", rvscpPageBreakColor);
  color(u"SoftPageBreakColor", rvscpSoftPageBreakColor);
  color(u"LiveSpellingColor", rvscpLiveSpellingColor);
  color(u"FloatLineColor", rvscpFloatingLineColor);
  color(u"SpecCharColor", rvscpSpecialCharactersColor);
  s.JumpCursor = Ini.ReadInteger(Sec, u"JumpCursor", 101);
  s.LineSelectCursor = Ini.ReadInteger(Sec, u"LineSelectCursor", 106);
  s.Booleans[rvsbpUseSound] = Ini.ReadBool(Sec, u"UseSound", true);
  s.SelectionMode = static_cast<TRVSelectionMode>(Ini.ReadInteger(Sec, u"SelectionMode", 1));
  s.SelectionStyle = static_cast<TRVSelectionStyle>(Ini.ReadInteger(Sec, u"SelectionStyle", 0));
  s.SpacesInTab = Ini.ReadInteger(Sec, u"SpacesInTab", 0);
  s.DefTabWidth = Ini.ReadInteger(Sec, u"DefTabWidth", 48);
  s.DefUnicodeStyle = Ini.ReadInteger(Sec, u"DefUnicodeStyle", -1);
  s.DefCodePage = Ini.ReadInteger(Sec, u"DefCodePage", 0);
  color(u"FieldHighlightColor", rvscpFieldHighlightColor);
  color(u"DisabledFontColor", rvscpDisabledFontColor);
  s.FieldHighlightType = static_cast<TRVFieldHighlightType>(Ini.ReadInteger(Sec, u"FieldHighlightType", 1));
  s.NumberingTypes[rvsntpFootnote] = static_cast<TRVSeqType>(Ini.ReadInteger(Sec, u"FootnoteNumbering", 0));
  s.NumberingTypes[rvsntpEndnote] = static_cast<TRVSeqType>(Ini.ReadInteger(Sec, u"EndnoteNumbering", 3));
  s.NumberingTypes[rvsntpSidenote] = static_cast<TRVSeqType>(Ini.ReadInteger(Sec, u"SidenoteNumbering", 1));
  s.Booleans[rvsbpFootnotePageReset] = Ini.ReadBool(Sec, u"FootnotePageReset", true);
  s.LineWrapMode = static_cast<TRVLineWrapMode>(Ini.ReadInteger(Sec, u"LineWrapMode", 2));
  s.SelectionHandleKind = static_cast<TRVSelectionHandleKind>(Ini.ReadInteger(Sec, u"SelectionHandles", 0));
  FParaStyles.LoadFromINI(Ini, Sec);
  FTextStyles.LoadFromINI(Ini, Sec, s.JumpCursor);
  FListStyles->LoadFromINI(Ini, Sec);
}

bool TRVStyle::SaveINI(const std::string& FileName, const String& Section) const
{
  TRVIniFile ini;
  ini.LoadFromFile(FileName);  // other sections of an existing file stay
  SaveToINI(ini, Section);
  return ini.SaveToFile(FileName);
}

bool TRVStyle::LoadINI(const std::string& FileName, const String& Section)
{
  TRVIniFile ini;
  if (!ini.LoadFromFile(FileName)) return false;
  LoadFromINI(ini, Section);
  return true;
}

}  // namespace richtext
