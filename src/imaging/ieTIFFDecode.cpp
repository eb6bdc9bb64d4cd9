/*
 * Turns the compressed strips or tiles of one TIFF page into rows of a bitmap. Each block is read
 * from the stream, handed to a row source that decompresses one row per call, widened to whole
 * bytes, freed of its predictor and passed to a row writer that converts the colours and stores
 * the visible part. Planar strips run one row source per plane in step and join the rows before
 * conversion. The reader context supplies the page's tags throughout, and the aborting flag in the
 * progress record, polled between rows and blocks, ends the work early.
 */
#include "imaging/ieTIFFDecode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Common/xWorkBudget.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCCITT.h"
#include "imaging/ieInflate.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieKitHelpers.h"
#include "imaging/ieLimits.h"
#include "imaging/ieMask.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Without a flag the answer is false and Abort has no effect, so callers must also return by
// themselves after calling Abort.
bool Aborted(const TProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }
void Abort(TProgressRec& Progress)
{
  if (Progress.Aborting) *Progress.Aborting = true;
}

bool IsCCITT(int Compression) { return Compression >= 2 && Compression <= 4; }
bool IsJPEG(int Compression) { return Compression == 6 || Compression == 7; }

// Horizontal differencing goes with LZW (5) and deflate (8 and 32946). With any other compression
// a predictor tag is ignored.
bool UsesPredictor(const TTIFFReaderContext& C)
{
  return C.Predictor == 2 && (C.Compression == 5 || C.Compression == 8 || C.Compression == 32946);
}

// Bytes of one decompressed row of Width pixels (one plane when Planar).
std::size_t PackedRowBytes(const TTIFFReaderContext& C, int Width, bool Planar)
{
  // Here two neighbouring pixels share one colour pair and take 4 bytes together. An odd width is
  // rounded up: 5 pixels need 3 groups, or 12 bytes.
  if (C.PhotometricInterpretation == 6 && C.YCbCrSubSampling[0] == 2 && C.YCbCrSubSampling[1] == 1)
    return (static_cast<std::size_t>(Width) + 1) / 2 * 4;
  // Multiplied in 64 bits, as the product can exceed an int, then rounded up to whole bytes: 11
  // samples of 12 bits are 132 bits, or 17 bytes.
  const std::uint64_t bits =
      static_cast<std::uint64_t>(C.BitsPerSample) * static_cast<std::uint64_t>(Planar ? 1 : C.SamplesPerPixel) *
      static_cast<std::uint64_t>(Width);
  return static_cast<std::size_t>((bits + 7) / 8);
}


// A JPEG strip or tile (with the page's shared tables) decoded into Rows rows
// of RowBytes bytes, colour as red, green, blue and CMYK as ink. False when the
// data are no JPEG, or one the page's samples or the block's size cannot take:
// a block never decodes more pixels than its place on the page holds.
bool DecodeJPEGBlock(const TTIFFReaderContext& C, const TBytes& Data, int Width, int Rows, std::size_t RowBytes,
                     TBytes& Out)
{
  TJPEGReadOptions options;
  options.Tables = C.JPEGTables;
  options.RGBOrder = true;
  options.MaxRows = Rows;
  // The last strip may hold a JPEG of full strip height although the page needs fewer rows. With
  // 16 rows per strip and a page of 20, the second block has Rows = 4 but may be 16 high.
  const int blockHeight = std::max({Rows, C.RowsPerStrip, C.TileLength});
  bool inverted = false;
  // Runs once the header is known and before pixels are stored. An unsuitable image is refused
  // here, so Out is not even allocated for it.
  const auto start = [&](const TJPEGHeader& header) {
    if (JPEGOutputBytes(header.Space) != C.SamplesPerPixel || C.BitsPerSample != 8 || header.OutputWidth > Width ||
        header.OutputHeight > blockHeight)
      return false;
    // Files with the Adobe marker store their four inks inverted. The flip below restores plain
    // ink amounts, the form that CMYK8 expects from other compressions too.
    inverted = header.AdobeMarker && C.SamplesPerPixel == 4;
    Out.assign(RowBytes * static_cast<std::size_t>(Rows), 0);
    return true;
  };
  const auto row = [&](int y) { return Out.data() + RowBytes * static_cast<std::size_t>(y); };
  TJPEGReadResult result;
  if (!DecodeJPEG(Data, options, start, row, result)) return false;
  if (inverted)
    for (std::uint8_t& v : Out) v = static_cast<std::uint8_t>(255 - v);
  return true;
}

// PackBits into Out (Size bytes); answers the input bytes consumed.
std::size_t UnpackBits(const std::uint8_t* In, std::size_t InSize, std::uint8_t* Out, std::size_t Size, bool Reverse)
{
  const auto byteAt = [&](std::size_t i) { return Reverse ? ReversedBits(In[i]) : In[i]; };
  std::size_t in = 0, out = 0;
  while (out < Size && in < InSize) {
    // Read as signed: 0 to 127 copies c + 1 bytes, -1 to -127 repeats the next byte 1 - c times,
    // and -128 does nothing. FD 07 01 05 06 (hex) gives four times 07, then 05 06, with 5 bytes
    // consumed.
    const int c = static_cast<std::int8_t>(byteAt(in++));
    if (c >= 0) {
      // Output beyond Size is dropped, but the input is still consumed, so the returned count ends
      // on a packet boundary and the next row starts with a control byte.
      for (int k = 0; k <= c && in < InSize; ++k, ++in)
        if (out < Size) Out[out++] = byteAt(in);
    } else if (c != -128) {
      if (in >= InSize) break;
      const std::uint8_t v = byteAt(in++);
      for (int k = 0; k < 1 - c; ++k)
        if (out < Size) Out[out++] = v;
    }
  }
  return in;
}

