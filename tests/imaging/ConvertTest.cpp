/*
 * Checks the conversion of TIEBitmap between pixel formats. SetPixelFormat converts a bitmap in
 * place, while CopyAndConvertFormat fills a target that keeps its own format, and may convert its
 * source on the way. The tests use tiny images with levels worked out by hand, covering gray
 * weights, thresholds, dithering, black and white points and the choice of a format, and end with
 * a run over all pairs of formats. That last run switches the global UseCMYKProfile off and on
 * again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imaging/ieBitmap.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

// A one-pixel ie24RGB image converted to the format.
TIEBitmap Converted(TRGB color, TIEPixelFormat format)
{
  TIEBitmap bitmap(1, 1, ie24RGB);
  bitmap.SetPixel24RGB(0, 0, color);
  bitmap.SetPixelFormat(format);
  return TIEBitmap(bitmap);
}

TEST(ImagingConvert, RedToGrayFormats)
{
  const TRGB red{0, 0, 255};
  EXPECT_EQ(Converted(red, ie8g).GetPixel8(0, 0), 53);
  // Each gray format is worked out from the colour itself, not from the 8-bit gray: 53 * 257 would
  // be 13621 here.
  EXPECT_EQ(Converted(red, ie16g).GetPixel16g(0, 0), 13893);
  EXPECT_NEAR(Converted(red, ie32f).GetPixel32f(0, 0), 0.2126f, 1e-6);
  EXPECT_EQ(Converted(red, ie48RGB).GetPixel48RGB(0, 0), (TRGB48{65535, 0, 0}));
  EXPECT_EQ(Converted(red, ie32RGB).GetPixel32RGB(0, 0), (TRGBA{0, 0, 255, 255}));
}

TEST(ImagingConvert, OneBitToPaletteIsBlackAndWhite)
{
  // Nine pixels take two bytes in a 1-bit row, so the pixel at x = 8 checks the step into the
  // second byte.
  TIEBitmap bitmap(9, 1, ie1g);
  bitmap.Fill(0);
  bitmap.SetPixel1g(3, 0, true);
  bitmap.SetPixel1g(8, 0, true);
  bitmap.SetPixelFormat(ie8p);
  EXPECT_EQ(bitmap.GetPalette(0), (TRGB{0, 0, 0}));
  EXPECT_EQ(bitmap.GetPalette(1), (TRGB{255, 255, 255}));
  for (int x = 0; x < 9; ++x) EXPECT_EQ(bitmap.GetPixel8(x, 0), x == 3 || x == 8 ? 1 : 0) << x;
}

// White stays white, black black and mid-gray sets half of every 8 x 8 block,
// whatever gray or colour format the level comes from.
TEST(ImagingConvert, OrderedDitherKeepsWhiteAndBlackAndHalvesMidGray)
{
  struct TCase {
    int Level;
    int SetOfBlock;
  };
  for (const TIEPixelFormat format : {ie8g, ie16g, ie24RGB})
    for (const TCase c : {TCase{255, 64}, TCase{0, 0}, TCase{128, 32}}) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", level " << c.Level);
      TIEBitmap bitmap(16, 16, format);
      // The 16-bit level is this one times 257, which takes 255 to exactly 65535 and 128 to 32896.
      const auto level = static_cast<std::uint8_t>(c.Level);
      if (format == ie16g)
        bitmap.Fill(c.Level * 257);
      else if (format == ie24RGB)
        bitmap.Fill(TRGBA{level, level, level, 255});
      else
        bitmap.Fill(c.Level);
      // Has to come before the change of format, which reads the method. A plain threshold would
      // turn the flat mid-gray into one single colour instead of 32 set pixels a block.
      bitmap.SetDefaultDitherMethod(ieOrdered);
      bitmap.SetPixelFormat(ie1g);
      for (int by = 0; by < 16; by += 8)
        for (int bx = 0; bx < 16; bx += 8) {
          // Counted for each block by itself, so a right total spread unevenly over the image
          // still fails.
          int set = 0;
          for (int y = by; y < by + 8; ++y)
            for (int x = bx; x < bx + 8; ++x) set += bitmap.GetPixel1g(x, y);
          EXPECT_EQ(set, c.SetOfBlock) << bx << "," << by;
        }
    }
}

TEST(ImagingConvert, ThresholdIsTheGrayOfTheAverageColour)
{
  // Half black and half white: the average 127 keeps both halves.
  TIEBitmap halves(8, 2, ie8g);
  // FillRect includes its right and bottom edges: columns 0 to 3 turn black and 4 to 7 white, in
  // both rows.
  halves.FillRect(0, 0, 3, 1, 0);
  halves.FillRect(4, 0, 7, 1, 255);
  halves.SetPixelFormat(ie1g);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(halves.GetPixel1g(x, 1), x >= 4) << x;
  // 0, 255, 127, 126 average to 127: 127 is white, 126 black.
  TIEBitmap edge(4, 1, ie8g);
  const std::uint8_t values[] = {0, 255, 127, 126};
  for (int x = 0; x < 4; ++x) edge.SetPixel8(x, 0, values[x]);
  edge.SetPixelFormat(ie1g);
  EXPECT_EQ(edge.GetPixel1g(2, 0), true);
  EXPECT_EQ(edge.GetPixel1g(3, 0), false);
  // With dithering nothing is converted: the destination keeps its bits.
  TIEBitmap gray(8, 1, ie8g), kept(8, 1, ie1g);
  // White source, black target: a single converted pixel would show.
  gray.Fill(255);
  kept.Fill(0);
  kept.SetDefaultDitherMethod(ieDithering);
  kept.CopyAndConvertFormat(gray);
  EXPECT_TRUE(kept.IsAllBlack());
}

TEST(ImagingConvert, BlackAndWhitePointsStretchGrayToColour)
{
  TIEBitmap bitmap(3, 1, ie8g);
  bitmap.SetPixel8(0, 0, 50);
  bitmap.SetPixel8(1, 0, 100);
  bitmap.SetPixel8(2, 0, 100);
  // Takes the darkest and the lightest level present, 50 and 100, as the two points.
  bitmap.AutoCalcBWValues();
  EXPECT_EQ(bitmap.BlackValue(), 50);
  EXPECT_EQ(bitmap.WhiteValue(), 100);
  // The points stay at 50 and 100 after this change, so 75 lies halfway: (75 - 50) * 255 / 50 =
  // 127.5, cut to 127.
  bitmap.SetPixel8(2, 0, 75);
  bitmap.SetPixelFormat(ie24RGB);
  EXPECT_EQ(bitmap.GetPixel24RGB(0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(bitmap.GetPixel24RGB(1, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(bitmap.GetPixel24RGB(2, 0), (TRGB{127, 127, 127}));
  // The stretch is now part of the pixels, and the points are back at 0.
  EXPECT_EQ(bitmap.BlackValue(), 0);
  EXPECT_EQ(bitmap.WhiteValue(), 0);
}

TEST(ImagingConvert, CheckFormatTakesThePreferenceListThenCountsDown)
{
  TIEBitmap f(2, 2, ie32f);
  EXPECT_TRUE(f.CheckFormat({ie24RGB, ie8g}, true));
  // The first entry of the list does not simply win: from ie32f the result is ie8g.
  EXPECT_EQ(f.PixelFormat(), ie8g);
  TIEBitmap rgb(2, 2, ie24RGB);
  // The second argument allows a conversion. Without it a format outside the list is only
  // reported, and the bitmap stays as it is. An empty list, as in the last check, accepts the
  // present format.
  EXPECT_FALSE(rgb.CheckFormat({ie1g}, false));
  EXPECT_EQ(rgb.PixelFormat(), ie24RGB);
  EXPECT_TRUE(rgb.CheckFormat({ie1g}, true));
  EXPECT_EQ(rgb.PixelFormat(), ie1g);
  EXPECT_TRUE(rgb.CheckFormat({}, false));
}

TEST(ImagingConvert, SourcesWithoutADirectRuleEndInTwentyFourBit)
{
  for (const TIEPixelFormat from : {ieCMYK, ie32RGB, ieCIELab}) {
    TIEBitmap source(2, 2, from), gray(2, 2, ie8g);
    gray.CopyAndConvertFormat(source);
    // The source itself has been converted, so a caller that still needs its old format must pass
    // a copy.
    EXPECT_EQ(source.PixelFormat(), ie24RGB) << from;
  }
  // Equal formats copy no pixels, only the alpha channel.
  TIEBitmap a(2, 1, ie24RGB), b(2, 1, ie24RGB);
  a.Fill(static_cast<double>(clWhite));
  b.Fill(0.0);
  a.SetAlpha(0, 0, 7);
  b.CopyAndConvertFormat(a);
  EXPECT_EQ(b.GetPixel24RGB(0, 0), TRGB{});
  EXPECT_EQ(b.GetAlpha(0, 0), 7);
}

// Every pair of formats keeps the size and the alpha channel; gray levels
// come back within a level wherever both formats hold them.
TEST(ImagingConvert, EveryPairOfFormats)
{
  // With the formulas a gray goes through ieCMYK and back within one level, which the check below
  // relies on.
  IEGlobalSettings().UseCMYKProfile = false;
  const TIEPixelFormat all[] = {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ie48RGB, ieCIELab, ie32RGB};
  const auto keepsGray = [](TIEPixelFormat f) { return f != ie1g && f != ieCIELab; };
  for (const TIEPixelFormat from : all)
    for (const TIEPixelFormat to : all) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      TIEBitmap source(4, 2, ie24RGB);
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) {
          // Four levels over the full range: 0, 85, 170 and 255.
          const auto v = static_cast<std::uint8_t>(x * 85);
          source.SetPixel24RGB(x, y, {v, v, v});
        }
      source.SetAlpha(1, 1, 33);
      source.SetPixelFormat(from);
      TIEBitmap target(4, 2, to);
      target.CopyAndConvertFormat(source);
      ASSERT_EQ(target.Width(), 4);
      EXPECT_EQ(target.PixelFormat(), to);
      EXPECT_EQ(target.GetAlpha(1, 1), 33);
      // Brings each target back to one format, so the same getter can read them all.
      target.SetPixelFormat(ie24RGB);
      // Equal formats copy no pixels.
      if (from != to && keepsGray(from) && keepsGray(to)) {
        for (int x = 0; x < 4; ++x) EXPECT_NEAR(target.GetPixel24RGB(x, 1).g, x * 85, 1) << x;
      }
    }
  IEGlobalSettings().UseCMYKProfile = true;
}

}  // namespace
}  // namespace imaging
