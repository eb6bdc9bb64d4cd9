// The RTF that breaks, tabs and pictures write of themselves, and the colours
// they add to the tables of a save.
#include <algorithm>
#include <string>

#include "richtext/CRVData.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVRTFWriter.h"

namespace richtext {

namespace {

void Put(qvx::TStream& Stream, std::string_view Text) { Stream.WriteBytes(Text); }

bool IsColor(TColor Color) { return Color != clNone; }

}  // namespace

// SaveRTF asks the same tables for this colour's index, so they have to be filled before the item
// is written.
void TRVBreakItemInfo::FillRTFTables(TCustomRVRTFTables& Tables, std::vector<int>*, TCustomRVData&)
{
  Tables.AddColor(Color);
}

// RTF gets the rule as an empty paragraph with a bottom border, in a 3 point font (\fs6 counts
// half-points) to keep it low.
void TRVBreakItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType,
                               TRVRTFSavingData& SavingData, int Level, int ItemNo)
{
  const TRVStyle& style = *RVData.GetRVStyle();
  // Outside tables nothing is added; level 1 gives \intbl\itap1 and level 3 gives \itap3. The same
  // words are repeated after the closing \pard, which would otherwise drop the paragraph out of
  // its table cell.
  const std::string nesting =
      Level == 0 ? std::string() : Level == 1 ? std::string("\\intbl\\itap1") : "\\itap" + std::to_string(Level);
  const int color = IsColor(Color) ? SavingData.RTFTables->GetColorIndex(Color) : 0;
  const int width = style.GetAsTwips(std::max(LineWidth, style.TwipsToUnits(5)));
  const bool hidden = HiddenParent || RVData.IsHiddenItem(ItemNo);
  std::string out = hidden ? "{\\v" : "";
  // The second \pard clears the border so that the next paragraph does not inherit it.
  out += "\\pard" + nesting + "\\plain\\fs6\\brdrb\\brdrs\\brdrw" + std::to_string(width) + "\\brdrcf" +
         std::to_string(color) + "\\par\\pard" + nesting;
  if (hidden) out += "}";
  Put(Stream, out);
}

// A tab is hidden if its parent, its text style or the item itself is. The space in "\tab " ends
// the control word, so following text cannot run into it; in the hidden form the brace does that.
void TRVTabItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType,
                             TRVRTFSavingData&, int, int ItemNo)
{
  const TRVStyle& style = *RVData.GetRVStyle();
  const int styleNo = GetActualTextStyleNo(&RVData);
  // The style number may lie outside the list, so the range is tested before Items is called.
  const bool hiddenStyle = styleNo >= 0 && styleNo < style.TextStyles().Count() &&
                           (style.TextStyles().Items(styleNo).Options & rvteoHidden);
  Put(Stream, HiddenParent || hiddenStyle || RVData.IsHiddenItem(ItemNo) ? "{\\v\\tab}" : "\\tab ");
}

// Uses the same HasBorder test as RTFBorderOpening, so the colour looked up there is one that was
// added here.
void TRVRectItemInfo::FillRTFTables(TCustomRVRTFTables& Tables, std::vector<int>*, TCustomRVData&)
{
  if (HasBorder()) Tables.AddColor(BorderColor);
}

// Opens a group and leaves it open: a caller that gets a non-empty string must write the closing
// brace. The text ends in a number with no delimiter, so what follows must not start with a digit.
std::string TRVRectItemInfo::RTFBorderOpening(const TRVStyle& Style, const TRVRTFSavingData& SavingData) const
{
  if (!HasBorder()) return {};
  return "{\\chbrdr\\brdrs\\brdrw" + std::to_string(Style.GetAsTwips(BorderWidth)) + "\\brsp" +
         std::to_string(Style.GetAsTwips(Spacing)) + "\\brdrcf" +
         std::to_string(SavingData.RTFTables->GetColorIndex(BorderColor));
}

// The hidden group encloses the border group, which encloses the picture. Each closing brace
// depends on the same condition as its opening one, which keeps the groups balanced.
void TRVGraphicItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType,
                                 TRVRTFSavingData& SavingData, int, int)
{
  const TRVStyle& style = *RVData.GetRVStyle();
  const bool hidden = HiddenParent || Hidden;
  const std::string border = RTFBorderOpening(style, SavingData);
  if (hidden) Put(Stream, "{\\v");
  Put(Stream, border);
  const TRVRTFOptions options = RVData.GetRootProperties()->RTFOptions;
  // The height goes before the width in this call.
  WriteRTFPicture(Stream, style, Image(), false, 0, options, ImageHeight, ImageWidth);
  if (!border.empty()) Put(Stream, "}");
  if (hidden) Put(Stream, "}");
}

}  // namespace richtext
