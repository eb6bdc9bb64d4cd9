/*
 * Fills rectangles with premultiplied colour and softens the edges of a solid shape. BlurBitmap
 * blurs the corner blocks in place, by rows and then by columns, and writes the straight edges
 * from one blurred line of pixels, leaving the interior untouched; shapes too small for that are
 * blurred whole. BlurLine does the convolution in both cases. The corners read the pixels already
 * in the bitmap while the edges are built from the colour argument, so the shape must have been
 * drawn in that same colour.
 */
#include "html/base/htBitmap.h"

#include <algorithm>
#include <cmath>

#include "Common/xException.h"

namespace html {

namespace {

std::uint32_t Premultiply(std::uint32_t argb)
{
  const int alpha = static_cast<int>(argb >> 24);
  std::uint32_t result = argb & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    result |= static_cast<std::uint32_t>(MulDiv(static_cast<int>((argb >> shift) & 0xFF), alpha, 255)) << shift;
  return result;
}

void Require32Bit(const THtBitmap& bitmap)
{
  if (bitmap.PixelFormat() != pf32bit) throw qvx::Exception(u"Blur only works for 32-bit bitmaps");
}

std::uint8_t Channel(std::uint32_t pixel, int shift)
{
  return static_cast<std::uint8_t>(pixel >> shift);
}

bool RectInsideBitmap(THtBitmap& bitmap, const TRect& r)
{
  return r.Left >= 0 && r.Top >= 0 && r.Right < bitmap.Width() && r.Bottom < bitmap.Height();
}

// Copies the block src (inclusive) into the block that mirrors it about the
// shape's vertical axis (mirrorX) and/or horizontal axis (mirrorY); axisX and
// axisY are the sums of the shape's opposite edges minus one.
void CopyMirrored(THtBitmap& bitmap, const TRect& src, bool mirrorX, bool mirrorY, int axisX, int axisY)
{
  for (int y = src.Top; y <= src.Bottom; ++y) {
    const std::uint32_t* from = bitmap.ScanLine(y);
    std::uint32_t* to = bitmap.ScanLine(mirrorY ? axisY - y : y);
    for (int x = src.Left; x <= src.Right; ++x) to[mirrorX ? axisX - x : x] = from[x];
  }
}

void MirrorRectHorizontal(THtBitmap& bitmap, const TRect& src, int axisX)
{
  CopyMirrored(bitmap, src, true, false, axisX, 0);
}

void FlipRectVertical(THtBitmap& bitmap, const TRect& src, int axisY, int axisX, bool alsoMirror)
{
  CopyMirrored(bitmap, src, alsoMirror, true, axisX, axisY);
}

// Rows top..bottom (exclusive) of columns left..right (exclusive) take the
// profile pixel at profileAt(x).
template <class ProfileAt>
void CopyProfileToRows(THtBitmap& bitmap, int left, int right, int top, int bottom, ProfileAt profileAt)
{
  left = std::max(left, 0);
  right = std::min(right, bitmap.Width());
  for (int y = std::max(top, 0); y < std::min(bottom, bitmap.Height()); ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = left; x < right; ++x) row[x] = profileAt(x);
  }
}

// Each row top..bottom (exclusive) is filled over left..right with the profile
// pixel at profileAt(y).
template <class ProfileAt>
void FillColumnsFromProfile(THtBitmap& bitmap, int left, int right, int top, int bottom, ProfileAt profileAt)
{
  left = std::max(left, 0);
  right = std::min(right, bitmap.Width());
  // Without this, a range clipped to nothing could give std::fill an end before its start.
  if (left >= right) return;
  for (int y = std::max(top, 0); y < std::min(bottom, bitmap.Height()); ++y)
    std::fill(bitmap.ScanLine(y) + left, bitmap.ScanLine(y) + right, profileAt(y));
}

}  // namespace

// Members are set in declaration order, so the stride and buffer use the clamped sizes. A 24-bit
// row is padded to whole words: 5 pixels take 15 bytes, and (15 + 3) / 4 gives 4 words. The buffer
// starts zeroed, which is transparent at 32 bits.
THtBitmap::THtBitmap(int width, int height, TPixelFormat format)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)), FFormat(format),
      FStride(format == pf32bit ? static_cast<std::size_t>(FWidth) : (static_cast<std::size_t>(FWidth) * 3 + 3) / 4),
      FBits(FStride * static_cast<std::size_t>(FHeight), 0)
{
}

