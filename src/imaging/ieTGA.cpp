/*
 * Decodes Targa images from a stream into a bitmap and encodes them back. Reading takes the
 * optional metadata at the stream's end first, returns to the 18-byte header, prepares a 256-entry
 * palette, then pulls rows one by one into a 1-bit or 24-bit buffer, with alpha kept in a separate
 * mask. Writing picks a depth from the parameters, lets a row source convert or quantize the
 * bitmap, and emits header, palette, rows, extension area and footer in that order. Both
 * directions count the extension offset from the image's first byte and signal failure through the
 * progress record's aborting flag.
 */
#include "imaging/ieTGA.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Common/xByteOrder.h"
#include "Common/xDateTime.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieKitHelpers.h"
#include "imaging/ieLimits.h"
#include "imaging/ieMask.h"
#include "imaging/ieQuantizer.h"
#include "imaging/ieSettings.h"
#include "imaging/ieStreams.h"

namespace imaging {
namespace {

constexpr int kHeaderSize = 18, kFooterSize = 26, kExtensionSize = 495;
constexpr char kSignature[] = "TRUEVISION-XFILE.";  // 17 characters and the zero byte

// Joining single bytes keeps the result independent of the host's byte order and of alignment: 34
// 12 (hex) gives 0x1234.
std::uint16_t LE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// The upper half is widened to 32 unsigned bits before the shift, so a set top bit cannot run into
// the sign of an int.
std::uint32_t LE32(const std::uint8_t* p) { return LE16(p) | static_cast<std::uint32_t>(LE16(p + 2)) << 16; }

struct TTGAHeader {
  int IDLength = 0, MapType = 0, ImageType = 0, MapFirst = 0, MapLength = 0, MapEntryBits = 0;
  int XPos = 0, YPos = 0, Width = 0, Height = 0, Depth = 0, Descriptor = 0;

  // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3. The test relies on KnownType having
  // refused everything else.
  bool RunLength() const { return ImageType >= 9; }
  // Set when the first row in the file is the top one. Otherwise TGAReadStream stores file row r
  // at Height - 1 - r.
  bool TopDown() const { return (Descriptor & 0x20) != 0; }
  bool RightToLeft() const { return (Descriptor & 0x10) != 0; }
};

// Needs 18 readable bytes at b. The fields are taken as they come; KnownType and KnownMap must
// accept them before sizes are derived from them.
TTGAHeader ParseHeader(const std::uint8_t* b)
{
  TTGAHeader h;
  h.IDLength = b[0], h.MapType = b[1], h.ImageType = b[2];
  h.MapFirst = LE16(b + 3), h.MapLength = LE16(b + 5), h.MapEntryBits = b[7];
  h.XPos = LE16(b + 8), h.YPos = LE16(b + 10), h.Width = LE16(b + 12), h.Height = LE16(b + 14);
  h.Depth = b[16], h.Descriptor = b[17];
  return h;
}

// The gate for the depth switches further down: StoreRow and SetLayout treat any depth without a
// case of its own as 32 bits, so a depth added here needs a case there too.
bool KnownType(const TTGAHeader& h)
{
  const bool type = (h.ImageType >= 1 && h.ImageType <= 3) || (h.ImageType >= 9 && h.ImageType <= 11);
  const bool depth = h.Depth == 1 || h.Depth == 4 || h.Depth == 8 || h.Depth == 16 || h.Depth == 24 || h.Depth == 32;
  return type && depth && (h.MapType == 0 || h.MapType == 1);
}

bool KnownMap(const TTGAHeader& h)
{
  // The entry size counts only when a map is present. Its upper bound of 32 bits is what lets
  // ReadColorMap work with a 4-byte entry buffer.
  return h.MapType == 0 || h.MapEntryBits == 15 || h.MapEntryBits == 16 || h.MapEntryBits == 24 ||
         h.MapEntryBits == 32;
}

TRGB From555(std::uint16_t w)
{
  // Blue sits in the low five bits, then green, then red; bit 15 is ignored. Multiplying by 8
  // makes 31 into 248, not 255: 0x7C00 becomes red 248 with green and blue 0.
  return {static_cast<std::uint8_t>((w & 31) * 8), static_cast<std::uint8_t>(((w >> 5) & 31) * 8),
          static_cast<std::uint8_t>(((w >> 10) & 31) * 8)};
}

// A text field of at most Size bytes, up to its zero byte.
std::string FieldText(const std::uint8_t* p, std::size_t Size)
{
  // A field without a zero byte is taken at its full Size, so the search never leaves the field.
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, Size));
  return {reinterpret_cast<const char*>(p), end ? static_cast<std::size_t>(end - p) : Size};
}

