/*
 * Checks the shadows of the DX canvas by their pixels and by the pieces it keeps for reuse. The
 * fixture paints one shadow per scene on a white bitmap and hands back that bitmap's image. Later
 * tests look into the canvas's blur cache: its pieces must survive from one scene to the next,
 * stay within a size limit even for extreme values, and be reused only for matching shadows.
 */
#include <gtest/gtest.h>

#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drImageDX.h"
#include "platform/draw/drShadowDX.h"

namespace html {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

// Shadows painted on a white 200 x 200 bitmap.
class ShadowDX : public ::testing::Test {
protected:
  // The returned reference is to the fixture's own bitmap, which the next Paint clears and
  // repaints, so pixels must be read before painting again.
  const QImage& Paint(const THtShadowProps& props)
  {
    Bitmap.Image().fill(Qt::white);
    Scene.Init({0, 0, 200, 200}, &Bitmap);
    Canvas.BeginScene(Scene);
    Canvas.DrawShadow(nullptr, props);
    Canvas.BeforeEndScene();
    Canvas.EndScene();
    return Bitmap.Image();
  }
  static THtShadowProps Props(const TRectF& r, float offset, float blur)
  {
    return MakeShadowProps(r, true, 0xFF000000, 0, offset, offset, blur, 255, false);
  }

  THtBitmapDX Bitmap{200, 200};
  THtCanvasScene Scene;
  THtCanvasDX Canvas;
};

TEST_F(ShadowDX, SmallAndLargeBoxesCastAShadowAndKeepTheirOwnBoxFree)
{
  struct Case {
    const char* Name;
    TRectF Box;
  };
  // The first two boxes differ by one pixel in width, to stand on both sides of the size where
  // drawing changes from whole to pieces.
  const Case cases[] = {{"99 x 100: whole", {50, 50, 149, 150}}, {"100 x 100: pieces", {50, 50, 150, 150}},
                        {"large", {30, 30, 150, 140}}};
  for (const Case& c : cases) {
    const QImage& image = Paint(Props(c.Box, 6, 3));
    const int bottom = static_cast<int>(c.Box.Bottom), right = static_cast<int>(c.Box.Right);
    EXPECT_LT(qGray(image.pixel(right + 2, bottom + 2)), 128) << c.Name;  // under the offset shadow
    EXPECT_EQ(image.pixel(right - 10, bottom - 10), kWhite) << c.Name;  // inside the box
    EXPECT_EQ(image.pixel(static_cast<int>(c.Box.Left) - 10, static_cast<int>(c.Box.Top) - 10), kWhite) << c.Name;
    // The shadow ends 6 pixels beyond the box and this point lies 5 beyond it, within the blurred
    // edge, so the limit is looser than at the corner.
    EXPECT_LT(qGray(image.pixel(right + 5, (static_cast<int>(c.Box.Top) + bottom) / 2)), 200) << c.Name;
  }
}

TEST_F(ShadowDX, WithABackgroundTheShadowIsPaintedUnderTheBoxToo)
{
  // A vertical offset beyond the tile fills the centre.
  THtShadowProps props = MakeShadowProps({30, 30, 150, 140}, true, 0xFF000000, 0, 2, 30, 2, 255, false);
  // Only this flag changes between the two checks, and the point (100, 100) lies inside the box
  // both times.
  props.HasBackground = true;
  EXPECT_LT(qGray(Paint(props).pixel(100, 100)), 60);
  props.HasBackground = false;
  EXPECT_EQ(Paint(props).pixel(100, 100), kWhite);
}

TEST_F(ShadowDX, InsetShadowsAndTinyOnesDrawNothing)
{
  THtShadowProps inset = Props({30, 30, 150, 140}, 4, 2);
  inset.Inset = true;
  const QImage& a = Paint(inset);
  // An outer shadow with offset 4 would reach x 154 and y 144, so it would darken this point.
  EXPECT_EQ(a.pixel(152, 142), kWhite);
  THtShadowProps perCorner = Props({30, 30, 150, 140}, 4, 2);
  perCorner.OneBorderRadius = false;
  EXPECT_EQ(Paint(perCorner).pixel(152, 142), kWhite);
  const QImage& outside = Paint(Props({-400, -400, -300, -300}, 0, 1));
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 200; x += 7) ASSERT_EQ(outside.pixel(x, y), kWhite);
}

