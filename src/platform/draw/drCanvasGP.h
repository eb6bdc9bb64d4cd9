#pragma once
// The anti-aliased canvas: shapes, paths, gradients and images anti-aliased,
// rectangles and line positions snapped to whole device pixels, horizontal
// and vertical lines drawn hard, text shaped by HarfBuzz and drawn as glyph
// runs. It paints a scene into a THtBitmapGP through the raster layer.
#include "html/canvas/htCanvas.h"
#include "platform/draw/drFontGP.h"
#include "platform/draw/drObjectsGP.h"
#include "platform/draw/drRasterCanvas.h"

namespace html {

// A page the anti-aliased canvas paints while paging: the scene painting the
// page targets its Surface, white until painted.
class THtPageGP : public THtPage {
public:
  THtPageGP(float widthMM, float heightMM, int number, int dpi);
  // A picture of the surface; the arguments are not used.
  std::unique_ptr<THtImage> AsImage(int width, int dpi) const override;
  // The page holds pixels, not drawing calls: its recorded form
  // (MetaFileBytes) draws the surface as one picture over the page.
  TBytes AsMetaFileBytes() const override;
  String ClassName() const override { return u"THtPageGP"; }

  THtBitmapGP Surface;
};

class THtCanvasGP : public THtRasterCanvasOf<THtCanvasGP, THtGPFontCollection, THtFontGP, THtPathGP, THtImageGP,
                                              THtBitmapGP> {
public:
  explicit THtCanvasGP(const THtGPFontCollection* fonts = nullptr)
      : THtRasterCanvasOf(fonts, u"Restore from empty GDI+ state stack")
  {
  }

  std::unique_ptr<THtBrush> CreateBrush(std::uint32_t color) const override;
  std::unique_ptr<THtPen> CreatePen(std::uint32_t color, float width) const override;
  std::unique_ptr<THtPage> CreatePage(float widthMM, float heightMM, int number, int dpi) const override;
  // THtMetaCanvasGP, measured by a canvas like this one with its fonts.
  THtCanvasFactory PrintCanvasClass() const override;
  THtCanvasFlags GetFlags() const override;
  // The drawing calls, by this canvas's rules:
  // - MeasureString: the shaped advance at the font height; the scale is not used.
  // - DrawString: while paging, a run holding the page-count marker is drawn
  //   when paging ends, with the count in its place.
  // - DrawStringEx: glyphs filled with the fill brush's colour one line of
  //   internal leading lower, each advance widened by its character's spacing
  //   (GlyphSpacing), when there is no stroke or the fill has the stroke's
  //   colour; else the glyph outlines stroked in the stroke's colour at the
  //   style's opacity, unfilled.
  // - BeginScene: raises EHtCanvasError "No canvas handle provided" unless the
  //   scene's canvas is a THtBitmapGP. A scene bitmap that holds a painted
  //   scene scrolls first. RestoreState without a saved state raises
  //   EHtCanvasError "Restore from empty GDI+ state stack".
  // - IntersectClip: a path that is a plain rectangle, or lies out of view, clips by its bounds.
  // - BlurRect: the scene bitmap blurs in place; else (or with a border path) a
  //   blurred copy of the pixels is drawn back, with a border path only outside
  //   it. Only the clip and the blur's reach beyond it are blurred.
  QVX_RASTER_CANVAS_DRAWING
  void SetSmoothingMode(bool smooth) override;
  void SetCompositingMode(bool modeOver) override;
  // Scales the scene bitmap's content (linear filter) into newRect after
  // sizing the bitmap to the viewport; false without a scene bitmap.
  bool FastScale(THtCanvasScene& scene, const TRectF& newRect) override;
  // Nothing while printing.
  void DrawBitmap(THtCanvasBitmap& bitmap, const TRectF& destR, const TRect& srcR, float opacity) override;
  // The control glyphs are drawn into a bitmap one pixel larger all round and
  // placed: the check box one pixel up, the radio button smoothed.
  void DrawCheck(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled) override;
  void DrawRadio(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled) override;
  void DrawButton(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled) override;
  // Puts the page count, padded to five characters, where the marker was.
  void EndPaging() override;
  // Prints the pages painted while paging.
  bool Print(const THtPrintSettings* settings, const String& title) override;
  void Clear(std::uint32_t color) override;

  // A coordinate moved onto the nearest device pixel edge (halves away from
  // zero) when the matrix neither mirrors nor rotates; else unchanged.
  float SnapToPixel(float v) const;
  // A line width made whole device pixels, at least one; 0 stays 0.
  float SnapLineWidth(float w) const;

  // The canvas renders pages for the printer: bitmaps are left out. Images
  // take their route on screen, where the opacity already acts as the alpha
  // scale of an identity colour matrix.
  bool Printing = false;

protected:
  // DrawPicture: through the image colour matrix when one is set
  // (SetImageColorMatrix), the opacity as its alpha scale.
  // TilePicture: the image as a texture from the origin, at the opacity;
  // without repetition the area is at most one image; the tile size is not used.
  QVX_RASTER_CANVAS_PICTURES

private:
  // A run that waits for the page count.
  struct TPendingText {
    int Page;
    String Text;
    TRectF R;
    THtMatrixData Matrix;
    String Family;
    float Height;
    THtFontStyles Style;
    THtTextStyle TextStyle;
  };
  // The first count glyphs of the run from (left, baseline); each advance
  // widens by the letter spacing and by the glyph's extra advance (GlyphSpacing).
  void DrawGlyphs(float left, float baseline, THtFontGP& font, const qvx::draw::TShapedRun& run, std::size_t count,
                  float letterSpacing, std::span<const float> extra, std::uint32_t color);
  // The glyph outlines of the run stroked with the pen.
  void DrawStringAsPath(const TRectF& r, THtFontGP& font, const qvx::draw::TShapedRun& run, THtPen& pen);
  // Draws a form control glyph of the base canvas through a bitmap.
  template <class TDraw>
  void DrawControl(const TRectF& r, bool grown, QPointF at, bool smooth, TDraw draw);
  void DrawTextDecorations(const TRectF& r, THtFontGP& font, const THtTextStyle& style);
  void FillRadial(THtBrushGP& brush, const QPainterPath& area, std::uint32_t outside, QPointF centre, QPointF focus,
                  const THtMatrixData* matrix);

  std::vector<TPendingText> FPendingTexts;
};

}  // namespace html
