// Pixel format conversion of TIEBitmap: CopyAndConvertFormat for every pair of
// formats, the in-place SetPixelFormat and CheckFormat, the RGBA/alpha sync and
// TIEICC::ConvertBitmap.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieColorConv.h"
#include "imaging/ieICC.h"
#include "imaging/ieQuantizer.h"

namespace imaging {
namespace {

// The standard 8 x 8 Bayer matrix, indexed [x mod 8][y mod 8].
constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// A gray level 0..255 scaled to 0..64 against the matrix's 0..63: white sets
// every pixel of a block, black none, mid-gray half.
int OrderedLevel(int v) { return (v * 65) >> 8; }

// Float pixels are not clamped to 0..1: the value is cut toward zero and
// kept to the low bits of the target, without undefined overflow.
template <typename T>
T Truncated(double v)
{
  // NaN is the one value unequal to itself. std::clamp would let it through, and casting it to an
  // integer is undefined, so it becomes 0 here.
  if (!(v == v)) return 0;  // NaN
  const double limit = 9.0e18;
  // The limit lies just inside the int64 range, which keeps the first cast defined; the second
  // keeps the low bits. With an 8-bit target, 382.5 is cut to 382 and stored as 126, and -1 is
  // stored as 255.
  return static_cast<T>(static_cast<std::int64_t>(std::clamp(std::trunc(v), -limit, limit)));
}

// The weights add up to 1000 and 257 spreads 0..255 over 0..65535, so white gives exactly 65535.
// The largest product, 65535000, still fits an int.
std::uint16_t Gray16(TRGB c) { return static_cast<std::uint16_t>((212 * c.r + 713 * c.g + 75 * c.b) * 257 / 1000); }

float Luminance(TRGB c) { return static_cast<float>((0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255); }

TRGB High(const TRGB48& c)
{
  // TRGB is filled in the order b, g, r, while TRGB48 in Wide takes r, g, b; swapping either list
  // exchanges red and blue.
  return {static_cast<std::uint8_t>(c.b >> 8), static_cast<std::uint8_t>(c.g >> 8), static_cast<std::uint8_t>(c.r >> 8)};
}

TRGB48 Wide(TRGB c)
{
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and High gets the
  // same colour back from the result.
  return {static_cast<std::uint16_t>(c.r * 257), static_cast<std::uint16_t>(c.g * 257), static_cast<std::uint16_t>(c.b * 257)};
}

TRGB Gray3(std::uint8_t v) { return {v, v, v}; }

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5.
// ConvertTo1g writes its bits in the same order.
bool Bit(const std::uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7)) & 1) != 0; }

float FloatAt(const std::uint8_t* row, int x)
{
  // Copying the bytes avoids reading a float through a byte pointer, which would break the
  // aliasing rules and might be misaligned.
  float v;
  std::memcpy(&v, row + 4 * x, 4);
  return v;
}

std::uint16_t WordAt(const std::uint8_t* row, int x)
{
  std::uint16_t v;
  std::memcpy(&v, row + 2 * x, 2);
  return v;
}

// Formats whose conversions have no direct rule to the destination go
// through ie24RGB first.
bool NeedsVia24(TIEPixelFormat From, TIEPixelFormat To)
{
  // Each pair answered false here needs a rule in the row switch of ConvertPixels, because
  // PutColor and PutGray8 leave the pixel untouched for a format they do not list. ie1g as a
  // destination is taken out before this is asked.
  switch (From) {
    case ie1g:
    case ie8p:
    case ie8g:
    case ie16g:
    case ie32f: return To == ieCMYK || To == ieCIELab;
    case ie24RGB: return false;
    case ieCMYK: return To != ie24RGB && To != ie32RGB;
    case ie48RGB: return To == ie8p || To == ieCMYK || To == ieCIELab;
    case ieCIELab: return To != ie24RGB && To != ie32RGB;
    case ie32RGB: return To != ie24RGB;
    case ienull: return false;
  }
  return false;
}