// The rows of one strip or tile, decompressed one after another.
class TRowSource {
 public:
  // Keeps a reference to the context, which must outlive the source. Row has 8 spare bytes because
  // ExpandSamples reads one byte past the last sample's. Reference starts as all ones, the white
  // row above the first that two-dimensional fax coding assumes.
  TRowSource(const TTIFFReaderContext& Context, TBytes Data, int Width, int Rows, bool Planar)
      : C(Context), Data(std::move(Data)), Width(Width), Rows(Rows), N(PackedRowBytes(Context, Width, Planar)),
        Row(N + 8, 0), Reference((static_cast<std::size_t>(Width) + 7) / 8, 0xFF)
  {
  }
  ~TRowSource()
  {
    // A call without data lets the LZW decoder release the state it keeps behind Lzw.
    if (Lzw) C.LZWDecompFunc(nullptr, 0, 0, Lzw, C.FillOrder);
  }
  // A copy would share the Lzw state, and both destructors would release it.
  TRowSource(const TRowSource&) = delete;
  TRowSource& operator=(const TRowSource&) = delete;

  std::size_t RowBytes() const { return N; }
  bool Exhausted() const { return Pos >= Data.size(); }

  // The next row of RowBytes() bytes; null when the data cannot give one.
  const std::uint8_t* Next()
  {
    std::uint8_t* row = Row.data();
    const bool reverse = C.FillOrder == 2;
    switch (C.Compression) {
      case 1: {
        // Pos may already lie past the end, because it grows by N even after a short row. Clamping
        // keeps the difference from wrapping round; the missing part of the row becomes zero.
        const std::size_t n = std::min(N, Data.size() - std::min(Pos, Data.size()));
        if (n) std::memcpy(row, Data.data() + Pos, n);  // an empty strip has no data pointer
        std::memset(row + n, 0, N - n);
        // Bit reversal applies to samples of up to 8 bits; wider samples are left as they are.
        if (reverse && C.BitsPerSample <= 8)
          for (std::size_t i = 0; i < n; ++i) row[i] = ReversedBits(row[i]);
        Pos += N;
        break;
      }
      case 2:
        // Pos advances by the consumed bytes, so each row of this scheme begins on a byte
        // boundary.
        Pos += CCITTDecodeHuffman(row, Data.data() + std::min(Pos, Data.size()), Data.size() - std::min(Pos, Data.size()),
                                  C.FillOrder, Width);
        break;
      case 3:
        // Rows may begin inside a byte here, so the position is carried in bits. Bit 0 of
        // T4Options selects the decoder that also works from the reference row.
        BitPos = (C.T4Options & 1)
                     ? CCITTDecode(row, Data.data(), Data.size(), true, C.FillOrder, BitPos, Reference.data(), Width)
                     : CCITTDecodeOneD(row, Data.data(), Data.size(), C.FillOrder, BitPos, Width);
        Pos = static_cast<std::size_t>(BitPos / 8);
        break;
      case 4:
        BitPos = CCITTDecode(row, Data.data(), Data.size(), (C.T4Options & 4) != 0, C.FillOrder, BitPos,
                             Reference.data(), Width);
        Pos = static_cast<std::size_t>(BitPos / 8);
        break;
      case 5: {
        // The whole block is passed on each call; the progress from row to row is kept in Lzw, not
        // in Pos.
        const std::uint8_t* got = C.LZWDecompFunc(Data.data(), Data.size(), static_cast<int>(N), Lzw, C.FillOrder);
        if (!got) return nullptr;
        std::memcpy(row, got, N);
        break;
      }
      case 8:
      case 32946:
        // The strip inflates once, never past the bytes its rows need.
        if (!WholeDone) {
          Whole = InflateBuffer(Data, 0, N * static_cast<std::size_t>(Rows));
          WholeDone = true;
        }
        CopyWholeRow(row);
        break;
      case 6:
      case 7:
        if (!WholeDone) {
          // Set before decoding, so a block that fails is not decoded again for each of its rows.
          // The emptied Whole then makes every call answer null.
          WholeDone = true;
          if (!DecodeJPEGBlock(C, Data, Width, Rows, N, Whole)) Whole.clear();
        }
        if (Whole.empty()) return nullptr;
        CopyWholeRow(row);
        break;
      case 32773:
        std::memset(row, 0, N);
        Pos += UnpackBits(Data.data() + std::min(Pos, Data.size()), Data.size() - std::min(Pos, Data.size()), row, N,
                          reverse);
        break;
      default: return nullptr;
    }
    // Advances only after the row is finished, as CopyWholeRow finds its place in Whole through
    // it.
    ++RowIndex;
    return row;
  }

