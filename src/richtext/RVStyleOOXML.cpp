// The WordprocessingML forms of text and paragraph styles: the run and
// paragraph properties the DOCX writer puts into w:rPr and w:pPr, and the
// styles part into its style definitions.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "richtext/RVFuncs.h"
#include "richtext/RVStyle.h"

namespace richtext {

namespace {

std::string Attr(std::string_view Name, std::string_view Value)
{
  // The leading space lets attributes be joined directly after a tag name. The value goes in as it
  // is, without XML escaping, so pass only fixed words, numbers and color codes.
  return " " + std::string(Name) + "=\"" + std::string(Value) + "\"";
}

std::string Attr(std::string_view Name, long long Value)
{
  return Attr(Name, std::to_string(Value));
}

// Indexed by UnderlineType, so the order must follow that enum and a new type needs its word at
// the same place.
const char* const kUnderlineTypes[] = {"single",       "thick",       "double",         "dotted",        "dottedHeavy",
                                       "dash",         "dashedHeavy", "dashLong",       "dashLongHeavy", "dotDash",
                                       "dashDotHeavy", "dotDotDash",  "dashDotDotHeavy"};

std::string ShadingProp(TColor Fill)
{
  // The "clear" pattern draws nothing over the fill, so the fill color alone is visible.
  return "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + ColorToHexOrAuto(Fill, true) + "\"/>";
}

}  // namespace

// P selects the properties to write, whatever their values. A property that is named but off is
// still written with its off value, because it may have to override one inherited from a style.
std::string TCustomRVFontInfo::GetOOXMLStr(const TRVStyle& ARVStyle, const TRVFontInfoProperties& P) const
{
  std::string out;
  if (P[rvfiFontName]) out += OOXMLFontsProp(FontName);
  if (P[rvfiBold]) out += OOXMLBoolProp("b", Style & fsBold);
  if (P[rvfiItalic]) out += OOXMLBoolProp("i", Style & fsItalic);
  if (P[rvfiStrikeout]) out += OOXMLBoolProp("strike", Style & fsStrikeOut);
  // The color is an attribute of the underline element, so it is prepared first and joined to
  // whichever form is written. If the underline is named but off, the color is dropped.
  const std::string underlineColor =
      P[rvfiUnderlineColor] ? Attr("w:color", ColorToHexOrAuto(UnderlineColor, true)) : "";
  if (P[rvfiUnderline]) {
    if (Style & fsUnderline)
      out += "<w:u" + Attr("w:val", kUnderlineTypes[UnderlineType]) + underlineColor + "/>";
    else
      out += "<w:u w:val=\"none\"/>";
  } else if (P[rvfiUnderlineColor]) {
    // With only the color named, the element carries no type, which leaves the type to the
    // inherited style.
    out += "<w:u" + underlineColor + "/>";
  }
  if (P[rvfiAllCaps]) out += OOXMLBoolProp("caps", StyleEx & rvfsAllCaps);
  if (P[rvfiSubSuperScriptType]) {
    const char* align = SubSuperScriptType == rvsssSubscript     ? "subscript"
                        : SubSuperScriptType == rvsssSuperScript ? "superscript"
                                                                 : "baseline";
    out += OOXMLValProp("vertAlign", align);
  }
  // WordprocessingML counts font sizes in half points, the unit of SizeDouble, so 24 is written as
  // it is for 12 points. The sign is dropped.
  if (P[rvfiSize]) out += OOXMLIntProp("sz", std::abs(SizeDouble));
  if (P[rvfiCharScale]) out += OOXMLIntProp("w", CharScale);
  if (P[rvfiCharSpacing]) out += OOXMLIntProp("spacing", ARVStyle.GetAsTwips(CharSpacing));
  // The shift is a percentage of the font size and the position is in half points. A size of 24
  // and a shift of 25 give 6, which is 3 points up; a negative shift lowers the text.
  if (P[rvfiVShift]) out += OOXMLIntProp("position", RVRoundNearest(std::abs(double(SizeDouble)) * VShift / 100));
  if (P[rvfiColor]) out += OOXMLColorProp("color", Color);
  if (P[rvfiBackColor]) out += ShadingProp(BackColor);
  if (P[rvfiBiDiMode]) out += OOXMLBoolProp("rtl", BiDiMode == rvbdRightToLeft);
  return out;
}

namespace {

// The values index kSides and are walked in this order by BorderElement, which is also the order
// the format prescribes for the border elements.
enum TSide { sideTop, sideLeft, sideBottom, sideRight, sideBetween };

struct TSideInfo {
  const char* Tag;
  bool FirstHalf;  // top and left take the first word of a thick pair
};
constexpr TSideInfo kSides[] = {{"top", true}, {"left", true}, {"bottom", false}, {"right", false}, {"between", true}};

bool SideVisible(const TRVBooleanRect& V, TSide Side)
{
  switch (Side) {
    case sideTop:
      return V.Top;
    case sideLeft:
      return V.Left;
    case sideBottom:
      return V.Bottom;
    case sideRight:
      return V.Right;
    case sideBetween:
      // The line between paragraphs has no visibility of its own and follows the top and bottom
      // sides.
      return V.Top || V.Bottom;
  }
  return false;
}

TRVStyleLength SideOffset(const TRVBorder& B, TSide Side)
{
  switch (Side) {
    case sideTop:
      return B.BorderOffsets.Top;
    case sideLeft:
      return B.BorderOffsets.Left;
    case sideBottom:
      return B.BorderOffsets.Bottom;
    case sideRight:
      return B.BorderOffsets.Right;
    case sideBetween:
      // Takes the offset from the same side that BorderWord uses for its line: the top if it is
      // visible, otherwise the bottom.
      return B.VisibleBorders.Top ? B.BorderOffsets.Top : B.BorderOffsets.Bottom;
  }
  return 0;
}

// The identifiers of a side's own offset and visibility (none for between).
bool SideNamed(const TRVParaInfoProperties& P, TSide Side)
{
  switch (Side) {
    case sideTop:
      return P[rvpiBorder_BO_Top] || P[rvpiBorder_Vis_Top];
    case sideLeft:
      return P[rvpiBorder_BO_Left] || P[rvpiBorder_Vis_Left];
    case sideBottom:
      return P[rvpiBorder_BO_Bottom] || P[rvpiBorder_Vis_Bottom];
    case sideRight:
      return P[rvpiBorder_BO_Right] || P[rvpiBorder_Vis_Right];
    case sideBetween:
      return false;
  }
  return false;
}

bool OffsetNamed(const TRVParaInfoProperties& P, TSide Side)
{
  switch (Side) {
    case sideTop:
      return P[rvpiBorder_BO_Top];
    case sideLeft:
      return P[rvpiBorder_BO_Left];
    case sideBottom:
      return P[rvpiBorder_BO_Bottom];
    case sideRight:
      return P[rvpiBorder_BO_Right];
    case sideBetween:
      // Differs from SideNamed, where the line between never counts: here either of the two
      // offsets it can borrow is enough.
      return P[rvpiBorder_BO_Top] || P[rvpiBorder_BO_Bottom];
  }
  return false;
}

const char* BorderWord(const TRVBorder& B, TSide Side)
{
  // A hidden side is written as "none" and not left out, so that it removes a border inherited
  // from a style.
  if (!SideVisible(B.VisibleBorders, Side) || B.Style == rvbNone) return "none";
  bool first = kSides[Side].FirstHalf;
  // The line between stands in for the top side or, if that is hidden, for the bottom side, and
  // takes that side's half of the thick pair. Bottom and right use the mirrored words of top and
  // left.
  if (Side == sideBetween) first = B.VisibleBorders.Top;
  switch (B.Style) {
    case rvbDouble:
      return "double";
    case rvbTriple:
      return "triple";
    case rvbThickInside:
      return first ? "thickThinMediumGap" : "thinThickMediumGap";
    case rvbThickOutside:
      return first ? "thinThickMediumGap" : "thickThinMediumGap";
    default:
      return "single";
  }
}

std::string BorderElement(const TRVBorder& B, const TRVStyle& Style, const TRVParaInfoProperties& P)
{
  // Style, width and color apply to the whole frame, so naming one of them writes all five
  // elements. Otherwise only the sides named by their own offset or visibility appear.
  const bool common = P[rvpiBorder_Style] || P[rvpiBorder_Width] || P[rvpiBorder_Color];
  std::string out;
  for (int s = sideTop; s <= sideBetween; ++s) {
    const TSide side = static_cast<TSide>(s);
    if (!common && !SideNamed(P, side)) continue;
    out += "<w:" + std::string(kSides[side].Tag) + Attr("w:val", BorderWord(B, side));
    if (P[rvpiBorder_Width]) {
      const bool thick = B.Style == rvbThickInside || B.Style == rvbThickOutside;
      // Border sizes are in eighths of a point, and a point is 12700 EMU. A width of 9525 EMU, one
      // pixel at 96 per inch, gives 6; the thick pairs count double and give 12.
      const double emu = double(Style.GetAsEMU(B.Width)) * (thick ? 2 : 1);
      out += Attr("w:sz", RVRoundNearest(emu * 8 / 12700));
    }
    if (OffsetNamed(P, side)) {
      const int twips = Style.GetAsTwips(SideOffset(B, side));
      // The space is in whole points, 20 twips each, with the rest cut off: 90 twips give 4.
      // Negative offsets become 0.
      out += Attr("w:space", twips > 0 ? twips / 20 : 0);
    }
    if (P[rvpiBorder_Color]) out += Attr("w:color", ColorToHexOrAuto(B.Color, true));
    out += "/>";
  }
  return out.empty() ? out : "<w:pBdr>" + out + "</w:pBdr>";
}

const char* TabLeader(const String& Leader)
{
  // Only the first character decides, and unlisted ones become dots. TabStop calls this only for a
  // leader that is not empty.
  switch (Leader[0]) {
    case u'-':
      return "hyphen";
    case u'=':
      return "heavy";
    case u'_':
      return "underscore";
    case u'\u00B7':
      return "middleDot";
    default:
      return "dot";
  }
}

std::string TabStop(const TRVTabInfo& Tab, const TRVStyle& Style)
{
  static const char* const kAlign[] = {"left", "right", "center", "decimal"};
  std::string out = "<w:tab" + Attr("w:val", kAlign[Tab.Align]) + Attr("w:pos", Style.GetAsTwips(Tab.Position()));
  if (!Tab.Leader.empty()) out += Attr("w:leader", TabLeader(Tab.Leader));
  return out + "/>";
}

std::string TabClear(TRVStyleLength Position, const TRVStyle& Style)
{
  // A clear entry removes the inherited stop at the same position, so the position has to be
  // converted exactly as in TabStop.
  return "<w:tab w:val=\"clear\"" + Attr("w:pos", Style.GetAsTwips(Position)) + "/>";
}

std::string TabsElement(const TRVTabInfos& Own, const TRVTabInfos* ParentTabs, TRVStyleLength MinAllowedTabPos,
                        const TRVStyle& Style)
{
  std::string out;
  if (!ParentTabs) {
    for (int i = 0; i < Own.Count(); ++i) {
      const TRVTabInfo& tab = Own.Items(i);
      // Stops at or before the smallest allowed position are cleared and not set.
      out += tab.Position() <= MinAllowedTabPos ? TabClear(tab.Position(), Style) : TabStop(tab, Style);
    }
  } else {
    // The inherited stops and the own ones in one position order; an own stop
    // replaces the inherited one at its position.
    std::vector<TRVStyleLength> positions;
    for (const TRVTabInfos* list : {ParentTabs, &Own})
      for (int i = 0; i < list->Count(); ++i) positions.push_back(list->Items(i).Position());
    std::sort(positions.begin(), positions.end());
    // Only neighbours are compared, so the positions must be sorted first.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (TRVStyleLength position : positions) {
      const int own = Own.Find(position);
      // A position found only in the parent is cleared. With parent stops at 100 and 200, own
      // stops at 200 and 300 and a minimum of 0, the result clears 100 and sets 200 and 300. An
      // unchanged stop is written again.
      out += own >= 0 && position > MinAllowedTabPos ? TabStop(Own.Items(own), Style) : TabClear(position, Style);
    }
  }
  return out.empty() ? out : "<w:tabs>" + out + "</w:tabs>";
}

}  // namespace

