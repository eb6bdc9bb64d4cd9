#pragma once
// TIECanvas: the few drawing calls imaging makes on a canvas. imaging knows no
// drawing library, so platform/draw fills the factory slot at start-up with
// its canvases over a buffer and over an engine canvas. No canvas can be read
// back: pictures are composed here and handed over as one finished block.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "Common/xTypes.h"
#include "imaging/ieTypes.h"

namespace imaging {

class TIEBitmap;

// A font by the annotation's LOGFONT fields.
struct TIEFontSpec {
  qvx::String FaceName = u"Arial";
  int Height = 12;    // pixels; negative: character height, as LOGFONT
  int Weight = 400;   // 700 and more is bold
  bool Italic = false, Underline = false, StrikeOut = false;
};

class TIECanvas {
public:
  virtual ~TIECanvas() = default;
  // Width 0: no outline.
  virtual void SetPen(TColor Color, float Width) = 0;
  // Not Solid: no fill.
  virtual void SetBrush(TColor Color, bool Solid) = 0;
  virtual void SetFont(const TIEFontSpec& Font, TColor Color) = 0;
  // Pixel coordinates; boxes have their right and bottom edges outside, as GDI's.
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void Polyline(std::span<const qvx::TPoint> Points) = 0;
  // Filled with the brush, outlined with the pen.
  virtual void Rectangle(const qvx::TRect& Box) = 0;
  virtual void Ellipse(const qvx::TRect& Box) = 0;
  virtual void TextInBox(const qvx::String& Text, const qvx::TRect& Box) = 0;
  // Block: ie32RGB, the fourth byte straight alpha; drawn over Dest at Opacity.
  virtual void DrawBlock(TIEBitmap& Block, const qvx::TRect& Dest, float Opacity) = 0;
};

// Makes a canvas over an ie24RGB or ie32RGB buffer (none for other formats);
// the canvas writes its rows back when it is destroyed.
using TIECanvasFactory = std::function<std::unique_ptr<TIECanvas>(TIEBitmap& Bitmap)>;

// Start-up installs the drawing library's factory; none uninstalls it.
void SetIECanvasFactory(TIECanvasFactory Factory);
// A canvas over Bitmap, or none when no factory is installed.
std::unique_ptr<TIECanvas> CreateIECanvas(TIEBitmap& Bitmap);

}  // namespace imaging
