// Text styles: the font entries (comparison, similarity, modified
// properties, settings keys), their collection with its finds, and the
// preparation of a run's text for display.
#include "richtext/RVStyle.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include <unicode/uchar.h>

#include "richtext/RVIniFile.h"
#include "richtext/RVStyleHelpers.h"
#include "richtext/RVUni.h"

namespace richtext {

using namespace style_detail;

// ---------------------------------------------------------------- text styles

TCustomRVFontInfo::TCustomRVFontInfo(TCustomRVInfos* Collection) : TCustomFontOrParaRVInfo(Collection)
{
  // Keep this equal to the default name LoadFromINI hands to its base, so that a new entry and one
  // read without a stored name agree.
  StyleName = u"Font Style";
}

// Copies the font fields only when Source is a font entry, then lets the base class copy its own
// part, so a source of another kind still passes on what the two share. A field added to the class
// needs a line here and in the reset, comparison and settings methods as well.
void TCustomRVFontInfo::Assign(const TCustomRVInfo& Source)
{
  if (auto* s = dynamic_cast<const TCustomRVFontInfo*>(&Source)) {
    FontName = s->FontName;
    SizeDouble = s->SizeDouble;
    Color = s->Color;
    BackColor = s->BackColor;
    HoverBackColor = s->HoverBackColor;
    HoverColor = s->HoverColor;
    HoverEffects = s->HoverEffects;
    Style = s->Style;
    StyleEx = s->StyleEx;
    Charset = s->Charset;
    JumpCursor = s->JumpCursor;
    Protection = s->Protection;
    Options = s->Options;
    VShift = s->VShift;
    EmptyWidth = s->EmptyWidth;
    CharScale = s->CharScale;
    CharSpacing = s->CharSpacing;
    BiDiMode = s->BiDiMode;
    SubSuperScriptType = s->SubSuperScriptType;
    UnderlineType = s->UnderlineType;
    UnderlineColor = s->UnderlineColor;
    HoverUnderlineColor = s->HoverUnderlineColor;
    // This field travels with the whole entry: AssignSelectedProperties does not touch it, and
    // TFontInfo::IsEqual compares it whatever the ignore set says.
    ParaStyleTemplateId = s->ParaStyleTemplateId;
  }
  TCustomFontOrParaRVInfo::Assign(Source);
}

// Takes from S just the properties set in P; the rest keep their values. Flags share one word, so
// they go over bit by bit: with only rvfiBold in P, an italic entry that takes from a bold S ends
// up bold and italic.
void TCustomRVFontInfo::AssignSelectedProperties(const TCustomRVFontInfo& S, const TRVFontInfoProperties& P)
{
  if (P[rvfiFontName]) FontName = S.FontName;
  if (P[rvfiSize]) SizeDouble = S.SizeDouble;
  if (P[rvfiCharset]) Charset = S.Charset;
  if (P[rvfiBold]) CopyBit(Style, S.Style, fsBold);
  if (P[rvfiItalic]) CopyBit(Style, S.Style, fsItalic);
  if (P[rvfiUnderline]) CopyBit(Style, S.Style, fsUnderline);
  if (P[rvfiStrikeout]) CopyBit(Style, S.Style, fsStrikeOut);
  if (P[rvfiOverline]) CopyBit(StyleEx, S.StyleEx, rvfsOverline);
  if (P[rvfiAllCaps]) CopyBit(StyleEx, S.StyleEx, rvfsAllCaps);
  if (P[rvfiVShift]) VShift = S.VShift;
  if (P[rvfiEmptyWidth]) EmptyWidth = S.EmptyWidth;
  if (P[rvfiColor]) Color = S.Color;
  if (P[rvfiBackColor]) BackColor = S.BackColor;
  if (P[rvfiHoverBackColor]) HoverBackColor = S.HoverBackColor;
  if (P[rvfiHoverColor]) HoverColor = S.HoverColor;
  if (P[rvfiHoverUnderline]) CopyBit(HoverEffects, S.HoverEffects, rvheUnderline);
  if (P[rvfiJumpCursor]) JumpCursor = S.JumpCursor;
  if (P[rvfiProtection]) Protection = S.Protection;
  if (P[rvfiCharScale]) CharScale = S.CharScale;
  if (P[rvfiBiDiMode]) BiDiMode = S.BiDiMode;
  if (P[rvfiCharSpacing]) CharSpacing = S.CharSpacing;
  if (P[rvfiSubSuperScriptType]) SubSuperScriptType = S.SubSuperScriptType;
  if (P[rvfiUnderlineType]) UnderlineType = S.UnderlineType;
  if (P[rvfiUnderlineColor]) UnderlineColor = S.UnderlineColor;
  if (P[rvfiHoverUnderlineColor]) HoverUnderlineColor = S.HoverUnderlineColor;
  if (P[rvfiHTMLCode]) CopyBit(Options, S.Options, rvteoHTMLCode);
  if (P[rvfiRTFCode]) CopyBit(Options, S.Options, rvteoRTFCode);
  // One property stands for two option bits. The combined mask moves both, which matches IsEqual,
  // where the pair is compared as one.
  if (P[rvfiDocXCode]) CopyBit(Options, S.Options, rvteoDocXCode | rvteoDocXInRunCode);
  if (P[rvfiHidden]) CopyBit(Options, S.Options, rvteoHidden);
}

// Sets the non-hover fields back to the class defaults. The hover fields are left to
// ResetHoverProperties, so either half can be reset without the other.
void TCustomRVFontInfo::ResetMainProperties()
{
  // A newly built entry supplies the defaults, so a default changed in the class takes effect here
  // without an edit.
  const TCustomRVFontInfo d;
  FontName = d.FontName;
  SizeDouble = d.SizeDouble;
  Color = d.Color;
  BackColor = d.BackColor;
  Style = d.Style;
  StyleEx = d.StyleEx;
  Charset = d.Charset;
  JumpCursor = d.JumpCursor;
  Protection = d.Protection;
  Options = d.Options;
  VShift = d.VShift;
  EmptyWidth = d.EmptyWidth;
  CharScale = d.CharScale;
  CharSpacing = d.CharSpacing;
  BiDiMode = d.BiDiMode;
  SubSuperScriptType = d.SubSuperScriptType;
  UnderlineType = d.UnderlineType;
  UnderlineColor = d.UnderlineColor;
}

// These are the values LoadFromINI falls back on for missing hover keys, so a reset entry and one
// read from an empty section agree on them.
void TCustomRVFontInfo::ResetHoverProperties()
{
  HoverBackColor = clNone;
  HoverColor = clNone;
  HoverEffects = 0;
  HoverUnderlineColor = clNone;
}

void TCustomRVFontInfo::Reset()
{
  TCustomRVInfo::Reset();
  ResetMainProperties();
  ResetHoverProperties();
}

bool TCustomRVFontInfo::IsEqual(const TCustomRVFontInfo& V, const TRVFontInfoProperties& I) const
{
  return (I[rvfiFontName] || SameTextW(FontName, V.FontName)) && (I[rvfiSize] || SizeDouble == V.SizeDouble) &&
         (I[rvfiCharset] || Charset == V.Charset) && (I[rvfiVShift] || VShift == V.VShift) &&
         (I[rvfiEmptyWidth] || EmptyWidth == V.EmptyWidth) && (I[rvfiColor] || Color == V.Color) &&
         (I[rvfiBackColor] || BackColor == V.BackColor) && (I[rvfiHoverColor] || HoverColor == V.HoverColor) &&
         (I[rvfiHoverBackColor] || HoverBackColor == V.HoverBackColor) &&
         (I[rvfiJumpCursor] || JumpCursor == V.JumpCursor) && (I[rvfiCharScale] || CharScale == V.CharScale) &&
         (I[rvfiCharSpacing] || CharSpacing == V.CharSpacing) && (I[rvfiBiDiMode] || BiDiMode == V.BiDiMode) &&
         (I[rvfiSubSuperScriptType] || SubSuperScriptType == V.SubSuperScriptType) &&
         (I[rvfiUnderlineType] || UnderlineType == V.UnderlineType) &&
         (I[rvfiUnderlineColor] || UnderlineColor == V.UnderlineColor) &&
         (I[rvfiHoverUnderlineColor] || HoverUnderlineColor == V.HoverUnderlineColor) &&
         (I[rvfiBaseStyleNo] || BaseStyleNo == V.BaseStyleNo) &&
         (I[rvfiBold] || Bit(Style, fsBold) == Bit(V.Style, fsBold)) &&
         (I[rvfiItalic] || Bit(Style, fsItalic) == Bit(V.Style, fsItalic)) &&
         (I[rvfiUnderline] || Bit(Style, fsUnderline) == Bit(V.Style, fsUnderline)) &&
         (I[rvfiStrikeout] || Bit(Style, fsStrikeOut) == Bit(V.Style, fsStrikeOut)) &&
         (I[rvfiOverline] || Bit(StyleEx, rvfsOverline) == Bit(V.StyleEx, rvfsOverline)) &&
         (I[rvfiAllCaps] || Bit(StyleEx, rvfsAllCaps) == Bit(V.StyleEx, rvfsAllCaps)) &&
         (I[rvfiHoverUnderline] || Bit(HoverEffects, rvheUnderline) == Bit(V.HoverEffects, rvheUnderline)) &&
         (I[rvfiProtection] || Protection == V.Protection) &&
         (I[rvfiHTMLCode] || Bit(Options, rvteoHTMLCode) == Bit(V.Options, rvteoHTMLCode)) &&
         (I[rvfiRTFCode] || Bit(Options, rvteoRTFCode) == Bit(V.Options, rvteoRTFCode)) &&
         (I[rvfiHidden] || Bit(Options, rvteoHidden) == Bit(V.Options, rvteoHidden)) &&
         (I[rvfiDocXCode] || (Options & (rvteoDocXCode | rvteoDocXInRunCode)) ==
                                 (V.Options & (rvteoDocXCode | rvteoDocXInRunCode)));
}

// Compares whole entries, with no ignore set. Style, StyleEx and Options are compared as full
// words, not flag by flag, and BaseStyleNo is left out, unlike in IsEqual. The two switches have
// no effect at this level; TFontInfo's override uses the first one.
bool TCustomRVFontInfo::IsSimpleEqual(const TCustomRVInfo& Value, bool, bool) const
{
  auto* v = dynamic_cast<const TCustomRVFontInfo*>(&Value);
  if (!v) return false;
  return SizeDouble == v->SizeDouble && Charset == v->Charset && Style == v->Style && StyleEx == v->StyleEx &&
         SameTextW(FontName, v->FontName) && VShift == v->VShift && EmptyWidth == v->EmptyWidth &&
         Color == v->Color && BackColor == v->BackColor && HoverColor == v->HoverColor &&
         HoverEffects == v->HoverEffects && HoverBackColor == v->HoverBackColor &&
         HoverUnderlineColor == v->HoverUnderlineColor && JumpCursor == v->JumpCursor &&
         Protection == v->Protection && Options == v->Options && CharScale == v->CharScale &&
         CharSpacing == v->CharSpacing && BiDiMode == v->BiDiMode && SubSuperScriptType == v->SubSuperScriptType &&
         UnderlineType == v->UnderlineType && UnderlineColor == v->UnderlineColor;
}

// Scores how close two entries are; a higher sum means a closer match, and a value of another
// class scores 0. The weights matter only relative to one another, and the sum can drop when
// Protection differs, so it is a ranking and not a percentage.
int TCustomRVFontInfo::SimilarityValue(const TCustomRVInfo& Value) const
{
  auto* v = dynamic_cast<const TCustomRVFontInfo*>(&Value);
  if (!v) return 0;
  const TRVStyle* st = GetRVStyle();
  // CharSpacing is held in the style sheet's units, so its weight below is divided by the units in
  // a pixel; with pixels the weight stays 1000. An entry without a style sheet is scored as if in
  // pixels, and the lower bound of 1 keeps the division valid.
  const int k = std::max(1, UnitsPerPixel(st ? st->Units() : rvstuPixels));
  int r = NumberSimilarity(SizeDouble, v->SizeDouble, 5000) + NumberSimilarity(VShift, v->VShift, 1000) +
          NumberSimilarity(EmptyWidth, v->EmptyWidth, 50000) + NumberSimilarity(CharScale, v->CharScale, 300) +
          NumberSimilarity(CharSpacing, v->CharSpacing, 1000 / k);
  r += ColorSimilarity(Color, v->Color, 3333, 3000) + ColorSimilarity(BackColor, v->BackColor, 10000, 50000);
  if (BiDiMode == v->BiDiMode) r += 1000;
  if (SubSuperScriptType == v->SubSuperScriptType) r += 50000;
  if (SameTextW(FontName, v->FontName)) r += 10000;
  // A flag scores when both sides agree on it, whether set or clear, so two plain entries collect
  // the full 200000 from these four.
  for (unsigned m : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
    if (Bit(Style, m) == Bit(v->Style, m)) r += 50000;
  if (Bit(StyleEx, rvfsOverline) == Bit(v->StyleEx, rvfsOverline)) r += 50000;
  if (Bit(StyleEx, rvfsAllCaps) == Bit(v->StyleEx, rvfsAllCaps)) r += 50000;
  // An extra score when both entries are plain or both are styled. Bold against plain therefore
  // loses 100000 in all, 50000 for the flag and 50000 here, while bold against bold italic loses
  // only the 50000 for italic.
  if ((Style == 0 && StyleEx == 0) == (v->Style == 0 && v->StyleEx == 0)) r += 50000;
  // The one penalty in the sum: differing protection outweighs agreement on two of the 50000
  // flags.
  if (Protection != v->Protection) r -= 100000;
  if (Bit(Options, rvteoHTMLCode) == Bit(v->Options, rvteoHTMLCode)) r += 50000;
  if (Bit(Options, rvteoRTFCode) == Bit(v->Options, rvteoRTFCode)) r += 50000;
  if ((Options & (rvteoDocXCode | rvteoDocXInRunCode)) == (v->Options & (rvteoDocXCode | rvteoDocXInRunCode))) r += 50000;
  if (Bit(Options, rvteoHidden) == Bit(v->Options, rvteoHidden)) r += 5000;
  // Equal charsets score in full; a differing pair still gets a quarter of that when one side is
  // DEFAULT_CHARSET.
  if (Charset == v->Charset) r += 50000;
  else if (Charset == DEFAULT_CHARSET || v->Charset == DEFAULT_CHARSET) r += 12500;
  return r;
}

// Converts CharSpacing and EmptyWidth from units O to units N. The other numbers, such as
// SizeDouble, VShift and CharScale, stay as they are. Call it once per change of units, since a
// second call would scale the lengths again.
void TCustomRVFontInfo::ConvertToDifferentUnits(const TRVStyle& S, TRVStyleUnits O, TRVStyleUnits N)
{
  CharSpacing = S.GetAsDifferentUnitsEx(CharSpacing, O, N);
  EmptyWidth = S.GetAsDifferentUnitsEx(EmptyWidth, O, N);
}

// True for the symbol charset or for one of five known symbol fonts, so a font stored with another
// charset is still recognised by its name.
bool TCustomRVFontInfo::IsSymbolCharset() const
{
  if (Charset == SYMBOL_CHARSET) return true;
  String n = FontName;
  // Only a to z are raised, which is enough for the names compared below. The whole name must
  // match: "Wingdings 2" does, "Wingdings 4" does not.
  for (auto& c : n)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return n == u"SYMBOL" || n == u"WINGDINGS" || n == u"WINGDINGS 2" || n == u"WINGDINGS 3" || n == u"WEBDINGS";
}

// Returns those properties in Possible whose values differ between this entry and Source.
// DifferingProperties does the search and calls back with the set to ignore.
TRVFontInfoProperties TCustomRVFontInfo::CalculateModifiedProperties(const TCustomRVFontInfo& Source,
                                                                     const TRVFontInfoProperties& Possible) const
{
  return DifferingProperties(Possible, [&](const TRVFontInfoProperties& ignore) {
    // The qualified name keeps to the base comparison. TFontInfo's version also compares the
    // template ids, which no ignore bit can mask, so a differing id would make unrelated
    // properties look modified.
    return TCustomRVFontInfo::IsEqual(Source, ignore);
  });
}

// Same search against a default entry, so the result is the set of properties that were changed
// from their defaults.
TRVFontInfoProperties TCustomRVFontInfo::CalculateModifiedProperties2(const TRVFontInfoProperties& Possible) const
{
  TRVFontInfoProperties p = Possible;
  p.reset(rvfiBaseStyleNo);  // a reference, not a property with a default
  return CalculateModifiedProperties(TCustomRVFontInfo(), p);
}

// The base comparison does not look at Jump, so its bit is added here. When Source is not a
// TFontInfo it has no Jump to compare and the bit stays clear.
TRVFontInfoProperties TFontInfo::CalculateModifiedProperties(const TCustomRVFontInfo& Source,
                                                             const TRVFontInfoProperties& Possible) const
{
  TRVFontInfoProperties r = TCustomRVFontInfo::CalculateModifiedProperties(Source, Possible);
  auto* s = dynamic_cast<const TFontInfo*>(&Source);
  if (Possible[rvfiJump] && s && Jump != s->Jump) r.set(rvfiJump);
  return r;
}

TRVFontInfoProperties TFontInfo::CalculateModifiedProperties2(const TRVFontInfoProperties& Possible) const
{
  TRVFontInfoProperties r = TCustomRVFontInfo::CalculateModifiedProperties2(Possible);
  // The default entry used by the base has no Jump field, so Jump is measured against false: a
  // jump entry counts as modified.
  if (Possible[rvfiJump] && Jump) r.set(rvfiJump);
  return r;
}

// Entries that compare equal must hash alike, so the name is folded the way SameTextW folds it:
// "ARIAL" and "Arial" give the same hash. Fields left out, such as the hover colours or CharScale,
// only cause collisions, which the full comparison settles. Do not add a field here that IsEqual
// does not compare.
std::size_t TCustomRVFontInfo::EqualityHash() const
{
  std::size_t h = std::hash<String>()(FoldCaseW(FontName));
  for (std::int64_t v : {std::int64_t(SizeDouble), std::int64_t(Charset), std::int64_t(Color), std::int64_t(BackColor),
                         std::int64_t(Style), std::int64_t(StyleEx), std::int64_t(VShift), std::int64_t(Options),
                         std::int64_t(Protection), std::int64_t(BaseStyleNo), std::int64_t(SubSuperScriptType)})
    HashMix(h, std::hash<std::int64_t>()(v));
  return h;
}

namespace {

bool IniSwitch(const TRVFontInfoProperties& P, TRVFontInfoProperty Id) { return P[Id]; }

}  // namespace

// Writes the properties selected in Pr under keys built from the prefix P. The last argument of
// each RVWrite call is the default for that key and must be the same as the fallback in
// LoadFromINI, or a default value would come back changed.
void TCustomRVFontInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, const TRVFontInfoProperties& Pr) const
{
  TCustomFontOrParaRVInfo::SaveToINI(Ini, Sec, P);
  if (Pr[rvfiFontName]) RVWriteString(Ini, Sec, RVKey(P, u"Name"), FontName, u"Arial");
  if (Pr[rvfiSize]) {
    // Size holds whole sizes, so an odd SizeDouble needs its own key. 21 is written as
    // SizeDouble=21, while 24 is written as Size=12 and read back as 2 * 12.
    if (SizeDouble % 2 != 0) RVWriteInt(Ini, Sec, RVKey(P, u"SizeDouble"), SizeDouble, 20);
    else RVWriteInt(Ini, Sec, RVKey(P, u"Size"), SizeDouble / 2, 10);
  }
  const int none = static_cast<int>(clNone);
  if (Pr[rvfiColor]) RVWriteInt(Ini, Sec, RVKey(P, u"Color"), static_cast<int>(Color), static_cast<int>(clWindowText));
  if (Pr[rvfiBackColor]) RVWriteInt(Ini, Sec, RVKey(P, u"BackColor"), static_cast<int>(BackColor), none);
  if (Pr[rvfiHoverBackColor]) RVWriteInt(Ini, Sec, RVKey(P, u"HoverBackColor"), static_cast<int>(HoverBackColor), none);
  if (Pr[rvfiHoverColor]) RVWriteInt(Ini, Sec, RVKey(P, u"HoverColor"), static_cast<int>(HoverColor), none);
  if (Pr[rvfiHoverUnderline]) RVWriteBool(Ini, Sec, RVKey(P, u"HoverUnderline"), Bit(HoverEffects, rvheUnderline), false);
  // Written here but read by TFontInfo::LoadFromINI, because its fallback there depends on whether
  // a Jump value is stored.
  if (Pr[rvfiJumpCursor]) RVWriteInt(Ini, Sec, RVKey(P, u"JumpCursor"), JumpCursor, 101);
  if (Pr[rvfiCharset]) RVWriteInt(Ini, Sec, RVKey(P, u"Charset"), Charset, 1);
  if (Pr[rvfiCharScale]) RVWriteInt(Ini, Sec, RVKey(P, u"CharScale"), CharScale, 100);
  if (Pr[rvfiCharSpacing]) RVWriteInt(Ini, Sec, RVKey(P, u"CharSpacing"), CharSpacing, 0);
  if (Pr[rvfiBiDiMode]) RVWriteInt(Ini, Sec, RVKey(P, u"BiDiMode"), BiDiMode, 0);
  if (IniSwitch(Pr, rvfiBold)) RVWriteBool(Ini, Sec, RVKey(P, u"Bold"), Bit(Style, fsBold), false);
  if (IniSwitch(Pr, rvfiUnderline)) RVWriteBool(Ini, Sec, RVKey(P, u"Underline"), Bit(Style, fsUnderline), false);
  if (IniSwitch(Pr, rvfiStrikeout)) RVWriteBool(Ini, Sec, RVKey(P, u"StrikeOut"), Bit(Style, fsStrikeOut), false);
  if (IniSwitch(Pr, rvfiItalic)) RVWriteBool(Ini, Sec, RVKey(P, u"Italic"), Bit(Style, fsItalic), false);
  if (Pr[rvfiOverline]) RVWriteBool(Ini, Sec, RVKey(P, u"Overline"), Bit(StyleEx, rvfsOverline), false);
  if (Pr[rvfiAllCaps]) RVWriteBool(Ini, Sec, RVKey(P, u"Caps"), Bit(StyleEx, rvfsAllCaps), false);
  // Only the first ten protection options belong to the settings file.
  if (Pr[rvfiProtection]) RVWriteInt(Ini, Sec, RVKey(P, u"Protection"), Protection & 1023, 0);
  if (Pr[rvfiHidden]) RVWriteBool(Ini, Sec, RVKey(P, u"Hidden"), Bit(Options, rvteoHidden), false);
  if (Pr[rvfiRTFCode]) RVWriteBool(Ini, Sec, RVKey(P, u"RTFCode"), Bit(Options, rvteoRTFCode), false);
  if (Pr[rvfiHTMLCode]) RVWriteBool(Ini, Sec, RVKey(P, u"HTMLCode"), Bit(Options, rvteoHTMLCode), false);
  if (Pr[rvfiDocXCode]) {
    // The single DocX property covers two independent option bits, so it takes two keys.
    RVWriteBool(Ini, Sec, RVKey(P, u"DocXCode"), Bit(Options, rvteoDocXCode), false);
    RVWriteBool(Ini, Sec, RVKey(P, u"DocXInRunCode"), Bit(Options, rvteoDocXInRunCode), false);
  }
  if (Pr[rvfiVShift]) RVWriteInt(Ini, Sec, RVKey(P, u"VShift"), VShift, 0);
  if (Pr[rvfiEmptyWidth]) RVWriteInt(Ini, Sec, RVKey(P, u"EmptyWidth"), EmptyWidth, 0);
  if (Pr[rvfiSubSuperScriptType]) RVWriteInt(Ini, Sec, RVKey(P, u"Script"), SubSuperScriptType, 0);
  if (Pr[rvfiUnderlineType]) RVWriteInt(Ini, Sec, RVKey(P, u"UnderlineType"), UnderlineType, 0);
  if (Pr[rvfiUnderlineColor]) RVWriteInt(Ini, Sec, RVKey(P, u"UnderlineColor"), static_cast<int>(UnderlineColor), none);
  if (Pr[rvfiHoverUnderlineColor])
    RVWriteInt(Ini, Sec, RVKey(P, u"HoverUnderlineColor"), static_cast<int>(HoverUnderlineColor), none);
  // Written whatever Pr holds, as no property in the set selects it.
  RVWriteInt(Ini, Sec, RVKey(P, u"ParaStyleTemplateId"), ParaStyleTemplateId, -1);
}

// Sets each field it reads from the key or from the fallback, so nothing of the entry's former
// value survives in them. The jump default and cursor arguments are not used at this level;
// TFontInfo's override applies them.
void TCustomRVFontInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P, bool, int)
{
  TCustomFontOrParaRVInfo::LoadFromINI(Ini, Sec, P, u"Font Style");
  FontName = RVReadString(Ini, Sec, RVKey(P, u"Name"), u"Arial");
  // A stored SizeDouble of at least 1 wins; otherwise the whole Size is doubled. With neither key
  // present the result is 2 * 10 = 20.
  const int sd = Ini.ReadInteger(Sec, RVKey(P, u"SizeDouble"), 0);
  SizeDouble = sd >= 1 ? sd : 2 * Ini.ReadInteger(Sec, RVKey(P, u"Size"), 10);
  const int none = static_cast<int>(clNone);
  Color = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"Color"), static_cast<int>(clWindowText)));
  BackColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"BackColor"), none));
  HoverBackColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"HoverBackColor"), none));
  HoverColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"HoverColor"), none));
  HoverEffects = Ini.ReadBool(Sec, RVKey(P, u"HoverUnderline"), false) ? rvheUnderline : 0;
  Charset = Ini.ReadInteger(Sec, RVKey(P, u"Charset"), 1);
  CharScale = Ini.ReadInteger(Sec, RVKey(P, u"CharScale"), 100);
  CharSpacing = Ini.ReadInteger(Sec, RVKey(P, u"CharSpacing"), 0);
  BiDiMode = static_cast<TRVBiDiMode>(Ini.ReadInteger(Sec, RVKey(P, u"BiDiMode"), 0));
  // The flag words are cleared before the keys are read, since the lines below can only add bits.
  Style = 0;
  if (Ini.ReadBool(Sec, RVKey(P, u"Bold"), false)) Style |= fsBold;
  if (Ini.ReadBool(Sec, RVKey(P, u"Underline"), false)) Style |= fsUnderline;
  if (Ini.ReadBool(Sec, RVKey(P, u"StrikeOut"), false)) Style |= fsStrikeOut;
  if (Ini.ReadBool(Sec, RVKey(P, u"Italic"), false)) Style |= fsItalic;
  StyleEx = 0;
  if (Ini.ReadBool(Sec, RVKey(P, u"Overline"), false)) StyleEx |= rvfsOverline;
  if (Ini.ReadBool(Sec, RVKey(P, u"Caps"), false)) StyleEx |= rvfsAllCaps;
  // The mask keeps the low ten bits, the same ones SaveToINI writes, so higher bits in a file are
  // dropped.
  Protection = static_cast<TRVProtectOptions>(Ini.ReadInteger(Sec, RVKey(P, u"Protection"), 0) & 1023);
  // SaveToINI writes no such key, but a file that has it gets two protection options. This must
  // follow the assignment above, which would otherwise wipe the added bits.
  if (Ini.ReadBool(Sec, RVKey(P, u"SingleSymbols"), false))
    Protection |= RVProtect(rvprStyleProtect) | RVProtect(rvprDoNotAutoSwitch);
  Options = 0;
  if (Ini.ReadBool(Sec, RVKey(P, u"Hidden"), false)) Options |= rvteoHidden;
  if (Ini.ReadBool(Sec, RVKey(P, u"RTFCode"), false)) Options |= rvteoRTFCode;
  if (Ini.ReadBool(Sec, RVKey(P, u"HTMLCode"), false)) Options |= rvteoHTMLCode;
  if (Ini.ReadBool(Sec, RVKey(P, u"DocXCode"), false)) Options |= rvteoDocXCode;
  if (Ini.ReadBool(Sec, RVKey(P, u"DocXInRunCode"), false)) Options |= rvteoDocXInRunCode;
  VShift = Ini.ReadInteger(Sec, RVKey(P, u"VShift"), 0);
  EmptyWidth = Ini.ReadInteger(Sec, RVKey(P, u"EmptyWidth"), 0);
  SubSuperScriptType = static_cast<TRVSubSuperScriptType>(Ini.ReadInteger(Sec, RVKey(P, u"Script"), 0));
  UnderlineType = static_cast<TRVUnderlineType>(Ini.ReadInteger(Sec, RVKey(P, u"UnderlineType"), 0));
  UnderlineColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"UnderlineColor"), none));
  HoverUnderlineColor = static_cast<TColor>(Ini.ReadInteger(Sec, RVKey(P, u"HoverUnderlineColor"), none));
  ParaStyleTemplateId = Ini.ReadInteger(Sec, RVKey(P, u"ParaStyleTemplateId"), -1);
}

