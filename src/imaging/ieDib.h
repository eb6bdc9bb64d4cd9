#pragma once
// TIEDibbitmap: a fixed-size 1- or 24-bit pixel block laid out as a bottom-up
// device-independent bitmap (rows of whole 32-bit words, 24-bit pixels blue,
// green, red; 1-bit pixels most significant bit first, 1 = white). There is
// no device context here: the block is only pixels.
#include <cstdint>
#include <vector>

#include "Common/xException.h"
#include "imaging/ieTypes.h"

namespace imaging {

class EIEException : public qvx::Exception {
public:
  using Exception::Exception;
};

class TIEDibbitmap {
public:
  // False for a zero side, a bit count other than 1 and 24 or a size beyond
  // the canvas limit; the current block then stays.
  bool AllocateBits(std::uint32_t BmpWidth, std::uint32_t BmpHeight, std::uint32_t BmpBitCount);
  // Frees the block; Rowlen keeps its value.
  void FreeBits();
  // ie1g and ie24RGB only.
  bool Allocate(int ImageWidth, int ImageHeight, TIEPixelFormat ImagePixelFormat);
  void Assign(const TIEDibbitmap& Source);

  std::uint32_t Width() const { return FWidth; }
  std::uint32_t Height() const { return FHeight; }
  std::uint32_t BitCount() const { return FBitCount; }
  std::uint32_t Rowlen() const { return FRowLen; }
  std::uint8_t* Bits() { return FBits.empty() ? nullptr : FBits.data(); }
  TIEPixelFormat PixelFormat() const { return FBitCount == 1 ? ie1g : FBitCount == 24 ? ie24RGB : ienull; }
  // Row Row, bottom-up; no range check.
  std::uint8_t* ScanLine(int Row) { return FBits.data() + (std::int64_t{FHeight} - Row - 1) * FRowLen; }
  // The size is fixed at allocation.
  [[noreturn]] void SetWidth(int);
  [[noreturn]] void SetHeight(int);
  TRGB GetPalette(int) const { return {}; }

private:
  std::uint32_t FWidth = 0, FHeight = 0, FBitCount = 0, FRowLen = 0;
  std::vector<std::uint8_t> FBits;
};

}  // namespace imaging
