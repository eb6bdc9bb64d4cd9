/*
 * Turns one page of a TIFF into a bitmap and fills the matching parameter fields. TIFFReadStream
 * parses the header, loads the chosen directory or sub-directory, and publishes metadata and
 * parameters before it touches pixels, so a preview can stop there. The working values travel in
 * one TTIFFReaderContext: ReadPageTags fills it, PrepareJPEGPage may rewrite its sizes and strip
 * lists, and DecodePage checks it and passes it to the tile or strip decoder. That order matters,
 * because the final size checks must see what the JPEG step settled on. Failures show in the
 * progress record's abort flag, not in a return value.
 */
#include "imaging/ieTIFFRead.h"

#include <algorithm>
#include <cmath>

#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieLimits.h"
#include "imaging/ieMask.h"
#include "imaging/ieOrientation.h"
#include "imaging/ieSettings.h"
#include "imaging/ieTIFFDecode.h"
#include "imaging/ieTIFFMeta.h"

namespace imaging {
namespace {

// A page's samples never need more than this (the decode limit's pixels at
// four 16-bit samples); more come only from hostile sample counts.
constexpr std::uint64_t kMaxPageBytes = kMaxDecodePixels * 8;
// SizesFit refuses pages outside these bounds, so a pixel takes at most 16 x 32 = 512 bits.
constexpr int kMaxSamples = 16, kMaxBits = 32;

// A record without a flag counts as not aborted, and Abort does nothing on it, so such a caller
// gets no failure signal.
bool Aborted(const TProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }
void Abort(TProgressRec& Progress)
{
  if (Progress.Aborting) *Progress.Aborting = true;
}

// Saturates instead of wrapping, so an oversized 64-bit tag value stays large: 4294967296 becomes
// 2147483647, where a plain cast would give 0.
int ClampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -2147483647 - 1, 2147483647)); }

TIOTIFFCompression CompressionOf(int Tag, int T4Options)
{
  switch (Tag) {
    case 1: return ioTIFF_UNCOMPRESSED;
    case 2: return ioTIFF_CCITT1D;
    // Both Group 3 codings share tag value 3; bit 0 of the options tells them apart, so options 5
    // mean two-dimensional and 4 one-dimensional.
    case 3: return (T4Options & 1) ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case 4: return ioTIFF_G4FAX;
    case 5: return ioTIFF_LZW;
    case 6: return ioTIFF_OLDJPEG;
    case 7: return ioTIFF_JPEG;
    case 8: return ioTIFF_DEFLATE;
    case 32773: return ioTIFF_PACKBITS;
    case 32946: return ioTIFF_ZIP;
    default: return ioTIFF_UNKNOWN;
  }
}

void PublishPhotometric(int Tag, TIOParams& P)
{
  // The cast needs the first enumerators to stay in tag order. A value that neither line accepts,
  // such as 7, leaves the field as it was.
  if (Tag >= 0 && Tag <= 6) P.TIFF_PhotometInterpret = static_cast<TIOTIFFPhotometInterpret>(Tag);
  if (Tag == 8) P.TIFF_PhotometInterpret = ioTIFF_CIELAB;
}

// Tag 320 only for 1 to 16 bits and only when it holds 3 x 2^bits values.
void ReadColorMap(TTIFFReaderContext& C)
{
  const TIETIFFIFDReader& ifd = C.MainIFD;
  const int tag = ifd.FindTAG(320);
  if (tag < 0 || C.BitsPerSample < 1 || C.BitsPerSample > 16) return;
  const std::size_t entries = std::size_t{1} << C.BitsPerSample;
  // The count is compared before the array is read, so a table of the wrong length is not loaded
  // at all.
  if (ifd.GetDataNum(tag) != 3 * entries) return;
  const std::vector<std::int64_t> values = ifd.ReadArrayIntegers(320);
  if (values.size() != 3 * entries) return;
  // Some tables hold 8-bit values in their 16-bit entries. If no value reaches 256 they are used
  // as they are; otherwise the high byte counts, so 65535 becomes 255.
  const bool wide = *std::max_element(values.begin(), values.end()) >= 256;
  const auto channel = [&](std::size_t i) { return static_cast<std::uint8_t>(wide ? values[i] >> 8 : values[i]); };
  C.ColorMap.resize(entries);
  // The table lists the reds, then the greens, then the blues. With 4 bits there are 16 entries,
  // so colour 3 takes red from 3, green from 19 and blue from 35.
  for (std::size_t i = 0; i < entries; ++i)
    C.ColorMap[i] = TRGB{channel(i + 2 * entries), channel(i + entries), channel(i)};
}