 private:
  const TTIFFReaderContext& C;
  TBytes Data;
  int Width, Rows;
  // Must stay declared before Row: members are initialised in the order of their declaration, and
  // Row takes its size from N.
  std::size_t N;
  TBytes Row, Reference;
  std::size_t Pos = 0, RowIndex = 0;
  std::int64_t BitPos = 0;
  void* Lzw = nullptr;
  // The whole block decoded at once (deflate, JPEG), row after row.
  TBytes Whole;
  bool WholeDone = false;

  void CopyWholeRow(std::uint8_t* row) const
  {
    // Data that ends early is filled up with zeros: with N = 10, 25 bytes decoded and RowIndex 2,
    // the copy starts at 20, takes 5 bytes and clears the other 5.
    const std::size_t at = N * RowIndex, have = Whole.size() > at ? std::min(N, Whole.size() - at) : 0;
    if (have) std::memcpy(row, Whole.data() + at, have);
    std::memset(row + have, 0, N - have);
  }
};

// Samples of fewer than 8 bits (other than 1 bit) one to a byte, grey scaled to 8 bits.
const std::uint8_t* ExpandSamples(const TTIFFReaderContext& C, const std::uint8_t* Row, int Width, int Samples,
                                  TBytes& Out)
{
  const int bps = C.BitsPerSample;
  // Such rows come back as the same pointer without a copy; otherwise the result points into Out
  // and lasts until the next call with that buffer.
  if (bps >= 8 || bps == 1) return Row;
  const std::size_t count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Samples);
  Out.assign(count, 0);
  std::uint64_t bit = 0;
  for (std::size_t i = 0; i < count; ++i, bit += static_cast<std::uint64_t>(bps)) {
    // A sample of up to 7 bits can straddle two bytes, so a 16-bit window is loaded and shifted.
    // For 6-bit samples the second one starts at bit 6 and needs a shift of 16 - 6 - 6 = 4.
    const std::uint32_t two = static_cast<std::uint32_t>(Row[bit / 8]) << 8 | Row[bit / 8 + 1];
    Out[i] = static_cast<std::uint8_t>(two >> (16 - bps - bit % 8) & ((1u << bps) - 1));
  }
  // Only gray samples are scaled, 15 * 17 and 3 * 85 both giving 255. Palette samples are indexes
  // and have to keep their value.
  if (C.PhotometricInterpretation <= 1) {
    const int scale = bps == 4 ? 17 : bps == 2 ? 85 : bps == 7 ? 2 : 1;
    for (auto& v : Out) v = static_cast<std::uint8_t>(v * scale);
  }
  return Out.data();
}