// The destination pixel written from one 24-bit colour (the shared tail of
// the rules whose source yields a colour).
void PutColor(TIEPixelFormat To, std::uint8_t* row, int x, TRGB c)
{
  // ie8p and ieCMYK are absent because ConvertPixels handles them itself, with the quantizer and
  // with a whole-row conversion.
  switch (To) {
    case ie8g: row[x] = GrayOf(c); break;
    case ie16g: {
      const std::uint16_t v = Gray16(c);
      std::memcpy(row + 2 * x, &v, 2);
      break;
    }
    case ie24RGB: reinterpret_cast<TRGB*>(row)[x] = c; break;
    case ie32RGB: reinterpret_cast<TRGBA*>(row)[x] = {c.b, c.g, c.r, 255}; break;
    case ie32f: {
      const float v = Luminance(c);
      std::memcpy(row + 4 * x, &v, 4);
      break;
    }
    case ie48RGB: reinterpret_cast<TRGB48*>(row)[x] = Wide(c); break;
    case ieCIELab: reinterpret_cast<TCIELab*>(row)[x] = RGBToCIELab(c); break;
    default: break;
  }
}

// A gray level of the source, 0..65535 for the 16-bit rules and 0..1 for float.
void PutGray8(TIEPixelFormat To, std::uint8_t* row, int x, std::uint8_t v)
{
  // v is an 8-bit level whatever the destination. For ie8p it is stored as the palette index,
  // which shows the right gray only with the ramp from SetGrayRamp in place.
  switch (To) {
    case ie8p:
    case ie8g: row[x] = v; break;
    case ie16g: {
      const auto w = static_cast<std::uint16_t>(v * 257);
      std::memcpy(row + 2 * x, &w, 2);
      break;
    }
    case ie24RGB: reinterpret_cast<TRGB*>(row)[x] = Gray3(v); break;
    case ie32RGB: reinterpret_cast<TRGBA*>(row)[x] = {v, v, v, 255}; break;
    case ie32f: {
      const float f = v / 255.0f;
      std::memcpy(row + 4 * x, &f, 4);
      break;
    }
    case ie48RGB: {
      const auto w = static_cast<std::uint16_t>(v * 257);
      reinterpret_cast<TRGB48*>(row)[x] = {w, w, w};
      break;
    }
    default: break;
  }
}

void SetGrayRamp(TIEBitmap& Bitmap)
{
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    Bitmap.PaletteBuffer()[i] = {v, v, v};
  }
}

// Preference lists of CheckFormat.
const std::vector<TIEPixelFormat>& Preferences(TIEPixelFormat Format)
{
  // The list is picked by the numeric value of the format, so the rows must stay in enumerator
  // order. Within a row the first allowed format wins.
  static const std::array<std::vector<TIEPixelFormat>, kPixelFormatCount> lists = {{
      {},
      {ie8g, ie16g, ie32f, ie24RGB},
      {ie24RGB, ieCMYK, ie48RGB, ieCIELab},
      {ie16g, ie32f, ie24RGB, ieCMYK, ie48RGB},
      {ie32f, ie8g, ie48RGB, ie24RGB, ieCMYK},
      {ieCMYK, ieCIELab, ie48RGB, ie8p, ie16g, ie8g},
      {ie16g, ie8g, ie24RGB, ie48RGB, ieCIELab},
      {ie24RGB, ie48RGB, ieCIELab, ie8g},
      {ie24RGB, ieCMYK, ieCIELab, ie16g},
      {ie24RGB, ieCMYK, ie48RGB, ie8g},
      {ie24RGB, ieCMYK, ie48RGB, ie8g},
  }};
  return lists[Format];
}

// The row colour space of a buffer format, none for the others.
std::optional<TIEColorSpace> SpaceOf(TIEPixelFormat Format)
{
  switch (Format) {
    case ie8g: return iecmsGray8;
    case ie24RGB: return iecmsBGR;
    case ieCMYK: return iecmsCMYK;
    case ie48RGB: return iecmsRGB48;
    case ieCIELab: return iecmsCIELab;
    default: return std::nullopt;
  }
}

}  // namespace

std::uint8_t TIEBitmap::Stretched(double Value) const
{
  // Taking the smaller and larger end lets black lie above white, which inverts the image: with
  // black 200 and white 100, a value of 100 gives 255 and 200 gives 0. The caller must make sure
  // that the two values differ, since their difference is the divisor.
  const double black = std::trunc(FBlackValue), white = std::trunc(FWhiteValue);
  const double v = std::clamp(Value, std::min(black, white), std::max(black, white));
  return Truncated<std::uint8_t>((v - black) / (FWhiteValue - FBlackValue) * 255);
}