std::unique_ptr<THtBitmap> CreateBitmap32(int width, int height, std::uint32_t argb)
{
  auto bitmap = std::make_unique<THtBitmap>(width, height, pf32bit);
  if (argb != 0) FillBitmapRect(*bitmap, {0, 0, bitmap->Width(), bitmap->Height()}, argb);
  return bitmap;
}

void FillBitmapRect(THtBitmap& bitmap, const TRect& rect, std::uint32_t argb)
{
  Require32Bit(bitmap);
  FillPixelRect(bitmap.Bits(), bitmap.Width(), bitmap.Height(), argb, rect);
}

void FillPixelRect(std::uint32_t* pixels, int width, int height, std::uint32_t argb, const TRect& rect)
{
  const TRect r = IntersectRectI(rect, {0, 0, width, height});
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  const std::uint32_t color = Premultiply(argb);
  const auto w = static_cast<std::size_t>(width);
  // Rows are bottom-up: top..bottom are memory rows height-bottom..height-top.
  if (r.Left == 0 && r.Right == width) {
    // With height 10, rows 2 to 5 (exclusive) are memory rows 5 to 8, one unbroken run of 3 * w
    // words.
    std::fill_n(pixels + static_cast<std::size_t>(height - r.Bottom) * w,
                static_cast<std::size_t>(r.Bottom - r.Top) * w, color);
    return;
  }
  for (int y = r.Top; y < r.Bottom; ++y) {
    std::uint32_t* row = pixels + static_cast<std::size_t>(height - 1 - y) * w;
    std::fill(row + r.Left, row + r.Right, color);
  }
}

void SetBitmapAlpha(THtBitmap& bitmap, std::uint8_t alpha)
{
  // A masked pixel never exceeds 0xFFFFFF, so this key matches none and every pixel is set.
  SetBitmapAlphaExcept(bitmap, alpha, 0xFFFFFFFFu);
}

void SetBitmapAlphaExcept(THtBitmap& bitmap, std::uint8_t alpha, std::uint32_t keyColor)
{
  Require32Bit(bitmap);
  const std::uint32_t a = static_cast<std::uint32_t>(alpha) << 24;
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x)
      if ((row[x] & 0xFFFFFFu) != keyColor) row[x] = (row[x] & 0xFFFFFFu) | a;
  }
}

TGaussianKernel MakeGaussianKernel(float sigma)
{
  QVX_ASSERT(sigma > 0.1f && sigma < 1000.0f, "Gaussian sigma out of range");
  TGaussianKernel kernel;
  float w[2 * kMaxKernelRadius + 1];
  float sum = 0;
  for (int i = -kMaxKernelRadius; i <= kMaxKernelRadius; ++i) {
    const float x = static_cast<float>(i) / sigma;
    sum += w[i + kMaxKernelRadius] = std::exp(-x * x / 2);
  }
  for (float& v : w) v /= sum;
  int radius = kMaxKernelRadius;
  float dropped = 0;
  // Drops one pair of outer weights per pass, including the pair that reaches the limit, and keeps
  // a radius of at least 1. With sigma 1, offsets 4 and up add about 0.0003, offset 3 adds about
  // 0.009, and the loop stops at radius 2.
  while (dropped < 1.0f / 510 && radius > 1) {
    dropped += 2 * w[radius + kMaxKernelRadius];
    --radius;
  }
  float kept = 0;
  for (int i = -radius; i <= radius; ++i) kept += w[i + kMaxKernelRadius];
  kernel.Radius = radius;
  for (int i = -radius; i <= radius; ++i) {
    // Dividing by what was kept makes the trimmed weights sum to 1 again, so flat areas keep their
    // level.
    const float weight = w[i + kMaxKernelRadius] / kept;
    kernel.Weights[i + kMaxKernelRadius] = weight;
    // BlurLine divides by 2^24 and truncates. A weight sum of exactly 16,777,215 would turn a flat
    // 255 into 254; rounding up makes up for that, and the sum times 255 still fits in 32 bits.
    kernel.IntWeights[i + kMaxKernelRadius] =
        static_cast<std::uint32_t>(std::ceil(static_cast<double>(weight) * 16777215.0));
  }
  return kernel;
}

