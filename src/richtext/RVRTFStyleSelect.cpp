// The text and paragraph styles of what the RTF reader reports: a fixed
// style (rvrsUseSpecified), the closest existing one by a weighted score
// (rvrsUseClosest), or an equal one found or added (rvrsAddIfNeeded). Exact
// matching looks only at the styles of one hash bucket, so a read stays
// linear in its runs however many styles it adds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "Common/xUnicode.h"
#include "html/fonts/htSymbolFonts.h"
#include "richtext/CRVData.h"
#include "richtext/RVDefReadProps.h"
#include "richtext/RVRTF.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVStyle.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// A quarter of a point, at 12700 EMU to the point; used for sides whose width is below 1 EMU.
constexpr int kNarrowestSideEMU = 3175;

// Saturates instead of wrapping, so sums and products made in 64 bits can be stored as int.
int Clamp32(std::int64_t v)
{
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Halves are rounded away from zero by llround: RoundHalf(3175) is 1588, RoundThird(9526) is 3175.
int RoundThird(std::int64_t v) { return Clamp32(std::llround(static_cast<double>(v) / 3.0)); }
int RoundHalf(std::int64_t v) { return Clamp32(std::llround(static_cast<double>(v) / 2.0)); }

// The symbol fonts both RTF readers decode through their tables.
bool IsSymbolFontName(StringView Name)
{
  return html::SymbolFontByName(Name) != html::TSymbolFont::None;
}

int Sign(std::int64_t v) { return (v > 0) - (v < 0); }

// Folds one value into the key. The result depends on the order of the calls, so the styles in the
// index and the wanted style must be hashed by the same function.
void Mix(std::size_t& h, std::int64_t v)
{
  h ^= std::hash<std::int64_t>()(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
}

// What a protected run gets. The closest-style search looks at rvprModifyProtect alone to tell
// whether a style is protected.
constexpr TRVProtectOptions kProtectedRun = RVProtect(rvprStyleProtect) | RVProtect(rvprModifyProtect) |
                                            RVProtect(rvprDeleteProtect) | RVProtect(rvprDoNotAutoSwitch) |
                                            RVProtect(rvprSticking);
// Options that are not set when a paragraph is read. A style with one of them is no exact match
// and loses 100000 points in the closest search.
constexpr TRVParaOptions kRefusedParaOptions = RVParaOption(rvpaoNoWrap) | RVParaOption(rvpaoReadOnly) |
                                               RVParaOption(rvpaoStyleProtect) | RVParaOption(rvpaoDoNotWantReturns);
// The options AssignParaStyleFromRTF fills in; exact matching ignores differences in options
// outside this set and kRefusedParaOptions.
constexpr TRVParaOptions kComparedParaOptions = RVParaOption(rvpaoKeepLinesTogether) |
                                                RVParaOption(rvpaoKeepWithNext) |
                                                RVParaOption(rvpaoWidowOrphanControl);

TRVProtectOptions AutoSwitchProtection(bool DoNotAutoSwitch) { return DoNotAutoSwitch ? RVProtect(rvprDoNotAutoSwitch) : 0; }

// What exact text matching compares, hashed (font names folded as compared).
std::size_t ExactTextKey(const TCustomRVFontInfo& F)
{
  // Every value hashed here has to be compared by ExactTextEqual, with the same folding of case.
  // Hashing something extra would put equal styles in different buckets, and the search would miss
  // a match and add a duplicate.
  std::size_t h = std::hash<String>()(FoldCaseW(F.FontName));
  for (std::int64_t v : {std::int64_t(F.SizeDouble), std::int64_t(F.Color), std::int64_t(F.BackColor),
                         std::int64_t(F.Style), std::int64_t(F.BiDiMode), std::int64_t(F.Charset),
                         std::int64_t(F.CharScale), std::int64_t(F.CharSpacing), std::int64_t(F.StyleEx),
                         std::int64_t(F.SubSuperScriptType), std::int64_t(F.VShift), std::int64_t(F.Protection),
                         std::int64_t(F.UnderlineType), std::int64_t(F.UnderlineColor),
                         std::int64_t(F.Options & rvteoHidden)})
    Mix(h, v);
  return h;
}

bool ExactTextEqual(const TCustomRVFontInfo& S, const TCustomRVFontInfo& W)
{
  // Decides among styles that share a bucket, since different styles can have the same key. Jump
  // is left out on purpose of this test, because HyperlinkFits judges it by the reader's options.
  return SameTextW(S.FontName, W.FontName) && S.SizeDouble == W.SizeDouble && S.Color == W.Color &&
         S.BackColor == W.BackColor && S.Style == W.Style && S.BiDiMode == W.BiDiMode && S.Charset == W.Charset &&
         S.CharScale == W.CharScale && S.CharSpacing == W.CharSpacing && S.StyleEx == W.StyleEx &&
         S.SubSuperScriptType == W.SubSuperScriptType && S.VShift == W.VShift && S.Protection == W.Protection &&
         S.UnderlineType == W.UnderlineType && S.UnderlineColor == W.UnderlineColor &&
         (S.Options & rvteoHidden) == (W.Options & rvteoHidden);
}

// What exact paragraph matching compares for every candidate, hashed.
std::size_t ExactParaKey(const TCustomRVParaInfo& P, bool CompareTabs)
{
  // May hash less than ExactParaEqual compares, but not more. Last-line alignment, opacity and the
  // border's inner width, offsets and visible sides are tested there alone, which costs at most a
  // longer bucket.
  std::size_t h = 0;
  for (std::int64_t v : {std::int64_t(P.Alignment), std::int64_t(P.LeftIndent), std::int64_t(P.RightIndent),
                         std::int64_t(P.FirstIndent), std::int64_t(P.SpaceBefore()), std::int64_t(P.SpaceAfter()),
                         std::int64_t(P.OutlineLevel), std::int64_t(P.Background.Color), std::int64_t(P.BiDiMode),
                         std::int64_t(P.Options & kComparedParaOptions), std::int64_t(P.LineSpacingType),
                         std::int64_t(P.LineSpacing), std::int64_t(P.Border.Style)})
    Mix(h, v);
  // A borderless paragraph matches a borderless style whatever width and colour that style still
  // holds, so these must not separate their keys.
  if (P.Border.Style != rvbNone) {
    Mix(h, P.Border.Width);
    Mix(h, P.Border.Color);
  }
  // Count and positions are enough to spread the buckets; alignment and leaders are left to
  // Tabs.IsEqual.
  if (CompareTabs) {
    Mix(h, P.Tabs.Count());
    for (int i = 0; i < P.Tabs.Count(); ++i) Mix(h, P.Tabs.Items(i).Position());
  }
  return h;
}

// Wanted is a style as AssignParaStyleFromRTF fills it; HasBorder whether the
// paragraph has an RTF border.
bool ExactParaEqual(const TCustomRVParaInfo& S, const TCustomRVParaInfo& W, bool HasBorder, bool CompareTabs)
{
  if (S.Alignment != W.Alignment || S.LeftIndent != W.LeftIndent || S.RightIndent != W.RightIndent ||
      S.FirstIndent != W.FirstIndent || S.SpaceBefore() != W.SpaceBefore() || S.SpaceAfter() != W.SpaceAfter() ||
      S.OutlineLevel != W.OutlineLevel || S.Background.Color != W.Background.Color ||
      S.Background.Opacity != 100000 || S.BiDiMode != W.BiDiMode || (S.Options & kRefusedParaOptions) != 0 ||
      (S.Options & kComparedParaOptions) != (W.Options & kComparedParaOptions) ||
      S.LineSpacingType != W.LineSpacingType || S.LineSpacing != W.LineSpacing)
    return false;
  // The values AssignParaStyleFromRTF gives: the default for justified text, justify for
  // distributed text. With other alignments the last line's setting is not compared.
  if (W.Alignment == rvaJustify && S.LastLineAlignment != rvllaDefault) return false;
  if (W.Alignment == rvaDistribute && S.LastLineAlignment != rvllaJustify) return false;
  if (CompareTabs && !S.Tabs.IsEqual(W.Tabs)) return false;
  // Without a border in the file the style's widths, offsets and visible sides do not matter, as
  // long as it draws none.
  if (!HasBorder) return S.Border.Style == rvbNone;
  const TRVBorder &sb = S.Border, &wb = W.Border;
  // The inner width counts just for borders of several lines, and the background's offsets just
  // for a style with a background. They are compared with the wanted border's offsets because
  // reading gives both the same values.
  return sb.Style == wb.Style && sb.Width == wb.Width && sb.Color == wb.Color &&
         (sb.Style == rvbSingle || sb.InternalWidth == wb.InternalWidth) && sb.VisibleBorders.IsEqual(wb.VisibleBorders) &&
         sb.BorderOffsets.IsEqual(wb.BorderOffsets) &&
         (S.Background.Color == clNone || S.Background.BorderOffsets.IsEqual(wb.BorderOffsets));
}

// Looks up the bucket of Key, first indexing the styles added since the last look.
template <class Infos, class KeyOf, class Equal>
int FindInIndex(TRVRTFExactIndex& Index, const Infos& Styles, std::size_t Key, KeyOf&& KeyOfStyle, Equal&& IsEqual)
{
  // Continues where the last look stopped: with 40 indexed and 42 present, styles 40 and 41 are
  // added. This relies on styles being appended and keeping their hashed values; a style changed
  // or moved after indexing would stay in its old bucket.
  for (; Index.Indexed < Styles.Count(); ++Index.Indexed)
    Index.Buckets[KeyOfStyle(Styles.Items(Index.Indexed))].push_back(Index.Indexed);
  const auto it = Index.Buckets.find(Key);
  if (it == Index.Buckets.end()) return -1;
  // Indexes were pushed in rising order, so the first equal style is the one with the lowest
  // number.
  for (int i : it->second)
    if (IsEqual(Styles.Items(i))) return i;
  return -1;
}

// A missing border or side counts as no extra space.
int SideSpaceTw(const TRVRTFParaBorder* Border, TRVRTFSideEx Side)
{
  const TRVRTFBorderSide* s = Border ? Border->Side(Side) : nullptr;
  return s ? s->GetAdditionalSpaceTw() : 0;
}

// A side can exist and still have no line, so its type is tested as well as its presence.
bool SideHasBorder(const TRVRTFParaBorder& Border, TRVRTFSideEx Side)
{
  const TRVRTFBorderSide* s = Border.Side(Side);
  return s && s->FBorderType != rtf_brdr_None;
}

}  // namespace

// ---------------------------------------------------------------- conversions

TRVRTFConvertedBorder ConvertRTFBorderSide(const TRVRTFBorderSide& Side, bool Flipped, const TRVStyle& Style)
{
  TRVRTFConvertedBorder out;
  out.Color = Side.FColor;
  // One pixel, the gap for the border types below that set none of their own.
  out.InternalWidth = Style.StandardPixelsToUnits(1);
  // Keeps a side that has a border type from getting no width at all.
  const std::int64_t w = Side.FWidthEMU < 1 ? kNarrowestSideEMU : Side.FWidthEMU;
  const auto emu = [&](std::int64_t v) { return Style.EMUToUnits(Clamp32(v)); };
  // Thick-thin lines put their thick line outside unless seen from the right or bottom.
  const TRVBorderStyle thickThin = Flipped ? rvbThickOutside : rvbThickInside;
  const TRVBorderStyle thinThick = Flipped ? rvbThickInside : rvbThickOutside;
  switch (Side.FBorderType) {
    case rtf_brdr_None: out.Style = rvbNone; out.Width = 0; break;
    // One line of double width, not two lines.
    case rtf_brdr_DoubleThickness: out.Style = rvbSingle; out.Width = emu(2 * w); break;
    case rtf_brdr_Double:
    case rtf_brdr_DoubleWavy: out.Style = rvbDouble; out.Width = out.InternalWidth = emu(w); break;
    // One unit of the style sheet, whatever width the file gives.
    case rtf_brdr_Hairline: out.Style = rvbSingle; out.Width = 1; break;
    case rtf_brdr_Triple: out.Style = rvbTriple; out.Width = out.InternalWidth = emu(w); break;
    case rtf_brdr_ThickThinSmall:
    case rtf_brdr_ThinThickSmall:
      out.Style = Side.FBorderType == rtf_brdr_ThickThinSmall ? thickThin : thinThick;
      // Keeps the total of a thick line of w, a thin line and a gap of 15 twips (9525 EMU) each.
      // RTFBorderThickness counts three widths and one gap: for w = 19050 the width is 28575 / 3 =
      // 9525, and 3 * 9525 + 9525 = 38100 = 19050 + 2 * 9525, before rounding to units.
      out.Width = emu(RoundThird(w + 9525));
      out.InternalWidth = Style.TwipsToUnits(15);
      break;
    case rtf_brdr_ThinThickThinSmall:
      out.Style = rvbTriple;
      // The same for a thick line between two thin ones with two gaps: for w = 19050 the width is
      // 38100 / 3 = 12700, and 3 * 12700 + 2 * 9525 = 57150 = 19050 + 4 * 9525.
      out.Width = emu(RoundThird(w + 19050));
      out.InternalWidth = Style.TwipsToUnits(15);
      break;
    case rtf_brdr_ThickThinMed:
    case rtf_brdr_ThinThickMed:
      out.Style = Side.FBorderType == rtf_brdr_ThickThinMed ? thickThin : thinThick;
      // Half the width for both line and gap, so that three widths and a gap add up to 2 * w,
      // apart from rounding.
      out.Width = out.InternalWidth = emu(RoundHalf(w));
      break;
    case rtf_brdr_ThinThickThinMed:
      out.Style = rvbTriple;
      out.Width = emu(RoundThird(2 * w));
      out.InternalWidth = emu(w);
      break;
    case rtf_brdr_ThickThinLarge:
    case rtf_brdr_ThinThickLarge:
    case rtf_brdr_ThinThickThinLarge:
      out.Style = Side.FBorderType == rtf_brdr_ThickThinLarge   ? thickThin
                  : Side.FBorderType == rtf_brdr_ThinThickLarge ? thinThick
                                                                : rvbTriple;
      // Here the file's width goes to the gap, while the lines stay at 15 twips.
      out.Width = Style.TwipsToUnits(15);
      out.InternalWidth = emu(w);
      break;
    // Border types without a case of their own become a single line of the given width.
    default: out.Style = rvbSingle; out.Width = emu(w);
  }
  return out;
}

// A paragraph style has one border style, width and colour for its four sides, so the first side
// with a line decides, in the order top, left, bottom, right. The others affect just visibility
// and offsets. Without such a side the result is a default TRVRTFConvertedBorder.
TRVRTFConvertedBorder ConvertRTFBorder(const TRVRTFParaBorder& Border, const TRVStyle& Style)
{
  for (TRVRTFSideEx side : {rtf_side_Top, rtf_side_Left, rtf_side_Bottom, rtf_side_Right})
    if (SideHasBorder(Border, side))
      return ConvertRTFBorderSide(*Border.Side(side), side == rtf_side_Right || side == rtf_side_Bottom, Style);
  return {};
}

// Adds up lines and gaps across the border, in 64 bits before clamping. With width 2 and gap 1 a
// double border is 5, a triple one 8 and a thick-thin one 7, whose thick line counts as two
// widths.
TRVStyleLength RTFBorderThickness(const TRVRTFConvertedBorder& B)
{
  const std::int64_t w = B.Width, i = B.InternalWidth;
  switch (B.Style) {
    case rvbNone: return 0;
    case rvbSingle: return B.Width;
    case rvbDouble: return Clamp32(i + 2 * w);
    case rvbTriple: return Clamp32(3 * w + 2 * i);
    case rvbThickInside:
    case rvbThickOutside: return Clamp32(i + 3 * w);
  }
  return 0;
}

// Turns the file's line spacing into a type and a value: a multiple becomes a percentage, a
// positive number a minimum height, a negative one an exact height.
TRVRTFLineSpacing ConvertRTFLineSpacing(int Value, bool Multiple, const TRVStyle& Style)
{
  // 240 stands for single spacing: 360 gives 150 percent. The division drops the fraction, so 250
  // gives 104.
  if (Multiple) return {rvlsPercent, Clamp32(std::int64_t(Value) * 100 / 240)};
  if (Value > 0) return {rvlsLineHeightAtLeast, Style.TwipsToUnits(Value)};
  // Negated in 64 bits because the lowest int has no positive counterpart. Zero also comes here
  // and ends as 100 percent.
  const TRVStyleLength magnitude = Style.TwipsToUnits(Clamp32(-std::int64_t(Value)));
  // An exact height of 3 pixels or less would squeeze the lines into each other, so it is replaced
  // by single spacing.
  if (Style.GetAsStandardPixels(magnitude) > 3) return {rvlsLineHeightExact, magnitude};
  return {rvlsPercent, 100};
}

String RTFTabLeaderText(TRVRTFTabLeader Leader)
{
  switch (Leader) {
    case rtf_tl_Dot: return u".";
    case rtf_tl_MiddleDot: return u"\u00B7";
    case rtf_tl_Hyphen: return u"-";
    case rtf_tl_Underline: return u"_";
    case rtf_tl_EqualSign: return u"=";
    case rtf_tl_None: break;
  }
  return {};
}

// ---------------------------------------------------------------- shared

namespace {

// The document's template of that name; null when there is none or the
// document does not use templates.
TRVStyleTemplate* DocumentTemplate(TCustomRVData& Doc, const String& Name)
{
  const TRVDataRootProperties* root = Doc.GetRootProperties();
  TRVStyle* sheet = Doc.GetRVStyle();
  if (!root || !root->UseStyleTemplates || !sheet) return nullptr;
  return sheet->StyleTemplates().FindItemByName(Name);
}

}  // namespace

// When the document has no direction set, those of runs and paragraphs are dropped, so that they
// do not make otherwise equal styles differ.
bool TRVRTFReaderProperties::DocumentIsBiDi() const { return FCurrentRVData->GetBiDiMode() != rvbdUnspecified; }

bool TRVRTFReaderProperties::UsesStyleTemplates() const
{
  const TRVDataRootProperties* root = FCurrentRVData->GetRootProperties();
  return root && root->UseStyleTemplates;
}

// Separate indexes per style sheet and per kind of style, because a style's number means something
// just within its own list.
TRVRTFExactIndex& TRVRTFReaderProperties::ExactIndex(const TRVStyle& Sheet, bool Text)
{
  return FExactIndexes[&Sheet][Text ? 0 : 1];
}

// FindTextStyle may append a style without saying so; comparing the count before and after shows
// whether the document has to be told through AfterAddStyle.
int TRVRTFReaderProperties::FindOrAddStyle(TCustomRVData& Doc, TRVStyle& Sheet, const TFontInfo& Wanted)
{
  const int count = Sheet.TextStyles().Count();
  const int found = Sheet.FindTextStyle(Wanted);
  if (Sheet.TextStyles().Count() > count) Doc.AfterAddStyle();
  return found;
}

// The same check of the count, for FindParaStyle.
int TRVRTFReaderProperties::FindOrAddStyle(TCustomRVData& Doc, TRVStyle& Sheet, const TParaInfo& Wanted)
{
  const int count = Sheet.ParaStyles().Count();
  const int found = Sheet.FindParaStyle(Wanted);
  if (Sheet.ParaStyles().Count() > count) Doc.AfterAddStyle();
  return found;
}

// ---------------------------------------------------------------- text styles

String TRVRTFReaderProperties::RunFontName(const TRVRTFCharProperties& Chars, int& Charset,
                                           String& ReplacedSymbolFont) const
{
  // Finds the font and charset for a run. ReplacedSymbolFont is written just when a symbol font is
  // swapped for the Unicode one, which tells the caller that the text has to be converted from
  // that font.
  String name;
  Charset = DEFAULT_CHARSET;
  FReader->GetFontFromCharProps(Chars, name, Charset);
  if (IsSymbolFontName(name)) {
    if (!Flag(ConvertSymbolFonts)) {
      Charset = SYMBOL_CHARSET;
      return name;
    }
    ReplacedSymbolFont = name;
    // The replacement font shows Unicode text, so the symbol charset must not go with it.
    Charset = 0;
    return RVDefaultLoadProperties().UnicodeSymbolFontName();
  }
  if (Charset == 254 || Charset == 77) Charset = 0;
  // Comes last, so it overrides the charset of the file; symbol fonts have returned before and are
  // not affected.
  if (Flag(UseCharsetForUnicode)) Charset = FCharsetForUnicode;
  return name;
}

// Writes the current run's formatting into F. Adding a style and scoring the closest one both
// start from this, so a change here affects both. An empty font name leaves the name F had.
void TRVRTFReaderProperties::AssignTextStyleFromRTF(const TRVRTFCharProperties& Chars, TCustomRVFontInfo& F,
                                                    String& ReplacedSymbolFont) const
{
  F.Style = static_cast<TFontStyles>(Chars.GetStyle() & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  const int size = Chars.GetSizeDouble();
  // SizeDouble divides the vertical shift below, so it must not be 0 and has to be set before it.
  F.SizeDouble = size == 0 ? 1 : size;
  F.Color = Chars.FColor;
  F.BackColor = Chars.FBackColor;
  int charset = DEFAULT_CHARSET;
  const String name = RunFontName(Chars, charset, ReplacedSymbolFont);
  if (!name.empty()) F.FontName = name;
  F.Charset = charset;
  F.CharScale = Chars.FCharScaleX;
  const TRVStyle* sheet = FCurrentRVData->GetRVStyle();
  // In a sheet measured in pixels, spacing of up to 6 twips either way is dropped, as it is less
  // than half a pixel at 15 twips each. The 64-bit abs also covers the lowest int.
  const bool tiny = sheet->Units() == rvstuPixels && std::abs(std::int64_t(Chars.FCharSpacingTw)) <= 6;
  F.CharSpacing = tiny ? 0 : sheet->TwipsToUnits(Chars.FCharSpacingTw);
  F.SubSuperScriptType = static_cast<TRVSubSuperScriptType>(Chars.FSScriptType);
  // The shift becomes a percentage of the size: a shift of 6 with SizeDouble 24 gives 25.
  F.VShift = Clamp32(std::llround(static_cast<double>(Chars.FVShiftPt) * 100.0 / F.SizeDouble));
  F.StyleEx = Chars.FAllCaps ? rvfsAllCaps : 0;
  F.UnderlineType = static_cast<TRVUnderlineType>(Chars.FUnderlineType);
  F.UnderlineColor = Chars.FUnderlineColor;
  F.Options = Chars.FHidden ? rvteoHidden : 0;
  F.BiDiMode = DocumentIsBiDi() ? static_cast<TRVBiDiMode>(Chars.FBiDiMode) : rvbdUnspecified;
  F.Protection = Chars.FIsProtected ? kProtectedRun : 0;
  // Runs last, so the comparer can add to or change what was set above.
  if (FStyleComparer) FStyleComparer->AssignFromRTF(F, Chars);
}

// Completes the style a run should have: formatting, link flag, protection and templates. ParaNo
// is the paragraph style the run belongs to.
void TRVRTFReaderProperties::FillNewTextStyle(TFontInfo& F, bool Hypertext, int ParaNo, bool DoNotAutoSwitch,
                                              String& ReplacedSymbolFont) const
{
  F.Standard = false;
  F.Jump = Hypertext;
  AssignTextStyleFromRTF(FReader->GetCurCharProps(), F, ReplacedSymbolFont);
  if (DoNotAutoSwitch) F.Protection = AutoSwitchProtection(true);
  if (FMapStyleSheet)
    ApplyTextStyleTemplate(F);
  else if (Hypertext)
    // Without the file's style sheet only a link takes a template of its own.
    if (TRVStyleTemplate* link = DocumentTemplate(*FCurrentRVData, u"Hyperlink")) F.StyleTemplateId = link->Id();
  const TRVStyle* sheet = FCurrentRVData->GetRVStyle();
  // Ties the text style to its paragraph's template. With a ParaNo outside the list, such as -1,
  // the id keeps its initial value.
  if (ParaNo >= 0 && ParaNo < sheet->ParaStyles().Count())
    F.ParaStyleTemplateId = sheet->ParaStyles().Items(ParaNo).StyleTemplateId;
}

bool TRVRTFReaderProperties::HyperlinkFits(const TFontInfo& S, bool Hypertext) const
{
  // A link needs a style with Jump set. Plain text refuses such a style unless UseHypertextStyles
  // allows it.
  return Hypertext ? S.Jump : (Flag(UseHypertextStyles) || !S.Jump);
}

// Returns -1 when no style fits. The key covers formatting alone, so the link rule and the
// comparer's own properties are tested on the candidates of the bucket.
int TRVRTFReaderProperties::FindExactTextStyle(TRVStyle& Sheet, const TFontInfo& Wanted, bool Hypertext)
{
  const TRVRTFCharProperties& chars = FReader->GetCurCharProps();
  return FindInIndex(ExactIndex(Sheet, true), std::as_const(Sheet).TextStyles(), ExactTextKey(Wanted), ExactTextKey,
                     [&](const TFontInfo& S) {
                       return ExactTextEqual(S, Wanted) && HyperlinkFits(S, Hypertext) &&
                              (!FStyleComparer || FStyleComparer->AreMatched(S, chars));
                     });
}

// Scores the allowed styles against the current run and returns the best one. The weights matter
// relative to each other: a change to one shifts which style wins.
int TRVRTFReaderProperties::FindClosestTextStyle(const TRVStyle& Sheet, bool Hypertext, bool DoNotAutoSwitch) const
{
  const TRVRTFCharProperties& chars = FReader->GetCurCharProps();
  TFontInfo run;
  String replaced;
  AssignTextStyleFromRTF(chars, run, replaced);
  const bool bidi = DocumentIsBiDi();
  const bool protectedRun = chars.FIsProtected;
  const std::int64_t runShift = chars.FVShiftPt;
  const auto bit = [](unsigned set, unsigned mask) { return (set & mask) != 0; };
  // A style has to score above 0 to be chosen, and on a tie the lower number stays. Style 0 is
  // therefore also the answer when the list is empty or no style is allowed.
  int best = 0;
  std::int64_t bestScore = 0;
  const TFontInfos& styles = Sheet.TextStyles();
  for (int i = 0; i < styles.Count(); ++i) {
    const TFontInfo& s = styles.Items(i);
    if (!HyperlinkFits(s, Hypertext) || (AllowStyle && !AllowStyle(i, true))) continue;
    std::int64_t score = 0;
    if (SameTextW(s.FontName, run.FontName)) score += 10000;
    if (s.Charset == run.Charset) score += 50000;
    else if (s.Charset == DEFAULT_CHARSET || run.Charset == DEFAULT_CHARSET) score += 12500;
    if (bidi && s.BiDiMode == run.BiDiMode) score += 1000;
    if (bit(s.Protection, RVProtect(rvprModifyProtect)) == protectedRun) score += 90000;
    score += NumberSimilarity(chars.GetSizeDouble(), s.SizeDouble, 5000);
    score += ColorSimilarity(s.Color, run.Color, 3333, 3000);
    score += ColorSimilarity(s.BackColor, run.BackColor, 10000, 50000);
    score += ColorSimilarity(s.UnderlineColor, run.UnderlineColor, 10000, 50000);
    if (bit(s.StyleEx, rvfsAllCaps) == chars.FAllCaps) score += 50000;
    // Agreement counts whether the flag is set or clear. For a bold run a plain style agrees on
    // three flags, 150000. An italic one agrees on two, 100000, and gets 50000 more below because
    // both have some style, so the two draw level here.
    for (unsigned b : {unsigned(fsBold), unsigned(fsItalic), unsigned(fsUnderline), unsigned(fsStrikeOut)})
      if (bit(s.Style, b) == bit(run.Style, b)) score += 50000;
    if (bit(s.Style, fsUnderline) && bit(run.Style, fsUnderline) && s.UnderlineType != run.UnderlineType)
      score -= 25000;
    if ((s.Style == 0) == (run.Style == 0)) score += 50000;
    // Loses 3 points per percent of difference: 100 against 150 gives 150 of 300 points, and a
    // difference above 100 turns the term negative.
    score += std::llround((1.0 - std::fabs(double(s.CharScale) - double(run.CharScale)) / 100.0) * 300.0);
    // Compared in twips so that the weight does not depend on the units of the style sheet.
    score += NumberSimilarity(chars.FCharSpacingTw, Sheet.GetAsTwips(s.CharSpacing), 10000);
    if (bit(s.Options, rvteoHidden) == chars.FHidden) score += 5000;
    if (s.SubSuperScriptType == run.SubSuperScriptType) score += 50000;
    // Raised, lowered and unshifted text are kept apart first; the amount is compared just when
    // the direction agrees.
    if (Sign(s.VShift) == Sign(runShift))
      score += NumberSimilarity(s.VShift, run.VShift, 50000);
    else
      score -= 50000;
    // The place of this step matters: it reduces what was added so far, while the protection and
    // comparer points below count in full. A score of 400000 becomes 100000, then 200000 with
    // matching protection.
    if (s.StyleEx != 0) score /= 4;
    if (s.Protection == AutoSwitchProtection(DoNotAutoSwitch)) score += 100000;
    if (FStyleComparer) score += FStyleComparer->SimilarityValue(s, chars);
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

// Chooses the text style for the current run by the reader's mode and returns its index. Without a
// style sheet or a reader it returns 0. The last mode may add a style and notify the document.
int TRVRTFReaderProperties::ReadTextStyleNo(bool DoNotAutoSwitch, int ParaNo, String& ReplacedSymbolFont)
{
  TRVStyle* sheet = FCurrentRVData->GetRVStyle();
  if (!sheet || !FReader) return 0;
  const bool hypertext = FReader->CurHypertextField() != nullptr;
  switch (FTextStyleMode) {
    // A fixed number beyond the list falls back to style 0.
    case rvrsUseSpecified: return FTextStyleNo < sheet->TextStyles().Count() ? FTextStyleNo : 0;
    case rvrsUseClosest: {
      // The font name is still needed: a converted symbol font's text is read as Unicode.
      int charset = 0;
      RunFontName(FReader->GetCurCharProps(), charset, ReplacedSymbolFont);
      return FindClosestTextStyle(*sheet, hypertext, DoNotAutoSwitch);
    }
    case rvrsAddIfNeeded: break;
  }
  TFontInfo wanted;
  FillNewTextStyle(wanted, hypertext, ParaNo, DoNotAutoSwitch, ReplacedSymbolFont);
  // Exact matching does not compare template ids, so a document with templates uses the style
  // sheet's own search instead.
  if (UsesStyleTemplates()) return FindOrAddStyle(*FCurrentRVData, *sheet, wanted);
  const int found = FindExactTextStyle(*sheet, wanted, hypertext);
  if (found >= 0) return found;
  // The new style is not put into the index here; the next FindInIndex picks it up because the
  // count has grown.
  TFontInfo& added = sheet->TextStyles().Add();
  added.Assign(wanted);
  added.Standard = false;
  FCurrentRVData->AfterAddStyle();
  return sheet->TextStyles().Count() - 1;
}

// For callers that do not need to know whether a symbol font was replaced.
int TRVRTFReaderProperties::ReadTextStyleNo(int ParaNo)
{
  String replaced;
  return ReadTextStyleNo(false, ParaNo, replaced);
}

// ---------------------------------------------------------------- paragraph styles

void TRVRTFReaderProperties::AssignParaStyleFromRTF(const TRVRTFParaProperties& Props, const TRVStyle& Sheet,
                                                    TCustomRVParaInfo& P) const
{
  // Fills P from the paragraph's properties, for adding a style and for the exact comparison.
  // ExactParaEqual depends on details set here, such as the last-line alignment and equal offsets
  // for border and background.
  P.Alignment = static_cast<TRVAlignment>(Props.FAlignment);
  P.LastLineAlignment = Props.FAlignment == rtf_al_Distribute ? rvllaJustify : rvllaDefault;
  const TRVRTFParaBorder* border = Props.HasBorder() ? Props.FBorder.get() : nullptr;
  // The additional space of the top and bottom sides belongs to the paragraph's spacing; it is
  // added in twips, in 64 bits, before conversion to units.
  const std::int64_t before = std::int64_t(Props.FSpaceBeforeTw) + SideSpaceTw(border, rtf_side_Top);
  const std::int64_t after = std::int64_t(Props.FSpaceAfterTw) + SideSpaceTw(border, rtf_side_Bottom);
  P.LeftIndent = Sheet.TwipsToUnits(Props.FLeftIndentTw);
  P.RightIndent = Sheet.TwipsToUnits(Props.FRightIndentTw);
  P.FirstIndent = Sheet.TwipsToUnits(Props.FFirstIndentTw);
  TRVStyleLength spaceBefore = Sheet.TwipsToUnits(Clamp32(before));
  TRVStyleLength spaceAfter = Sheet.TwipsToUnits(Clamp32(after));
  P.OutlineLevel = Props.FOutlineLevel;
  P.BiDiMode = DocumentIsBiDi() ? static_cast<TRVBiDiMode>(Props.FBiDiMode) : rvbdUnspecified;
  const TRVRTFLineSpacing spacing = ConvertRTFLineSpacing(Props.FLineSpacing, Props.FLineSpacingMulti, Sheet);
  P.LineSpacingType = spacing.Type;
  P.LineSpacing = spacing.Value;
  P.Background.Color = Props.FColor;
  P.Options = 0;
  if (Props.FKeepLinesTogether) P.Options |= RVParaOption(rvpaoKeepLinesTogether);
  if (Props.FKeepWithNext) P.Options |= RVParaOption(rvpaoKeepWithNext);
  if (FReader->GetWidowOrphanControl(Props)) P.Options |= RVParaOption(rvpaoWidowOrphanControl);
  P.Tabs.Clear();
  if (Props.HasTabs()) {
    std::vector<TRVRTFTab> tabs;
    // Deleted stops do not count toward the limit. The cut comes before sorting, so the stops that
    // come first in the list are kept, not those with the smallest positions.
    for (const TRVRTFTab& tab : *Props.FTabs)
      if (!tab.FIsDeletedTab && static_cast<int>(tabs.size()) < MaxRTFStyleTabs) tabs.push_back(tab);
    // In position order, so that each stop lands at the end of the sorted list.
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const TRVRTFTab& a, const TRVRTFTab& b) { return a.FPositionTW < b.FPositionTW; });
    for (const TRVRTFTab& tab : tabs) {
      TRVTabInfo& stop = P.Tabs.Add();
      stop.Align = static_cast<TRVTabAlign>(tab.FAlign);
      stop.Leader = RTFTabLeaderText(tab.FLeader);
      stop.SetPosition(Sheet.TwipsToUnits(tab.FPositionTW));
    }
  }
  // Without a border the default conversion is written, so that P does not keep values it had
  // before.
  const TRVRTFConvertedBorder converted = border ? ConvertRTFBorder(*border, Sheet) : TRVRTFConvertedBorder();
  P.Border.Reset();
  P.Border.Style = converted.Style;
  P.Border.Width = converted.Width;
  P.Border.InternalWidth = converted.InternalWidth;
  P.Border.Color = converted.Color;
  // Cleared first because the block below runs just for a paragraph with a border.
  P.Border.VisibleBorders.SetAll(false);
  P.Background.BorderOffsets.SetAll(0);
  if (border) {
    const auto offset = [&](TRVRTFSideEx side) {
      const TRVRTFBorderSide* s = border->Side(side);
      return s ? Sheet.TwipsToUnits(s->FSpaceTw) : 0;
    };
    TRVRect& offsets = P.Border.BorderOffsets;
    offsets.Left = offset(rtf_side_Left);
    offsets.Top = offset(rtf_side_Top);
    offsets.Right = offset(rtf_side_Right);
    offsets.Bottom = offset(rtf_side_Bottom);
    // The background reaches as far as the border does.
    P.Background.BorderOffsets = offsets;
    TRVBooleanRect& visible = P.Border.VisibleBorders;
    visible.Left = SideHasBorder(*border, rtf_side_Left);
    visible.Top = SideHasBorder(*border, rtf_side_Top);
    visible.Right = SideHasBorder(*border, rtf_side_Right);
    visible.Bottom = SideHasBorder(*border, rtf_side_Bottom);
    // The text keeps clear of the border's lines.
    const std::int64_t t = std::int64_t(RTFBorderThickness(converted)) - 1;
    // An indent is raised to the offset plus the thickness less one unit, not increased by it.
    // With offset 4 and a single line of 2 the least indent is 5: an indent of 3 becomes 5, one of
    // 10 stays.
    P.LeftIndent = std::max<TRVStyleLength>(P.LeftIndent, Clamp32(offsets.Left + t));
    P.RightIndent = std::max<TRVStyleLength>(P.RightIndent, Clamp32(offsets.Right + t));
    spaceBefore = std::max<TRVStyleLength>(spaceBefore, Clamp32(offsets.Top + t));
    spaceAfter = std::max<TRVStyleLength>(spaceAfter, Clamp32(offsets.Bottom + t));
  }
  // Set at the end because the border may have raised both values.
  P.SetSpaceBefore(spaceBefore);
  P.SetSpaceAfter(spaceAfter);
}

// Completes the style a paragraph should have and also updates the two template fields that
// ApplyTextStyleTemplate reads for its runs. The paragraph's style therefore has to be chosen
// before those of its text.
void TRVRTFReaderProperties::FillNewParaStyle(const TRVStyle& Sheet, TParaInfo& P)
{
  P.Standard = false;
  AssignParaStyleFromRTF(FReader->GetCurParaProps(), Sheet, P);
  // A list paragraph's first line starts where its level puts the text.
  if (FLastMarker.Index >= 0 && FLastMarker.FromListTable) P.FirstIndent = FLastMarker.FirstIndent;
  if (FMapStyleSheet) {
    // ApplyParaStyleTemplate sets the template fields itself, so the default below must not follow
    // it.
    ApplyParaStyleTemplate(P);
    return;
  }
  // Both fields are written even when there is no such template, so that none from an earlier
  // paragraph remains.
  FParaStyleTemplate = FRTFParaStyleTemplate = DocumentTemplate(*FCurrentRVData, u"Normal");
  if (FParaStyleTemplate) P.StyleTemplateId = FParaStyleTemplate->Id();
}

// Finds an equal paragraph style or appends one, so the result is a valid index. It returns the
// number of the existing style when there is one, and notifies the document just after adding.
int TRVRTFReaderProperties::FindExactParaStyle(TRVStyle& Sheet, const TParaInfo& Wanted)
{
  const bool hasBorder = FReader->GetCurParaProps().HasBorder();
  // With SpacesInTab above 0 tab stops are left out of the match. Key and test take the same flag,
  // and the indexed keys depend on it, so it has to stay unchanged while the index is in use.
  const bool tabs = Sheet.SpacesInTab() <= 0;
  const auto key = [tabs](const TCustomRVParaInfo& P) { return ExactParaKey(P, tabs); };
  const int found = FindInIndex(ExactIndex(Sheet, false), std::as_const(Sheet).ParaStyles(), key(Wanted), key,
                                [&](const TParaInfo& S) { return ExactParaEqual(S, Wanted, hasBorder, tabs); });
  if (found >= 0) return found;
  TParaInfo& added = Sheet.ParaStyles().Add();
  added.Assign(Wanted);
  added.Standard = false;
  FCurrentRVData->AfterAddStyle();
  return Sheet.ParaStyles().Count() - 1;
}

// Chooses the paragraph style by its own mode, which is separate from the one for text. Apart from
// rvrsUseSpecified, a mode may add a style here.
int TRVRTFReaderProperties::NewParaStyleNo(TRVStyle& Sheet)
{
  switch (FParaStyleMode) {
    case rvrsUseSpecified: return FParaStyleNo < Sheet.ParaStyles().Count() ? FParaStyleNo : 0;
    case rvrsUseClosest: return ClosestParaStyleAtOutlineLevel(Sheet);
    case rvrsAddIfNeeded: break;
  }
  TParaInfo wanted;
  FillNewParaStyle(Sheet, wanted);
  // As with text, exact matching ignores template ids, so documents with templates take the style
  // sheet's search.
  return UsesStyleTemplates() ? FindOrAddStyle(*FCurrentRVData, Sheet, wanted) : FindExactParaStyle(Sheet, wanted);
}

namespace {

// The line-spacing part of the closest paragraph score.
int LineSpacingScore(const TRVRTFParaProperties& Props, const TCustomRVParaInfo& S, const TRVStyle& Sheet)
{
  const std::int64_t value = Props.FLineSpacing;
  const bool multiple = Props.FLineSpacingMulti;
  switch (S.LineSpacingType) {
    // Brought to a percentage first: 360 is compared as 150. A height against a percentage cannot
    // be compared and costs points.
    case rvlsPercent: return multiple ? NumberSimilarity(value * 100 / 240, S.LineSpacing, 5000) : -20000;
    case rvlsLineHeightAtLeast:
      if (multiple) return -20000;
      // A minimum against an exact height costs a little less than a height against a multiple,
      // since both are at least heights.
      if (value < 0) return -15000;
      return NumberSimilarity(value, Sheet.GetAsTwips(S.LineSpacing), 333);
    case rvlsLineHeightExact:
      if (multiple) return -20000;
      if (value > 0) return -15000;
      return NumberSimilarity(-value, Sheet.GetAsTwips(S.LineSpacing), 333);
    case rvlsSpaceBetween: break;
  }
  return -20000;
}

// Tab stops compared pairwise, less for each stop of either side.
std::int64_t TabScore(const TRVRTFParaProperties& Props, const TCustomRVParaInfo& S, const TRVStyle& Sheet)
{
  // Tab stops have no say when tabs are replaced by spaces, as in the exact match.
  if (Sheet.SpacesInTab() > 0) return 0;
  std::vector<const TRVRTFTab*> tabs;
  if (Props.HasTabs())
    for (const TRVRTFTab& tab : *Props.FTabs)
      if (!tab.FIsDeletedTab && static_cast<int>(tabs.size()) < MaxRTFStyleTabs) tabs.push_back(&tab);
  const int fileCount = static_cast<int>(tabs.size());
  const int n = std::min(fileCount, S.Tabs.Count());
  std::int64_t score = 0;
  for (int i = 0; i < n; ++i) {
    const TRVTabInfo& stop = S.Tabs.Items(i);
    score += NumberSimilarity(tabs[i]->FPositionTW, Sheet.GetAsTwips(stop.Position()), 13);
    if (static_cast<int>(tabs[i]->FAlign) == static_cast<int>(stop.Align)) score += 100;
    if (RTFTabLeaderText(tabs[i]->FLeader) == stop.Leader) score += 50;
  }
  // A pair costs nothing and an unpaired stop 400: with 3 stops in the file and 2 in the style,
  // 1600 - 800 - 1200 = -400. What pairs have in common was added above.
  return score + 800 * std::int64_t(n) - 400 * std::int64_t(S.Tabs.Count()) - 400 * std::int64_t(fileCount);
}

std::int64_t BorderScore(const TRVRTFParaBorder& Border, const TCustomRVParaInfo& S, const TRVStyle& Sheet)
{
  // Scores side by side, because the file may give each side its own line while the style has one
  // line and a set of visible sides.
  std::int64_t score = 0;
  const auto offset = [&](TRVRTFSideEx side) {
    const TRVRTFBorderSide* s = Border.Side(side);
    return s ? Sheet.TwipsToUnits(s->FSpaceTw) : 0;
  };
  const TRVRect& bo = S.Border.BorderOffsets;
  const TRVRect& go = S.Background.BorderOffsets;
  const TRVBooleanRect& vis = S.Border.VisibleBorders;
  const TRVRTFSideEx sides[] = {rtf_side_Left, rtf_side_Top, rtf_side_Right, rtf_side_Bottom};
  const TRVStyleLength borderOffsets[] = {bo.Left, bo.Top, bo.Right, bo.Bottom};
  const TRVStyleLength backOffsets[] = {go.Left, go.Top, go.Right, go.Bottom};
  const bool visible[] = {vis.Left, vis.Top, vis.Right, vis.Bottom};
  for (int k = 0; k < 4; ++k) {
    const TRVRTFSideEx side = sides[k];
    // The file has one offset per side, which is held against both the border's and the
    // background's, as reading sets them alike.
    score += NumberSimilarity(offset(side), borderOffsets[k], 66) + NumberSimilarity(offset(side), backOffsets[k], 66);
    const TRVRTFBorderSide* s = Border.Side(side);
    const TRVRTFConvertedBorder c = s ? ConvertRTFBorderSide(*s, side == rtf_side_Right || side == rtf_side_Bottom, Sheet)
                                      : TRVRTFConvertedBorder();
    if (c.Style != rvbNone) {
      if (S.Border.Style != rvbNone && visible[k])
        score += (c.Style == S.Border.Style ? 6000 : 5000) + NumberSimilarity(c.Width, S.Border.Width, 66) +
                 NumberSimilarity(c.InternalWidth, S.Border.InternalWidth, 1000) +
                 ColorSimilarity(S.Border.Color, c.Color, 3333, 3000);
    } else if (S.Border.Style == rvbNone || !visible[k]) {
      // Agreement on having no line. When just one of the two has a line, nothing is added for it.
      score += 20000;
    }
  }
  return score;
}

}  // namespace

// The paragraph counterpart of FindClosestTextStyle: it scores without adding a style, in twips so
// that the units of the sheet do not change the weights.
int TRVRTFReaderProperties::FindClosestParaStyle(const TRVStyle& Sheet) const
{
  const TRVRTFParaProperties& props = FReader->GetCurParaProps();
  const TRVRTFParaBorder* border = props.HasBorder() ? props.FBorder.get() : nullptr;
  const bool bidi = DocumentIsBiDi();
  const TRVAlignment alignment = static_cast<TRVAlignment>(props.FAlignment);
  // The side's extra space is included, as AssignParaStyleFromRTF does, so that a style made from
  // such a paragraph scores as equal.
  const std::int64_t before = std::int64_t(props.FSpaceBeforeTw) + SideSpaceTw(border, rtf_side_Top);
  const std::int64_t after = std::int64_t(props.FSpaceAfterTw) + SideSpaceTw(border, rtf_side_Bottom);
  const bool widow = FReader->GetWidowOrphanControl(props);
  const auto option = [](const TCustomRVParaInfo& s, TRVParaOption o) { return (s.Options & RVParaOption(o)) != 0; };
  // As for text, style 0 is the answer when no allowed style scores above 0, and a tie keeps the
  // lower number.
  int best = 0;
  std::int64_t bestScore = 0;
  const TParaInfos& styles = Sheet.ParaStyles();
  for (int i = 0; i < styles.Count(); ++i) {
    const TParaInfo& s = styles.Items(i);
    if (AllowStyle && !AllowStyle(i, false)) continue;
    std::int64_t score = 0;
    if (s.Alignment == alignment) {
      // The extra points go to justified and distributed text alone; left, right and centred text
      // gets 50000 whatever the last line's setting.
      const bool lastLineFits = (alignment == rvaJustify && s.LastLineAlignment == rvllaDefault) ||
                                (alignment == rvaDistribute && s.LastLineAlignment == rvllaJustify);
      score += lastLineFits ? 66666 : 50000;
    }
    if (bidi && s.BiDiMode == static_cast<TRVBiDiMode>(props.FBiDiMode)) score += 10000;
    // A heavy loss rather than a refusal, so such a style can still win when the others fit worse.
    if ((s.Options & kRefusedParaOptions) != 0) score -= 100000;
    score += NumberSimilarity(props.FLeftIndentTw, Sheet.GetAsTwips(s.LeftIndent), 66) +
             NumberSimilarity(props.FRightIndentTw, Sheet.GetAsTwips(s.RightIndent), 66) +
             NumberSimilarity(props.FFirstIndentTw, Sheet.GetAsTwips(s.FirstIndent), 66) +
             NumberSimilarity(before, Sheet.GetAsTwips(s.SpaceBefore()), 66) +
             NumberSimilarity(after, Sheet.GetAsTwips(s.SpaceAfter()), 66);
    score += ColorSimilarity(s.Background.Color, props.FColor, 10000, 50000);
    if (s.OutlineLevel == props.FOutlineLevel) score += 50000;
    if (option(s, rvpaoKeepLinesTogether) == props.FKeepLinesTogether) score += 500;
    if (option(s, rvpaoKeepWithNext) == props.FKeepWithNext) score += 500;
    if (option(s, rvpaoWidowOrphanControl) == widow) score += 500;
    score += LineSpacingScore(props, s, Sheet);
    if (border)
      score += BorderScore(*border, s, Sheet);
    else if (s.Border.Style == rvbNone)
      score += 20000;
    score += TabScore(props, s, Sheet);
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

// Keeps the paragraph's outline level even in the closest mode. If style 3 is closest but has
// another level, a copy of it with the paragraph's level is looked for and added when absent.
int TRVRTFReaderProperties::ClosestParaStyleAtOutlineLevel(TRVStyle& Sheet)
{
  const int closest = FindClosestParaStyle(Sheet);
  const int level = FReader->GetCurParaProps().FOutlineLevel;
  // The first test covers an empty list, where the search returns 0 although there is no style 0.
  if (closest >= Sheet.ParaStyles().Count() || Sheet.ParaStyles().Items(closest).OutlineLevel == level) return closest;
  TParaInfo wanted;
  wanted.Assign(Sheet.ParaStyles().Items(closest));
  wanted.Standard = false;
  wanted.OutlineLevel = level;
  return FindExactParaStyle(Sheet, wanted);
}

// The paragraph style for a table cell, made from alignment and indent alone rather than from the
// reader's current paragraph.
int TRVRTFReaderProperties::TableCellParaNo(TRVAlignment Alignment, int LeftIndentTw)
{
  const bool plain = Alignment == rvaLeft && LeftIndentTw == 0;
  // Left-aligned cells without an indent share one remembered result; a negative number means it
  // is not known yet.
  if (plain && FTableCellParaNo >= 0) return FTableCellParaNo;
  // Outside a read the document given at construction is the target.
  TCustomRVData* doc = FCurrentRVData ? FCurrentRVData : FRVData;
  TRVStyle* sheet = doc ? doc->GetRVStyle() : nullptr;
  int result = 0;
  switch (FParaStyleMode) {
    case rvrsUseSpecified: result = sheet && FParaStyleNo < sheet->ParaStyles().Count() ? FParaStyleNo : 0; break;
    case rvrsUseClosest: result = 0; break;
    case rvrsAddIfNeeded: {
      if (!sheet) break;
      TParaInfo wanted;
      wanted.Standard = false;
      wanted.LeftIndent = sheet->TwipsToUnits(LeftIndentTw);
      wanted.Alignment = Alignment;
      if (TRVStyleTemplate* normal = DocumentTemplate(*doc, u"Normal")) wanted.StyleTemplateId = normal->Id();
      result = FindOrAddStyle(*doc, *sheet, wanted);
      break;
    }
  }
  if (plain) FTableCellParaNo = result;
  return result;
}

// Answers 0 unless styles may be added, the document uses templates and ParaNo is a valid
// paragraph style. In that case text style 0 may need a variant for the paragraph's template.
int TRVRTFReaderProperties::TableCellTextStyleNo(int ParaNo)
{
  TCustomRVData* doc = FCurrentRVData ? FCurrentRVData : FRVData;
  TRVStyle* sheet = doc ? doc->GetRVStyle() : nullptr;
  if (!sheet) return 0;
  if (FTextStyleMode == rvrsUseSpecified) return FTextStyleNo < sheet->TextStyles().Count() ? FTextStyleNo : 0;
  const TRVDataRootProperties* root = doc->GetRootProperties();
  if (FTextStyleMode != rvrsAddIfNeeded || !root || !root->UseStyleTemplates || sheet->TextStyles().Count() == 0 ||
      ParaNo < 0 || ParaNo >= sheet->ParaStyles().Count())
    return 0;
  // Text style 0 as it would read under the paragraph's template.
  const int paraTemplate = std::as_const(*sheet).ParaStyles().Items(ParaNo).StyleTemplateId;
  const TFontInfo& normal = std::as_const(*sheet).TextStyles().Items(0);
  // Style 0 already belongs to this template, so no variant is needed.
  if (normal.ParaStyleTemplateId == paraTemplate) return 0;
  TFontInfo wanted;
  wanted.Assign(normal);
  wanted.ParaStyleTemplateId = paraTemplate;
  return FindOrAddStyle(*doc, *sheet, wanted);
}

// The templates of the file's style-sheet entries, applied to the styles
// chosen here; the style-sheet reader builds them (and calls up into this file).

bool TRVRTFReaderProperties::EntryTemplates(int EntryIndex, TRVStyleTemplate*& RTFTemplate,
                                            TRVStyleTemplate*& DocTemplate) const
{
  // Follows a style-sheet entry to its templates. The result tells whether a document template was
  // found; RTFTemplate may be set even when it is false.
  RTFTemplate = DocTemplate = nullptr;
  const int t = MappedIndex(FStyleTemplateMap, EntryIndex);
  if (t < 0) return false;
  TRVStyleTemplateCollection& doc = FTarget->GetRVStyle()->StyleTemplates();
  // Without a separate collection for the file's templates, the first map already leads into the
  // document's.
  if (!FRTFStyleTemplates) {
    DocTemplate = t < doc.Count() ? &doc.Items(t) : nullptr;
    return DocTemplate != nullptr;
  }
  if (t >= FRTFStyleTemplates->Count()) return false;
  RTFTemplate = &FRTFStyleTemplates->Items(t);
  // Two steps in this case: entry to file template, then file template to document template.
  const int d = MappedIndex(FStyleTemplateToTemplateMap, t);
  DocTemplate = d >= 0 && d < doc.Count() ? &doc.Items(d) : nullptr;
  return DocTemplate != nullptr;
}

void TRVRTFReaderProperties::ApplyTextStyleTemplate(TFontInfo& F) const
{
  // Just an insertion with target formatting restyles the text; otherwise the run keeps its look
  // and receives the template's id.
  const bool targetFormatting =
      FInsertFlag && FTarget->GetRootProperties()->StyleTemplateInsertMode == rvstimUseTargetFormatting;
  TRVStyleTemplate *rtf = nullptr, *doc = nullptr;
  if (!EntryTemplates(FReader->GetCurCharProps().FStyleSheetIndex, rtf, doc)) {
    if (targetFormatting) {
      // An entry without a template is still compared with the paragraph's template of the file
      // and then restyled by the document's.
      TRVStyleTemplate::UpdateModifiedTextStyleProperties(nullptr, F, FRTFParaStyleTemplate);
      TRVStyleTemplate::ApplyToTextStyle(nullptr, F, FParaStyleTemplate);
    }
    return;
  }
  if (targetFormatting) {
    // What the run changed against the file's template stays; the rest is the document's.
    TRVStyleTemplate::UpdateModifiedTextStyleProperties(rtf, F, FRTFParaStyleTemplate);
    // Must come second: the comparison before it needs the values as the file gave them, which
    // this call replaces.
    TRVStyleTemplate::ApplyToTextStyle(doc, F, FParaStyleTemplate);
  } else {
    F.StyleTemplateId = doc->Id();
  }
}

void TRVRTFReaderProperties::ApplyParaStyleTemplate(TParaInfo& P)
{
  // Cleared so that the runs of this paragraph do not see the templates of the one before.
  FParaStyleTemplate = FRTFParaStyleTemplate = nullptr;
  TRVStyleTemplateCollection& templates = FTarget->GetRVStyle()->StyleTemplates();
  const bool targetFormatting =
      FInsertFlag && FTarget->GetRootProperties()->StyleTemplateInsertMode == rvstimUseTargetFormatting;
  // Shared by the entry's own template and the fallback to Normal below, so both follow the same
  // insert mode. As with text, changes are recorded before the document's template is applied.
  const auto place = [&](TRVStyleTemplate* RTF, TRVStyleTemplate* Doc) {
    if (targetFormatting) {
      TRVStyleTemplate::UpdateModifiedParaStyleProperties(RTF, P);
      TRVStyleTemplate::ApplyToParaStyle(Doc, P);
    } else if (Doc) {
      P.StyleTemplateId = Doc->Id();
    }
  };
  TRVStyleTemplate *rtf = nullptr, *doc = nullptr;
  if (EntryTemplates(FReader->GetCurParaProps().FStyleSheetIndex, rtf, doc)) {
    // Outside an insertion these fields stay null when the entry has a template.
    if (FInsertFlag) {
      FRTFParaStyleTemplate = rtf;
      FParaStyleTemplate = doc;
    }
    place(rtf, doc);
  }
  // A template id above 0 shows that the paragraph has its template; otherwise the Normal
  // templates of the file and the document are used, and remembered for the runs.
  if (P.StyleTemplateId > 0) return;
  FRTFParaStyleTemplate = FRTFStyleTemplates ? FRTFStyleTemplates->FindItemByName(u"Normal") : nullptr;
  FParaStyleTemplate = templates.FindItemByName(u"Normal");
  place(FRTFParaStyleTemplate, FParaStyleTemplate);
}

}  // namespace richtext