// Converts into this bitmap's existing format and buffer, so both sizes must already match;
// otherwise the call does nothing. When the formats are equal the pixel pass is skipped and just
// the alpha channel is taken over.
void TIEBitmap::CopyAndConvertFormat(TIEBitmap& Source)
{
  if (&Source == this || Source.FWidth != FWidth || Source.FHeight != FHeight || FLocation == ieTBitmap) return;
  if (Source.FPixelFormat != FPixelFormat) ConvertPixels(Source);
  if (Source.FAlphaChannel) {
    AlphaChannel().Assign(*Source.FAlphaChannel);
    FAlphaChannel->FIsAlpha = true;
  }
}

// Source is not const because a two-step conversion changes its format for good. Callers that
// still need the original pixels must pass a copy.
void TIEBitmap::ConvertPixels(TIEBitmap& Source)
{
  const TIEPixelFormat from = Source.FPixelFormat, to = FPixelFormat;
  if (from == ienull || to == ienull) return;
  // Handled before NeedsVia24, since ConvertTo1g decides for itself which sources go through
  // ie24RGB.
  if (to == ie1g) {
    ConvertTo1g(Source);
    return;
  }
  if (NeedsVia24(from, to)) {
    // Once the source is ie24RGB, NeedsVia24 answers false and the repeated call takes the direct
    // path. The source is the destination of this first step, so a gray source is stretched by its
    // own black and white values, not by those of this bitmap.
    Source.SetPixelFormat(ie24RGB);
    ConvertPixels(Source);
    return;
  }
  // The black and white values belong to the destination and matter just for gray to ie24RGB.
  // Equal values mean no stretch, which also keeps the divisor in Stretched from being zero.
  const bool stretch = to == ie24RGB && FWhiteValue - FBlackValue != 0 && (from == ie8g || from == ie16g);
  // Palette destinations: a gray ramp for gray sources, the quantizer's
  // palette for colour.
  std::unique_ptr<TIEQuantizer> quantizer;
  if (to == ie8p) {
    if (from == ie24RGB) {
      // The clamp keeps the requested colour count within 1..256, so that an index fits the one
      // byte stored per pixel.
      quantizer = std::make_unique<TIEQuantizer>(Source, PaletteBuffer(), std::clamp(FPaletteUsed, 1, 256));
    } else if (from == ie1g) {
      // Two entries are enough here, because the row loop writes index 0 or 1 for this source
      // rather than a gray level.
      FPalette[0] = Gray3(0);
      FPalette[1] = Gray3(255);
    } else {
      SetGrayRamp(*this);
    }
  }
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* s = Source.ScanLine(y);
    std::uint8_t* d = ScanLine(y);
    switch (from) {
      case ie1g:
        for (int x = 0; x < FWidth; ++x) {
          const bool white = Bit(s, x);
          if (to == ie8p)
            d[x] = white ? 1 : 0;
          else if (to == ie16g || to == ie48RGB) {
            const std::uint16_t w = white ? 65535 : 0;
            if (to == ie16g)
              std::memcpy(d + 2 * x, &w, 2);
            else
              reinterpret_cast<TRGB48*>(d)[x] = {w, w, w};
          } else {
            PutGray8(to, d, x, white ? 255 : 0);
          }
        }
        break;
      case ie8p:
        for (int x = 0; x < FWidth; ++x) {
          const TRGB c = Source.GetPalette(s[x]);
          PutColor(to, d, x, c);
        }
        break;
      case ie8g:
        for (int x = 0; x < FWidth; ++x) {
          if (stretch)
            reinterpret_cast<TRGB*>(d)[x] = Gray3(Stretched(s[x]));
          else
            PutGray8(to, d, x, s[x]);
        }
        break;
      case ie16g:
        for (int x = 0; x < FWidth; ++x) {
          // The stretch works on the full 16-bit value, so black and white are on the 0..65535
          // scale here but on 0..255 for ie8g. Float and ie48RGB keep the full precision; the
          // other targets get the high byte, so 0x80FF becomes 0x80.
          const std::uint16_t v = WordAt(s, x);
          if (stretch)
            reinterpret_cast<TRGB*>(d)[x] = Gray3(Stretched(v));
          else if (to == ie32f) {
            const float f = v / 65535.0f;
            std::memcpy(d + 4 * x, &f, 4);
          } else if (to == ie48RGB)
            reinterpret_cast<TRGB48*>(d)[x] = {v, v, v};
          else
            PutGray8(to, d, x, static_cast<std::uint8_t>(v >> 8));
        }
        break;
      case ie24RGB: {
        const TRGB* px = reinterpret_cast<const TRGB*>(s);
        if (to == ieCMYK) {
          BGRRowToCMYK(px, reinterpret_cast<TCMYK*>(d), FWidth);
        } else if (to == ie8p) {
          // Runs of one colour ask the quantizer once.
          TRGB last = px[0];
          // The first pixel seeds the run, which relies on rows being at least one pixel wide.
          auto index = static_cast<std::uint8_t>(quantizer->GetRGBIndex(last));
          for (int x = 0; x < FWidth; ++x) {
            if (!(px[x] == last)) {
              last = px[x];
              index = static_cast<std::uint8_t>(quantizer->GetRGBIndex(last));
            }
            d[x] = index;
          }
        } else {
          for (int x = 0; x < FWidth; ++x) PutColor(to, d, x, px[x]);
        }
        break;
      }
      case ie32f:
        for (int x = 0; x < FWidth; ++x) {
          const double v = FloatAt(s, x);
          if (to == ie16g || to == ie48RGB) {
            // Values outside 0..1 wrap instead of saturating: 1.5 gives 98302 and is stored as
            // 32766. ConvertTo1g clamps its float levels first.
            const auto w = Truncated<std::uint16_t>(v * 65535);
            if (to == ie16g)
              std::memcpy(d + 2 * x, &w, 2);
            else
              reinterpret_cast<TRGB48*>(d)[x] = {w, w, w};
          } else {
            PutGray8(to, d, x, Truncated<std::uint8_t>(v * 255));
          }
        }
        break;
      case ieCMYK:
        if (to == ie24RGB) {
          CMYKRowToBGR(reinterpret_cast<const TCMYK*>(s), reinterpret_cast<TRGB*>(d), FWidth);
        } else {
          // ie32RGB is the one target left for this branch. The row conversion yields 24-bit
          // colours, so they are held in a temporary row and PutColor adds the opaque alpha.
          std::vector<TRGB> row(static_cast<std::size_t>(FWidth));
          CMYKRowToBGR(reinterpret_cast<const TCMYK*>(s), row.data(), FWidth);
          for (int x = 0; x < FWidth; ++x) PutColor(to, d, x, row[static_cast<std::size_t>(x)]);
        }
        break;
      case ie48RGB: {
        const TRGB48* px = reinterpret_cast<const TRGB48*>(s);
        for (int x = 0; x < FWidth; ++x) {
          const TRGB48 c = px[x];
          if (to == ie16g) {
            const auto v = static_cast<std::uint16_t>((212 * c.r + 713 * c.g + 75 * c.b) / 1000);
            std::memcpy(d + 2 * x, &v, 2);
          } else if (to == ie32f) {
            const auto v = static_cast<float>((0.2126 * c.r / 256 + 0.7152 * c.g / 256 + 0.0722 * c.b / 256) / 255);
            std::memcpy(d + 4 * x, &v, 4);
          } else {
            PutColor(to, d, x, High(c));
          }
        }
        break;
      }
      case ieCIELab: {
        const TCIELab* px = reinterpret_cast<const TCIELab*>(s);
        for (int x = 0; x < FWidth; ++x) PutColor(to, d, x, CIELabToRGB(px[x]));
        break;
      }
      case ie32RGB: {
        const TRGBA* px = reinterpret_cast<const TRGBA*>(s);
        // The alpha byte is dropped. To keep it, SynchronizeRGBA has to copy it to the alpha
        // channel before this conversion.
        for (int x = 0; x < FWidth; ++x) reinterpret_cast<TRGB*>(d)[x] = {px[x].b, px[x].g, px[x].r};
        break;
      }
      case ienull: break;
    }
  }
  UnmapWorkingRow();
  // The stretch is now part of the pixels, so the values are cleared to keep a later conversion
  // from applying it again.
  if (stretch) FBlackValue = FWhiteValue = 0;
}

