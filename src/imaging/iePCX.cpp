#include "imaging/iePCX.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Common/xByteOrder.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieLimits.h"
#include "imaging/ieSettings.h"
#include "imaging/ieStreams.h"

namespace imaging {
namespace {

constexpr int kHeaderSize = 128;
// The 256-colour palette behind an 8-bit picture: 0x0C and 768 bytes.
constexpr int kPaletteSize = 769;
constexpr int kMaxSide = 65536;
// The magic and every slot of a full page table (1,023 offsets and the 0).
constexpr std::uint32_t kDCXTableEnd = 4 + 4 * (kDCXMaxPages + 1);

struct TPCXHeader {
  int Version = 0, Encoding = 0, BitsPerPixel = 0, Planes = 0, BytesPerLine = 0;
  int Width = 0, Height = 0, DpiX = 0, DpiY = 0;
  std::array<TRGB, 16> Colors{};

  bool Planar() const { return Planes > 1 && BitsPerPixel == 1; }
  bool TrueColor() const { return BitsPerPixel == 8 && Planes == 3; }
  bool Black() const { return BitsPerPixel == 1 && Planes == 1; }
  std::size_t LineBytes() const { return static_cast<std::size_t>(Planes) * static_cast<std::size_t>(BytesPerLine); }
};

bool KnownLayout(const TPCXHeader& h)
{
  switch (h.BitsPerPixel) {
    case 1: return h.Planes >= 1 && h.Planes <= 4;
    case 2:
    case 4: return h.Planes == 1;
    case 8: return h.Planes == 1 || h.Planes == 3;
    default: return false;
  }
}

bool ParseHeader(const std::uint8_t* b, TPCXHeader& h)
{
  if (b[0] != 0x0A || b[2] > 1) return false;
  h.Version = b[1];
  h.Encoding = b[2];
  h.BitsPerPixel = b[3];
  const int xMin = qvx::GetLE16(b + 4), yMin = qvx::GetLE16(b + 6);
  const int xMax = qvx::GetLE16(b + 8), yMax = qvx::GetLE16(b + 10);
  if (xMax < xMin || yMax < yMin) return false;
  h.Width = xMax - xMin + 1;
  h.Height = yMax - yMin + 1;
  h.DpiX = qvx::GetLE16(b + 12);
  h.DpiY = qvx::GetLE16(b + 14);
  for (std::size_t i = 0; i < h.Colors.size(); ++i) h.Colors[i] = {b[18 + 3 * i], b[17 + 3 * i], b[16 + 3 * i]};
  h.Planes = b[65];
  h.BytesPerLine = qvx::GetLE16(b + 66);
  // A line of a plane may be padded, never short.
  return KnownLayout(h) && h.BytesPerLine >= (h.Width * h.BitsPerPixel + 7) / 8;
}

using TPalette = std::array<TRGB, 256>;

// The palette behind an 8-bit picture whose data end at End; a gray ramp
// without one.
TPalette TrailingPalette(qvx::TStream& Stream, std::int64_t DataStart, std::int64_t End)
{
  TPalette pal;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    pal[static_cast<std::size_t>(i)] = {v, v, v};
  }
  if (End - DataStart < kPaletteSize) return pal;
  std::uint8_t raw[kPaletteSize] = {};
  Stream.SetPosition(End - kPaletteSize);
  if (Stream.Read(raw, kPaletteSize) != kPaletteSize || raw[0] != 0x0C) return pal;
  for (std::size_t i = 0; i < 256; ++i) pal[i] = {raw[3 + 3 * i], raw[2 + 3 * i], raw[1 + 3 * i]};
  return pal;
}

// Lines of all planes, raw or run-length; a run may go on into the next line.
// Reads no byte at or past the picture's end.
class TPCXLineReader {
public:
  TPCXLineReader(TIEBufferedReadStream& In, std::int64_t Bytes, bool RunLength, std::size_t LineBytes)
      : fIn(In), fLeft(Bytes), fRunLength(RunLength), fLine(LineBytes)
  {}