// The page's tags; false when the sample sizes differ.
bool ReadPageTags(TTIFFReaderContext& C, const TIOParams& P)
{
  const TIETIFFIFDReader& ifd = C.MainIFD;
  const auto integer = [&](std::uint16_t tag, std::int64_t def) { return ClampToInt(ifd.ReadInteger(tag, 0, def)); };
  // The default of -1 marks a page without tiles; DecodePage treats a page as tiled when either
  // value is above 0.
  C.TileWidth = integer(322, -1);
  C.TileLength = integer(323, -1);
  C.ImageWidth = integer(256, 0);
  C.ImageHeight = integer(257, 0);
  // When a single tile is wanted, the tile becomes the picture: its size replaces the page's, and
  // the later checks and the allocation follow it.
  if (P.TIFF_GetTile != -1 && ifd.FindTAG(322) >= 0 && ifd.FindTAG(323) >= 0) {
    C.ImageWidth = C.TileWidth;
    C.ImageHeight = C.TileLength;
  }
  C.SamplesPerPixel = integer(277, 1);
  const int bpsTag = ifd.FindTAG(258);
  C.BitsPerSample = integer(258, 1);
  // The samples must share one depth: 8, 8, 8 passes, while 5, 6, 5 fails the page. The cap of
  // 65536 bounds the loop when the tag claims a huge count.
  if (bpsTag >= 0)
    for (std::uint64_t i = 1; i < ifd.GetDataNum(bpsTag) && i < 65536; ++i)
      if (ifd.GetItem(bpsTag, static_cast<std::int64_t>(i)) != static_cast<std::uint64_t>(C.BitsPerSample)) return false;
  // Kept in 64 bits until it is compared, so a huge value ends as one strip over the full height,
  // as do zero, negative and missing values.
  const std::int64_t rows = ifd.ReadInteger(278, 0, C.ImageHeight);
  C.RowsPerStrip = rows <= 0 || rows >= C.ImageHeight ? C.ImageHeight : static_cast<int>(rows);
  C.SampleFormat = integer(339, 1);
  C.PhotometricInterpretation = integer(262, 2);
  C.PlanarConfiguration = integer(284, 1);
  C.Orientation = integer(274, 1);
  C.Compression = integer(259, 1);
  C.Predictor = integer(317, 1);
  C.T4Options = integer(292, 0);
  C.FillOrder = integer(266, 1);
  if (C.FillOrder != 1 && C.FillOrder != 2) C.FillOrder = 1;
  C.Software = ifd.ReadString(305, true);
  C.ExtraSamples = integer(338, 0);
  const int extraTag = ifd.FindTAG(338);
  // At most 10 values are kept, however many the tag claims.
  if (extraTag >= 0)
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(ifd.GetDataNum(extraTag), 10); ++i)
      C.ExtraSamplesVal.push_back(static_cast<int>(ifd.GetItem(extraTag, static_cast<std::int64_t>(i))));
  // A missing or zero factor becomes 2, the TIFF default, so the decoders do not get a zero factor
  // from here.
  for (int i = 0; i < 2; ++i) {
    const int v = ClampToInt(ifd.ReadInteger(530, i, 0));
    C.YCbCrSubSampling[i] = v == 0 ? 2 : v;
  }
  C.StripOffsets = ifd.ReadArrayIntegers(273);
  C.StripByteCounts = ifd.ReadArrayIntegers(279);
  C.TileOffsets = ifd.ReadArrayIntegers(324);
  C.TileByteCounts = ifd.ReadArrayIntegers(325);
  // Photometric 2 is also what a missing tag reads as, and it makes no sense for one-bit data. For
  // these compressions such a page is taken as white-is-zero; the rest are left for DecodePage,
  // which picks black-is-zero.
  if (C.SamplesPerPixel == 1 && C.BitsPerSample == 1 && C.Compression >= 1 && C.Compression <= 4 &&
      C.PhotometricInterpretation == 2)
    C.PhotometricInterpretation = 0;
  // Needs BitsPerSample, which fixes the length of the table, so it comes after the depth is read.
  ReadColorMap(C);
  return true;
}

