#include <gtest/gtest.h>

#include <climits>

#include "imaging/ieBitmap.h"
#include "imaging/ieRegion.h"

namespace imaging {
namespace {

// Every pixel tells where it is: red x, green y, blue 7.
void FillWithCoordinates(TIEBitmap& b)
{
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      b.SetPixel24RGB(x, y, {7, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x)});
}

// Pixels of b that differ from the coordinate pattern.
int ChangedPixels(TIEBitmap& b)
{
  int changed = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      changed += !(b.GetPixel24RGB(x, y) == TRGB{7, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x)});
  return changed;
}

TEST(ImagingRegion, CopySeesTheRectanglesPixels)
{
  TIEBitmap b(100, 100, ie24RGB);
  FillWithCoordinates(b);
  // Either corner order names the same rectangle.
  for (const qvx::TRect r : {qvx::TRect{10, 20, 29, 39}, qvx::TRect{29, 39, 10, 20}}) {
    auto region = b.CreateROIBitmap(r);
    ASSERT_NE(region, nullptr);
    TIEBitmap& copy = region->Bitmap();
    ASSERT_EQ(copy.Width(), 20);
    ASSERT_EQ(copy.Height(), 20);
    EXPECT_EQ(copy.GetPixel24RGB(0, 0), (TRGB{7, 20, 10}));
    EXPECT_EQ(copy.GetPixel24RGB(19, 19), (TRGB{7, 39, 29}));
  }
  EXPECT_EQ(ChangedPixels(b), 0);
}

TEST(ImagingRegion, ChangeIsWrittenBackOnReleaseInsideTheRegionOnly)
{
  TIEBitmap b(100, 100, ie24RGB);
  FillWithCoordinates(b);
  {
    auto region = b.CreateROIBitmap({10, 20, 29, 39}, ie8g);
    ASSERT_EQ(region->Bitmap().PixelFormat(), ie8g);
    region->Bitmap().Fill(200.0);
    EXPECT_EQ(b.GetPixel24RGB(10, 20), (TRGB{7, 20, 10}));  // not before the release
  }
  EXPECT_EQ(b.GetPixel24RGB(10, 20), (TRGB{200, 200, 200}));
  EXPECT_EQ(b.GetPixel24RGB(29, 39), (TRGB{200, 200, 200}));
  EXPECT_EQ(ChangedPixels(b), 20 * 20);
}

TEST(ImagingRegion, CompositingRegionMergesOnlyWhatWasDrawn)
{
  TIEBitmap b(100, 100, ie24RGB);
  FillWithCoordinates(b);
  {
    auto region = b.CreateROIBitmap({10, 20, 29, 39}, ienull, true);
    TIEBitmap& copy = region->Bitmap();
    ASSERT_EQ(copy.PixelFormat(), ie32RGB);
    EXPECT_EQ(copy.GetPixel32RGB(5, 5), (TRGBA{0, 0, 0, 0}));
    copy.SetPixel32RGB(1, 2, {0, 0, 255, 255});
  }
  EXPECT_EQ(b.GetPixel24RGB(11, 22), (TRGB{0, 0, 255}));
  EXPECT_EQ(ChangedPixels(b), 1);
}

TEST(ImagingRegion, RegionsAreClippedToTheBuffer)
{
  const struct {
    qvx::TRect Rect;
    int Width, Height;
  } cases[] = {
      {{-5, 90, 9, 120}, 10, 10},
      {{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30}, 100, 100},  // hostile: only the visible part
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 100, 100},
  };
  for (const auto& c : cases) {
    TIEBitmap b(100, 100, ie24RGB);
    FillWithCoordinates(b);
    for (const bool compositing : {false, true}) {
      auto region = b.CreateROIBitmap(c.Rect, ienull, compositing);
      ASSERT_NE(region, nullptr);
      EXPECT_EQ(region->Bitmap().Width(), c.Width);
      EXPECT_EQ(region->Bitmap().Height(), c.Height);
    }
    EXPECT_EQ(ChangedPixels(b), 0);
  }
  TIEBitmap b(100, 100, ie24RGB);
  EXPECT_EQ(b.CreateROIBitmap({100, 0, 200, 50}), nullptr);
  EXPECT_EQ(b.CreateROIBitmap({-20, -20, -1, -1}), nullptr);
  EXPECT_EQ(TIEBitmap().CreateROIBitmap({0, 0, 5, 5}), nullptr);
}

TEST(ImagingRegion, ClippedRegionGoesBackToItsVisiblePlace)
{
  TIEBitmap b(100, 100, ie24RGB);
  FillWithCoordinates(b);
  {
    auto region = b.CreateROIBitmap({95, -3, 130, 1});
    ASSERT_EQ(region->Rect(), (qvx::TRect{95, 0, 99, 1}));
    region->Bitmap().Fill(0.0);
  }
  EXPECT_EQ(b.GetPixel24RGB(95, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(b.GetPixel24RGB(99, 1), (TRGB{0, 0, 0}));
  EXPECT_EQ(ChangedPixels(b), 5 * 2);
}

TEST(ImagingRegion, CanvasNeedsAFactory)
{
  SetIECanvasFactory({});
  TIEBitmap b(10, 10, ie24RGB);
  EXPECT_EQ(b.CreateROICanvas({1, 1, 5, 5}), nullptr);
}

}  // namespace
}  // namespace imaging