// Copies the fields that only TFontInfo has, then the font part. A plain TCustomRVFontInfo as
// source leaves NextStyleNo, Jump and ModifiedProperties as they were.
void TFontInfo::Assign(const TCustomRVInfo& Source)
{
  if (auto* s = dynamic_cast<const TFontInfo*>(&Source)) {
    NextStyleNo = s->NextStyleNo;
    Jump = s->Jump;
    ModifiedProperties = s->ModifiedProperties;
  }
  TCustomRVFontInfo::Assign(Source);
}

void TFontInfo::Reset()
{
  TCustomRVFontInfo::Reset();
  // The same value LoadFromINI uses when no NextStyleNo is stored.
  NextStyleNo = -1;
  Jump = false;
}

bool TFontInfo::IsEqual(const TCustomRVFontInfo& Value, const TRVFontInfoProperties& I) const
{
  if (!TCustomRVFontInfo::IsEqual(Value, I)) return false;
  if (auto* v = dynamic_cast<const TFontInfo*>(&Value))
    return (I[rvfiJump] || Jump == v->Jump) && (I[rvfiNextStyleNo] || NextStyleNo == v->NextStyleNo) &&
           StyleTemplateId == v->StyleTemplateId && ParaStyleTemplateId == v->ParaStyleTemplateId;
  return true;
}

