// TIEMask and the masked copies between image buffers.
#include "imaging/ieMask.h"

#include <algorithm>
#include <cstring>

#include "imaging/ieBitmap.h"
#include "imaging/ieLimits.h"

namespace imaging {

std::uint8_t* TIEMask::Bits()
{
  if (FBits.empty() && FRowlen > 0 && FHeight > 0) FBits.assign(static_cast<std::size_t>(FRowlen * FHeight), 0);
  return FBits.data();
}

void TIEMask::AllocateBits(int Width, int Height, int BitsPerPixel)
{
  FBits = {};
  EmptyRect();
  FFull = false;
  const bool fits = (BitsPerPixel == 1 || BitsPerPixel == 8) && FitsCanvasLimit(static_cast<std::uint64_t>(std::max(Width, 0)),
                                                                                 static_cast<std::uint64_t>(std::max(Height, 0)));
  FWidth = fits ? Width : 0;
  FHeight = fits ? Height : 0;
  FBitsPerPixel = fits ? BitsPerPixel : 0;
  FRowlen = (std::int64_t{FWidth} * FBitsPerPixel + 31) / 32 * 4;
}

void TIEMask::FreeBits()
{
  FBits = {};
  FWidth = FHeight = FBitsPerPixel = 0;
  FRowlen = 0;
}

std::uint8_t* TIEMask::ScanLine(int Row) { return Bits() + (FHeight - Row - 1) * FRowlen; }

void TIEMask::Grow(int x, int y)
{
  X1 = std::max(std::min(X1, x), 0);
  X2 = std::min(std::max(X2, x), FWidth - 1);
  Y1 = std::max(std::min(Y1, y), 0);
  Y2 = std::min(std::max(Y2, y), FHeight - 1);
}

void TIEMask::SetPixel(int x, int y, int Alpha)
{
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight || (FBitsPerPixel != 1 && FBitsPerPixel != 8)) return;
  std::uint8_t* row = ScanLine(y);
  if (Alpha != 0) Grow(x, y);
  if (FFull && FBitsPerPixel == 8) FFull = Alpha == 255;
  if (FBitsPerPixel == 8) {
    row[x] = static_cast<std::uint8_t>(Alpha);
    return;
  }
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
  row[x >> 3] = Alpha != 0 ? static_cast<std::uint8_t>(row[x >> 3] | bit) : static_cast<std::uint8_t>(row[x >> 3] & ~bit);
}

int TIEMask::GetPixel(int x, int y)
{
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
  const std::uint8_t* row = ScanLine(y);
  if (FBitsPerPixel == 8) return row[x];
  if (FBitsPerPixel == 1) return row[x >> 3] & (0x80 >> (x & 7));
  return 0;
}

bool TIEMask::IsPointInside(int x, int y) { return Allocated() && GetPixel(x, y) != 0; }

void TIEMask::Fill(int Alpha)
{
  std::uint8_t* bits = Bits();
  if (bits) std::memset(bits, Alpha & 0xFF, FBits.size());
  FFull = FBitsPerPixel == 1 || (Alpha & 0xFF) == 255;
}

void TIEMask::Resize(int NewWidth, int NewHeight)
{
  if (NewWidth == FWidth && NewHeight == FHeight) return;
  NewWidth = std::max(NewWidth, 0);
  NewHeight = std::max(NewHeight, 0);
  if (!FitsCanvasLimit(static_cast<std::uint64_t>(NewWidth), static_cast<std::uint64_t>(NewHeight))) NewWidth = NewHeight = 0;
  const std::int64_t newRowlen = (std::int64_t{NewWidth} * FBitsPerPixel + 31) / 32 * 4;
  if (Allocated()) {
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(newRowlen * NewHeight), 0);
    const auto bytes = static_cast<std::size_t>(std::min(FRowlen, newRowlen));
    for (int r = 0; r < std::min(FHeight, NewHeight); ++r)
      std::memcpy(bits.data() + (NewHeight - r - 1) * newRowlen, ScanLine(r), bytes);
    FBits = std::move(bits);
  }
  FRowlen = newRowlen;
  FWidth = NewWidth;
  FHeight = NewHeight;
  if (!IsEmpty()) {
    X1 = std::min(X1, FWidth - 1), X2 = std::min(X2, FWidth - 1);
    Y1 = std::min(Y1, FHeight - 1), Y2 = std::min(Y2, FHeight - 1);
  }
}

void TIEMask::SyncRect()
{
  Bits();
  EmptyRect();
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x)
      if (IsSet(x, y)) Grow(x, y);
}

void TIEMask::SyncFull()
{
  Bits();
  FFull = false;
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* row = ScanLine(y);
    const int whole = FBitsPerPixel == 1 ? FWidth / 8 : FWidth;
    if (std::any_of(row, row + whole, [](std::uint8_t b) { return b != 255; })) return;
    if (FBitsPerPixel == 1)
      for (int x = whole * 8; x < FWidth; ++x)
        if (!IsSet(x, y)) return;
  }
  FFull = FBitsPerPixel == 1 || FBitsPerPixel == 8;
}

