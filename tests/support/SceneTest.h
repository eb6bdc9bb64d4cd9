#pragma once
// A back-end canvas painting one scene into a white 40 x 40 bitmap, shared by
// the canvas tests of every back-end.
#include <gtest/gtest.h>

#include <QImage>

#include "html/canvas/htCanvas.h"

namespace html {

inline constexpr std::uint32_t kBlack = 0xFF000000;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

template <class TCanvas, class TBitmap>
class TSceneTest : public ::testing::Test {
protected:
  void SetUp() override { Begin(); }

  void Begin()
  {
    Bitmap.Image().fill(Qt::white);
    Scene.Init({0, 0, 40, 40}, &Bitmap);
    Canvas.BeginScene(Scene);
  }
  // Ends the scene (once) and answers the bitmap's pixels.
  QImage& Pixels()
  {
    if (Canvas.Scene.Canvas) {
      Canvas.BeforeEndScene();
      Canvas.EndScene();
      Canvas.Scene.Canvas = nullptr;
    }
    return Bitmap.Image();
  }
  // How many pixels are not white.
  int Painted()
  {
    const QImage& image = Pixels();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != kWhite;
    return n;
  }

  TBitmap Bitmap{40, 40};
  THtCanvasScene Scene;
  TCanvas Canvas;
};

}  // namespace html
