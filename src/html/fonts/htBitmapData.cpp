/*
 * Holds an image as rows of raw samples and changes it in place or through a temporary bitmap that
 * Take moves in. Data enters through SetData or LoadfromDIB, and Convertto32 brings the supported
 * depths to the 32-bit form that masking works on. Width, height, depth, stride and the byte
 * buffer must change together, since GetScanLine derives row addresses from them. Operations tend
 * to return silently on a depth they do not handle, so callers here check FBits again after a
 * conversion. BoxBlur works apart from the class, on bare 32-bit pixels.
 */
#include "html/fonts/htBitmapData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Common/xByteOrder.h"
#include "Common/xUnicode.h"

namespace html {

using qvx::GetLE16;
using qvx::GetLE32;
using qvx::SetLE32;

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// The first byte lands in the low bits, so 01 02 03 reads as 0x030201. The top byte stays zero; a
// caller that needs alpha must add it.
std::uint32_t Get24(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16); }

void Set24(std::uint8_t* p, std::uint32_t v)
{
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}

// A colour conversion that reuses its last answer: runs of equal pixels are common.
template <class F>
class TLastValueCache {
public:
  // The conversion must depend on its argument alone, because a repeated input gets the stored
  // answer without a new call.
  explicit TLastValueCache(F convert) : FConvert(std::move(convert)) {}
  std::uint32_t operator()(std::uint32_t in)
  {
    if (!FValid || in != FIn) {
      FIn = in;
      FOut = FConvert(in);
      FValid = true;
    }
    return FOut;
  }

private:
  F FConvert;
  // Needed because FIn starts at 0, which is also a possible pixel: without the flag a leading 0
  // would return the initial FOut unconverted.
  bool FValid = false;
  std::uint32_t FIn = 0;
  std::uint32_t FOut = 0;
};

// A 5-bit channel widened to 8 bits.
std::uint32_t Widen5(std::uint32_t x) { return (x * 527 + 23) >> 6; }

// Ignores the top bit and leaves alpha at zero: 0x7C00 has red 31, which widens to 255, and gives
// 0xFF0000.
std::uint32_t Rgb555(std::uint16_t v)
{
  return (Widen5((v >> 10) & 31) << 16) | (Widen5((v >> 5) & 31) << 8) | Widen5(v & 31);
}

// Widens before multiplying, so large bitmaps do not overflow int. Neither argument may be
// negative. With a row number as height it gives that row's offset.
std::size_t Area(int stride, int height) { return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height); }

}  // namespace

std::uint32_t THtColorSpace::ConvertFloat(double a, double b, double c, double) const
{
  // Rounds to the nearest step, so 0.5 gives 128. The mask wraps instead of clamping, so
  // components must already lie in 0..1: 1.01 would give 2.
  const auto channel = [](double v) { return static_cast<std::uint32_t>(std::trunc(v * 255 + 0.5)) & 0xFF; };
  return channel(a) | (channel(b) << 8) | (channel(c) << 16) | kOpaque;
}

// Returning false sends Convertto32 to its lookup table.
bool THtColorSpace::Convert8to32(const std::uint8_t*, std::uint8_t*, int, int, int) const { return false; }

THtBitmapData::THtBitmapData(int AWidth, int AHeight, int ABits) { Reset(AWidth, AHeight, ABits); }

// Works in 64 bits so that the length check sees the true size. Ten pixels of 24 bits take 30
// bytes and get a stride of 32; nine pixels of 1 bit take 2 bytes and get 4.
int THtBitmapData::CalcStride(int AWidth, int ABits)
{
  QVX_ASSERT(ABits >= 1 && ABits <= 48, "Bits per pixel out of range");
  QVX_ASSERT(AWidth >= 0, "Negative bitmap width");
  const std::int64_t bytes = (static_cast<std::int64_t>(AWidth) * ABits + 7) / 8;
  const std::int64_t stride = (bytes + 3) & ~std::int64_t{3};
  QVX_ASSERT(stride <= INT_MAX, "Bitmap row too long");
  return static_cast<int>(stride);
}

void THtBitmapData::Reset(int AWidth, int AHeight, int ABits)
{
  QVX_ASSERT(AHeight >= 0, "Negative bitmap height");
  FStride = CalcStride(AWidth, ABits);
  FWidth = AWidth;
  FHeight = AHeight;
  FBits = ABits;
  // The zero fill matters: Resize just ORs set bits into its fresh result.
  FData.assign(Area(FStride, FHeight), 0);
}