void PublishResolution(const TIETIFFIFDReader& ifd, TIOParams& P)
{
  P.EXIF_ResolutionUnit = ClampToInt(ifd.ReadInteger(296, 0, 2));
  // Unit 3 is the centimetre: 118 pixels per centimetre times 2.54 is 299.72, published as 300 dpi
  // beside the unrounded value.
  const double f = P.EXIF_ResolutionUnit == 3 ? 2.54 : 1.0;
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  const double x = ifd.ReadRational(282, 0, g.DefaultDPIX) * f, y = ifd.ReadRational(283, 0, g.DefaultDPIY) * f;
  const auto dpi = [](double v, int def) {
    const double r = std::nearbyint(v);
    // The range test comes before the cast, which would be undefined for huge values. NaN fails it
    // as well and takes the default.
    return r >= 1 && r < 2147483647 ? static_cast<int>(r) : def;
  };
  P.SetReadResolution(dpi(x, g.DefaultDPIX), dpi(y, g.DefaultDPIY), x, y);
  P.TIFF_XPos = ClampToInt(static_cast<std::int64_t>(ifd.ReadRational(286, 0, 0) * f));
  P.TIFF_YPos = ClampToInt(static_cast<std::int64_t>(ifd.ReadRational(287, 0, 0) * f));
}

void PublishParams(const TTIFFReaderContext& C, int numi, TIOParams& P)
{
  // Runs before the JPEG step, so these are the directory's own values, not those filled in from a
  // JPEG header. The image count is that of the main chain even when a sub-directory was chosen.
  const TIETIFFIFDReader& ifd = C.MainIFD;
  P.BitsPerSample = C.BitsPerSample;
  P.SamplesPerPixel = C.SamplesPerPixel;
  P.Width = P.OriginalWidth = C.ImageWidth;
  P.Height = P.OriginalHeight = C.ImageHeight;
  P.TIFF_BigTIFF = ifd.IsBigTIFF;
  P.TIFF_ByteOrder = C.LittleEndian ? ioLittleEndian : ioBigEndian;
  P.SetImageCount(numi);
  P.SetTIFF_Orientation(C.Orientation);
  P.TIFF_Compression = CompressionOf(C.Compression, C.T4Options);
  PublishPhotometric(C.PhotometricInterpretation, P);
  P.TIFF_PlanarConf = C.PlanarConfiguration;
  P.TIFF_DocumentName = ifd.ReadString(269, true);
  P.TIFF_ImageDescription = ifd.ReadString(270, true);
  P.TIFF_PageName = ifd.ReadString(285, true);
  P.TIFF_PageNumber = ClampToInt(ifd.ReadInteger(297, 0, 0));
  P.TIFF_PageCount = ClampToInt(ifd.ReadInteger(297, 1, 0));
  P.TIFF_FillOrder = C.FillOrder;
  P.TIFF_NewSubfileType = ClampToInt(ifd.ReadInteger(254, 0, 0));
  P.SetColorMap(C.ColorMap);
  PublishResolution(ifd, P);
}

