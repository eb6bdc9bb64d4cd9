// The TIFF writer: pages checked by our directory reader, by libtiff's
// tiffinfo and tiffdump, and by Pillow reading the pixels back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieSettings.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTIFFWrite.h"
#include "imaging/ieUnits.h"
#include "support/TIFFWriteSupport.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using namespace tiffwrite;

TEST(TIFFWrite, DefaultColourPageIsPlainRGBInHalfMegabyteStrips)
{
  InitImagingUnits();
  auto picture = Colourful(700, 600);  // 2,100 bytes a row: 1.26 MB, two strips
  TIOParams params;
  TWritten out = Write(*picture, params);
  EXPECT_EQ(out.result, 1);
  EXPECT_FALSE(out.aborting);
  TPage page(out.data, 0);
  // The numbers passed to Int and Count are TIFF tag numbers, and -1 means the page lacks the tag.
  // Here 262 = 2 is RGB, 277 is samples per pixel, 259 = 1 is no compression, and 317 is the
  // predictor.
  EXPECT_EQ(page.Int(262), 2);
  EXPECT_EQ(page.Int(277), 3);
  EXPECT_EQ(page.Int(259), 1);
  EXPECT_EQ(page.Int(317), -1);
  // Tag 278 is rows per strip: 600 rows over two strips gives 300, or 630,000 bytes a strip. Half
  // a megabyte is thus a target for choosing the strip count, not a ceiling on strip size.
  EXPECT_EQ(page.Int(278), 300);
  EXPECT_EQ(page.Int(297), -1);  // TIFF_PageNumber and TIFF_PageCount -1 write no page number
  EXPECT_EQ(page.Count(273), 2);
  EXPECT_EQ(page.Int(296), 2);
  TToolCheck tools(out.data);
  tools.ExpectCleanTiffinfo();
  tools.ExpectPillowPixels(RGBBytes(*picture));
}

TEST(TIFFWrite, PageNumberIsWrittenWhenSet)
{
  InitImagingUnits();
  auto picture = Colourful(8, 4);
  TIOParams params;
  params.TIFF_PageNumber = 2, params.TIFF_PageCount = 5;
  params.TIFF_ImageDescription = "abc";
  TPage page(Write(*picture, params).data, 0);
  // Tag 297 holds a pair, the page number first and the page count second, so both indexes are
  // read.
  EXPECT_EQ(page.Int(297, 0), 2);
  EXPECT_EQ(page.Int(297, 1), 5);
  EXPECT_EQ(page.Text(270), "abc");
}

