#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieQuantizer.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

// An ie24RGB image of the colours, one a pixel, left to right then down.
TIEBitmap Image(const std::vector<TRGB>& colours, int width)
{
  const int height = static_cast<int>((colours.size() + static_cast<std::size_t>(width) - 1) / static_cast<std::size_t>(width));
  TIEBitmap bitmap(width, height, ie24RGB);
  bitmap.Fill(static_cast<double>(RGBToColor(colours.back())));
  for (std::size_t i = 0; i < colours.size(); ++i)
    bitmap.SetPixel24RGB(static_cast<int>(i) % width, static_cast<int>(i) / width, colours[i]);
  return TIEBitmap(bitmap);
}

std::vector<TRGB> Distinct(int n)
{
  std::vector<TRGB> colours;
  for (int i = 0; i < n; ++i)
    colours.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11 + 1), static_cast<std::uint8_t>(255 - i)});
  return colours;
}

TEST(ImagingQuantizer, ExactColoursInOrderUntilOneTooMany)
{
  for (const int ncol : {16, 256}) {
    const std::vector<TRGB> colours = Distinct(ncol);
    TIEBitmap exact = Image(colours, 16);
    std::vector<TRGB> map(256);
    TIEQuantizer q(exact, map.data(), ncol);
    ASSERT_TRUE(q.ExactColors()) << ncol;
    for (int i = 0; i < ncol; ++i) {
      EXPECT_EQ(map[static_cast<std::size_t>(i)], colours[static_cast<std::size_t>(i)]);
      EXPECT_EQ(q.GetRGBIndex(colours[static_cast<std::size_t>(i)]), i);
    }
    std::vector<TRGB> more = colours;
    more.push_back({1, 250, 3});
    TIEBitmap reduced = Image(more, 16);
    TIEQuantizer r(reduced, map.data(), ncol);
    EXPECT_FALSE(r.ExactColors());
    // Automatic choice: the box split below 128 colours, the network above.
    EXPECT_EQ(r.Method(), ncol < 128 ? 1 : 0);
    for (const TRGB& c : more) {
      const int index = r.GetRGBIndex(c);
      EXPECT_GE(index, 0);
      EXPECT_LT(index, ncol);
    }
  }
}

TEST(ImagingQuantizer, BoxSplitEntriesAreMultiplesOfEight)
{
  std::vector<TRGB> colours;
  for (int i = 0; i < 3000; ++i)
    colours.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13), static_cast<std::uint8_t>(i / 12)});
  TIEBitmap image = Image(colours, 60);
  std::vector<TRGB> map(16, TRGB{1, 1, 1});
  TIEQuantizer q(image, map.data(), 16);
  ASSERT_EQ(q.Method(), 1);
  for (const TRGB& c : map) {
    EXPECT_EQ(c.r % 8, 0);
    EXPECT_EQ(c.g % 8, 0);
    EXPECT_EQ(c.b % 8, 0);
  }
  // Each colour's entry lies near it.
  const TRGB probe = colours[1234];
  const TRGB entry = map[static_cast<std::size_t>(q.GetRGBIndex(probe))];
  EXPECT_NEAR(entry.r, probe.r, 64);
  EXPECT_NEAR(entry.g, probe.g, 64);
}

TEST(ImagingQuantizer, GrayImageGetsTheRamp)
{
  std::vector<TRGB> colours;
  for (int i = 0; i < 300; ++i) colours.push_back({static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i % 256)});
  TIEBitmap gray = Image(colours, 20);
  std::vector<TRGB> map(256);
  TIEQuantizer q(gray, map.data(), 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(map[static_cast<std::size_t>(i)], (TRGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)}));
  EXPECT_EQ(q.GetRGBIndex({77, 77, 77}), 77);
}

TEST(ImagingQuantizer, SamplingFactor)
{
  const struct {
    std::int64_t Pixels;
    int Quality, Factor;
  } cases[] = {{1999, -1, 1}, {100000, -1, 11}, {1000000, -1, 30}, {100000, 100, 1}, {100000, 0, 30}};
  for (const auto& c : cases) EXPECT_EQ(TIEQuantizer::SamplingFactor(c.Pixels, c.Quality), c.Factor) << c.Pixels;
}

TEST(ImagingQuantizer, NetworkPaletteServesTheConversionToPalette)
{
  std::vector<TRGB> colours;
  for (int i = 0; i < 4000; ++i)
    colours.push_back({static_cast<std::uint8_t>(i % 200), static_cast<std::uint8_t>((i * 3) % 256), static_cast<std::uint8_t>(i / 16)});
  TIEBitmap image = Image(colours, 80);
  image.SetPixelFormat(ie8p);
  ASSERT_EQ(image.PixelFormat(), ie8p);
  // On average a pixel's palette colour lies within a few levels of it (a
  // small image trains the network little: the box split gets 8.4 here).
  double error = 0;
  for (int i = 0; i < 4000; ++i) {
    const TRGB got = image.GetPixels(i % 80, i / 80), was = colours[static_cast<std::size_t>(i)];
    error += std::abs(got.r - was.r) + std::abs(got.g - was.g) + std::abs(got.b - was.b);
  }
  EXPECT_LT(error / 4000 / 3, 16) << error / 4000 / 3;
}

}  // namespace
}  // namespace imaging
