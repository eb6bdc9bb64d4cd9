#pragma once
// What the anti-aliased and the plain canvas share: a scene painted into a
// THtBitmapGP through one raster painter, the painter's saved states beside
// the base's matrix stack, the current matrix kept on the painter, and which
// images the back-end draws itself.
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
  void SaveState() override;
  // Raises EHtCanvasError with the back-end's message without a saved state.
  void RestoreState() override;
  void MatrixTransform(const THtMatrixData& m, bool add) override;
  // The scene's clip rectangle narrowed by the painter's clip while painting.
  TRect DeviceClipRect() const override;
  // Vector images go to the base; an image of another back-end, or one
  // without a picture, draws nothing.
  void DrawImage(const THtImage& image, const TRectF& r, float opacity) override;
  // Vector images and images of another back-end go to the base; an image
  // without a picture draws nothing.
  void TileImage(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight, TPointF origin,
                 bool repeatX, bool repeatY, float opacity, float radius) override;

protected:
  // emptyStackMessage: what RestoreState raises without a saved state.
  explicit THtRasterCanvas(const char16_t* emptyStackMessage) : FEmptyStackMessage(emptyStackMessage) {}

  // Starts painting into the target, clipped to the scene's update
  // rectangles; raises EHtCanvasError "No canvas handle provided" without one.
  void BeginPainting(THtBitmapGP* target);
  // The back-end's own images, with a picture.
  virtual void DrawPicture(const THtImageGP& image, const TRectF& r, float opacity) = 0;
  virtual void TilePicture(const THtImageGP& image, const TRectF& r, TPointF origin, bool repeatX, bool repeatY,
                           float opacity) = 0;

  THtBitmapGP* FTarget = nullptr;
  qvx::draw::TRasterPainter FPainter;

private:
  const char16_t* FEmptyStackMessage;
  int FSavedStates = 0;
};

}  // namespace html
