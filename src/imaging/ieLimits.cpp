#include "imaging/ieLimits.h"

#include <algorithm>

#include "Common/xWorkBudget.h"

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

bool FitsDataLimit(std::uint64_t Width, std::uint64_t Height, std::uint64_t DataBytes)
{
  // Past this many bytes the data may describe a picture as large as the
  // decode limit (and the product cannot wrap).
  const bool ample = DataBytes >= kMaxDecodePixels / kMaxPixelsPerDataByte;
  const std::uint64_t described = ample ? kMaxDecodePixels : DataBytes * kMaxPixelsPerDataByte + kPixelAllowance;
  return FitsPixels(Width, Height, std::min(described, kMaxDecodePixels));
}

bool AdmitPicture(std::uint64_t Width, std::uint64_t Height, std::uint64_t DataBytes, int BitsPerPixel)
{
  if (!FitsDataLimit(Width, Height, DataBytes)) return false;
  // Within the decode limit the product cannot wrap.
  const std::uint64_t bits = static_cast<std::uint64_t>(std::max(BitsPerPixel, 1));
  try {
    qvx::ChargeWork((Width * bits + 7) / 8 * Height);
  } catch (const qvx::EWorkBudgetExceeded&) {
    return false;
  }
  return true;
}

}  // namespace imaging
