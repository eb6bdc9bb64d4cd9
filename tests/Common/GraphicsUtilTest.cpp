#include <gtest/gtest.h>

#include <vector>

#include "Common/xGraphicsUtil.h"

using namespace qvx;

TEST(GraphicsUtil, MovesGrowsAndMeasuresRectangles)
{
  const TRect r{10, 20, 110, 70};
  EXPECT_EQ(RectWidth(r), 100);
  EXPECT_EQ(RectHeight(r), 50);
  EXPECT_EQ(OffsetRectBy(r, 5, -5), (TRect{15, 15, 115, 65}));
  EXPECT_EQ(InflateRectBy(r, 2, 3), (TRect{8, 17, 112, 73}));
  EXPECT_EQ(RectToStr(TRect{-1, 2, 3, 4}), u"[-1,2,3,4]");
}

TEST(GraphicsUtil, ReadsRectanglesKeepingDefaultsForBadFields)
{
  const TRect def{1, 2, 3, 4};
  struct Case { const char16_t* text; TRect rect; };
  const Case cases[] = {
    {u"[10,20,30,40]", {10, 20, 30, 40}},
    {u"( 10 , 20 ,30, 40}", {10, 20, 30, 40}},
    {u"10,x,30", {10, 2, 30, 4}},
    {u"7", {7, 2, 3, 4}},
    {u"", {1, 2, 3, 4}},
    {u"[5,6,7,12345678901]", {5, 6, 7, 1234567890}},  // a field is cut to 10 characters
  };
  for (const Case& c : cases) EXPECT_EQ(StrToRectDef(c.text, def), c.rect);
  EXPECT_EQ(StrToRect(u"junk"), TRect{});
  EXPECT_EQ(StrToRectDef(RectToStr(TRect{-5, 0, 9, 99}), def), (TRect{-5, 0, 9, 99}));
}

TEST(GraphicsUtil, ReadsSizes)
{
  const TSize def{640, 480};
  EXPECT_EQ(StrToSizeDef(def, u" 800 x 600 "), (TSize{800, 600}));
  EXPECT_EQ(StrToSizeDef(def, u"800xabc"), (TSize{800, 480}));
  EXPECT_EQ(StrToSizeDef(def, u"300"), (TSize{300, 300}));
  EXPECT_EQ(StrToSizeDef(def, u"wide"), (TSize{480, 480}));
  EXPECT_EQ(StrToSizeDef(def, u"800X600"), (TSize{480, 480}));  // only a lower-case "x" splits
  EXPECT_EQ(StrToSize(u"2x3", def), (TSize{2, 3}));
}

TEST(GraphicsUtil, MultipliesAndDividesIn64Bits)
{
  EXPECT_EQ(MulDiv64(1LL << 40, 1LL << 40, 1LL << 50), 1LL << 30);
  EXPECT_EQ(MulDiv64(7, -3, 2), -10);
  EXPECT_EQ(MulDiv64(5, 5, 0), 0);
  EXPECT_EQ(SignOfFloat(-0.5), -1);
  EXPECT_EQ(SignOfFloat(0.0), 0);
}

TEST(GraphicsUtil, FitsAndCentresBoxes)
{
  // Fits already: kept and centred.
  EXPECT_EQ(CenterFitRect(false, false, 50, 20, 100, 100), (TRect{25, 40, 75, 60}));
  // Too wide: largest box inside.
  EXPECT_EQ(CenterFitRect(false, false, 400, 100, 100, 100), (TRect{0, 38, 100, 63}));
  // Crop: smallest box covering the area.
  EXPECT_EQ(CenterFitRect(true, false, 400, 100, 100, 100), (TRect{-150, 0, 250, 100}));
  // Force scales up a small box.
  EXPECT_EQ(CenterFitRect(false, true, 10, 5, 100, 100), (TRect{0, 25, 100, 75}));
  // A side that would vanish stays 1 pixel; empty sides divide by nothing.
  EXPECT_EQ(CenterFitRect(false, false, 1000, 1, 10, 10), (TRect{0, 5, 10, 6}));
  EXPECT_EQ(CenterFitRect(false, true, 0, 0, 10, 10), (TRect{5, 0, 6, 10}));
}

