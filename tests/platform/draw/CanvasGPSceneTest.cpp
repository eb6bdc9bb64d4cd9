/*
 * Checks scene-level behaviour by reading pixels from the bitmap painted on. The first test drives
 * both canvas kinds through BeginScene and EndScene itself, to see a scroll move the finished
 * picture; the rest use the GP canvas of the fixture for outlined text, tiling, blur and the check
 * box glyph. InkBounds() finds what was painted, and SetUp() between two drawings starts the
 * second on a white bitmap.
 */
#include <gtest/gtest.h>

#include "platform/draw/drCanvasGDI.h"
#include "platform/draw/drCanvasGP.h"
#include "support/SceneTest.h"

namespace html {
namespace {

QRect InkBounds(const QImage& image)
{
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != kWhite) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

TEST(SceneScroll, BothCanvasesMoveAPaintedSceneBitmapAndRepaintTheUncoveredStrip)
{
  // Filled by push_back, since an initializer list would have to copy the unique_ptrs.
  const std::vector<std::unique_ptr<THtCanvas>> canvases = [] {
    std::vector<std::unique_ptr<THtCanvas>> list;
    list.push_back(std::make_unique<THtCanvasGP>());
    list.push_back(std::make_unique<THtCanvasGDI>());
    return list;
  }();
  for (const auto& canvas : canvases) {
    THtBitmapGP bitmap(40, 40);
    bitmap.Image().fill(Qt::white);
    bitmap.Image().setPixel(10, 20, kBlack);
    THtCanvasScene scene;
    scene.Init({0, 0, 40, 40}, &bitmap);
    scene.Bitmap = &bitmap;
    scene.ScrollY = 5;
    canvas->BeginScene(scene);  // not yet painted: nothing moves
    canvas->EndScene();
    EXPECT_EQ(bitmap.Image().pixel(10, 20), kBlack);
    // The bitmap now counts as painted, so the same ScrollY of 5 moves the dot up from row 20 to
    // 15.
    canvas->BeginScene(scene);
    canvas->EndScene();
    EXPECT_EQ(bitmap.Image().pixel(10, 15), kBlack);
    EXPECT_EQ(bitmap.Image().pixel(10, 20), kWhite);
    ASSERT_FALSE(canvas->Scene.UpdateRects.empty());
    // Moving up by 5 uncovers rows 35 to 39, so the last update rectangle must end at 40 and start
    // no lower than 35.
    EXPECT_EQ(canvas->Scene.UpdateRects.back().Bottom, 40);
    EXPECT_LE(canvas->Scene.UpdateRects.back().Top, 35);
  }
}

using SceneGP = TSceneTest<THtCanvasGP, THtBitmapGP>;

TEST_F(SceneGP, StringExFillsWithTheBrushOrStrokesTheOutlines)
{
  const auto font = Canvas.CreateFont(u"DejaVu Sans", 16, {});
  THtTextStyle style;
  auto red = Canvas.CreateBrush(0xFFFF0000);
  Canvas.DrawStringEx(u"ii", {0, 0, 40, 20}, *font, style, {}, red.get(), nullptr, 1, -1);
  const QImage plain = Pixels().copy();
  const QRect plainInk = InkBounds(plain);
  ASSERT_FALSE(plainInk.isEmpty());
  EXPECT_EQ(qRed(plain.pixel(plainInk.center().x(), plainInk.bottom() - 1)), 255);

  SetUp();
  auto blue = Canvas.CreatePen(0xFF0000FF, 1);
  Canvas.DrawStringEx(u"O", {0, 0, 40, 20}, *font, style, {}, nullptr, blue.get(), 1, -1);
  const QImage& outline = Pixels();
  const QRect ink = InkBounds(outline);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_EQ(outline.pixel(ink.center()), kWhite);  // the inside of the O stays unfilled
  // Blue over white keeps blue high while red falls, so comparing the two also works for an edge
  // pixel the stroke covers in part.
  EXPECT_GT(qBlue(outline.pixel(ink.left(), ink.center().y())), qRed(outline.pixel(ink.left(), ink.center().y())));
}

TEST_F(SceneGP, TiledImageRepeatsFromTheOriginOrShowsOnce)
{
  THtImageGP image;
  QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::black);
  picture.setPixel(0, 0, 0xFFFF0000);
  image.SetPicture(picture);
  Canvas.TileImage(image, {0, 0, 20, 20}, 4, 4, {1, 1}, true, true, 1, 0);
  QImage& tiled = Pixels();
  EXPECT_EQ(InkBounds(tiled), QRect(0, 0, 20, 20));
  // The red corner appears where x + 1 and y + 1 are multiples of 4, so at 3 and 7.
  EXPECT_EQ(tiled.pixel(3, 3), 0xFFFF0000u);  // the origin moves the pattern by one pixel
  EXPECT_EQ(tiled.pixel(7, 7), 0xFFFF0000u);

  SetUp();
  Canvas.TileImage(image, {0, 0, 20, 20}, 4, 4, {0, 0}, false, false, 0.5f, 0);
  QImage& once = Pixels();
  EXPECT_EQ(InkBounds(once), QRect(0, 0, 4, 4));
  EXPECT_NEAR(qGray(once.pixel(2, 2)), 128, 2);
}

TEST_F(SceneGP, BlurKeepsTheAreaInsideTheBorderPath)
{
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 20, 0, 20, 40);
  THtPathGP border(false);
  border.AddRectangle(0, 0, 19, 40);
  Canvas.BlurRect({10, 10, 30, 30}, &border, 3);
  const QImage& image = Pixels();
  // Column 18 is two pixels from the black edge and would darken without the border, which covers
  // columns 0 to 18.
  EXPECT_EQ(image.pixel(18, 20), kWhite);          // inside the border: unblurred
  EXPECT_GT(qGray(image.pixel(21, 20)), 0);        // outside it the white spreads in
  EXPECT_EQ(image.pixel(25, 5), kBlack);           // outside the rectangle nothing moves
}

TEST_F(SceneGP, CheckBoxBitmapIsPlacedAtTheLeftEdgeOnePixelUp)
{
  // The glyph bitmap is the box grown by one pixel all round; its frame lies
  // two pixels inside the bitmap, which goes to (R.Left, R.Top - 1).
  Canvas.DrawCheck({10, 10, 23, 23}, 96, true, false, false, false);
  const QRect ink = InkBounds(Pixels());
  ASSERT_FALSE(ink.isEmpty());
  // From the box corner (10, 10) the bitmap goes to (10, 9), and two pixels inside that is (12,
  // 11).
  EXPECT_EQ(ink.topLeft(), QPoint(12, 11));
}

}  // namespace
}  // namespace html
