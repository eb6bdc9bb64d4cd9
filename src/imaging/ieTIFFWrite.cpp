/*
 * Writes a bitmap as one page of a little-endian classic TIFF, in a new file or linked into the
 * chain of an existing one; without a bitmap it writes a directory of metadata. TIFFWriteStream
 * settles the layout through Normalise, NormaliseAfterWork and ChooseCompression, in that order
 * because each builds on the one before. WritePageTags then sends rows through TRowMaker and a
 * coder, and the sorted directory follows. TTIFFWriterContext carries the decisions, while the
 * caller's parameters are changed along the way. A shared aborting flag records failures and is
 * tested before the page is linked.
 */
#include "imaging/ieTIFFWrite.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieCCITT.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieKitHelpers.h"
#include "imaging/ieLimits.h"
#include "imaging/ieQuantizer.h"
#include "imaging/ieSettings.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTIFFMetaWrite.h"

namespace imaging {
namespace {

// Classic TIFF stores positions in 32 bits, so a page that would end beyond this is refused.
constexpr std::int64_t kMaxClassicOffset = 0xFFFFFFFF;
// About this many bytes of bitmap rows go into one strip.
constexpr std::int64_t kStripBytes = 524288;

// The state of writing one page.
struct TTIFFWriterContext {
  // Set for LZW pages. If neither the parameters nor the global settings supply one, the page is
  // stored uncompressed.
  TTIFFLZWCompFunc LZWCompFunc = nullptr;
  // Holds the value of tag 259, not a TIOTIFFCompression enumerator.
  std::uint32_t Compression = 1;
  std::uint32_t T4Options = 0;
  int FillOrder = 1;
  // Steers the row layout and is close to tag 262 but not equal to it: Lab is 7 here and 8 in the
  // file.
  std::uint8_t Photomet = 2;
  int Predictor = 1;
  // Works on the storage of Palette, so Palette must not be resized once this exists.
  std::unique_ptr<TIEQuantizer> qt;
  std::vector<TRGB> Palette;  // the quantizer's colours, NCol of them
  int BitsPerSample = 8;
  int jpegquality = 80;
  TIOJPEGColorSpace jpegcolorspace = ioJPEG_YCbCr;
  TIOParams* RefParams = nullptr;
  // Adds a sample to each pixel and so changes the row length; it has to be settled before a
  // TRowMaker is built.
  bool hasalpha = false;
  bool Fax = false;
};

bool IsFaxCompression(std::uint32_t Compression) { return Compression >= 2 && Compression <= 4; }

// ---------------------------------------------------------------- parameters

// Formats the rows are written from: the caller's 1-bit, 24-bit, CMYK and
// 48-bit pictures, gray ones at their own depth; anything else (paletted,
// float, Lab, 32-bit, gray at another depth) goes through a 24-bit copy so
// the tags always describe the rows.
bool WrittenAsItIs(const TIEBitmap& Bitmap, const TIOParams& P)
{
  switch (Bitmap.PixelFormat()) {
    case ie1g:
    case ie24RGB: return true;
    // With JPEG these go through the 24-bit copy instead.
    case ieCMYK:
    case ie48RGB: return P.TIFF_Compression != ioTIFF_JPEG && P.TIFF_Compression != ioTIFF_OLDJPEG;
    case ie8g: return P.SamplesPerPixel == 1 && P.BitsPerSample == 8 && P.TIFF_Compression != ioTIFF_JPEG &&
                      P.TIFF_Compression != ioTIFF_OLDJPEG;
    case ie16g: return P.SamplesPerPixel == 1 && P.BitsPerSample == 16;
    default: return false;
  }
}

std::unique_ptr<TIEBitmap> ConvertedCopy(const TIEBitmap& Source, TIEPixelFormat Format)
{
  // The conversion runs on a copy, so the caller's picture keeps its format.
  auto copy = std::make_unique<TIEBitmap>(Source);
  copy->SetPixelFormat(Format);
  return copy;
}

// Normalises the requested layout and settles the work bitmap (the caller's,
// or a copy in Owned).
TIEBitmap* Normalise(TIOParams& P, TIEBitmap& Bitmap, std::unique_ptr<TIEBitmap>& Owned)
{
  // These are references, so each adjustment below lands in the caller's parameters.
  int& spp = P.SamplesPerPixel;
  int& bps = P.BitsPerSample;
  TIOTIFFPhotometInterpret& photometric = P.TIFF_PhotometInterpret;
  const bool jpeg = P.TIFF_Compression == ioTIFF_JPEG || P.TIFF_Compression == ioTIFF_OLDJPEG;
  if (P.TIFF_Compression == ioTIFF_JPEG) {
    bps = 8;
    // JPEG pages are gray or three-sample here: a request for 4 samples becomes 3.
    if (spp != 1 && spp != 3) spp = 3;
  }
  const TIEPixelFormat given = Bitmap.PixelFormat();
  if ((given == ie1g || given == ie24RGB) && spp == 1 && bps == 1) photometric = ioTIFF_BLACKISZERO;
  // A 24-bit picture asked for with one or two 8-bit samples becomes a paletted page. If it has
  // alpha, a palette could not carry it, so it becomes uncompressed RGB with alpha;
  // NormaliseAfterWork then cuts the 4 samples to 3 and hasalpha accounts for the extra one.
  if (given == ie24RGB && spp <= 2 && bps == 8) {
    if (!Bitmap.HasAlphaChannel()) {
      photometric = ioTIFF_RGBPALETTE;
      spp = 1;
    } else {
      photometric = ioTIFF_RGB;
      spp = 4;
      bps = 8;
      P.TIFF_Compression = ioTIFF_UNCOMPRESSED;
    }
  }
  TIEBitmap* work = &Bitmap;
  const bool oneBit =
      bps == 1 && spp == 1 && (photometric == ioTIFF_WHITEISZERO || photometric == ioTIFF_BLACKISZERO) && !jpeg;
  if (oneBit) {
    if (given != ie1g) {
      Owned = ReduceToTwoColors(Bitmap);
      // ReduceToTwoColors may answer null, and the plain conversion to one bit then takes its
      // place.
      if (!Owned) Owned = ConvertedCopy(Bitmap, ie1g);
      work = Owned.get();
    }
  } else if (given == ie1g || !WrittenAsItIs(Bitmap, P)) {
    Owned = ConvertedCopy(Bitmap, ie24RGB);
    work = Owned.get();
  }
  // Owned stays empty when the caller's own bitmap is used; TIFFWriteStream relies on that to know
  // when it must copy before changing pixels.
  return work;
}

void NormaliseAfterWork(TIOParams& P, TIEBitmap& Work, TTIFFWriterContext& C)
{
  int& spp = P.SamplesPerPixel;
  int& bps = P.BitsPerSample;
  TIOTIFFPhotometInterpret& photometric = P.TIFF_PhotometInterpret;
  const TIEPixelFormat format = Work.PixelFormat();
  if (spp == 1 && (bps <= 8 || bps == 16) && (bps > 1 || photometric == ioTIFF_RGBPALETTE) && format != ie1g) {
    // The number of colours follows the depth up to 256: 4 bits give 16, and both 8 and 16 bits
    // give 256.
    const int ncol = std::min(1 << std::min(bps, 8), 256);
    // Sized before the quantizer gets the pointer, since growing it later would leave that pointer
    // dangling.
    C.Palette.assign(static_cast<std::size_t>(ncol), TRGB{});
    C.qt = std::make_unique<TIEQuantizer>(Work, C.Palette.data(), ncol);
    // A gray picture keeps its depth, even 16 bits. A coloured one turns into palette indexes,
    // which never exceed 255, so 16 bits fall to 8.
    if (C.qt->GrayScale()) {
      photometric = ioTIFF_BLACKISZERO;
    } else {
      photometric = ioTIFF_RGBPALETTE;
      if (bps == 16) bps = 8;
      // A paletted page keeps LZW, PackBits or ZIP; another scheme, JPEG included, gives way to
      // uncompressed.
      if (P.TIFF_Compression != ioTIFF_LZW && P.TIFF_Compression != ioTIFF_PACKBITS && P.TIFF_Compression != ioTIFF_ZIP)
        P.TIFF_Compression = ioTIFF_UNCOMPRESSED;
    }
  }
  // From here on later rules override earlier ones, so their order is part of the result.
  if (photometric == ioTIFF_RGBPALETTE && spp > 1) photometric = ioTIFF_RGB;
  if (format == ie48RGB) spp = 3, bps = 16, photometric = ioTIFF_RGB;
  // Brings a multi-sample page down to 8 bits, for example a 24-bit picture asked for at 16 bits a
  // sample.
  if (bps > 8 && spp != 1) spp = 3, bps = 8, photometric = ioTIFF_RGB;
  if ((photometric == ioTIFF_WHITEISZERO || photometric == ioTIFF_BLACKISZERO) && bps == 8 && spp == 3)
    photometric = ioTIFF_RGB;
  if (photometric == ioTIFF_RGB && spp == 1 && bps == 1) photometric = ioTIFF_BLACKISZERO;
  // YCbCr is kept for JPEG pages alone, since the row maker does not produce it.
  if (photometric == ioTIFF_YCBCR && P.TIFF_Compression != ioTIFF_JPEG && P.TIFF_Compression != ioTIFF_OLDJPEG)
    photometric = ioTIFF_RGB;
  if (photometric == ioTIFF_RGB && spp > 3) spp = 3;
  // Repeated because the rule for more than 8 bits has just cut a 48-bit page down to 8.
  if (format == ie48RGB) spp = 3, bps = 16, photometric = ioTIFF_RGB;
  if (format == ieCMYK) spp = 4, bps = 8, photometric = ioTIFF_CMYK;
  // Gray and paletted colour rows are quantizer indexes: without one (a depth
  // the quantizer does not serve) the page is written as RGB.
  const bool indexed = photometric == ioTIFF_WHITEISZERO || photometric == ioTIFF_BLACKISZERO ||
                       photometric == ioTIFF_RGBPALETTE;
  if (format == ie24RGB && indexed && !C.qt && !(bps == 1 && spp == 1)) spp = 3, bps = 8, photometric = ioTIFF_RGB;
}

void ChooseCompression(TIOParams& P, TIEBitmap& Work, TTIFFWriterContext& C)
{
  C.T4Options = 0;
  switch (P.TIFF_PhotometInterpret) {
    case ioTIFF_WHITEISZERO:
    // A request for white-is-zero is stored as black-is-zero too; the fax schemes below set 0
    // instead.
    case ioTIFF_BLACKISZERO: C.Photomet = 1; break;
    case ioTIFF_RGBPALETTE: C.Photomet = 3; break;
    case ioTIFF_CMYK: C.Photomet = 5, P.SamplesPerPixel = 4; break;
    case ioTIFF_CIELAB: C.Photomet = 7; break;
    default: C.Photomet = 2;
  }
  switch (P.TIFF_Compression) {
    case ioTIFF_CCITT1D: C.Compression = 2, C.Photomet = 0; break;
    case ioTIFF_G3FAX1D: C.Compression = 3, C.Photomet = 0; break;
    case ioTIFF_G3FAX2D: C.Compression = 3, C.T4Options = 1, C.Photomet = 0; break;
    case ioTIFF_G4FAX: C.Compression = 4, C.Photomet = 0; break;
    case ioTIFF_LZW:
      // The function in the parameters wins over the global one. Predictor 2 is provisional here
      // and is withdrawn further down for layouts that cannot use it.
      C.LZWCompFunc = P.TIFF_LZWCompFunc ? P.TIFF_LZWCompFunc : IEGlobalSettings().DefTIFF_LZWCOMPFUNC;
      C.Compression = C.LZWCompFunc ? 5 : 1;
      C.Predictor = C.LZWCompFunc ? 2 : 1;
      break;
    case ioTIFF_OLDJPEG: C.Compression = 6; break;
    case ioTIFF_JPEG: C.Compression = 7; break;
    case ioTIFF_PACKBITS: C.Compression = 32773; break;
    case ioTIFF_ZIP:
    // Both deflate settings are written with tag value 32946.
    case ioTIFF_DEFLATE: C.Compression = 32946; break;
    default: C.Compression = 1;
  }
  if (C.Compression == 6 || C.Compression == 7) {
    C.jpegquality = P.TIFF_JPEGQuality;
    // Colour rows are stored as RGB, gray or YCbCr; ink spaces need ink rows.
    if (P.TIFF_JPEGColorSpace == ioJPEG_CMYK || P.TIFF_JPEGColorSpace == ioJPEG_YCbCrK)
      P.TIFF_JPEGColorSpace = ioJPEG_RGB;
    C.jpegcolorspace = P.TIFF_JPEGColorSpace;
    // The tag must match what the JPEG holds: 1 for gray, 6 for YCbCr, 2 for RGB.
    C.Photomet = C.jpegcolorspace == ioJPEG_GRAYLEV ? 1 : C.jpegcolorspace == ioJPEG_YCbCr ? 6 : 2;
  }
  C.FillOrder = P.TIFF_FillOrder;
  C.Fax = IsFaxCompression(C.Compression);
  // The fax coders take one-bit rows, so another bitmap is stored uncompressed. Photomet stays 0,
  // which the row maker and WritePageTags treat as RGB for a 24-bit picture.
  if (C.Fax && Work.PixelFormat() != ie1g) {
    C.Compression = 1;
    C.Fax = false;
  }
  const int bps = P.BitsPerSample, spp = P.SamplesPerPixel;
  // The differencing in TRowMaker::RGB handles three 8-bit samples and has no place for alpha, so
  // the predictor is withdrawn for gray, paletted, deeper and alpha pages.
  if (!(bps == 8 && (spp == 1 || spp == 3) && C.Photomet != 3 && C.Photomet != 1 && !Work.HasAlphaChannel()))
    C.Predictor = 1;
  C.BitsPerSample = bps;
}

bool AlphaToWrite(TIEBitmap& Work, const TTIFFWriterContext& C)
{
  if (!Work.HasAlphaChannel()) return false;
  // Alpha can follow RGB or ink samples, but not palette indexes, gray or Lab. Of the
  // compressions, uncompressed, LZW and PackBits carry it.
  const bool colour = (Work.PixelFormat() == ie24RGB && (C.Photomet == 2 || C.Photomet == 5)) ||
                      Work.PixelFormat() == ieCMYK;
  if (!colour || (C.Compression != 1 && C.Compression != 5 && C.Compression != 32773)) return false;
  TIEBitmap& alpha = Work.AlphaChannel();
  alpha.SyncFull();
  // A channel that reports itself full says nothing beyond opaque, so it is left out and the page
  // stays smaller.
  return !alpha.Full();
}

// ---------------------------------------------------------------- rows

// Samples a pixel of the work bitmap becomes, alpha included.
int SamplesWritten(const TIEBitmap& Work, const TTIFFWriterContext& C)
{
  // Taken from the bitmap and Photomet, not from the parameters, so the tags and the row length
  // agree: a 24-bit picture stored as ink with alpha gives 4 + 1 = 5.
  int samples;
  switch (Work.PixelFormat()) {
    case ie1g:
    case ie8g:
    case ie16g: samples = 1; break;
    case ieCMYK: samples = 4; break;
    default: samples = C.Photomet == 1 || C.Photomet == 3 ? 1 : C.Photomet == 5 ? 4 : 3;
  }
  return samples + (C.hasalpha ? 1 : 0);
}

int BitsWritten(const TIEBitmap& Work, const TTIFFWriterContext& C)
{
  switch (Work.PixelFormat()) {
    case ie1g: return 1;
    case ie8g: return 8;
    case ie16g:
    case ie48RGB: return 16;
    // Gray and palette rows hold indexes at the requested depth; RGB, ink and Lab rows use 8 bits
    // a sample.
    case ie24RGB: return C.Photomet == 1 || C.Photomet == 3 ? C.BitsPerSample : 8;
    default: return 8;
  }
}

// Values packed into Bits bits each, most significant bit first.
void PackValues(const std::uint32_t* Values, int Count, int Bits, std::uint8_t* Out)
{
  // At 4 bits the values 3, 10, 5 come out as 0x3A and 0x50: the last half byte is moved to the
  // top and padded with zeros. Bits already written stay in the accumulator and are cut off by the
  // byte cast. Bits must be below 32 for the shifts.
  std::uint32_t accumulator = 0;
  int held = 0;
  const std::uint32_t mask = (1u << Bits) - 1;
  for (int i = 0; i < Count; ++i) {
    accumulator = accumulator << Bits | (Values[i] & mask);
    held += Bits;
    while (held >= 8) {
      held -= 8;
      *Out++ = static_cast<std::uint8_t>(accumulator >> held);
    }
  }
  if (held > 0) *Out = static_cast<std::uint8_t>(accumulator << (8 - held));
}

// Turns a scan line of the work bitmap into the bytes of a TIFF row before compression. Row reuses
// one buffer, so the pointer it returns holds good only until the next call.
class TRowMaker {
public:
  // The context must be final by now, because the row length is fixed here. Rows end on whole
  // bytes: 10 one-bit pixels take 2.
  TRowMaker(TIEBitmap& Work, TTIFFWriterContext& C)
      : fWork(Work), fC(C), fWidth(Work.Width()), fBits(BitsWritten(Work, C)),
        fLength((static_cast<std::int64_t>(fWidth) * fBits * SamplesWritten(Work, C) + 7) / 8)
  {
    fRow.assign(static_cast<std::size_t>(fLength), 0);
    // Ink with alpha needs a place for the converted colours before the alpha is woven in; other
    // layouts convert straight into the row.
    if (Work.PixelFormat() == ie24RGB && fC.Photomet == 5 && fC.hasalpha) fInk.assign(static_cast<std::size_t>(fWidth) * 4, 0);
  }
  std::int64_t Length() const { return fLength; }