// Takes the fields by their byte offsets, so e must hold all kExtensionSize bytes. A field that
// fails its check leaves the default that ReadFooter has put into p.
void ReadExtension(const std::uint8_t* e, TIOParams& p)
{
  p.TGA_Author = FieldText(e + 2, 41);
  const int month = LE16(e + 367), day = LE16(e + 369), year = LE16(e + 371);
  const int hour = LE16(e + 373), minute = LE16(e + 375), second = LE16(e + 377);
  qvx::TDateTime date = 0, time = 0;
  // An all-zero stamp means that no date was stored and fails at once. The range tests still admit
  // a day such as 31 April, which is left for TryEncodeDate to judge.
  if (month && day && year && year < 2500 && month < 13 && day < 32 && hour < 24 && minute < 60 && second < 60 &&
      qvx::TryEncodeDate(year, month, day, date) && qvx::TryEncodeTime(hour, minute, second, 0, time))
    p.TGA_Date = date + time;
  p.TGA_ImageName = FieldText(e + 379, 41);
  // The area holds red, green, blue from 471 on, while TRGB is filled blue first, hence the
  // falling offsets.
  p.TGA_Background = TRGB{e[473], e[472], e[471]};
  // Numerator and denominator must both be nonzero; this avoids a division by zero and keeps the
  // default ratio for an unset field.
  if (LE16(e + 474) && LE16(e + 476)) p.TGA_AspectRatio = static_cast<double>(LE16(e + 474)) / LE16(e + 476);
  if (LE16(e + 478) && LE16(e + 480)) p.TGA_Gamma = static_cast<double>(LE16(e + 478)) / LE16(e + 480);
}

// Footer and extension area; the stream is left where it was.
void ReadFooter(qvx::TStream& Stream, std::int64_t Start, TIOParams& p)
{
  // The defaults come first because the returns below leave early when there is no usable footer
  // or extension area; values from an earlier image must not survive in p.
  p.TGA_Author.clear();
  p.TGA_ImageName.clear();
  // Today at midnight as a day count: 86400 seconds make a day, and 25569 is the number of 1
  // January 1970 when days are counted from 30 December 1899.
  p.TGA_Date = std::floor(static_cast<double>(std::time(nullptr)) / 86400.0) + 25569.0;
  p.TGA_Background = TRGB{};
  p.TGA_AspectRatio = 1;
  p.TGA_Gamma = 2.2;
  const std::int64_t size = Stream.Size();
  // Fewer than 44 bytes cannot hold both header and footer. The check also keeps the seek below
  // from landing inside the header or before Start.
  if (size - Start < kHeaderSize + kFooterSize) return;
  std::uint8_t footer[kFooterSize] = {};
  Stream.SetPosition(size - kFooterSize);
  // The 18 compared bytes take in the zero byte that ends the signature.
  if (Stream.Read(footer, kFooterSize) != kFooterSize || std::memcmp(footer + 8, kSignature, 18) != 0) return;
  // The offset counts from the image's start, not from the stream's. The sum is 64 bits wide, so a
  // large offset cannot wrap round and pass the bounds check below.
  const std::int64_t at = Start + LE32(footer);
  std::array<std::uint8_t, kExtensionSize> e{};
  // Offset 0 stands for no extension area, and an area that would reach beyond the stream is not
  // read at all.
  if (LE32(footer) == 0 || at + kExtensionSize > size) return;
  Stream.SetPosition(at);
  if (Stream.Read(e.data(), e.size()) == e.size()) ReadExtension(e.data(), p);
}

// The reader's palette: the default entries, then the colour map.
struct TTGAPalette {
  std::array<TRGB, 256> Colors{};
  std::array<std::uint8_t, 256> Alpha{};
  bool HasAlpha = false;