void BlurLine(std::uint32_t* line, int lastIndex, const TGaussianKernel& kernel, int rangeLeft, int rangeRight,
              int excludeLeft, int excludeRight, std::uint32_t* scratch)
{
  const int lo = std::max(rangeLeft, 0);
  const int hi = std::min(rangeRight, lastIndex);
  const int radius = kernel.Radius;
  // Results go to scratch so that later pixels still read unblurred neighbours. Excluded pixels
  // are copied there too, as the whole range is written back.
  for (int i = lo; i <= hi; ++i) {
    if (excludeRight >= 0 && i >= excludeLeft && i <= excludeRight) {
      scratch[i - lo] = line[i];
      continue;
    }
    std::uint32_t b = 0, g = 0, r = 0, a = 0;
    for (int k = -radius; k <= radius; ++k) {
      const std::uint32_t p = line[std::clamp(i + k, lo, hi)];
      const std::uint32_t w = kernel.IntWeights[k + kMaxKernelRadius];
      b += w * Channel(p, 0);
      g += w * Channel(p, 8);
      r += w * Channel(p, 16);
      a += w * Channel(p, 24);
    }
    scratch[i - lo] = (a >> 24) << 24 | (r >> 24) << 16 | (g >> 24) << 8 | (b >> 24);
  }
  if (lo <= hi) std::copy(scratch, scratch + (hi - lo + 1), line + lo);
}

bool IsUniformRow(const std::uint32_t* pixels, int first, int count)
{
  return std::all_of(pixels + first, pixels + first + count, [&](std::uint32_t p) { return p == pixels[first]; });
}

void BlurBitmapPass(THtBitmap& bitmap, const TGaussianKernel& kernel, TRect rect, const TRect& exclude)
{
  Require32Bit(bitmap);
  rect = IntersectRectI(rect, {0, 0, bitmap.Width() - 1, bitmap.Height() - 1});
  if (rect.Left > rect.Right || rect.Top > rect.Bottom) return;
  const bool excluding = exclude.Right >= 0;
  const int width = rect.Right - rect.Left + 1;
  const int height = rect.Bottom - rect.Top + 1;
  std::vector<std::uint32_t> scratch(static_cast<std::size_t>(std::max(width, height)));

  for (int y = rect.Top; y <= rect.Bottom; ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    if (IsUniformRow(row, rect.Left, width)) continue;
    const bool inside = excluding && y >= exclude.Top && y <= exclude.Bottom;
    BlurLine(row, bitmap.Width() - 1, kernel, rect.Left, rect.Right, inside ? exclude.Left : -1,
             inside ? exclude.Right : -1, scratch.data());
  }

  // The column pass reads the rows already blurred, which makes the blur two-dimensional. Each
  // column is gathered into an array because BlurLine needs adjacent pixels.
  std::vector<std::uint32_t> column(static_cast<std::size_t>(height));
  for (int x = rect.Left; x <= rect.Right; ++x) {
    for (int y = 0; y < height; ++y) column[static_cast<std::size_t>(y)] = bitmap.ScanLine(rect.Top + y)[x];
    if (IsUniformRow(column.data(), 0, height)) continue;
    const bool inside = excluding && x >= exclude.Left && x <= exclude.Right;
    // Column indexes start at rect.Top, so the exclusion is shifted too. If it ends above the
    // rectangle its end turns negative, which BlurLine takes as none.
    BlurLine(column.data(), height - 1, kernel, 0, height - 1, inside ? exclude.Top - rect.Top : -1,
             inside ? exclude.Bottom - rect.Top : -1, scratch.data());
    for (int y = 0; y < height; ++y) bitmap.ScanLine(rect.Top + y)[x] = column[static_cast<std::size_t>(y)];
  }
}

