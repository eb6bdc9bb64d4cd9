#include "imaging/ieICO.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "Common/xByteOrder.h"
#include "imaging/ieBMP.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieDib.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieLimits.h"
#include "imaging/ieMask.h"
#include "imaging/iePNGLib.h"
#include "imaging/ieQuantizer.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

constexpr int kDirectorySize = 6, kEntrySize = 16, kInfoSize = 40;
constexpr std::uint8_t kPNGSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

std::uint16_t LE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t LE32(const std::uint8_t* p) { return LE16(p) | static_cast<std::uint32_t>(LE16(p + 2)) << 16; }

struct TIconEntry {
  int Width = 0, Height = 0;  // 0 = not given
  int Colors = 0, Planes = 0, BitCount = 0;
  std::uint32_t Size = 0, Offset = 0;
};

TIconEntry ParseEntry(const std::uint8_t* e)
{
  return {e[0], e[1], e[2], LE16(e + 4), LE16(e + 6), LE32(e + 8), LE32(e + 12)};
}

// The smallest b with 2^b at least Colors.
int BitsForColors(int Colors)
{
  int b = 0;
  while ((1 << b) < Colors) ++b;
  return b;
}

// The directory and the entry Index; false when the index is out of range.
bool ReadDirectory(qvx::TStream& Stream, int Index, std::vector<TIconEntry>& Entries, int& Count)
{
  std::uint8_t h[kDirectorySize] = {};
  if (Stream.Read(h, kDirectorySize) != kDirectorySize) return false;
  Count = LE16(h + 4);
  if (Index < 0 || Index >= Count) return false;
  for (int i = 0; i < Count; ++i) {
    std::uint8_t e[kEntrySize] = {};
    if (Stream.Read(e, kEntrySize) != kEntrySize) return false;
    Entries.push_back(ParseEntry(e));
    if (i >= Index && i >= 15) break;  // the size list keeps 16 entries
  }
  return true;
}

struct TIconInfo {
  int Width = 0, Height = 0, Bits = 0;
  std::int32_t XPels = 0, YPels = 0;
};

int DpiOf(std::int32_t PelsPerMeter, int Default)
{
  return PelsPerMeter > 0 ? static_cast<int>(std::nearbyint(PelsPerMeter / 100.0 * 2.54)) : Default;
}

// The colour and AND rows of one bitmap entry, bottom-up, into the buffer.
void ReadPixels(qvx::TStream& Stream, const TIconInfo& in, TIEBitmap& Bitmap, const std::vector<TRGB>& Palette,
                bool Native, TRGB Background, TIEMask* Mask, TProgressRec& Progress)
{
  const int w = in.Width, h = in.Height, bits = in.Bits;
  const std::size_t colourRow = static_cast<std::size_t>((static_cast<std::int64_t>(w) * bits + 31) / 32 * 4);
  const std::size_t andRow = static_cast<std::size_t>((w + 31) / 32 * 4);
  // Only the bytes the stream holds are kept: what it lacks reads as 0.
  const auto held = [&](std::size_t Wanted) {
    const std::int64_t left = std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Wanted), left)));
    bytes.resize(Stream.Read(bytes.data(), bytes.size()));
    return bytes;
  };
  const std::vector<std::uint8_t> colours = held(colourRow * static_cast<std::size_t>(h));
  const std::vector<std::uint8_t> ands = held(andRow * static_cast<std::size_t>(h));
  const bool wholeAnd = ands.size() == andRow * static_cast<std::size_t>(h);
  const auto andBit = [&](int x, int row) {
    const std::size_t at = static_cast<std::size_t>(row) * andRow + static_cast<std::size_t>(x / 8);
    return at < ands.size() ? (ands[at] >> (7 - x % 8)) & 1 : 0;
  };
  std::vector<std::uint8_t> rowBytes(colourRow);
  bool allZeroAlpha = true;
  TRowProgress progress(Progress, h);
  for (int row = 0; row < h && progress.Row(row); ++row) {
    const int y = h - 1 - row;
    const std::size_t from = std::min(static_cast<std::size_t>(row) * colourRow, colours.size());
    const std::size_t got = std::min(colourRow, colours.size() - from);
    std::fill(rowBytes.begin(), rowBytes.end(), 0);
    std::copy_n(colours.begin() + static_cast<std::ptrdiff_t>(from), got, rowBytes.begin());
    const std::uint8_t* c = rowBytes.data();
    std::uint8_t* out = Bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const bool masked = andBit(x, row) != 0;
      int alpha = masked ? 0 : 255;
      switch (bits) {
        case 1:  // the rows are already in the buffer
          if (masked && Background == TRGB{255, 255, 255}) out[x / 8] ^= static_cast<std::uint8_t>(0x80 >> (x % 8));
          break;
        case 4:
        case 8: {
          const int index = bits == 8 ? c[x] : (x % 2 ? c[x / 2] & 15 : c[x / 2] >> 4);
          if (Native)
            out[x] = static_cast<std::uint8_t>(index);
          else
            reinterpret_cast<TRGB*>(out)[x] = masked ? Background : Palette[static_cast<std::size_t>(index)];
          break;
        }
        case 24: reinterpret_cast<TRGB*>(out)[x] = {c[3 * x], c[3 * x + 1], c[3 * x + 2]}; break;
        default:
          reinterpret_cast<TRGB*>(out)[x] = {c[4 * x], c[4 * x + 1], c[4 * x + 2]};
          alpha = c[4 * x + 3];
          allZeroAlpha = allZeroAlpha && alpha == 0;
          break;
      }
      if (Mask && (bits != 24 || wholeAnd)) Mask->SetPixel(x, y, alpha);
    }
  }
  // 32 bits whose alpha bytes are all 0 take the AND mask instead.
  if (Mask && bits == 32 && allZeroAlpha && wholeAnd)
    for (int row = 0; row < h; ++row)
      for (int x = 0; x < w; ++x) Mask->SetPixel(x, h - 1 - row, andBit(x, row) ? 0 : 255);
}