std::uint16_t Word(const std::uint8_t* p, bool LittleEndian)
{
  return LittleEndian ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void PutWord(std::uint8_t* p, std::uint16_t v, bool LittleEndian)
{
  p[LittleEndian ? 0 : 1] = static_cast<std::uint8_t>(v);
  p[LittleEndian ? 1 : 0] = static_cast<std::uint8_t>(v >> 8);
}

// Writes the colour row, alpha and the like of one decoded row into the buffer.
class TRowWriter {
 public:
  // Width is the number of pixels in the decoded row, Count how many of them fit into the bitmap
  // from X0 on. Count is never negative, and stores into the bitmap are limited by it.
  TRowWriter(TTIFFReaderContext& Context, TIEBitmap& Bitmap, int Y, int X0, int Width)
      : C(Context), B(Bitmap), Y(Y), X0(X0), Width(Width), Count(std::max(0, std::min(Width, Bitmap.Width() - X0)))
  {
  }

  void Convert(const std::uint8_t* Row);
  void ConvertPlanar(const std::uint8_t* const* Planes);

 private:
  std::uint8_t* Out() { return B.ScanLine(Y); }
  void Alpha(int x, int Value)
  {
    TIEMask* m = C.AlphaChannel;
    if (C.IgnoreAlpha || !m || x >= Count) return;
    // The mask takes the bitmap's size when the first alpha value arrives, so a page without alpha
    // leaves it unchanged.
    if (m->Width() != B.Width() || m->Height() != B.Height()) m->Resize(B.Width(), B.Height());
    m->SetFull(false);
    m->SetPixel(X0 + x, Y, Value);
  }
  // Width pixels in colour space Space into the 24-bit buffer through the global converter.
  void ToBGR(const void* In, TIEColorSpace Space)
  {
    std::vector<TRGB> bgr(static_cast<std::size_t>(Width) + 1);
    IEGlobalSettings().ConvertColorFunction(In, Space, bgr.data(), iecmsBGR, Width, nullptr);
    PutBGR(bgr.data());
  }
  void PutBGR(const TRGB* Pixels)
  {
    // Bitmaps of other formats are left unchanged; their pixels have to be stored by the branches
    // that know them.
    if (B.PixelFormat() == ie24RGB && Count > 0)
      std::memcpy(reinterpret_cast<TRGB*>(Out()) + X0, Pixels, static_cast<std::size_t>(Count) * sizeof(TRGB));
  }
  void PutGray(const std::uint8_t* Gray);
  void RGB8(const std::uint8_t* Row);
  void Gray16(const std::uint8_t* Row);
  void CMYK8(const std::uint8_t* Row, int Step, bool HasAlpha);
  void OneBit(const std::uint8_t* Row);

  TTIFFReaderContext& C;
  TIEBitmap& B;
  int Y, X0, Width, Count;
};

void TRowWriter::PutGray(const std::uint8_t* Gray)
{
  if (B.PixelFormat() == ie8g) {
    std::memcpy(Out() + X0, Gray, static_cast<std::size_t>(Count));
    return;
  }
  std::vector<TRGB> bgr(static_cast<std::size_t>(Count));
  for (int x = 0; x < Count; ++x) bgr[static_cast<std::size_t>(x)] = {Gray[x], Gray[x], Gray[x]};
  PutBGR(bgr.data());
}

void TRowWriter::RGB8(const std::uint8_t* Row)
{
  const int spp = C.SamplesPerPixel;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(Width) * 3 + 3);
  const bool associated = std::find(C.ExtraSamplesVal.begin(), C.ExtraSamplesVal.end(), 1) != C.ExtraSamplesVal.end();
  for (int x = 0; x < Width; ++x) {
    const std::uint8_t* p = Row + static_cast<std::size_t>(x) * static_cast<std::size_t>(spp);
    std::uint8_t* q = rgb.data() + static_cast<std::size_t>(x) * 3;
    std::copy(p, p + 3, q);
    if (C.IgnoreAlpha) continue;
    if (spp == 4) {
      // With four samples the fourth counts as alpha whatever ExtraSamplesVal says; the list is
      // consulted from five samples on.
      Alpha(x, p[3]);
    } else if (spp >= 5) {
      for (int e = 0; e < static_cast<int>(C.ExtraSamplesVal.size()) && 3 + e < spp; ++e) {
        const int kind = C.ExtraSamplesVal[static_cast<std::size_t>(e)];
        // Kind 1 is alpha already multiplied into the colours, kind 2 is independent alpha. Other
        // extra samples are skipped.
        if (kind != 1 && kind != 2) continue;
        const int a = p[3 + e];
        Alpha(x, a);
        if (kind == 1 && associated) {
          // Undoes the multiplication: a stored 64 with alpha 128 becomes 64 / (128 / 255) = 127.
          // The lower bound of 1/255 avoids dividing by zero at alpha 0, and the result is capped
          // at 255.
          const double f = std::max(1.0 / 255.0, a / 255.0);
          for (int k = 0; k < 3; ++k) q[k] = static_cast<std::uint8_t>(std::min(255.0, q[k] / f));
        }
      }
    }
  }
  ToBGR(rgb.data(), iecmsRGB);
}

void TRowWriter::Gray16(const std::uint8_t* Row)
{
  const int step = 2 * C.SamplesPerPixel;
  const bool molli = C.Software.compare(0, 15, "Look@Molli v1.1") == 0;
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(Count));
  for (int x = 0; x < Count; ++x) {
    std::uint16_t w = Word(Row + static_cast<std::size_t>(x) * static_cast<std::size_t>(step), C.LittleEndian);
    // Moves signed samples into the unsigned range: -32768 becomes 0 and 0 becomes 32768.
    if (C.PhotometricInterpretation == 1 && C.SampleFormat == 2) w = static_cast<std::uint16_t>(w + 32768);
    if (C.PhotometricInterpretation == 0) w = static_cast<std::uint16_t>(65535 - w);
    if (B.PixelFormat() == ie16g)
      reinterpret_cast<std::uint16_t*>(Out())[X0 + x] = w;
    else
      gray[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(w >> (molli ? 4 : 8));
  }
  if (B.PixelFormat() != ie16g) PutGray(gray.data());
}

void TRowWriter::CMYK8(const std::uint8_t* Row, int Step, bool HasAlpha)
{
  std::vector<TCMYK> cmyk(static_cast<std::size_t>(Width));
  for (int x = 0; x < Width; ++x) {
    const std::uint8_t* p = Row + static_cast<std::size_t>(x) * static_cast<std::size_t>(Step);
    // The buffer and the converter take inks inverted, so no ink (0) is stored as 255.
    cmyk[static_cast<std::size_t>(x)] = {static_cast<std::uint8_t>(255 - p[0]), static_cast<std::uint8_t>(255 - p[1]),
                                         static_cast<std::uint8_t>(255 - p[2]), static_cast<std::uint8_t>(255 - p[3])};
    // HasAlpha requires a Step of at least 5, since p[4] would otherwise belong to the next pixel.
    if (HasAlpha) Alpha(x, p[4]);
  }
  if (B.PixelFormat() == ieCMYK)
    std::memcpy(reinterpret_cast<TCMYK*>(Out()) + X0, cmyk.data(), static_cast<std::size_t>(Count) * sizeof(TCMYK));
  else
    ToBGR(cmyk.data(), iecmsCMYK);
}

