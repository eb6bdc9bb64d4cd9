#include "imaging/ieBMP.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/xByteOrder.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieKitHelpers.h"
#include "imaging/ieLimits.h"
#include "imaging/ieMask.h"
#include "imaging/ieQuantizer.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

std::uint32_t LE32(const std::uint8_t* p) { return qvx::GetLE32(p); }
std::uint16_t LE16(const std::uint8_t* p) { return qvx::GetLE16(p); }

// What the info header says, in one form for every header size.
struct TBMPHeader {
  std::int64_t Width = 0, Height = 0;
  bool TopDown = false;
  int Bits = 0;
  std::uint32_t Compression = 0;
  std::uint32_t ImageSize = 0;
  std::int32_t XPelsPerMeter = 0, YPelsPerMeter = 0;
  std::vector<TRGB> Palette;
  std::array<std::uint32_t, 4> Masks{};  // red, green, blue, alpha
  bool HasMasks = false;
};

std::size_t ReadBytes(qvx::TStream& Stream, void* Buffer, std::size_t Count)
{
  std::memset(Buffer, 0, Count);
  return Stream.Read(Buffer, Count);
}

// The palette of 4-byte entries (3-byte ones for the OS/2 core header).
void ReadPalette(qvx::TStream& Stream, std::size_t Count, std::size_t EntrySize, TBMPHeader& h)
{
  std::vector<std::uint8_t> bytes(Count * EntrySize);
  ReadBytes(Stream, bytes.data(), bytes.size());
  h.Palette.resize(Count);
  for (std::size_t i = 0; i < Count; ++i)
    h.Palette[i] = {bytes[i * EntrySize], bytes[i * EntrySize + 1], bytes[i * EntrySize + 2]};
}

void ReadMasks(qvx::TStream& Stream, int Count, TBMPHeader& h)
{
  std::uint8_t bytes[16];
  ReadBytes(Stream, bytes, sizeof bytes);
  for (int i = 0; i < Count; ++i) h.Masks[static_cast<std::size_t>(i)] = LE32(bytes + 4 * i);
  h.HasMasks = true;
}

// The fields every header of 16 bytes or more shares (offsets within the header).
void TakeInfoFields(const std::uint8_t* b, TBMPHeader& h, std::uint32_t& Used)
{
  h.Width = static_cast<std::int32_t>(LE32(b + 4));
  h.Height = static_cast<std::int32_t>(LE32(b + 8));
  h.Bits = LE16(b + 14);
  h.Compression = LE32(b + 16);
  h.ImageSize = LE32(b + 20);
  h.XPelsPerMeter = static_cast<std::int32_t>(LE32(b + 24));
  h.YPelsPerMeter = static_cast<std::int32_t>(LE32(b + 28));
  Used = LE32(b + 32);
}

// Step 5: at most 256 entries of 4 bytes; none above 8 bits.
void ReadInfoPalette(qvx::TStream& Stream, std::uint32_t Used, TBMPHeader& h)
{
  if (h.Bits > 8) return;
  const std::size_t count = Used > 256 || Used == 0 ? std::size_t{1} << h.Bits : Used;
  ReadPalette(Stream, count, 4, h);
}