TEST(GraphicsUtil, ConvertsColoursToHSLAndBack)
{
  const THSLColor red = ColorToHSL(0x0000FF);
  EXPECT_DOUBLE_EQ(red.Hue, 0);
  EXPECT_DOUBLE_EQ(red.Lightness, 0.5);
  EXPECT_DOUBLE_EQ(red.Saturation, 1);
  EXPECT_DOUBLE_EQ(ColorToHSL(0xFF0000).Hue, 240.0 / 360);  // blue (red is the low byte)
  const THSLColor grey = ColorToHSL(0x808080);
  EXPECT_EQ(grey.Hue, -1);
  EXPECT_EQ(grey.Saturation, 0);
  for (const TColor c : {0x000000u, 0xFFFFFFu, 0x123456u, 0x00FF80u, 0xC0C0C0u, 0x7F003Fu})
    EXPECT_EQ(HSLToColor(ColorToHSL(c)), c) << std::hex << c;
  EXPECT_THROW(HSLToColor(THSLColor{0.5, 2.0, 0}), ERangeError);
}

TEST(GraphicsUtil, ScalesLightness)
{
  EXPECT_EQ(ScaleColorLightness(0x0000FF, 0.5), 0x000080u);  // dark red
  EXPECT_EQ(ScaleColorLightness(0x0000FF, 3), 0xFFFFFFu);    // clamped to white
  EXPECT_EQ(ScaleColorLightness(0x404040, 0), 0x000000u);
}

namespace {

struct TBand {
  TRect Rect;
  TColor Color;
};

std::vector<TBand> Fill(const TRect& r, TColor c1, int steps, TGradientKind kind, TColor c2)
{
  std::vector<TBand> bands;
  GradientFillRect([&](const TRect& rect, TColor color) { bands.push_back({rect, color}); }, r, c1, steps, kind, c2);
  return bands;
}

}  // namespace

TEST(GraphicsUtil, FillsGradientBands)
{
  const std::vector<TBand> bands = Fill({0, 0, 50, 100}, 0x000000, 10, gkTopToBottom, 0x0000FF);
  ASSERT_EQ(bands.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bands[i].Rect, (TRect{0, 10 * i, 50, 10 * i + 10}));
  EXPECT_EQ(bands[0].Color, 0x000000u);
  EXPECT_EQ(bands[1].Color, 28u);   // 255 / 9 = 28.3
  EXPECT_EQ(bands[5].Color, 142u);  // 1275 / 9 = 141.7, rounded to nearest
  EXPECT_EQ(bands.back().Color, 0x0000FFu);

  // Reversed and horizontal; 7 bands of 14 pixels and 2 left over in the end colour.
  const std::vector<TBand> rl = Fill({0, 0, 100, 5}, 0x000000, 7, gkRightToLeft, 0xFFFFFF);
  ASSERT_EQ(rl.size(), 8u);
  EXPECT_EQ(rl.front().Color, 0xFFFFFFu);
  EXPECT_EQ(rl[6].Rect, (TRect{84, 0, 98, 5}));
  EXPECT_EQ(rl[6].Color, 0x000000u);
  EXPECT_EQ(rl.back().Rect, (TRect{98, 0, 100, 5}));
  EXPECT_EQ(rl.back().Color, 0x000000u);

  // More steps than pixels: one band per pixel.
  EXPECT_EQ(Fill({0, 0, 10, 3}, 0, 255, gkTopToBottom, 0xFF).size(), 3u);
  // One step fills with colour 1; an empty rectangle gets nothing.
  const std::vector<TBand> solid = Fill({0, 0, 10, 10}, 0x123456, 1, gkTopToBottom, 0);
  ASSERT_EQ(solid.size(), 1u);
  EXPECT_EQ(solid[0].Color, 0x123456u);
  EXPECT_TRUE(Fill({0, 0, 0, 10}, 0, 10, gkTopToBottom, 0).empty());
}