// IgnoreReferences leaves NextStyleNo out. That number is an index into a collection, so it can
// differ between two collections whose entries are otherwise the same.
bool TFontInfo::IsSimpleEqual(const TCustomRVInfo& Value, bool IgnoreReferences, bool IgnoreID) const
{
  if (!TCustomRVFontInfo::IsSimpleEqual(Value, IgnoreReferences, IgnoreID)) return false;
  if (auto* v = dynamic_cast<const TFontInfo*>(&Value))
    return Jump == v->Jump && StyleTemplateId == v->StyleTemplateId && ParaStyleTemplateId == v->ParaStyleTemplateId &&
           (IgnoreReferences || NextStyleNo == v->NextStyleNo);
  return true;
}

// Compares entries of two collections: first everything but the reference, then NextStyleNo
// against the other side's reference by way of Mapping, because the raw indexes need not agree.
bool TFontInfo::IsSimpleEqualEx(const TCustomRVInfo& Value, const std::vector<int>& Mapping) const
{
  return IsSimpleEqual(Value, true, false) && MappedReferenceEqual(NextStyleNo, Value.NextStyleReference(), Mapping);
}

int TFontInfo::SimilarityValue(const TCustomRVInfo& Value) const
{
  int r = TCustomRVFontInfo::SimilarityValue(Value);
  auto* v = dynamic_cast<const TFontInfo*>(&Value);
  // Hover look and cursor count only when both entries are jumps. Elsewhere a difference in them
  // leaves the score unchanged.
  if (v && Jump && v->Jump) {
    if (Bit(HoverEffects, rvheUnderline) == Bit(v->HoverEffects, rvheUnderline)) r += 10000;
    if (JumpCursor == v->JumpCursor) r += 5000;
    // Halved, so that a hover colour weighs less than the matching normal colour in the base
    // score.
    r += ColorSimilarity(HoverColor, v->HoverColor, 3333, 3000) / 2;
    r += ColorSimilarity(HoverBackColor, v->HoverBackColor, 10000, 50000) / 2;
  }
  return r;
}

void TFontInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P, const TRVFontInfoProperties& Pr) const
{
  TCustomRVFontInfo::SaveToINI(Ini, Sec, P, Pr);
  // Written with the plain call, without a default, so that the key is there even when Jump is
  // false. LoadFromINI tests for the key's presence and would otherwise apply its own default to
  // an entry that was saved as no jump.
  if (Pr[rvfiJump]) Ini.WriteBool(Sec, RVKey(P, u"Jump"), Jump);
  if (Pr[rvfiNextStyleNo]) RVWriteInt(Ini, Sec, RVKey(P, u"NextStyleNo"), NextStyleNo, -1);
  if (Pr[rvfiUnicode]) RVWriteBool(Ini, Sec, RVKey(P, u"Unicode"), Unicode, false);
}

// JumpByDefault and DefJumpCursor apply only to an entry with no stored Jump value.
void TFontInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P, bool JumpByDefault, int DefJumpCursor)
{
  TCustomRVFontInfo::LoadFromINI(Ini, Sec, P, JumpByDefault, DefJumpCursor);
  NextStyleNo = Ini.ReadInteger(Sec, RVKey(P, u"NextStyleNo"), -1);
  // Jump and JumpCursor are taken as a pair. Without a Jump key, a stored JumpCursor is passed
  // over too and DefJumpCursor is used.
  if (Ini.ValueExists(Sec, RVKey(P, u"Jump"))) {
    Jump = Ini.ReadBool(Sec, RVKey(P, u"Jump"), false);
    JumpCursor = Ini.ReadInteger(Sec, RVKey(P, u"JumpCursor"), 101);
  } else {
    Jump = JumpByDefault;
    JumpCursor = DefJumpCursor;
  }
}

