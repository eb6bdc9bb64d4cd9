/*
 * Runs a scene for the raster canvases: BeginPainting binds a bitmap and starts the painter, and
 * EndScene stops it and lets the bitmap go. In between, saved states and matrix changes go to both
 * the base class and the painter, with ApplyTransform putting the current matrix and binding
 * offset on the painter. Vector drawings take the base class's route, while the back-end's own
 * pictures go to DrawPicture or TilePicture.
 */
#include "platform/draw/drRasterCanvas.h"

#include "platform/draw/drCanvasShared.h"

namespace html {

void THtRasterCanvas::GetFonts(std::vector<String>& list) { AppendSystemFamilies(list); }

bool THtRasterCanvas::HasFont(const String& fontName)
{
  return THtCanvas::HasFont(fontName) || SystemGivesFamily(fontName);
}

THtRasterCanvas::~THtRasterCanvas()
{
  // A canvas destroyed in mid-scene still merges its open mask layers and closes its painter.
  FPainter.End();
}

void THtRasterCanvas::BeginPainting(THtBitmapGP* target, QPoint offset)
{
  // Checked before any member changes, so a refused target leaves the canvas as it was.
  if (!target || target->Image().isNull()) throw EHtCanvasError(u"No canvas handle provided");
  FTarget = target;
  FBindOffset = offset;
  FPainter.Begin(FTarget->Image());
  FSavedStates = 0;
  // Works only once FTarget is set, because Painting() tests it.
  ApplyTransform();
}

void THtRasterCanvas::ClipToUpdateRects()
{
  if (Scene.UpdateRects.empty()) return;
  QRegion region;
  // The rectangles are united first and clipped once; intersecting them one by one would leave
  // only their common part.
  for (const TRect& u : Scene.UpdateRects) region += QRect(u.Left, u.Top, u.Right - u.Left, u.Bottom - u.Top);
  FPainter.IntersectDeviceRegion(region);
}

void THtRasterCanvas::EndScene()
{
  FPainter.End();
  FTarget = nullptr;
  FSavedStates = 0;
  THtCanvas::EndScene();
}

void THtRasterCanvas::SaveState()
{
  THtCanvas::SaveState();
  // States saved outside painting exist only in the base class, so FSavedStates counts the
  // painter's alone.
  if (!Painting()) return;
  FPainter.Save();
  ++FSavedStates;
}

void THtRasterCanvas::RestoreState()
{
  if (FSavedStates == 0) {
    if (FEmptyStackMessage) throw EHtCanvasError(FEmptyStackMessage);
    THtCanvas::RestoreState();
    return;
  }
  FPainter.Restore();
  --FSavedStates;
  THtCanvas::RestoreState();
  // The painter's restore also brings back its old transform; setting it again from the base's
  // restored matrix keeps the two in step.
  ApplyTransform();
}

THtMatrixData THtRasterCanvas::DeviceMatrix() const
{
  if (FBindOffset.isNull()) return FCurrentMatrix;
  THtMatrixData m;
  m.Translate(static_cast<float>(FBindOffset.x()), static_cast<float>(FBindOffset.y()));
  m.Multiply(FCurrentMatrix);
  return m;
}

void THtRasterCanvas::ApplyTransform()
{
  if (Painting()) FPainter.SetTransform(DeviceMatrix());
}

void THtRasterCanvas::MatrixTransform(const THtMatrixData& m, bool add)
{
  THtCanvas::MatrixTransform(m, add);
  ApplyTransform();
}

TRect THtRasterCanvas::DeviceClipRect() const
{
  return PainterClipRect(THtCanvas::DeviceClipRect(), FPainter, FBindOffset);
}

void THtRasterCanvas::DrawImage(const THtImage& image, const TRectF& r, float opacity)
{
  if (image.Drawing) {
    THtCanvas::DrawImage(image, r, opacity);
    return;
  }
  if (Painting() && HasPicture(image)) DrawPicture(image, r, opacity);
}

void THtRasterCanvas::TileImage(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight,
                                TPointF origin, bool repeatX, bool repeatY, float opacity, float radius)
{
  if (image.Drawing) {
    TileDrawing(image, r, tileWidth, tileHeight, origin, repeatX, repeatY, opacity, radius);
    return;
  }
  if (Painting() && HasPicture(image)) TilePicture(image, r, tileWidth, tileHeight, origin, repeatX, repeatY, opacity);
}

bool THtRasterCanvas::HasPicture(const THtImage& image) const
{
  // The cast gives null for an image of another class, so that is tested before the picture is
  // looked at.
  const auto* own = dynamic_cast<const THtImageGP*>(&image);
  return own && !own->Picture.isNull();
}

void THtRasterCanvas::TileDrawing(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight,
                                  TPointF origin, bool repeatX, bool repeatY, float opacity, float radius)
{
  // The class name is needed: a plain TileImage call would reach the override above and come back
  // here without end.
  THtCanvas::TileImage(image, r, tileWidth, tileHeight, origin, repeatX, repeatY, opacity, radius);
}

}  // namespace html
