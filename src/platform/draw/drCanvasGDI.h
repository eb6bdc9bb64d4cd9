#pragma once
// The plain canvas: shapes on whole pixels without anti-aliasing, pens of
// whole widths, text placed in thousandths of the em, and an anti-aliased
// route (when allowed) only for ellipses, curved paths and translucent
// rectangles. It paints a scene into a THtBitmapGP through the raster layer.
#include "html/canvas/htCanvas.h"
#include "platform/draw/drFontGDI.h"
#include "platform/draw/drObjectsGDI.h"
#include "platform/draw/drRasterCanvas.h"

namespace html {

class THtCanvasGDI : public THtRasterCanvasOf<THtCanvasGDI, THtFontCollectionGDI, THtFontGDI, THtPathGDI, THtImageGDI,
                                               THtBitmapGP> {
public:
  explicit THtCanvasGDI(const THtFontCollectionGDI* fonts = nullptr)
      : THtRasterCanvasOf(fonts, u"Restore from empty GDI state stack")
  {
  }

  std::unique_ptr<THtPen> CreatePen(std::uint32_t color, float width) const override;
  // THtMetaCanvasGDI, measured by a canvas like this one with its fonts.
  THtCanvasFactory PrintCanvasClass() const override;
  THtCanvasFlags GetFlags() const override;
  void DecodeFontFamily(String& family) const override { DecodeFamilyGDI(family); }
  // The drawing calls, by this canvas's rules:
  // - MeasureString: whole advances of the 1000-pixel em, scaled to the font height.
  // - DrawString: glyphs up to the first one the font lacks, in the text colour
  //   without its alpha; nothing for a transparent colour or opacity 0.
  // - DrawStringEx: every placed glyph, each advance widened by its character's
  //   spacing (GlyphSpacing); the fill and the stroke are not used.
  // - BeginScene: the scene's bitmap, else its canvas, must be a THtBitmapGP:
  //   else EHtCanvasError "No canvas handle provided". The scene's own
  //   transform is not applied. RestoreState without a saved state raises
  //   EHtCanvasError "Restore from empty GDI state stack".
  // - FillRectangle: rounded edges: FillRectangle(10, 10, 20, 20) sets exactly pixels 10 … 29.
  // - DrawRectangle: strips of round(width) pixels inside the rectangle's rounded edges.
  // - BlurRect: blurs the scene bitmap in place at twice the radius, over the
  //   clip and the blur's reach beyond it; with a border path, or without a
  //   scene bitmap, nothing shows.
  QVX_RASTER_CANVAS_DRAWING
  // Only says whether the anti-aliased route smooths.
  void SetSmoothingMode(bool smooth) override { FSmoothing = smooth; }
  void RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY) override;
  void DrawBitmap(THtCanvasBitmap& bitmap, const TRectF& destR, const TRect& srcR, float opacity) override;
  // Adding the identity changes nothing.
  void MatrixTransform(const THtMatrixData& m, bool add) override;
  // The shadow never paints under the element's own box.
  void DrawShadow(const THtPath* path, const THtShadowProps& props) override;

  // round-away(m11 (v - 0.5)) / m11 when the matrix neither mirrors nor
  // rotates, then rounded away from zero.
  float SnapToPixel(float v) const;
  // As SnapToPixel, half a device pixel further: where a line ends.
  float SnapLineEnd(float v) const;

  // The anti-aliased route may be used (off for printing).
  bool AllowGDIP = true;

protected:
  // TilePicture: the pattern starts at the origin's whole pixel; opacity and tile size are not used.
  QVX_RASTER_CANVAS_PICTURES

private:
  THtPenGDI& SelectPen(THtPen& pen);
  // Without anti-aliasing: a one-pixel pen on a whole coordinate sets the
  // pixel row or column after it.
  void StrokeDevice(const QPainterPath& path, const QPen& pen);
  void FillDevice(const QPainterPath& path, const QBrush& brush);
  // The anti-aliased route: smoothing as SetSmoothingMode said.
  void StrokeSmooth(const QPainterPath& path, const THtPen& pen);
  void FillSmooth(const QPainterPath& path, const QBrush& brush);
  void FillSmoothPath(THtBrush& brush, const THtPathGDI& path);
  void FillDevicePath(THtBrush& brush, const THtPathGDI& path);
  void DrawGlyphs(const TRectF& r, THtFontGDI& font, const THtTextStyle& style,
                  const qvx::draw::TShapedRun& run, std::size_t count);

  bool FSmoothing = true;
};

}  // namespace html
