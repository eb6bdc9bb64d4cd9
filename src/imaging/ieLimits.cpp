#include "imaging/ieLimits.h"

namespace imaging {
namespace {

bool FitsPixels(std::uint64_t Width, std::uint64_t Height, std::uint64_t Limit)
{
  // The division keeps the product from wrapping past 64 bits.
  return Width > 0 && Height > 0 && Width <= Limit && Height <= Limit / Width;
}

}  // namespace

bool FitsDecodeLimit(std::uint64_t Width, std::uint64_t Height) { return FitsPixels(Width, Height, kMaxDecodePixels); }

bool FitsCanvasLimit(std::uint64_t Width, std::uint64_t Height) { return FitsPixels(Width, Height, kMaxCanvasPixels); }

}  // namespace imaging
