/*
 * Renders the two tree buttons when the shared object is first asked for, then hands out those
 * finished images. The constructor draws each named picture through a helper that returns a fully
 * transparent image when the name is not found. The size is fixed by the screen scale at that
 * moment.
 */
#include "gui/vtImages.h"

#include <QPainter>

#include "Converter/Core/dmProject.h"
#include "gui/SVGImages.h"

namespace qvx::gui {

namespace {

// The picture centred on white, then every pure white pixel made transparent.
QImage ButtonImage(TSVGImages& Images, const String& Name, int Size)
{
  QImage image(Size, Size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const int index = Images.ImageIndex(Name);
  if (index >= 0) {
    // The painter must end with this block, before scanLine gives direct access to the pixels.
    QPainter painter(&image);
    // Unscaled, (16 - 12) / 2 leaves a margin of 2 pixels.
    const int offset = (Size - Images.ImageSize()) / 2;
    painter.drawPixmap(offset, offset, Images.Pixmap(index));
  }
  for (int y = 0; y < Size; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < Size; ++x) {
      // The mask ignores alpha; near-white edge pixels stay opaque.
      if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF) line[x] = 0;
    }
  }
  return image;
}

}  // namespace

TVTImages::TVTImages() : FSize(ScaleByDPI(16))
{
  TSVGImages images(12, String(), u"SVG");
  FPlus = ButtonImage(images, u"VT_EXPAND", FSize);
  FMinus = ButtonImage(images, u"VT_COLLAPSE", FSize);
}

void TVTImages::TreePrepareButtonImages(QImage& APlusBM, QImage& APlusHotBM, QImage& APlusSelectedHotBM,
                                        QImage& AMinusBM, QImage& AMinusHotBM, QImage& AMinusSelectedHotBM,
                                        QSize& ASize) const
{
  APlusBM = APlusHotBM = APlusSelectedHotBM = FPlus;
  AMinusBM = AMinusHotBM = AMinusSelectedHotBM = FMinus;
  ASize = QSize(FSize, FSize);
}

const TVTImages& VTImages()
{
  static const TVTImages images;
  return images;
}

}  // namespace qvx::gui