// A PNG-coded entry (the 256 x 256 images of newer icons), Size bytes at At
// (0, or more than the stream holds: to the stream's end), through the PNG
// glue: colour into an ie24RGB buffer, alpha into the mask unless ignored (none
// when fully opaque). Parameters only with Preview.
void ReadPNGEntry(qvx::TStream& Stream, std::int64_t At, std::int64_t Size, TIEBitmap& Bitmap, TIOParams& p,
                  bool Preview, TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha)
{
  const std::int64_t left = Stream.Size() - At;
  if (Size <= 0 || Size > left) Size = left;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(Size, 0)));
  Stream.SetPosition(At);
  data.resize(Stream.Read(data.data(), data.size()));
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  std::vector<std::uint8_t> pixels;
  std::size_t rowBytes = 0;
  const auto start = [&](const TPNGHeader& h) {
    p.Width = p.OriginalWidth = h.Width;
    p.Height = p.OriginalHeight = h.Height;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = (h.ColorType & 4) != 0 || !h.PaletteAlpha.empty() ? 4 : 3;
    p.SetDpiX(DpiOf(h.HasResolution ? static_cast<std::int32_t>(std::min<std::uint32_t>(h.XPerMetre, INT32_MAX)) : 0, g.DefaultDPIX));
    p.SetDpiY(DpiOf(h.HasResolution ? static_cast<std::int32_t>(std::min<std::uint32_t>(h.YPerMetre, INT32_MAX)) : 0, g.DefaultDPIY));
    if (Preview) return false;
    rowBytes = static_cast<std::size_t>(h.Width) * 4;
    pixels.assign(rowBytes * static_cast<std::size_t>(h.Height), 0);
    return true;
  };
  const auto row = [&](int y) { return pixels.data() + rowBytes * static_cast<std::size_t>(y); };
  TPNGReadResult result;
  TPNGReadOptions options;
  options.Form = TPNGForm::BGRA;
  if (!DecodePNG(data, options, start, row, result)) {
    if (!Preview) AbortCodec(Progress);
    return;
  }
  const int w = result.Header.Width, h = result.Header.Height;
  if (!Bitmap.Allocate(w, h, ie24RGB)) return AbortCodec(Progress);
  TIEMask* mask = nullptr;
  if (!IgnoreAlpha) {
    if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
    AlphaMask->AllocateBits(w, h, 8);
    mask = AlphaMask.get();
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = row(y);
    auto* out = reinterpret_cast<TRGB*>(Bitmap.ScanLine(y));
    for (int x = 0; x < w; ++x, in += 4) {
      out[x] = {in[0], in[1], in[2]};
      if (mask) mask->SetPixel(x, y, in[3]);
    }
  }
  if (mask) {
    mask->SyncFull();
    if (mask->Full()) AlphaMask.reset();
  }
  if (!result.Complete) AbortCodec(Progress);
}