std::string TCustomRVParaInfo::GetOOXMLStr(const TRVStyle& ARVStyle, TRVStyleLength MinAllowedTabPos,
                                           const TRVTabInfos* ParentTabs, const TRVParaInfoProperties& P) const
{
  std::string out;
  if (P[rvpiAlignment]) {
    static const char* const kAlign[] = {"left", "right", "center", "both", "distribute"};
    out += OOXMLValProp("jc", kAlign[Alignment]);
  }
  // Levels 1 to 9 are written as 0 to 8. Other levels write nothing, even when the property is
  // named.
  if (P[rvpiOutlineLevel] && OutlineLevel >= 1 && OutlineLevel <= 9)
    out += OOXMLIntProp("outlineLvl", OutlineLevel - 1);
  if (P[rvpiKeepLinesTogether]) out += OOXMLBoolProp("keepLines", Options & RVParaOption(rvpaoKeepLinesTogether));
  if (P[rvpiKeepWithNext]) out += OOXMLBoolProp("keepNext", Options & RVParaOption(rvpaoKeepWithNext));
  if (P[rvpiWidowOrphanControl]) out += OOXMLBoolProp("widowControl", Options & RVParaOption(rvpaoWidowOrphanControl));
  if (P[rvpiFirstIndent] || P[rvpiLeftIndent] || P[rvpiRightIndent]) {
    out += "<w:ind";
    if (P[rvpiLeftIndent]) out += Attr("w:left", ARVStyle.GetAsTwips(LeftIndent));
    if (P[rvpiRightIndent]) out += Attr("w:right", ARVStyle.GetAsTwips(RightIndent));
    if (P[rvpiFirstIndent]) {
      const int first = ARVStyle.GetAsTwips(FirstIndent);
      // A negative first indent is written as a positive hanging one: -360 twips become w:hanging
      // 360. Negating in 64 bits keeps the smallest int from overflowing.
      out += first < 0 ? Attr("w:hanging", -static_cast<long long>(first)) : Attr("w:firstLine", first);
    }
    out += "/>";
  }
  if (P[rvpiBiDiMode]) out += OOXMLBoolProp("bidi", BiDiMode == rvbdRightToLeft);
  // Space before, space after and line spacing are attributes of one element, so they are gathered
  // here and the element is written once, if there are any.
  std::string spacing;
  if (P[rvpiSpaceBefore]) spacing += Attr("w:before", ARVStyle.GetAsTwips(GetOuterSpaceBefore()));
  if (P[rvpiSpaceAfter]) spacing += Attr("w:after", ARVStyle.GetAsTwips(GetOuterSpaceAfter()));
  // The number means nothing without its rule, so naming either property writes both.
  if (P[rvpiLineSpacing] || P[rvpiLineSpacingType]) {
    switch (LineSpacingType) {
      case rvlsPercent:
        // With the "auto" rule 240 stands for a single line, so 150 percent gives 360. The product
        // is made in 64 bits to avoid overflow.
        spacing += Attr("w:line", static_cast<long long>(LineSpacing) * 240 / 100) + Attr("w:lineRule", "auto");
        break;
      case rvlsLineHeightAtLeast:
        spacing += Attr("w:line", ARVStyle.GetAsTwips(LineSpacing)) + Attr("w:lineRule", "atLeast");
        break;
      case rvlsLineHeightExact:
        spacing += Attr("w:line", ARVStyle.GetAsTwips(LineSpacing)) + Attr("w:lineRule", "exact");
        break;
      // This type has no line rule here, so no line attributes are written for it.
      case rvlsSpaceBetween:
        break;
    }
  }
  if (!spacing.empty()) out += "<w:spacing" + spacing + "/>";
  if (P[rvpiBackground_Color]) out += ShadingProp(Background.Color);
  // Called without a test because BorderElement checks the border properties in P itself and
  // returns an empty string if none is named.
  out += BorderElement(Border, ARVStyle, P);
  if (P[rvpiTabs]) out += TabsElement(Tabs, ParentTabs, MinAllowedTabPos, ARVStyle);
  return out;
}

}  // namespace richtext
