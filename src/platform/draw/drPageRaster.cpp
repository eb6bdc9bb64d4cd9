#include "platform/draw/drPageRaster.h"

#include "imaging/ieBitmap.h"
#include "imaging/ieLimits.h"
#include "platform/draw/drMetaCanvas.h"

namespace qvx::draw {

bool RenderPageBitmap(const html::THtPageMeta& Page, int Width, int Height, imaging::TIEBitmap& Bitmap)
{
  if (!Page.Meta || !imaging::FitsCanvasLimit(Width > 0 ? Width : 0, Height > 0 ? Height : 0)) return false;
  const auto* picture = dynamic_cast<const html::THtPagePicture*>(&Page);
  const std::unique_ptr<html::THtCanvas> canvas =
      picture ? picture->PictureCanvas() : std::make_unique<html::THtCanvasGP>();
  html::THtBitmapGP target(Width, Height);
  target.Image().fill(Qt::white);
  html::THtCanvasScene scene;
  scene.Init({0, 0, Width, Height}, &target);
  // The records are in page pixels; the picture's width decides the stretch
  // (its height follows the same resolution, to within a pixel).
  scene.Scale = static_cast<float>(Width) / static_cast<float>(Page.WidthPx > 0 ? Page.WidthPx : Width);
  canvas->BeginScene(scene);
  Page.Meta->Play(*canvas, 1);
  canvas->EndScene();
  QImage image = std::move(target.Image());
  if (image.format() != QImage::Format_RGB32) image.convertTo(QImage::Format_RGB32);
  if (!Bitmap.Allocate(Width, Height, imaging::ie24RGB)) return false;
  for (int y = 0; y < Height; ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    auto* row = reinterpret_cast<imaging::TRGB*>(Bitmap.ScanLine(y));
    for (int x = 0; x < Width; ++x) row[x] = {static_cast<std::uint8_t>(qBlue(source[x])),
                                              static_cast<std::uint8_t>(qGreen(source[x])),
                                              static_cast<std::uint8_t>(qRed(source[x]))};
  }
  return true;
}

}  // namespace qvx::draw
