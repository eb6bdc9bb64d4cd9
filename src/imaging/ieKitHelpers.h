#pragma once
// Small helpers the codecs lean on: two-colour reduction, bit inversion, row
// bit-depth conversion and the nearest palette entry.
#include <cstdint>
#include <memory>

#include "imaging/ieTypes.h"

namespace imaging {

class TIEBitmap;
class TIEQuantizer;

// A 1-bit copy when Bitmap holds exactly two colours: the darker one (by the
// global gray weights) becomes 0, the other 1, and they are its palette.
// None otherwise.
std::unique_ptr<TIEBitmap> ReduceToTwoColors(TIEBitmap& Bitmap);

// The byte with its bit order reversed (fill order 2 of TIFF strips).
constexpr std::uint8_t ReversedBits(std::uint8_t b)
{
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Inverts every bit of every row.
void InvertBits(TIEBitmap& Bitmap);

// Converts Width pixels from SrcBits to DstBits (each 1, 4, 8 or 24) through
// Palette (indexed input, and indexed output without a quantizer) or, from 24
// bits to 4 or 8, Quantizer. 4-bit output puts the first pixel in the high
// nibble. Answers the output row's byte length; 0 for unknown depths.
int ConvertRowBitDepth(const std::uint8_t* Src, int SrcBits, std::uint8_t* Dst, int DstBits, int Width,
                       const TRGB* Palette, int PaletteCount, const TIEQuantizer* Quantizer);

// The first entry with the smallest sum of absolute channel differences; -1 for none.
int NearestPaletteIndex(const TRGB* Palette, int Count, TRGB Color);

}  // namespace imaging
