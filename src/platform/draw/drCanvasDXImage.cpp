// Images, bitmaps, form controls and blurring of the screen canvas.
#include <cmath>

#include "html/base/htBitmap.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drCanvasShared.h"
#include "platform/draw/drImageDX.h"

namespace html {

namespace {

int RoundHalfEven(float v)
{
  return static_cast<int>(std::nearbyint(v));
}

// A side of the device size of a picture, at most its own (0 for none).
int ScaledSide(float device, int own)
{
  return device > 0 ? static_cast<int>(std::ceil(std::min(device, static_cast<float>(own)))) : 0;
}

TRect RoundedRect(const TRectF& r)
{
  return {RoundHalfEven(r.Left), RoundHalfEven(r.Top), RoundHalfEven(r.Right), RoundHalfEven(r.Bottom)};
}

}  // namespace

QBrush THtCanvasDX::ImageBrush(const THtBrush& brush) const
{
  const auto* image = dynamic_cast<const THtImageDX*>(brush.Image);
  const QImage* bitmap = image ? image->EnsureImageBitmap(image->Width, image->Height) : nullptr;
  if (!bitmap) return QBrush(Qt::transparent);
  QBrush res(*bitmap);
  const float s = (brush.FillRect.Right - brush.FillRect.Left) / static_cast<float>(image->Width);
  res.setTransform(QTransform::fromScale(s, s) * QTransform::fromTranslate(brush.FillRect.Left, brush.FillRect.Top));
  return res;
}

bool THtCanvasDX::HasPicture(const THtImage& image) const
{
  const auto* own = dynamic_cast<const THtImageDX*>(&image);
  return own && own->Valid();
}

void THtCanvasDX::DrawPicture(const THtImage& image, const TRectF& r, float opacity)
{
  const auto* own = static_cast<const THtImageDX*>(&image);
  const THtMatrixData& m = FCurrentMatrix;
  const float deviceWidth = std::abs(m.a11() + m.a12()) * (r.Right - r.Left);
  const float deviceHeight = std::abs((m.a22() + m.a21()) * (r.Bottom - r.Top));
  // Beyond the image's own size the painter scales, and only what shows.
  const QImage* bitmap = own->EnsureImageBitmap(ScaledSide(deviceWidth, own->Width), ScaledSide(deviceHeight, own->Height));
  if (!bitmap) return;
  TRectF dest = r;
  if (std::abs(deviceWidth - static_cast<float>(own->Width)) <= 1)
    dest = {SnapToPixel(r.Left), SnapToPixel(r.Top), SnapToPixel(r.Right), SnapToPixel(r.Bottom)};
  SetSmoothingMode(false);
  FPainter.DrawImage(*bitmap, dest, QRectF(bitmap->rect()), opacity, true);
}

void THtCanvasDX::TileDrawing(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight,
                              TPointF origin, bool repeatX, bool repeatY, float opacity, float radius)
{
  if (!image.Valid()) return;
  SaveState();
  IntersectClip(r);
  THtRasterCanvas::TileDrawing(image, r, tileWidth, tileHeight, origin, repeatX, repeatY, opacity, radius);
  RestoreState();
}

void THtCanvasDX::TilePicture(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight,
                              TPointF origin, bool repeatX, bool repeatY, float opacity)
{
  const auto* own = static_cast<const THtImageDX*>(&image);
  const QImage* bitmap = own->EnsureImageBitmap(own->Width, own->Height);
  if (!bitmap) return;
  TRectF area = r;
  if (!repeatX) area.Right = std::min(area.Right, r.Left + tileWidth);
  if (!repeatY) area.Bottom = std::min(area.Bottom, r.Top + tileHeight);
  if (!CutToView(*this, area)) return;
  // One fill with the image as its pattern: the tile grid starts at R's
  // corner less the origin.
  FPainter.FillTiled(*bitmap, area, static_cast<double>(r.Left) - origin.X, static_cast<double>(r.Top) - origin.Y,
                     opacity);
}

void THtCanvasDX::DrawControl(const TRect& bitmapRect, const TRectF& glyph, const TRectF& dest, bool radio, int dpi,
                              bool checked, bool active, bool hover, bool disabled)
{
  if (!Painting() || bitmapRect.Right <= 0 || bitmapRect.Bottom <= 0) return;
  THtBitmapDX bitmap(bitmapRect.Right, bitmapRect.Bottom);
  THtCanvasScene scene;
  scene.Init(bitmapRect, &bitmap);
  THtCanvasDX painter(FFonts);
  painter.BeginScene(scene);
  if (radio)
    painter.THtCanvas::DrawRadio(glyph, dpi, checked, active, hover, disabled);
  else
    painter.THtCanvas::DrawCheck(glyph, dpi, checked, active, hover, disabled);
  painter.BeforeEndScene();
  painter.EndScene();
  FPainter.DrawImage(bitmap.Image(), dest, QRectF(bitmap.Image().rect()), 1, true);
}

void THtCanvasDX::DrawCheck(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled)
{
  TRect box = RoundedRect(r);
  box.Right += 2;
  box.Bottom += 2;
  const int w = RoundHalfEven(static_cast<float>(dpi * (box.Right - box.Left)) / 96);
  const int h = RoundHalfEven(static_cast<float>(dpi * (box.Bottom - box.Top)) / 96);
  const TRectF glyph{1, 1, static_cast<float>(w - 2), static_cast<float>(h - 2)};
  const TRectF dest{static_cast<float>(box.Left), static_cast<float>(box.Top - 1), static_cast<float>(box.Right - 1),
                    static_cast<float>(box.Bottom - 1)};
  DrawControl({0, 0, w, h}, glyph, dest, false, dpi, checked, active, hover, disabled);
}

void THtCanvasDX::DrawRadio(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled)
{
  const TRect box = RoundedRect(r);
  const int w = box.Right - box.Left, h = box.Bottom - box.Top;
  const TRectF glyph{0, 0, static_cast<float>(w), static_cast<float>(h)};
  const TRectF dest{static_cast<float>(box.Left), static_cast<float>(box.Top), static_cast<float>(box.Right),
                    static_cast<float>(box.Bottom)};
  DrawControl({0, 0, w, h}, glyph, dest, true, dpi, checked, active, hover, disabled);
}

void THtCanvasDX::BlurRect(const TRectF& r, const THtPath*, float blurRadius)
{
  if (!Painting() || blurRadius <= 0) return;
  const TRectF d = DeviceMatrix().TransformRect(r);
  const TGaussianKernel kernel = MakeGaussianKernel(std::clamp(blurRadius, 0.11f, 999.0f));
  const int margin = kernel.Radius;
  // Only what can show is blurred, with the kernel's reach beyond it; the
  // clip is the scene's, the bitmap bound at the binding's offset.
  const TRect clip = DeviceClipRect();
  const int dx = BindingOffset().x(), dy = BindingOffset().y();
  const TRectF cut{std::max(d.Left, static_cast<float>(clip.Left + dx - margin)),
                   std::max(d.Top, static_cast<float>(clip.Top + dy - margin)),
                   std::min(d.Right, static_cast<float>(clip.Right + dx + margin)),
                   std::min(d.Bottom, static_cast<float>(clip.Bottom + dy + margin))};
  if (!(cut.Left < cut.Right) || !(cut.Top < cut.Bottom)) return;
  const auto w = static_cast<int>(std::ceil(cut.Right - cut.Left));
  const auto h = static_cast<int>(std::ceil(cut.Bottom - cut.Top));
  const QRect source(RoundHalfEven(cut.Left), RoundHalfEven(cut.Top), w, h);
  // What is drawn so far, a mask layer still open included.
  const QImage pixels = FPainter.Surface().copy(source);
  // Transparent beyond the edges: the copy sits inside a margin of the kernel's reach.
  THtBitmap work(w + 2 * margin, h + 2 * margin, pf32bit);
  for (int y = 0; y < work.Height(); ++y) std::fill_n(work.ScanLine(y), work.Width(), 0u);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
    std::copy_n(row, w, work.ScanLine(y + margin) + margin);
  }
  BlurBitmapPass(work, kernel, {0, 0, work.Width() - 1, work.Height() - 1}, {-1, -1, -1, -1});
  QImage blurred(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    std::copy_n(work.ScanLine(y + margin) + margin, w, reinterpret_cast<std::uint32_t*>(blurred.scanLine(y)));
  FPainter.Save();
  FPainter.SetTransform(THtMatrixData());
  FPainter.IntersectClipRect({d.Left, d.Top, d.Right, d.Bottom});
  FPainter.DrawImage(blurred, {static_cast<float>(source.left()), static_cast<float>(source.top()),
                               static_cast<float>(source.right() + 1), static_cast<float>(source.bottom() + 1)},
                     QRectF(blurred.rect()), 1, false);
  FPainter.Restore();
}

}  // namespace html
