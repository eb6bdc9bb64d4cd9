#pragma once
// What the plain, the anti-aliased and the screen canvas share: a scene
// painted into a THtBitmapGP through one raster painter, the painter's saved
// states beside the base's matrix stack, the current matrix kept on the
// painter (after the binding offset of the bitmap), the clip rectangle, the
// routes an image takes, and the font collection and canvases of one kind.
#include "html/canvas/htCanvas.h"
#include "platform/draw/drObjectsGP.h"
#include "platform/draw/drRaster.h"

namespace html {

class THtRasterCanvas : public THtCanvas {
public:
  ~THtRasterCanvas() override;

  void EndScene() override;
  // Installed families and those the font configuration gives through an alias.
  bool HasFont(const String& fontName) override;
  // The installed families without the vertical ("@") forms.
  void GetFonts(std::vector<String>& list) override;
  void SaveState() override;
  // Without a saved state: raises EHtCanvasError with the back-end's message,
  // or does nothing when the back-end has none.
  void RestoreState() override;
  void MatrixTransform(const THtMatrixData& m, bool add) override;
  // The scene's clip rectangle narrowed by the painter's clip while painting.
  TRect DeviceClipRect() const override;
  // Vector images go to the base; an image of another back-end, or one
  // without a picture, draws nothing.
  void DrawImage(const THtImage& image, const TRectF& r, float opacity) override;
  // Vector images go to TileDrawing; an image of another back-end, or one
  // without a picture, draws nothing.
  void TileImage(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight, TPointF origin,
                 bool repeatX, bool repeatY, float opacity, float radius) override;

protected:
  // emptyStackMessage: what RestoreState raises without a saved state (none: nothing).
  explicit THtRasterCanvas(const char16_t* emptyStackMessage) : FEmptyStackMessage(emptyStackMessage) {}

  // Starts painting into the target bound at the offset (where the scene's
  // pixel (0, 0) lies on it); raises EHtCanvasError "No canvas handle
  // provided" without one. The painter's transform is the current matrix.
  void BeginPainting(THtBitmapGP* target, QPoint offset = {});
  // Clips the painter to the scene's update rectangles (device pixels), when there are any.
  void ClipToUpdateRects();
  bool Painting() const { return FTarget != nullptr; }
  // Saved states of the painter in this scene.
  int SavedStates() const { return FSavedStates; }
  // Where the scene's pixel (0, 0) lies on the target.
  QPoint BindingOffset() const { return FBindOffset; }
  // The current matrix, then the binding offset.
  THtMatrixData DeviceMatrix() const;
  // Puts the device matrix on the painter.
  void ApplyTransform();

  // The image is the back-end's own and has a picture to draw: a THtImageGP
  // with a picture unless the back-end says otherwise.
  virtual bool HasPicture(const THtImage& image) const;
  // The back-end's own images with a picture (HasPicture), while painting.
  virtual void DrawPicture(const THtImage& image, const TRectF& r, float opacity) = 0;
  virtual void TilePicture(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight, TPointF origin,
                           bool repeatX, bool repeatY, float opacity) = 0;
  // Tiles of a vector image: the base's tiling.
  virtual void TileDrawing(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight, TPointF origin,
                           bool repeatX, bool repeatY, float opacity, float radius);

