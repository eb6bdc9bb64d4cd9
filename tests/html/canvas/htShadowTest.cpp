#include "html/canvas/htShadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "TestCanvas.h"

namespace html {
namespace {

using qvx::testing::TTestCanvas;

int CountCalls(const TTestCanvas& canvas, std::string_view prefix)
{
  return static_cast<int>(std::count_if(canvas.Log->Calls.begin(), canvas.Log->Calls.end(),
                                        [prefix](const std::string& call) { return call.starts_with(prefix); }));
}

class HtShadow : public ::testing::Test {
protected:
  HtShadow()
  {
    THtCanvasScene scene;
    scene.Init({-1000, -1000, 1000, 1000}, nullptr);
    Canvas.BeginScene(scene);
  }

  TTestCanvas Canvas;
};

TEST(HtShadowSizes, MarginAndTileFollowBlurRadiusAndOffsets)
{
  const struct {
    float Blur, Radius, HOffset, VOffset;
    int Margin, Tile, Corner;
  } cases[] = {{4, 5, 3, 3, 12, 66, 28}, {0, 0, 0, 0, 0, 5, 1},   {2, 0, -7, 3, 6, 36, 13},
               {1.5f, 2.5f, 0, 0, 4, 26, 8}, {0, 0, 0, 1, 0, 6, 2}, {0, 0, 0, 10, 0, 23, 11}};
  for (const auto& c : cases) {
    const THtShadowProps props = MakeShadowProps({}, true, 0, c.Radius, c.HOffset, c.VOffset, c.Blur, 255, false);
    EXPECT_EQ(ShadowMargin(props.Blur), c.Margin) << c.Blur;
    EXPECT_EQ(ShadowTileSize(props), c.Tile) << c.Blur << " " << c.Radius << " " << c.VOffset;
    EXPECT_EQ(ShadowTileCorner(props), c.Corner) << c.Blur << " " << c.Radius << " " << c.VOffset;
  }
}

TEST(HtShadowSizes, BlurAndRadiusAreCapped)
{
  const struct {
    float Blur, Radius;
    float BoundedBlur, BoundedRadius;
  } cases[] = {{4, 5, 4, 5}, {1000, 5, kMaxShadowBlur, 5}, {-1, 1e6f, 0, 50}, {std::nanf(""), std::nanf(""), 0, 0}};
  for (const auto& c : cases) {
    const THtShadowProps props =
        BoundedShadow(MakeShadowProps({0, 0, 100, 300}, true, 0, c.Radius, 0, 0, c.Blur, 255, false));
    EXPECT_EQ(props.Blur, c.BoundedBlur) << c.Blur;
    EXPECT_EQ(props.MaxBorderRadius, c.BoundedRadius) << c.Radius;
  }
}

// The destination and source rectangles of every bitmap a shadow drew.
std::vector<std::array<float, 8>> BitmapPieces(const TTestCanvas& canvas)
{
  std::vector<std::array<float, 8>> res;
  for (const std::string& call : canvas.Log->Calls) {
    std::array<float, 8> v{};
    if (std::sscanf(call.c_str(), "bitmap (%f,%f,%f,%f) from (%f,%f,%f,%f)", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7]) == 8)
      res.push_back(v);
  }
  return res;
}

TEST_F(HtShadow, SmallBoxIsRenderedWholeAndCutOut)
{
  const THtShadowProps props = MakeShadowProps({0, 0, 100, 100}, true, 0xFF000000, 0, 0, 0, 2, 128, false);
  Canvas.DrawShadow(nullptr, props);
  EXPECT_EQ(Canvas.Log->Blurs, 1);
  EXPECT_EQ(CountCalls(Canvas, "fill "), 2);  // the shadow, then the box cut out
  EXPECT_EQ(Canvas.Log->Calls.back(), "bitmap (-6,-6,106,106) from (0,0,112,112) opacity .5");
}

TEST_F(HtShadow, OpaqueBackgroundIsNotCutOut)
{
  THtShadowProps props = MakeShadowProps({0, 0, 100, 100}, true, 0xFF000000, 0, 0, 0, 2, 255, false);
  props.HasBackground = true;
  props.BackgroundColor = 0xFFFFFFFF;
  Canvas.DrawShadow(nullptr, props);
  EXPECT_EQ(CountCalls(Canvas, "fill "), 1);
}

TEST_F(HtShadow, LargeBoxesWithTheSameShadowAreBlurredOnce)
{
  THtShadowProps props = MakeShadowProps({0, 0, 300, 200}, true, 0xFF000000, 5, 3, 3, 4, 255, false);
  Canvas.DrawShadow(nullptr, props);
  props.R = {0, 300, 300, 500};
  props.BackgroundColor = 0xFF00FF00;
  props.HasBackground = true;
  Canvas.DrawShadow(nullptr, props);
  EXPECT_EQ(Canvas.Log->Blurs, 1);
  props.Blur = 5;
  Canvas.DrawShadow(nullptr, props);
  EXPECT_EQ(Canvas.Log->Blurs, 2);
}

TEST_F(HtShadow, LargeShadowIsDrawnFromTheTilesCorners)
{
  const THtShadowProps props = MakeShadowProps({0, 0, 300, 200}, true, 0xFF000000, 5, 3, 3, 4, 255, false);
  Canvas.DrawShadow(nullptr, props);
  // S = (3 - 12, 3 - 12, 303 + 12, 203 + 12); tile 66, corner 28.
  EXPECT_EQ(CountCalls(Canvas, "bitmap "), 8);
  EXPECT_NE(Canvas.Calls().find("bitmap (-9,-9,19,19) from (0,0,28,28) opacity 1\n"), std::string::npos);
  EXPECT_NE(Canvas.Calls().find("bitmap (287,187,315,215) from (38,38,66,66) opacity 1\n"), std::string::npos);
  EXPECT_EQ(Canvas.CurrentMatrix().Flags, mfIdentity);
}

TEST_F(HtShadow, PiecesOutsideTheViewAreSkipped)
{
  THtCanvasScene scene;
  scene.Init({0, 0, 100, 100}, nullptr);
  Canvas.BeginScene(scene);
  const THtShadowProps props = MakeShadowProps({0, 0, 300, 200}, true, 0xFF000000, 5, 3, 3, 4, 255, false);
  Canvas.DrawShadow(nullptr, props);
  // The top-left corner, the top and the left edge reach the view.
  EXPECT_EQ(CountCalls(Canvas, "bitmap "), 3);
}

TEST_F(HtShadow, HairlineShadowsOfLargeBoxesAreDrawnFromPiecesWithASize)
{
  // A corner of the tile smaller than the offset gave pieces of negative size.
  const struct {
    const char* Name;
    float HOffset, VOffset, Blur;
  } cases[] = {{"0 1px 0", 0, 1, 0}, {"0 10px 0", 0, 10, 0}, {"1px 1px 0", 1, 1, 0}, {"-3px 0 1px", -3, 0, 1}};
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.ShowOnly({-1000, -1000, 1000, 1000});
    canvas.DrawShadow(nullptr, MakeShadowProps({0, 0, 400, 300}, true, 0xFF000000, 0, c.HOffset, c.VOffset, c.Blur,
                                               255, false));
    const auto pieces = BitmapPieces(canvas);
    EXPECT_FALSE(pieces.empty()) << c.Name;
    for (const auto& v : pieces) {
      EXPECT_GE(v[2], v[0]) << c.Name;
      EXPECT_GE(v[3], v[1]) << c.Name;
      EXPECT_GE(v[6], v[4]) << c.Name;
      EXPECT_GE(v[7], v[5]) << c.Name;
    }
  }
}

