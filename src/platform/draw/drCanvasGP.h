#pragma once
// The anti-aliased canvas: shapes, paths, gradients and images anti-aliased,
// rectangles and line positions snapped to whole device pixels, horizontal
// and vertical lines drawn hard, text shaped by HarfBuzz and drawn as glyph
// runs. It paints a scene into a THtBitmapGP through the raster layer.
#include "html/canvas/htCanvas.h"
#include "platform/draw/drFontGP.h"
#include "platform/draw/drObjectsGP.h"
#include "platform/draw/drRaster.h"

namespace html {

class THtCanvasGP : public THtCanvas {
public:
  // Fonts are looked for in the collection (a document's own, or none), then
  // in the shared one, then among the installed families.
  explicit THtCanvasGP(const THtGPFontCollection* fonts = nullptr) : FFonts(fonts) {}
  ~THtCanvasGP() override;

  std::unique_ptr<THtBrush> CreateBrush(std::uint32_t color) const override;
  std::unique_ptr<THtPen> CreatePen(std::uint32_t color, float width) const override;
  std::unique_ptr<THtFont> CreateFont(const String& family, float height, THtFontStyles style) const override;
  std::unique_ptr<THtPath> CreatePath(bool forClip) const override;
  std::unique_ptr<THtCanvasBitmap> CreateBitmap(int width, int height) const override;
  std::unique_ptr<THtImage> CreateImage() const override;
  std::unique_ptr<THtCanvas> CreateCanvas() const override;
  THtCanvasFlags GetFlags() const override;
  THtFontCollection* SharedFontCollection() const override { return &THtGPFontCollection::Shared(); }
  std::unique_ptr<THtFontCollection> CreateFontCollection() const override
  {
    return std::make_unique<THtGPFontCollection>();
  }

  THtFontNameSet& AllFonts() override;
  void GetFonts(std::vector<String>& list) override;
  // The shaped advance at the font height; the scale is not used.
  float MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float scale, int firstChar,
                      int length) override;
  void DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                  int length) override;

  // Raises EHtCanvasError "No canvas handle provided" unless the scene's
  // canvas is a THtBitmapGP.
  void BeginScene(THtCanvasScene& scene) override;
  void EndScene() override;
  void SaveState() override;
  // Raises EHtCanvasError "Restore from empty GDI+ state stack" without a saved state.
  void RestoreState() override;
  void IntersectClip(const TRectF& r) override;
  // A path that is a plain rectangle, or lies out of view, clips by its bounds.
  void IntersectClip(const THtPath& clipPath) override;
  void SetClip(const TRectF& r) override;
  void SetSmoothingMode(bool smooth) override;
  void SetCompositingMode(bool modeOver) override;

  void DrawPath(THtPen& pen, const THtPath& path) override;
  void FillPath(THtBrush& brush, const THtPath& path) override;
  bool PointInPath(float x, float y, const THtPath& path) override;
  void DrawLine(THtPen& pen, float x1, float y1, float x2, float y2) override;
  void DrawArc(THtPen& pen, float x, float y, float w, float h, float startAngle, float sweepAngle) override;
  void FillEllipse(THtBrush& brush, float x, float y, float w, float h) override;
  void DrawEllipse(THtPen& pen, float x, float y, float w, float h) override;
  void FillRectangle(THtBrush& brush, float x, float y, float w, float h) override;
  using THtCanvas::FillRectangle;
  void DrawRectangle(THtPen& pen, float x, float y, float w, float h) override;
  using THtCanvas::DrawRectangle;
  void DrawImage(const THtImage& image, const TRectF& r, float opacity) override;
  void DrawBitmap(THtCanvasBitmap& bitmap, const TRectF& destR, const TRect& srcR, float opacity) override;
  void MatrixTransform(const THtMatrixData& m, bool add) override;
  void Clear(std::uint32_t color) override;

  // A coordinate moved onto the nearest device pixel edge (halves away from
  // zero) when the matrix neither mirrors nor rotates; else unchanged.
  float SnapToPixel(float v) const;
  // A line width made whole device pixels, at least one; 0 stays 0.
  float SnapLineWidth(float w) const;

private:
  void DrawTextDecorations(const TRectF& r, THtFontGP& font, const THtTextStyle& style);
  void FillRadial(THtBrushGP& brush, const QPainterPath& area, std::uint32_t outside, QPointF centre, QPointF focus,
                  const THtMatrixData* matrix);

  const THtGPFontCollection* FFonts;
  THtBitmapGP* FTarget = nullptr;
  qvx::draw::TRasterPainter FPainter;
  int FSavedStates = 0;
};

}  // namespace html