TIEPixelFormat PixelFormatOf(const TTIFFReaderContext& C, bool Native)
{
  const int s = C.SamplesPerPixel, b = C.BitsPerSample, p = C.PhotometricInterpretation;
  const bool gray = p == 0 || p == 1;
  // A one-bit page keeps its depth with or without Native, except a paletted one, whose two
  // colours need not be black and white.
  if (s == 1 && b == 1 && p != 3) return ie1g;
  if (!Native) return ie24RGB;
  if (s == 1 && b == 8 && p == 3) return ie8p;
  if (s == 1 && b == 8 && gray) return ie8g;
  if (b == 16 && gray) return ie16g;
  // Gray at 12 bits has no format of its own here and widens to 16 bits.
  if (s == 1 && b == 12 && gray) return ie16g;
  if (b == 8 && s >= 4 && p == 5) return ieCMYK;
  if (s == 4 && b == 16 && p == 5) return ieCMYK;
  if (s == 3 && b == 16 && p == 2) return ie48RGB;
  return ie24RGB;
}

bool WantsAlpha(const TTIFFReaderContext& C)
{
  // ExtraSamples is the first value of tag 338, and ExtraSamplesVal holds the list. A four-sample
  // RGB page counts as having alpha even without the tag, while a four-sample CMYK page without it
  // does not, since its fourth sample is ink.
  const int s = C.SamplesPerPixel;
  const int firstExtra = C.ExtraSamplesVal.empty() ? 0 : C.ExtraSamplesVal[0];
  return (s == 4 && C.ExtraSamples == 2) || (s > 3 && !C.ExtraSamplesVal.empty()) || (s == 2 && C.BitsPerSample == 8) ||
         (s > 1 && firstExtra == 1) || (s == 4 && C.PhotometricInterpretation == 2);
}

// The stream's bytes from the page's base on: all its pixel data can be.
std::uint64_t PageDataBytes(const TTIFFReaderContext& C)
{
  // A base beyond the end gives 0; without the clamp the negative difference would turn into a
  // huge unsigned size.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(C.MainIFD.Stream->Size() - C.MainIFD.StreamBase, 0));
}

// Sizes from the file that the decoding would allocate by: refused above the
// limits, and a page beyond what the stream's bytes can describe.
bool SizesFit(const TTIFFReaderContext& C)
{
  if (!FitsDataLimit(static_cast<std::uint64_t>(C.ImageWidth), static_cast<std::uint64_t>(C.ImageHeight),
                     PageDataBytes(C)))
    return false;
  if (C.SamplesPerPixel < 1 || C.SamplesPerPixel > kMaxSamples || C.BitsPerSample < 1 || C.BitsPerSample > kMaxBits)
    return false;
  const std::uint64_t sampleBits = static_cast<std::uint64_t>(C.SamplesPerPixel) * static_cast<std::uint64_t>(C.BitsPerSample);
  // Rows are rounded up to whole bytes before they are multiplied: 10 pixels of 3 one-bit samples
  // are 30 bits, so 4 bytes a row.
  const auto bytes = [&](int Width, int Height) {
    return (static_cast<std::uint64_t>(std::max(Width, 0)) * sampleBits + 7) / 8 * static_cast<std::uint64_t>(std::max(Height, 0));
  };
  // Tiles are checked as the decoding sizes them (the last ones reach past the page).
  return bytes(C.ImageWidth, C.ImageHeight) <= kMaxPageBytes &&
         (C.TileWidth <= 0 || C.TileLength <= 0 ||
          (FitsDecodeLimit(static_cast<std::uint64_t>(C.TileWidth), static_cast<std::uint64_t>(C.TileLength)) &&
           bytes(C.TileWidth, C.TileLength) <= kMaxPageBytes));
}