// Reads the info header, its palette and masks; sets BMP_Version.
void ReadInfoHeader(qvx::TStream& Stream, TIOParams& p, TBMPHeader& h)
{
  std::uint8_t sizeBytes[4];
  ReadBytes(Stream, sizeBytes, 4);
  Stream.Seek(-4, qvx::soCurrent);
  const std::uint32_t size = LE32(sizeBytes);
  std::uint32_t used = 0;
  if (size == 12) {
    std::uint8_t b[12];
    ReadBytes(Stream, b, sizeof b);
    p.BMP_Version = ioBMP_BMOS2V1;
    h.Width = LE16(b + 4);
    h.Height = LE16(b + 6);
    h.Bits = LE16(b + 10);
    if (h.Bits <= 8) ReadPalette(Stream, std::size_t{1} << h.Bits, 3, h);
    return;
  }
  if (size == 108 || size == 124) {
    std::uint8_t b[124];
    ReadBytes(Stream, b, size);
    p.BMP_Version = size == 108 ? ioBMP_V4 : ioBMP_V5;
    TakeInfoFields(b, h, used);
    ReadInfoPalette(Stream, used, h);
    if (h.Compression == 3) {
      for (int i = 0; i < 4; ++i) h.Masks[static_cast<std::size_t>(i)] = LE32(b + 40 + 4 * i);
      h.HasMasks = true;
    }
    return;
  }
  std::uint8_t b[64] = {};
  ReadBytes(Stream, b, std::min<std::uint32_t>(size, 64));
  if (size > 64) Stream.Seek(size - 64, qvx::soCurrent);
  p.BMP_Version = size == 64 ? ioBMP_BMOS2V2 : size == 40 ? ioBMP_BM3 : ioBMP_BM;
  TakeInfoFields(b, h, used);
  ReadInfoPalette(Stream, used, h);
  if (h.Compression == 3 && h.Bits == 16) ReadMasks(Stream, 3, h);
  if (h.Compression == 3 && h.Bits == 32) ReadMasks(Stream, 4, h);
}

int DpiOf(std::int32_t PelsPerMeter, int Default)
{
  const int dpi = static_cast<int>(std::nearbyint(PelsPerMeter / 100.0 * 2.54));
  return dpi == 0 ? Default : dpi;
}

// A channel of a 16-bit pixel by its mask's lowest set bit and width, the
// top 8 bits kept (5 bits: 31 gives 248); an empty mask gives 0.
std::uint8_t Channel16(std::uint32_t Pixel, std::uint32_t Mask)
{
  if (Mask == 0) return 0;
  const int low = std::countr_zero(Mask);
  const int width = std::countr_one(Mask >> low);
  const std::uint32_t value = (Pixel & Mask) >> low;
  return static_cast<std::uint8_t>(width >= 8 ? value >> (width - 8) : value << (8 - width));
}

// A channel of a 32-bit pixel: shifted down to its mask's lowest set bit, low 8 bits.
std::uint8_t Channel32(std::uint32_t Pixel, std::uint32_t Mask)
{
  return Mask == 0 ? 0 : static_cast<std::uint8_t>((Pixel & Mask) >> std::countr_zero(Mask));
}

// Decodes rows of one picture into the buffer.
class TBMPDecoder {
public:
  TBMPDecoder(TIEBitmap& Bitmap, const TBMPHeader& h, bool Native, TProgressRec& Progress)
      : fBitmap(Bitmap), fH(h), fNative(Native), fProgress(Progress, static_cast<int>(h.Height)),
        fWidth(static_cast<int>(h.Width)), fHeight(static_cast<int>(h.Height))
  {
  }

  // The buffer row of file row Row.
  int ImageRow(int Row) const { return fH.TopDown ? Row : fHeight - 1 - Row; }
  bool ReportRow(int Row) { return fProgress.Row(Row); }

  // Index Value at column x of file row Row: the index itself or its colour.
  void PutIndex(int Row, int x, std::uint8_t Value)
  {
    std::uint8_t* row = fBitmap.ScanLine(ImageRow(Row));
    if (fNative)
      row[x] = Value;
    else
      reinterpret_cast<TRGB*>(row)[x] = Value < fH.Palette.size() ? fH.Palette[Value] : TRGB{};
  }

  void IndexedRow(int Row, const std::uint8_t* In)
  {
    for (int x = 0; x < fWidth; ++x)
      PutIndex(Row, x, fH.Bits == 8 ? In[x] : static_cast<std::uint8_t>(x % 2 ? In[x / 2] & 0x0F : In[x / 2] >> 4));
  }