// Every compression, read back by libtiff and Pillow with our pixels (JPEG
// within its loss).
TEST(TIFFWrite, CompressionsReadBackByLibtiffAndPillow)
{
  InitImagingUnits();
  // The fields up to zipLevel are inputs to the writer; the rest are the tag values expected back,
  // with -1 for an absent tag. A strips value of 1 expects a single strip, and 0 leaves the strip
  // count unchecked.
  struct TCase {
    const char* name;
    TIOTIFFCompression compression;
    bool fax, alpha;
    int bits, samples, zipLevel;
    int compressionTag, predictor, extraSamples, strips;
  };
  // Some rows differ less in the tags than in the request. Both Group 3 forms share compression 3,
  // and ZIP and DEFLATE both give 32946. LZW adds predictor 2 for plain RGB but none once alpha is
  // present.
  const TCase cases[] = {
      {"none", ioTIFF_UNCOMPRESSED, false, false, 8, 3, 1, 1, -1, -1, 0},
      {"lzw", ioTIFF_LZW, false, false, 8, 3, 1, 5, 2, -1, 0},
      {"lzw rgba", ioTIFF_LZW, false, true, 8, 3, 1, 5, -1, 1, 0},
      {"packbits", ioTIFF_PACKBITS, false, false, 8, 3, 1, 32773, -1, -1, 0},
      {"deflate best", ioTIFF_ZIP, false, false, 8, 3, 2, 32946, -1, -1, 1},
      {"deflate fast", ioTIFF_DEFLATE, false, false, 8, 3, 0, 32946, -1, -1, 1},
      {"modified huffman", ioTIFF_CCITT1D, true, false, 1, 1, 1, 2, -1, -1, 0},
      {"g3 1d", ioTIFF_G3FAX1D, true, false, 1, 1, 1, 3, -1, -1, 0},
      {"g3 2d", ioTIFF_G3FAX2D, true, false, 1, 1, 1, 3, -1, -1, 0},
      {"g4", ioTIFF_G4FAX, true, false, 1, 1, 1, 4, -1, -1, 0},
      {"jpeg", ioTIFF_JPEG, false, false, 8, 3, 1, 7, -1, -1, 1},
      {"old jpeg", ioTIFF_OLDJPEG, false, false, 8, 3, 1, 6, -1, -1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The width of 301 is deliberately awkward for one-bit rows: 301 = 37 × 8 + 5, so a packed row
    // takes 38 bytes and the last holds 5 pixels and 3 bits of padding.
    auto picture = c.fax ? BlackAndWhite(301, 97) : Colourful(301, 97);
    if (c.alpha) AddAlpha(*picture);
    TIOParams params;
    params.TIFF_Compression = c.compression;
    params.BitsPerSample = c.bits, params.SamplesPerPixel = c.samples;
    params.TIFF_ZIPCompression = c.zipLevel;
    // Cases that expect one strip leave the choice to the writer with 0; the others ask for 3, so
    // their strips must also join up correctly when read back.
    params.TIFF_StripCount = c.strips == 1 ? 0 : 3;
    const TWritten out = Write(*picture, params);
    // A fatal assertion leaves the whole test, so the cases after a failing one do not run; the
    // trace above names the one that stopped it.
    ASSERT_FALSE(out.aborting);
    TPage page(out.data, 0);
    EXPECT_EQ(page.Int(259), c.compressionTag);
    EXPECT_EQ(page.Int(317), c.predictor);
    EXPECT_EQ(page.Int(338), c.extraSamples);
    if (c.strips == 1) EXPECT_EQ(page.Count(273), 1);
    // Old-style JPEG pages point to their JPEG data through tag 513, an offset that must lie
    // beyond the start of the file.
    if (c.compressionTag == 6) EXPECT_GT(page.Int(513), 0);
    TToolCheck tools(out.data);
    // libtiff warns about every old-style JPEG page; it and Pillow decode
    // them their own ways, so only their reading is checked.
    if (c.compressionTag == 6) {
      EXPECT_NE(tools.Tiffinfo().find("Compression Scheme: Old-style JPEG"), std::string::npos);
      continue;
    }
    tools.ExpectCleanTiffinfo();
    if (c.compressionTag == 7)
      tools.ExpectPillowPixelsNear(RGBBytes(*picture), 8);
    else if (c.alpha)
      // ExtraSamples 1 (associated): Pillow's RGBA is recomputed, libtiff's samples are ours.
      tools.ExpectLibtiffSamples(RGBABytes(*picture));
    else
      tools.ExpectPillowPixels(RGBBytes(*picture));
    // The uncompressed, LZW RGB, PackBits and both deflate cases get this second, exact comparison
    // through libtiff. Fax pages hold one-bit samples rather than RGB bytes, JPEG is lossy, and
    // the alpha case was compared above.
    if (!c.fax && !c.alpha && c.compressionTag != 7) tools.ExpectLibtiffSamples(RGBBytes(*picture));
  }
}

TEST(TIFFWrite, DeflateBestLevelIsZlibsBest)
{
  InitImagingUnits();
  auto picture = Colourful(64, 64);
  TIOParams params;
  params.TIFF_Compression = ioTIFF_ZIP, params.TIFF_ZIPCompression = 2;
  TPage page(Write(*picture, params).data, 0);
  const std::string strip = page.Strip(0);
  // The size must be settled fatally before the two header bytes are indexed.
  ASSERT_GE(strip.size(), 2u);
  EXPECT_EQ(static_cast<std::uint8_t>(strip[0]), 0x78);
  // The top two bits of 0xDA are 11, the highest level class in a zlib header. The pair also
  // passes the format's check: 0x78DA is 30,938, which is 31 × 998.
  EXPECT_EQ(static_cast<std::uint8_t>(strip[1]), 0xDA);  // zlib's header for level 9
}

TEST(TIFFWrite, G4OfTwoColoursMakesTheDarkerBlack)
{
  InitImagingUnits();
  // The first colour is lower in all three channels, so it counts as the darker whatever weights
  // are used for brightness.
  auto picture = TwoColours(40, 10, TRGB{120, 20, 20}, TRGB{200, 230, 240});
  TIOParams params;
  params.TIFF_Compression = ioTIFF_G4FAX, params.BitsPerSample = 1, params.SamplesPerPixel = 1;
  const TWritten out = Write(*picture, params);
  TPage page(out.data, 0);
  EXPECT_EQ(page.Int(258), 1);
  // Photometric 0 means white is zero, so dark pixels are stored as 1 bits, while Pillow still
  // reports them as 0 in its "L" mode.
  EXPECT_EQ(page.Int(262), 0);
  EXPECT_EQ(page.Int(259), 4);
  EXPECT_EQ(page.Int(292), -1);  // T4Options belongs to Group 3 only: 0 by default
  EXPECT_EQ(page.Int(293), 0);
  // One byte per pixel, row by row, to match the order in which Pillow returns an "L" image.
  std::string expected;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) expected += DarkAt(x, y) ? '\0' : '\xff';
  TToolCheck(out.data).ExpectPillowPixels(expected, "L");
}