enum class TIconKind { Icon, Cursor };

void ReadIconOrCursor(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& p, bool Preview, TProgressRec& Progress,
                      std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha, TIconKind Kind)
{
  const bool icon = Kind == TIconKind::Icon;
  const std::int64_t start = Stream.Position();
  TIconEntry entry;
  int count = 1;
  if (!icon && p.IsResource) {
    std::uint8_t spot[4] = {};
    Stream.Read(spot, 4);
    p.CUR_XHotSpot = LE16(spot), p.CUR_YHotSpot = LE16(spot + 2);
  }
  if (!p.IsResource) {
    std::uint8_t bm[2] = {};
    if (icon && Stream.Read(bm, 2) == 2 && bm[0] == 'B' && bm[1] == 'M') {
      Stream.SetPosition(start);
      return BMPReadStream(Stream, Bitmap, Stream.Size() - start, p, Progress, Preview, false, AlphaMask, IgnoreAlpha);
    }
    Stream.SetPosition(start);
    const int index = icon ? p.ICO_ImageIndex() : p.CUR_ImageIndex();
    std::vector<TIconEntry> entries;
    if (!ReadDirectory(Stream, index, entries, count)) return;
    p.SetImageCount(count);
    if (icon) {
      p.ICO_Sizes.fill(TIOSize{});
      for (std::size_t i = 0; i < entries.size() && i < 16; ++i) {
        const TIconEntry& e = entries[i];
        p.ICO_Sizes[i] = {e.Width ? e.Width : 256, e.Height ? e.Height : 256};
        p.ICO_BitCount[i] = e.BitCount ? e.BitCount : e.Colors ? BitsForColors(e.Colors) : 24;
      }
    }
    if (static_cast<std::size_t>(index) >= entries.size()) return AbortCodec(Progress);
    entry = entries[static_cast<std::size_t>(index)];
    if (!icon) p.CUR_XHotSpot = entry.Planes, p.CUR_YHotSpot = entry.BitCount;
    if (Stream.Size() <= start + static_cast<std::int64_t>(entry.Offset) + kInfoSize) return AbortCodec(Progress);
    Stream.SetPosition(start + entry.Offset);
  }
  std::uint8_t info[kInfoSize] = {};
  if (Stream.Read(info, kInfoSize) != kInfoSize) return AbortCodec(Progress);
  if (std::memcmp(info, kPNGSignature, 8) == 0) {
    // Only icons hand PNG-coded entries over; a cursor's is refused.
    if (!icon) return AbortCodec(Progress);
    const std::int64_t at = Stream.Position() - kInfoSize;
    return ReadPNGEntry(Stream, at, p.IsResource ? 0 : entry.Size, Bitmap, p, Preview, Progress, AlphaMask, IgnoreAlpha);
  }
  const std::int32_t headerWidth = static_cast<std::int32_t>(LE32(info + 4));
  const std::int32_t headerHeight = static_cast<std::int32_t>(LE32(info + 8)) / 2;
  if (p.IsResource) {
    p.SetImageIndex(0);
    if (icon) p.ICO_Sizes[0] = {headerWidth, headerHeight};
    entry.Width = headerWidth, entry.Height = headerHeight;
  }
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  TIconInfo in;
  in.XPels = static_cast<std::int32_t>(LE32(info + 24)), in.YPels = static_cast<std::int32_t>(LE32(info + 28));
  p.SetDpiX(DpiOf(in.XPels, g.DefaultDPIX));
  p.SetDpiY(DpiOf(in.YPels, g.DefaultDPIY));
  in.Bits = LE16(info + 14) ? LE16(info + 14) : entry.BitCount ? entry.BitCount : entry.Colors ? BitsForColors(entry.Colors) : 0;
  if (in.Bits != 1 && in.Bits != 4 && in.Bits != 8 && in.Bits != 24 && in.Bits != 32) return AbortCodec(Progress);
  p.BitsPerSample = in.Bits <= 8 ? in.Bits : 8;
  p.SamplesPerPixel = in.Bits <= 8 ? 1 : in.Bits == 32 ? 4 : 3;
  in.Width = entry.Width ? entry.Width : headerWidth;
  in.Height = entry.Height ? entry.Height : headerHeight;
  if (entry.Width && entry.Width != headerWidth && headerWidth > 0 && headerWidth < 2048 && headerHeight < 2048)
    in.Width = headerWidth, in.Height = headerHeight;
  const std::int64_t dataLeft = std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0);
  if (in.Width <= 0 || in.Height <= 0 ||
      !FitsDataLimit(static_cast<std::uint64_t>(in.Width), static_cast<std::uint64_t>(in.Height),
                     static_cast<std::uint64_t>(dataLeft)))
    return AbortCodec(Progress);
  std::vector<TRGB> palette;
  if (in.Bits <= 8) {
    std::vector<std::uint8_t> raw(std::size_t{4} << in.Bits);
    Stream.Read(raw.data(), raw.size());
    for (std::size_t i = 0; i < raw.size(); i += 4) palette.push_back({raw[i], raw[i + 1], raw[i + 2]});
    p.SetColorMap(palette);
  }
  p.Width = p.OriginalWidth = in.Width;
  p.Height = p.OriginalHeight = in.Height;
  if (Preview) return;
  const bool native = icon && p.NativePixelFormat && (in.Bits == 4 || in.Bits == 8);
  const TIEPixelFormat format = in.Bits == 1 ? ie1g : native ? ie8p : ie24RGB;
  if (!AdmitBitmap(in.Width, in.Height, format, static_cast<std::uint64_t>(dataLeft)) ||
      !Bitmap.Allocate(in.Width, in.Height, format))
    return AbortCodec(Progress);
  Bitmap.Fill(0.0);
  if (native) {
    for (std::size_t i = 0; i < palette.size(); ++i) Bitmap.SetPalette(static_cast<int>(i), palette[i]);
    Bitmap.SetPaletteUsed(static_cast<int>(palette.size()));
  }
  TIEMask* mask = nullptr;
  if (!IgnoreAlpha) {
    if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
    AlphaMask->AllocateBits(in.Width, in.Height, 8);
    AlphaMask->Fill(255);
    mask = AlphaMask.get();
  }
  if (in.Bits == 1) {
    // 1-bit rows are the buffer's own: copied, then the AND bits applied.
    const std::size_t row = static_cast<std::size_t>((in.Width + 31) / 32 * 4);
    std::vector<std::uint8_t> bytes(row);
    const std::int64_t at = Stream.Position();
    for (int r = 0; r < in.Height; ++r) {
      std::fill(bytes.begin(), bytes.end(), 0);
      const bool whole = Stream.Read(bytes.data(), row) == row;
      std::memcpy(Bitmap.ScanLine(in.Height - 1 - r), bytes.data(), static_cast<std::size_t>((in.Width + 7) / 8));
      if (!whole) break;
    }
    Stream.SetPosition(at);
  }
  ReadPixels(Stream, in, Bitmap, palette, native, icon ? p.ICO_Background : p.CUR_Background, mask, Progress);
  if (mask) {
    mask->SyncFull();
    if (mask->Full()) AlphaMask.reset();
  }
}

}  // namespace