// Moves the pixels out of the other bitmap, which must not be used as an image afterwards. IsClear
// is not taken over, so this object keeps its own flag.
void THtBitmapData::Take(THtBitmapData& other)
{
  FWidth = other.FWidth;
  FHeight = other.FHeight;
  FBits = other.FBits;
  FStride = other.FStride;
  FData = std::move(other.FData);
}

void THtBitmapData::SetWidth(int AWidth)
{
  FStride = CalcStride(AWidth, FBits);
  FWidth = AWidth;
  FData.resize(Area(FStride, FHeight));
}

void THtBitmapData::SetHeight(int AHeight)
{
  QVX_ASSERT(AHeight >= 0, "Negative bitmap height");
  FHeight = AHeight;
  // The stride does not depend on the height, so existing rows stay in place and rows are added or
  // cut at the bottom.
  FData.resize(Area(FStride, FHeight));
}

void THtBitmapData::SetData(TBytes AData, int AWidth, int AHeight, int ABits)
{
  QVX_ASSERT(ABits > 0 && ABits <= 48, "Bits per pixel out of range");
  QVX_ASSERT(AWidth > 0 && AHeight > 0, "Empty bitmap data");
  const std::int64_t packed = (static_cast<std::int64_t>(AWidth) * ABits + 7) / 8;
  std::int64_t sourceStride = static_cast<std::int64_t>(AData.size()) / AHeight;
  // Guards against surplus data that would inflate the row length: a 2 × 2 bitmap of 24 bits with
  // 100 bytes gives 50 per row, above the limit of 8, so the packed 6 is used. 48-bit rows also
  // come here, having 6 bytes a pixel.
  if (sourceStride > 4 * static_cast<std::int64_t>(AWidth)) sourceStride = packed;
  QVX_ASSERT(sourceStride > 0, "Bitmap data without rows");
  QVX_ASSERT(static_cast<std::int64_t>(AData.size()) >= sourceStride * AHeight, "Bitmap data too short");
  const int stride = CalcStride(AWidth, ABits);
  // Equal strides allow the buffer to be taken over without copying rows.
  if (sourceStride == stride) {
    FData = std::move(AData);
  } else {
    FData.assign(Area(stride, AHeight), 0);
    // The shorter of the two lengths keeps both buffers within bounds. Ten pixels of 24 bits
    // arriving as 30-byte rows go into 32-byte rows, with two zero bytes of padding each.
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(sourceStride, stride));
    for (int y = 0; y < AHeight; ++y)
      std::copy_n(AData.data() + y * sourceStride, count, FData.data() + Area(stride, y));
  }
  // Trims what the division above left over: 14 bytes for three rows of 4 become 12.
  FData.resize(Area(stride, AHeight));
  FWidth = AWidth;
  FHeight = AHeight;
  FBits = ABits;
  FStride = stride;
}

std::uint8_t* THtBitmapData::GetScanLine(int Index)
{
  QVX_ASSERT(Index >= 0 && Index < FHeight, "Scan line out of range");
  // The pointer holds until the buffer is replaced or resized, so it must be fetched again after a
  // conversion.
  return FData.data() + Area(FStride, Index);
}

const std::uint8_t* THtBitmapData::GetScanLine(int Index) const
{
  QVX_ASSERT(Index >= 0 && Index < FHeight, "Scan line out of range");
  return FData.data() + Area(FStride, Index);
}

std::uint32_t THtBitmapData::GetPixel(int X, int Y) const
{
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  const std::uint8_t* row = GetScanLine(Y);
  switch (FBits) {
    // The leftmost pixel is the top bit: X = 10 reads bit 5 of byte 1.
    case 1: return (row[X >> 3] >> (7 - (X & 7))) & 1;
    case 8: return row[X];
    case 24: return Get24(row + 3 * X);
    case 32: return GetLE32(row + 4 * X);
    default: return 0;
  }
}

void THtBitmapData::SetPixel(int X, int Y, std::uint32_t Value)
{
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  std::uint8_t* row = GetScanLine(Y);
  switch (FBits) {
    case 1: {
      const auto bit = static_cast<std::uint8_t>(0x80 >> (X & 7));
      // A nonzero value of whatever size sets the bit, and the other seven pixels in the byte are
      // kept.
      row[X >> 3] = static_cast<std::uint8_t>(Value ? row[X >> 3] | bit : row[X >> 3] & ~bit);
      break;
    }
    case 8: row[X] = static_cast<std::uint8_t>(Value); break;
    case 24: Set24(row + 3 * X, Value); break;
    case 32: SetLE32(row + 4 * X, Value); break;
    default: break;
  }
}

