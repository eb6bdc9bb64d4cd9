// The WordprocessingML that breaks, tabs and pictures write of themselves
// inside the run the DOCX writer opens for them.
#include <algorithm>
#include <string>

#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVDocX.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVGrConvert.h"
#include "richtext/RVPictureItem.h"

namespace richtext {

// Draws the rule as a VML rectangle marked as a horizontal line (o:hr), centred. The id takes
// BreakIndex before it is raised, so breaks sharing one SavingData get different ids.
void TRVBreakItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int, TRVDocXSavingData& SavingData, bool)
{
  const TRVStyle& style = *RVData.GetRVStyle();
  // The two literal colours carry their own quotes because fillcolor= is joined to this value with
  // none. A 3D rule is grey whatever Color says; an unset colour becomes black.
  const std::string fill = Style == rvbs3d   ? "\"#a0a0a0\""
                           : Color == clNone ? "\"#000000\""
                                             : ColorToHtmlAttr(Color, true);
  // Five twips, a quarter of a point, is the least height, so a zero or very thin LineWidth still
  // gives a visible rule.
  const std::string height = style.GetCSSSize(std::max(LineWidth, style.TwipsToUnits(5)));
  Stream.WriteBytes("<w:pict><v:rect id=\"hr" + std::to_string(SavingData.BreakIndex++) + "\" style=\"width:0;height:" +
                    height + "\" o:hralign=\"center\" o:hrstd=\"t\"" + (Style == rvbs3d ? "" : " o:hrnoshade=\"t\"") +
                    " o:hr=\"t\" fillcolor=" + fill + " stroked=\"f\"/></w:pict>");
}

void TRVTabItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData&, bool)
{
  Stream.WriteBytes("<w:tab/>");
}

namespace {

// What the package stores of a picture: bitmaps and icons as PNG where they
// convert (an icon that does not stays an icon), anything else as it is.
std::unique_ptr<TRVGraphic> PictureForPackage(const TRVGraphic& Image)
{
  // A failed conversion gives null and falls through to the copy below. Either way the caller owns
  // a new object and the item's own picture is left as it was.
  if (Image.Type == rvgtBitmap || Image.Type == rvgtIcon)
    if (std::unique_ptr<TRVGraphic> png = GraphicToPng(Image)) return png;
  return std::make_unique<TRVGraphic>(Image);
}

}  // namespace

// Puts the picture's data into the package and a drawing that refers to it into the run. An item
// without a picture returns before the counters move, so it uses up no number.
void TRVGraphicItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int, TRVDocXSavingData& SavingData,
                                   bool)
{
  const TRVGraphic* image = Image();
  if (!image) return;
  const TRVStyle& style = *RVData.GetRVStyle();
  const std::unique_ptr<TRVGraphic> stored = PictureForPackage(*image);
  // An explicit size wins for each side on its own; zero or less means the picture's natural size
  // in pixels, converted to the style's units.
  const TRVStyleLength width = ImageWidth > 0 ? ImageWidth : style.StandardPixelsToUnits(Holder().Width());
  const TRVStyleLength height = ImageHeight > 0 ? ImageHeight : style.StandardPixelsToUnits(Holder().Height());
  ++SavingData.ImageIndex;
  ++SavingData.DrawingIndex;
  // The extension comes from the stored graphic, not the item's, so a bitmap converted to PNG is
  // named after its new type.
  const std::string fileName = "img" + std::to_string(SavingData.ImageIndex) + "." + GetGraphicExtByType(stored->Type);
  std::vector<std::string>& images = SavingData.CurCatalog().Images;
  // The name must be added before RelationId is built, as the id is its 1-based place in the
  // current catalog. The seventh image of a save that is second in its catalog is "img7" with
  // "prId2", if both counts began at zero.
  images.push_back(fileName);
  SavingData.AddGraphic(*stored, fileName);

  TRVOOXMLDrawing drawing;
  drawing.FileName = XmlEscapeAnsi(fileName, true, false);
  drawing.RelationId = "prId" + std::to_string(images.size());
  drawing.SVG = stored->Type == rvgtSVG;
  drawing.BackgroundColor = BackgroundColor;
  drawing.BorderWidth = style.GetAsEMU(BorderWidth);
  drawing.DrawingId = SavingData.DrawingIndex;
  drawing.HSpacing = style.GetAsEMU(OuterHSpacing);
  drawing.VSpacing = style.GetAsEMU(OuterVSpacing);
  drawing.VAlign = VAlign;
  drawing.Width = style.GetAsEMU(width);
  drawing.Height = style.GetAsEMU(height);
  drawing.Name = u"Pic " + qvx::Utf8ToString(std::to_string(drawing.DrawingId));
  drawing.AltText = Alt;
  std::string out;
  WriteOOXMLDrawing(out, drawing);
  Stream.WriteBytes(out);
}

// Gives the run a border for the picture, or an empty string when the width is not positive or the
// colour is unset.
std::string TRVGraphicItemInfo::GetAdditionalOOXMLRunProperties(TCustomRVData& RVData, int, TRVDocXSavingData&) const
{
  if (BorderWidth <= 0 || BorderColor == clNone) return {};
  const TRVStyle& style = *RVData.GetRVStyle();
  // w:sz counts eighths of a point and a point is 12700 EMU: a border of 9525 EMU (0.75 pt) gives
  // 9525 * 8 / 12700 = 6. Working in double keeps the product from overflowing an int.
  const int size = RVRoundNearest(double(style.GetAsEMU(BorderWidth)) * 8 / 12700);
  const int space = RVRoundNearest(style.GetAsPoints(Spacing));
  return "<w:bdr w:val=\"single\" w:sz=\"" + std::to_string(size) + "\" w:space=\"" + std::to_string(space) +
         "\" w:color=\"" + ColorToHexOrAuto(BorderColor, true) + "\"/>";
}

}  // namespace richtext