  TTGAPalette()
  {
    Alpha.fill(255);
    // Two low bits give blue, the next three green, the top three red: entry 0 is blue 60, green
    // 28, red 28, and entry 255 is 252 in all three. These colours remain wherever the file's map
    // sets no entry.
    for (int i = 0; i < 256; ++i)
      Colors[i] = {static_cast<std::uint8_t>((i & 3) * 64 + 60), static_cast<std::uint8_t>(((i >> 2) & 7) * 32 + 28),
                   static_cast<std::uint8_t>((i >> 5) * 32 + 28)};
  }
};

// Reads the colour map (entries from 256 on are read and dropped).
void ReadColorMap(TIEBufferedReadStream& In, const TTGAHeader& h, TTGAPalette& pal, TIOParams& p)
{
  // Rounds up to whole bytes, so entries of 15 and of 16 bits both take two.
  const int entryBytes = (h.MapEntryBits + 7) / 8;
  std::array<std::uint8_t, 4> e{};
  for (int i = 0; i < h.MapLength; ++i) {
    // A map cut short ends the loop; the entries not reached keep their default colours.
    if (In.Read(e.data(), static_cast<std::size_t>(entryBytes)) != static_cast<std::size_t>(entryBytes)) break;
    const int index = h.MapFirst + i;
    // Skips the store but not the read: the dropped entries must still be consumed, or the pixel
    // rows would start inside the map.
    if (index >= 256) continue;
    if (entryBytes == 2)
      pal.Colors[index] = From555(LE16(e.data()));
    else
      pal.Colors[index] = {e[0], e[1], e[2]};
    if (entryBytes == 4) pal.Alpha[index] = e[3], pal.HasAlpha = true;
  }
  const int count = std::min(h.MapLength, 256);
  p.SetColorMap(std::vector<TRGB>(pal.Colors.begin(), pal.Colors.begin() + count));
  p.TGA_GrayLevel = false;
}

// Units of a row: packed bytes for depths 1 and 4, else pixels.
int RowUnits(const TTGAHeader& h)
{
  // A partly filled last byte counts as a whole one: width 10 takes 2 bytes at depth 1, and width
  // 5 takes 3 bytes at depth 4.
  if (h.Depth == 1) return (h.Width + 7) / 8;
  if (h.Depth == 4) return (h.Width + 1) / 2;
  return h.Width;
}

int UnitBytes(const TTGAHeader& h) { return h.Depth <= 8 ? 1 : h.Depth / 8; }

// Raw or run-length units of consecutive rows; a packet may run on into the
// next row.
class TTGARowReader {
public:
  TTGARowReader(TIEBufferedReadStream& In, const TTGAHeader& h)
      : fIn(In), fRunLength(h.RunLength()), fUnitBytes(UnitBytes(h)), fRow(static_cast<std::size_t>(RowUnits(h) * UnitBytes(h)))
  {}

  // The next row's bytes; false once the data has ended (the rest is 0).
  bool Next()
  {
    // Cleared each time so that a row cut short ends in zeros and not in pixels of the row before.
    std::fill(fRow.begin(), fRow.end(), 0);
    if (!fRunLength) return fIn.Read(fRow.data(), fRow.size()) == fRow.size();
    const std::size_t unit = static_cast<std::size_t>(fUnitBytes);
    for (std::size_t at = 0; at < fRow.size();) {
      // fLeft, fRepeat and fValue live on between calls. With rows of 4 units, a packet of 6 fills
      // this row and leaves 2 units for the next call, which reads no packet header until they are
      // used up.
      if (fLeft == 0 && !StartPacket()) return false;
      // The smaller of what the packet still holds and what the row still takes, so neither copy
      // below can run past fRow.
      const std::size_t units = std::min<std::size_t>(fLeft, (fRow.size() - at) / unit);
      if (fRepeat) {
        for (std::size_t i = 0; i < units; ++i) std::memcpy(&fRow[at + i * unit], fValue.data(), unit);
      } else if (fIn.Read(&fRow[at], units * unit) != units * unit) {
        return false;
      }
      at += units * unit;
      fLeft -= static_cast<int>(units);
    }
    return true;
  }
  const std::uint8_t* Row() const { return fRow.data(); }

private:
  bool StartPacket()
  {
    std::uint8_t h = 0;
    if (fIn.Read(&h, 1) != 1) return false;
    // The low seven bits hold the count less one, giving 1 to 128 units, and the top bit marks a
    // repeat: 131 means four copies of the single value that follows.
    fLeft = (h & 127) + 1;
    fRepeat = h >= 128;
    return !fRepeat || fIn.Read(fValue.data(), static_cast<std::size_t>(fUnitBytes)) == static_cast<std::size_t>(fUnitBytes);
  }