  void Row16(int Row, const std::uint8_t* In, bool Gray)
  {
    std::uint8_t* out = fBitmap.ScanLine(ImageRow(Row));
    for (int x = 0; x < fWidth; ++x) {
      const std::uint16_t pixel = LE16(In + 2 * x);
      if (Gray && fBitmap.PixelFormat() == ie16g)
        reinterpret_cast<std::uint16_t*>(out)[x] = pixel;
      else if (Gray)
        reinterpret_cast<TRGB*>(out)[x] = {static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel >> 8),
                                           static_cast<std::uint8_t>(pixel >> 8)};
      else
        reinterpret_cast<TRGB*>(out)[x] = {Channel16(pixel, fH.Masks[2]), Channel16(pixel, fH.Masks[1]),
                                           Channel16(pixel, fH.Masks[0])};
    }
  }

  void Row32(int Row, const std::uint8_t* In, TIEMask* Alpha)
  {
    auto* out = reinterpret_cast<TRGB*>(fBitmap.ScanLine(ImageRow(Row)));
    for (int x = 0; x < fWidth; ++x) {
      const std::uint32_t pixel = LE32(In + 4 * x);
      out[x] = {Channel32(pixel, fH.Masks[2]), Channel32(pixel, fH.Masks[1]), Channel32(pixel, fH.Masks[0])};
      if (!Alpha) continue;
      const int a = Channel32(pixel, fH.Masks[3]);
      Alpha->SetPixel(x, ImageRow(Row), a);
      fAllOpaque = fAllOpaque && a == 255;
      fAllClear = fAllClear && a == 0;
    }
  }

  bool AlphaUniform() const { return fAllOpaque || fAllClear; }

  // RLE4 (Bits 4) or RLE8 data: runs, literals, ends of line and deltas.
  void DecodeRLE(const std::vector<std::uint8_t>& Data)
  {
    const bool rle8 = fH.Bits == 8;
    std::size_t i = 0;
    std::int64_t x = 0, row = 0;
    // Pixels beyond the width are dropped: writers pad rows to even counts.
    const auto put = [&](std::uint8_t value) {
      if (row < fHeight && x < fWidth) PutIndex(static_cast<int>(row), static_cast<int>(x), value);
      ++x;
    };
    while (i + 1 < Data.size() && row < fHeight) {
      const std::uint8_t n = Data[i], value = Data[i + 1];
      i += 2;
      if (n > 0) {
        for (int k = 0; k < n; ++k)
          put(rle8 ? value : static_cast<std::uint8_t>(k % 2 ? value & 0x0F : value >> 4));
        continue;
      }
      if (value == 0) {  // end of line
        x = 0;
        ++row;
        if (!ReportRow(static_cast<int>(row))) return;
      } else if (value == 1) {
        return;
      } else if (value == 2) {
        if (i + 1 >= Data.size()) return;
        x += Data[i];
        row += Data[i + 1];
        i += 2;
      } else {
        const std::size_t bytes = rle8 ? value : (value + 1u) / 2;
        const std::size_t available = std::min(bytes, Data.size() - i);
        for (std::size_t k = 0; k < value && (rle8 ? k : k / 2) < available; ++k)
          put(rle8 ? Data[i + k] : static_cast<std::uint8_t>(k % 2 ? Data[i + k / 2] & 0x0F : Data[i + k / 2] >> 4));
        i += bytes + (bytes % 2);
      }
    }
  }

private:
  TIEBitmap& fBitmap;
  const TBMPHeader& fH;
  bool fNative;
  TRowProgress fProgress;
  int fWidth, fHeight;
  bool fAllOpaque = true, fAllClear = true;
};

void SetSampleLayout(int Bits, TIOParams& p)
{
  switch (Bits) {
    case 1: p.BitsPerSample = 1, p.SamplesPerPixel = 1; break;
    case 4: p.BitsPerSample = 4, p.SamplesPerPixel = 1; break;
    case 8: p.BitsPerSample = 8, p.SamplesPerPixel = 1; break;
    case 16: p.BitsPerSample = 5, p.SamplesPerPixel = 3; break;
    case 24: p.BitsPerSample = 8, p.SamplesPerPixel = 3; break;
    case 32: p.BitsPerSample = 8, p.SamplesPerPixel = 4; break;
    default: break;
  }
}