TEST(TIFFWrite, G4OfManyColoursGoesThroughTheBuffersOwnConversion)
{
  InitImagingUnits();
  auto picture = Colourful(33, 9);
  TIOParams params;
  params.TIFF_Compression = ioTIFF_G4FAX, params.BitsPerSample = 1, params.SamplesPerPixel = 1;
  const TWritten out = Write(*picture, params);
  // The expected pixels come from running the bitmap's own one-bit conversion on a second bitmap,
  // so this test fails if the writer picks black and white by another rule. A nonzero one-bit
  // pixel is white.
  TIEBitmap converted(*picture);
  converted.SetPixelFormat(ie1g);
  std::string expected;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 33; ++x) expected += converted.GetPixel1g(x, y) ? '\xff' : '\0';
  EXPECT_EQ(TPage(out.data, 0).Int(259), 4);
  TToolCheck(out.data).ExpectPillowPixels(expected, "L");
}

TEST(TIFFWrite, G4OnAnEightBitPageIsWrittenUncompressed)
{
  InitImagingUnits();
  auto picture = Colourful(20, 5);
  TIOParams params;
  // Bits and samples stay at their defaults, which make an RGB page. Group 4 codes one-bit pixels,
  // so the writer keeps the page format and drops the compression, along with tag 292.
  params.TIFF_Compression = ioTIFF_G4FAX;
  const TWritten out = Write(*picture, params);
  TPage page(out.data, 0);
  EXPECT_EQ(page.Int(259), 1);
  EXPECT_EQ(page.Int(262), 2);
  EXPECT_EQ(page.Int(292), -1);
  TToolCheck(out.data).ExpectPillowPixels(RGBBytes(*picture));
}