bool TIEMask::Area(TIEBitmap& Dest, TIEBitmap& Source, bool SrcOnlyMask, int& XE, int& YE) const
{
  XE = X2;
  YE = Y2;
  if (IsEmpty()) return false;
  if (SrcOnlyMask) {
    XE = std::min(X1 + std::min(X2 - X1, Source.Width() - 1), Dest.Width() - 1);
    YE = std::min(Y1 + std::min(Y2 - Y1, Source.Height() - 1), Dest.Height() - 1);
  }
  return !(XE < X1 && YE < Y1);
}

namespace {

// d + floor((s - d) x m / 256): stays between s and d.
std::uint8_t Weighted(int d, int s, int m) { return static_cast<std::uint8_t>(d + ((s - d) * m >> 8)); }

}  // namespace

void TIEMask::CopyIEBitmap(TIEBitmap& Dest, TIEBitmap& Source, bool DstOnlyMask, bool SrcOnlyMask, bool UseAlphaChannel)
{
  Bits();
  int xe, ye;
  if (!Area(Dest, Source, SrcOnlyMask, xe, ye)) return;
  const int dx = DstOnlyMask ? X1 : 0, dy = DstOnlyMask ? Y1 : 0;
  const int sx = SrcOnlyMask ? X1 : 0, sy = SrcOnlyMask ? Y1 : 0;
  const TIEPixelFormat format = Dest.PixelFormat();
  const bool same = format == Source.PixelFormat() && format != ienull;
  const int pixelBytes = Dest.BitCount() / 8;
  for (int y = Y1; y <= ye && same; ++y) {
    if (y - dy < 0 || y - dy >= Dest.Height() || y - sy < 0 || y - sy >= Source.Height()) continue;
    for (int x = X1; x <= xe; ++x) {
      const int m = GetPixel(x, y);
      if (m == 0 || x - dx < 0 || x - dx >= Dest.Width() || x - sx < 0 || x - sx >= Source.Width()) continue;
      if (format == ie1g) {
        Dest.SetPixel1g(x - dx, y - dy, Source.GetPixel1g(x - sx, y - sy));
        continue;
      }
      // Source and destination may be file-stored: take the source pixel first.
      std::uint8_t s[8];
      std::memcpy(s, Source.ScanLine(y - sy) + std::int64_t{x - sx} * pixelBytes, static_cast<std::size_t>(pixelBytes));
      std::uint8_t* d = Dest.ScanLine(y - dy) + std::int64_t{x - dx} * pixelBytes;
      if (FBitsPerPixel == 1) {
        std::memcpy(d, s, static_cast<std::size_t>(pixelBytes));
      } else if (format == ie24RGB || format == ie8g || format == ie8p) {
        for (int c = 0; c < pixelBytes; ++c) d[c] = Weighted(d[c], s[c], m);
      }
    }
  }
  if (UseAlphaChannel && (Dest.HasAlphaChannel() || Source.HasAlphaChannel()))
    CopyIEBitmapAlpha(Dest, Source, DstOnlyMask, SrcOnlyMask);
}

void TIEMask::CopyIEBitmapAlpha(TIEBitmap& Dest, TIEBitmap& Source, bool DstOnlyMask, bool SrcOnlyMask)
{
  Bits();
  int xe, ye;
  if (!Area(Dest, Source, SrcOnlyMask, xe, ye)) return;
  const int dx = DstOnlyMask ? X1 : 0, dy = DstOnlyMask ? Y1 : 0;
  const int sx = SrcOnlyMask ? X1 : 0, sy = SrcOnlyMask ? Y1 : 0;
  TIEBitmap& dest = Dest.AlphaChannel();
  TIEBitmap* source = Source.AlphaChannelOpt();
  for (int y = Y1; y <= ye; ++y) {
    if (y - dy < 0 || y - dy >= dest.Height()) continue;
    for (int x = X1; x <= xe; ++x) {
      if (x - dx < 0 || x - dx >= dest.Width()) continue;
      const bool inSource = x - sx >= 0 && x - sx < Source.Width() && y - sy >= 0 && y - sy < Source.Height();
      const int a = source && inSource ? source->GetPixel8(x - sx, y - sy) : 255;
      const int m = GetPixel(x, y);
      const int value = m == 0 ? 0 : FBitsPerPixel == 1 ? a : std::min(a, m);
      dest.ScanLine(y - dy)[x - dx] = static_cast<std::uint8_t>(value);
    }
  }
  dest.SetFull(false);
}

void CopyMaskToAlphaChannel(TIEMask& Mask, TIEBitmap& Bitmap)
{
  TIEBitmap& alpha = Bitmap.AlphaChannel();
  const int width = std::min(Mask.Width(), alpha.Width()), height = std::min(Mask.Height(), alpha.Height());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = alpha.ScanLine(y);
    for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(Mask.GetPixel(x, y));
  }
}

}  // namespace imaging