// Mixes in the fields IsEqual adds at this level. The result differs from the base hash even for
// equal font fields, so hashes of a TFontInfo and of a plain font entry must not be compared;
// FindSuchStyle checks the type for this reason.
std::size_t TFontInfo::EqualityHash() const
{
  std::size_t h = TCustomRVFontInfo::EqualityHash();
  HashMix(h, Jump ? 1 : 0);
  HashMix(h, std::hash<int>()(NextStyleNo));
  HashMix(h, std::hash<int>()(StyleTemplateId));
  return h;
}

// -- text style collection

TFontInfo& TFontInfos::AddFont(const String& Name, int Size, TColor Color, TColor BackColor, TFontStyles Style)
{
  // The new entry belongs to the collection. The returned reference lets the caller set what the
  // parameters do not cover, as AddFontEx does with Charset.
  TFontInfo& f = Add();
  f.FontName = Name;
  f.SetSize(Size);
  f.Color = Color;
  f.BackColor = BackColor;
  f.Style = Style;
  return f;
}

namespace {

constexpr char16_t SoftHyphen = u'\u00AD';

// Capitals unit for unit: the display positions must stay those of the item's
// text, so a letter whose capital is longer (sharp s) keeps its simple mapping.
void UpperCaseInPlace(String& Text)
{
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char16_t& c = Text[i];
    // A surrogate pair has to be mapped as one code point, since its halves have no capitals of
    // their own. An unpaired half falls through to the single-unit case.
    if (IsHighSurrogate(c) && i + 1 < Text.size() && IsLowSurrogate(Text[i + 1])) {
      const String pair = CodePointToUTF16(static_cast<char32_t>(u_toupper(static_cast<UChar32>(SurrogatesToCodePoint(c, Text[i + 1])))));
      // Replaced only when the capital also takes two units, so the length and the later positions
      // stay put.
      if (pair.size() == 2) Text.replace(i, 2, pair);
      // Steps over the low half; the loop's own increment then moves past the pair.
      ++i;
      continue;
    }
    const UChar32 upper = u_toupper(c);
    // A capital outside the 16-bit range would need a second unit, so such a letter is left alone.
    if (upper <= 0xFFFF) c = static_cast<char16_t>(upper);
  }
}

}  // namespace

