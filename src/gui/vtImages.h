#pragma once
// The expand and collapse buttons of trees, rendered from the SVG pictures
// "VT_EXPAND" and "VT_COLLAPSE": white becomes transparent, so the buttons
// blend into any background.
#include <QImage>
#include <QSize>

namespace qvx::gui {

class TVTImages {
public:
  // Buttons of 16 by 16 pixels scaled to the screen, each picture (12 pixels, scaled) centred.
  TVTImages();

  // The handler a tree calls for its button images: the plus images receive
  // the expand button, the minus images the collapse button.
  void TreePrepareButtonImages(QImage& APlusBM, QImage& APlusHotBM, QImage& APlusSelectedHotBM, QImage& AMinusBM,
                               QImage& AMinusHotBM, QImage& AMinusSelectedHotBM, QSize& ASize) const;
  const QImage& Plus() const { return FPlus; }
  const QImage& Minus() const { return FMinus; }
  int Size() const { return FSize; }

private:
  int FSize;
  QImage FPlus;
  QImage FMinus;
};

// The one instance of the run, made on first use.
const TVTImages& VTImages();

}  // namespace qvx::gui
