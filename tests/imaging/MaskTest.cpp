#include <gtest/gtest.h>

#include "imaging/ieBitmap.h"
#include "imaging/ieMask.h"

namespace imaging {
namespace {

TEST(ImagingMask, RowLengthsRoundToWholeWords)
{
  const struct {
    int Width, Bits;
    std::int64_t Rowlen;
  } cases[] = {{4, 8, 4}, {5, 8, 8}, {33, 1, 8}, {32, 1, 4}, {1, 1, 4}};
  for (const auto& c : cases) {
    TIEMask mask;
    mask.AllocateBits(c.Width, 2, c.Bits);
    EXPECT_EQ(mask.Rowlen(), c.Rowlen) << c.Width << " x " << c.Bits;
  }
}

TEST(ImagingMask, NewMaskIsClearEmptyAndNotFull)
{
  TIEMask mask;
  mask.AllocateBits(4, 2, 8);
  EXPECT_FALSE(mask.Allocated());
  EXPECT_TRUE(mask.IsEmpty());
  EXPECT_FALSE(mask.Full());
  EXPECT_FALSE(mask.IsPointInside(1, 1));
  EXPECT_FALSE(mask.Allocated());  // asking did not allocate
  EXPECT_EQ(mask.GetPixel(3, 1), 0);
}

TEST(ImagingMask, TopRowIsStoredLastAndGrowsTheRectangle)
{
  TIEMask mask;
  mask.AllocateBits(4, 2, 8);
  mask.SetPixel(1, 1, 0);
  EXPECT_TRUE(mask.IsEmpty());
  mask.SetPixel(3, 0, 255);
  EXPECT_EQ(mask.Bits()[mask.Rowlen() + 3], 255);
  EXPECT_EQ(mask.Bits()[3], 0);
  EXPECT_EQ((std::vector<int>{mask.X1, mask.Y1, mask.X2, mask.Y2}), (std::vector<int>{3, 0, 3, 0}));
  mask.SetPixel(9, 9, 255);  // outside: ignored
  EXPECT_EQ(mask.X2, 3);
}

TEST(ImagingMask, OneBitPixelsReadAsTheirBitWeight)
{
  TIEMask mask;
  mask.AllocateBits(10, 1, 1);
  mask.SetPixel(9, 0, 1);
  EXPECT_EQ(mask.GetPixel(9, 0), 64);
  EXPECT_EQ(mask.GetPixel(8, 0), 0);
  EXPECT_EQ(mask.GetPixel(-1, 0), 0);
}

TEST(ImagingMask, FullFollowsFillWritesAndSync)
{
  TIEMask gray;
  gray.AllocateBits(3, 3, 8);
  gray.Fill(255);
  EXPECT_TRUE(gray.Full());
  gray.SetPixel(0, 0, 200);
  EXPECT_FALSE(gray.Full());

  TIEMask bits;
  bits.AllocateBits(10, 2, 1);
  bits.Fill(255);
  bits.SyncFull();
  EXPECT_TRUE(bits.Full());
  bits.SetPixel(9, 1, 0);
  bits.SyncFull();
  EXPECT_FALSE(bits.Full());
}

TEST(ImagingMask, SyncRectCountsRowsFromTheTop)
{
  TIEMask mask;
  mask.AllocateBits(8, 4, 1);
  mask.ScanLine(0)[0] = 0x80;
  mask.SyncRect();
  EXPECT_EQ((std::vector<int>{mask.X1, mask.Y1, mask.X2, mask.Y2}), (std::vector<int>{0, 0, 0, 0}));
}

TEST(ImagingMask, ShrinkingClampsTheRectangleAndKeepsTheTopLeft)
{
  TIEMask mask;
  mask.AllocateBits(10, 10, 8);
  mask.SetPixel(5, 5, 255);
  mask.SetPixel(9, 9, 255);
  mask.Resize(8, 8);
  EXPECT_EQ((std::vector<int>{mask.X1, mask.Y1, mask.X2, mask.Y2}), (std::vector<int>{5, 5, 7, 7}));
  EXPECT_EQ(mask.GetPixel(5, 5), 255);
  EXPECT_EQ(mask.Rowlen(), 8);

  TIEMask empty;
  empty.AllocateBits(10, 10, 8);
  empty.Resize(8, 8);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(ImagingMask, HostileSizesGiveAnEmptyMask)
{
  TIEMask mask;
  mask.AllocateBits(1 << 20, 1 << 20, 8);
  EXPECT_EQ(mask.Width(), 0);
  EXPECT_EQ(mask.Bits(), nullptr);
  mask.AllocateBits(4, 4, 3);
  EXPECT_EQ(mask.Rowlen(), 0);
}

TEST(ImagingMask, EightBitMaskBlendsTwentyFourBitPixels)
{
  const struct {
    int Weight, Dest, Source, Expected;
  } cases[] = {{128, 100, 200, 150}, {255, 255, 0, 0}, {0, 100, 200, 100}, {64, 200, 100, 175}};
  for (const auto& c : cases) {
    TIEBitmap dest(2, 1, ie24RGB), source(2, 1, ie24RGB);
    dest.Fill(static_cast<double>(c.Dest * 0x010101));
    source.Fill(static_cast<double>(c.Source * 0x010101));
    TIEMask mask;
    mask.AllocateBits(2, 1, 8);
    mask.SetPixel(0, 0, c.Weight);
    mask.SetPixel(1, 0, 1);  // keeps the rectangle when the weight is 0
    mask.CopyIEBitmap(dest, source, false, false, false);
    EXPECT_EQ(dest.GetPixel24RGB(0, 0).g, c.Expected) << c.Weight;
  }
}

TEST(ImagingMask, OneBitMaskCopiesOnlySameFormatsAndClearsAlphaOutside)
{
  TIEBitmap dest(2, 1, ie8g), source(2, 1, ie24RGB);
  dest.Fill(7.0);
  source.Fill(static_cast<double>(0xFFFFFF));
  TIEMask mask;
  mask.AllocateBits(2, 1, 1);
  mask.SetPixel(0, 0, 1);
  mask.SetPixel(1, 0, 1);
  mask.CopyIEBitmap(dest, source, false, false, false);
  EXPECT_EQ(dest.GetPixel8(0, 0), 7);

  TIEBitmap same(2, 1, ie8g), from(2, 1, ie8g);
  same.Fill(0.0);
  from.Fill(9.0);
  from.AlphaChannel().Fill(200.0);
  mask.SetPixel(1, 0, 0);
  mask.CopyIEBitmap(same, from, false, false, true);
  EXPECT_EQ(same.GetPixel8(0, 0), 9);
  EXPECT_EQ(same.GetPixel8(1, 0), 0);
  EXPECT_EQ(same.GetAlpha(0, 0), 200);
  EXPECT_EQ(same.GetAlpha(1, 0), 0);
  EXPECT_FALSE(same.AlphaChannel().Full());
}

}  // namespace
}  // namespace imaging