TEST(TIFFWrite, FourBitPackBitsPageIsPaletted)
{
  InitImagingUnits();
  // 37 pixels at 4 bits fill 18 bytes and a half, so each row ends in a padding nibble.
  auto picture = SixteenColours(37, 11);
  TIOParams params;
  params.TIFF_Compression = ioTIFF_PACKBITS, params.BitsPerSample = 4, params.SamplesPerPixel = 1;
  const TWritten out = Write(*picture, params);
  TPage page(out.data, 0);
  EXPECT_EQ(page.Int(262), 3);
  EXPECT_EQ(page.Int(259), 32773);
  EXPECT_EQ(page.Count(258), 1);
  EXPECT_EQ(page.Int(258), 4);
  // The colour map has three 16-entry columns, red, green and blue: 3 × 2^4 = 48.
  EXPECT_EQ(page.Count(320), 48);
  TToolCheck tools(out.data);
  tools.ExpectCleanTiffinfo();
  tools.ExpectPillowPixels(RGBBytes(*picture));
}

TEST(TIFFWrite, GrayAndPalettedEightBitPages)
{
  InitImagingUnits();
  // The parameters are the same in both cases, so it is the bitmap's pixel format that decides
  // between gray (1, black is zero) and palette (3).
  const struct {
    TIEPixelFormat format;
    int photometric;
  } cases[] = {{ie8g, 1}, {ie8p, 3}};
  for (const auto& c : cases) {
    auto picture = SixteenColours(19, 7);
    if (c.format == ie8g) picture->SetPixelFormat(ie8g);
    if (c.format == ie8p) picture->SetPixelFormat(ie8p);
    TIOParams params;
    params.BitsPerSample = 8, params.SamplesPerPixel = 1, params.TIFF_Compression = ioTIFF_LZW;
    const TWritten out = Write(*picture, params);
    EXPECT_EQ(TPage(out.data, 0).Int(262), c.photometric) << c.format;
    TToolCheck tools(out.data);
    tools.ExpectCleanTiffinfo();
    // RGBBytes is taken after the format change, so the page is compared with the converted
    // picture and not with the colours it started from.
    tools.ExpectPillowPixels(RGBBytes(*picture));
  }
}

TEST(TIFFWrite, RefusesEmptyAndOversizedPages)
{
  InitImagingUnits();
  TIEBitmap empty;
  TIOParams params;
  EXPECT_EQ(Write(empty, params).result, 0);
  EXPECT_TRUE(Write(empty, params).aborting);
  EXPECT_TRUE(Write(empty, params).data.empty());
  // A virtual picture's size only stores the values: 20,000 x 20,000 is past 2^28 pixels.
  TIEBitmap huge;
  // Pixels are supplied by this callback, so the bitmap can claim 400,000,000 pixels, against a
  // limit of 268,435,456, without the 1.2 GB they would need at 3 bytes each.
  huge.OnRenderVirtualPixel = [](TIEBitmap&, int, std::uint8_t* Pixel, int) { Pixel[0] = Pixel[1] = Pixel[2] = 0; };
  huge.Allocate(10, 10, ie24RGB);
  huge.SetWidth(20000);
  huge.SetHeight(20000);
  // If the new size had not been taken, the page would be small and the refusal below would prove
  // nothing, so the test stops here.
  ASSERT_EQ(huge.Width(), 20000);
  const TWritten out = Write(huge, params);
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(out.aborting);
  EXPECT_TRUE(out.data.empty());
}

TEST(TIFFWrite, ShortWriteLinksNoDirectory)
{
  InitImagingUnits();
  auto picture = Colourful(100, 100);
  // The capacities fail at different stages. 4 bytes cannot hold the 8-byte header, and 5,000 ends
  // before the 30,000 bytes of pixels do. 30,010 is two bytes more than header and pixels
  // together, too few for the directory.
  for (const std::size_t capacity : {std::size_t{4}, std::size_t{5000}, std::size_t{30010}}) {
    TShortStream stream(capacity);
    bool aborting = false;
    TProgressRec progress;
    // This ties the flag to the progress record, which is how the writer reports failure to the
    // caller, so the flag has to outlive the write.
    InitProgressRec(aborting, true, progress);
    TIOParams params;
    TIFFWriteStream(stream, false, picture.get(), progress, params);
    EXPECT_TRUE(aborting) << capacity;
    const std::string& data = stream.Data();
    // The header's first offset is never filled in.
    if (data.size() >= 8) EXPECT_EQ(data.substr(4, 4), std::string(4, '\0')) << capacity;
  }
}