void TRowWriter::OneBit(const std::uint8_t* Row)
{
  const bool ccitt = IsCCITT(C.Compression);
  // Brings both sources to 1 for white. Uncompressed data with interpretation 0 has white as 0 and
  // is flipped; the fax decoders deliver the opposite sense, so there interpretation 1 is the
  // flipped one.
  const bool invert = (C.PhotometricInterpretation == 0 && !ccitt) || (C.PhotometricInterpretation == 1 && ccitt);
  std::uint8_t* out = Out();
  for (int x = 0; x < Count; ++x) {
    const int bit = (Row[x >> 3] >> (7 - (x & 7)) & 1) ^ (invert ? 1 : 0);
    const int at = X0 + x;
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (at & 7));
    // Bits are changed one at a time because X0 need not be a multiple of 8; the other pixels in a
    // shared byte have to survive.
    out[at >> 3] = static_cast<std::uint8_t>(bit ? out[at >> 3] | mask : out[at >> 3] & ~mask);
  }
}

// Selects the conversion from interpretation, bits and samples, then the store from the bitmap's
// format. A combination without a branch leaves the bitmap row unchanged.
void TRowWriter::Convert(const std::uint8_t* Row)
{
  const int p = C.PhotometricInterpretation, s = C.SamplesPerPixel, b = C.BitsPerSample;
  const TIEPixelFormat f = B.PixelFormat();
  // An index beyond the colour map gives a default colour instead of a read past its end.
  const auto palette = [&](int Index) { return Index < static_cast<int>(C.ColorMap.size()) ? C.ColorMap[static_cast<std::size_t>(Index)] : TRGB{}; };
  if (p == 2 && b == 8 && s >= 3) {
    RGB8(Row);
  } else if (p == 2 && b == 16 && (s == 3 || s == 4)) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(Width) * 6 + 6);
    for (int x = 0; x < Width; ++x)
      std::memcpy(rgb.data() + static_cast<std::size_t>(x) * 6, Row + static_cast<std::size_t>(x) * 2 * static_cast<std::size_t>(s), 6);
    // With a 48-bit buffer the words are stored at full depth. Otherwise the converter reduces
    // them, and the colour space passed to it tells it the byte order of the words.
    if (f == ie48RGB) {
      auto* out = reinterpret_cast<TRGB48*>(Out()) + X0;
      for (int x = 0; x < Count; ++x) {
        const std::uint8_t* q = rgb.data() + static_cast<std::size_t>(x) * 6;
        out[x] = {Word(q, C.LittleEndian), Word(q + 2, C.LittleEndian), Word(q + 4, C.LittleEndian)};
      }
    } else {
      ToBGR(rgb.data(), C.LittleEndian ? iecmsRGB48 : iecmsRGB48_SE);
    }
  } else if (p == 2 && b == 16 && s == 1) {
    std::vector<TRGB> bgr(static_cast<std::size_t>(Count));
    for (int x = 0; x < Count; ++x) {
      const std::uint16_t w = Word(Row + static_cast<std::size_t>(x) * 2, true);
      bgr[static_cast<std::size_t>(x)] = {static_cast<std::uint8_t>((w & 31) * 8), static_cast<std::uint8_t>((w >> 5 & 31) * 8),
                                          static_cast<std::uint8_t>((w >> 10 & 31) * 8)};
    }
    PutBGR(bgr.data());
  } else if (p == 3 && b <= 8) {
    std::vector<TRGB> bgr(static_cast<std::size_t>(Count));
    const int step = b == 1 ? 1 : s;
    for (int x = 0; x < Count; ++x) {
      const int index = b == 1 ? (Row[x >> 3] >> (7 - (x & 7)) & 1) : Row[static_cast<std::size_t>(x) * static_cast<std::size_t>(step)];
      if (f == ie8p)
        Out()[X0 + x] = static_cast<std::uint8_t>(index);
      else
        bgr[static_cast<std::size_t>(x)] = palette(index);
      // The second sample is taken inverted: 0 in the file becomes 255 in the mask.
      if (s == 2 && b == 8) Alpha(x, 255 - Row[static_cast<std::size_t>(x) * 2 + 1]);
    }
    if (f != ie8p) PutBGR(bgr.data());
  } else if (p <= 1 && b == 1 && s == 1) {
    OneBit(Row);
  } else if (p <= 1 && b == 16) {
    Gray16(Row);
  } else if (p <= 1 && b == 12 && s == 1) {
    if (p != 1) return;
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(Count));
    for (int x = 0; x < Count; ++x) {
      const std::uint8_t* q = Row + static_cast<std::size_t>(x / 2) * 3;
      // Two 12-bit samples share three bytes: 12 34 56 (hex) holds 0x123 and 0x456. A 16-bit
      // buffer gets the value shifted up, 0x1230, and an 8-bit one its top eight bits, 0x12.
      const int v = (x & 1) ? ((q[1] & 0x0F) << 8 | q[2]) : (q[0] << 4 | q[1] >> 4);
      if (f == ie16g)
        reinterpret_cast<std::uint16_t*>(Out())[X0 + x] = static_cast<std::uint16_t>(v << 4);
      else
        gray[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v >> 4);
    }
    if (f != ie16g) PutGray(gray.data());
  } else if (p <= 1 && b <= 8 && b != 1 && (s == 1 || b == 8)) {
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(Width));
    for (int x = 0; x < Width; ++x) {
      const std::uint8_t v = Row[static_cast<std::size_t>(x) * static_cast<std::size_t>(s)];
      gray[static_cast<std::size_t>(x)] = p == 0 ? static_cast<std::uint8_t>(255 - v) : v;
      if (s >= 2) Alpha(x, Row[static_cast<std::size_t>(x) * static_cast<std::size_t>(s) + 1]);
    }
    if (s >= 2 && p == 1 && f == ie24RGB)
      ToBGR(gray.data(), iecmsGray8);
    else
      PutGray(gray.data());
  } else if (p == 5 && b == 8 && s >= 4) {
    CMYK8(Row, s, s >= 5 && C.ExtraSamples >= 1 && !C.IgnoreAlpha);
  } else if (p == 5 && b == 16 && s == 4) {
    std::vector<std::uint8_t> high(static_cast<std::size_t>(Width) * 4);
    // Keeps the high byte of each word, which reduces the inks to 8 bits so that CMYK8 can serve
    // both depths.
    for (std::size_t i = 0; i < high.size(); ++i) high[i] = static_cast<std::uint8_t>(Word(Row + i * 2, C.LittleEndian) >> 8);
    CMYK8(high.data(), 4, false);
  } else if (p == 8 && s == 3 && b == 8) {
    ToBGR(Row, iecmsCIELab);
  } else if (p == 6 && s == 3 && b == 8 && C.YCbCrSubSampling[0] == 2 && C.YCbCrSubSampling[1] == 1) {
    // Has room for one pixel more than Width, because the loop writes pixels in pairs and an odd
    // width makes the last pair run over by one.
    std::vector<std::uint8_t> ycc(static_cast<std::size_t>(Width + 1) * 3);
    for (int x = 0; x < Width; x += 2) {
      const std::uint8_t* q = Row + static_cast<std::size_t>(x / 2) * 4;
      std::uint8_t* o = ycc.data() + static_cast<std::size_t>(x) * 3;
      o[0] = q[0], o[1] = q[2], o[2] = q[3];
      o[3] = q[1], o[4] = q[2], o[5] = q[3];
    }
    ToBGR(ycc.data(), iecmsYCBCR);
  }
}