  // The next line; false once the data have ended (the rest is 0).
  bool Next()
  {
    std::fill(fLine.begin(), fLine.end(), 0);
    if (!fRunLength) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(fLeft, static_cast<std::int64_t>(fLine.size())));
      const std::size_t read = fIn.Read(fLine.data(), n);
      fLeft -= static_cast<std::int64_t>(read);
      return read == fLine.size();
    }
    for (std::size_t at = 0; at < fLine.size();) {
      if (fRun == 0) {
        std::uint8_t c = 0;
        if (!Byte(c)) return false;
        if ((c & 0xC0) == 0xC0) {
          fRun = c & 0x3F;
          if (!Byte(fValue)) return false;
          continue;
        }
        fRun = 1;
        fValue = c;
      }
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(fRun), fLine.size() - at);
      std::memset(&fLine[at], fValue, n);
      at += n;
      fRun -= static_cast<int>(n);
    }
    return true;
  }
  const std::uint8_t* Line() const { return fLine.data(); }

private:
  bool Byte(std::uint8_t& Value)
  {
    if (fLeft <= 0 || fIn.Read(&Value, 1) != 1) return false;
    --fLeft;
    return true;
  }

  TIEBufferedReadStream& fIn;
  std::int64_t fLeft;
  bool fRunLength;
  std::vector<std::uint8_t> fLine;
  int fRun = 0;
  std::uint8_t fValue = 0;
};

// The palette index of pixel X: packed pixels of 2, 4 or 8 bits, or one bit
// of each plane.
int PixelIndex(const TPCXHeader& h, const std::uint8_t* Line, int X)
{
  if (h.BitsPerPixel == 8) return Line[X];
  if (!h.Planar()) {
    const int bit = X * h.BitsPerPixel;
    return (Line[bit / 8] >> (8 - h.BitsPerPixel - bit % 8)) & ((1 << h.BitsPerPixel) - 1);
  }
  int index = 0;
  for (int plane = 0; plane < h.Planes; ++plane)
    index |= ((Line[plane * h.BytesPerLine + X / 8] >> (7 - X % 8)) & 1) << plane;
  return index;
}

void StoreRow(const TPCXHeader& h, const TPalette& Palette, const std::uint8_t* Line, TIEBitmap& Bitmap, int Y)
{
  if (h.Black()) {
    std::memcpy(Bitmap.ScanLine(Y), Line, static_cast<std::size_t>((h.Width + 7) / 8));
    return;
  }
  auto* out = reinterpret_cast<TRGB*>(Bitmap.ScanLine(Y));
  if (!h.TrueColor()) {
    for (int x = 0; x < h.Width; ++x) out[x] = Palette[static_cast<std::size_t>(PixelIndex(h, Line, x))];
    return;
  }
  const std::uint8_t *red = Line, *green = Line + h.BytesPerLine, *blue = Line + 2 * h.BytesPerLine;
  for (int x = 0; x < h.Width; ++x) out[x] = {blue[x], green[x], red[x]};
}

void SetLayout(const TPCXHeader& h, const TPalette& Palette, TIOParams& p)
{
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  p.Width = p.OriginalWidth = h.Width;
  p.Height = p.OriginalHeight = h.Height;
  p.SetDpiX(h.DpiX < 2 ? g.DefaultDPIX : h.DpiX);
  p.SetDpiY(h.DpiY < 2 ? g.DefaultDPIY : h.DpiY);
  p.SetImageCount(1);
  p.BitsPerSample = h.TrueColor() ? 8 : h.BitsPerPixel * h.Planes;
  p.SamplesPerPixel = h.TrueColor() ? 3 : 1;
  p.PCX_Version = h.Version;
  p.PCX_Compression = h.Encoding ? ioPCX_RLE : ioPCX_UNCOMPRESSED;
  const std::size_t colors = h.TrueColor() || h.Black() ? 0 : std::size_t{1} << p.BitsPerSample;
  p.SetColorMap(std::vector<TRGB>(Palette.begin(), Palette.begin() + static_cast<std::ptrdiff_t>(colors)));
}