  TIEBufferedReadStream& fIn;
  bool fRunLength;
  int fUnitBytes;
  std::vector<std::uint8_t> fRow;
  int fLeft = 0;
  bool fRepeat = false;
  std::array<std::uint8_t, 4> fValue{};
};

// One decoded row into the buffer's row Y (and the mask's, when given).
void StoreRow(const TTGAHeader& h, const TTGAPalette& pal, const std::uint8_t* In, TIEBitmap& Bitmap, int Y,
              TIEMask* Mask)
{
  const int w = h.Width;
  if (h.Depth == 1) {
    std::memcpy(Bitmap.ScanLine(Y), In, static_cast<std::size_t>(RowUnits(h)));
    return;
  }
  auto* out = reinterpret_cast<TRGB*>(Bitmap.ScanLine(Y));
  for (int x = 0; x < w; ++x) {
    // Stays -1 when the pixel carries no alpha, which leaves the mask's prefilled value alone.
    int alpha = -1;
    switch (h.Depth) {
      case 4:
      case 8: {
        // At depth 4 the left pixel of a pair is in the upper half of the byte: x = 0 takes the
        // high four bits of In[0], x = 1 its low four.
        const int index = h.Depth == 8 ? In[x] : (x % 2 ? In[x / 2] & 15 : In[x / 2] >> 4);
        out[x] = pal.Colors[index];
        if (pal.HasAlpha) alpha = pal.Alpha[index];
        break;
      }
      case 16: out[x] = From555(LE16(In + 2 * x)); break;
      case 24: out[x] = {In[3 * x], In[3 * x + 1], In[3 * x + 2]}; break;
      default: out[x] = {In[4 * x], In[4 * x + 1], In[4 * x + 2]}, alpha = In[4 * x + 3]; break;
    }
    if (Mask && alpha >= 0) Mask->SetPixel(x, Y, alpha);
  }
  if (!h.RightToLeft()) return;
  std::reverse(out, out + w);
  if (!Mask) return;
  // The mask is mirrored like the colours by swapping pairs up to the middle. Running to w would
  // swap each pair back again; the centre pixel of an odd width stays where it is.
  for (int x = 0; x < w / 2; ++x) {
    const int a = Mask->GetPixel(x, Y);
    Mask->SetPixel(x, Y, Mask->GetPixel(w - 1 - x, Y));
    Mask->SetPixel(w - 1 - x, Y, a);
  }
}

void SetLayout(const TTGAHeader& h, TIOParams& p)
{
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  p.Width = p.OriginalWidth = h.Width;
  p.Height = p.OriginalHeight = h.Height;
  p.SetDpiX(g.DefaultDPIX);
  p.SetDpiY(g.DefaultDPIY);
  p.SetImageCount(1);
  switch (h.Depth) {
    case 1: p.BitsPerSample = 1, p.SamplesPerPixel = 1; break;
    case 4: p.BitsPerSample = 4, p.SamplesPerPixel = 1; break;
    case 8: p.BitsPerSample = 8, p.SamplesPerPixel = 1; break;
    // Reported as three samples of five bits, in line with From555, which drops the sixteenth bit.
    case 16: p.BitsPerSample = 5, p.SamplesPerPixel = 3; break;
    case 24: p.BitsPerSample = 8, p.SamplesPerPixel = 3; break;
    default: p.BitsPerSample = 8, p.SamplesPerPixel = 4; break;
  }
}

}  // namespace

void TGAReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha)
{
  const std::int64_t start = Stream.Position();
  ReadFooter(Stream, start, IOParams);
  // ReadFooter may have moved the position to the end of the stream, so it is put back before the
  // header is read.
  Stream.SetPosition(start);
  std::uint8_t raw[kHeaderSize] = {};
  if (Stream.Read(raw, kHeaderSize) != kHeaderSize) return AbortCodec(Progress);
  const TTGAHeader h = ParseHeader(raw);
  const std::uint64_t present = DataBytesLeft(Stream);
  if (!KnownType(h) || !KnownMap(h) || h.Width == 0 || h.Height == 0 ||
      !FitsDataLimit(static_cast<std::uint64_t>(h.Width), static_cast<std::uint64_t>(h.Height), present))
    return AbortCodec(Progress);
  IOParams.TGA_XPos = h.XPos;
  IOParams.TGA_YPos = h.YPos;
  TIEBufferedReadStream in(Stream, 8192, false);
  std::string id(static_cast<std::size_t>(h.IDLength), '\0');
  // Shortened to the bytes really read, so a truncated ID field yields a shorter text without
  // padding.
  id.resize(in.Read(id.data(), id.size()));
  IOParams.TGA_Descriptor = FieldText(reinterpret_cast<const std::uint8_t*>(id.data()), id.size());

  TTGAPalette pal;
  // Cleared first, since the parameters may still carry an earlier image's map; ReadColorMap sets
  // it again when this file has one.
  IOParams.SetColorMap({});
  IOParams.TGA_GrayLevel = false;
  if (h.MapType == 1) {
    ReadColorMap(in, h, pal, IOParams);
  } else if (h.Depth == 8) {
    // Without a map, 8-bit values are gray levels, so a gray ramp replaces the default palette and
    // StoreRow needs no separate gray case.
    for (int i = 0; i < 256; ++i) pal.Colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
    IOParams.TGA_GrayLevel = true;
  } else if (h.Depth == 1) {
    pal.Colors[0] = TRGB{}, pal.Colors[1] = TRGB{255, 255, 255};
  }
  IOParams.TGA_Compressed = h.RunLength();
  SetLayout(h, IOParams);
  // By now the parameters are complete, and neither the bitmap nor the mask has been touched.
  if (Preview) return;

  const TIEPixelFormat format = h.Depth == 1 ? ie1g : ie24RGB;
  if (!AdmitBitmap(h.Width, h.Height, format, present) || !Bitmap.Allocate(h.Width, h.Height, format))
    return AbortCodec(Progress);
  Bitmap.Fill(0.0);
  TIEMask* mask = nullptr;
  // A 32-bit map matters only where pixels are indexes, hence the limit to depth 8. At depths 16
  // and 24 StoreRow never looks at the palette.
  if (!IgnoreAlpha && (h.Depth == 32 || (h.MapType == 1 && h.MapEntryBits == 32 && h.Depth <= 8))) {
    if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
    AlphaMask->AllocateBits(h.Width, h.Height, 8);
    // Opaque to begin with, so rows that the data does not reach keep 255.
    AlphaMask->Fill(255);
    AlphaMask->SetFull(false);
    mask = AlphaMask.get();
  }
  TTGARowReader rows(in, h);
  TRowProgress progress(Progress, h.Height);
  for (int r = 0; r < h.Height; ++r) {
    if (!progress.Row(r)) break;
    // The row is stored even when the data ended inside it: its decoded part is valid and the rest
    // is zero. The flag is looked at only afterwards.
    const bool whole = rows.Next();
    StoreRow(h, pal, rows.Row(), Bitmap, h.TopDown() ? r : h.Height - 1 - r, mask);
    if (!whole) break;  // the data has ended: the rows below stay black
  }
  if (mask) {
    mask->SyncRect();
    // Many 32-bit files leave the fourth byte at 0 throughout. Taken as alpha it would hide the
    // whole picture, so such a mask is released and the caller gets none.
    if (mask->IsEmpty()) AlphaMask.reset();
  }
}