// Interleaves the plane rows and continues as for a chunky row. The caller must supply at least as
// many planes as the chosen branch reads, which is four for CMYK.
void TRowWriter::ConvertPlanar(const std::uint8_t* const* Planes)
{
  const int p = C.PhotometricInterpretation, s = C.SamplesPerPixel, b = C.BitsPerSample;
  if (p == 3 && s == 1 && b == 8) {
    Convert(Planes[0]);
  } else if (p == 2 && s == 3 && b == 8) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(Width) * 3);
    for (int x = 0; x < Width; ++x)
      for (int k = 0; k < 3; ++k) rgb[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(k)] = Planes[k][x];
    // The caller leaves the predictor of this layout in place. On the joined row the distance of
    // three samples leads back to the same plane, so one pass restores all three colours.
    if (UsesPredictor(C)) TIFFUndoPredictor(C, rgb.data(), Width, false);
    ToBGR(rgb.data(), iecmsRGB);
  } else if (p == 2 && s == 3 && b == 16) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(Width) * 6);
    for (int x = 0; x < Width; ++x)
      for (int k = 0; k < 3; ++k)
        std::memcpy(rgb.data() + static_cast<std::size_t>(x) * 6 + static_cast<std::size_t>(k) * 2, Planes[k] + static_cast<std::size_t>(x) * 2, 2);
    Convert(rgb.data());
  } else if (p == 5 && s >= 4 && b == 8) {
    std::vector<std::uint8_t> cmyk(static_cast<std::size_t>(Width) * 4);
    for (int x = 0; x < Width; ++x)
      for (int k = 0; k < 4; ++k) cmyk[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(k)] = Planes[k][x];
    CMYK8(cmyk.data(), 4, false);
  }
}

// Rows of one chunky strip or tile into the buffer at (X0, FirstRow).
void ConvertRows(TTIFFReaderContext& C, TIEBitmap& Bitmap, int FirstRow, TProgressRec& Progress, int Rows, int Width,
                 TBytes Data, int X0)
{
  TRowSource source(C, std::move(Data), Width, Rows, false);
  TBytes expanded;
  // For these the end of the data can be told from the byte position, and the remaining rows stay
  // as they are in the bitmap instead of being overwritten with zero samples.
  const bool stopEarly = C.BitsPerSample == 1 && (C.Compression == 1 || C.Compression == 2 || C.Compression == 32773);
  // Pixels past the page's right edge (a tile reaching beyond it) are decoded
  // from the data but not converted: each pixel depends only on those before it.
  const int visible = std::max(0, std::min(Width, Bitmap.Width() - X0));
  for (int r = 0; r < Rows && FirstRow + r < Bitmap.Height(); ++r) {
    if (stopEarly && source.Exhausted()) break;
    const std::uint8_t* row = source.Next();
    if (!row) {
      // Broken LZW or JPEG data marks the whole read as failed. A compression without a decoder
      // just ends the block and leaves its rows untouched.
      if (C.Compression == 5 || IsJPEG(C.Compression)) Abort(Progress);
      return;
    }
    // The order matters: samples are widened first, then the differences are summed, then the
    // colours are converted.
    row = ExpandSamples(C, row, visible, C.SamplesPerPixel, expanded);
    // Casting away const is allowed here, as row points into the source's own buffer or into
    // expanded, and both are refilled for the next row.
    if (UsesPredictor(C)) TIFFUndoPredictor(C, const_cast<std::uint8_t*>(row), visible, false);
    TRowWriter(C, Bitmap, FirstRow + r, X0, visible).Convert(row);
    if (Aborted(Progress)) return;
  }
}