// Allocates the page and decodes its pixels. Missing strip or tile arrays
// (arrays longer than the stream read as absent) are refused before allocating.
// JPEG pages decode through libjpeg, which hands YCbCr samples over as RGB.
// An old-style page that points at one whole JPEG datastream
// (JPEGInterchangeFormat) reads it as its single strip; else its strips are
// datastreams of their own. Planar JPEG pages and interchange pointers on
// pages of another compression are refused.
// An interchange-format page (compression 6 with tag 513) often carries only
// the JPEG: EXIF thumbnails name no size, depth, samples or photometric. The
// JPEG's own header supplies those the directory leaves out.
void TakeAbsentTagsFromJPEG(TTIFFReaderContext& C, std::int64_t Interchange)
{
  const TIETIFFIFDReader& ifd = C.MainIFD;
  const std::vector<std::uint8_t> data = TIFFReadBlock(C, Interchange, ifd.ReadInteger(514, 0, 0));
  TJPEGHeader header;
  // An unreadable header changes nothing; the page goes on with what its tags gave, and the later
  // checks decide.
  if (!ReadJPEGHeader(data, TJPEGReadOptions(), header)) return;
  // The default of -1 tells a missing tag from a stored value, so what the directory does state
  // wins over the JPEG header.
  if (ifd.ReadInteger(256, 0, -1) < 0) C.ImageWidth = header.Width;
  if (ifd.ReadInteger(257, 0, -1) < 0) C.ImageHeight = header.Height;
  if (ifd.ReadInteger(258, 0, -1) < 0) C.BitsPerSample = 8;
  if (ifd.ReadInteger(277, 0, -1) < 0) C.SamplesPerPixel = JPEGOutputBytes(header.Space);
  // Derived from SamplesPerPixel, so it must follow the line that settles that: one sample means
  // gray (1), more mean RGB (2).
  if (ifd.ReadInteger(262, 0, -1) < 0) C.PhotometricInterpretation = C.SamplesPerPixel == 1 ? 1 : 2;
}

bool PrepareJPEGPage(TTIFFReaderContext& C)
{
  const std::int64_t interchange = C.MainIFD.ReadInteger(513, 0, 0);
  // Other compressions pass without an interchange pointer; LZW pages pass even with one, and the
  // pointer is then ignored.
  if (C.Compression != 6 && C.Compression != 7) return interchange == 0 || C.Compression == 5;
  if (C.Compression == 6 && interchange > 0) TakeAbsentTagsFromJPEG(C, interchange);
  if (C.PlanarConfiguration == 2 || C.BitsPerSample != 8) return false;
  // Relabelled because the samples arrive already converted; left at 6, they could be converted a
  // second time.
  if (C.PhotometricInterpretation == 6) C.PhotometricInterpretation = 2;
  C.JPEGTables = C.MainIFD.ReadRawData(347);
  if (C.Compression == 6 && interchange > 0) {
    // The lists are replaced by a single strip over the full height. The tile fields must go too,
    // or DecodePage would take the tile path.
    C.StripOffsets = {interchange};
    C.StripByteCounts = {C.MainIFD.ReadInteger(514, 0, 0)};
    C.RowsPerStrip = C.ImageHeight;
    C.TileOffsets.clear();
    C.TileByteCounts.clear();
    C.TileWidth = C.TileLength = -1;
  }
  return true;
}

