#include <gtest/gtest.h>

#include <vector>

#include "imaging/ieBitmap.h"

namespace imaging {
namespace {

// Gray levels: column x of every row holds x (a column index readable back).
TIEBitmap ColumnRamp(int Width, int Height, TIEPixelFormat Format = ie8g)
{
  TIEBitmap b(Width, Height, Format);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) b.SetPixels(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x)});
  return TIEBitmap(b);
}

std::vector<int> Row(TIEBitmap& b, int y)
{
  std::vector<int> out;
  for (int x = 0; x < b.Width(); ++x) out.push_back(b.GetPixels(x, y).g);
  return out;
}

TEST(ImagingGeometry, ResizeAlignsTheOldPicture)
{
  const struct {
    TIEHAlign Align;
    int NewWidth, FirstOld, LastOld;  // columns holding old column 0 and the last kept one
    int OldAtFirst;                   // the old column shown at FirstOld
  } cases[] = {
      {iehCenter, 120, 10, 109, 0},
      {iehRight, 120, 20, 119, 0},
      {iehLeft, 120, 0, 99, 0},
      {iehRight, 60, 0, 59, 40},
      {iehCenter, 60, 0, 59, 20},
  };
  for (const auto& c : cases) {
    TIEBitmap b = ColumnRamp(100, 50);
    b.Resize(c.NewWidth, 50, 255.0, 255, c.Align, ievTop);
    ASSERT_EQ(b.Width(), c.NewWidth);
    const std::vector<int> row = Row(b, 49);
    for (int x = 0; x < c.NewWidth; ++x) {
      const bool old = x >= c.FirstOld && x <= c.LastOld;
      EXPECT_EQ(row[static_cast<std::size_t>(x)], old ? c.OldAtFirst + x - c.FirstOld : 255)
          << "align " << c.Align << " width " << c.NewWidth << " column " << x;
    }
  }
}

TEST(ImagingGeometry, NegativeAddLeftDropsColumnsAndAlphaFollows)
{
  TIEBitmap b = ColumnRamp(100, 5);
  b.AlphaChannel().Fill(10.0);
  b.Resize(-10, 0, 0, 2, 0.0, 77);
  ASSERT_EQ(b.Width(), 90);
  ASSERT_EQ(b.Height(), 7);
  EXPECT_EQ(b.GetPixels(0, 0).g, 10);
  EXPECT_EQ(b.GetAlpha(0, 0), 10);
  EXPECT_EQ(b.GetAlpha(0, 6), 77);
  EXPECT_EQ(b.GetPixels(0, 6).g, 0);
}

TEST(ImagingGeometry, CopyRectToClipsANegativeStartIntoTheSource)
{
  TIEBitmap source = ColumnRamp(20, 3);
  TIEBitmap dest(10, 3, ie8g);
  dest.Fill(200.0);
  source.CopyRectTo(dest, 2, 0, -5, 0, 8, 3);
  EXPECT_EQ(Row(dest, 1), (std::vector<int>{7, 8, 9, 200, 200, 200, 200, 200, 200, 200}));

  TIEBitmap colour(10, 3, ie24RGB);
  colour.Fill(0.0);
  source.CopyRectTo(colour, 0, 0, 0, 0, 10, 3);
  EXPECT_EQ(colour.GetPixels(5, 1).g, 0);  // ie8g into ie24RGB copies nothing
}

TEST(ImagingGeometry, CropKeepsTheRectangleWithItsAlpha)
{
  TIEBitmap b = ColumnRamp(10, 10);
  b.AlphaChannel().Fill(0.0);
  EXPECT_FALSE(b.CropAlpha());
  EXPECT_EQ(b.Width(), 10);
  b.SetAlpha(3, 4, 9);
  b.SetAlpha(6, 2, 9);
  EXPECT_TRUE(b.CropAlpha());
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.GetPixels(0, 0).g, 3);
  EXPECT_EQ(b.GetAlpha(3, 0), 9);
  EXPECT_EQ(b.GetAlpha(0, 2), 9);
}

TEST(ImagingGeometry, RestoreStateBringsBackImageAndAlpha)
{
  TIEBitmap b = ColumnRamp(6, 4);
  b.AlphaChannel().Fill(40.0);
  b.RestoreState();  // empty stack: nothing
  EXPECT_EQ(b.Width(), 6);
  b.SaveState();
  EXPECT_EQ(b.GetPixels(5, 0).g, 5);  // saving keeps the image
  b.Fill(99.0);
  b.AlphaChannel().Fill(1.0);
  b.Resize(3, 3, 0.0, 0, iehLeft, ievTop);
  b.RestoreState();
  EXPECT_EQ(b.Width(), 6);
  EXPECT_EQ(Row(b, 3), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(b.GetAlpha(2, 2), 40);
  EXPECT_EQ(b.SavedStates(), 0);
}

TEST(ImagingGeometry, MoveRegionFillsTheSourceWhenAsked)
{
  TIEBitmap b = ColumnRamp(8, 1);
  b.MoveRegion(0, 0, 2, 0, 5, 0, 100.0, true);
  EXPECT_EQ(Row(b, 0), (std::vector<int>{100, 100, 100, 3, 4, 0, 1, 2}));
}

TEST(ImagingGeometry, ResampleSizeRules)
{
  const struct {
    int W, H;
    bool Aspect;
    int ExpectW, ExpectH;
  } cases[] = {{-1, 25, false, 50, 25}, {40, -1, false, 40, 20}, {0, 10, false, 100, 10},
               {-30, 10, false, 30, 10}, {60, 60, true, 60, 30},
               {1 << 20, 1 << 20, false, 100, 50}};  // beyond the canvas limit: nothing is sized
  for (const auto& c : cases) {
    TIEBitmap b(100, 50, ie24RGB);
    b.Fill(0.0);
    b.Resample(c.W, c.H, rfFastLinear, c.Aspect);
    EXPECT_EQ(b.Width(), c.ExpectW) << c.W << " x " << c.H;
    EXPECT_EQ(b.Height(), c.ExpectH) << c.W << " x " << c.H;
  }
}

}  // namespace
}  // namespace imaging
