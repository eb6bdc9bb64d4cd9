// The text and paragraph styles of what the RTF reader reports, found in the
// style sheet or added to it (rvrsAddIfNeeded). The style sheet's find-or-add
// compares every property through its hash index, so a read stays linear in
// the number of runs however many styles it adds.
#include <cmath>

#include "Common/xUnicode.h"
#include "richtext/RVDefReadProps.h"
#include "richtext/RVRTF.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVStyle.h"

namespace richtext {

namespace {

bool IsSymbolFontName(StringView Name)
{
  for (const char16_t* n : {u"Symbol", u"Wingdings", u"Wingdings 2", u"Wingdings 3", u"Webdings"})
    if (qvx::SameTextAscii(Name, n)) return true;
  return false;
}

TRVUnderlineType UnderlineOf(TRVRTFUnderlineType Type) { return static_cast<TRVUnderlineType>(Type); }

struct TBorderOf {
  TRVBorderStyle Style = rvbNone;
  TRVStyleLength Width = 0, InternalWidth = 0;
  TColor Color = clNone;
};

// The border of a paragraph from the first bordered side of top, left,
// bottom, right; double and triple lines keep their kind, the rest are single.
TBorderOf BorderOf(const TRVRTFParaBorder& Border, const TRVStyle& Style)
{
  TBorderOf out;
  for (TRVRTFSideEx side : {rtf_side_Top, rtf_side_Left, rtf_side_Bottom, rtf_side_Right}) {
    const TRVRTFBorderSide* s = Border.Side(side);
    if (!s || s->FBorderType == rtf_brdr_None) continue;
    const int w = s->FWidthEMU < 1 ? 3175 : s->FWidthEMU;
    out.Color = s->FColor;
    out.InternalWidth = Style.StandardPixelsToUnits(1);
    switch (s->FBorderType) {
      case rtf_brdr_DoubleThickness: out.Style = rvbSingle; out.Width = Style.EMUToUnits(2 * std::min(w, 1 << 29)); break;
      case rtf_brdr_Double:
      case rtf_brdr_DoubleWavy: out.Style = rvbDouble; out.Width = out.InternalWidth = Style.EMUToUnits(w); break;
      case rtf_brdr_Hairline: out.Style = rvbSingle; out.Width = 1; break;
      case rtf_brdr_Triple: out.Style = rvbTriple; out.Width = out.InternalWidth = Style.EMUToUnits(w); break;
      default: out.Style = rvbSingle; out.Width = Style.EMUToUnits(w);
    }
    break;
  }
  return out;
}

String LeaderOf(TRVRTFTabLeader Leader)
{
  switch (Leader) {
    case rtf_tl_Dot: return u".";
    case rtf_tl_MiddleDot: return u"\u00B7";
    case rtf_tl_Hyphen: return u"-";
    case rtf_tl_Underline: return u"_";
    case rtf_tl_EqualSign: return u"=";
    default: return {};
  }
}

}  // namespace

int TRVRTFReaderProperties::FindOrAddTextStyle(TRVStyle& AStyle) const
{
  const TRVRTFCharProperties& chars = FReader->GetCurCharProps();
  TFontInfo font;
  font.Standard = false;
  font.Jump = FReader->CurHypertextField() != nullptr;
  const unsigned styleBits = chars.GetStyle();
  font.Style = static_cast<TFontStyles>(styleBits & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  const int size = chars.GetSizeDouble();
  font.SizeDouble = size == 0 ? 1 : size;
  font.Color = chars.FColor;
  font.BackColor = chars.FBackColor;
  String name;
  int charset = DEFAULT_CHARSET;
  FReader->GetFontFromCharProps(chars, name, charset);
  if (IsSymbolFontName(name)) {
    if (Flag(ConvertSymbolFonts)) {
      name = RVDefaultLoadProperties().UnicodeSymbolFontName();
      charset = 0;
    } else {
      charset = SYMBOL_CHARSET;
    }
  } else {
    if (charset == 254 || charset == 77) charset = 0;
    if (Flag(UseCharsetForUnicode)) charset = FCharsetForUnicode;
  }
  if (!name.empty()) font.FontName = name;
  font.Charset = charset;
  font.CharScale = chars.FCharScaleX;
  const bool tiny = AStyle.Units() == rvstuPixels && std::abs(chars.FCharSpacingTw) <= 6;
  font.CharSpacing = tiny ? 0 : AStyle.TwipsToUnits(chars.FCharSpacingTw);
  font.SubSuperScriptType = static_cast<TRVSubSuperScriptType>(chars.FSScriptType);
  font.VShift = static_cast<int>(std::lround(static_cast<double>(chars.FVShiftPt) * 100.0 / font.SizeDouble));
  if (chars.FAllCaps) font.StyleEx |= rvfsAllCaps;
  font.UnderlineType = UnderlineOf(chars.FUnderlineType);
  font.UnderlineColor = chars.FUnderlineColor;
  if (chars.FHidden) font.Options |= rvteoHidden;
  if (chars.FIsProtected)
    font.Protection = RVProtect(rvprStyleProtect) | RVProtect(rvprModifyProtect) | RVProtect(rvprDeleteProtect) |
                      RVProtect(rvprDoNotAutoSwitch) | RVProtect(rvprSticking);
  return AStyle.FindTextStyle(font);
}

int TRVRTFReaderProperties::FindOrAddParaStyle(TRVStyle& AStyle) const
{
  const TRVRTFParaProperties& props = FReader->GetCurParaProps();
  TParaInfo para;
  para.Standard = false;
  para.Alignment = static_cast<TRVAlignment>(props.FAlignment);
  para.LastLineAlignment = props.FAlignment == rtf_al_Distribute ? rvllaJustify : rvllaDefault;
  int before = props.FSpaceBeforeTw, after = props.FSpaceAfterTw;
  if (props.HasBorder()) {
    const TRVRTFParaBorder& border = *props.FBorder;
    if (const TRVRTFBorderSide* top = border.Side(rtf_side_Top)) before += top->GetAdditionalSpaceTw();
    if (const TRVRTFBorderSide* bottom = border.Side(rtf_side_Bottom)) after += bottom->GetAdditionalSpaceTw();
    const TBorderOf converted = BorderOf(border, AStyle);
    para.Border.Style = converted.Style;
    para.Border.Width = converted.Width;
    para.Border.InternalWidth = converted.InternalWidth;
    para.Border.Color = converted.Color;
    const auto offset = [&](TRVRTFSideEx side) {
      const TRVRTFBorderSide* s = border.Side(side);
      return s ? AStyle.TwipsToUnits(s->FSpaceTw) : 0;
    };
    const auto visible = [&](TRVRTFSideEx side) {
      const TRVRTFBorderSide* s = border.Side(side);
      return s && s->FBorderType != rtf_brdr_None;
    };
    para.Border.BorderOffsets.Left = offset(rtf_side_Left);
    para.Border.BorderOffsets.Top = offset(rtf_side_Top);
    para.Border.BorderOffsets.Right = offset(rtf_side_Right);
    para.Border.BorderOffsets.Bottom = offset(rtf_side_Bottom);
    para.Background.BorderOffsets = para.Border.BorderOffsets;
    para.Border.VisibleBorders.Left = visible(rtf_side_Left);
    para.Border.VisibleBorders.Top = visible(rtf_side_Top);
    para.Border.VisibleBorders.Right = visible(rtf_side_Right);
    para.Border.VisibleBorders.Bottom = visible(rtf_side_Bottom);
  }
  para.LeftIndent = AStyle.TwipsToUnits(props.FLeftIndentTw);
  para.RightIndent = AStyle.TwipsToUnits(props.FRightIndentTw);
  para.FirstIndent = AStyle.TwipsToUnits(props.FFirstIndentTw);
  para.SetSpaceBefore(AStyle.TwipsToUnits(before));
  para.SetSpaceAfter(AStyle.TwipsToUnits(after));
  para.OutlineLevel = props.FOutlineLevel;
  if (props.FLineSpacingMulti) {
    para.LineSpacingType = rvlsPercent;
    para.LineSpacing = static_cast<int>(std::int64_t(props.FLineSpacing) * 100 / 240);
  } else if (props.FLineSpacing <= 0) {
    const int magnitude = AStyle.TwipsToUnits(props.FLineSpacing == INT32_MIN ? INT32_MAX : -props.FLineSpacing);
    const bool exact = AStyle.GetAsStandardPixels(magnitude) > 3;
    para.LineSpacingType = exact ? rvlsLineHeightExact : rvlsPercent;
    para.LineSpacing = exact ? magnitude : 100;
  } else {
    para.LineSpacingType = rvlsLineHeightAtLeast;
    para.LineSpacing = AStyle.TwipsToUnits(props.FLineSpacing);
  }
  para.Background.Color = props.FColor;
  if (props.FKeepLinesTogether) para.Options |= RVParaOption(rvpaoKeepLinesTogether);
  if (props.FKeepWithNext) para.Options |= RVParaOption(rvpaoKeepWithNext);
  if (props.FWidowOrphanControl == rtf_woc_On) para.Options |= RVParaOption(rvpaoWidowOrphanControl);
  if (props.HasTabs()) {
    for (const TRVRTFTab& tab : *props.FTabs) {
      if (tab.FIsDeletedTab) continue;
      TRVTabInfo& stop = para.Tabs.Add();
      stop.Align = static_cast<TRVTabAlign>(tab.FAlign);
      stop.Leader = LeaderOf(tab.FLeader);
      stop.SetPosition(AStyle.TwipsToUnits(tab.FPositionTW));
    }
  }
  return AStyle.FindParaStyle(para);
}

}  // namespace richtext