void DecodePage(TTIFFReaderContext& C, TIEBitmap& Bitmap, const TIOParams& P, TProgressRec& Progress)
{
  const bool tiled = C.TileWidth > 0 || C.TileLength > 0;
  // A tiled page may list its blocks under the strip tags; those are borrowed when the tile list
  // is empty.
  if (tiled && C.TileOffsets.empty()) {
    C.TileOffsets = C.StripOffsets;
    C.TileByteCounts = C.StripByteCounts;
  }
  if (!SizesFit(C) || (tiled ? C.TileOffsets : C.StripOffsets).empty()) {
    Abort(Progress);
    return;
  }
  // Reached by one-bit pages with compressions that ReadPageTags left alone, such as PackBits or
  // LZW.
  if (C.SamplesPerPixel == 1 && C.BitsPerSample == 1 && C.PhotometricInterpretation == 2)
    C.PhotometricInterpretation = 1;
  const TIEPixelFormat format = PixelFormatOf(C, P.NativePixelFormat);
  // Allocate runs only after AdmitBitmap accepts the size against the bytes the stream holds.
  if (!AdmitBitmap(C.ImageWidth, C.ImageHeight, format, PageDataBytes(C)) ||
      !Bitmap.Allocate(C.ImageWidth, C.ImageHeight, format)) {
    Abort(Progress);
    return;
  }
  // Entries past 256 are dropped, and a short or empty map leaves the remaining palette entries
  // untouched.
  if (Bitmap.PixelFormat() == ie8p)
    for (int i = 0; i < static_cast<int>(C.ColorMap.size()) && i < 256; ++i)
      Bitmap.SetPalette(i, C.ColorMap[static_cast<std::size_t>(i)]);
  if (tiled)
    TIFFDecodeTiles(C, Bitmap, Progress, P.TIFF_GetTile);
  else
    TIFFDecodeStrips(C, Bitmap, Progress);
}

// On every way out once the page is chosen: a prepared transform of the
// file's profile is released, or else the profile goes to the decoded picture.
class TProfileHandOver {
 public:
  // Keeps a reference and a pointer, so both objects must outlive this one. Bitmap may be null.
  TProfileHandOver(TIOParams& Params, TIEBitmap* Bitmap, bool Preview) : P(Params), B(Bitmap), Preview(Preview) {}
  ~TProfileHandOver()
  {
    if (!P.HasInputICCProfile()) return;
    TIEICC& profile = P.InputICCProfile();
    if (profile.IsTransforming())
      profile.FreeTransform();
    else if (B && !Preview && profile.IsValid())
      B->ColorProfile().Assign(profile);
  }
  // A copy would run the hand-over a second time when it is destroyed.
  TProfileHandOver(const TProfileHandOver&) = delete;
  TProfileHandOver& operator=(const TProfileHandOver&) = delete;

 private:
  TIOParams& P;
  TIEBitmap* B;
  bool Preview;
};

// A sub-directory of the page at Offset: the page's byte order, classic values.
bool LoadSubIFD(const TIETIFFIFDReader& Page, std::int64_t Offset, std::int64_t Base, TIETIFFIFDReader& Into)
{
  Into.Stream = Page.Stream;
  Into.LittleEndian = Page.LittleEndian;
  Into.IsBigTIFF = false;
  Into.DataPosSize = 4;
  Into.StreamBase = Base;
  int count = 0;
  // An offset of 0, which is what a missing pointer tag reads as, counts as no directory and
  // nothing is read.
  return Offset > 0 && Into.ReadIFD(0, Offset, count);
}

// The page's blocks and EXIF fields, and its EXIF, GPS and interoperability directories.
void ReadMetadata(const TIETIFFIFDReader& Page, TIOParams& P, bool IsEXIFData)
{
  TIFFReadBlocks(Page, P);
  TIFFReadPageEXIF(Page, P);
  TIETIFFIFDReader exif;
  const std::int64_t exifAt = Page.ReadInteger(34665, 0, 0);
  if (exifAt > 0) {
    P.EXIF_HasEXIFData = true;
    // In a bare EXIF block the offsets count from the block's own start; otherwise they count from
    // the beginning of the stream.
    LoadSubIFD(Page, exifAt, IsEXIFData ? Page.StreamBase : 0, exif);
  } else if (IsEXIFData) {
    // A bare EXIF block without a pointer may hold the EXIF tags directly, so its own directory
    // serves as the EXIF one.
    exif.Assign(Page);
  }
  if (exif.NumTags() > 0) TIFFReadEXIFIFD(exif, P);
  TIETIFFIFDReader gps;
  if (LoadSubIFD(Page, Page.ReadInteger(34853, 0, 0), 0, gps)) TIFFReadGPSIFD(gps, P);
  TIETIFFIFDReader interop;
  // The interoperability pointer is a tag of the EXIF directory, so it can be followed only when
  // that one has tags.
  if (exif.NumTags() > 0 && LoadSubIFD(exif, exif.ReadInteger(40965, 0, 0), 0, interop)) TIFFReadInteropIFD(interop, P);
}

}  // namespace