namespace {

// The written rows: output depth, palette and the bytes of each row.
class TTGARowSource {
public:
  // Keeps a reference to the bitmap, which must outlive this object. A converted copy is made only
  // where the pixel format does not suit the depth, and fWork then points to whichever of the two
  // the rows come from.
  TTGARowSource(TIEBitmap& Bitmap, TIOParams& p, int Depth) : fBitmap(Bitmap), fDepth(Depth)
  {
    if (Depth == 1 && Bitmap.PixelFormat() != ie1g) {
      // Reduction to two colours is tried first; the plain format conversion is the fallback when
      // it returns nothing.
      fOwned = ReduceToTwoColors(Bitmap);
      if (!fOwned) fOwned = Converted(ie1g);
    }
    if (Depth >= 24 && Bitmap.PixelFormat() != ie24RGB) fOwned = Converted(ie24RGB);
    fWork = fOwned ? fOwned.get() : &fBitmap;
    if (Depth == 4 || Depth == 8) {
      // Sized before the quantizer receives the pointer into it. Resizing the vector later would
      // leave that pointer dangling.
      fPalette.assign(std::size_t{1} << Depth, TRGB{});
      if (Bitmap.PixelFormat() == ie1g)
        fPalette[1] = TRGB{255, 255, 255};
      else
        fQuantizer = std::make_unique<TIEQuantizer>(*fWork, fPalette.data(), 1 << Depth);
      p.SetColorMap(fPalette);
    }
  }

  const std::vector<TRGB>& Palette() const { return fPalette; }

  // The row's values: packed bytes (1 and 4 bits), indexes (8), B,G,R (24)
  // or B,G,R,A (32).
  void Row(int y, std::vector<std::uint8_t>& Out, bool Gray, TIEMask* Mask)
  {
    const int w = fWork->Width();
    if (fDepth == 1) {
      const std::uint8_t* in = fWork->ScanLine(y);
      Out.assign(in, in + (w + 7) / 8);
      return;
    }
    if (fDepth == 24) {
      const std::uint8_t* in = fWork->ScanLine(y);
      Out.assign(in, in + static_cast<std::size_t>(w) * 3);
      return;
    }
    if (fDepth == 32) {
      Out.resize(static_cast<std::size_t>(w) * 4);
      const auto* in = reinterpret_cast<const TRGB*>(fWork->ScanLine(y));
      for (int x = 0; x < w; ++x) {
        Out[4 * x] = in[x].b, Out[4 * x + 1] = in[x].g, Out[4 * x + 2] = in[x].r;
        Out[4 * x + 3] = static_cast<std::uint8_t>(Mask->GetPixel(x, y));
      }
      return;
    }
    // Zeroed because the 4-bit case below ORs two pixels into each byte; leftovers from the
    // previous row would mix in.
    Out.assign(static_cast<std::size_t>(fDepth == 8 ? w : (w + 1) / 2), 0);
    const TIEImgKitGlobalSettings& g = IEGlobalSettings();
    for (int x = 0; x < w; ++x) {
      // Without a quantizer the source is a 1-bit bitmap, whose palette is just black at 0 and
      // white at 1.
      int index = fQuantizer ? fQuantizer->GetRGBIndex(fWork->GetPixels(x, y)) : fWork->GetPixels(x, y).r ? 1 : 0;
      if (Gray) {
        const TRGB c = fPalette[static_cast<std::size_t>(index)];
        // Gray files carry no palette, so the index is replaced by the weighted brightness of its
        // colour. The coefficients are percentages, hence the division by 100.
        index = (g.RedToGrayCoef * c.r + g.GreenToGrayCoef * c.g + g.BlueToGrayCoef * c.b) / 100;
      }
      if (fDepth == 8)
        Out[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index);
      else
        Out[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 ? index : index << 4);
    }
  }

private:
  std::unique_ptr<TIEBitmap> Converted(TIEPixelFormat Format)
  {
    auto copy = std::make_unique<TIEBitmap>();
    copy->Allocate(fBitmap.Width(), fBitmap.Height(), Format);
    copy->CopyAndConvertFormat(fBitmap);
    return copy;
  }

