#include "imaging/ieKitHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieColorConv.h"
#include "imaging/ieQuantizer.h"

namespace imaging {

std::unique_ptr<TIEBitmap> ReduceToTwoColors(TIEBitmap& Bitmap)
{
  if (Bitmap.IsEmpty()) return nullptr;
  const int width = Bitmap.Width();
  // 24-bit rows are read as they lie (a page of millions of pixels); other
  // formats pixel by pixel.
  std::vector<TRGB> converted;
  const auto row = [&](int y) -> const TRGB* {
    if (Bitmap.PixelFormat() == ie24RGB) return reinterpret_cast<const TRGB*>(Bitmap.ScanLine(y));
    converted.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) converted[static_cast<std::size_t>(x)] = Bitmap.GetPixels(x, y);
    return converted.data();
  };
  TRGB colours[2];
  int found = 0;
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const TRGB* pixels = row(y);
    for (int x = 0; x < width; ++x) {
      const TRGB c = pixels[x];
      if ((found > 0 && c == colours[0]) || (found > 1 && c == colours[1])) continue;
      if (found == 2) return nullptr;
      colours[found++] = c;
    }
  }
  if (found != 2) return nullptr;
  if (GrayOf(colours[1]) < GrayOf(colours[0])) std::swap(colours[0], colours[1]);
  auto result = std::make_unique<TIEBitmap>();
  if (!result->Allocate(width, Bitmap.Height(), ie1g)) return nullptr;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width + 7) / 8);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const TRGB* pixels = row(y);
    std::fill(bits.begin(), bits.end(), 0);
    for (int x = 0; x < width; ++x)
      if (pixels[x] == colours[1]) bits[static_cast<std::size_t>(x) >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    std::memcpy(result->ScanLine(y), bits.data(), bits.size());
  }
  result->Changed();
  // A 1-bit buffer sizes no palette of its own: it takes one over.
  TIEBitmap holder(1, 1, ie8p);
  holder.SetPalette(0, colours[0]);
  holder.SetPalette(1, colours[1]);
  holder.SetPaletteUsed(2);
  holder.CopyPaletteTo(*result);
  return result;
}

void InvertBits(TIEBitmap& Bitmap)
{
  for (int y = 0; y < Bitmap.Height(); ++y) {
    std::uint8_t* row = Bitmap.ScanLine(y);
    for (std::int64_t i = 0; i < Bitmap.RowLen(); ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
  }
  Bitmap.Changed();
}

namespace {

TRGB ReadPixel(const std::uint8_t* Row, int Bits, int x, const TRGB* Palette, int PaletteCount)
{
  int index;
  switch (Bits) {
    case 24: return reinterpret_cast<const TRGB*>(Row)[x];
    case 1: index = Row[x >> 3] >> (7 - (x & 7)) & 1; break;
    case 4: index = x % 2 == 0 ? Row[x >> 1] >> 4 : Row[x >> 1] & 15; break;
    default: index = Row[x]; break;
  }
  if (index < PaletteCount && Palette) return Palette[index];
  // Without a palette an index reads as a gray level of its depth.
  const auto level = static_cast<std::uint8_t>(Bits == 1 ? index * 255 : Bits == 4 ? index * 17 : index);
  return {level, level, level};
}

}  // namespace

int ConvertRowBitDepth(const std::uint8_t* Src, int SrcBits, std::uint8_t* Dst, int DstBits, int Width,
                       const TRGB* Palette, int PaletteCount, const TIEQuantizer* Quantizer)
{
  const auto known = [](int b) { return b == 1 || b == 4 || b == 8 || b == 24; };
  if (!known(SrcBits) || !known(DstBits) || Width <= 0) return 0;
  const int length = static_cast<int>((std::int64_t{Width} * DstBits + 7) / 8);
  if (DstBits < 24) std::memset(Dst, 0, static_cast<std::size_t>(length));
  for (int x = 0; x < Width; ++x) {
    const TRGB c = ReadPixel(Src, SrcBits, x, Palette, PaletteCount);
    if (DstBits == 24) {
      reinterpret_cast<TRGB*>(Dst)[x] = c;
      continue;
    }
    int index;
    if (DstBits == 1)
      index = GrayOf(c) >= 128 ? 1 : 0;
    else if (Quantizer && SrcBits == 24)
      index = Quantizer->GetRGBIndex(c);
    else
      index = std::max(NearestPaletteIndex(Palette, PaletteCount, c), 0);
    if (DstBits == 1)
      Dst[x >> 3] = static_cast<std::uint8_t>(Dst[x >> 3] | index << (7 - (x & 7)));
    else if (DstBits == 4)
      Dst[x >> 1] = static_cast<std::uint8_t>(Dst[x >> 1] | (index & 15) << (x % 2 == 0 ? 4 : 0));
    else
      Dst[x] = static_cast<std::uint8_t>(index);
  }
  return length;
}

int NearestPaletteIndex(const TRGB* Palette, int Count, TRGB Color)
{
  int best = -1, bestDistance = 0;
  for (int i = 0; i < Count && Palette; ++i) {
    const int d = std::abs(Palette[i].r - Color.r) + std::abs(Palette[i].g - Color.g) + std::abs(Palette[i].b - Color.b);
    if (best < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

}  // namespace imaging
