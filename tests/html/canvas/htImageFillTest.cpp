/*
 * Compares the drawing calls logged by a test canvas with the expected text for tiled images, wavy
 * lines, control glyphs, background fills and paths. Most tests first call ShowOnly to set the
 * visible area, then apply transforms, draw, and read the log through Calls. The visible area
 * matters because tiling and wavy lines produce output only for the part that can be seen, which
 * keeps huge or extreme coordinates from producing endless work. The background tests add a layer
 * above tiling: FillImage turns size, position and repeat settings into image rectangles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "TestCanvas.h"

namespace html {
namespace {

using qvx::testing::TTestCanvas;

// A view that holds every drawing of the small cases.
constexpr TRect kWide{-1000, -1000, 1000, 1000};

// The origin is taken modulo the tile width and subtracted from the left edge of the box. With
// 30-wide tiles, 10 starts the row at -10, -10 wraps to 20 and starts it at -20, and 60 wraps to
// 0. The last tile may run past the box.
TEST(HtImageFill, TilesStartAtTheOriginOffset)
{
  const struct {
    float OriginX;
    const char* Calls;
  } cases[] = {
      {10, "image (-10,0,20,30)\nimage (20,0,50,30)\nimage (50,0,80,30)\nimage (80,0,110,30)\n"},
      {-10, "image (-20,0,10,30)\nimage (10,0,40,30)\nimage (40,0,70,30)\nimage (70,0,100,30)\n"},
      {60, "image (0,0,30,30)\nimage (30,0,60,30)\nimage (60,0,90,30)\nimage (90,0,120,30)\n"},
  };
  const THtImage image;
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.ShowOnly(kWide);
    canvas.TileImage(image, {0, 0, 100, 30}, 30, 30, {c.OriginX, 0}, true, false, 1, 0);
    EXPECT_EQ(canvas.Calls(), c.Calls) << c.OriginX;
  }
}

TEST(HtImageFill, TilesInBothDirectionsGoRowByRow)
{
  TTestCanvas canvas;
  canvas.ShowOnly(kWide);
  canvas.TileImage(THtImage(), {0, 0, 40, 40}, 20, 25, {0, 0}, true, true, 1, 0);
  EXPECT_EQ(canvas.Calls(), "image (0,0,20,25)\nimage (20,0,40,25)\nimage (0,25,20,50)\nimage (20,25,40,50)\n");
}

// The wave starts one unit below the given y, at 6, and swings up to 4 in steps of 3. Only the
// last step is shortened to meet the end: for X2 = 8 it goes 2 across but still the full 2 up.
TEST(HtImageFill, WavyLineZigZags)
{
  const struct {
    float X2;
    const char* Calls;
  } cases[] = {
      {10, "stroke M0 6l3 -2 3 2 3 -2  width 1\n"},  // (0,6) (3,4) (6,6) (9,4)
      {8, "stroke M0 6l3 -2 3 2 2 -2  width 1\n"},   // (0,6) (3,4) (6,6) (8,4)
  };
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.ShowOnly(kWide);
    canvas.DrawWavyLine(0, 5, c.X2, 5, canvas.GetPen(0xFF000000, 1));
    EXPECT_EQ(canvas.Calls(), c.Calls) << c.X2;
  }
}

// The tiles a full grid would draw that meet the view, as TileImage logs them.
std::string TilesMeeting(const TRectF& box, float tile, float originX, float originY, const TRectF& view)
{
  std::string res;
  // std::fmod keeps the sign of its first argument, so a negative remainder needs one tile added:
  // -3 with a tile of 7 becomes 4.
  const float ox = std::fmod(originX, tile) + (std::fmod(originX, tile) < 0 ? tile : 0);
  const float oy = std::fmod(originY, tile) + (std::fmod(originY, tile) < 0 ? tile : 0);
  // Rows form the outer loop because the result is compared as text and must list the tiles in the
  // order TileImage draws them. A box of 100 with tiles of 7 gives 15 each way.
  for (int row = 0; row < std::ceil((box.Bottom - box.Top) / tile); ++row)
    for (int column = 0; column < std::ceil((box.Right - box.Left) / tile); ++column) {
      const TRectF r{box.Left + static_cast<float>(column) * tile - ox, box.Top + static_cast<float>(row) * tile - oy,
                     box.Left + static_cast<float>(column + 1) * tile - ox,
                     box.Top + static_cast<float>(row + 1) * tile - oy};
      // The comparisons are strict, so a tile that only touches an edge of the view does not
      // count.
      if (r.Right > view.Left && r.Left < view.Right && r.Bottom > view.Top && r.Top < view.Bottom)
        res += "image " + qvx::testing::RectText(r) + "\n";
    }
  return res;
}

TEST(HtImageFill, OnlyTilesMeetingTheViewAreDrawn)
{
  const struct {
    TRect View;
    float Scale, OriginX, OriginY;
  } cases[] = {
      {{23, 31, 61, 47}, 1, 0, 0},
      {{23, 31, 61, 47}, 1, 5, -3},
      {{-50, -50, 10, 10}, 1, 0, 0},
      {{40, 40, 200, 200}, 2, 2, 2},
  };
  const TRectF box{0, 0, 100, 100};
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.ShowOnly(c.View);
    canvas.ScaleTransform(c.Scale, c.Scale);
    canvas.TileImage(THtImage(), box, 7, 7, {c.OriginX, c.OriginY}, true, true, 1, 0);
    // The view was set before the scale and stays in unscaled units, so it is divided by the scale
    // to match the tile coordinates: 40 to 200 at scale 2 becomes 20 to 100.
    const TRectF view{static_cast<float>(c.View.Left) / c.Scale, static_cast<float>(c.View.Top) / c.Scale,
                      static_cast<float>(c.View.Right) / c.Scale, static_cast<float>(c.View.Bottom) / c.Scale};
    EXPECT_EQ(canvas.Calls(), TilesMeeting(box, 7, c.OriginX, c.OriginY, view)) << c.View.Left << " " << c.Scale;
  }
}

// The extreme cases aim at float arithmetic. Near 2^25 neighbouring floats are 4 apart, so adding
// a tile width of 1 may not move the position at all. A box from -3e38 to 3e38 has a width beyond
// the float range. At scale 1e-3 a tile covers a thousandth of a pixel, and nothing may be drawn.
TEST(HtImageFill, TilesDrawnAreBoundedByTheView)
{
  // A box of millions of tiles seen through a small view draws what the view shows.
  const struct {
    const char* Name;
    TRectF Box;
    float Tile;
    float ShiftX, Scale;
    // The limit of 11 x 11 leaves room for one more tile each way than the ten that fit the view
    // exactly.
    std::size_t AtMost;
  } cases[] = {
      {"3000 x 3000 through 10 x 10", {0, 0, 3000, 3000}, 1, 0, 1, 11 * 11},
      {"800 x 4000 through 10 x 10", {0, 0, 800, 4000}, 1, 0, 1, 11 * 11},
      {"past 2^24", {0, 0, 1e9f, 10}, 1, -33554432, 1, 10 * 10},
      {"float limits", {-3e38f, -3e38f, 3e38f, 3e38f}, 1e-3f, 0, 1, 0},
      {"finer than pixels", {0, 0, 1e6f, 1e6f}, 1, 0, 1e-3f, 0},
  };
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.ShowOnly({0, 0, 10, 10});
    canvas.TranslateTransform(c.ShiftX, 0);
    canvas.ScaleTransform(c.Scale, c.Scale);
    canvas.TileImage(THtImage(), c.Box, c.Tile, c.Tile, {0, 0}, true, true, 1, 0);
    EXPECT_LE(canvas.Log->Calls.size(), c.AtMost) << c.Name;
  }
}

// ShowOnly is left out on purpose here: without a visible area there is nothing to tile against.
TEST(HtImageFill, NothingTilesOutsideAScene)
{
  TTestCanvas canvas;
  canvas.TileImage(THtImage(), {0, 0, 100, 100}, 10, 10, {0, 0}, true, true, 1, 0);
  EXPECT_EQ(canvas.Calls(), "");
}

// A line reaching far beyond the view is cut to whole waves of 6 around it. From -1e9 to -10 is
// 999,999,990 units, or 166,666,665 waves, so starting at -10 leaves the zigzag where the full
// line would have it. A line wholly outside the view makes no stroke.
TEST(HtImageFill, WavyLineIsMadeOverTheViewOnly)
{
  const struct {
    const char* Name;
    float X1, X2;
    const char* Calls;
  } cases[] = {
      {"long line", 0, 1e9f, "stroke M0 6l3 -2 3 2 3 -2 3 2 3 -2 3 2  width 1\n"},
      // The phase is kept: the line starts at the last wave of x1 before the view.
      {"starts left of the view", -1e9f, 10, "stroke M-10 6l3 -2 3 2 3 -2 3 2 3 -2 3 2 2 -2  width 1\n"},
      {"outside the view", 500, 1e30f, ""},
  };
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.ShowOnly({0, 0, 12, 12});
    canvas.DrawWavyLine(c.X1, 5, c.X2, 5, canvas.GetPen(0xFF000000, 1));
    EXPECT_EQ(canvas.Calls(), c.Calls) << c.Name;
  }
}

TEST(HtImageFill, WavyLineEndsForAnyX)
{
  // From 2^27 on, x + 6 in single precision was x again: the loop never ended.
  const struct {
    // At 134217728, which is 2^27, neighbouring floats are 16 apart, so a step of 6 rounds back to
    // where it began. The shift brings that place into the view.
    float X1, X2, ShiftX, Scale;
  } cases[] = {{134217728.0f, 134217800.0f, -134217728.0f, 1}, {1e30f, 3e38f, -1e30f, 1}, {0, 3e38f, 0, 1e-20f},
               {-3e38f, 3e38f, 0, 1}};
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.ShowOnly({0, 0, 12, 12});
    canvas.TranslateTransform(c.ShiftX, 0);
    canvas.ScaleTransform(c.Scale, c.Scale);
    canvas.DrawWavyLine(c.X1, 5, c.X2, 5, canvas.GetPen(0xFF000000, 1));
    const std::string calls = canvas.Calls();
    // Each zigzag step writes two numbers, so the spaces in the log measure the length of the
    // path. The bound comes to 104.
    EXPECT_LE(std::count(calls.begin(), calls.end(), ' '), 2 * 4 * 12 + 8) << c.X1;
  }
}

TEST(HtImageFill, VectorImageIsScaledByItsWidth)
{
  struct TDrawing : IHtRecordedDrawing {
    // Play is const, so the field that keeps the mapped point has to be mutable.
    mutable TPointF Mapped;
    void Play(THtCanvas& canvas, float) const override { Mapped = canvas.CurrentMatrix().TransformPoint(TPointF{1, 1}); }
  };
  auto drawing = std::make_shared<TDrawing>();
  THtImage image;
  image.Width = 50;
  image.Height = 25;
  image.Drawing = drawing;
  TTestCanvas canvas;
  canvas.DrawImage(image, {10, 10, 110, 60}, 1);
  // The box is 100 wide and the image 50, so the scale is 2 and point (1,1) lands at 10 + 2 = 12
  // on both axes. The checks after it make sure the matrix is put back once the drawing has
  // played.
  EXPECT_EQ(drawing->Mapped, (TPointF{12, 12}));
  EXPECT_EQ(canvas.CurrentMatrix().Flags, mfIdentity);
  EXPECT_EQ(canvas.Calls(), "clip (10,10,110,60)\n");
}

TEST(HtImageFill, ControlGlyphs)
{
  TTestCanvas check;
  check.DrawCheck({0, 0, 16, 16}, 96, true, false, false, false);
  EXPECT_EQ(check.Calls(),
            "stroke M1 1h14 v14 h-14 z  width 1\n"
            "stroke M4 8l2 3  width 2\n"
            "stroke M6 11l5 -8  width 2\n");

  TTestCanvas radio;
  radio.DrawRadio({0, 0, 16, 16}, 96, false, false, true, false);
  EXPECT_EQ(radio.Calls(), "stroke M13 6.5A6.5 6.5 0 0 1 0 6.5 6.5 6.5 0 0 1 13 6.5 z  width 1\n");

  TTestCanvas button;
  button.DrawButton({0, 0, 40, 20}, 96, false, true, false, false);
  // ASSERT stops the test here, since the next lines index into the log. The fill has to come
  // first or it would cover the outline.
  ASSERT_EQ(button.Log->Calls.size(), 2u);
  EXPECT_TRUE(button.Log->Calls[0].starts_with("fill "));
  EXPECT_TRUE(button.Log->Calls[1].starts_with("stroke "));
}

}  // namespace
}  // namespace html

namespace html {
namespace {

using qvx::testing::TTestCanvas;

// Sets only the dimensions and no picture data, which is enough because the log shows rectangles.
THtImage ImageOfSize(int width, int height)
{
  THtImage image;
  image.Width = width;
  image.Height = height;
  return image;
}

// A position fixes one tile and repetition spreads from it both ways. For "repeat-x right" the
// last 30-wide tile ends at 150, so the row begins at 30, before the box's left edge of 50. At 1px
// across, another tile must start at -29 to fill the gap. Contain takes the smaller of the two
// scales and cover the larger: a 100 x 50 image in a square of 100 becomes 100 x 50 or 200 x 100,
// and centring the latter shifts it by -50.
TEST(HtFillImage, BackgroundLayout)
{
  const auto centred = [] {
    TMeasure m;
    m.Flags.Include(mfCenter);
    return m;
  };
  const auto right = [] {
    TMeasure m;
    m.Flags.Include(mfRight);
    return m;
  };
  const auto px = [](float v) {
    TMeasure m;
    m.SetPx(v);
    return m;
  };
  struct Case {
    const char* Name;
    int ImageWidth, ImageHeight;
    TRectF Box;
    THtBackgroundFill Fill;
    const char* Calls;
  };
  THtBackgroundFill contain;
  contain.Size = THtBackgroundFill::bsContain;
  THtBackgroundFill cover;
  cover.Size = THtBackgroundFill::bsCover;
  THtBackgroundFill repeatXCentred;
  repeatXCentred.Repeat = brRepeatX;
  repeatXCentred.PositionY = centred();
  THtBackgroundFill noRepeatRight;
  noRepeatRight.Repeat = brNoRepeat;
  noRepeatRight.PositionX = right();
  noRepeatRight.PositionY = px(5);
  THtBackgroundFill sized;
  sized.Repeat = brNoRepeat;
  sized.SizeWidth = px(40);
  THtBackgroundFill repeatRight;
  repeatRight.Repeat = brRepeatX;
  repeatRight.PositionX = right();
  THtBackgroundFill repeatXLower;
  repeatXLower.Repeat = brRepeatX;
  repeatXLower.PositionY = px(7);
  THtBackgroundFill repeatYLower;
  repeatYLower.Repeat = brRepeatY;
  repeatYLower.PositionY = px(5);
  THtBackgroundFill repeatAcross1;
  repeatAcross1.Repeat = brRepeatX;
  repeatAcross1.PositionX = px(1);
  THtBackgroundFill coverCentred = cover;
  coverCentred.PositionX = centred();
  const Case cases[] = {
      {"empty image", 0, 10, {0, 0, 100, 100}, {}, ""},
      {"contain", 100, 50, {0, 0, 100, 100}, contain, "image (0,0,100,50)\n"},
      {"cover", 100, 50, {0, 0, 100, 100}, cover, "image (0,0,200,100)\n"},
      {"repeat-x centred", 40, 20, {0, 0, 100, 100}, repeatXCentred,
       "image (0,40,40,60)\nimage (40,40,80,60)\nimage (80,40,120,60)\n"},
      {"no-repeat right", 20, 20, {10, 10, 110, 110}, noRepeatRight, "image (90,15,110,35)\n"},
      {"sized", 20, 10, {0, 0, 100, 100}, sized, "image (0,0,40,10)\n"},
      // The tiles end flush with the right edge of a box away from the origin.
      {"repeat-x right", 30, 10, {50, 0, 150, 10}, repeatRight,
       "image (30,0,60,10)\nimage (60,0,90,10)\nimage (90,0,120,10)\nimage (120,0,150,10)\n"},
      // The one row stands at its position, moved once.
      {"repeat-x 7px down", 40, 20, {0, 0, 100, 100}, repeatXLower,
       "image (0,7,40,27)\nimage (40,7,80,27)\nimage (80,7,120,27)\n"},
      // The column runs up to the box's top as well as down from its position.
      {"repeat-y 5px down", 20, 20, {0, 0, 100, 50}, repeatYLower,
       "image (0,-15,20,5)\nimage (0,5,20,25)\nimage (0,25,20,45)\nimage (0,45,20,65)\n"},
      // Tiles that start before the box reach its far edge.
      {"repeat-x 1px across", 30, 10, {0, 0, 100, 10}, repeatAcross1,
       "image (-29,0,1,10)\nimage (1,0,31,10)\nimage (31,0,61,10)\nimage (61,0,91,10)\nimage (91,0,121,10)\n"},
      {"cover centred", 100, 50, {0, 0, 100, 100}, coverCentred, "image (-50,0,150,100)\n"},
  };
  for (const Case& c : cases) {
    TTestCanvas canvas;
    canvas.ShowOnly(kWide);
    // Both deltas are zero, so the rectangles follow from the fill settings alone.
    canvas.FillImage(c.Box, ImageOfSize(c.ImageWidth, c.ImageHeight), 0, 0, c.Fill, 1, 0);
    EXPECT_EQ(canvas.Calls(), c.Calls) << c.Name;
  }
}

TEST(HtFillImage, NoRepeatAddsTheHorizontalDeltaAndSubtractsTheVertical)
{
  THtBackgroundFill fill;
  fill.Repeat = brNoRepeat;
  TTestCanvas canvas;
  canvas.ShowOnly(kWide);
  canvas.FillImage({0, 0, 100, 100}, ImageOfSize(10, 10), 3, 4, fill, 1, 0);
  EXPECT_EQ(canvas.Calls(), "image (3,-4,13,6)\n");
}

// Each line segment becomes a stroke of its own, starting where the previous one ended. The
// ellipse is a separate closed stroke that begins at its rightmost point (4,2), with no line
// joining it to (10,10).
TEST(HtPathDrawing, PathIsDrawnWithLinePrimitives)
{
  TTestCanvas canvas;
  THtCustomPath path;
  path.MoveTo(0, 0);
  path.LineTo(10, 0);
  path.LineTo(10, 10);
  path.AddEllipse(0, 0, 4, 4);
  path.DrawPath(canvas, canvas.GetPen(0xFF000000, 1));
  EXPECT_EQ(canvas.Calls(),
            "stroke M0 0h10  width 1\n"
            "stroke M10 0v10  width 1\n"
            "stroke M4 2A2 2 0 0 1 0 2 2 2 0 0 1 4 2 z  width 1\n");
}

}  // namespace
}  // namespace html