void TIEBitmap::ConvertTo1g(TIEBitmap& Source)
{
  if (FDefaultDitherMethod == ieDithering) return;
  const TIEPixelFormat from = Source.FPixelFormat;
  // These sources have no case in the level function below. ie48RGB has one, but the threshold is
  // built from 24-bit channel averages, so that method converts it first.
  if (from == ieCMYK || from == ieCIELab || from == ie32RGB ||
      (from == ie48RGB && FDefaultDitherMethod == ieThreshold)) {
    Source.SetPixelFormat(ie24RGB);
    ConvertTo1g(Source);
    return;
  }
  // The 8-bit gray level of one source pixel.
  const auto level = [&Source, from](const std::uint8_t* s, int x) -> int {
    switch (from) {
      case ie8p: return GrayOf(Source.GetPalette(s[x]));
      case ie8g: return s[x];
      case ie16g: return WordAt(s, x) >> 8;
      case ie24RGB: return GrayOf(reinterpret_cast<const TRGB*>(s)[x]);
      case ie48RGB: return GrayOf(High(reinterpret_cast<const TRGB48*>(s)[x]));
      // Clamping comes before the cut to a byte, so an overbright 1.5 counts as white, where
      // wrapping would make it 126.
      case ie32f: return Truncated<std::uint8_t>(std::clamp(static_cast<double>(FloatAt(s, x)), 0.0, 1.0) * 255);
      default: return 0;
    }
  };
  int threshold = 0;
  if (FDefaultDitherMethod == ieThreshold) {
    // Gray of the average colour: the average of the rows' integer averages.
    std::int64_t sums[3] = {0, 0, 0};
    // Both divisions drop the fraction, so the result can fall below the true average. Gray rows
    // 0, 1 and 1, 2 average 0 and 1, and those give 0, although the exact mean is 1.
    for (int y = 0; y < FHeight; ++y) {
      const std::uint8_t* s = Source.ScanLine(y);
      std::int64_t row[3] = {0, 0, 0};
      for (int x = 0; x < FWidth; ++x) {
        TRGB c;
        switch (from) {
          case ie8p: c = Source.GetPalette(s[x]); break;
          case ie24RGB: c = reinterpret_cast<const TRGB*>(s)[x]; break;
          default: c = Gray3(static_cast<std::uint8_t>(level(s, x)));
        }
        row[0] += c.r;
        row[1] += c.g;
        row[2] += c.b;
      }
      for (int c = 0; c < 3; ++c) sums[c] += row[c] / FWidth;
    }
    threshold = GrayOf(static_cast<std::uint8_t>(sums[0] / FHeight), static_cast<std::uint8_t>(sums[1] / FHeight),
                       static_cast<std::uint8_t>(sums[2] / FHeight));
  }
  // Rounds up to whole bytes: 10 pixels need 17 / 8 = 2.
  const auto bytes = static_cast<std::size_t>((FWidth + 7) / 8);
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* s = Source.ScanLine(y);
    std::uint8_t* d = ScanLine(y);
    // The loop below just sets bits for white pixels, so old contents must be cleared first. This
    // also leaves the unused bits of the last byte at zero.
    std::memset(d, 0, bytes);
    for (int x = 0; x < FWidth; ++x) {
      const int v = level(s, x);
      // For ordered dithering, level 128 scales to 32, and the matrix cells 0..31 lie below it, so
      // 32 of 64 pixels turn white. Levels 0 to 3 scale to 0 and give none. With a threshold, a
      // pixel equal to it is white.
      const bool white = FDefaultDitherMethod == ieOrdered ? kBayer[x % 8][y % 8] < OrderedLevel(v) : v >= threshold;
      if (white) d[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
  UnmapWorkingRow();
}

void TIEBitmap::SetPixelFormat(TIEPixelFormat Value)
{
  if (Value == FPixelFormat) return;
  // With no pixels to convert, the new format is just recorded, together with the request for a
  // full reallocation.
  if (IsEmpty()) {
    FPixelFormat = Value;
    FFullReallocate = true;
    return;
  }
  TIEBitmap old;
  // Reshape leaves the previous image in old, which then serves as the source. A detour through
  // ie24RGB therefore alters just this temporary, which is gone on return. If Reshape fails, no
  // conversion is tried.
  if (Reshape(old, FWidth, FHeight, Value, [] {})) CopyAndConvertFormat(old);  // carries the alpha channel over
}

// Copies alpha between the fourth byte of each ie32RGB pixel and the separate alpha channel, in
// the direction given by RGBAtoAlpha. UpdatePixelFormat counts just when copying to the channel.
// Other formats are left alone.
void TIEBitmap::SynchronizeRGBA(bool RGBAtoAlpha, bool UpdatePixelFormat)
{
  if (FPixelFormat != ie32RGB) return;
  TIEBitmap& alpha = AlphaChannel();
  bool full = true;
  for (int y = 0; y < FHeight; ++y) {
    TRGBA* row = reinterpret_cast<TRGBA*>(ScanLine(y));
    std::uint8_t* a = alpha.ScanLine(y);
    for (int x = 0; x < FWidth; ++x) {
      if (RGBAtoAlpha) {
        a[x] = row[x].a;
        // A single value below 255 makes this false for the rest of the image, so FFull ends up
        // true just for a fully opaque one.
        full = full && a[x] == 255;
      } else {
        row[x].a = a[x];
      }
    }
  }
  UnmapWorkingRow();
  alpha.UnmapWorkingRow();
  if (RGBAtoAlpha) {
    // The flag is set before the format changes, because SetPixelFormat takes the alpha channel
    // through another copy. The change must also wait until all rows are read, as ie24RGB has no
    // room for the alpha bytes.
    alpha.FFull = full;
    if (UpdatePixelFormat) SetPixelFormat(ie24RGB);
  }
  Changed();
}

bool TIEBitmap::CheckFormat(TIEPixelFormatSet AllowedFormats, bool AutoConvert)
{
  // An empty set means no restriction, not that every format is refused.
  if (AllowedFormats.Empty() || AllowedFormats.Has(FPixelFormat)) return true;
  if (!AutoConvert) return false;
  for (const TIEPixelFormat f : Preferences(FPixelFormat))
    if (AllowedFormats.Has(f)) {
      SetPixelFormat(f);
      return true;
    }
  // Fallback for allowed formats missing from the preference list, tried from the highest
  // enumerator down. ie32RGB stands in none of the lists, so a set holding just that format is
  // served here.
  for (int f = ie32RGB; f > ienull; --f)
    if (AllowedFormats.Has(static_cast<TIEPixelFormat>(f))) {
      SetPixelFormat(static_cast<TIEPixelFormat>(f));
      return true;
    }
  return false;
}

// A TIEICC member, kept with the other whole-image format conversions: the
// profile below the buffer does not reach up into it.
bool TIEICC::ConvertBitmap(TIEBitmap& Bitmap, TIEPixelFormat DestPixelFormat, TIEICC& DestProfile)
{
  const std::optional<TIEColorSpace> in = SpaceOf(Bitmap.PixelFormat());
  // SpaceOf has no row colour space for formats such as ie8p, ie16g or ie32RGB, so those bitmaps
  // are refused and must be converted beforehand. Only ie24RGB and ieCMYK can be produced.
  if (!in || (DestPixelFormat != ie24RGB && DestPixelFormat != ieCMYK) || Bitmap.IsEmpty()) return false;
  const TIEColorSpace out = DestPixelFormat == ie24RGB ? iecmsBGR : iecmsCMYK;
  TIEBitmap converted;
  converted.SetLocation(Bitmap.Location());
  converted.SetOrigin(Bitmap.Origin());
  // The result is built in a separate bitmap, so a failed allocation or row transform returns
  // false with the caller's pixels and format as they were.
  if (!converted.Allocate(Bitmap.Width(), Bitmap.Height(), DestPixelFormat)) return false;
  for (int y = 0; y < Bitmap.Height(); ++y)
    if (!Transform(DestProfile, *in, out, 0, 0, Bitmap.ScanLine(y), converted.ScanLine(y), Bitmap.Width())) return false;
  FreeTransform();
  // The alpha channel is taken off before the switch and put back afterwards, because converted
  // never received one. The colour transform does not touch it.
  std::unique_ptr<TIEBitmap> alpha = Bitmap.DetachAlphaChannel(false);
  converted.SwitchTo(Bitmap);
  Bitmap.ReplaceAlphaChannel(std::move(alpha));
  return true;
}

}  // namespace imaging