String PrepareTextForDisplay(StringView Text, const TCustomRVFontInfo& TextStyle, bool IsLastInLine, int& Pos1,
                             int& Pos2, bool NoChange, bool RemoveInvisible, bool ShowSpecial)
{
  String r(Text);
  // With NoChange the text comes back as it is, and Pos1 and Pos2 are not adjusted.
  if (NoChange) return r;
  if (TextStyle.StyleEx & rvfsAllCaps) UpperCaseInPlace(r);
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == SoftHyphen) {
      // A soft hyphen that ends the last run of a line is where the line was broken, so it shows
      // as a real hyphen. Elsewhere it becomes a visible mark when ShowSpecial is set, or stays
      // for the pass below to remove.
      if (IsLastInLine && i + 1 == r.size())
        r[i] = u'-';
      else if (ShowSpecial)
        r[i] = u'\u00AC';
    } else if (r[i] == u'\u2011') {
      // The non-breaking hyphen is drawn as a plain hyphen; one unit replaces another, so
      // positions hold.
      r[i] = u'-';
    }
  }
  // The replacements come before the removal: soft hyphens turned into visible signs above are no
  // longer soft hyphens and so are kept.
  if (!RemoveInvisible) return r;
  // One pass keeping what stays; a removed character at position p (from 1)
  // shifts every position after p.
  std::size_t kept = 0;
  int removedBefore1 = 0, removedBefore2 = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == SoftHyphen) {
      const auto p = static_cast<long long>(i) + 1;
      // Positions count from 1. For "a", soft hyphen, "b" with Pos1 = 3, the hyphen is at p = 2,
      // so Pos1 becomes 2 and still points at "b". A position equal to p is not moved and then
      // points at the character that followed.
      if (p < Pos1) ++removedBefore1;
      if (p < Pos2) ++removedBefore2;
      continue;
    }
    // kept never runs ahead of i, so the text can be compacted in place.
    r[kept++] = r[i];
  }
  r.resize(kept);
  // Applied after the loop because the comparisons above need the original positions.
  Pos1 -= removedBefore1;
  Pos2 -= removedBefore2;
  return r;
}