TEST_F(ShadowDX, BlurBelowATenthKeepsEdgesSharp)
{
  const QImage& image = Paint(Props({30, 30, 150, 140}, 4, 0.05f));
  // The shadow's right edge is at 150 + 4 = 154: column 152 is fully black and column 155
  // untouched, where a real blur would leave greys.
  EXPECT_EQ(qGray(image.pixel(152, 100)), 0);
  EXPECT_EQ(image.pixel(155, 100), kWhite);
}

TEST_F(ShadowDX, PiecesAreKeptAcrossScenes)
{
  const THtShadowProps props = Props({30, 30, 150, 140}, 4, 2);
  Paint(props);
  ASSERT_NE(Canvas.BlurCache(), nullptr);
  // Qt gives a new key to an image that is replaced or altered, so an equal key after the second
  // scene means the corner was reused.
  const qint64 first = Canvas.BlurCache()->Corner.cacheKey();
  Paint(props);
  EXPECT_EQ(Canvas.BlurCache()->Corner.cacheKey(), first);
}

TEST_F(ShadowDX, PiecesAreNoLargerThanTheViewAndTheBlursReach)
{
  // The view is 200 x 200; the Gaussian kernel reaches 30 pixels at most.
  const struct {
    const char* Name;
    THtShadowProps Props;
  } cases[] = {
      {"blur 1000, small box", Props({50, 50, 90, 90}, 0, 1000)},
      {"blur 1000, large box", Props({0, 0, 6000, 6000}, 0, 1000)},
      {"radius a million", MakeShadowProps({-3000, -3000, 3000, 3000}, true, 0xFF000000, 1e6f, 2, 2, 4, 255, false)},
      {"offset a million", Props({0, 0, 300, 300}, 1e6f, 4)},
      {"offset at the float limit", Props({0, 0, 300, 300}, 3e38f, 4)},
  };
  for (const auto& c : cases) {
    // A new canvas for each case keeps pieces of an earlier shadow out of the measurement.
    THtCanvasDX canvas;
    Bitmap.Image().fill(Qt::white);
    Scene.Init({0, 0, 200, 200}, &Bitmap);
    canvas.BeginScene(Scene);
    EXPECT_NO_THROW(canvas.DrawShadow(nullptr, c.Props)) << c.Name;
    canvas.BeforeEndScene();
    canvas.EndScene();
    // A case may leave no cache at all; the limit applies only to pieces that were made.
    if (const TDXBlurCache* cache = canvas.BlurCache()) {
      // The view's 200 pixels plus a reach of 30 on either side give at most 260.
      EXPECT_LE(cache->Corner.width(), 200 + 2 * 30) << c.Name;
      EXPECT_LE(cache->Corner.height(), 200 + 2 * 30) << c.Name;
    }
  }
}

TEST(BlurCacheDX, EqualShadowsReuseThePieces)
{
  TDXBlurCache cache;
  // A refused call also takes over the values it was given: the match for 0xFF000001 further down
  // relies on the refused call just before it.
  EXPECT_FALSE(cache.Same(4, 3, 0xFF000000, false, 100, 100));
  cache.Corner = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
  // Blur is compared coarsely, so 3.4 still matches 3.
  EXPECT_TRUE(cache.Same(4, 3.4f, 0xFF000000, false, 100, 100));
  EXPECT_FALSE(cache.Same(4, 3, 0xFF000000, false, 120, 120));  // a tile of another size: another offset
  cache.Corner = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
  EXPECT_FALSE(cache.Same(4, 3, 0xFF000001, false, 100, 100));
  cache.Corner = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
  EXPECT_FALSE(cache.Same(4, 3, 0xFF000001, true, 100, 100));
  cache.Corner = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
  // Tile sizes match as whole pixels: 100.4 and 99.6 both count as 100, while 101 does not.
  EXPECT_TRUE(cache.Same(4, 3, 0xFF000001, true, 100.4f, 99.6f));
  EXPECT_FALSE(cache.Same(4, 3, 0xFF000001, true, 101, 100));
}

}  // namespace
}  // namespace html