bool IsGray16(const TBMPHeader& h)
{
  return h.Bits == 16 && std::any_of(h.Masks.begin(), h.Masks.begin() + 3, [](std::uint32_t m) { return m == 0xFFFFFFFFu; });
}

TIEPixelFormat BufferFormat(const TBMPHeader& h, bool Native)
{
  if (h.Bits == 1) return ie1g;
  if ((h.Bits == 4 || h.Bits == 8) && Native) return ie8p;
  if (IsGray16(h) && Native) return ie16g;
  return ie24RGB;
}

void DefaultMasks(TBMPHeader& h)
{
  if (h.Bits == 16 && h.Compression == 0) h.Masks = {0x7C00, 0x03E0, 0x001F, 0};
  if (h.Bits == 32 && h.Compression != 3) h.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}

// Uncompressed rows, one file row at a time.
void ReadRows(qvx::TStream& Stream, TBMPDecoder& Decoder, TIEBitmap& Bitmap, const TBMPHeader& h,
              std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha)
{
  const std::size_t rowLen = static_cast<std::size_t>((h.Width * h.Bits + 31) / 32 * 4);
  std::vector<std::uint8_t> row(rowLen);
  const int height = static_cast<int>(h.Height);
  TIEMask* alpha = nullptr;
  if (h.Bits == 32 && !IgnoreAlpha) {
    if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
    AlphaMask->AllocateBits(static_cast<int>(h.Width), height, 8);
    AlphaMask->Fill(255);
    alpha = AlphaMask.get();
  }
  const bool gray = IsGray16(h);
  for (int r = 0; r < height; ++r) {
    if (!Decoder.ReportRow(r)) break;
    ReadBytes(Stream, row.data(), rowLen);
    switch (h.Bits) {
      case 1: std::memcpy(Bitmap.ScanLine(Decoder.ImageRow(r)), row.data(), static_cast<std::size_t>((h.Width + 7) / 8)); break;
      case 4:
      case 8: Decoder.IndexedRow(r, row.data()); break;
      case 16: Decoder.Row16(r, row.data(), gray); break;
      case 24: std::memcpy(Bitmap.ScanLine(Decoder.ImageRow(r)), row.data(), static_cast<std::size_t>(h.Width * 3)); break;
      default: Decoder.Row32(r, row.data(), alpha); break;
    }
  }
  if (alpha && Decoder.AlphaUniform()) AlphaMask.reset();
  // A palette of white then black: the buffer holds 1 for white.
  if (h.Bits == 1 && h.Palette.size() == 2 && h.Palette[0] == TRGB{255, 255, 255} && h.Palette[1] == TRGB{})
    InvertBits(Bitmap);
}

bool Decodable(const TBMPHeader& h)
{
  switch (h.Bits) {
    case 1: return h.Compression == 0;
    case 4: return h.Compression == 0 || h.Compression == 2;
    case 8: return h.Compression == 0 || h.Compression == 1;
    case 16:
    case 24:
    case 32: return true;
    default: return false;
  }
}


// ---- writer

constexpr std::size_t kFileHeaderSize = 14;

