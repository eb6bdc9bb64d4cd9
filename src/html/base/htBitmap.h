#pragma once
// 32-bit bitmaps for box shadows and layers: filling, alpha, a Gaussian kernel
// with integer weights, and the blur that softens a shadow's edges. Pixels are
// premultiplied ARGB words (bytes blue, green, red, alpha); rows are stored
// bottom-up as in a device-independent bitmap.
#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/htGraphics.h"

namespace html {

enum TPixelFormat { pf24bit, pf32bit };

class THtBitmap {
public:
  // Sizes of 0 or less leave that side empty.
  THtBitmap(int width, int height, TPixelFormat format);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TPixelFormat PixelFormat() const { return FFormat; }
  // Row y counted from the top: ARGB pixels for 32 bits, the packed row otherwise.
  std::uint32_t* ScanLine(int y) { return FBits.data() + static_cast<std::size_t>(FHeight - 1 - y) * FStride; }
  // The whole buffer, bottom row first.
  std::uint32_t* Bits() { return FBits.data(); }

private:
  int FWidth;
  int FHeight;
  TPixelFormat FFormat;
  std::size_t FStride;  // words per row
  std::vector<std::uint32_t> FBits;
};

// A new 32-bit bitmap, filled with the colour unless it is 0.
std::unique_ptr<THtBitmap> CreateBitmap32(int width, int height, std::uint32_t argb);
// Fills the rectangle (clipped) with the colour premultiplied by its alpha.
void FillBitmapRect(THtBitmap& bitmap, const TRect& rect, std::uint32_t argb);
void FillPixelRect(std::uint32_t* pixels, int width, int height, std::uint32_t argb, const TRect& rect);
void SetBitmapAlpha(THtBitmap& bitmap, std::uint8_t alpha);
// Only pixels whose colour (low 24 bits) differs from the key.
void SetBitmapAlphaExcept(THtBitmap& bitmap, std::uint8_t alpha, std::uint32_t keyColor);

constexpr int kMaxKernelRadius = 30;

struct TGaussianKernel {
  int Radius = 0;
  float Weights[2 * kMaxKernelRadius + 1] = {};        // offsets -30 to 30
  std::uint32_t IntWeights[2 * kMaxKernelRadius + 1] = {};  // weight * 16,777,215, rounded up
};

// Weights for offsets -R to R, where R drops the tails that carry less than
// 1/510 of the weight. Sigma must lie strictly between 0.1 and 1000.
TGaussianKernel MakeGaussianKernel(float sigma);

// Convolves pixels rangeLeft to rangeRight of a line (clamped to 0..lastIndex)
// with the kernel, leaving excludeLeft to excludeRight unchanged (nothing when
// excludeRight is negative); pixels beyond the range repeat its end pixels.
// Scratch holds the range's length.
void BlurLine(std::uint32_t* line, int lastIndex, const TGaussianKernel& kernel, int rangeLeft, int rangeRight,
              int excludeLeft, int excludeRight, std::uint32_t* scratch);
bool IsUniformRow(const std::uint32_t* pixels, int first, int count);
// Blurs the region (inclusive pixel coordinates, clipped to the bitmap) in two
// passes; pixels inside exclude (inclusive; -1 everywhere for none) stay, and
// uniform rows and columns are skipped.
void BlurBitmapPass(THtBitmap& bitmap, const TGaussianKernel& kernel, TRect rect, const TRect& exclude);
// Softens the edges of a shape already drawn solid in the colour over rect
// (right and bottom exclusive), with corners of the given radius. Straight
// edges are copied from one blurred profile; corners are blurred, or blurred
// once and mirrored when the shape is symmetric. Nothing for sigma of 0.1 or
// less; raises "Blur only works for 32-bit bitmaps" for other formats.
void BlurBitmap(THtBitmap& bitmap, const TRect& rect, std::uint32_t argb, bool symmetric, int cornerRadius,
                float sigma);

}  // namespace html