  THtBitmapGP* FTarget = nullptr;
  qvx::draw::TRasterPainter FPainter;

private:
  const char16_t* FEmptyStackMessage;
  QPoint FBindOffset;
  int FSavedStates = 0;
};

// A raster canvas that names its own classes: TCanvas, made with a
// collection of TFonts (the collection holds a static Shared()), drawing with
// TFont, TPath, TImage and TBitmap objects. Fonts are looked for in the
// collection (a document's own, or none), then in the shared one, then among
// the installed families.
template <class TCanvas, class TFonts, class TFont, class TPath, class TImage, class TBitmap>
class THtRasterCanvasOf : public THtRasterCanvas {
public:
  std::unique_ptr<THtCanvas> CreateCanvas() const override { return std::make_unique<TCanvas>(FFonts); }
  // The font under the family's decoded name (DecodeFontFamily), found through the canvas's fonts.
  std::unique_ptr<THtFont> CreateFont(const String& family, float height, THtFontStyles style) const override
  {
    String realName = family;
    DecodeFontFamily(realName);
    return std::make_unique<TFont>(family, height, style, std::move(realName), FFonts);
  }
  std::unique_ptr<THtPath> CreatePath(bool forClip) const override { return std::make_unique<TPath>(forClip); }
  std::unique_ptr<THtImage> CreateImage() const override { return std::make_unique<TImage>(); }
  std::unique_ptr<THtCanvasBitmap> CreateBitmap(int width, int height) const override
  {
    return std::make_unique<TBitmap>(width, height);
  }
  void UseFontCollection(THtFontCollection* fonts) override { FFonts = dynamic_cast<const TFonts*>(fonts); }
  THtFontCollection* SharedFontCollection() const override { return &TFonts::Shared(); }
  std::unique_ptr<THtFontCollection> CreateFontCollection() const override { return std::make_unique<TFonts>(); }
  // One set for each kind of canvas.
  THtFontNameSet& AllFonts() override
  {
    static THtFontNameSet names;
    return names;
  }
  // The document fonts the canvas looks in first; none for none.
  const TFonts* Fonts() const { return FFonts; }

protected:
  THtRasterCanvasOf(const TFonts* fonts, const char16_t* emptyStackMessage)
      : THtRasterCanvas(emptyStackMessage), FFonts(fonts)
  {
  }

  const TFonts* FFonts;
};

}  // namespace html

// The drawing calls each raster back-end answers in its own way, declared
// once for the three canvases (each says in its source what its own rules are).
#define QVX_RASTER_CANVAS_DRAWING                                                                                    \
  float MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float scale, int firstChar,           \
                      int length) override;                                                                        \
  void DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,            \
                  int length) override;                                                                            \
  void DrawStringEx(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,                        \
                    std::span<const float> spacing, THtBrush* fill, THtPen* stroke, int firstChar, int length)      \
      override;                                                                                                    \
  void BeginScene(THtCanvasScene& scene) override;                                                                 \
  void IntersectClip(const TRectF& r) override;                                                                    \
  void IntersectClip(const THtPath& clipPath) override;                                                            \
  void SetClip(const TRectF& r) override;                                                                          \
  void DrawPath(THtPen& pen, const THtPath& path) override;                                                        \
  void FillPath(THtBrush& brush, const THtPath& path) override;                                                    \
  bool PointInPath(float x, float y, const THtPath& path) override;                                                \
  void DrawLine(THtPen& pen, float x1, float y1, float x2, float y2) override;                                     \
  void DrawArc(THtPen& pen, float x, float y, float w, float h, float startAngle, float sweepAngle) override;       \
  void FillEllipse(THtBrush& brush, float x, float y, float w, float h) override;                                  \
  void DrawEllipse(THtPen& pen, float x, float y, float w, float h) override;                                      \
  void FillRectangle(THtBrush& brush, float x, float y, float w, float h) override;                                \
  using THtCanvas::FillRectangle;                                                                                  \
  void DrawRectangle(THtPen& pen, float x, float y, float w, float h) override;                                    \
  using THtCanvas::DrawRectangle;                                                                                  \
  void BlurRect(const TRectF& r, const THtPath* borderPath, float blurRadius) override;

// The back-end's own calls that draw its images (see THtRasterCanvas), declared
// once for the three canvases: in their protected part.
#define QVX_RASTER_CANVAS_PICTURES                                                                                   \
  void DrawPicture(const THtImage& image, const TRectF& r, float opacity) override;                                \
  void TilePicture(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight, TPointF origin,       \
                   bool repeatX, bool repeatY, float opacity) override;