  TIEBitmap& fBitmap;
  int fDepth;
  std::unique_ptr<TIEBitmap> fOwned;
  TIEBitmap* fWork = nullptr;
  std::vector<TRGB> fPalette;
  std::unique_ptr<TIEQuantizer> fQuantizer;
};

// Also switches TGA_Compressed off for depths 1, 4 and 32, so it has to run before the writer
// looks at that flag. One-sample settings win over a given mask; the mask then plays no part in
// the file.
int OutputDepth(const TIEBitmap& Bitmap, TIOParams& p, const TIEMask* AlphaMask)
{
  if (p.SamplesPerPixel == 1 && p.BitsPerSample == 1) return p.TGA_Compressed = false, 1;
  if (p.SamplesPerPixel == 1 && p.BitsPerSample == 4) return p.TGA_Compressed = false, 4;
  if (p.SamplesPerPixel == 1 && p.BitsPerSample == 8) return 8;
  (void)Bitmap;
  if (AlphaMask) return p.TGA_Compressed = false, 32;
  return 24;
}

void WriteExtension(std::vector<std::uint8_t>& e, const TIOParams& p)
{
  e.assign(kExtensionSize, 0);
  // Copies at most 40 characters, so the last byte of the 41-byte field stays zero and ends the
  // text.
  const auto text = [&](std::size_t at, const std::string& s) { std::memcpy(&e[at], s.data(), std::min<std::size_t>(s.size(), 40)); };
  text(2, p.TGA_Author);
  const qvx::TDateParts d = qvx::DecodeDateTime(p.TGA_Date);
  const int stamp[6] = {d.Month, d.Day, d.Year, d.Hour, d.Minute, d.Second};
  for (int i = 0; i < 6; ++i) qvx::SetLE16(&e[367 + 2 * i], static_cast<std::uint16_t>(stamp[i]));
  text(379, p.TGA_ImageName);
  e[471] = p.TGA_Background.r, e[472] = p.TGA_Background.g, e[473] = p.TGA_Background.b;
  // Ratios from 6.5536 on do not fit a 16-bit numerator: the largest is kept.
  const auto ratio = [&](std::size_t at, double v) {
    // Stored as a fraction over 10000: a gamma of 2.2 becomes 22000 / 10000. Negative values end
    // up as 0.
    qvx::SetLE16(&e[at], static_cast<std::uint16_t>(std::clamp(std::trunc(v * 10000), 0.0, 65535.0)));
    qvx::SetLE16(&e[at + 2], 10000);
  };
  ratio(474, p.TGA_AspectRatio);
  ratio(478, p.TGA_Gamma);
}

// Run-length packets of one row of values (never across rows).
void TGAEncodeRunLengthRow(const std::uint8_t* Values, int Count, int ValueBytes, std::vector<std::uint8_t>& Out)
{
  const std::size_t vb = static_cast<std::size_t>(ValueBytes);
  const auto same = [&](int a, int b) { return std::memcmp(Values + a * vb, Values + b * vb, vb) == 0; };
  // Two or more equal values make a repeat packet, anything else a literal one. For A B C C the
  // output is 1 A B, then 129 C.
  for (int at = 0; at < Count;) {
    int run = 1;
    while (at + run < Count && run < 128 && same(at + run, at)) ++run;
    if (run >= 2) {
      Out.push_back(static_cast<std::uint8_t>(run - 1 + 128));
      Out.insert(Out.end(), Values + at * vb, Values + (at + 1) * vb);
      at += run;
      continue;
    }
    // The literal stretch stops before the next equal pair, so that the pair can open a repeat
    // packet of its own. It holds at least one value, so the outer loop always advances.
    int n = 1;
    while (at + n < Count && n < 127 && !(at + n + 1 < Count && same(at + n, at + n + 1))) ++n;
    Out.push_back(static_cast<std::uint8_t>(n - 1));
    Out.insert(Out.end(), Values + at * vb, Values + (at + n) * vb);
    at += n;
  }
}

}  // namespace

void TGAWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    TIEMask* AlphaMask)
{
  if (Bitmap.PixelFormat() != ie24RGB && Bitmap.PixelFormat() != ie1g) return;
  bool ownFlag = false;
  if (!Progress.Aborting) Progress.Aborting = &ownFlag;  // a failed write must stop the writer
  // The origin of the extension offset in the footer, so an image written into the middle of a
  // stream still gets an offset relative to its own first byte.
  const std::int64_t start = Stream.Position();
  const auto write = [&](const void* bytes, std::size_t count) { SafeStreamWrite(Stream, *Progress.Aborting, bytes, count); };
  const int depth = OutputDepth(Bitmap, IOParams, AlphaMask);
  const bool gray = depth == 8 && IOParams.TGA_GrayLevel;
  const bool compressed = IOParams.TGA_Compressed && (depth == 8 || depth == 24);
  TTGARowSource source(Bitmap, IOParams, depth);

  std::uint8_t h[kHeaderSize] = {};
  // The ID field is the descriptor and a zero byte in one length byte.
  const std::string id = IOParams.TGA_Descriptor.substr(0, 254);
  // 254 characters plus the zero byte make 255, the largest length that one byte can state.
  h[0] = static_cast<std::uint8_t>(id.size() + 1);
  const bool mapped = depth == 4 || (depth == 8 && !gray);
  h[1] = mapped ? 1 : 0;
  // 1 is indexed colour, 2 true colour and 3 gray or black and white. Adding 8 below yields the
  // matching run-length type, for example 10 for compressed 24-bit rows.
  h[2] = static_cast<std::uint8_t>(depth == 1 || gray ? 3 : mapped ? 1 : 2);
  if (compressed) h[2] = static_cast<std::uint8_t>(h[2] + 8);
  if (depth == 4 || depth == 8) {
    qvx::SetLE16(h + 5, static_cast<std::uint16_t>(1 << depth));
    h[7] = 24;
  }
  qvx::SetLE16(h + 8, static_cast<std::uint16_t>(IOParams.TGA_XPos));
  qvx::SetLE16(h + 10, static_cast<std::uint16_t>(IOParams.TGA_YPos));
  qvx::SetLE16(h + 12, static_cast<std::uint16_t>(Bitmap.Width()));
  qvx::SetLE16(h + 14, static_cast<std::uint16_t>(Bitmap.Height()));
  h[16] = static_cast<std::uint8_t>(depth);
  // 0x20 marks rows stored from the top down, as the loop below writes them; the low bits give the
  // number of alpha bits.
  h[17] = static_cast<std::uint8_t>(0x20 | (depth == 32 ? 8 : 0));
  write(h, sizeof h);
  write(id.c_str(), id.size() + 1);
  if (mapped)
    for (const TRGB& c : source.Palette()) {
      const std::uint8_t entry[3] = {c.b, c.g, c.r};
      write(entry, 3);
    }

  const int height = Bitmap.Height();
  const int valueBytes = depth == 24 ? 3 : 1;
  TRowProgress progress(Progress, height);
  std::vector<std::uint8_t> row, coded;
  for (int y = 0; y < height; ++y) {
    if (!progress.Row(y)) break;
    source.Row(y, row, gray, AlphaMask);
    if (compressed) {
      coded.clear();
      TGAEncodeRunLengthRow(row.data(), static_cast<int>(row.size()) / valueBytes, valueBytes, coded);
      write(coded.data(), coded.size());
    } else {
      write(row.data(), row.size());
    }
  }
  // Taken before the extension area is written. A 2 by 2 image of 24 bits with an empty descriptor
  // has 18 + 1 + 12 = 31 bytes up to here, and the complete file comes to 31 + 495 + 26 = 552.
  const std::int64_t extension = Stream.Position() - start;
  std::vector<std::uint8_t> e;
  WriteExtension(e, IOParams);
  write(e.data(), e.size());
  std::uint8_t footer[kFooterSize] = {};
  qvx::SetLE32(footer, static_cast<std::uint32_t>(extension));
  std::memcpy(footer + 8, kSignature, 18);
  write(footer, sizeof footer);
  // ownFlag ends with this call, so the caller's record must not keep pointing at it. A flag
  // supplied by the caller is left in place.
  if (Progress.Aborting == &ownFlag) Progress.Aborting = nullptr;
}

void TGAReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview)
{
  std::unique_ptr<TIEMask> mask;
  // Preview doubles as IgnoreAlpha, because no pixels are read then and no mask can result.
  TGAReadStream(Stream, Bitmap, IOParams, Progress, Preview, mask, Preview);
  if (mask && !CodecAborting(Progress)) CopyMaskToAlphaChannel(*mask, Bitmap);
}

void TGAWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  // Passing no mask lets OutputDepth choose 24 bits where it would otherwise choose 32.
  if (!Bitmap.HasAlphaChannel()) return TGAWriteStream(Stream, Bitmap, IOParams, Progress, nullptr);
  TIEMask mask;
  mask.AllocateBits(Bitmap.Width(), Bitmap.Height(), 8);
  TIEBitmap& alpha = Bitmap.AlphaChannel();
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const std::uint8_t* a = alpha.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x) mask.SetPixel(x, y, a[x]);
  }
  TGAWriteStream(Stream, Bitmap, IOParams, Progress, &mask);
}

}  // namespace imaging