// Fills the whole buffer, row padding included. Depths other than 1, 8 and 32 are left unchanged.
void THtBitmapData::Clear(std::uint32_t AColor)
{
  switch (FBits) {
    case 1: std::fill(FData.begin(), FData.end(), AColor ? 0xFF : 0); break;
    case 8: std::fill(FData.begin(), FData.end(), static_cast<std::uint8_t>(AColor)); break;
    case 32:
      for (std::size_t i = 0; i + 4 <= FData.size(); i += 4) SetLE32(FData.data() + i, AColor);
      break;
    default: break;
  }
}

TBytes THtBitmapData::WidenToBytes() const
{
  // The result has no row padding: pixel (x, y) is at y × width + x, which LoadfromDIB and
  // ApplyMask rely on.
  TBytes out(static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight));
  std::uint8_t* dest = out.data();
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* row = GetScanLine(y);
    for (int x = 0; x < FWidth; ++x) {
      switch (FBits) {
        case 1: *dest++ = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 2: *dest++ = (row[x >> 2] >> (2 * (x & 3))) & 3; break;
        default: *dest++ = (row[x >> 1] >> (4 * (x & 1))) & 15; break;
      }
    }
  }
  return out;
}

// Rewrites the pixels as 32 bits, in place when they already have that depth and otherwise through
// a new buffer. Small depths go through a table, so the colour space is asked once per possible
// value; larger depths are converted pixel by pixel with the last answer cached. Without a colour
// space the alpha is set to opaque, except that 32-bit data stays as it is.
void THtBitmapData::Convertto32(const THtColorSpace* AColorSpace)
{
  // An identity space is treated as none. The lambda below dereferences the pointer, so convert
  // may be called only where space has been checked.
  const THtColorSpace* space = AColorSpace && !AColorSpace->IsIdentity() ? AColorSpace : nullptr;
  TLastValueCache convert([space](std::uint32_t c) { return space->ConvertColor(c); });
  if (FBits == 32) {
    if (space)
      for (std::size_t i = 0; i + 4 <= FData.size(); i += 4) SetLE32(FData.data() + i, convert(GetLE32(FData.data() + i)));
    return;
  }
  // Other depths leave the bitmap as it was, which callers detect by looking at FBits.
  if (FBits != 1 && FBits != 2 && FBits != 4 && FBits != 8 && FBits != 16 && FBits != 24 && FBits != 48) return;
  // Four bytes a pixel is already a multiple of 4, so these rows need no padding.
  TBytes dest(Area(4 * FWidth, FHeight));
  std::uint8_t* out = dest.data();
  const auto put = [&out](std::uint32_t v) {
    SetLE32(out, v);
    out += 4;
  };
  if (FBits <= 4) {
    std::uint32_t table[16];
    for (std::uint32_t n = 0; n < 16; ++n) table[n] = space ? space->ConvertColor(n) : n * 0x010101u | kOpaque;
    // With one bit, 1 has to mean full white; the general formula would give the near-black
    // 0x010101.
    if (FBits == 1) {
      table[0] = space ? space->ConvertColor(0) : kOpaque;
      table[1] = space ? space->ConvertColor(1) : 0xFFFFFFFFu;
    }
    for (std::uint8_t index : WidenToBytes()) put(table[index]);
  } else if (FBits == 8) {
    // A colour space may fill dest itself. If it declines, out still points at the start and the
    // table loop writes all pixels.
    if (!space || !space->Convert8to32(FData.data(), dest.data(), FWidth, FHeight, FStride)) {
      std::uint32_t table[256];
      // The sample is repeated in all four bytes for the colour space, so 0x80 is passed as
      // 0x80808080; without one it becomes the opaque grey 0xFF808080.
      for (std::uint32_t v = 0; v < 256; ++v) table[v] = space ? space->ConvertColor(v * 0x01010101u) : v * 0x010101u | kOpaque;
      for (int y = 0; y < FHeight; ++y) {
        const std::uint8_t* row = GetScanLine(y);
        for (int x = 0; x < FWidth; ++x) put(table[row[x]]);
      }
    }
  } else {
    for (int y = 0; y < FHeight; ++y) {
      const std::uint8_t* row = GetScanLine(y);
      for (int x = 0; x < FWidth; ++x) {
        std::uint32_t value;
        if (FBits == 16) {
          const std::uint8_t* p = row + 2 * x;
          if (space && space->InComponentCount() == 4)
            value = static_cast<std::uint32_t>(p[0] & 15) << 24 | static_cast<std::uint32_t>(p[0] >> 4) << 16 |
                    static_cast<std::uint32_t>(p[1] & 15) << 8 | static_cast<std::uint32_t>(p[1] >> 4);
          else
            value = Rgb555(GetLE16(p));
        } else if (FBits == 24) {
          value = Get24(row + 3 * x);
        } else {
          // The high byte of each little-endian 16-bit sample.
          const std::uint8_t* p = row + 6 * x;
          value = p[1] | (p[3] << 8) | (static_cast<std::uint32_t>(p[5]) << 16);
        }
        // A colour from the space keeps whatever alpha the space returned; a plain value gets the
        // opaque one.
        put(space ? convert(value) : value | kOpaque);
      }
    }
  }
  // Depth and stride change last because GetScanLine needed the old ones during the loops.
  FData = std::move(dest);
  FBits = 32;
  FStride = 4 * FWidth;
}

