/*
 * Checks the rectangle and colour helpers of the html base code with fixed inputs and exact
 * results. The rectangle cases fix the edge rules: overlap is strict, and right and bottom edges
 * lie outside. The colour cases cover rounding, packing, HSV conversion and the change from
 * platform byte order to ARGB.
 */
#include <gtest/gtest.h>

#include "html/base/htGraphics.h"

using namespace html;

TEST(HtRects, IntersectionContainmentAndPoints)
{
  const TRect a{0, 0, 10, 10};
  EXPECT_TRUE(RectsIntersect(a, {9, 9, 20, 20}));
  EXPECT_FALSE(RectsIntersect(a, {10, 0, 20, 10}));  // touching edges do not intersect
  EXPECT_TRUE(RectFIntersectsRect({0.5f, 0.5f, 1, 1}, a));
  EXPECT_FALSE(RectFIntersectsRectF({0, 0, 1, 1}, {1, 0, 2, 1}));
  EXPECT_TRUE(RectContainsRect(a, a));
  EXPECT_FALSE(RectContainsRect({-1, 0, 5, 5}, a));
  EXPECT_EQ(IntersectRectI(a, {5, -5, 20, 5}), (TRect{5, 0, 10, 5}));
  // Disjoint input is not collapsed to an empty rectangle: the larger left and top and the smaller
  // right and bottom are kept, so left 3 exceeds right 2.
  EXPECT_EQ(IntersectRectF({0, 0, 2, 2}, {3, 3, 4, 4}), (TRectF{3, 3, 2, 2}));
  EXPECT_TRUE(PtInRectF({0, 0, 10, 10}, TPoint{0, 9}));
  EXPECT_FALSE(PtInRectF({0, 0, 10, 10}, TPoint{10, 5}));
  EXPECT_FALSE(PtFInRectF({0, 0, 10, 10}, {5, 10}));
  // Ties round to the even neighbour, so 0.5 gives 0 while 1.5 and 2.5 both give 2.
  EXPECT_EQ(RectFToRect({0.5f, 1.5f, 2.5f, -0.5f}), (TRect{0, 2, 2, 0}));
  EXPECT_EQ(RectToRectF({1, 2, 3, 4}), (TRectF{1, 2, 3, 4}));
}

TEST(HtColors, Arithmetic)
{
  EXPECT_EQ(MulDiv(255, 127, 255), 127);
  EXPECT_EQ(MulDiv(5, 1, 2), 3);
  EXPECT_EQ(MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(PackRGB(1, 2, 3), 0x010203u);
  EXPECT_EQ(MakeARGB(0x80, 1, 2, 3), 0x80010203u);
  // Each channel moves half its distance to 255: 0 becomes 128 (80h) and 128 becomes 192 (C0h);
  // alpha 7Fh stays.
  EXPECT_EQ(LightenColor(0x7F000080u, 50), 0x7F8080C0u);
  EXPECT_EQ(LightenColor(0x00FFFFFFu, 200), 0x00FFFFFFu);
  EXPECT_EQ(DarkenColor(0xFF646464u, 25), 0xFF4B4B4Bu);
  EXPECT_EQ(ApplyOpacity(0x80112233u, 1.0f), 0x80112233u);
  EXPECT_EQ(ApplyOpacity(0xFF112233u, 0.5f), 0x80112233u);
}

TEST(HtColors, HsvRoundTrips)
{
  const THSVColor red = ColorToHSV(0xFF0000);
  EXPECT_DOUBLE_EQ(red.Hue, 0);
  EXPECT_DOUBLE_EQ(red.Saturation, 100);
  EXPECT_DOUBLE_EQ(red.Value, 100);
  EXPECT_DOUBLE_EQ(ColorToHSV(0x808080).Hue, -1);
  EXPECT_DOUBLE_EQ(ColorToHSV(0x0000FF).Hue, 240);
  for (std::uint32_t color : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0x00FFFFu, 0xFF00FFu, 0x808080u}) {
    const THSVColor hsv = ColorToHSV(color);
    // Grey has no hue and reports -1, so 0 stands in for it on the way back.
    EXPECT_EQ(HSVToColor(hsv.Hue < 0 ? 0 : hsv.Hue, hsv.Saturation, hsv.Value), color) << std::hex << color;
  }
}

TEST(HtColors, SystemColorsAndPlatformOrder)
{
  EXPECT_EQ(SysColorToRGB(0x80000005u), 0xFFFFFFu);  // window background
  EXPECT_EQ(SysColorToRGB(0x8000000Fu), 0xF0F0F0u);  // button face
  EXPECT_EQ(SysColorToRGB(0x00123456u), 0x00123456u);
  EXPECT_EQ(ColorToARGB(0x0000FFu), 0xFFFF0000u);      // platform red
  EXPECT_EQ(ColorToARGB(0x8000000Du), 0xFF0078D7u);   // highlight
  EXPECT_EQ(TColorToARGB(0x00563412u), 0xFF123456u);
}
