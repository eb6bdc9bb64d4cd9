/*
 * Checks TRasterPainter by the pixels it leaves on a small white image. Each test attaches the
 * painter with Begin, sets its state, paints and calls End before it reads the image. Rectangles
 * are given by left, top, right and bottom, and the right and bottom edges are not painted, so
 * widths are plain differences.
 */
#include <gtest/gtest.h>

#include "platform/draw/drRaster.h"

namespace qvx::draw {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000;

QImage WhiteImage(int w = 40, int h = 40)
{
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

// Pixels of the image that are not white.
int Painted(const QImage& image)
{
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != 0xFFFFFFFF;
  return n;
}

TEST(RasterPainter, WholeRectangleFillsExactlyItsPixels)
{
  for (const bool antialias : {true, false}) {
    QImage image = WhiteImage();
    TRasterPainter p;
    p.Begin(image);
    p.SetAntialiasing(antialias);
    p.FillRect({10, 10, 30, 30}, QBrush(ToQColor(kBlack)));
    p.End();
    // The sides run from 10 to 30, so 20 x 20 pixels are black; column 29 is the last one inside
    // and column 30 the first outside.
    EXPECT_EQ(Painted(image), 400) << antialias;
    EXPECT_EQ(image.pixel(10, 10), kBlack);
    EXPECT_EQ(image.pixel(29, 29), kBlack);
    EXPECT_EQ(image.pixel(30, 29), 0xFFFFFFFF);
  }
}

TEST(RasterPainter, FractionalEdgeBlendsOnlyWithAntialiasing)
{
  QImage smooth = WhiteImage();
  QImage hard = WhiteImage();
  for (auto [image, antialias] : {std::pair{&smooth, true}, std::pair{&hard, false}}) {
    TRasterPainter p;
    p.Begin(*image);
    p.SetAntialiasing(antialias);
    p.FillRect({10, 10, 20.5f, 20}, QBrush(ToQColor(kBlack)));
    p.End();
  }
  // The edge at 20.5 covers half of column 20, so black over white should give a grey near 127.
  const int blended = qGray(smooth.pixel(20, 15));
  EXPECT_GT(blended, 100);
  EXPECT_LT(blended, 155);
  // Without blending either neighbour is acceptable for a half-covered pixel, but no grey between
  // them.
  const QRgb edge = hard.pixel(20, 15);
  EXPECT_TRUE(edge == kBlack || edge == 0xFFFFFFFF);
}

TEST(RasterPainter, ClipLimitsPaintingAndRestoreLiftsIt)
{
  QImage image = WhiteImage();
  TRasterPainter p;
  p.Begin(image);
  p.Save();
  p.IntersectClipRect({0, 0, 15, 40});
  p.FillRect({10, 10, 30, 30}, QBrush(ToQColor(kBlack)));
  p.Restore();
  p.FillRect({0, 35, 40, 36}, QBrush(ToQColor(kBlack)));
  p.End();
  // The clip leaves columns 10 to 14 of 20 rows, which is 100 pixels. The one-pixel line adds 40
  // only if Restore has lifted the clip across the full width.
  EXPECT_EQ(Painted(image), 5 * 20 + 40);
}

TEST(RasterPainter, TransformMapsRowVectors)
{
  html::THtMatrixData m;
  m.Init(2, 0, 0, 2, 5, 5);  // scale by 2, then move by 5
  QImage image = WhiteImage();
  TRasterPainter p;
  p.Begin(image);
  p.SetTransform(m);
  p.FillRect({0, 0, 5, 5}, QBrush(ToQColor(kBlack)));
  p.End();
  // Corner 5 maps to 2 * 5 + 5 = 15, so the square spans 5 to 15 and has 100 pixels. Moving before
  // scaling would start it at 10.
  EXPECT_EQ(Painted(image), 100);
  EXPECT_EQ(image.pixel(5, 5), kBlack);
  EXPECT_EQ(image.pixel(14, 14), kBlack);
  EXPECT_EQ(image.pixel(15, 15), 0xFFFFFFFF);
}

TEST(RasterPainter, ImageIsDrawnWithItsOpacity)
{
  QImage source(4, 4, QImage::Format_ARGB32_Premultiplied);
  source.fill(Qt::black);
  QImage image = WhiteImage(8, 8);
  TRasterPainter p;
  p.Begin(image);
  p.DrawImage(source, {2, 2, 6, 6}, QRectF(0, 0, 4, 4), 0.5f, false);
  p.End();
  EXPECT_EQ(Painted(image), 16);
  EXPECT_NEAR(qGray(image.pixel(3, 3)), 128, 2);
}

}  // namespace
}  // namespace qvx::draw
