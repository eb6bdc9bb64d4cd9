#include "platform/draw/drRasterCanvas.h"

#include "platform/draw/drCanvasShared.h"

namespace html {

bool THtRasterCanvas::HasFont(const String& fontName)
{
  return THtCanvas::HasFont(fontName) || SystemGivesFamily(fontName);
}

THtRasterCanvas::~THtRasterCanvas()
{
  FPainter.End();
}

void THtRasterCanvas::BeginPainting(THtBitmapGP* target)
{
  if (!target || target->Image().isNull()) throw EHtCanvasError(u"No canvas handle provided");
  FTarget = target;
  FPainter.Begin(FTarget->Image());
  FSavedStates = 0;
  if (Scene.UpdateRects.empty()) return;
  QRegion region;
  for (const TRect& u : Scene.UpdateRects) region += QRect(u.Left, u.Top, u.Right - u.Left, u.Bottom - u.Top);
  FPainter.IntersectDeviceRegion(region);
}

void THtRasterCanvas::EndScene()
{
  FPainter.End();
  FTarget = nullptr;
  THtCanvas::EndScene();
}

void THtRasterCanvas::SaveState()
{
  THtCanvas::SaveState();
  FPainter.Save();
  ++FSavedStates;
}

void THtRasterCanvas::RestoreState()
{
  if (FSavedStates == 0) throw EHtCanvasError(FEmptyStackMessage);
  FPainter.Restore();
  --FSavedStates;
  THtCanvas::RestoreState();
}

void THtRasterCanvas::MatrixTransform(const THtMatrixData& m, bool add)
{
  THtCanvas::MatrixTransform(m, add);
  if (FPainter.Active()) FPainter.SetTransform(FCurrentMatrix);
}

TRect THtRasterCanvas::DeviceClipRect() const
{
  return PainterClipRect(THtCanvas::DeviceClipRect(), FPainter, {0, 0});
}

void THtRasterCanvas::DrawImage(const THtImage& image, const TRectF& r, float opacity)
{
  if (image.Drawing) {
    THtCanvas::DrawImage(image, r, opacity);
    return;
  }
  const auto* own = dynamic_cast<const THtImageGP*>(&image);
  if (own && !own->Picture.isNull()) DrawPicture(*own, r, opacity);
}

void THtRasterCanvas::TileImage(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight,
                                TPointF origin, bool repeatX, bool repeatY, float opacity, float radius)
{
  const auto* own = dynamic_cast<const THtImageGP*>(&image);
  if (image.Drawing || !own) {
    THtCanvas::TileImage(image, r, tileWidth, tileHeight, origin, repeatX, repeatY, opacity, radius);
    return;
  }
  if (!own->Picture.isNull()) TilePicture(*own, r, origin, repeatX, repeatY, opacity);
}

}  // namespace html