String PrepareTextForDisplay(StringView Text, const TCustomRVFontInfo& TextStyle, bool IsLastInLine, bool NoChange,
                             bool RemoveInvisible, bool ShowSpecial)
{
  // Zero lies before the first position, so no removal shifts these two and they can be dropped.
  int pos1 = 0, pos2 = 0;
  return PrepareTextForDisplay(Text, TextStyle, IsLastInLine, pos1, pos2, NoChange, RemoveInvisible, ShowSpecial);
}

TFontInfo& TFontInfos::AddFontEx(const String& Name, int Size, TColor Color, TColor BackColor, TFontStyles Style,
                                 int Charset)
{
  TFontInfo& f = AddFont(Name, Size, Color, BackColor, Style);
  f.Charset = Charset;
  return f;
}

// An index out of range does not fail: it gives a placeholder entry owned by the collection, so
// callers can draw with the result without checking. Test the index itself to learn whether the
// entry exists.
const TFontInfo& TFontInfos::Items(int Index) const
{
  if (Index >= 0 && Index < Count()) return static_cast<const TFontInfo&>(*FItems[static_cast<std::size_t>(Index)]);
  // Built on the first miss and then reused, so one object serves all bad indexes.
  if (!FInvalidItem) {
    FInvalidItem = std::make_unique<TErrFontInfo>(Owner());
    // Starts from entry 0, when there is one, to get usable font settings; the colours set next
    // make it stand out as white text on a coloured ground.
    if (Count() > 0) FInvalidItem->Assign(*FItems[0]);
    FInvalidItem->Color = 0xFFFFFF;
    FInvalidItem->BackColor = 0x0000FF;
  }
  return *FInvalidItem;
}

TFontInfo& TFontInfos::Items(int Index)
{
  if (Index >= 0 && Index < Count()) return static_cast<TFontInfo&>(Entry(Index));
  // Reuses the const version for the placeholder. Whatever is written through this reference
  // changes the shared placeholder and no entry of the collection.
  return const_cast<TFontInfo&>(static_cast<const TFontInfos&>(*this).Items(Index));
}

std::size_t TFontInfos::HashOf(int Index) const { return Items(Index).EqualityHash(); }

// Jumps and non-jumps form separate groups, so a jump is not mapped to an ordinary style, however
// similar. Entries of another class belong to no group.
bool TFontInfos::SameMapGroup(const TCustomRVInfo& A, const TCustomRVInfo& B) const
{
  auto* a = dynamic_cast<const TFontInfo*>(&A);
  auto* b = dynamic_cast<const TFontInfo*>(&B);
  return a && b && a->Jump == b->Jump;
}

// Looks for an entry that matches Style in the properties set in Mask; the others may differ. The
// result is the index found, or a negative value when there is none.
int TFontInfos::FindSuchStyle(int BaseStyle, const TCustomRVFontInfo& Style, const TRVFontInfoProperties& Mask)
{
  const TRVFontInfoProperties ignore = ~Mask;
  // The const Items is used here and in the other finds, so a search reads the entries without
  // going through Entry, the path for changeable access.
  const auto equalTo = [&](int i) { return Style.IsEqual(std::as_const(*this).Items(i), ignore); };
  // The hash covers all its fields at once, so it may be used only when nothing is ignored. The
  // type must be exactly TFontInfo as well, because another class computes its hash from other
  // fields and would miss equal entries.
  return FindEqual(BaseStyle, ignore.none() && typeid(Style) == typeid(TFontInfo), Style.EqualityHash(), equalTo);
}

