/*
 * Checks the 32-bit bitmap helpers pixel by pixel: premultiplied fills, alpha rewriting, the
 * Gaussian kernel and the two blur functions. Expected values are literal pixels, a
 * double-precision reference, or a twin bitmap sent through BlurBitmapPass. The blurs work in
 * place, so a test that needs the untouched picture builds a twin or computes its reference first.
 * DrawShape paints the rounded shapes, and MaxChannelDifference reduces two bitmaps to one number
 * that a test holds to 0 or 2. Alpha sits in the high byte of a pixel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "Common/xException.h"
#include "html/base/htBitmap.h"

using namespace html;

namespace {

// Draws a solid shape over rect with rounded corners of the given radius.
void DrawShape(THtBitmap& bitmap, const TRect& rect, std::uint32_t color, int radius)
{
  for (int y = rect.Top; y < rect.Bottom; ++y)
    for (int x = rect.Left; x < rect.Right; ++x) {
      // The pixel centre is clamped to the rectangle shrunk by radius, so the distance is zero
      // except in the corner squares. For Left 14, Top 12 and radius 5, pixel (14, 12) has centre
      // (14.5, 12.5), clamps to (19, 17) and lies 6.4 away, so it stays unpainted. With radius 0
      // the distance is 0 and the whole rectangle is filled. The rectangle must be at least twice
      // radius wide and high, or std::clamp gets crossed bounds.
      const double cx = std::clamp(x + 0.5, rect.Left + radius + 0.0, rect.Right - radius + 0.0);
      const double cy = std::clamp(y + 0.5, rect.Top + radius + 0.0, rect.Bottom - radius + 0.0);
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius) bitmap.ScanLine(y)[x] = color;
    }
}

// Compares byte by byte, since a difference of whole pixel values would be dominated by alpha. The
// loops take their size from a, so b must be at least as large.
int MaxChannelDifference(THtBitmap& a, THtBitmap& b)
{
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      for (int shift = 0; shift < 32; shift += 8) {
        const int pa = static_cast<int>((a.ScanLine(y)[x] >> shift) & 0xFF);
        const int pb = static_cast<int>((b.ScanLine(y)[x] >> shift) & 0xFF);
        worst = std::max(worst, std::abs(pa - pb));
      }
  return worst;
}

}  // namespace

TEST(HtBitmap, FillsPremultipliedBottomUp)
{
  auto bitmap = CreateBitmap32(4, 3, 0);
  FillBitmapRect(*bitmap, {1, 0, 3, 1}, 0x7FFFFFFFu);  // white at alpha 127, top row
  const std::uint32_t* bottomUp = bitmap->Bits();
  // Width is 4 and height 3, so top row 0 is stored as row 2, and column 1 is the first one inside
  // the rectangle.
  EXPECT_EQ(bottomUp[2 * 4 + 1], 0x7F7F7F7Fu);  // the top row is stored last
  EXPECT_EQ(bottomUp[2 * 4 + 0], 0u);
  EXPECT_EQ(bitmap->ScanLine(0)[2], 0x7F7F7F7Fu);
  FillBitmapRect(*bitmap, {-5, 1, 50, 50}, 0xFF102030u);  // clipped, whole rows
  EXPECT_EQ(bitmap->ScanLine(2)[3], 0xFF102030u);
  EXPECT_EQ(bitmap->ScanLine(0)[0], 0u);

  auto filled = CreateBitmap32(2, 2, 0x80FF0000u);
  // Red 255 at alpha 128 is stored premultiplied as 128, or 0x80.
  EXPECT_EQ(filled->ScanLine(1)[1], 0x80800000u);
  // A negative width gives an empty bitmap instead of an error.
  EXPECT_EQ(CreateBitmap32(-3, 2, 0)->Width(), 0);
}

TEST(HtBitmap, SetsAlphaExceptOnTheKeyColour)
{
  auto bitmap = CreateBitmap32(2, 1, 0);
  bitmap->ScanLine(0)[0] = 0x10FFFFFFu;
  bitmap->ScanLine(0)[1] = 0x10123456u;
  // The key is compared without alpha: 0x10FFFFFF matches 0xFFFFFF and keeps its 0x10. The colour
  // bytes of the other pixel are not premultiplied again.
  SetBitmapAlphaExcept(*bitmap, 0xFF, 0xFFFFFF);
  EXPECT_EQ(bitmap->ScanLine(0)[0], 0x10FFFFFFu);
  EXPECT_EQ(bitmap->ScanLine(0)[1], 0xFF123456u);
  SetBitmapAlpha(*bitmap, 0x20);
  EXPECT_EQ(bitmap->ScanLine(0)[0], 0x20FFFFFFu);
}

TEST(HtBitmap, GaussianKernel)
{
  const TGaussianKernel kernel = MakeGaussianKernel(1);
  EXPECT_GE(kernel.Radius, 2);
  EXPECT_LE(kernel.Radius, 4);
  std::uint64_t sum = 0;
  // Weights are centred on index kMaxKernelRadius. They are integers that sum to about 2^24 - 1,
  // and the tolerance allows one unit of rounding for each of the 2 * Radius + 1 weights, plus
  // two.
  for (int i = -kernel.Radius; i <= kernel.Radius; ++i) sum += kernel.IntWeights[i + kMaxKernelRadius];
  EXPECT_NEAR(static_cast<double>(sum), 16777215.0, 2.0 * kernel.Radius + 3);
  EXPECT_EQ(kernel.IntWeights[kMaxKernelRadius - kernel.Radius - 1], 0u);
  EXPECT_EQ(MakeGaussianKernel(100).Radius, kMaxKernelRadius - 1);  // the outermost tail always goes
  EXPECT_THROW(MakeGaussianKernel(0.1f), qvx::EAssertionFailed);
  EXPECT_THROW(MakeGaussianKernel(1000), qvx::EAssertionFailed);
}

TEST(HtBitmap, BlurRefusesOtherFormatsAndTinySigmas)
{
  THtBitmap rgb(10, 10, pf24bit);
  try {
    BlurBitmap(rgb, {2, 2, 8, 8}, 0xFF000000u, true, 0, 2);
    FAIL();
  } catch (const qvx::Exception& e) {
    EXPECT_EQ(e.Message(), u"Blur only works for 32-bit bitmaps");
  }
  auto bitmap = CreateBitmap32(10, 10, 0);
  FillBitmapRect(*bitmap, {2, 2, 8, 8}, 0xFF000000u);
  auto before = CreateBitmap32(10, 10, 0);
  FillBitmapRect(*before, {2, 2, 8, 8}, 0xFF000000u);
  // Both sigmas must leave the pixels as they are. MakeGaussianKernel(0.1f) throws, so BlurBitmap
  // must not pass that failure on to its caller.
  BlurBitmap(*bitmap, {2, 2, 8, 8}, 0xFF000000u, true, 0, 0.05f);
  BlurBitmap(*bitmap, {2, 2, 8, 8}, 0xFF000000u, true, 0, 0.1f);
  EXPECT_EQ(MaxChannelDifference(*bitmap, *before), 0);
}

TEST(HtBitmap, BlurLeavesUniformRegionsAlone)
{
  auto bitmap = CreateBitmap32(20, 12, 0xC0406080u);
  auto before = CreateBitmap32(20, 12, 0xC0406080u);
  // The rectangle has inclusive bounds here, so 19 and 11 are the last column and row. An exact
  // match needs the rounded weights to give back the same value, also at the edges.
  BlurBitmapPass(*bitmap, MakeGaussianKernel(2), {0, 0, 19, 11}, {-1, -1, -1, -1});
  EXPECT_EQ(MaxChannelDifference(*bitmap, *before), 0);
}

TEST(HtBitmap, TwoPassBlurMatchesAFloatingPointReference)
{
  const int w = 24, h = 20;
  auto bitmap = CreateBitmap32(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bitmap->ScanLine(y)[x] = ((x * 7 + y * 13) % 5 == 0) ? 0xFFFFFFFFu : 0x40100804u;
  // The reference has to be computed before BlurBitmapPass runs, because that call overwrites the
  // source pixels.
  const TGaussianKernel kernel = MakeGaussianKernel(1.5f);
  // Separable convolution in double precision with the same weights and edge clamp.
  std::vector<double> plane[4];
  for (int c = 0; c < 4; ++c) {
    std::vector<double> src(static_cast<std::size_t>(w * h)), tmp(src.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src[static_cast<std::size_t>(y * w + x)] = (bitmap->ScanLine(y)[x] >> (8 * c)) & 0xFF;
    auto weight = [&](int k) { return static_cast<double>(kernel.Weights[k + kMaxKernelRadius]); };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s = 0;
        for (int k = -kernel.Radius; k <= kernel.Radius; ++k) s += weight(k) * src[static_cast<std::size_t>(y * w + std::clamp(x + k, 0, w - 1))];
        tmp[static_cast<std::size_t>(y * w + x)] = s;
      }
    plane[c].resize(src.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s = 0;
        // The vertical pass reads tmp, the result of the horizontal one, and repeats the first and
        // last rows beyond the edges.
        for (int k = -kernel.Radius; k <= kernel.Radius; ++k) s += weight(k) * tmp[static_cast<std::size_t>(std::clamp(y + k, 0, h - 1) * w + x)];
        plane[c][static_cast<std::size_t>(y * w + x)] = s;
      }
  }
  BlurBitmapPass(*bitmap, kernel, {0, 0, w - 1, h - 1}, {-1, -1, -1, -1});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR((bitmap->ScanLine(y)[x] >> (8 * c)) & 0xFF, plane[c][static_cast<std::size_t>(y * w + x)], 2.0)
            << x << "," << y << " channel " << c;
}

TEST(HtBitmap, ShadowBlurMatchesAFullTwoDimensionalBlur)
{
  struct Case {
    int radius;
    bool symmetric;
    float sigma;
  };
  const std::uint32_t color = 0xC0204060u;
  const TRect shape{14, 12, 60, 44};
  for (const Case& c : {Case{0, true, 2.0f}, Case{0, false, 3.5f}, Case{5, true, 2.0f}, Case{5, false, 1.2f}}) {
    // The trace number tells the cases apart: radius 5, symmetric, sigma 2.0 gives 512, and radius
    // 5, not symmetric, sigma 1.2 gives 501.
    SCOPED_TRACE(c.radius * 100 + c.symmetric * 10 + static_cast<int>(c.sigma));
    auto fast = CreateBitmap32(76, 58, 0);
    auto full = CreateBitmap32(76, 58, 0);
    // DrawShape stores raw pixels, so it needs the premultiplied form of color: 0x20 is 32, and 32
    // * 192 / 255 rounds to 24, or 0x18. BlurBitmap below takes the plain colour.
    DrawShape(*fast, shape, 0xC0183048u, c.radius);  // premultiplied colour
    DrawShape(*full, shape, 0xC0183048u, c.radius);
    BlurBitmap(*fast, shape, color, c.symmetric, c.radius, c.sigma);
    const int R = MakeGaussianKernel(c.sigma).Radius;
    // Right and Bottom are exclusive in the shape but inclusive in this call, hence the - 1. The
    // region reaches R pixels beyond the shape, as far as the kernel can carry colour.
    BlurBitmapPass(*full, MakeGaussianKernel(c.sigma),
                   {shape.Left - R, shape.Top - R, shape.Right + R - 1, shape.Bottom + R - 1}, {-1, -1, -1, -1});
    EXPECT_LE(MaxChannelDifference(*fast, *full), 2);
    EXPECT_NE(fast->ScanLine(shape.Top - 1)[30], 0u);  // the shadow spreads outside the shape
  }
}

TEST(HtBitmap, SmallShapesAreBlurredWhole)
{
  auto fast = CreateBitmap32(20, 20, 0);
  auto full = CreateBitmap32(20, 20, 0);
  FillBitmapRect(*fast, {8, 8, 11, 11}, 0xFF000000u);
  FillBitmapRect(*full, {8, 8, 11, 11}, 0xFF000000u);
  BlurBitmap(*fast, {8, 8, 11, 11}, 0xFF000000u, true, 0, 1.5f);
  const TGaussianKernel kernel = MakeGaussianKernel(1.5f);
  // The last shape pixel is 10, so the inclusive region ends at 10 + Radius. For this 3 by 3 shape
  // the two results must be identical, not merely within 2.
  BlurBitmapPass(*full, kernel, {8 - kernel.Radius, 8 - kernel.Radius, 10 + kernel.Radius, 10 + kernel.Radius},
                 {-1, -1, -1, -1});
  EXPECT_EQ(MaxChannelDifference(*fast, *full), 0);
  // Shows that the blur did something; two untouched bitmaps would also pass the comparison above.
  EXPECT_NE(fast->ScanLine(9)[9], 0xFF000000u);
}