int ICOGetImageCount(qvx::TStream& Stream)
{
  const std::int64_t at = Stream.Position();
  std::uint8_t h[kDirectorySize] = {};
  const bool read = Stream.Read(h, kDirectorySize) == kDirectorySize;
  Stream.SetPosition(at);
  return read ? LE16(h + 4) : 0;
}

void ICOReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha)
{
  ReadIconOrCursor(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, TIconKind::Icon);
}

void CURReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha)
{
  ReadIconOrCursor(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, TIconKind::Cursor);
}

void ICOReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview)
{
  std::unique_ptr<TIEMask> mask;
  ICOReadStream(Stream, Bitmap, IOParams, Preview, Progress, mask, Preview);
  if (mask && !CodecAborting(Progress)) CopyMaskToAlphaChannel(*mask, Bitmap);
}

void CURReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview)
{
  std::unique_ptr<TIEMask> mask;
  CURReadStream(Stream, Bitmap, IOParams, Preview, Progress, mask, Preview);
  if (mask && !CodecAborting(Progress)) CopyMaskToAlphaChannel(*mask, Bitmap);
}

}  // namespace imaging

namespace imaging {
namespace {

// The directory entry fields of one written image.
struct TWrittenEntry {
  int Width = 0, Height = 0, Bits = 0;
  std::uint32_t Size = 0, Offset = 0;
};

std::string PutLE16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string PutLE32(std::uint32_t v) { return PutLE16(static_cast<int>(v & 0xFFFF)) + PutLE16(static_cast<int>(v >> 16)); }

// Entry bits from the requested count: 0 takes the parameters' depth.
int EntryBits(int Requested, const TIOParams& p)
{
  const int bits = Requested == 0 ? p.BitsPerSample * p.SamplesPerPixel : Requested;
  return bits == 1 || bits == 4 || bits == 8 || bits == 32 ? bits : 24;
}

std::uint32_t PelsPerMetre(int Dpi) { return static_cast<std::uint32_t>(std::max(0L, std::lround(Dpi / 2.54 * 100))); }

// One entry's bytes: the info header, the palette, the colour rows and the AND
// rows, all bottom-up. Image is the resampled copy (ie1g for 1 bit, ie8p or
// ie24RGB otherwise), Alpha its alpha (null when opaque).
std::string EntryBytes(TIEBitmap& Image, const TIEBitmap* Alpha, int Bits, const TIOParams& p, TIOParams& Out)
{
  const int w = Image.Width(), h = Image.Height();
  const std::size_t colourRow = static_cast<std::size_t>((static_cast<std::int64_t>(w) * Bits + 31) / 32 * 4);
  const std::size_t andRow = static_cast<std::size_t>((w + 31) / 32 * 4);
  const auto transparent = [&](int x, int y) { return Alpha && const_cast<TIEBitmap*>(Alpha)->ScanLine(y)[x] < 255; };
  std::uint32_t imageSize = 0;
  if (Bits == 1) imageSize = static_cast<std::uint32_t>(h * andRow + static_cast<std::size_t>(w) * h / 8);
  if (Bits == 4 || Bits == 8) imageSize = static_cast<std::uint32_t>(static_cast<std::size_t>(w) * h / 8 + h * colourRow);
  std::string out = PutLE32(40) + PutLE32(static_cast<std::uint32_t>(w)) + PutLE32(static_cast<std::uint32_t>(h * 2)) +
                    PutLE16(1) + PutLE16(Bits) + PutLE32(0) + PutLE32(imageSize) + PutLE32(PelsPerMetre(p.DpiX())) +
                    PutLE32(PelsPerMetre(p.DpiY())) + PutLE32(0) + PutLE32(0);
  // Palette indices of the 4- and 8-bit entries: an ie8p image's own, else
  // entry 0 black for transparent pixels and the quantizer's colours after it.
  std::vector<TRGB> palette;
  std::unique_ptr<TIEQuantizer> quantizer;
  const int colours = Bits == 4 ? 16 : 256;
  if (Bits == 1) palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  if ((Bits == 4 || Bits == 8) && Image.PixelFormat() == ie8p) {
    for (int i = 0; i < colours; ++i) palette.push_back(i < Image.PaletteLength() ? Image.GetPalette(i) : TRGB{});
  } else if (Bits == 4 || Bits == 8) {
    palette.assign(static_cast<std::size_t>(colours), TRGB{});
    quantizer = std::make_unique<TIEQuantizer>(Image, palette.data() + 1, colours - 1);
    Out.SetColorMap(palette);
  }
  for (const TRGB& c : palette) out += std::string{static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), 0};
  std::string row(colourRow, '\0');
  for (int y = h - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), '\0');
    const std::uint8_t* in = Image.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      switch (Bits) {
        case 1: break;
        case 24: std::memcpy(&row[static_cast<std::size_t>(x) * 3], in + x * 3, 3); break;
        case 32:
          std::memcpy(&row[static_cast<std::size_t>(x) * 4], in + x * 3, 3);
          row[static_cast<std::size_t>(x) * 4 + 3] = static_cast<char>(Alpha ? const_cast<TIEBitmap*>(Alpha)->ScanLine(y)[x] : 255);
          break;
        default: {
          const int index = quantizer ? (transparent(x, y) ? 0 : quantizer->GetRGBIndex(reinterpret_cast<const TRGB*>(in)[x]) + 1)
                                      : in[x] & (colours - 1);
          if (Bits == 8)
            row[static_cast<std::size_t>(x)] = static_cast<char>(index);
          else
            row[static_cast<std::size_t>(x / 2)] |= static_cast<char>(x % 2 ? index : index << 4);
        }
      }
    }
    if (Bits == 1) std::memcpy(row.data(), in, static_cast<std::size_t>((w + 7) / 8));
    out += row;
  }
  std::string ands(andRow, '\0');
  for (int y = h - 1; y >= 0; --y) {
    std::fill(ands.begin(), ands.end(), '\0');
    for (int x = 0; x < w; ++x)
      if (transparent(x, y)) ands[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += ands;
  }
  return out;
}