// One row of indices (one per byte) RLE-coded into Out, ending with 0, 0.
void EncodeRLERow(const std::uint8_t* Row, int Count, bool RLE4, std::vector<std::uint8_t>& Out)
{
  const auto runByte = [RLE4](std::uint8_t v) { return RLE4 ? static_cast<std::uint8_t>(v << 4 | (v & 0x0F)) : v; };
  const auto flushLiteral = [&](const std::uint8_t* lit, int n) {
    while (n > 0) {
      const int piece = std::min(n, 255);
      if (piece == 1) {
        Out.insert(Out.end(), {1, static_cast<std::uint8_t>(RLE4 ? lit[0] << 4 : lit[0])});
      } else if (piece == 2 && RLE4) {
        Out.insert(Out.end(), {2, static_cast<std::uint8_t>(lit[0] << 4 | (lit[1] & 0x0F))});
      } else if (piece == 2) {
        Out.insert(Out.end(), {1, lit[0], 1, lit[1]});
      } else {
        Out.insert(Out.end(), {0, static_cast<std::uint8_t>(piece)});
        std::size_t bytes = 0;
        if (RLE4) {
          for (int k = 0; k < piece; k += 2, ++bytes)
            Out.push_back(static_cast<std::uint8_t>(lit[k] << 4 | (k + 1 < piece ? lit[k + 1] & 0x0F : 0)));
        } else {
          Out.insert(Out.end(), lit, lit + piece);
          bytes = static_cast<std::size_t>(piece);
        }
        if (bytes % 2) Out.push_back(0);
      }
      lit += piece;
      n -= piece;
    }
  };
  int literalStart = 0, x = 0;
  while (x < Count) {
    int run = 1;
    while (x + run < Count && run < 255 && Row[x + run] == Row[x]) ++run;
    if (run < 2) {
      ++x;
      continue;
    }
    flushLiteral(Row + literalStart, x - literalStart);
    Out.insert(Out.end(), {static_cast<std::uint8_t>(run), runByte(Row[x])});
    x += run;
    literalStart = x;
  }
  flushLiteral(Row + literalStart, Count - literalStart);
  Out.insert(Out.end(), {0, 0});
}

int OutputBits(const TIEBitmap& Bitmap, const TIOParams& p)
{
  if (p.BitsPerSample == 1 || p.BitsPerSample == 4) return p.BitsPerSample;
  if (p.SamplesPerPixel == 1) return 8;
  return Bitmap.HasAlphaChannel() ? 32 : 24;
}

std::size_t InfoHeaderSize(TIOBMPVersion Version)
{
  return Version == ioBMP_BMOS2V1 ? 12 : Version == ioBMP_BMOS2V2 ? 64 : 40;
}

std::vector<std::uint8_t> InfoHeader(const TIEBitmap& Bitmap, const TIOParams& p, int Bits, bool RLE)
{
  std::vector<std::uint8_t> h(InfoHeaderSize(p.BMP_Version));
  qvx::SetLE32(h.data(), static_cast<std::uint32_t>(h.size()));
  if (h.size() == 12) {
    qvx::SetLE16(h.data() + 4, static_cast<std::uint16_t>(Bitmap.Width()));
    qvx::SetLE16(h.data() + 6, static_cast<std::uint16_t>(Bitmap.Height()));
    qvx::SetLE16(h.data() + 8, 1);
    qvx::SetLE16(h.data() + 10, static_cast<std::uint16_t>(Bits));
    return h;
  }
  qvx::SetLE32(h.data() + 4, static_cast<std::uint32_t>(Bitmap.Width()));
  qvx::SetLE32(h.data() + 8, static_cast<std::uint32_t>(Bitmap.Height()));
  qvx::SetLE16(h.data() + 12, 1);
  qvx::SetLE16(h.data() + 14, static_cast<std::uint16_t>(Bits));
  qvx::SetLE32(h.data() + 16, RLE ? (Bits == 4 ? 2u : 1u) : 0u);
  qvx::SetLE32(h.data() + 24, static_cast<std::uint32_t>(std::lround(p.DpiX() / 2.54 * 100)));
  qvx::SetLE32(h.data() + 28, static_cast<std::uint32_t>(std::lround(p.DpiY() / 2.54 * 100)));
  qvx::SetLE32(h.data() + 32, Bits <= 8 ? 1u << Bits : 0u);
  qvx::SetLE32(h.data() + 36, Bits <= 8 || Bits == 24 ? 1u << Bits : 1u);
  return h;
}

// A copy of the buffer in Format (its alpha channel left behind).
std::unique_ptr<TIEBitmap> ConvertedCopy(TIEBitmap& Bitmap, TIEPixelFormat Format)
{
  auto copy = std::make_unique<TIEBitmap>();
  copy->Allocate(Bitmap.Width(), Bitmap.Height(), Format);
  copy->CopyAndConvertFormat(Bitmap);
  return copy;
}