void Report(TProgressRec& Progress, int Percent)
{
  // Calls back only when the percentage has changed, which spares the receiver one call per row on
  // tall pages.
  if (Progress.fOnProgress && Percent != Progress.val) {
    Progress.val = Percent;
    Progress.fOnProgress(Progress.Sender, Percent);
  }
}

std::int64_t At(const std::vector<std::int64_t>& Values, std::size_t Index)
{
  // A missing entry counts as 0. For a byte count, TIFFReadBlock takes that as everything up to
  // the end of the stream.
  return Index < Values.size() ? Values[Index] : 0;
}

void DecodePlanarStrips(TTIFFReaderContext& C, TIEBitmap& Bitmap, TProgressRec& Progress)
{
  const int planes = std::min(C.SamplesPerPixel, 10);
  // The strips of one plane are listed together, followed by those of the next. With 12 offsets
  // and 3 samples perPlane is 4, and strip 1 is made of entries 1, 5 and 9.
  const std::size_t perPlane = C.StripOffsets.size() / static_cast<std::size_t>(C.SamplesPerPixel);
  int firstRow = 0;
  for (std::size_t s = 0; s < perPlane && firstRow < C.ImageHeight && !Aborted(Progress); ++s) {
    const int rows = std::min(C.RowsPerStrip, C.ImageHeight - firstRow);
    std::vector<std::unique_ptr<TRowSource>> sources;
    for (int p = 0; p < planes; ++p) {
      const std::size_t i = s + static_cast<std::size_t>(p) * perPlane;
      sources.push_back(std::make_unique<TRowSource>(C, TIFFReadBlock(C, At(C.StripOffsets, i), At(C.StripByteCounts, i)),
                                                     C.ImageWidth, rows, true));
    }
    for (int r = 0; r < rows; ++r) {
      std::vector<TBytes> planeRows;
      std::vector<const std::uint8_t*> pointers;
      for (auto& source : sources) {
        // One row from each plane per turn keeps the sources in step; a single plane without a row
        // ends the page.
        const std::uint8_t* row = source->Next();
        if (!row) {
          if (C.Compression == 5) Abort(Progress);
          return;
        }
        planeRows.emplace_back(row, row + source->RowBytes());
        // The predictor of 8-bit RGB pages runs on the joined row.
        const bool joined = C.BitsPerSample == 8 && C.PhotometricInterpretation == 2;
        if (UsesPredictor(C) && !joined)
          TIFFUndoPredictor(C, planeRows.back().data(), C.ImageWidth, C.PhotometricInterpretation == 5);
        // Stays valid while planeRows grows: moving a byte vector hands over its storage, so the
        // bytes keep their address.
        pointers.push_back(planeRows.back().data());
      }
      TRowWriter(C, Bitmap, firstRow + r, 0, C.ImageWidth).ConvertPlanar(pointers.data());
      Report(Progress, static_cast<int>(static_cast<std::int64_t>(firstRow + r + 1) * 100 / std::max(1, C.ImageHeight)));
      if (Aborted(Progress)) return;
    }
    firstRow += C.RowsPerStrip;
  }
}

}  // namespace

// Offset counts from StreamBase. An offset outside the stream gives an empty block, and a Count
// that is zero, negative or too large is cut to what remains: at offset 900 of 1000 bytes a Count
// of 400 yields 100.
std::vector<std::uint8_t> TIFFReadBlock(const TTIFFReaderContext& C, std::int64_t Offset, std::int64_t Count)
{
  qvx::TStream& s = *C.MainIFD.Stream;
  const std::int64_t at = C.MainIFD.StreamBase + Offset;
  const std::int64_t left = s.Size() - at;
  if (Offset < 0 || left <= 0) return {};
  if (Count <= 0 || Count > left) Count = left;
  // Blocks may share their bytes, so each copy counts as made.
  qvx::ChargeWork(static_cast<std::uint64_t>(Count));
  // Zero-filled in advance, so bytes that a short read does not deliver are defined.
  TBytes data(static_cast<std::size_t>(Count), 0);
  s.SetPosition(at);
  s.Read(data.data(), static_cast<std::size_t>(Count));
  return data;
}

