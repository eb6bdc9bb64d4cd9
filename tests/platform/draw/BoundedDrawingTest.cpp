#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>

#include "BackEnds.h"
#include "platform/draw/drImageDX.h"
#include "support/Linearity.h"

namespace html {
namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

// A picture of the back-end's own class: the left half red, the right blue.
std::unique_ptr<THtImage> HalfAndHalf(const THtCanvas& canvas, int width, int height)
{
  QImage picture(width, height, QImage::Format_ARGB32);
  picture.fill(kRed);
  for (int y = 0; y < height; ++y)
    for (int x = width / 2; x < width; ++x) picture.setPixel(x, y, kBlue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  auto image = canvas.CreateImage();
  image->LoadFromBytes(TBytes(png.begin(), png.end()));
  return image;
}

TEST(BoundedDrawing, TilesCostWhatTheViewShows)
{
  // A 1 x 1 tile over a box of side n, seen through 40 x 40: the cost must
  // not grow with the box (it grew with its area, a call per tile).
  for (const TBackEnd& backEnd : kBackEnds) {
    const auto canvas = backEnd.MakeCanvas();
    const auto tile = HalfAndHalf(*canvas, 1, 1);
    EXPECT_TRUE(qvx::testing::GrowsLinearly(
        [&](int n) {
          Painted(*canvas, [&](THtCanvas& c) {
            const auto side = static_cast<float>(n);
            c.TileImage(*tile, {0, 0, side, side}, 1, 1, {0, 0}, true, true, 1, 0);
          });
        },
        400))
        << backEnd.Name;
  }
}

TEST(BoundedDrawing, TilesFarAwayAreDrawnInPlace)
{
  // Past 2^24 a tile step of one pixel no longer moved a single-precision position.
  const struct {
    const char* Name;
    float Shift;
  } cases[] = {{"near", 0}, {"at 2^24", -16777216}, {"at 2^25", -33554432}};
  for (const TBackEnd& backEnd : kBackEnds)
    for (const auto& c : cases) {
      const auto canvas = backEnd.MakeCanvas();
      const auto tile = HalfAndHalf(*canvas, 2, 2);
      const QImage pixels = Painted(*canvas, [&](THtCanvas& t) {
        t.TranslateTransform(c.Shift, 0);
        t.TileImage(*tile, {-c.Shift, 0, -c.Shift + 4e9f, 4000}, 2, 2, {0, 0}, true, true, 1, 0);
      });
      EXPECT_EQ(pixels.pixel(10, 10), kRed) << backEnd.Name << ": " << c.Name;
      EXPECT_EQ(pixels.pixel(11, 10), kBlue) << backEnd.Name << ": " << c.Name;
    }
}

TEST(BoundedDrawing, AHugePictureIsScaledForWhatShows)
{
  const auto redder = [](QRgb p) { return qRed(p) > qBlue(p) + 20; };
  const auto bluer = [](QRgb p) { return qBlue(p) > qRed(p) + 20; };
  const auto white = [](QRgb p) { return p == 0xFFFFFFFF; };
  const struct {
    const char* Name;
    TRectF Dest;
    std::function<bool(QRgb)> At5, At35;
  } cases[] = {
      // Its middle between pixels 19 and 20; smooth scaling blends across
      // it, as one source pixel spans 120 device pixels.
      {"12000 x 12000, the middle", {-5980, 0, 6020, 12000}, redder, bluer},
      {"two million wide, the left edge", {10, 0, 2e6f, 2e6f}, white, redder},
  };
  for (const TBackEnd& backEnd : kBackEnds)
    for (const auto& c : cases) {
      const auto canvas = backEnd.MakeCanvas();
      const auto image = HalfAndHalf(*canvas, 100, 100);
      const QImage pixels = Painted(*canvas, [&](THtCanvas& t) { t.DrawImage(*image, c.Dest, 1); });
      EXPECT_TRUE(c.At5(pixels.pixel(5, 20))) << backEnd.Name << ": " << c.Name;
      EXPECT_TRUE(c.At35(pixels.pixel(35, 20))) << backEnd.Name << ": " << c.Name;
      // The screen canvas keeps a scaled copy, never larger than the picture.
      if (const auto* own = dynamic_cast<const THtImageDX*>(image.get())) {
        EXPECT_LE(own->ScaledCopy().width() * own->ScaledCopy().height(), 100 * 100) << c.Name;
      }
    }
}

TEST(BoundedDrawing, AGradientOfAnyAngleFillsAsItsAngleNormalised)
{
  // The screen canvas stepped its angle by 360 until it fell in range.
  for (const TBackEnd& backEnd : kBackEnds)
    for (const float angle : {3e38f, -3e38f, 1e10f}) {
      const auto fill = [&backEnd](float a) {
        const auto canvas = backEnd.MakeCanvas();
        return Painted(*canvas, [a](THtCanvas& c) {
          const auto brush = c.CreateBrush(0);
          brush->CreateGradient({0, 0, 40, 40}, 0, {0, 0, 40, 40});
          brush->SetGradientColors({0, 1}, {0xFF000000, 0xFFFFFFFF});
          brush->Angle = a;
          c.FillRectangle(*brush, 0, 0, 40, 40);
        });
      };
      EXPECT_EQ(fill(angle), fill(NormalizedAngle(angle))) << backEnd.Name << " " << angle;
    }
}

TEST(BoundedDrawing, HairlineShadowsOfLargeBoxesAreDrawn)
{
  // "0 1px 0" under a box of 220 x 220 (a large one) that ends at y 20.
  for (const TBackEnd& backEnd : kBackEnds) {
    const auto canvas = backEnd.MakeCanvas();
    const QImage pixels = Painted(*canvas, [](THtCanvas& c) {
      c.DrawShadow(nullptr, MakeShadowProps({-200, -200, 20, 20}, true, 0xFF000000, 0, 0, 1, 0, 255, false));
    });
    // The line below the box (the screen canvas places its bottom edge half a pixel up: half covered).
    EXPECT_LT(qGray(pixels.pixel(10, 20)), 160) << backEnd.Name;
    EXPECT_EQ(pixels.pixel(10, 19), 0xFFFFFFFF) << backEnd.Name;  // the box itself stays free
    EXPECT_EQ(pixels.pixel(10, 22), 0xFFFFFFFF) << backEnd.Name;
    EXPECT_EQ(pixels.pixel(30, 20), 0xFFFFFFFF) << backEnd.Name;
  }
}

TEST(BoundedDrawing, BlurCostsWhatTheViewShows)
{
  // A box of side n blurred, seen through 40 x 40: the cost must not grow with the box.
  for (const TBackEnd& backEnd : kBackEnds) {
    const auto canvas = backEnd.MakeCanvas();
    const auto border = canvas->CreatePath(false);
    border->AddRectangle(10, 10, 5, 5);
    EXPECT_TRUE(qvx::testing::GrowsLinearly(
        [&](int n) {
          Painted(*canvas, [&](THtCanvas& c) {
            const auto side = static_cast<float>(n);
            c.FillRectangle(c.GetBrush(0xFF000000), 0, 0, 20, 20);
            c.BlurRect({0, 0, side, side}, border.get(), 3);
          });
        },
        400))
        << backEnd.Name;
  }
}

}  // namespace
}  // namespace html