TEST(TIFFWrite, OffsetsPastFourGigabytesAreRefused)
{
  InitImagingUnits();
  auto picture = Colourful(100, 100);
  // Classic TIFF offsets are 32 bits wide. The header fits in the 256 bytes left, but 30,000 bytes
  // of pixels run past the limit, so the write must abort with the first directory offset still
  // zero.
  TFarStream stream(0xFFFFFF00ull);  // positions seen as 4 GiB minus 256 onwards
  bool aborting = false;
  TProgressRec progress;
  InitProgressRec(aborting, true, progress);
  TIOParams params;
  TIFFWriteStream(stream, false, picture.get(), progress, params);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(stream.Data().substr(4, 4), std::string(4, '\0'));
}

TEST(TIFFWrite, LZWWithoutAnEncoderFallsBackToNone)
{
  InitImagingUnits();
  auto picture = Colourful(9, 4);
  // The encoder hook is global, so it is put back straight after the write; other tests in the
  // process rely on it for LZW. The hook in the parameters is cleared too, leaving the writer no
  // encoder from either place.
  const TTIFFLZWCompFunc saved = IEGlobalSettings().DefTIFF_LZWCOMPFUNC;
  IEGlobalSettings().DefTIFF_LZWCOMPFUNC = nullptr;
  TIOParams params;
  params.TIFF_Compression = ioTIFF_LZW;
  params.TIFF_LZWCompFunc = nullptr;
  const TPage page(Write(*picture, params).data, 0);
  IEGlobalSettings().DefTIFF_LZWCOMPFUNC = saved;
  EXPECT_EQ(page.Int(259), 1);
  // The predictor must go together with the LZW it was meant for, or readers would undo
  // differencing that was never applied.
  EXPECT_EQ(page.Int(317), -1);
}

TEST(TIFFWrite, ProgressCountsRowsAndAStopWritesNoDirectory)
{
  InitImagingUnits();
  auto picture = Colourful(10, 50);
  for (const bool stop : {false, true}) {
    qvx::TMemoryStream stream;
    bool aborting = false;
    TProgressRec progress;
    InitProgressRec(aborting, true, progress);
    std::vector<int> seen;
    // The callback records each percentage and, in the second run, raises the abort flag from
    // inside the write. With 50 rows the steps are 2%, so 50 is reached at row 25, midway through
    // the five strips.
    progress.fOnProgress = [&](void*, int Percent) {
      seen.push_back(Percent);
      if (stop && Percent >= 50) aborting = true;
    };
    TIOParams params;
    params.TIFF_StripCount = 5;
    TIFFWriteStream(stream, false, picture.get(), progress, params);
    // front and back are undefined on an empty vector, so this check has to be fatal.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(aborting, stop);
    if (stop)
      EXPECT_EQ(stream.Data().substr(4, 4), std::string(4, '\0'));  // nothing linked
    else
      EXPECT_EQ(seen.back(), 98);  // row 49 of 50
  }
}

TEST(TIFFWrite, RegistryWritesANewFile)
{
  InitImagingUnits();
  auto picture = Colourful(5, 3);
  TIOParams params;
  qvx::TMemoryStream stream;
  bool aborting = false;
  TProgressRec progress;
  InitProgressRec(aborting, true, progress);
  FindFileFormatByType(ioTIFF)->WriteFunction(stream, *picture, params, progress);
  EXPECT_FALSE(aborting);
  // The length is given because the literal contains a zero byte, at which a plain conversion
  // would stop after three characters. "II" marks little-endian order, and "*" with the zero is
  // 42, the TIFF signature.
  EXPECT_EQ(stream.Data().substr(0, 4), std::string("II*\0", 4));
}

}  // namespace
}  // namespace imaging
