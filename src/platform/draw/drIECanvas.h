#pragma once
// The imaging layer's canvas (imaging::TIECanvas) over the engine's canvases:
// over any THtCanvas (a raster, printing or recording canvas), and over an
// ie24RGB or ie32RGB image buffer, whose pixels an anti-aliased engine canvas
// paints as a 32-bit premultiplied copy that goes back into the buffer's rows
// when the canvas is destroyed. InstallImagingCanvas fills imaging's factory
// slot at start-up.
#include <memory>
#include <vector>

#include "html/canvas/htCanvas.h"
#include "imaging/ieCanvas.h"

namespace imaging {
class TIEBitmap;
}

namespace qvx::draw {

class TIECanvasOverHt : public imaging::TIECanvas {
public:
  // The canvas is in a scene and outlives this object.
  explicit TIECanvasOverHt(html::THtCanvas& Canvas) : FCanvas(Canvas) {}

  void SetPen(imaging::TColor Color, float Width) override;
  void SetBrush(imaging::TColor Color, bool Solid) override;
  void SetFont(const imaging::TIEFontSpec& Font, imaging::TColor Color) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void Polyline(std::span<const qvx::TPoint> Points) override;
  void Rectangle(const qvx::TRect& Box) override;
  void Ellipse(const qvx::TRect& Box) override;
  void TextInBox(const qvx::String& Text, const qvx::TRect& Box) override;
  // As a PNG picture, so recording and printing canvases keep it as one image.
  // The pictures live as long as this object: a recording canvas's records
  // point to them until its list is unified.
  void DrawBlock(imaging::TIEBitmap& Block, const qvx::TRect& Dest, float Opacity) override;

  html::THtCanvas& Engine() { return FCanvas; }

private:
  html::THtCanvas& FCanvas;
  std::uint32_t FPenColor = 0xFF000000, FBrushColor = 0xFFFFFFFF, FTextColor = 0xFF000000;
  float FPenWidth = 1;
  bool FFill = true;
  std::unique_ptr<html::THtFont> FFont;
  std::vector<std::unique_ptr<html::THtImage>> FPictures;
};

// The canvas over a buffer; none for formats other than ie24RGB and ie32RGB.
// Layers that want the engine canvas over a buffer take Engine() of it.
std::unique_ptr<TIECanvasOverHt> CreateBufferCanvas(imaging::TIEBitmap& Bitmap);

void InstallImagingCanvas();

}  // namespace qvx::draw
