// The HTML of the kinds that write themselves: horizontal lines and tabs.
#include <algorithm>

#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

// Writes one hr element, either with old attributes or with a style attribute whose properties
// depend on the break's style.
void TRVBreakItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int)
{
  const TRVStyle& style = *RVData.GetRVStyle();
  // A rule thinner than one pixel is raised to one pixel so that it still shows.
  const TRVStyleLength width = std::max(LineWidth, style.StandardPixelsToUnits(1));
  TColor color = Color;
  // An unset colour borrows that of the first text style; with no text styles it stays clNone.
  if (color == clNone && style.TextStyles().Count() > 0) color = style.TextStyles().Items(0).Color;
  // The trailing space separates the hint from the attribute after it, so an empty hint must add
  // nothing at all.
  const String hint = Hint.empty() ? String() : GetHintAttribute(rvsfHTML, Hint) + u" ";
  if (!SavingData.UseCSS()) {
    // Old-style markup: a 3D rule is the browser's shaded one.
    std::string noshade;
    // XHTML allows no attribute without a value, hence the longer form.
    if (Style != rvbs3d) noshade = SavingData.HTMLVersion == rvhtmlvXHTML ? "noshade=\"noshade\" " : "noshade ";
    Out += SavingData.Indent + "<hr " + noshade + "size=" +
           SavingData.AttrValue(std::to_string(style.GetAsHTMLPixels(width))) + " " +
           SavingData.EncodeHTMLText(hint, style) + "color=" + ColorToHtmlAttr(color, true) +
           SavingData.EndingSlash() + ">";
    return;
  }
  std::string css;
  switch (Style) {
    case rvbsLine:
      css = "height : " + style.GetCSSSize(width) + "; background-color : " + ColorToCSSColor(color) +
            "; border-style : none;";
      break;
    case rvbsRectangle:
    case rvbs3d:
      // The 1px borders above and below add two pixels to the height, so they are taken off first:
      // a 5 pixel rule becomes 3 plus 2. The clamp stops thin rules from getting a negative
      // height.
      css = "height : " + style.GetCSSSize(std::max(0, width - style.StandardPixelsToUnits(2))) +
            "; background-color : transparent; border-width : 1px; border-style : " +
            (Style == rvbsRectangle ? "solid" : "inset") + "; border-color : " + ColorToCSSColor(color) + ";";
      break;
    default:
      // Dots and dashes exist only as border styles, so the element has no height and its top
      // border is the line. Styles not handled above, other than rvbsDotted, come out dashed.
      css = std::string("height : 0px; border-style : none; border-top-style : ") +
            (Style == rvbsDotted ? "dotted" : "dashed") + "; border-top-width : " + style.GetCSSSize(width) +
            "; border-top-color : " + ColorToCSSColor(color) + ";";
  }
  Out += SavingData.Indent + "<hr " + SavingData.EncodeHTMLText(hint, style) + "style=\"" + css + "\"" +
         SavingData.EndingSlash() + ">";
}

// Imitates the tab with repeated text, either blanks or the tab's leader, until it covers the
// number of spaces set in the style.
void TRVTabItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo)
{
  const TRVStyle& style = *RVData.GetRVStyle();
  const int spaces = style.SpacesInTab() > 0 ? style.SpacesInTab() : 8;
  // A plain space followed by a non-breaking one: browsers would collapse plain spaces alone. The
  // pair shows as two characters, hence the length of 2.
  std::string unit = " &nbsp;";
  int length = 2;
  if (!Leader.empty()) {
    const std::string leader = SavingData.Encoding == rvhtmleUTF8 ? qvx::StringToUtf8(Leader)
                                                                  : UnicodeToAnsiCP(style.DefCodePage(), Leader);
    unit = HtmlEscapeAnsi(leader, false, NextItemFromSpace(RVData, ItemNo), true);
    // Counted on the unescaped leader, since entities and multi-byte characters make the written
    // text longer than what is shown.
    length = static_cast<int>(Leader.size());
  }
  // Rounds up, so the tab is not shorter than asked: 8 spaces with a 3-character leader give (8 +
  // 2) / 3 = 3 copies, 9 characters. The length is at least 1 here, so the division is sound.
  const int times = (spaces + length - 1) / length;
  for (int i = 0; i < times; ++i) Out += unit;
}

}  // namespace richtext