// Swaps the first and third byte of each pixel, so a second call restores the original order.
// Alpha stays as it is.
void THtBitmapData::BGRtoRGB()
{
  if (FBits != 24 && FBits != 32) return;
  const int step = FBits / 8;
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* row = GetScanLine(y);
    for (int x = 0; x < FWidth; ++x) std::swap(row[step * x], row[step * x + 2]);
  }
}

std::uint32_t CMYKtoRGBColor(std::uint32_t CMYK)
{
  // The colours of the sixteen corners of the CMYK cube, C the highest index bit.
  static constexpr double kCorners[16][3] = {
      {1, 1, 1},                {0.1373, 0.1216, 0.1255}, {1, 0.9490, 0},           {0.1098, 0.1020, 0},
      {0.9255, 0, 0.5490},      {0.1412, 0, 0},           {0.9294, 0.1098, 0.1412}, {0.1333, 0, 0},
      {0, 0.6784, 0.9373},      {0, 0.0588, 0.1412},      {0, 0.6510, 0.3137},      {0, 0.0745, 0},
      {0.1804, 0.1922, 0.5725}, {0, 0, 0.0078},           {0.2118, 0.2119, 0.2235}, {0, 0, 0}};
  // Each corner counts by the product of v where its bit is set and 1 - v where it is not, and the
  // sixteen weights sum to 1. For 0x000000FF, full C alone, corner 8 has weight 1 and the result
  // is 0xFF00ACEF.
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = ((CMYK >> (8 * i)) & 0xFF) / 255.0;  // C, M, Y, K
  double rgb[3] = {0, 0, 0};
  for (int corner = 0; corner < 16; ++corner) {
    double weight = 1;
    for (int i = 0; i < 4; ++i) weight *= (corner >> (3 - i)) & 1 ? v[i] : 1 - v[i];
    for (int c = 0; c < 3; ++c) rgb[c] += weight * kCorners[corner][c];
  }
  // The limit catches sums that rounding lifts just above 1; the fraction is cut off, so 172.99
  // becomes 172.
  const auto channel = [](double x) { return static_cast<std::uint32_t>(std::min(x, 1.0) * 255); };
  return kOpaque | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
}

void THtBitmapData::CMYKtoRGBA()
{
  // Expects C, M, Y, K in memory order. The K byte is replaced by an opaque alpha, so the call
  // must not be repeated on the same data.
  if (FBits != 32) return;
  TLastValueCache convert(CMYKtoRGBColor);
  for (std::size_t i = 0; i + 4 <= FData.size(); i += 4) SetLE32(FData.data() + i, convert(GetLE32(FData.data() + i)));
}

void THtBitmapData::InvertComponents()
{
  // Touches every byte, so 32-bit alpha and row padding are inverted too.
  for (std::uint8_t& b : FData) b = static_cast<std::uint8_t>(~b);
}