TEST(HtShadowBounds, BitmapsAreNoLargerThanTheViewAndTheBlurMargin)
{
  const auto most = static_cast<float>(100 + 2 * ShadowMargin(kMaxShadowBlur) + 1);
  const struct {
    const char* Name;
    TRectF Box;
    float Radius, Offset, Blur;
  } cases[] = {
      {"blur 1000, small box", {0, 0, 50, 50}, 0, 0, 1000},
      {"blur 1000, large box", {0, 0, 6000, 6000}, 0, 0, 1000},
      {"6000 x 6000 through 100 x 100", {-3000, -3000, 3000, 3000}, 0, 2, 10},
      {"radius a million", {-3000, -3000, 3000, 3000}, 1e6f, 0, 4},
      {"offset a million", {0, 0, 300, 300}, 0, 1e6f, 4},
      {"offset at the float limit", {0, 0, 300, 300}, 0, 3e38f, 4},
  };
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.ShowOnly({0, 0, 100, 100});
    EXPECT_NO_THROW(canvas.DrawShadow(nullptr, MakeShadowProps(c.Box, true, 0xFF000000, c.Radius, c.Offset, c.Offset,
                                                               c.Blur, 255, false)))
        << c.Name;
    for (const auto& v : BitmapPieces(canvas)) {
      EXPECT_LE(v[6], most) << c.Name;  // the source lies inside a bitmap this large
      EXPECT_LE(v[7], most) << c.Name;
    }
  }
}

TEST_F(HtShadow, TextShadowIsDrawnFirstAndMoved)
{
  THtFont font(u"Arial", 16, {}, u"Arial");
  THtTextStyle style;
  style.Color = 1;
  Canvas.DrawTextShadow(u"Hi", {10, 10, 50, 30}, style, font, 1, 1, 3, 2);
  EXPECT_EQ(Canvas.Calls(),
            "text Hi (11,11,51,31) color 2\n"
            "text Hi (10,10,50,30) color 1\n");
}

}  // namespace
}  // namespace html