// ---------------------------------------------------------------- writing

// Runs of one line, never into the next; a single byte that looks like a
// run count goes as a run of one.
void EncodeLine(const std::uint8_t* Line, std::size_t Count, std::vector<std::uint8_t>& Out)
{
  for (std::size_t at = 0; at < Count;) {
    std::size_t run = 1;
    while (at + run < Count && run < 63 && Line[at + run] == Line[at]) ++run;
    if (run > 1 || (Line[at] & 0xC0) == 0xC0) Out.push_back(static_cast<std::uint8_t>(0xC0 | run));
    Out.push_back(Line[at]);
    at += run;
  }
}

std::uint16_t Clamped16(int Value) { return static_cast<std::uint16_t>(std::clamp(Value, 0, 65535)); }

// The page of a DCX: 1-bit and 24-bit as they are, anything else as a
// 24-bit copy.
void WritePage(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  if (Bitmap.PixelFormat() == ie1g || Bitmap.PixelFormat() == ie24RGB || Bitmap.IsEmpty())
    return PCXWriteStream(Stream, Bitmap, IOParams, Progress);
  TIEBitmap copy;
  if (!copy.Allocate(Bitmap.Width(), Bitmap.Height(), ie24RGB)) return AbortCodec(Progress);
  copy.CopyAndConvertFormat(Bitmap);
  PCXWriteStream(Stream, copy, IOParams, Progress);
}

void PutLE32(qvx::TStream& Stream, bool& Aborting, std::uint32_t Value)
{
  std::uint8_t bytes[4];
  qvx::SetLE32(bytes, Value);
  SafeStreamWrite(Stream, Aborting, bytes, 4);
}

// The page offsets of the DCX at Start, up to the first 0; false without the
// magic.
bool ReadDCXTable(qvx::TStream& Stream, std::int64_t Start, std::vector<std::uint32_t>& Offsets)
{
  std::uint8_t entry[4] = {};
  Stream.SetPosition(Start);
  if (Stream.Read(entry, 4) != 4 || qvx::GetLE32(entry) != kDCXMagic) return false;
  for (int i = 0; i < kDCXMaxPages && Stream.Read(entry, 4) == 4; ++i) {
    const std::uint32_t offset = qvx::GetLE32(entry);
    if (offset == 0) break;
    Offsets.push_back(offset);
  }
  return true;
}

// The stream rewritten with a full page table, the pages moved behind it.
void RewriteWithFullTable(qvx::TStream& Stream, std::vector<std::uint32_t>& Offsets, bool& Aborting)
{
  const std::int64_t size = Stream.Size();
  const std::uint32_t first = Offsets.empty() ? static_cast<std::uint32_t>(std::min<std::int64_t>(size, kDCXTableEnd))
                                              : *std::min_element(Offsets.begin(), Offsets.end());
  std::string pages(static_cast<std::size_t>(std::max<std::int64_t>(size - first, 0)), '\0');
  Stream.SetPosition(first);
  pages.resize(Stream.Read(pages.data(), pages.size()));
  Stream.SetSize(0);
  Stream.SetPosition(0);
  PutLE32(Stream, Aborting, kDCXMagic);
  for (std::uint32_t& offset : Offsets) offset = offset - first + kDCXTableEnd;
  for (std::size_t i = 0; i <= kDCXMaxPages; ++i) PutLE32(Stream, Aborting, i < Offsets.size() ? Offsets[i] : 0);
  SafeStreamWrite(Stream, Aborting, pages.data(), pages.size());
}

}  // namespace