void THtBitmapData::FlipVertical()
{
  // Whole strides are exchanged, which works for each depth; with an odd height the middle row
  // stays.
  for (int top = 0, bottom = FHeight - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(GetScanLine(top), GetScanLine(top) + FStride, GetScanLine(bottom));
}

void THtBitmapData::Crop(const qvx::TRect& CropRect)
{
  // Columns are cut at byte positions, so depths with several pixels in a byte are left uncropped.
  if (FBits % 8 != 0) return;
  const int left = std::clamp(CropRect.Left, 0, FWidth);
  // Clamping from left, not from 0, keeps the width from going negative: an inverted rectangle
  // gives an empty bitmap. On a width of 100, the range 80 to 130 becomes 80 to 100.
  const int right = std::clamp(CropRect.Right, left, FWidth);
  const int top = std::clamp(CropRect.Top, 0, FHeight);
  const int bottom = std::clamp(CropRect.Bottom, top, FHeight);
  THtBitmapData result(right - left, bottom - top, FBits);
  const auto count = static_cast<std::size_t>(right - left) * PixelBytes();
  for (int y = top; y < bottom; ++y)
    std::copy_n(GetScanLine(y) + static_cast<std::size_t>(left) * PixelBytes(), count, result.GetScanLine(y - top));
  Take(result);
}

// Picks one source pixel for each target pixel, without blending. The 32-bit path rounds the
// source position and the others cut it off: from 4 to 8 wide, target 3 lies at 1.5 and takes
// source 2 at 32 bits but source 1 otherwise. Unsupported depths keep their size, which ApplyMask
// checks for.
void THtBitmapData::Resize(int NewWidth, int NewHeight)
{
  if (NewWidth == FWidth && NewHeight == FHeight) return;
  if (FBits != 1 && FBits != 4 && FBits != 8 && FBits != 32) return;
  THtBitmapData result(NewWidth, NewHeight, FBits);
  if (FWidth > 0 && FHeight > 0) {
    const auto sourceIndex = [](int i, int from, int to) {
      // The product is formed in 64 bits, since index times size can exceed int.
      return static_cast<int>(static_cast<std::int64_t>(i) * from / to);
    };
    const float q = static_cast<float>(FWidth) / static_cast<float>(NewWidth);
    for (int y = 0; y < NewHeight; ++y) {
      std::uint8_t* dest = result.GetScanLine(y);
      if (FBits == 32) {
        const auto sy = static_cast<int>(
            std::min<long>(FHeight - 1, std::lrint(static_cast<double>(y) * FHeight / NewHeight)));
        const std::uint8_t* row = GetScanLine(sy);
        for (int x = 0; x < NewWidth; ++x) {
          // Rounding can run past the end, so the index is limited: from 4 to 8 wide, target 7
          // rounds 3.5 up to 4 and is held at 3.
          const auto sx = static_cast<int>(std::min<long>(FWidth - 1, std::lrint(static_cast<float>(x) * q)));
          std::copy_n(row + 4 * sx, 4, dest + 4 * x);
        }
        continue;
      }
      const std::uint8_t* row = GetScanLine(sourceIndex(y, FHeight, NewHeight));
      // Equal width and depth mean equal strides, so the packed row can be copied whole.
      if (FBits == 1 && NewWidth == FWidth) {
        std::copy_n(row, FStride, dest);
        continue;
      }
      for (int x = 0; x < NewWidth; ++x) {
        const int sx = sourceIndex(x, FWidth, NewWidth);
        if (FBits == 8) {
          dest[x] = row[sx];
        } else if (FBits == 1) {
          if ((row[sx >> 3] >> (7 - (sx & 7))) & 1) dest[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        } else {
          const int nibble = (row[sx >> 1] >> (sx & 1 ? 0 : 4)) & 15;
          dest[x >> 1] |= static_cast<std::uint8_t>(x & 1 ? nibble : nibble << 4);
        }
      }
    }
  }
  Take(result);
}

void THtBitmapData::ApplyMask(const THtBitmapData& AMask)
{
  // The copy leaves the caller's mask unscaled and also allows a bitmap to serve as its own mask,
  // since it is made before this one is converted.
  THtBitmapData mask = AMask;
  mask.Resize(FWidth, FHeight);
  if (FBits != 32) Convertto32();
  // A mask that could not be brought to this size changes nothing.
  if (FBits != 32 || mask.Width() != FWidth || mask.Height() != FHeight) return;
  if (mask.FBits == 2 || mask.FBits == 4) {
    mask.FData = mask.WidenToBytes();
    mask.FBits = 8;
    // The widened rows are unpadded, so the stride is the width itself and not what CalcStride
    // would give.
    mask.FStride = FWidth;
  }
  // Another mask depth writes no alpha, though this bitmap may already have become 32-bit.
  if (mask.FBits != 1 && mask.FBits != 8 && mask.FBits != 32) return;
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* row = GetScanLine(y);
    const std::uint8_t* m = mask.GetScanLine(y);
    for (int x = 0; x < FWidth; ++x) {
      std::uint8_t alpha;
      // In a 1-bit mask a set bit means transparent. An 8-bit mask gives the alpha directly, and a
      // 32-bit mask gives it through the first byte of each pixel.
      if (mask.FBits == 1)
        alpha = (m[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
      else if (mask.FBits == 8)
        alpha = m[x];
      else
        alpha = m[4 * x];
      row[4 * x + 3] = alpha;
    }
  }
}

void THtBitmapData::Convertto32Mask(const THtBitmapData& AMask)
{
  if (FBits != 24) {
    ApplyMask(AMask);
    return;
  }
  if (AMask.FBits != 1 && AMask.FBits != 8)
    throw EHtBitmapDataError(u"Mask bits " + qvx::IntToStr(AMask.FBits));
  // Working on a copy means that an exception on the way leaves this bitmap as it was. A wrong
  // mask depth is refused before that.
  THtBitmapData colours = *this;
  colours.Convertto32();
  colours.ApplyMask(AMask);
  Take(colours);
}

// Here the bitmap itself is the mask: the result is filled with AColor, and its alpha comes from
// the old pixels. An 8-bit sample of 200 becomes AColor with alpha 200.
void THtBitmapData::ApplyColorMask(std::uint32_t AColor)
{
  THtBitmapData result(FWidth, FHeight, 32);
  result.Clear(AColor);
  result.ApplyMask(*this);
  Take(result);
}

void THtBitmapData::ApplyColorRangeMask(std::uint8_t R1, std::uint8_t R2, std::uint8_t G1, std::uint8_t G2,
                                        std::uint8_t B1, std::uint8_t B2)
{
  if (FData.empty()) return;
  if (FBits != 32) Convertto32();
  if (FBits != 32) return;
  for (std::size_t i = 0; i + 4 <= FData.size(); i += 4) {
    std::uint8_t* p = FData.data() + i;
    // The bounds are inclusive and all three components must fit. A match loses its alpha but
    // keeps its colour.
    if (p[2] >= R1 && p[2] <= R2 && p[1] >= G1 && p[1] <= G2 && p[0] >= B1 && p[0] <= B2) p[3] = 0;
  }
}

void THtBitmapData::ConverttoMask()
{
  QVX_ASSERT(FBits == 32, "Only a 32-bit bitmap becomes a mask");
  TBytes alpha(static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight));
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* row = GetScanLine(y);
    for (int x = 0; x < FWidth; ++x) alpha[static_cast<std::size_t>(y) * FWidth + x] = row[4 * x + 3];
  }
  FData = std::move(alpha);
  FBits = 8;
  // Rows are now unpadded: a width of 5 has stride 5, where CalcStride would give 8. Code that
  // walks the mask must use the stored stride.
  FStride = FWidth;
}

// X and Y place the source's top left corner in this bitmap and may be negative. Both bitmaps need
// the same depth, and pixels outside the overlap are untouched.
void THtBitmapData::Combine(const THtBitmapData& ASource, int X, int Y, THtPixelOperation AOperation)
{
  QVX_ASSERT(ASource.FBits == FBits, "Combined bitmaps differ in depth");
  if (FBits != 1 && FBits != 24) return;
  const auto apply = [AOperation](unsigned d, unsigned s) -> unsigned {
    switch (AOperation) {
      case poOr: return d | s;
      case poAnd: return d & s;
      case poXor: return d ^ s;
      case poNXor: return ~(d ^ s);
      default: return s;
    }
  };
  // Clips in source coordinates. With X = -3, a source 10 wide and a target 20 wide, columns 3 to
  // 9 land on 0 to 6.
  const int firstY = std::max(0, -Y);
  const int lastY = std::min(ASource.FHeight, FHeight - Y);
  const int firstX = std::max(0, -X);
  const int lastX = std::min(ASource.FWidth, FWidth - X);
  for (int sy = firstY; sy < lastY; ++sy) {
    const std::uint8_t* src = ASource.GetScanLine(sy);
    std::uint8_t* dest = GetScanLine(sy + Y);
    for (int sx = firstX; sx < lastX; ++sx) {
      const int dx = sx + X;
      if (FBits == 1) {
        const unsigned s = (src[sx >> 3] >> (7 - (sx & 7))) & 1;
        const auto bit = static_cast<std::uint8_t>(0x80 >> (dx & 7));
        const unsigned d = (dest[dx >> 3] & bit) ? 1 : 0;
        // The mask with 1 is needed because poNXor inverts the whole integer: for d = 1 and s = 0
        // it gives 0xFFFFFFFE, which is nonzero although its pixel bit is 0.
        dest[dx >> 3] = static_cast<std::uint8_t>(apply(d, s) & 1 ? dest[dx >> 3] | bit : dest[dx >> 3] & ~bit);
      } else {
        for (int i = 0; i < 3; ++i) dest[3 * dx + i] = static_cast<std::uint8_t>(apply(dest[3 * dx + i], src[3 * sx + i]));
      }
    }
  }
}

namespace {

// What is left of the stream after its position.
std::int64_t Remaining(qvx::TStream& stream) { return stream.Size() - stream.Position(); }

TBytes ReadExactly(qvx::TStream& stream, std::int64_t count)
{
  // Checked before allocating, so a damaged length field raises the exception instead of
  // requesting a huge buffer.
  if (count < 0 || count > Remaining(stream)) throw EHtBitmapDataError(u"Bitmap data is cut short");
  TBytes bytes(static_cast<std::size_t>(count));
  stream.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

// Reads the header, then the palette if there are at most 8 bits, then the pixels, and throws if
// the stream is too short. The samples are first stored as they are; palette images are then
// expanded into a second bitmap. For images without a palette ABits is not used.
void THtBitmapData::LoadfromDIB(qvx::TStream& ST, const TBytes* AData, int ABits, bool AFlip)
{
  const std::int64_t headerStart = ST.Position();
  const TBytes sizeField = ReadExactly(ST, 4);
  const std::uint32_t headerSize = GetLE32(sizeField.data());
  const bool core = headerSize == 12;
  // The size field is already consumed, so these reads complete 12 or 40 bytes, and the offsets
  // below count from just after that field.
  const TBytes header = ReadExactly(ST, core ? 8 : 36);
  std::int64_t width, height;
  int bits;
  std::uint32_t imageSize = 0, usedColours = 0;
  if (core) {
    width = GetLE16(header.data());
    height = GetLE16(header.data() + 2);
    bits = GetLE16(header.data() + 6);
  } else {
    width = static_cast<std::int32_t>(GetLE32(header.data()));
    height = static_cast<std::int32_t>(GetLE32(header.data() + 4));
    bits = GetLE16(header.data() + 10);
    imageSize = GetLE32(header.data() + 16);
    usedColours = GetLE32(header.data() + 28);
  }
  // The sign of the height is dropped; AFlip alone decides the row order. In 64 bits the smallest
  // 32-bit value has a positive counterpart, which the size check then rejects.
  width = std::llabs(width);
  height = std::llabs(height);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw EHtBitmapDataError(u"Unsupported bitmap depth");
  // The width limit keeps width × 32 bits, and so the later row arithmetic, inside int.
  if (width == 0 || height == 0 || width > INT_MAX / 32 || height > INT_MAX) throw EHtBitmapDataError(u"Invalid bitmap size");

  // Palette entries as red, green, blue; indexes past the palette read black.
  TBytes palette;
  if (bits <= 8) {
    ST.SetPosition(headerStart + headerSize);
    // A count of zero stands for the full palette, 16 entries at 4 bits.
    const std::int64_t entries = usedColours ? usedColours : std::int64_t{1} << bits;
    const int entrySize = core ? 3 : 4;
    // All entries are read, even beyond 256, so that the stream ends up behind the palette.
    const TBytes raw = ReadExactly(ST, entries * entrySize);
    palette.assign(256 * 3, 0);
    for (std::int64_t i = 0; i < std::min<std::int64_t>(entries, 256); ++i) {
      const std::uint8_t* e = raw.data() + i * entrySize;
      std::uint8_t* p = palette.data() + 3 * i;
      if (core) {
        std::copy_n(e, 3, p);
      } else {
        p[0] = e[2];
        p[1] = e[1];
        p[2] = e[0];
      }
    }
  }

  const std::int64_t needed = static_cast<std::int64_t>(CalcStride(static_cast<int>(width), bits)) * height;
  TBytes pixels;
  if (imageSize != 0)
    pixels = ReadExactly(ST, imageSize);
  else if (AData)
    pixels = *AData;
  else
    pixels = ReadExactly(ST, needed);
  // Compares with unpadded rows, so data without padding passes: ten by two pixels of 24 bits need
  // 60 bytes here, not 64, and SetData then works out a row length of 30.
  if (static_cast<std::int64_t>(pixels.size()) < height * ((width * bits + 7) / 8))
    throw EHtBitmapDataError(u"Bitmap data is cut short");
  // The fourth byte is overwritten, so 32-bit images come out opaque whatever it held.
  if (bits == 32)
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  SetData(std::move(pixels), static_cast<int>(width), static_cast<int>(height), bits);

  if (palette.empty()) {
    if (AFlip) FlipVertical();
    return;
  }
  QVX_ASSERT(ABits == 8 || ABits == 24, "Palette images expand to 8 or 24 bits");
  // Eight-bit rows serve as indexes directly; smaller ones are unpacked once, into rows without
  // padding.
  const TBytes indexes = bits == 8 ? TBytes() : WidenToBytes();
  THtBitmapData result(FWidth, FHeight, ABits);
  for (int y = 0; y < FHeight; ++y) {
    // Flipping happens while the rows are read, so no separate pass is needed.
    const int sy = AFlip ? FHeight - 1 - y : y;
    const std::uint8_t* row = GetScanLine(sy);
    std::uint8_t* dest = result.GetScanLine(y);
    for (int x = 0; x < FWidth; ++x) {
      const std::uint8_t index = bits == 8 ? row[x] : indexes[static_cast<std::size_t>(sy) * FWidth + x];
      const std::uint8_t* entry = palette.data() + 3 * index;
      // At 8 bits just the red component is kept, which is the grey level when the palette is
      // grey. At 24 bits the bytes are stored red, green, blue.
      if (ABits == 8)
        dest[x] = entry[0];
      else
        std::copy_n(entry, 3, dest + 3 * x);
    }
  }
  Take(result);
}

namespace {

// One moving-average pass over n pixels spaced `step` bytes apart.
void BoxBlurLine(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dest, std::ptrdiff_t destStep, int n,
                 int r)
{
  const int d = 2 * r + 1;
  // Positions beyond either end repeat the edge pixel.
  const auto at = [&](int i) { return src + std::clamp(i, 0, n - 1) * srcStep; };
  for (int c = 0; c < 4; ++c) {
    // The window around pixel 0 reaches back r places, all of which repeat that pixel, so it
    // counts r + 1 times. For 10, 40, 70 with r = 1 the sum starts at 60 and gives 20, 40, 60.
    int sum = (r + 1) * at(0)[c];
    for (int i = 1; i <= r; ++i) sum += at(i)[c];
    for (int i = 0; i < n; ++i) {
      dest[i * destStep + c] = static_cast<std::uint8_t>((sum + d / 2) / d);  // d is odd: no ties
      // Slides the window by one pixel, so the cost does not grow with the radius. Old source
      // values are read again here, so dest must not overlap src.
      sum += at(i + r + 1)[c] - at(i - r)[c];
    }
  }
}

}  // namespace

void BoxBlur(std::uint8_t* Pixels, int Width, int Height, int Radius, const qvx::TRect& Rect, int RowStride)
{
  const int left = std::clamp(Rect.Left, 0, Width), right = std::clamp(Rect.Right, left, Width);
  const int top = std::clamp(Rect.Top, 0, Height), bottom = std::clamp(Rect.Bottom, top, Height);
  const int w = right - left, h = bottom - top;
  // Keeps the window narrower than the rectangle: a side of 10 allows a radius of 4, and a side
  // below 4 leaves the pixels unchanged.
  const int r = std::min({Radius, w / 2 - 1, h / 2 - 1});
  if (r <= 0) return;
  TBytes scratch(static_cast<std::size_t>(w) * h * 4);
  std::uint8_t* origin = Pixels + static_cast<std::ptrdiff_t>(top) * RowStride + 4 * left;
  for (int run = 0; run < 2; ++run) {
    // Rows go from the image to scratch and columns come back, so each run ends in the image.
    // Pixels outside the rectangle are neither read nor written.
    for (int y = 0; y < h; ++y) BoxBlurLine(origin + y * RowStride, 4, scratch.data() + 4 * w * y, 4, w, r);
    for (int x = 0; x < w; ++x) BoxBlurLine(scratch.data() + 4 * x, 4 * w, origin + 4 * x, RowStride, h, r);
  }
}

}  // namespace html
