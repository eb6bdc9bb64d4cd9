#include "html/canvas/htShadow.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    int Margin, Tile;
  } cases[] = {{4, 5, 3, 3, 12, 66}, {0, 0, 0, 0, 0, 5}, {2, 0, -7, 3, 6, 36}, {1.5f, 2.5f, 0, 0, 4, 26}};
  for (const auto& c : cases) {
    const THtShadowProps props = MakeShadowProps({}, true, 0, c.Radius, c.HOffset, c.VOffset, c.Blur, 255, false);
    EXPECT_EQ(ShadowMargin(props.Blur), c.Margin) << c.Blur;
    EXPECT_EQ(ShadowTileSize(props), c.Tile) << c.Blur << " " << c.Radius;
  }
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