void PCXReadPicture(qvx::TStream& Stream, std::int64_t End, TIEBitmap& Bitmap, TIOParams& IOParams,
                    TProgressRec& Progress, bool Preview)
{
  const std::int64_t start = Stream.Position();
  std::uint8_t raw[kHeaderSize] = {};
  TPCXHeader h;
  if (End - start < kHeaderSize || Stream.Read(raw, kHeaderSize) != kHeaderSize || !ParseHeader(raw, h))
    return AbortCodec(Progress);
  const std::int64_t dataStart = start + kHeaderSize;
  const auto present = static_cast<std::uint64_t>(End - dataStart);
  if (!FitsDataLimit(static_cast<std::uint64_t>(h.Width), static_cast<std::uint64_t>(h.Height), present))
    return AbortCodec(Progress);
  TPalette palette{};
  if (h.BitsPerPixel == 8 && h.Planes == 1)
    palette = TrailingPalette(Stream, dataStart, End);
  else
    std::copy(h.Colors.begin(), h.Colors.end(), palette.begin());
  SetLayout(h, palette, IOParams);
  if (Preview) return;

  const TIEPixelFormat format = h.Black() ? ie1g : ie24RGB;
  if (!AdmitBitmap(h.Width, h.Height, format, present) || !Bitmap.Allocate(h.Width, h.Height, format))
    return AbortCodec(Progress);
  Bitmap.Fill(0.0);
  Stream.SetPosition(dataStart);
  TIEBufferedReadStream in(Stream, 8192, false);
  TPCXLineReader lines(in, End - dataStart, h.Encoding == 1, h.LineBytes());
  TRowProgress progress(Progress, h.Height);
  for (int y = 0; y < h.Height; ++y) {
    if (!progress.Row(y)) break;
    const bool whole = lines.Next();
    StoreRow(h, palette, lines.Line(), Bitmap, y);
    if (!whole) break;  // the data have ended: the rows below stay black
  }
}

void PCXReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview)
{
  PCXReadPicture(Stream, Stream.Size(), Bitmap, IOParams, Progress, Preview);
}

void PCXWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  const bool black = Bitmap.PixelFormat() == ie1g;
  if (!black && Bitmap.PixelFormat() != ie24RGB) return;
  const int width = Bitmap.Width(), height = Bitmap.Height();
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return AbortCodec(Progress);
  bool ownFlag = false;
  if (!Progress.Aborting) Progress.Aborting = &ownFlag;  // a failed write must stop the writer
  const bool runLength = IOParams.PCX_Compression == ioPCX_RLE;
  const int planes = black ? 1 : 3;
  const int used = black ? (width + 7) / 8 : width;
  const int perPlane = (used + 1) & ~1;  // lines of a plane hold an even count of bytes

  std::uint8_t h[kHeaderSize] = {};
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = runLength ? 1 : 0;
  h[3] = black ? 1 : 8;
  qvx::SetLE16(h + 8, static_cast<std::uint16_t>(width - 1));
  qvx::SetLE16(h + 10, static_cast<std::uint16_t>(height - 1));
  qvx::SetLE16(h + 12, Clamped16(IOParams.DpiX()));
  qvx::SetLE16(h + 14, Clamped16(IOParams.DpiY()));
  if (black) std::fill(h + 19, h + 22, 255);  // colour 1 is white
  h[65] = static_cast<std::uint8_t>(planes);
  qvx::SetLE16(h + 66, static_cast<std::uint16_t>(perPlane));
  h[68] = 1;
  SafeStreamWrite(Stream, *Progress.Aborting, h, sizeof h);

  std::vector<std::uint8_t> line(static_cast<std::size_t>(planes * perPlane)), coded;
  TRowProgress progress(Progress, height);
  for (int y = 0; y < height && progress.Row(y); ++y) {
    const std::uint8_t* row = Bitmap.ScanLine(y);
    if (black) {
      std::memcpy(line.data(), row, static_cast<std::size_t>(used));
    } else {
      const auto* pixels = reinterpret_cast<const TRGB*>(row);
      for (int x = 0; x < width; ++x) {
        line[static_cast<std::size_t>(x)] = pixels[x].r;
        line[static_cast<std::size_t>(perPlane + x)] = pixels[x].g;
        line[static_cast<std::size_t>(2 * perPlane + x)] = pixels[x].b;
      }
    }
    if (runLength) {
      coded.clear();
      EncodeLine(line.data(), line.size(), coded);
      SafeStreamWrite(Stream, *Progress.Aborting, coded.data(), coded.size());
    } else {
      SafeStreamWrite(Stream, *Progress.Aborting, line.data(), line.size());
    }
  }
  if (Progress.Aborting == &ownFlag) Progress.Aborting = nullptr;
}

void DCXReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview)
{
  const std::int64_t start = Stream.Position();
  const std::int64_t size = Stream.Size();
  std::vector<std::uint32_t> offsets;
  if (!ReadDCXTable(Stream, start, offsets)) return AbortCodec(Progress);
  const int count = static_cast<int>(offsets.size());
  const int index = IOParams.DCX_ImageIndex();
  IOParams.SetImageCount(count);
  if (index < 0 || index >= count) return AbortCodec(Progress);
  const std::uint32_t offset = offsets[static_cast<std::size_t>(index)];
  if (offset < 4 + 4 * static_cast<std::uint32_t>(count) || start + offset >= size) return AbortCodec(Progress);
  // The page's data end where the next page starts, else where the file ends.
  std::int64_t end = size;
  for (const std::uint32_t other : offsets)
    if (other > offset) end = std::min(end, start + other);
  Stream.SetPosition(start + offset);
  PCXReadPicture(Stream, end, Bitmap, IOParams, Progress, Preview);
  IOParams.SetImageCount(count);
}

void DCXWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  bool ownFlag = false;
  if (!Progress.Aborting) Progress.Aborting = &ownFlag;
  Stream.SetSize(0);
  Stream.SetPosition(0);
  PutLE32(Stream, *Progress.Aborting, kDCXMagic);
  for (std::uint32_t i = 0; i <= kDCXMaxPages; ++i) PutLE32(Stream, *Progress.Aborting, i == 0 ? kDCXTableEnd : 0);
  WritePage(Stream, Bitmap, IOParams, Progress);
  if (Progress.Aborting == &ownFlag) Progress.Aborting = nullptr;
}

int DCXInsertStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  std::vector<std::uint32_t> offsets;
  if (!ReadDCXTable(Stream, 0, offsets) || offsets.size() >= kDCXMaxPages) {
    AbortCodec(Progress);
    return 0;
  }
  bool ownFlag = false;
  if (!Progress.Aborting) Progress.Aborting = &ownFlag;
  bool& aborting = *Progress.Aborting;
  // The new offset and the 0 after it must land neither on a page nor past
  // the end, where the new page goes.
  const std::size_t slots = std::min<std::size_t>(offsets.size() + 2, kDCXMaxPages + 1);
  const std::int64_t need = static_cast<std::int64_t>(4 + 4 * slots);
  if (offsets.empty() || *std::min_element(offsets.begin(), offsets.end()) < need || Stream.Size() < need)
    RewriteWithFullTable(Stream, offsets, aborting);
  const std::int64_t at = Stream.Size();
  int count = 0;
  if (!aborting && at < std::int64_t{1} << 32) {
    Stream.SetPosition(at);
    WritePage(Stream, Bitmap, IOParams, Progress);
  } else {
    aborting = true;
  }
  // The table takes the page only once it is whole.
  if (!aborting) {
    Stream.SetPosition(4 + 4 * static_cast<std::int64_t>(offsets.size()));
    PutLE32(Stream, aborting, static_cast<std::uint32_t>(at));
    if (offsets.size() + 1 < kDCXMaxPages) PutLE32(Stream, aborting, 0);
    count = static_cast<int>(offsets.size()) + 1;
  }
  if (Progress.Aborting == &ownFlag) Progress.Aborting = nullptr;
  return aborting ? 0 : count;
}

}  // namespace imaging