// Like FindSuchStyle, but adds a copy of Style when nothing matches, so the collection can grow
// and the result is usable as an index. The added copy takes over the whole of Style, not just the
// properties in Mask.
int TFontInfos::FindSuchStyleEx(int BaseStyle, const TCustomRVFontInfo& Style, const TRVFontInfoProperties& Mask)
{
  const int found = FindSuchStyle(BaseStyle, Style, Mask);
  if (found >= 0) return found;
  return AddNonStandardCopy(Style);
}

template <class Wanted>
int TFontInfos::FindStyleWith(int BaseStyle, const TRVFontInfoProperties& Ignore, Wanted&& HasWanted)
{
  // The common search of the FindStyleWith methods: an entry that has the wanted values and equals
  // the base in all that is not ignored. Ignore must name the properties HasWanted tests, or the
  // comparison would demand the base's old values for them.
  const TFontInfo& base = std::as_const(*this).Items(BaseStyle);
  // The base comes first, so a style that already fits is kept even when an earlier entry would
  // fit too. Its index is returned as it was passed in, so BaseStyle should be a valid one.
  if (HasWanted(base)) return BaseStyle;
  // The lowest matching index wins; the base has been tested already and is skipped.
  for (int i = 0; i < Count(); ++i) {
    if (i == BaseStyle) continue;
    const TFontInfo& f = std::as_const(*this).Items(i);
    if (HasWanted(f) && base.IsEqual(f, Ignore)) return i;
  }
  return -1;
}

// Finds the base style with its font replaced by Font. Colour belongs to the font record, so it is
// ignored in the comparison along with name, size, charset and the four font styles.
int TFontInfos::FindStyleWithFont(int BaseStyle, const TRVFontRecord& Font)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiFontName).set(rvfiSize).set(rvfiCharset).set(rvfiColor);
  ignore.set(rvfiBold).set(rvfiItalic).set(rvfiUnderline).set(rvfiStrikeout);
  return FindStyleWith(BaseStyle, ignore, [&](const TFontInfo& f) {
    // The record has whole sizes only, so an entry with an odd SizeDouble cannot match: 21 would
    // otherwise pass as a whole size. The name must match exactly here, letter case included.
    return f.SizeDouble % 2 == 0 && f.Size() == Font.Size && f.Style == Font.Style && f.FontName == Font.Name &&
           f.Charset == Font.Charset && f.Color == Font.Color;
  });
}

int TFontInfos::FindStyleWithFontSize(int BaseStyle, int Size)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiSize);
  // The evenness test keeps half sizes from matching a whole Size.
  return FindStyleWith(BaseStyle, ignore, [Size](const TFontInfo& f) { return f.SizeDouble % 2 == 0 && f.Size() == Size; });
}

// Both colours are wanted together: an entry with the right text colour but another background
// does not match.
int TFontInfos::FindStyleWithColor(int BaseStyle, TColor Color, TColor BackColor)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiColor).set(rvfiBackColor);
  return FindStyleWith(BaseStyle, ignore, [=](const TFontInfo& f) { return f.Color == Color && f.BackColor == BackColor; });
}

int TFontInfos::FindStyleWithFontName(int BaseStyle, const String& FontName)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiFontName);
  return FindStyleWith(BaseStyle, ignore, [&](const TFontInfo& f) { return f.FontName == FontName; });
}

int TFontInfos::FindStyleWithCharset(int BaseStyle, int Charset)
{
  TRVFontInfoProperties ignore;
  ignore.set(rvfiCharset);
  return FindStyleWith(BaseStyle, ignore, [=](const TFontInfo& f) { return f.Charset == Charset; });
}

// Only styles in Mask may change; those outside it must equal the base. With Mask = bold and
// italic and Value = bold, it finds an entry that is bold, not italic, and underlined or struck
// out just as the base is.
int TFontInfos::FindStyleWithFontStyle(int BaseStyle, TFontStyles Value, TFontStyles Mask)
{
  TRVFontInfoProperties ignore;
  if (Mask & fsBold) ignore.set(rvfiBold);
  if (Mask & fsItalic) ignore.set(rvfiItalic);
  if (Mask & fsUnderline) ignore.set(rvfiUnderline);
  if (Mask & fsStrikeOut) ignore.set(rvfiStrikeout);
  return FindStyleWith(BaseStyle, ignore, [=](const TFontInfo& f) { return (f.Style & Mask) == (Value & Mask); });
}

// Returns the lowest other index whose entry equals this one with nothing ignored, NextStyleNo
// included, or -1. An index out of range gives -1 too, and must be caught first, since Items would
// compare the placeholder instead.
int TFontInfos::FindDuplicate(int Index) const
{
  if (Count() == 0 || Index < 0 || Index >= Count()) return -1;
  for (int j = 0; j < Count(); ++j)
    if (j != Index && Items(j).IsEqual(Items(Index), TRVFontInfoProperties())) return j;
  return -1;
}

void TFontInfos::SaveToINI(TRVIniFile& Ini, const String& Sec) const
{
  Ini.WriteInteger(Sec, u"FontsCount", Count());
  // The whole set is selected, so an entry's ModifiedProperties has no influence on what is saved.
  TRVFontInfoProperties all;
  all.set();
  // LoadFromINI must build the same prefix from the same index, or the entries will not be found
  // again.
  for (int i = 0; i < Count(); ++i) Items(i).SaveToINI(Ini, Sec, u"Font%s" + Num(i), all);
}

void TFontInfos::LoadFromINI(const TRVIniFile& Ini, const String& Sec, int DefJumpCursor)
{
  // The clamp turns a negative count into 0 and limits how many entries a damaged file can create.
  // With no count stored, six entries are made from the defaults.
  const int count = std::clamp(Ini.ReadInteger(Sec, u"FontsCount", 6), 0, MaxIniStyles);
  Clear();
  // Entries 4 and 5, the last two of the default six, become jumps unless a stored Jump value says
  // otherwise.
  for (int i = 0; i < count; ++i) Add().LoadFromINI(Ini, Sec, u"Font%s" + Num(i), i == 4 || i == 5, DefJumpCursor);
}

}  // namespace richtext