// The pixels as a file's rows: a palette (maybe empty) and, row by row, the bytes.
class TBMPRowSource {
public:
  TBMPRowSource(TIEBitmap& Bitmap, TIOParams& p, int Bits, bool RLE) : fBitmap(Bitmap), fBits(Bits), fRLE(RLE)
  {
    if (Bits == 4 || Bits == 8) PrepareIndexed(p);
    if (Bits == 1) PrepareBilevel(p);
    if (Bits == 24 && Bitmap.PixelFormat() != ie24RGB) fOwned = ConvertedCopy(Bitmap, ie24RGB);
    if (Bits == 32 && Bitmap.PixelFormat() != ie24RGB) fOwned = ConvertedCopy(Bitmap, ie24RGB);
    if (!fWork) fWork = fOwned ? fOwned.get() : &fBitmap;
  }

  const std::vector<TRGB>& Palette() const { return fPalette; }

  // One index per pixel of image row y (4- and 8-bit output).
  void Indices(int y, std::uint8_t* Out)
  {
    const TIEPixelFormat f = fWork->PixelFormat();
    const bool stored = (fBits == 8 || fRLE) ? (f == ie8p || f == ie8g) : f == ie8p;
    const std::uint8_t* row = fWork->ScanLine(y);
    for (int x = 0; x < fWork->Width(); ++x) {
      const int index = stored ? row[x] : fQuantizer->GetRGBIndex(fWork->GetPixels(x, y));
      Out[x] = static_cast<std::uint8_t>(fBits == 4 ? index & 0x0F : index);
    }
  }

  // The file bytes of image row y (uncompressed), unused bytes left as they are.
  void FileRow(int y, std::uint8_t* Out)
  {
    const int width = fWork->Width();
    if (fBits == 1) {
      std::memcpy(Out, fWork->ScanLine(y), static_cast<std::size_t>((width + 7) / 8));
    } else if (fBits == 4 || fBits == 8) {
      fIndices.resize(static_cast<std::size_t>(width));
      Indices(y, fIndices.data());
      if (fBits == 8) std::memcpy(Out, fIndices.data(), fIndices.size());
      for (int x = 0; fBits == 4 && x < width; ++x)
        Out[x / 2] = static_cast<std::uint8_t>(x % 2 ? Out[x / 2] | fIndices[x] : fIndices[x] << 4);
    } else if (fBits == 24) {
      std::memcpy(Out, fWork->ScanLine(y), static_cast<std::size_t>(width) * 3);
    } else {
      const auto* rgb = reinterpret_cast<const TRGB*>(fWork->ScanLine(y));
      const std::uint8_t* alpha = fBitmap.AlphaChannel().ScanLine(y);
      for (int x = 0; x < width; ++x) {
        Out[4 * x] = rgb[x].b, Out[4 * x + 1] = rgb[x].g, Out[4 * x + 2] = rgb[x].r;
        Out[4 * x + 3] = alpha[x];
      }
    }
  }

private:
  void PrepareIndexed(TIOParams& p)
  {
    if (fBitmap.PixelFormat() == ie1g) fOwned = ConvertedCopy(fBitmap, ie24RGB);
    fWork = fOwned ? fOwned.get() : &fBitmap;
    fPalette.assign(std::size_t{1} << fBits, TRGB{});
    fQuantizer = std::make_unique<TIEQuantizer>(*fWork, fPalette.data(), 1 << fBits);
    p.SetColorMap(fPalette);
  }

  void PrepareBilevel(TIOParams& p)
  {
    fPalette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    if (fBitmap.PixelFormat() != ie1g) {
      fOwned = ReduceToTwoColors(fBitmap);
      if (fOwned)
        fPalette = {fOwned->GetPalette(0), fOwned->GetPalette(1)};
      else
        fOwned = ConvertedCopy(fBitmap, ie1g);
    }
    p.SetColorMap(fPalette);
  }

  TIEBitmap& fBitmap;
  int fBits;
  bool fRLE;
  std::unique_ptr<TIEBitmap> fOwned;
  TIEBitmap* fWork = nullptr;
  std::vector<TRGB> fPalette;
  std::unique_ptr<TIEQuantizer> fQuantizer;
  std::vector<std::uint8_t> fIndices;
};

