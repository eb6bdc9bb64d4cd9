#include <gtest/gtest.h>

#include "imaging/ieBitmap.h"

namespace imaging {
namespace {

TEST(ImagingPixels, FillSetsEveryPixelAndFull)
{
  TIEBitmap bits(13, 3, ie1g);
  bits.Fill(1);
  EXPECT_TRUE(bits.Full());
  bits.SyncFull();
  EXPECT_TRUE(bits.Full());  // every used byte 255
  for (int x = 0; x < 13; ++x) EXPECT_TRUE(bits.GetPixel1g(x, 2)) << x;
  bits.Fill(0);
  EXPECT_FALSE(bits.Full());
  EXPECT_TRUE(bits.IsAllBlack());

  const struct {
    TColor Color;
    bool Full;
  } colours[] = {{clWhite, true}, {0x00FFFFFE, false}};
  for (const auto& c : colours) {
    TIEBitmap rgb(3, 2, ie24RGB);
    rgb.Fill(static_cast<double>(c.Color));
    EXPECT_EQ(rgb.Full(), c.Full);
    EXPECT_EQ(rgb.GetPixel24RGB(2, 1), ColorToRGB(c.Color));
  }
}

TEST(ImagingPixels, FillWithRGBAFillsTheAlphaChannelToo)
{
  TIEBitmap rgb(4, 2, ie24RGB);
  EXPECT_FALSE(rgb.HasAlphaChannel());
  rgb.Fill(TRGBA{10, 20, 30, 40});
  EXPECT_EQ(rgb.GetPixel24RGB(3, 1), (TRGB{10, 20, 30}));
  ASSERT_TRUE(rgb.HasAlphaChannel());
  EXPECT_EQ(rgb.GetAlpha(3, 1), 40);
  TIEBitmap rgba(2, 2, ie32RGB);
  rgba.Fill(TRGBA{255, 255, 255, 9});
  EXPECT_EQ(rgba.GetPixel32RGB(1, 1), (TRGBA{255, 255, 255, 9}));
  EXPECT_TRUE(rgba.Full());
}

TEST(ImagingPixels, GradientAndOnePixelSpan)
{
  TIEBitmap gray(256, 2, ie8g);
  gray.GradientFillRect(0, 0, 255, 1, 0, 255, gdHorizontal);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(gray.GetPixel8(x, 1), x);
  // A span of one pixel (p1 = p0) takes the start value.
  gray.GradientFillRect(5, 0, 5, 1, 77, 200, gdHorizontal);
  EXPECT_EQ(gray.GetPixel8(5, 0), 77);
  gray.GradientFillRect(0, 1, 255, 1, 10, 20, gdVertical);
  EXPECT_EQ(gray.GetPixel8(100, 1), 10);
  // Colour formats interpolate each channel.
  TIEBitmap rgb(3, 1, ie24RGB);
  rgb.GradientFill(static_cast<double>(0x000000FF), static_cast<double>(0x00FF0000), gdHorizontal);
  EXPECT_EQ(rgb.GetPixel24RGB(0, 0), (TRGB{0, 0, 255}));
  EXPECT_EQ(rgb.GetPixel24RGB(1, 0), (TRGB{128, 0, 127}));  // halves round away from zero
  EXPECT_EQ(rgb.GetPixel24RGB(2, 0), (TRGB{255, 0, 0}));
  // Rectangles are clamped to the image; an inverted one fills nothing.
  TIEBitmap small(2, 2, ie8g);
  small.Fill(1);
  small.FillRect(-5, -5, 50, 0, 9);
  small.FillRect(1, 1, 0, 0, 3);
  EXPECT_EQ(small.GetPixel8(1, 0), 9);
  EXPECT_EQ(small.GetPixel8(1, 1), 1);
}

TEST(ImagingPixels, FeatherAlphaEdgesRampsThenSmooths)
{
  std::uint8_t row[6] = {255, 255, 255, 255, 255, 255};
  FeatherAlphaRamp(row, 1, 6, 256 / 4);
  EXPECT_EQ(std::vector<std::uint8_t>(row, row + 6), (std::vector<std::uint8_t>{64, 128, 192, 255, 255, 255}));

  TIEBitmap image(16, 16, ie24RGB);
  image.AlphaChannel();
  image.FeatherAlphaEdges(4);
  // A middle row after the ramps (64, 128, 192, 255...) and the smoothing.
  const int expected[] = {64, 128, 191, 239, 255};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(image.GetAlpha(x, 8), expected[x]) << x;
  EXPECT_FALSE(image.AlphaChannel().Full());
}

TEST(ImagingPixels, SynchronizeRGBAMovesTheFourthBytes)
{
  TIEBitmap rgba(3, 2, ie32RGB);
  rgba.Fill(TRGBA{1, 2, 3, 255});
  rgba.RemoveAlphaChannel();
  rgba.SynchronizeRGBA(true, true);
  EXPECT_EQ(rgba.PixelFormat(), ie24RGB);
  ASSERT_TRUE(rgba.HasAlphaChannel());
  EXPECT_TRUE(rgba.AlphaChannel().Full());
  EXPECT_EQ(rgba.GetPixel24RGB(2, 1), (TRGB{1, 2, 3}));

  TIEBitmap half(2, 1, ie32RGB);
  half.SetPixel32RGB(0, 0, {0, 0, 0, 128});
  half.SetPixel32RGB(1, 0, {0, 0, 0, 255});
  half.SynchronizeRGBA(true, false);
  EXPECT_EQ(half.GetAlpha(0, 0), 128);
  EXPECT_FALSE(half.AlphaChannel().Full());
  half.SetAlpha(1, 0, 7);
  half.SynchronizeRGBA(false, false);
  EXPECT_EQ(half.GetPixel32RGB(1, 0).a, 7);
}

TEST(ImagingPixels, RemoveAlphaChannelBlendsOntoTheBackground)
{
  TIEBitmap rgb(1, 1, ie24RGB);
  rgb.SetPixel24RGB(0, 0, {0, 100, 200});
  rgb.SetAlpha(0, 0, 128);
  rgb.RemoveAlphaChannel(true, clWhite);
  EXPECT_FALSE(rgb.HasAlphaChannel());
  // bg + floor((c - bg) x alpha / 256)
  EXPECT_EQ(rgb.GetPixel24RGB(0, 0), (TRGB{127, 177, 227}));
}

TEST(ImagingPixels, GenericAccessAndGrayTests)
{
  TIEBitmap palette(2, 1, ie8p);
  palette.SetPixel8(0, 0, 4);
  palette.SetPixels(0, 0, {9, 9, 9});
  EXPECT_EQ(palette.GetPixel8(0, 0), 4);  // writing a palette image changes nothing
  EXPECT_TRUE(palette.IsGrayScale());
  palette.SetPalette(3, {1, 2, 3});
  EXPECT_FALSE(palette.IsGrayScale());
  const struct {
    TIEPixelFormat Format;
    TRGB In, Out;
  } cases[] = {
      {ie1g, {0, 0, 9}, {255, 255, 255}}, {ie8g, {0, 0, 255}, {53, 53, 53}},  {ie16g, {0, 0, 255}, {53, 53, 53}},
      {ie48RGB, {1, 2, 3}, {1, 2, 3}},    {ie32RGB, {1, 2, 3}, {1, 2, 3}},     {ie24RGB, {1, 2, 3}, {1, 2, 3}},
      {ie32f, {0, 0, 255}, {53, 53, 53}},
  };
  for (const auto& c : cases) {
    TIEBitmap bitmap(2, 2, c.Format);
    bitmap.SetPixels(1, 1, c.In);
    EXPECT_EQ(bitmap.GetPixels(1, 1), c.Out) << c.Format;
  }
  TIEBitmap rgb(2, 1, ie24RGB);
  rgb.Fill(static_cast<double>(0x00808080));
  EXPECT_TRUE(rgb.IsGrayScale());
  rgb.SetPixel24RGB(1, 0, {1, 2, 3});
  EXPECT_FALSE(rgb.IsGrayScale());
}

}  // namespace
}  // namespace imaging