// The image resampled to one entry's size and brought to the entry's form.
void PrepareEntryImage(TIEBitmap& Source, int Width, int Height, int Bits, TIEBitmap& Image)
{
  Image.Assign(Source);
  Image.Resample(Width, Height, Source.PixelFormat() == ie1g ? rfNone : IEGlobalSettings().DefaultResampleFilter);
  if (Bits == 1 && Image.PixelFormat() != ie1g) Image.SetPixelFormat(ie1g);
  const bool ownPalette = (Bits == 4 || Bits == 8) && Image.PixelFormat() == ie8p;
  if (Bits != 1 && !ownPalette && Image.PixelFormat() != ie24RGB) Image.SetPixelFormat(ie24RGB);
}

}  // namespace

void ICOWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    std::span<const TIOSize> Sizes, std::span<const int> BitCounts)
{
  const int count = static_cast<int>(std::min<std::size_t>({Sizes.size(), BitCounts.size(), 16}));
  for (int i = 0; i < count; ++i)
    if (Sizes[i].Width < 1 || Sizes[i].Width > 256 || Sizes[i].Height < 1 || Sizes[i].Height > 256)
      return AbortCodec(Progress);
  if (count == 0 || Bitmap.IsEmpty()) return AbortCodec(Progress);
  const std::int64_t start = Stream.Position();
  Stream.WriteBytes(PutLE16(0) + PutLE16(1) + PutLE16(count));
  Stream.WriteBytes(std::string(static_cast<std::size_t>(count) * 16, '\0'));
  IOParams.FreeColorMap();
  if (Bitmap.PixelFormat() != ie24RGB) IOParams.BitsPerSample = IOParams.SamplesPerPixel = 1;
  std::vector<TWrittenEntry> written;
  TRowProgress progress(Progress, count);
  for (int i = 0; i < count; ++i) {
    if (!progress.Row(i)) return;
    const int bits = EntryBits(BitCounts[static_cast<std::size_t>(i)], IOParams);
    TIEBitmap image;
    PrepareEntryImage(Bitmap, Sizes[i].Width, Sizes[i].Height, bits, image);
    const TIEBitmap* alpha = image.HasAlphaChannel() ? image.AlphaChannelOpt() : nullptr;
    const std::string bytes = EntryBytes(image, alpha, bits, IOParams, IOParams);
    written.push_back({image.Width(), image.Height(), bits, static_cast<std::uint32_t>(bytes.size()),
                       static_cast<std::uint32_t>(Stream.Position() - start)});
    Stream.WriteBytes(bytes);
  }
  const std::int64_t end = Stream.Position();
  Stream.SetPosition(start + kDirectorySize);
  for (const TWrittenEntry& e : written) {
    const bool direct = e.Bits >= 24;
    const int colourCount = direct ? 0 : std::min(1 << e.Bits, 255);
    Stream.WriteBytes(std::string{static_cast<char>(e.Width & 0xFF), static_cast<char>(e.Height & 0xFF),
                                  static_cast<char>(colourCount), 0} +
                      PutLE16(direct ? 1 : 0) + PutLE16(direct ? e.Bits : 0) + PutLE32(e.Size) + PutLE32(e.Offset));
  }
  Stream.SetPosition(end);
  progress.Row(count);
}

void ICOWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  TIEBitmap converted;
  TIEBitmap* source = &Bitmap;
  if (Bitmap.PixelFormat() != ie24RGB && Bitmap.PixelFormat() != ie1g) {
    converted.Assign(Bitmap);
    converted.SetPixelFormat(ie24RGB);
    source = &converted;
  }
  int count = 0;
  while (count < 16 && IOParams.ICO_Sizes[static_cast<std::size_t>(count)].Width > 0) ++count;
  ICOWriteStream(Stream, *source, IOParams, Progress, std::span<const TIOSize>(IOParams.ICO_Sizes.data(), count),
                 std::span<const int>(IOParams.ICO_BitCount.data(), count));
}

}  // namespace imaging
