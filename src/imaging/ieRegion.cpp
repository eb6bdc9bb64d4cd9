#include "imaging/ieRegion.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/ieBitmap.h"

namespace imaging {

bool ClipRegionRect(qvx::TRect Rect, int Width, int Height, qvx::TRect& Clipped)
{
  if (Rect.Left > Rect.Right) std::swap(Rect.Left, Rect.Right);
  if (Rect.Top > Rect.Bottom) std::swap(Rect.Top, Rect.Bottom);
  Clipped = {std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Width - 1),
             std::min(Rect.Bottom, Height - 1)};
  return Clipped.Left <= Clipped.Right && Clipped.Top <= Clipped.Bottom;
}

TIERegionBitmap::TIERegionBitmap(TIEBitmap& Original, const qvx::TRect& Rect, std::unique_ptr<TIEBitmap> Region)
    : FOriginal(Original), FRect(Rect), FRegion(std::move(Region))
{
}

TIERegionBitmap::~TIERegionBitmap()
{
  if (FRegion->PixelFormat() == ie32RGB) {
    FOriginal.MergeWithAlpha(*FRegion, FRect.Left, FRect.Top);
    return;
  }
  if (FRegion->PixelFormat() != FOriginal.PixelFormat()) FRegion->SetPixelFormat(FOriginal.PixelFormat());
  FRegion->CopyRectTo(FOriginal, 0, 0, FRect.Left, FRect.Top, FRegion->Width(), FRegion->Height());
}

namespace {

// The region's own buffer over the clipped rectangle.
std::unique_ptr<TIEBitmap> CopyRegion(TIEBitmap& Original, const qvx::TRect& Clipped, TIEPixelFormat ROIPixelFormat,
                                      bool PerformAlphaCompositing)
{
  std::unique_ptr<TIEBitmap> region;
  if (PerformAlphaCompositing) {
    region = std::make_unique<TIEBitmap>(Clipped.Right - Clipped.Left + 1, Clipped.Bottom - Clipped.Top + 1, ie32RGB);
    region->Fill(0.0);
  } else {
    region = std::make_unique<TIEBitmap>();
    region->AssignRect(Original, Clipped.Left, Clipped.Top, Clipped.Right, Clipped.Bottom);
    if (ROIPixelFormat != ienull && ROIPixelFormat != region->PixelFormat()) region->SetPixelFormat(ROIPixelFormat);
  }
  return region;
}

}  // namespace

std::unique_ptr<TIERegionBitmap> TIEBitmap::CreateROIBitmap(const qvx::TRect& Rect, TIEPixelFormat ROIPixelFormat,
                                                            bool PerformAlphaCompositing)
{
  // Only the visible part is allocated: nothing outside could be written back.
  qvx::TRect clipped;
  if (IsEmpty() || !ClipRegionRect(Rect, Width(), Height(), clipped)) return nullptr;
  return std::make_unique<TIERegionBitmap>(*this, clipped,
                                           CopyRegion(*this, clipped, ROIPixelFormat, PerformAlphaCompositing));
}

namespace {

// Drawing in the big image's coordinates onto the canvas of a region copy.
// Members go in reverse: the canvas hands its rows to the region, then the
// region goes back into the image.
class TIERegionCanvas : public TIECanvas {
public:
  TIERegionCanvas(std::unique_ptr<TIERegionBitmap> Region, std::unique_ptr<TIECanvas> Inner)
      : FRegion(std::move(Region)), FInner(std::move(Inner)), FDx(-FRegion->Rect().Left), FDy(-FRegion->Rect().Top)
  {
  }

  void SetPen(TColor Color, float Width) override { FInner->SetPen(Color, Width); }
  void SetBrush(TColor Color, bool Solid) override { FInner->SetBrush(Color, Solid); }
  void SetFont(const TIEFontSpec& Font, TColor Color) override { FInner->SetFont(Font, Color); }
  void Line(int x1, int y1, int x2, int y2) override { FInner->Line(x1 + FDx, y1 + FDy, x2 + FDx, y2 + FDy); }
  void Polyline(std::span<const qvx::TPoint> Points) override
  {
    std::vector<qvx::TPoint> moved(Points.begin(), Points.end());
    for (auto& p : moved) p = {p.X + FDx, p.Y + FDy};
    FInner->Polyline(moved);
  }
  void Rectangle(const qvx::TRect& Box) override { FInner->Rectangle(Moved(Box)); }
  void Ellipse(const qvx::TRect& Box) override { FInner->Ellipse(Moved(Box)); }
  void TextInBox(const qvx::String& Text, const qvx::TRect& Box) override { FInner->TextInBox(Text, Moved(Box)); }
  void DrawBlock(TIEBitmap& Block, const qvx::TRect& Dest, float Opacity) override
  {
    FInner->DrawBlock(Block, Moved(Dest), Opacity);
  }

private:
  qvx::TRect Moved(const qvx::TRect& r) const { return {r.Left + FDx, r.Top + FDy, r.Right + FDx, r.Bottom + FDy}; }

  std::unique_ptr<TIERegionBitmap> FRegion;
  std::unique_ptr<TIECanvas> FInner;
  int FDx, FDy;
};

}  // namespace

std::unique_ptr<TIECanvas> TIEBitmap::CreateROICanvas(const qvx::TRect& Rect)
{
  qvx::TRect clipped;
  if (IsEmpty() || !ClipRegionRect(Rect, Width(), Height(), clipped)) return nullptr;
  auto region = CopyRegion(*this, clipped, ie24RGB, false);
  // Without a canvas nothing is held, so nothing is converted back and forth.
  auto inner = CreateIECanvas(*region);
  if (!inner) return nullptr;
  return std::make_unique<TIERegionCanvas>(std::make_unique<TIERegionBitmap>(*this, clipped, std::move(region)),
                                           std::move(inner));
}

}  // namespace imaging