bool TIFFReadHeader(qvx::TStream& Stream, TTIFFHeaderInfo& Header, const std::uint8_t* Provided)
{
  Header = TTIFFHeaderInfo();
  // With a provided record nothing is read from the stream, and its version bytes are not looked
  // at, so the file is handled as classic.
  if (Provided) {
    Header.LittleEndian = Provided[0] == 0x49 && Provided[1] == 0x49;
    // The bytes are joined low byte first and swapped for "MM": 00 00 00 08 gives 0x08000000, then
    // 8.
    const std::uint32_t raw = static_cast<std::uint32_t>(Provided[4] | Provided[5] << 8 | Provided[6] << 16) |
                              static_cast<std::uint32_t>(Provided[7]) << 24;
    Header.FirstIFD = SwapDWordIf(raw, !Header.LittleEndian);
    const bool mark = (Provided[0] == 0x49 && Provided[1] == 0x49) || (Provided[0] == 0x4D && Provided[1] == 0x4D);
    return mark && Header.FirstIFD < Stream.Size();
  }
  std::uint8_t order[2] = {0, 0};
  if (Stream.Read(order, 2) != 2) return false;
  const bool ii = order[0] == 0x49 && order[1] == 0x49, mm = order[0] == 0x4D && order[1] == 0x4D;
  if (!ii && !mm) return false;
  Header.LittleEndian = ii;
  const std::uint16_t version = ReadWordEndian(Stream, mm);
  if (version == 43) {
    Header.BigTIFF = true;
    Header.DataPosSize = 8;
    if (ReadWordEndian(Stream, mm) != 8 || ReadWordEndian(Stream, mm) != 0) return false;
    // An offset with the top bit set turns negative here, and the last test then refuses it.
    Header.FirstIFD = static_cast<std::int64_t>(ReadInt64Endian(Stream, mm));
  } else {
    Header.FirstIFD = ReadDWordEndian(Stream, mm);
  }
  return Header.FirstIFD > 0 && Header.FirstIFD < Stream.Size();
}