void BlurBitmap(THtBitmap& bitmap, const TRect& rect, std::uint32_t argb, bool symmetric, int cornerRadius,
                float sigma)
{
  // Written this way round, the test also turns away NaN, which would fail the kernel's assertion.
  if (!(sigma > 0.1f)) return;
  Require32Bit(bitmap);
  const TGaussianKernel kernel = MakeGaussianKernel(sigma);
  const int R = kernel.Radius;
  // The extra R puts the block's inner side on the straight part of the shape, where BlurLine's
  // repeated end pixel equals the real neighbour.
  const int E = std::max(cornerRadius, 0) + R;  // a corner block reaches this far inside
  const int L = rect.Left, T = rect.Top, Rt = rect.Right, B = rect.Bottom;
  const TRect none{-1, -1, -1, -1};

  // The split needs at least 2 straight pixels between the corners. With a corner radius of 4 and
  // R of 2, E is 6, so a side under 14 takes the whole-area blur.
  if (Rt - L - 2 * E <= 1 || B - T - 2 * E <= 1) {
    BlurBitmapPass(bitmap, kernel, {L - R, T - R, Rt + R - 1, B + R - 1}, none);
    return;
  }

  // The blurred transition across a straight edge: index 2o is the first pixel
  // inside the shape; o >= R keeps the kernel's reach inside the line.
  const int o = std::max(static_cast<int>(std::ceil(sigma)), R);
  // With o of 2 the line has 17 pixels, solid from 4 to 11. The solid run of 4 * o is long enough
  // that its far edge does not affect the 2 * R pixels used below.
  std::vector<std::uint32_t> profile(static_cast<std::size_t>(8 * o + 1), 0);
  std::fill(profile.begin() + 2 * o, profile.begin() + 6 * o, Premultiply(argb));
  std::vector<std::uint32_t> scratch(profile.size());
  BlurLine(profile.data(), static_cast<int>(profile.size()) - 1, kernel, 0, static_cast<int>(profile.size()) - 1, -1,
           -1, scratch.data());
  auto at = [&](int index) { return profile[static_cast<std::size_t>(2 * o + index)]; };

  // Corners: the pixels whose neighbourhood is wholly inside need no blur.
  const TRect solid{L + E, T + E, Rt - E - 1, B - E - 1};
  const TRect topLeft{L - R, T - R, L + E - 1, T + E - 1};
  const TRect topRight{Rt - E, T - R, Rt + R - 1, T + E - 1};
  const TRect bottomLeft{L - R, B - E, L + E - 1, B + R - 1};
  const TRect bottomRight{Rt - E, B - E, Rt + R - 1, B + R - 1};
  // With L 10 and Rt 20, axisX is 29: column 10 pairs with 19, the last one inside, and 8 with 21.
  const int axisX = L + Rt - 1, axisY = T + B - 1;
  BlurBitmapPass(bitmap, kernel, topLeft, solid);
  // CopyMirrored does not clip, so its targets must lie inside the bitmap; these two opposite
  // blocks span the other two. The copies need topLeft already blurred.
  if (symmetric && RectInsideBitmap(bitmap, topLeft) && RectInsideBitmap(bitmap, bottomRight)) {
    MirrorRectHorizontal(bitmap, topLeft, axisX);
    FlipRectVertical(bitmap, topLeft, axisY, axisX, false);
    FlipRectVertical(bitmap, topLeft, axisY, axisX, true);
  } else {
    for (const TRect& corner : {topRight, bottomLeft, bottomRight}) BlurBitmapPass(bitmap, kernel, corner, solid);
  }

  // Straight edges between the corners, straight from the profile.
  CopyProfileToRows(bitmap, L - R, L + R, T + E, B - E, [&](int x) { return at(x - L); });
  // Counts inward from the right edge: x = Rt - 1 reads at(0), the first pixel inside, and x = Rt
  // reads at(-1), the first outside.
  CopyProfileToRows(bitmap, Rt - R, Rt + R, T + E, B - E, [&](int x) { return at(Rt - 1 - x); });
  FillColumnsFromProfile(bitmap, L + E, Rt - E, T - R, T + R, [&](int y) { return at(y - T); });
  // The edges overwrite what was there and do not blend with it. They begin where the corner
  // blocks end, so neither disturbs the other.
  FillColumnsFromProfile(bitmap, L + E, Rt - E, B - R, B + R, [&](int y) { return at(B - 1 - y); });
}

}  // namespace html