void TIFFUndoPredictor(const TTIFFReaderContext& Context, std::uint8_t* Row, int Count, bool PerPlane)
{
  // A row of a single plane has its left neighbour one sample away, an interleaved row one whole
  // pixel away.
  const int samples = PerPlane ? 1 : Context.SamplesPerPixel;
  if (Count <= 1) return;
  if (Context.BitsPerSample == 8) {
    const std::size_t total = static_cast<std::size_t>(Count) * static_cast<std::size_t>(samples);
    // Runs from left to right because each sum needs the already restored neighbour. Sums wrap at
    // 256: RGB 10 20 30 followed by the differences 1 2 255 gives 11 22 29.
    for (std::size_t i = static_cast<std::size_t>(samples); i < total; ++i)
      Row[i] = static_cast<std::uint8_t>(Row[i] + Row[i - static_cast<std::size_t>(samples)]);
  } else if (Context.BitsPerSample == 16 && (samples == 1 || samples == 3)) {
    const std::size_t total = static_cast<std::size_t>(Count) * static_cast<std::size_t>(samples);
    for (std::size_t i = static_cast<std::size_t>(samples); i < total; ++i) {
      // The words are added as numbers in the file's byte order and written back in the same
      // order, so the later conversion needs no special case. The sum wraps at 65536.
      const std::uint16_t v = static_cast<std::uint16_t>(Word(Row + i * 2, Context.LittleEndian) +
                                                         Word(Row + (i - static_cast<std::size_t>(samples)) * 2, Context.LittleEndian));
      PutWord(Row + i * 2, v, Context.LittleEndian);
    }
  }
}

void TIFFDecodeStrips(TTIFFReaderContext& C, TIEBitmap& Bitmap, TProgressRec& Progress)
{
  if (C.PlanarConfiguration == 2) {
    DecodePlanarStrips(C, Bitmap, Progress);
    return;
  }
  int firstRow = 0;
  const std::size_t rowBytes = PackedRowBytes(C, C.ImageWidth, false);
  for (std::size_t i = 0; i < C.StripOffsets.size() && firstRow < C.ImageHeight && !Aborted(Progress); ++i) {
    // The last strip may be shorter: a page of 20 rows with 8 per strip gives 8, 8 and 4.
    const int rows = std::min(C.RowsPerStrip, C.ImageHeight - firstRow);
    std::int64_t count = At(C.StripByteCounts, i);
    // Uncompressed strips are read at the size their rows need.
    if (C.Compression == 1) count = std::max<std::int64_t>(count, static_cast<std::int64_t>(rowBytes) * rows);
    // A compressed strip with a count of 0 is still tried, since TIFFReadBlock then reads to the
    // end of the stream and the decoder stops after its rows.
    if (count >= 1 || C.Compression != 1)
      ConvertRows(C, Bitmap, firstRow, Progress, rows, C.ImageWidth, TIFFReadBlock(C, At(C.StripOffsets, i), count), 0);
    // Moves on by the nominal strip height even if the strip gave fewer rows, so a damaged strip
    // does not shift those after it.
    firstRow += C.RowsPerStrip;
    Report(Progress, static_cast<int>(static_cast<std::int64_t>(std::min(firstRow, C.ImageHeight)) * 100 /
                                      std::max(1, C.ImageHeight)));
  }
}

// With OnlyTile at 0 or above, that one tile is decoded to the bitmap's top left corner; a
// negative value decodes the page tile by tile. Planar tiles and tile sides that are not positive
// set the aborting flag.
void TIFFDecodeTiles(TTIFFReaderContext& C, TIEBitmap& Bitmap, TProgressRec& Progress, int OnlyTile)
{
  if (C.PlanarConfiguration == 2 || C.TileWidth <= 0 || C.TileLength <= 0) {
    Abort(Progress);
    return;
  }
  const std::size_t first = OnlyTile >= 0 ? static_cast<std::size_t>(OnlyTile) : 0;
  const std::size_t last = OnlyTile >= 0 ? first + 1 : C.TileOffsets.size();
  // Checked once before the loop, because the tile size sets the row buffers and decoded blocks of
  // each tile, whatever the page itself measures.
  if (!FitsDecodeLimit(static_cast<std::uint64_t>(C.TileWidth), static_cast<std::uint64_t>(C.TileLength))) {
    Abort(Progress);
    return;
  }
  int column = 0, row = 0;
  for (std::size_t i = first; i < last && i < C.TileOffsets.size() && !Aborted(Progress); ++i) {
    if (row >= Bitmap.Height()) break;
    // A tile holds the bytes the stream has for it, and only its rows inside
    // the page are decoded (rows the data do not reach read as zero): a tile
    // far larger than its page costs what the file holds, not what it claims.
    const int rows = std::min(C.TileLength, Bitmap.Height() - row);
    ConvertRows(C, Bitmap, row, Progress, rows, C.TileWidth, TIFFReadBlock(C, C.TileOffsets[i], At(C.TileByteCounts, i)),
                column);
    column += C.TileWidth;
    // Tiles are listed row by row. With a page 100 wide and tiles of 64 the columns are 0 and 64;
    // the next would be 128, so it returns to 0 one tile length further down.
    if (column >= C.ImageWidth || OnlyTile >= 0) {
      column = 0;
      row += C.TileLength;
    }
    Report(Progress, static_cast<int>((i + 1) * 100 / std::max<std::size_t>(1, C.TileOffsets.size())));
  }
}

}  // namespace imaging