  const std::uint8_t* Row(int y)
  {
    const std::uint8_t* src = fWork.ScanLine(y);
    const std::uint8_t* alpha = fC.hasalpha ? fWork.AlphaChannel().ScanLine(y) : nullptr;
    std::uint8_t* out = fRow.data();
    const auto w = static_cast<std::size_t>(fWidth);
    switch (fWork.PixelFormat()) {
      case ie1g:
      case ie8g:
      case ie16g:
      case ie48RGB: std::memcpy(out, src, fRow.size()); break;
      // The ink samples are stored inverted relative to the bitmap.
      case ieCMYK: Interleave(src, 4, alpha, true, out); break;
      case ie24RGB:
        if (fC.Photomet == 5) {
          // Without alpha the conversion fills the row directly and is then inverted in place.
          // With alpha it goes through fInk, because the row has five bytes a pixel and the
          // converter delivers four.
          std::uint8_t* ink = fC.hasalpha ? fInk.data() : out;
          IEGlobalSettings().ConvertColorFunction(src, iecmsBGR, ink, iecmsCMYK, fWidth, nullptr);
          if (fC.hasalpha)
            Interleave(ink, 4, alpha, true, out);
          else
            for (std::size_t i = 0; i < w * 4; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
        } else if (fC.Photomet == 7) {
          IEGlobalSettings().ConvertColorFunction(src, iecmsBGR, out, iecmsCIELab, fWidth, nullptr);
        } else if (fC.Photomet == 1 || fC.Photomet == 3) {
          // The cast relies on TRGB having the same three-byte layout as a bitmap pixel.
          Indexes(reinterpret_cast<const TRGB*>(src), out);
        } else {
          RGB(src, alpha, out);
        }
        break;
      default: break;
    }
    return out;
  }

private:
  void Interleave(const std::uint8_t* Ink, int Samples, const std::uint8_t* Alpha, bool Invert, std::uint8_t* Out)
  {
    const int step = Samples + (Alpha ? 1 : 0);
    for (int x = 0; x < fWidth; ++x) {
      for (int s = 0; s < Samples; ++s) {
        const std::uint8_t v = Ink[x * Samples + s];
        Out[x * step + s] = Invert ? static_cast<std::uint8_t>(~v) : v;
      }
      // Alpha is copied as it is, even where the ink beside it is inverted.
      if (Alpha) Out[x * step + Samples] = Alpha[x];
    }
  }

  void Indexes(const TRGB* Pixels, std::uint8_t* Out)
  {
    fIndexes.resize(static_cast<std::size_t>(fWidth));
    // A negative answer from the quantizer becomes index 0, so it cannot turn into a huge unsigned
    // value.
    for (int x = 0; x < fWidth; ++x) fIndexes[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(std::max(fC.qt->GetRGBIndex(Pixels[x]), 0));
    if (fBits == 8) {
      for (int x = 0; x < fWidth; ++x) Out[x] = static_cast<std::uint8_t>(fIndexes[static_cast<std::size_t>(x)]);
    } else if (fBits == 16) {
      for (int x = 0; x < fWidth; ++x) {
        // Multiplying by 257 stretches the index over 16 bits: 0 stays 0 and 255 becomes 65535.
        // memcpy avoids assuming that the byte buffer is aligned.
        const auto v = static_cast<std::uint16_t>(fIndexes[static_cast<std::size_t>(x)] * 257);
        std::memcpy(Out + 2 * x, &v, 2);
      }
    } else {
      PackValues(fIndexes.data(), fWidth, fBits, Out);
    }
  }

  void RGB(const std::uint8_t* Bgr, const std::uint8_t* Alpha, std::uint8_t* Out)
  {
    if (fC.Predictor == 2) {
      // Each sample is stored as its difference from the pixel on the left, modulo 256, starting
      // again from 0 on each row: reds of 10, 12, 11 become 10, 2, 255.
      std::uint8_t previous[3] = {0, 0, 0};
      for (int x = 0; x < fWidth; ++x) {
        const std::uint8_t rgb[3] = {Bgr[3 * x + 2], Bgr[3 * x + 1], Bgr[3 * x]};
        for (int s = 0; s < 3; ++s) {
          Out[3 * x + s] = static_cast<std::uint8_t>(rgb[s] - previous[s]);
          previous[s] = rgb[s];
        }
      }
      return;
    }
    // The bitmap keeps blue first and the file red first, so the outer two samples change places.
    const int step = Alpha ? 4 : 3;
    for (int x = 0; x < fWidth; ++x) {
      Out[step * x] = Bgr[3 * x + 2];
      Out[step * x + 1] = Bgr[3 * x + 1];
      Out[step * x + 2] = Bgr[3 * x];
      if (Alpha) Out[step * x + 3] = Alpha[x];
    }
  }

  TIEBitmap& fWork;
  TTIFFWriterContext& fC;
  int fWidth, fBits;
  std::int64_t fLength;
  std::vector<std::uint8_t> fRow, fInk;
  std::vector<std::uint32_t> fIndexes;
};

// ---------------------------------------------------------------- coders

// PackBits: runs of 4 or more equal bytes (at most 128) as 1 - run and the
// byte, everything else as literal groups of at most 128.
void PackBitsEncode(const std::uint8_t* Data, std::int64_t Length, std::vector<std::uint8_t>& Out)
{
  // literal marks the first byte not yet written; the bytes from there to i wait to go out as a
  // literal group.
  std::int64_t literal = 0, i = 0;
  const auto flush = [&](std::int64_t End) {
    while (literal < End) {
      const std::int64_t n = std::min<std::int64_t>(128, End - literal);
      // The header byte is the length less one, so a group of 128 is headed by 127.
      Out.push_back(static_cast<std::uint8_t>(n - 1));
      Out.insert(Out.end(), Data + literal, Data + literal + n);
      literal += n;
    }
  };
  while (i < Length) {
    // For A A A A B the output is 253 (1 - 4 as a byte), A, then 0, B. The limit of 128 gives 129
    // at the extreme, which keeps clear of 128, the code PackBits decoders skip.
    std::int64_t run = 1;
    while (i + run < Length && run < 128 && Data[i + run] == Data[i]) ++run;
    if (run >= 4) {
      flush(i);
      Out.push_back(static_cast<std::uint8_t>(1 - run));
      Out.push_back(Data[i]);
      i += run;
      literal = i;
    } else {
      // A short run stays in the pending literal, as coding it apart would save little or nothing.
      i += run;
    }
  }
  flush(Length);
}

// One zlib stream over the output for the whole page.
class TDeflateStrip {
public:
  TDeflateStrip(qvx::TStream& Stream, int Level, bool& Aborting) : fStream(Stream), fAborting(Aborting)
  {
    // 0 fastest, 1 zlib's default, 2 best; other values take the default.
    const int level = Level == 0 ? Z_BEST_SPEED : Level == 2 ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION;
    // Throwing from the constructor means the destructor does not run, so deflateEnd is not called
    // on a stream that was never set up.
    if (deflateInit(&fZ, level) != Z_OK) throw std::bad_alloc();
  }
  ~TDeflateStrip() { deflateEnd(&fZ); }
  // Two copies would share zlib's internal state and end it twice.
  TDeflateStrip(const TDeflateStrip&) = delete;
  TDeflateStrip& operator=(const TDeflateStrip&) = delete;

  // zlib may hold the data back, so the stream position says nothing about the compressed size
  // until Finish has run.
  void Write(const std::uint8_t* Data, std::int64_t Length) { Pump(Data, Length, Z_NO_FLUSH); }
  void Finish() { Pump(nullptr, 0, Z_FINISH); }

private:
  void Pump(const std::uint8_t* Data, std::int64_t Length, int Flush)
  {
    // zlib takes a non-const pointer but does not change the input.
    fZ.next_in = const_cast<Bytef*>(Data);
    fZ.avail_in = static_cast<uInt>(Length);
    int result;
    // A full output buffer means more may be waiting, so the loop goes round again. When
    // finishing, it continues until zlib reports the end of the stream or an error.
    do {
      fZ.next_out = fBuffer.data();
      fZ.avail_out = static_cast<uInt>(fBuffer.size());
      result = deflate(&fZ, Flush);
      SafeStreamWrite(fStream, fAborting, fBuffer.data(), fBuffer.size() - fZ.avail_out);
    } while (fZ.avail_out == 0 || (Flush == Z_FINISH && result != Z_STREAM_END && result != Z_STREAM_ERROR));
  }

  qvx::TStream& fStream;
  bool& fAborting;
  z_stream fZ{};
  std::array<std::uint8_t, 65536> fBuffer{};
};

// Codes the rows of one strip with the page's compression.
class TStripCoder {
public:
  TStripCoder(qvx::TStream& Stream, TTIFFWriterContext& C, int Width, bool& Aborting)
      : fStream(Stream), fC(C), fWidth(Width), fAborting(Aborting) {}

  void Row(const std::uint8_t* Data, std::int64_t Length)
  {
    switch (fC.Compression) {
      case 2: CCITTEncodeHuffman(Data, fWidth, fStream, fC.FillOrder, fAborting); break;
      case 3:
        if (fC.T4Options & 1)
          CCITTEncodeG3TwoD(Data, fWidth, fStream, fC.FillOrder, fAborting, fFax);
        else
          CCITTEncodeG3OneD(Data, fWidth, fStream, fC.FillOrder, fAborting, fFax);
        break;
      case 4: CCITTEncodeG4(Data, fWidth, fStream, fC.FillOrder, fAborting, fFax); break;
      case 5: fC.LZWCompFunc(Data, static_cast<int>(Length), fStream, fLZW); break;
      case 32773:
        // Each row is packed by itself, as TIFF requires that runs do not cross rows. Clearing
        // keeps the capacity for the next one.
        fPacked.clear();
        PackBitsEncode(Data, Length, fPacked);
        SafeStreamWrite(fStream, fAborting, fPacked.data(), fPacked.size());
        break;
      default: SafeStreamWrite(fStream, fAborting, Data, static_cast<std::size_t>(Length));
    }
  }

  void EndStrip()
  {
    switch (fC.Compression) {
      case 3:
        // A null row tells the coder that the strip is over, so it can write what is still due.
        if (fC.T4Options & 1)
          CCITTEncodeG3TwoD(nullptr, fWidth, fStream, fC.FillOrder, fAborting, fFax);
        else
          CCITTEncodeG3OneD(nullptr, fWidth, fStream, fC.FillOrder, fAborting, fFax);
        break;
      case 4: CCITTEncodeG4(nullptr, fWidth, fStream, fC.FillOrder, fAborting, fFax); break;
      case 5: fC.LZWCompFunc(nullptr, 0, fStream, fLZW); break;
      default: break;
    }
    // A strip must be decodable without the one before it, so the coding state starts afresh.
    fFax = TCCITTEncodeState();
  }

private:
  qvx::TStream& fStream;
  TTIFFWriterContext& fC;
  int fWidth;
  bool& fAborting;
  TCCITTEncodeState fFax;
  void* fLZW = nullptr;
  std::vector<std::uint8_t> fPacked;
};

// ---------------------------------------------------------------- strips

void AddStripTags(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, std::uint32_t RowsPerStrip,
                  const std::vector<std::uint32_t>& Offsets, const std::vector<std::uint32_t>& Counts, bool& Aborting)
{
  Ifd.WriteSingleLong(278, RowsPerStrip);
  // One value fits inside the directory entry itself. Several go to the stream as an array, so
  // this must run after the last strip's end was measured.
  if (Offsets.size() == 1) {
    Ifd.WriteSingleLong(273, Offsets[0]);
    Ifd.WriteSingleLong(279, Counts[0]);
  } else {
    Ifd.WriteMultiLongEx(Stream, 273, Offsets, Aborting);
    Ifd.WriteMultiLongEx(Stream, 279, Counts, Aborting);
  }
}

std::vector<std::uint8_t> EncodePageJPEG(TIEBitmap& Work, const TTIFFWriterContext& C, TProgressRec& Progress)
{
  // Separate parameters keep the caller's own JPEG settings unchanged and unused: the quality and
  // colour space come from the context.
  TIOParams scratch;
  scratch.JPEG_Quality = C.jpegquality;
  scratch.JPEG_ColorSpace = C.jpegcolorspace;
  // Encoded in memory first, because the old-style tags need the total size and the place of the
  // scan.
  qvx::TMemoryStream out;
  JPEGWriteRegistered(out, Work, scratch, Progress);
  return {out.Data().begin(), out.Data().end()};
}

void WriteJPEGStrip(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIEBitmap& Work, TTIFFWriterContext& C,
                    TProgressRec& Progress, bool& Aborting)
{
  const std::vector<std::uint8_t> jpeg = EncodePageJPEG(Work, C, Progress);
  if (jpeg.empty()) {
    Aborting = true;
    return;
  }
  // Taken before the write, as the tags need the position of the first byte.
  const auto at = static_cast<std::uint32_t>(Stream.Position());
  SafeStreamWrite(Stream, Aborting, jpeg.data(), jpeg.size());
  const auto size = static_cast<std::uint32_t>(jpeg.size());
  if (C.Compression == 7) {
    AddStripTags(Ifd, Stream, static_cast<std::uint32_t>(Work.Height()), {at}, {size}, Aborting);
    return;
  }
  // Old-style: the whole JPEG is the interchange format, its scan the strip.
  std::uint32_t scan = 0;
  // Looks for the start-of-scan marker FF DA. If a JPEG of 5000 bytes is written at 1000 and its
  // scan begins at 600, tag 513 is 1000, 514 is 5000, 273 is 1600 and 279 is 4400. If no marker
  // turns up, the strip covers the whole JPEG.
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      scan = static_cast<std::uint32_t>(i);
      break;
    }
  Ifd.WriteSingleLong(514, size);
  Ifd.WriteSingleLong(513, at);
  Ifd.WriteSingleLong(278, static_cast<std::uint32_t>(Work.Height()));
  Ifd.WriteSingleLong(279, size - scan);
  Ifd.WriteSingleLong(273, at + scan);
  Ifd.WriteSingleShort(512, 1);
  const std::uint16_t sampling[] = {2, 2};
  Ifd.WriteMultiShort(Stream, 530, sampling, Aborting);
}

void WriteStrips(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIEBitmap& Work, TTIFFWriterContext& C,
                 TProgressRec& Progress, bool& Aborting)
{
  if (C.Compression == 6 || C.Compression == 7) return WriteJPEGStrip(Ifd, Stream, Work, C, Progress, Aborting);
  const int height = Work.Height();
  int strips = 1;
  if (C.Compression != 32946) {
    // A requested count wins. Otherwise 3000 rows of 3000 bytes are 9000000 bytes, which gives 17
    // strips; capping at the height keeps at least one row in each.
    const std::int64_t wanted = C.RefParams->TIFF_StripCount > 0
                                    ? C.RefParams->TIFF_StripCount
                                    : std::max<std::int64_t>(std::int64_t{height} * Work.RowLen() / kStripBytes, 1);
    strips = static_cast<int>(std::min<std::int64_t>(wanted, height));
  }
  // The division rounds down, so an extra, shorter strip may follow: 3000 rows in 17 strips are
  // 176 each, and the last 8 rows form an 18th. The tags list the strips really written.
  const int rowsPerStrip = height / strips;
  TRowMaker rows(Work, C);
  TStripCoder coder(Stream, C, Work.Width(), Aborting);
  std::unique_ptr<TDeflateStrip> zip;
  if (C.Compression == 32946) zip = std::make_unique<TDeflateStrip>(Stream, C.RefParams->TIFF_ZIPCompression, Aborting);
  std::vector<std::uint32_t> offsets, counts;
  TRowProgress progress(Progress, height);
  std::int64_t stripStart = Stream.Position();
  int inStrip = 0;
  for (int y = 0; y < height && !Aborting; ++y) {
    if (!progress.Row(y)) break;
    const std::uint8_t* row = rows.Row(y);
    if (zip)
      zip->Write(row, rows.Length());
    else
      coder.Row(row, rows.Length());
    // The last row closes its strip even when it is not full.
    if (++inStrip == rowsPerStrip || y == height - 1) {
      if (zip)
        zip->Finish();
      else
        coder.EndStrip();
      // Measured after the coder was ended, since ending it can still add bytes to the strip.
      const std::int64_t end = Stream.Position();
      // Positions are narrowed to 32 bits here; TIFFWriteStream checks the end of the page before
      // linking it, so a page that ran past the limit stays unlinked.
      offsets.push_back(static_cast<std::uint32_t>(stripStart));
      counts.push_back(static_cast<std::uint32_t>(end - stripStart));
      stripStart = end;
      inStrip = 0;
    }
  }
  // Without a finished strip the page has no pixels to point at, so it counts as failed.
  if (offsets.empty()) {
    Aborting = true;
    return;
  }
  AddStripTags(Ifd, Stream, static_cast<std::uint32_t>(rowsPerStrip), offsets, counts, Aborting);
}

// ---------------------------------------------------------------- tags

void WritePageTags(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIEBitmap& Work, TTIFFWriterContext& C, TIOParams& P,
                   TProgressRec& Progress, bool& Aborting)
{
  Ifd.WriteSingleLong(256, static_cast<std::uint32_t>(Work.Width()));
  Ifd.WriteSingleLong(257, static_cast<std::uint32_t>(Work.Height()));
  const int colourSamples = SamplesWritten(Work, C) - (C.hasalpha ? 1 : 0);
  // The colour samples share one depth and alpha has 8 bits of its own, so RGB with alpha lists 8,
  // 8, 8, 8.
  std::vector<std::uint16_t> bits(static_cast<std::size_t>(colourSamples), static_cast<std::uint16_t>(BitsWritten(Work, C)));
  if (C.hasalpha) bits.push_back(8);
  Ifd.WriteMultiShort(Stream, 258, bits, Aborting);
  Ifd.WriteSingleShort(259, static_cast<std::uint16_t>(C.Compression));
  std::uint8_t photometric = C.Photomet;
  // Translates the internal code into the tag: Lab's 7 becomes 8, and codes without a meaning for
  // the rows become 2. One-bit pages keep 0 or 1 as chosen.
  if (Work.PixelFormat() != ie1g)
    photometric = C.Photomet == 7 ? 8 : C.Photomet == 1 || C.Photomet == 3 || C.Photomet == 5 || C.Photomet == 6 ? C.Photomet : 2;
  Ifd.WriteSingleShort(262, photometric);
  Ifd.WriteString(Stream, 269, P.TIFF_DocumentName, Aborting);
  if (C.Fax) {
    Ifd.WriteSingleShort(266, static_cast<std::uint16_t>(C.FillOrder == 2 ? 2 : 1));
    Ifd.WriteSingleShort(284, 1);
    Ifd.WriteSingleShort(327, 0);
  }
  // The pixel data goes out in the middle of the tags. That does no harm, because the directory is
  // written later and sorted by then.
  WriteStrips(Ifd, Stream, Work, C, Progress, Aborting);
  if (C.hasalpha) Ifd.WriteSingleShort(338, 1);
  // Counted the same way as the rows; P.SamplesPerPixel leaves out alpha and could disagree.
  Ifd.WriteSingleShort(277, static_cast<std::uint16_t>(SamplesWritten(Work, C)));
  if (C.Predictor == 2) Ifd.WriteSingleShort(317, 2);
  Ifd.WriteString(Stream, 285, P.TIFF_PageName, Aborting);
  if (P.TIFF_XPos != 0) Ifd.WriteSingleRational(Stream, 286, P.TIFF_XPos, Aborting);
  if (P.TIFF_YPos != 0) Ifd.WriteSingleRational(Stream, 287, P.TIFF_YPos, Aborting);
  // Each options tag only with its own scheme: libtiff knows no other.
  if (C.Compression == 3) Ifd.WriteSingleLong(292, C.T4Options);
  if (C.Compression == 4) Ifd.WriteSingleLong(293, 0);
  Ifd.WriteSingleLong(254, static_cast<std::uint32_t>(P.TIFF_NewSubfileType));
  if (P.TIFF_PageNumber >= 0 || P.TIFF_PageCount >= 0) {
    const std::uint16_t page[] = {static_cast<std::uint16_t>(P.TIFF_PageNumber), static_cast<std::uint16_t>(P.TIFF_PageCount)};
    Ifd.WriteMultiShort(Stream, 297, page, Aborting);
  }
  TIFFWriteBlocks(Ifd, Stream, P, Aborting);
  if (C.Photomet == 3) {
    // The file wants the reds, then the greens, then the blues, in 16 bits. With 16 colours,
    // colour 3 goes to places 3, 19 and 35, and 255 times 257 is 65535.
    std::vector<std::uint16_t> map(C.Palette.size() * 3);
    const std::size_t n = C.Palette.size();
    for (std::size_t i = 0; i < n; ++i) {
      map[i] = static_cast<std::uint16_t>(C.Palette[i].r * 257);
      map[n + i] = static_cast<std::uint16_t>(C.Palette[i].g * 257);
      map[2 * n + i] = static_cast<std::uint16_t>(C.Palette[i].b * 257);
    }
    Ifd.WriteMultiShort(Stream, 320, map, Aborting);
  }
}

// ---------------------------------------------------------------- placement

struct TInsertPoint {
  // Position of the 4-byte field that will point to the new directory: in the file header or at
  // the end of a directory.
  std::int64_t Link = 0;
  // What that field held before; it becomes the next offset of the new directory, so the pages
  // behind stay reachable.
  std::uint32_t OldNext = 0;
  int Pages = 0;  // after the insertion
};

bool ReadExact(qvx::TStream& Stream, void* Into, std::size_t Count) { return Stream.Read(Into, Count) == Count; }

// Walks the chain of an "II" classic TIFF; false for anything else, a chain
// that loops or leaves the stream.
bool FindInsertPoint(qvx::TStream& Stream, int ImageIndex, TInsertPoint& Point)
{
  Stream.SetPosition(0);
  std::uint8_t header[4];
  if (!ReadExact(Stream, header, 4) || header[0] != 'I' || header[1] != 'I' || header[2] != 42 || header[3] != 0)
    return false;
  const std::int64_t size = Stream.Size();
  std::unordered_set<std::uint32_t> visited;
  // Position 4 is the header's first-directory field, so inserting before page 0 works like
  // inserting anywhere else.
  std::int64_t link = 4;
  bool found = false;
  for (int i = 0;; ++i) {
    std::uint32_t next = 0;
    Stream.SetPosition(link);
    if (!ReadExact(Stream, &next, 4)) return false;
    // An index past the end, or a negative one, appends. With three pages, index 1 picks the link
    // at the end of the first directory, while 7 or -1 picks the one at the end of the third.
    if (!found && (ImageIndex == i || (next == 0 && (ImageIndex > i || ImageIndex < 0)))) {
      Point.Link = link;
      Point.OldNext = next;
      found = true;
    }
    // The walk goes on to the end after the place is found, both to count the pages and to prove
    // the chain sound. Three pages end at i = 3, so with the new one there are 4.
    if (next == 0) {
      Point.Pages = i + 1;
      return found;
    }
    // An offset seen before means a loop, which would otherwise keep the walk going forever.
    if (next >= size || !visited.insert(next).second) return false;
    std::uint16_t count = 0;
    Stream.SetPosition(next);
    if (!ReadExact(Stream, &count, 2)) return false;
    // Skips the 2-byte count and 12 bytes an entry: a directory at 8 with 10 entries has its link
    // at 130.
    link = std::int64_t{next} + 2 + 12 * std::int64_t{count};
  }
}

// Writes the integer as it lies in memory, which matches the file's "II" order on a little-endian
// machine.
void PutDWord(qvx::TStream& Stream, std::uint32_t Value, bool& Aborting) { SafeStreamWrite(Stream, Aborting, &Value, 4); }

}  // namespace

int TIFFWriteStream(qvx::TStream& Stream, bool Insert, TIEBitmap* Bitmap, TProgressRec& Progress, TIOParams& IOParams)
{
  // Stands in when the caller gave no flag, so the code below can test and set aborting without
  // asking.
  bool ownFlag = false;
  bool& aborting = Progress.Aborting ? *Progress.Aborting : ownFlag;
  // A null bitmap is allowed and means a page of metadata alone; an empty or oversized one is
  // refused before anything is written.
  if (Bitmap && (Bitmap->IsEmpty() || !FitsCanvasLimit(static_cast<std::uint64_t>(Bitmap->Width()),
                                                       static_cast<std::uint64_t>(Bitmap->Height())))) {
    aborting = true;
    return 0;
  }
  TInsertPoint point;
  std::int64_t headerAt = 0;
  int result = 1;
  if (Insert) {
    // The chain is checked before the first write, so an unsuitable file is left as it was.
    if (!FindInsertPoint(Stream, IOParams.TIFF_ImageIndex(), point) || Stream.Size() > kMaxClassicOffset) {
      aborting = true;
      return 0;
    }
    result = point.Pages;
    // The new page goes behind everything already there, so no stored offset has to move.
    Stream.Seek(0, qvx::soEnd);
  } else {
    headerAt = Stream.Position();
    // Holds the header's place with zeros; the real header comes last, so an aborted file does not
    // pass for a TIFF.
    const std::uint8_t reserved[8] = {};
    SafeStreamWrite(Stream, aborting, reserved, 8);
  }

  TTIFFWriterContext C;
  C.RefParams = &IOParams;
  std::unique_ptr<TIEBitmap> owned;
  TIEBitmap* work = nullptr;
  if (Bitmap) {
    work = Normalise(IOParams, *Bitmap, owned);
    NormaliseAfterWork(IOParams, *work, C);
    ChooseCompression(IOParams, *work, C);
    // Needs the compression and Photomet that ChooseCompression has just settled.
    C.hasalpha = AlphaToWrite(*work, C);
    // Fax pages are tagged white-is-zero, so their bits are flipped to match. That happens on a
    // copy if the work bitmap is still the caller's own.
    if (C.Fax) {
      if (!owned) {
        owned = std::make_unique<TIEBitmap>(*work);
        work = owned.get();
      }
      InvertBits(*work);
    }
  }

  // Without a picture the values gather apart and follow the directory.
  qvx::TMemoryStream apart;
  qvx::TStream& values = Bitmap ? Stream : static_cast<qvx::TStream&>(apart);
  TIETIFFIFDWriter ifd;
  if (IOParams.EXIF_HasEXIFData) {
    TIFFWriteEXIFIFD(ifd, values, IOParams, aborting);
  } else {
    ifd.WriteString(values, 270, IOParams.TIFF_ImageDescription, aborting);
    ifd.WriteSingleRational(values, 282, IOParams.DpiX(), aborting);
    ifd.WriteSingleRational(values, 283, IOParams.DpiY(), aborting);
    ifd.WriteSingleShort(296, 2);
  }
  if (work) WritePageTags(ifd, Stream, *work, C, IOParams, Progress, aborting);
  // Stops before the directory is written; an existing file may have grown, but nothing points to
  // the new bytes.
  if (aborting) return result;

  // Directories start on an even position: 101 moves up to 102, and 102 stays.
  const std::int64_t directoryAt = (Stream.Position() + 1) / 2 * 2;
  // The 6 bytes are the entry count (2) and the next offset (4). The size is tested before the
  // directory is written.
  const std::int64_t end = directoryAt + 6 + 12 * std::int64_t{ifd.GetCount()} + apart.Size();
  if (end > kMaxClassicOffset) {
    aborting = true;
    return result;
  }
  AlignStreamToWord(Stream, aborting);
  // TIFF asks for ascending tag numbers, while the tags were added in whatever order suited the
  // writing. It must come after the last tag was added.
  ifd.ReorderTags();
  std::uint16_t count = static_cast<std::uint16_t>(ifd.GetCount());
  SafeStreamWrite(Stream, aborting, &count, 2);
  for (int i = 0; i < ifd.GetCount(); ++i) SafeStreamWrite(Stream, aborting, &ifd.GetTag(i), 12);
  PutDWord(Stream, Insert ? point.OldNext : 0, aborting);
  if (!Bitmap) {
    // Offsets into the apart stream were recorded before its final place was known, so the entries
    // just written are adjusted to where the values will begin, right behind the directory.
    TIFFRelocateIFD(Stream, apart, Stream.Position(), directoryAt);
    SafeStreamWrite(Stream, aborting, apart.Data().data(), apart.Data().size());
  }
  if (aborting) return result;
  // Linked last, so a failed page leaves the chain as it was.
  const std::int64_t after = Stream.Position();
  if (Insert) {
    // Only these four bytes of the existing chain are overwritten; the new directory already
    // points on to the rest.
    Stream.SetPosition(point.Link);
    PutDWord(Stream, static_cast<std::uint32_t>(directoryAt), aborting);
  } else {
    Stream.SetPosition(headerAt);
    const std::uint8_t header[4] = {'I', 'I', 42, 0};
    SafeStreamWrite(Stream, aborting, header, 4);
    PutDWord(Stream, static_cast<std::uint32_t>(directoryAt), aborting);
  }
  // Leaves the stream behind the page just written, not at the link that was patched.
  Stream.SetPosition(after);
  return result;
}

void TIFFWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  // The page number it answers is dropped, so a caller learns of a failure through the progress
  // record's flag alone.
  TIFFWriteStream(Stream, false, &Bitmap, Progress, IOParams);
}

}  // namespace imaging