// Gives the buffer back as it was (alpha channel included) when the writer ends.
class TBlendedOnWhite {
public:
  explicit TBlendedOnWhite(TIEBitmap& Bitmap, bool Active) : fBitmap(Active ? &Bitmap : nullptr)
  {
    if (!fBitmap) return;
    fBitmap->SaveState();
    fBitmap->RemoveAlphaChannel(true, clWhite);
  }
  ~TBlendedOnWhite()
  {
    if (fBitmap) fBitmap->RestoreState();
  }
  TBlendedOnWhite(const TBlendedOnWhite&) = delete;
  TBlendedOnWhite& operator=(const TBlendedOnWhite&) = delete;

private:
  TIEBitmap* fBitmap;
};

}  // namespace

void BMPReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, std::int64_t BitmapSize, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, bool NoFileHeader, std::unique_ptr<TIEMask>& AlphaMask,
                   bool IgnoreAlpha)
{
  const std::int64_t start = Stream.Position();
  std::uint8_t file[14] = {'B', 'M'};
  if (!IOParams.IsResource && !NoFileHeader) ReadBytes(Stream, file, sizeof file);
  const std::uint32_t fileSize = LE32(file + 2), bitsOffset = LE32(file + 10);
  if (fileSize != 0 && BitmapSize <= 0) BitmapSize = fileSize;
  if (file[0] != 'B' || file[1] != 'M') return AbortCodec(Progress);

  TBMPHeader h;
  IOParams.FreeColorMap();
  ReadInfoHeader(Stream, IOParams, h);
  if (h.Width < 0) return AbortCodec(Progress);
  h.TopDown = h.Height < 0;
  h.Height = std::abs(h.Height);
  if (h.Width > 0 && h.Height > 0 &&
      !FitsDataLimit(static_cast<std::uint64_t>(h.Width), static_cast<std::uint64_t>(h.Height), DataBytesLeft(Stream)))
    return AbortCodec(Progress);
  IOParams.SetColorMap(h.Palette);
  IOParams.Width = IOParams.OriginalWidth = static_cast<int>(h.Width);
  IOParams.Height = IOParams.OriginalHeight = static_cast<int>(h.Height);
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  IOParams.SetDpiX(DpiOf(h.XPelsPerMeter, g.DefaultDPIX));
  IOParams.SetDpiY(DpiOf(h.YPelsPerMeter, g.DefaultDPIY));
  IOParams.SetImageCount(1);
  if (h.Compression == 0 || h.Compression == 3) IOParams.BMP_Compression = ioBMP_UNCOMPRESSED;
  if (h.Compression == 1 || h.Compression == 2) IOParams.BMP_Compression = ioBMP_RLE;
  if (bitsOffset != 0 && Stream.Position() != start + bitsOffset) Stream.SetPosition(start + bitsOffset);
  SetSampleLayout(h.Bits, IOParams);
  if (Preview || h.Width == 0 || h.Height == 0) return;

  const bool native = IOParams.NativePixelFormat;
  if (!AdmitBitmap(h.Width, h.Height, BufferFormat(h, native), DataBytesLeft(Stream)) ||
      !Bitmap.Allocate(static_cast<int>(h.Width), static_cast<int>(h.Height), BufferFormat(h, native)))
    return AbortCodec(Progress);
  if (Bitmap.PixelFormat() == ie8p) {
    for (std::size_t i = 0; i < std::min<std::size_t>(h.Palette.size(), static_cast<std::size_t>(Bitmap.PaletteLength())); ++i)
      Bitmap.SetPalette(static_cast<int>(i), h.Palette[i]);
    Bitmap.SetPaletteUsed(h.Bits == 4 ? 16 : 256);
  }
  if (!Decodable(h)) return;
  DefaultMasks(h);
  TBMPDecoder decoder(Bitmap, h, native && Bitmap.PixelFormat() == ie8p, Progress);
  if (h.Compression == 1 || h.Compression == 2) {
    // The block is never larger than what the stream still holds.
    const std::int64_t consumed = Stream.Position() - start;
    const std::int64_t left = std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0);
    const std::int64_t size = BitmapSize > 0 ? BitmapSize - consumed : h.ImageSize;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, left)));
    data.resize(Stream.Read(data.data(), data.size()));
    decoder.DecodeRLE(data);
    return;
  }
  ReadRows(Stream, decoder, Bitmap, h, AlphaMask, IgnoreAlpha);
}

void BMPReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview)
{
  std::unique_ptr<TIEMask> mask;
  BMPReadStream(Stream, Bitmap, 0, IOParams, Progress, Preview, false, mask, !IOParams.BMP_HandleTransparency);
  if (mask && !CodecAborting(Progress)) CopyMaskToAlphaChannel(*mask, Bitmap);
}

void BMPWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, bool SaveAlpha,
                    TProgressRec& Progress)
{
  bool ownFlag = false;
  if (!Progress.Aborting) Progress.Aborting = &ownFlag;  // a failed write must stop the writer
  const TBlendedOnWhite blended(Bitmap, Bitmap.HasAlphaChannel() && !SaveAlpha);
  const int bits = OutputBits(Bitmap, IOParams);
  const bool os2 = IOParams.BMP_Version == ioBMP_BMOS2V1;
  const bool rle = !os2 && IOParams.BMP_Compression == ioBMP_RLE && (bits == 4 || bits == 8);
  const std::int64_t start = Stream.Position();
  const auto write = [&](const void* bytes, std::size_t count) {
    SafeStreamWrite(Stream, *Progress.Aborting, bytes, count);
  };
  const std::uint8_t zeros[kFileHeaderSize] = {};
  write(zeros, sizeof zeros);
  std::vector<std::uint8_t> info = InfoHeader(Bitmap, IOParams, bits, rle);
  write(info.data(), info.size());

  TBMPRowSource source(Bitmap, IOParams, bits, rle);
  for (const TRGB& c : source.Palette()) {
    const std::uint8_t entry[4] = {c.b, c.g, c.r, 0};
    write(entry, os2 ? 3 : 4);
  }
  const std::int64_t bitsStart = Stream.Position();
  const int width = Bitmap.Width(), height = Bitmap.Height();
  TRowProgress progress(Progress, height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>((static_cast<std::int64_t>(width) * bits + 31) / 32 * 4));
  std::vector<std::uint8_t> indices, coded;
  for (int y = height - 1; y >= 0; --y) {
    if (!progress.Row(height - 1 - y)) break;
    if (rle) {
      indices.resize(static_cast<std::size_t>(width));
      source.Indices(y, indices.data());
      coded.clear();
      EncodeRLERow(indices.data(), width, bits == 4, coded);
      write(coded.data(), coded.size());
    } else {
      std::fill(row.begin(), row.end(), 0);
      source.FileRow(y, row.data());
      write(row.data(), row.size());
    }
  }
  if (rle && !CodecAborting(Progress)) {
    const std::uint8_t end[2] = {0, 1};
    write(end, 2);
  }
  const bool failed = CodecAborting(Progress);
  if (Progress.Aborting == &ownFlag) Progress.Aborting = nullptr;
  if (failed) return;
  const std::int64_t end = Stream.Position();
  std::uint8_t file[kFileHeaderSize] = {'B', 'M'};
  qvx::SetLE32(file + 2, static_cast<std::uint32_t>(end - start));
  qvx::SetLE32(file + 10, static_cast<std::uint32_t>(bitsStart - start));
  if (info.size() > 12) qvx::SetLE32(info.data() + 20, static_cast<std::uint32_t>(end - bitsStart));
  Stream.SetPosition(start);
  bool patchFailed = false;
  SafeStreamWrite(Stream, patchFailed, file, sizeof file);
  SafeStreamWrite(Stream, patchFailed, info.data(), info.size());
  if (patchFailed) AbortCodec(Progress);
  Stream.SetPosition(end);
}

void BMPWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  BMPWriteStream(Stream, Bitmap, IOParams, IOParams.BMP_HandleTransparency, Progress);
}

}  // namespace imaging
