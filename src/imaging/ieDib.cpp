#include "imaging/ieDib.h"

#include "imaging/ieLimits.h"

namespace imaging {

bool TIEDibbitmap::AllocateBits(std::uint32_t BmpWidth, std::uint32_t BmpHeight, std::uint32_t BmpBitCount)
{
  if (BmpWidth == 0 || BmpHeight == 0 || (BmpBitCount != 1 && BmpBitCount != 24) || !FitsCanvasLimit(BmpWidth, BmpHeight))
    return false;
  FreeBits();
  FWidth = BmpWidth;
  FHeight = BmpHeight;
  FBitCount = BmpBitCount;
  FRowLen = static_cast<std::uint32_t>((std::uint64_t{BmpWidth} * BmpBitCount + 31) / 32 * 4);
  FBits.assign(std::size_t{FRowLen} * FHeight, 0);
  return true;
}

void TIEDibbitmap::FreeBits()
{
  FBits = {};
  FWidth = FHeight = FBitCount = 0;
}

bool TIEDibbitmap::Allocate(int ImageWidth, int ImageHeight, TIEPixelFormat ImagePixelFormat)
{
  if ((ImagePixelFormat != ie1g && ImagePixelFormat != ie24RGB) || ImageWidth <= 0 || ImageHeight <= 0) return false;
  return AllocateBits(static_cast<std::uint32_t>(ImageWidth), static_cast<std::uint32_t>(ImageHeight),
                      ImagePixelFormat == ie1g ? 1 : 24);
}

void TIEDibbitmap::Assign(const TIEDibbitmap& Source)
{
  if (&Source == this || !AllocateBits(Source.FWidth, Source.FHeight, Source.FBitCount)) return;
  FBits = Source.FBits;
}

void TIEDibbitmap::SetWidth(int) { throw EIEException(u"Cannot resize TIEDibBitmap"); }
void TIEDibbitmap::SetHeight(int) { throw EIEException(u"Cannot resize TIEDibBitmap"); }

}  // namespace imaging