void TIFFReadStream(TIEBitmap* Bitmap, qvx::TStream& Stream, int& numi, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview, std::unique_ptr<TIEMask>& AlphaChannel, bool TranslateBase, bool IgnoreAlpha,
                    bool IsExifThumb, bool IsEXIFData, const std::uint8_t* ProvidedHeader)
{
  numi = 0;
  TTIFFReaderContext c;
  c.RefParams = &IOParams;
  c.MainIFD.Stream = &Stream;
  // Must be taken before the header is read, because reading moves the position.
  c.MainIFD.StreamBase = TranslateBase ? Stream.Position() : 0;
  TTIFFHeaderInfo header;
  if (!TIFFReadHeader(Stream, header, ProvidedHeader)) {
    Abort(Progress);
    return;
  }
  // Lives until the function returns, so it acts after DecodePage has filled the bitmap.
  const TProfileHandOver profile(IOParams, Bitmap, Preview);
  c.LittleEndian = c.MainIFD.LittleEndian = header.LittleEndian;
  c.MainIFD.IsBigTIFF = header.BigTIFF;
  c.MainIFD.DataPosSize = header.DataPosSize;
  if (!c.MainIFD.ReadIFD(IOParams.TIFF_ImageIndex(), header.FirstIFD, numi) || IOParams.TIFF_ImageIndex() >= numi)
    return;
  // The sub-directory is loaded into a copy, so a missing or unreadable one leaves the main page
  // in place and that page is read instead.
  if (IOParams.TIFF_SubIndex >= 0) {
    const std::int64_t sub = c.MainIFD.ReadInteger(330, IOParams.TIFF_SubIndex, 0);
    int subCount = 0;
    TIETIFFIFDReader subIFD;
    subIFD.Assign(c.MainIFD);
    if (sub > 0 && subIFD.ReadIFD(0, sub, subCount)) c.MainIFD.Assign(subIFD);
  }
  // Comes before the tag check, so a page of mixed sample depths still delivers its metadata
  // before the abort.
  ReadMetadata(c.MainIFD, IOParams, IsEXIFData);
  if (!ReadPageTags(c, IOParams)) {
    Abort(Progress);
    return;
  }
  PublishParams(c, numi, IOParams);
  // A thumbnail may get its size from its JPEG header later, so it is excused here and tested
  // again after PrepareJPEGPage.
  if (!IsExifThumb && (c.ImageWidth <= 0 || c.ImageHeight <= 0)) {
    Abort(Progress);
    return;
  }
  // Resolved before the preview exit, so even a preview of an LZW page aborts when no decompressor
  // is set.
  if (c.Compression == 5) {
    c.LZWDecompFunc = IOParams.TIFF_LZWDecompFunc ? IOParams.TIFF_LZWDecompFunc : IEGlobalSettings().DefTIFF_LZWDECOMPFUNC;
    if (!c.LZWDecompFunc) {
      Abort(Progress);
      return;
    }
  }
  c.IgnoreAlpha = IgnoreAlpha;
  if (Preview || !Bitmap) return;
  if (!c.IgnoreAlpha) {
    if (!AlphaChannel && WantsAlpha(c)) AlphaChannel = std::make_unique<TIEMask>();
    // The mask is allocated before DecodePage runs its own check, so the sizes are tested here
    // too. It starts at 255, fully opaque. A mask passed in by the caller is used even if the page
    // has no alpha.
    if (AlphaChannel && SizesFit(c)) {
      AlphaChannel->AllocateBits(c.ImageWidth, c.ImageHeight, 8);
      AlphaChannel->Fill(255);
      AlphaChannel->SetFull(true);
    } else {
      c.IgnoreAlpha = true;
    }
  }
  // A borrowed pointer; the caller's unique_ptr keeps ownership.
  c.AlphaChannel = c.IgnoreAlpha ? nullptr : AlphaChannel.get();
  if (!PrepareJPEGPage(c)) {
    Abort(Progress);
    return;
  }
  if (IsExifThumb && (c.ImageWidth > 400 || c.ImageHeight > 400)) {
    Abort(Progress);
    return;
  }
  if (c.ImageWidth <= 0 || c.ImageHeight <= 0) {
    Abort(Progress);
    return;
  }
  // The parameters were published earlier, so they need the same correction that DecodePage is
  // about to make in the context.
  if (c.SamplesPerPixel == 1 && c.BitsPerSample == 1 && c.PhotometricInterpretation == 2)
    IOParams.TIFF_PhotometInterpret = ioTIFF_BLACKISZERO;
  DecodePage(c, *Bitmap, IOParams, Progress);
  if (IOParams.TIFF_EnableAdjustOrientation && !Aborted(Progress)) {
    ApplyOrientation(*Bitmap, c.Orientation);
    c.Orientation = 1;
  }
}

void TIFFReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                        bool Preview)
{
  int pages = 0;
  std::unique_ptr<TIEMask> mask;
  TIFFReadStream(&Bitmap, Stream, pages, IOParams, Progress, Preview, mask, true, Preview, false, false);
  // A mask exists only if the page called for alpha, and it is not copied after an abort.
  if (mask && !Aborted(Progress)) CopyMaskToAlphaChannel(*mask, Bitmap);
}

}  // namespace imaging
