/*
 * Checks what TIFFReadStream makes of a TIFF: pixels, parameters, page count, alpha mask and the
 * aborting flag. Input comes from fixture files, whose pixels are compared with formulas or with
 * Pillow's decoding, and from tiny pages built in memory and then patched at byte offsets. Most
 * tests set parameters on a TRead, run it once and look at the fields it filled. Bad input is
 * expected to end with the aborting flag set, not with a crash. The maker-note handling is a
 * global setting, so the tests that change it put it back.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "support/MiniTiff.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieInflate.h"
#include "imaging/ieMask.h"
#include "imaging/iePNGLib.h"
#include "imaging/ieTIFFMeta.h"
#include "imaging/ieTIFFRead.h"
#include "imaging/ieICC.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieMakerNote.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

using testing::TBytes;

// The patterns tests/fixtures/image/tiffpages/make_tiff.py draws.
std::uint8_t Gray(int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13) & 255); }
// The first member of TRGB is blue, so the red ramp is the last value here. Rgb(17, 9) is blue 26
// * 4 = 104, green 72 and red 136.
TRGB Rgb(int x, int y)
{
  return TRGB{static_cast<std::uint8_t>(((x + y) * 4) & 255), static_cast<std::uint8_t>((y * 8) & 255),
              static_cast<std::uint8_t>((x * 8) & 255)};
}
// Blocks 3 pixels wide and 2 high, one in three of them black along a row. Integer division makes
// the steps: x = 0 to 2 is black in row 0, x = 3 to 8 is white, and x = 9 is black again.
bool Black(int x, int y) { return (x / 3 + y / 2) % 3 == 0; }

// Everything one read takes in and gives back. Parameters that steer the reader, such as the page
// index or the native pixel format, must be set before Run. Each case uses a fresh object, so
// results of an earlier read cannot pass for those of a later one.
struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  std::unique_ptr<TIEMask> mask;
  // Starts at -1 so that a count of 0 from the reader can be told from a count that was not set.
  int pages = -1;
  bool aborting = false;

  void Run(const std::string& Bytes, bool Preview = false, bool WithBitmap = true)
  {
    qvx::TMemoryStream stream{Bytes};
    TProgressRec rec;
    // The progress record is tied to this object's aborting flag, which is how the reader reports
    // failure to the tests.
    InitProgressRec(aborting, true, rec);
    // Preview is passed twice: as the preview flag and as the flag that ignores alpha. A full read
    // therefore fills the mask and a preview does not ask for one.
    TIFFReadStream(WithBitmap ? &bitmap : nullptr, stream, pages, params, rec, Preview, mask, true, Preview, false,
                   false);
  }
  void Run(const TBytes& Bytes, bool Preview = false, bool WithBitmap = true)
  {
    Run(std::string(Bytes.begin(), Bytes.end()), Preview, WithBitmap);
  }
};

std::string Fixture(const std::string& Name)
{
  const TBytes bytes = testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/tiffpages/" + Name);
  EXPECT_FALSE(bytes.empty()) << Name;
  return std::string(bytes.begin(), bytes.end());
}

class TIFFRead : public ::testing::Test {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

// Gray and GrayNative draw the same pattern but end in different bitmaps: three equal bytes a
// pixel after conversion, or one byte when the native format is kept.
enum class TKind { Bilevel, Gray, GrayNative, Rgb, Palette, Cmyk, Rgba };

struct TPageCase {
  const char* Name;
  TKind Kind;
  int Width = 40, Height = 30;
};

// What each pixel of a decoded page must be.
void ExpectPixels(const TPageCase& c, TRead& r)
{
  TIEBitmap& b = r.bitmap;
  // The sizes are asserted before pixels are touched, since the loops below run to the expected
  // size and would read outside a smaller bitmap.
  ASSERT_EQ(b.Width(), c.Width);
  ASSERT_EQ(b.Height(), c.Height);
  // Wrong pixels are counted and reported once. A broken 40 x 30 page would otherwise print 1,200
  // failures.
  int wrong = 0;
  for (int y = 0; y < c.Height; ++y) {
    const std::uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < c.Width; ++x) {
      bool ok = true;
      switch (c.Kind) {
        case TKind::Bilevel:
          ASSERT_EQ(b.PixelFormat(), ie1g);
          // The leftmost pixel is the highest bit of its byte, so x = 0 looks at bit 7 and x = 9
          // at bit 6 of the second byte. A 0 bit is black.
          ok = ((row[x / 8] >> (7 - x % 8) & 1) == 0) == Black(x, y);
          break;
        case TKind::Gray: ok = reinterpret_cast<const TRGB*>(row)[x] == (TRGB{Gray(x, y), Gray(x, y), Gray(x, y)}); break;
        case TKind::GrayNative: ok = row[x] == Gray(x, y); break;
        case TKind::Rgb:
        case TKind::Rgba: ok = reinterpret_cast<const TRGB*>(row)[x] == Rgb(x, y); break;
        case TKind::Palette: {
          // The 16 colours repeat along the diagonals. Index 7 gives 280 & 255 = 24, then 255 -
          // 112 = 143, then 112.
          const int i = (x + y) % 16;
          ok = reinterpret_cast<const TRGB*>(row)[x] ==
               (TRGB{static_cast<std::uint8_t>((i * 40) & 255), static_cast<std::uint8_t>(255 - i * 16),
                     static_cast<std::uint8_t>(i * 16)});
          break;
        }
        case TKind::Cmyk: {
          // Pillow's CMYK samples are stored inverted in the buffer.
          const TRGB v = Rgb(x, y);
          const TCMYK got = reinterpret_cast<const TCMYK*>(row)[x];
          ok = got == (TCMYK{static_cast<std::uint8_t>(255 - v.r), static_cast<std::uint8_t>(255 - v.g),
                             static_cast<std::uint8_t>(255 - v.b), static_cast<std::uint8_t>(255 - Gray(x, y))});
          break;
        }
      }
      // Alpha is compared just when a mask exists. A missing mask is reported once after the loop
      // and not for each pixel.
      if (c.Kind == TKind::Rgba && r.mask) ok = ok && r.mask->GetPixel(x, y) == ((x * 6) & 255);
      if (!ok) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << c.Name;
  if (c.Kind == TKind::Rgba) {
    EXPECT_NE(r.mask, nullptr) << c.Name;
  }
}

TEST_F(TIFFRead, EveryFixtureAndItsTwinsDecodeToThePattern)
{
  const TPageCase cases[] = {
      {"bw-none", TKind::Bilevel},        {"bw-packbits", TKind::Bilevel},   {"bw-g3", TKind::Bilevel},
      {"bw-g3-2d", TKind::Bilevel},       {"bw-g4", TKind::Bilevel},         {"bw-g4-lsb", TKind::Bilevel},
      {"gray-lzw-predictor", TKind::Gray}, {"gray-deflate", TKind::GrayNative}, {"palette8", TKind::Palette},
      {"rgb-lzw", TKind::Rgb},            {"rgba-packbits", TKind::Rgba},    {"cmyk", TKind::Cmyk},
      {"palette4", TKind::Palette},       {"rgb16", TKind::Rgb},
      {"rgb-planar", TKind::Rgb},         {"cmyk-planar", TKind::Cmyk},      {"rgb-tiles", TKind::Rgb, 300, 40},
  };
  for (const TPageCase& c : cases)
    for (const char* twin : {"", "-mm", "-big"}) {
      TRead r;
      // Grey and CMYK pages are kept in their own format for these kinds. Without the flag they
      // would be converted, and the row bytes could not be read as single grey bytes or as TCMYK.
      r.params.NativePixelFormat = c.Kind == TKind::GrayNative || c.Kind == TKind::Cmyk;
      // Each picture exists three times with the same pixels: classic little-endian, big-endian
      // ("-mm") and BigTIFF ("-big"). One expected pattern therefore serves for all three
      // containers.
      r.Run(Fixture(std::string(c.Name) + twin + ".tif"));
      SCOPED_TRACE(std::string(c.Name) + twin);
      ASSERT_FALSE(r.aborting);
      EXPECT_EQ(r.params.TIFF_BigTIFF, std::string(twin) == "-big");
      EXPECT_EQ(r.params.TIFF_ByteOrder, std::string(twin) == "-mm" ? ioBigEndian : ioLittleEndian);
      ExpectPixels(c, r);
    }
}

TEST_F(TIFFRead, PagesAreChosenCountedAndAnIndexPastTheEndChangesNothing)
{
  const std::string file = Fixture("three-pages.tif");
  for (int index : {0, 1, 2}) {
    TRead r;
    r.params.SetImageIndex(index);
    r.Run(file);
    EXPECT_FALSE(r.aborting);
    EXPECT_EQ(r.pages, 3);
    EXPECT_EQ(r.params.ImageCount(), 3);
    // The three pages differ in kind, which shows that the right one was read: page 0 has three
    // samples, page 1 is 8-bit with one sample, and page 2 has one bit.
    EXPECT_EQ(r.params.BitsPerSample, index == 2 ? 1 : 8);
    EXPECT_EQ(r.params.SamplesPerPixel, index == 0 ? 3 : 1);
  }
  TRead past;
  past.params.SetImageIndex(3);
  // A marker value. If the reader touched the parameters for an index past the end, 77 would be
  // gone.
  past.params.Width = 77;
  past.Run(file);
  EXPECT_FALSE(past.aborting);
  EXPECT_EQ(past.pages, 3);
  EXPECT_EQ(past.params.Width, 77);
  EXPECT_EQ(past.bitmap.Width(), 0);

  // The page count comes without a buffer and without decoding.
  TRead count;
  count.Run(file, true, false);
  EXPECT_FALSE(count.aborting);
  EXPECT_EQ(count.pages, 3);
  EXPECT_EQ(count.params.Width, 40);
}

// Works on its own copy, so one page can be patched in several ways. The bytes replace existing
// ones and the file does not grow, so At plus their number must stay inside it.
TBytes Patched(TBytes File, std::size_t At, std::initializer_list<std::uint8_t> Bytes)
{
  std::copy(Bytes.begin(), Bytes.end(), File.begin() + static_cast<std::ptrdiff_t>(At));
  return File;
}

// Builds a one-page 8-bit grey file. An empty Strip means the Gray pattern is filled in as raw
// bytes, which suits Compression 1. For another compression the caller has to pass data already
// packed that way. Tags and Drop go on to WriteMiniTiff to set or remove entries.
TBytes GrayPage(int Width, int Height, std::vector<std::pair<int, std::uint32_t>> Tags = {}, int Compression = 1,
                TBytes Strip = {}, std::vector<int> Drop = {})
{
  if (Strip.empty())
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) Strip.push_back(Gray(x, y));
  return testing::WriteMiniTiff({Width, Height, 8, Compression, 1, std::move(Tags), std::move(Strip)}, Drop);
}

TEST_F(TIFFRead, HeadersVersionsAndBigTIFFOffsetSize)
{
  const TBytes page = GrayPage(4, 3);
  TRead other;
  // A version of 99 is still read as classic TIFF, because the byte-order mark is right.
  other.Run(Patched(page, 2, {99, 0}));
  EXPECT_FALSE(other.aborting);
  EXPECT_EQ(other.bitmap.Width(), 4);

  const std::string big = Fixture("rgb-lzw-big.tif");
  TRead four;
  // Bytes 4 and 5 of a BigTIFF header give the size of its offsets, which has to be 8. With 4
  // there the file is refused before a page is counted.
  four.Run(std::string(big).replace(4, 2, std::string("\x04\x00", 2)));
  EXPECT_TRUE(four.aborting);
  EXPECT_EQ(four.pages, 0);

  // Three broken headers: a wrong byte-order mark, a first directory offset of 0, and an offset of
  // 0x7F000000 far behind the end.
  for (const TBytes& bad : {Patched(page, 0, {'X', 'X'}), Patched(page, 4, {0, 0, 0, 0}), Patched(page, 4, {0, 0, 0, 0x7F})}) {
    TRead r;
    r.Run(bad);
    EXPECT_TRUE(r.aborting);
  }
}

TEST_F(TIFFRead, RowsPerStripDefaultsAndShortStrips)
{
  // Tag 278 absent, above the height, 0 and 4294967295: one strip.
  for (std::uint32_t rows : {1u, 7u, 0u, 4294967295u}) {
    TRead r;
    // The value 1 is not written to the file. It stands for the case in which tag 278 is dropped.
    r.Run(rows == 1 ? GrayPage(5, 4, {}, 1, {}, {278}) : GrayPage(5, 4, {{278, rows}}));
    EXPECT_FALSE(r.aborting) << rows;
    // Looks at the last pixel of the last row, the first to go missing if the strip were taken to
    // hold fewer rows than the page.
    EXPECT_EQ(reinterpret_cast<TRGB*>(r.bitmap.ScanLine(3))[4].r, Gray(4, 3)) << rows;
  }
  // An uncompressed strip whose count is short is read at the full row size.
  TRead shortCount;
  // The page needs 5 * 4 = 20 bytes but the entry claims 3. The pixel checked is the 20th byte, so
  // trusting the count would lose it.
  shortCount.Run(GrayPage(5, 4, {{279, 3}}));
  EXPECT_FALSE(shortCount.aborting);
  EXPECT_EQ(reinterpret_cast<TRGB*>(shortCount.bitmap.ScanLine(3))[4].r, Gray(4, 3));
}

TEST_F(TIFFRead, FailuresSetTheAbortingFlag)
{
  struct TCase {
    const char* Name;
    TBytes File;
  };
  // The sizes are chosen to fail before memory is set aside: 100,000 x 100,000 is ten thousand
  // million pixels, and 10,000 pixels of 60,000 samples make 600 million bytes for one row.
  const TCase cases[] = {
      {"width 0", GrayPage(4, 3, {{256, 0}})},
      {"above the decode limit", GrayPage(4, 3, {{256, 100000}, {257, 100000}})},
      {"no strips", GrayPage(4, 3, {}, 1, {}, {273, 279})},
      {"JPEG strip that holds no JPEG", GrayPage(4, 3, {{259, 7}})},
      {"old JPEG strip that holds no JPEG", GrayPage(4, 3, {{259, 6}})},
      {"interchange pointer on a plain page", GrayPage(4, 3, {{513, 8}})},
      {"hostile samples", GrayPage(4, 3, {{256, 10000}, {277, 60000}})},
  };
  for (const TCase& c : cases) {
    TRead r;
    r.Run(c.File);
    EXPECT_TRUE(r.aborting) << c.Name;
  }
  // A page of width 0 gives the count and the flag, parameters only.
  TRead preview;
  // The flag is set even when no pixels are wanted, so a caller that previews a file learns that
  // the page is bad and still gets the page count.
  preview.Run(GrayPage(4, 3, {{256, 0}}), true, false);
  EXPECT_TRUE(preview.aborting);
  EXPECT_EQ(preview.pages, 1);
}

TEST_F(TIFFRead, MixedBitsPerSampleStop)
{
  // RGB whose tag 258 holds 8, 8, 8, 16 (out of the entry, at the file's end).
  TBytes file = testing::WriteMiniTiff({2, 2, 8, 1, 2, {{277, 4}}, TBytes(16, 9)});
  // Remembers where the file ended before the four values are appended. This is the offset the
  // entry must point to, since four SHORTs take 8 bytes and an entry holds 4.
  const std::uint32_t at = static_cast<std::uint32_t>(file.size());
  for (int v : {8, 8, 8, 16}) file.insert(file.end(), {static_cast<std::uint8_t>(v), 0});
  // Entry 258 is the third: type SHORT, count 4, offset at.
  const std::size_t entry = 8 + 2 + 12 * 2;
  // Overwrites the ten bytes after the tag number: type, count and offset, low byte first. Two
  // bytes of the offset are enough because the file is far below 64 KB.
  file = Patched(file, entry + 2, {3, 0, 4, 0, 0, 0, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8), 0, 0});
  TRead r;
  r.Run(file);
  EXPECT_TRUE(r.aborting);
}

TEST_F(TIFFRead, OneBitPagesMarkedRGB)
{
  // 8 x 1: bits 1010 0000 read as WhiteIsZero uncompressed (1 is black) and BlackIsZero under LZW.
  TRead plain;
  plain.Run(testing::WriteMiniTiff({8, 1, 1, 1, 2, {}, {0xA0}}));
  EXPECT_FALSE(plain.aborting);
  EXPECT_EQ(plain.params.TIFF_PhotometInterpret, ioTIFF_WHITEISZERO);
  // In the file a 1 bit is black, while in the bitmap a 0 bit is black, so the byte is inverted:
  // 0xA0 is 1010 0000 and becomes 0101 1111, or 0x5F.
  EXPECT_EQ(plain.bitmap.ScanLine(0)[0], 0x5F);

  qvx::TMemoryStream lzw;
  void* id = nullptr;
  const std::uint8_t row = 0xA0;
  // The compressor keeps its state behind id from one call to the next. The call with no data and
  // length 0 finishes the stream, and without it the last codes could be missing.
  IEGlobalSettings().DefTIFF_LZWCOMPFUNC(&row, 1, lzw, id);
  IEGlobalSettings().DefTIFF_LZWCOMPFUNC(nullptr, 0, lzw, id);
  TRead packed;
  packed.Run(testing::WriteMiniTiff({8, 1, 1, 5, 2, {}, TBytes(lzw.Data().begin(), lzw.Data().end())}));
  EXPECT_FALSE(packed.aborting);
  EXPECT_EQ(packed.params.TIFF_PhotometInterpret, ioTIFF_BLACKISZERO);
  EXPECT_EQ(packed.bitmap.ScanLine(0)[0], 0xA0);
}

TEST_F(TIFFRead, SmallGraySamplesScaleToEightBits)
{
  struct TCase {
    int Bits;
    std::uint8_t Byte;  // the first sample at its highest value
    std::uint8_t Shown;
  };
  // The top sample value of 4 and 2 bits reaches 255. The 7-bit sample ends at 254, which is 127
  // doubled: that depth is moved up by one bit and not stretched to the full range.
  for (const TCase& c : {TCase{4, 0xF0, 255}, TCase{2, 0xC0, 255}, TCase{7, 0xFE, 254}}) {
    TRead r;
    r.Run(testing::WriteMiniTiff({1, 1, c.Bits, 1, 1, {}, {c.Byte}}));
    EXPECT_FALSE(r.aborting) << c.Bits;
    EXPECT_EQ(reinterpret_cast<TRGB*>(r.bitmap.ScanLine(0))[0], (TRGB{c.Shown, c.Shown, c.Shown})) << c.Bits;
  }
}

TEST_F(TIFFRead, ResolutionPerCentimetre)
{
  // 118.11 per centimetre as the rational 11811/100 at the file's end.
  TBytes file = GrayPage(2, 2, {{282, 0}, {283, 0}, {296, 3}});
  const std::uint32_t at = static_cast<std::uint32_t>(file.size());
  for (std::uint32_t v : {11811u, 100u}) file.insert(file.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), 0, 0});
  // Entries start at byte 10, after the header and the entry count, and are 12 bytes apart. Tag
  // 282 is 0x011A, so its bytes in the file are 26 and then 1. The entry is turned into one
  // RATIONAL (type 5) at the offset noted above.
  for (std::size_t e = 10; e + 12 <= at; e += 12)
    if (file[e] == 282 % 256 && file[e + 1] == 1)
      file = Patched(file, e + 2, {5, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8), 0, 0});
  TRead r;
  r.Run(file);
  EXPECT_EQ(r.params.DpiX(), 300);
  // 118.11 per centimetre times 2.54 is 299.9994 per inch. The exact value is kept here, while
  // DpiX rounds it to 300.
  EXPECT_NEAR(r.params.EXIF_XResolution(), 299.9994, 1e-9);
  EXPECT_EQ(r.params.DpiY(), 300);  // no 283 value: the default

  TRead none;
  none.Run(GrayPage(2, 2));
  EXPECT_EQ(none.params.DpiX(), 300);
}

TEST_F(TIFFRead, DeflateAndTheZipCodeInflateOnlyWhatTheRowsNeed)
{
  TBytes rows;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) rows.push_back(Gray(x, y));
  // The page needs 6 * 4 = 24 bytes, and 100,000 more follow in the same stream. The reader has to
  // stop when the rows are full and must not treat the rest as an error.
  rows.resize(6 * 4 + 100000, 0xEE);  // far more than the page holds
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  TBytes packed(size);
  ASSERT_EQ(compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size())), Z_OK);
  // compressBound gave the largest possible size. The buffer is cut to the bytes zlib really wrote
  // before it goes into the file.
  packed.resize(size);
  // Two compression numbers for the same zlib data: 8 is the registered Deflate code and 32946 the
  // older one.
  for (int compression : {8, 32946}) {
    TRead r;
    r.params.NativePixelFormat = true;
    r.Run(GrayPage(6, 4, {}, compression, packed));
    EXPECT_FALSE(r.aborting);
    EXPECT_EQ(r.bitmap.ScanLine(3)[5], Gray(5, 3));
  }
}

TEST_F(TIFFRead, ColourMapOnlyForItsDeclaredSize)
{
  // 32 bits a sample with a tag 320 of three values: no palette is sized.
  TRead r;
  // A palette for 32-bit samples would need 2^32 entries for each colour. The tag's three values
  // do not match that, so no map may be allocated.
  r.Run(testing::WriteMiniTiff({1, 1, 32, 1, 3, {{320, 0}}, TBytes(4, 0)}));
  EXPECT_EQ(r.params.ColorMapCount(), 0);
}

// One pixel (or two) of a page built here: what the conversion makes of its samples.
TEST_F(TIFFRead, SampleConversions)
{
  struct TCase {
    const char* Name;
    testing::TMiniTiff Page;
    TRGB Expected;
  };
  const auto rgbPage = [](int Samples, std::uint32_t Extra, TBytes Strip) {
    // Tag 338 describes the extra sample, and the value 1 used below marks it as associated alpha,
    // meaning colour already multiplied by it.
    return testing::TMiniTiff{1, 1, 8, 1, 2, {{277, static_cast<std::uint32_t>(Samples)}, {338, Extra}}, std::move(Strip)};
  };
  // The expected colours list blue first. With five samples the colour is divided by the alpha: 64
  // * 255 / 128 gives 127 for red, 32 gives 63 and 16 gives 31. With four samples it stays as
  // stored. The grey value 0x0FF0 is 0x0F by its high byte and 0xFF when shifted by 4. The 5-5-5
  // word 0x7C1F has red and blue at 31, and 31 * 8 = 248.
  const TCase cases[] = {
      // 16-bit grey 0x0FF0: the high byte, or shifted by 4 for "Look@Molli v1.1"
      {"16-bit grey", {1, 1, 16, 1, 1, {}, {0xF0, 0x0F}}, {0x0F, 0x0F, 0x0F}},
      {"16-bit grey Molli", {1, 1, 16, 1, 1, {}, {0xF0, 0x0F}, {{305, "Look@Molli v1.1 x"}}}, {0xFF, 0xFF, 0xFF}},
      // RGBA with associated alpha 128 and five samples: colour divided by the alpha
      {"associated alpha, 5 samples", rgbPage(5, 1, {64, 32, 16, 128, 0}), {31, 63, 127}},
      {"associated alpha, 4 samples", rgbPage(4, 1, {64, 32, 16, 128}), {16, 32, 64}},
      // YCbCr subsampled 2 x 2 without JPEG: no rows
      {"YCbCr 2 x 2", {1, 1, 8, 1, 6, {{277, 3}}, {200, 200, 200}}, {0, 0, 0}},
      // 5-5-5 colour in one 16-bit sample
      {"5-5-5", {1, 1, 16, 1, 2, {}, {0x1F, 0x7C}}, {248, 0, 248}},
  };
  for (const TCase& c : cases) {
    TRead r;
    r.Run(testing::WriteMiniTiff(c.Page));
    EXPECT_FALSE(r.aborting) << c.Name;
    ASSERT_EQ(r.bitmap.PixelFormat(), ie24RGB) << c.Name;
    EXPECT_EQ(reinterpret_cast<TRGB*>(r.bitmap.ScanLine(0))[0], c.Expected) << c.Name;
  }
}

TEST_F(TIFFRead, IgnoredAlphaDropsTheFourthSampleBeforeTheColour)
{
  qvx::TMemoryStream stream{Fixture("rgba-packbits.tif")};
  TIEBitmap bitmap;
  TIOParams params;
  std::unique_ptr<TIEMask> mask;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  int pages = 0;
  // The ninth argument asks to ignore alpha, so no mask is made. The row still holds four samples
  // a pixel.
  TIFFReadStream(&bitmap, stream, pages, params, rec, false, mask, true, true, false, false);
  ASSERT_FALSE(aborting);
  EXPECT_EQ(mask, nullptr);
  // A pixel well inside the row shows a wrong step at once: pixel 17 starts at sample 68 with four
  // samples a pixel, but at 51 if the alpha were not counted.
  EXPECT_EQ(reinterpret_cast<TRGB*>(bitmap.ScanLine(9))[17], Rgb(17, 9));
}

TEST_F(TIFFRead, OneTileByItsIndex)
{
  // 300 x 40 in tiles of 256 x 16: tile 5 is the second of the third row.
  TRead r;
  r.params.TIFF_GetTile = 5;
  r.Run(Fixture("rgb-tiles.tif"));
  ASSERT_FALSE(r.aborting);
  // The bitmap has the size of a whole tile, although just 44 columns and 8 rows of this one lie
  // inside the 300 x 40 picture.
  EXPECT_EQ(r.bitmap.Width(), 256);
  EXPECT_EQ(r.bitmap.Height(), 16);
  // Two tiles cover the width, so tile 5 is column 1 of row 2 and begins at x = 256, y = 32. Pixel
  // (10, 5) of the tile is therefore (266, 37) of the picture.
  EXPECT_EQ(reinterpret_cast<TRGB*>(r.bitmap.ScanLine(0))[0], Rgb(256, 32));
  EXPECT_EQ(reinterpret_cast<TRGB*>(r.bitmap.ScanLine(5))[10], Rgb(266, 37));
}

// The hostile pages of the replay folder: refused before anything is sized,
// or read within their buffers (the sanitizer watches).
// JPEG pages against Pillow's decoding of the same page (make_tiff.py jpeg):
// libtiff's compression 7 with shared tables in strips and tiles, a strip
// holding a whole JPEG, and an old-style page pointing at one.
TEST_F(TIFFRead, JPEGPagesDecodeLikePillow)
{
  const char* names[] = {"rgb-jpeg", "rgb-jpeg-mm", "rgb-jpeg-big", "gray-jpeg", "gray-jpeg-mm", "gray-jpeg-big",
                         "rgb-jpeg-tiles", "rgb-jpeg-tiles-mm", "rgb-jpeg-tiles-big", "rgb-jpeg-whole", "rgb-ojpeg"};
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    TRead r;
    r.Run(Fixture(name + ".tif"));
    ASSERT_FALSE(r.aborting);
    ASSERT_EQ(r.bitmap.PixelFormat(), ie24RGB);
    const TBytes png = testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/tiffpages/" + name + ".pillow.png");
    std::vector<TBytes> expected;
    TPNGReadResult result;
    // The decoder calls this once the PNG header is known and before it asks for row addresses, so
    // the rows are sized here. Returning true lets it go on.
    const auto start = [&](const TPNGHeader& h) {
      expected.assign(static_cast<std::size_t>(h.Height), TBytes(static_cast<std::size_t>(h.Width) * 4));
      return true;
    };
    TPNGReadOptions bgra;
    // Four bytes a pixel with blue first. The bitmap has three bytes in the same order, so channel
    // c can be compared directly and the PNG's alpha is passed over.
    bgra.Form = TPNGForm::BGRA;
    ASSERT_TRUE(DecodePNG(png, bgra, start, [&](int y) { return expected[y].data(); }, result));
    ASSERT_EQ(r.bitmap.Width(), result.Header.Width);
    ASSERT_EQ(r.bitmap.Height(), result.Header.Height);
    int most = 0;
    for (int y = 0; y < r.bitmap.Height(); ++y)
      for (int x = 0; x < r.bitmap.Width(); ++x)
        for (int c = 0; c < 3; ++c)
          most = std::max(most, std::abs(r.bitmap.ScanLine(y)[x * 3 + c] - expected[y][x * 4 + c]));
    // The largest difference over all channels must be 0: the decoding has to equal Pillow's
    // exactly and not just look alike.
    EXPECT_EQ(most, 0);
  }
}

TEST_F(TIFFRead, HostilePages)
{
  struct TCase {
    const char* Name;
    bool Refused;
  };
  // For the files marked false nothing is asserted about the picture. They may decode in part or
  // fail, as long as the read returns without overrunning its buffers.
  const TCase cases[] = {
      {"strip-count-beyond-file.tif", true}, {"past-the-pixel-cap.tif", true}, {"tile-above-limit.tif", true},
      {"samples-65535.tif", true},           {"palette-32-bits.tif", false},   {"short-strip-lzw.tif", false},
      {"short-strip-deflate.tif", false},    {"short-strip-packbits.tif", false}, {"short-strip-g3.tif", false},
      {"short-strip-g4.tif", false},         {"directories-in-a-loop.tif", false}, {"ycbcr-odd-width.tif", false},
      {"planar-one-strip.tif", false},
  };
  for (const TCase& c : cases) {
    const TBytes file = testing::LoadBytes(std::string(QVX_FIXTURES) + "/regress/tiff/" + c.Name);
    ASSERT_FALSE(file.empty()) << c.Name;
    TRead r;
    try {
      r.Run(file);
    } catch (const EZDecompressionError&) {
      r.aborting = true;
    }
    if (c.Refused) {
      EXPECT_TRUE(r.aborting) << c.Name;
      // A refused page must not have sized the bitmap, because that allocation is what these files
      // try to force.
      EXPECT_EQ(r.bitmap.Width(), 0) << c.Name;
    }
  }
  TRead loop;
  loop.Run(testing::LoadBytes(std::string(QVX_FIXTURES) + "/regress/tiff/directories-in-a-loop.tif"), true, false);
  // The chain of directories closes on itself. Counting stops after the two distinct ones.
  EXPECT_EQ(loop.pages, 2);
}

// What exiftool wrote (tests/fixtures/image/tiffpages/make_tiff.py) reads back as exiftool reports it.
TEST_F(TIFFRead, MetadataWrittenByExiftool)
{
  for (const char* name : {"metadata.tif", "metadata-mm.tif"}) {
    SCOPED_TRACE(name);
    TRead r;
    r.Run(Fixture(name), true);
    ASSERT_FALSE(r.aborting);
    const TIOParams& p = r.params;
    EXPECT_EQ(p.EXIF_Make, "Nestwick");
    EXPECT_EQ(p.EXIF_Model, "Model One");
    EXPECT_EQ(p.EXIF_DateTime, "2024:01:02 03:04:05");
    EXPECT_TRUE(p.EXIF_HasEXIFData);
    EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime(), 1.0 / 125);
    EXPECT_DOUBLE_EQ(p.EXIF_FNumber(), 2.8);
    EXPECT_EQ(p.EXIF_ISOSpeedRatings[0], 400);
    EXPECT_EQ(p.EXIF_ExposureMode, 1);
    EXPECT_EQ(p.EXIF_WhiteBalance, 1);
    EXPECT_EQ(p.EXIF_LensModel, "Lens Z");
    EXPECT_EQ(p.EXIF_GPSVersionID, "2.2");
    EXPECT_EQ(p.EXIF_GPSLatitudeRef, "N");
    EXPECT_NEAR(p.EXIF_GPSLatitudeDegrees + p.EXIF_GPSLatitudeMinutes / 60 + p.EXIF_GPSLatitudeSeconds / 3600, 48.5, 1e-9);
    EXPECT_NEAR(p.EXIF_GPSLongitudeDegrees + p.EXIF_GPSLongitudeMinutes / 60 + p.EXIF_GPSLongitudeSeconds / 3600, 11.25,
                1e-9);
    EXPECT_EQ(p.EXIF_UserComment, u"hello comment");
    EXPECT_EQ(p.EXIF_UserCommentCode, std::string("ASCII\0\0\0", 8));
    EXPECT_NE(p.XMP_Info().find("A title"), std::string::npos);
    EXPECT_GT(r.params.IPTC_Info().Count(), 0);
    EXPECT_TRUE(r.params.InputICCProfile().IsValid());
    EXPECT_EQ(r.params.InputICCProfile().Description(), "sRGB");
    // The Nikon maker note: its inner big-endian header, not the file, orders it.
    const TIETagsHandler& note = r.params.EXIF_MakerNote();
    EXPECT_EQ(note.MakerInfo().headerType, iemnTIFF);
    EXPECT_FALSE(note.IFD().LittleEndian);
    EXPECT_EQ(note.IFD().NumTags(), 2);
    EXPECT_EQ(note.IFD().ReadString(1, false), "0210");
    EXPECT_EQ(note.IFD().ReadString(4, true), "NESTWICK FINE");
    // The raw block is kept beside the decoded tags, and its 62 bytes are the whole maker note as
    // stored in the file.
    EXPECT_EQ(note.UnparsedData().size(), 62u);
    // Decoded, the page takes the profile.
    TRead full;
    full.Run(Fixture(name));
    ASSERT_FALSE(full.aborting);
    EXPECT_TRUE(full.bitmap.ColorProfile().IsValid());
    EXPECT_EQ(full.bitmap.ColorProfile().Description(), "sRGB");
  }
}

// The maker-note setting decides whether the block is read and whether the
// raw bytes of one that cannot be decoded stay.
TEST_F(TIFFRead, MakerNoteByTheSetting)
{
  const std::string exiftool = Fixture("metadata.tif");
  const TBytes cutBytes = testing::LoadBytes(std::string(QVX_FIXTURES) + "/regress/tiff/maker-note-header-cut.tif");
  const std::string cut(cutBytes.begin(), cutBytes.end());
  struct TCase {
    TIEEXIFMakerNotesHandling Handling;
    const std::string* File;
    int Tags;
    std::size_t Raw;
  } cases[] = {
      {iemhDiscard, &exiftool, 0, 0},
      {iemhDecodeOrDiscardRaw, &exiftool, 2, 62},
      {iemhDecodeAndSaveRaw, &exiftool, 2, 62},
      {iemhDecodeOrDiscardRaw, &cut, 0, 0},
      {iemhDecodeOrMaintainRaw, &cut, 0, 14},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Handling);
    // Has to be set before the read, since the maker note is handled while the page's metadata is
    // loaded.
    IEGlobalSettings().EXIFMakerNotesHandling = c.Handling;
    TRead r;
    r.Run(*c.File, true);
    EXPECT_FALSE(r.aborting);
    EXPECT_EQ(r.params.EXIF_MakerNote().IFD().NumTags(), c.Tags);
    EXPECT_EQ(r.params.EXIF_MakerNote().UnparsedData().size(), c.Raw);
  }
  IEGlobalSettings().EXIFMakerNotesHandling = iemhDecodeOrDiscardRaw;
}

// Maker notes that claim more than the file or the block holds read nothing
// past either and leave the page readable.
TEST_F(TIFFRead, HostileMakerNotes)
{
  for (const char* name : {"maker-note-past-the-file.tif", "maker-note-300-entries-far-values.tif"}) {
    SCOPED_TRACE(name);
    IEGlobalSettings().EXIFMakerNotesHandling = iemhDecodeOrMaintainRaw;
    TRead r;
    r.Run(testing::LoadBytes(std::string(QVX_FIXTURES) + "/regress/tiff/" + name));
    // Restored straight after the read and before the checks, so a failing check cannot leave the
    // setting changed.
    IEGlobalSettings().EXIFMakerNotesHandling = iemhDecodeOrDiscardRaw;
    EXPECT_FALSE(r.aborting);
    EXPECT_EQ(r.bitmap.Width(), 4);
    EXPECT_EQ(r.params.EXIF_MakerNote().IFD().NumTags(), 0);
  }
}

// A TIFF inside a larger stream: offsets count from where it begins only when
// asked; a header the caller has read already is taken instead of the stream's.
TEST_F(TIFFRead, EmbeddedStructuresAndProvidedHeaders)
{
  const TBytes page = testing::WriteMiniTiff({2, 1, 8, 1, 1, {}, {10, 20}});
  const auto read = [](const TBytes& Bytes, std::int64_t At, bool TranslateBase, const std::uint8_t* Header) {
    TRead r;
    r.params.NativePixelFormat = true;
    qvx::TMemoryStream stream{std::string(Bytes.begin(), Bytes.end())};
    // The stream is placed where the inner TIFF begins. With TranslateBase set, that position
    // becomes the zero point for the offsets in the file.
    stream.SetPosition(At);
    TProgressRec rec;
    InitProgressRec(r.aborting, true, rec);
    TIFFReadStream(&r.bitmap, stream, r.pages, r.params, rec, false, r.mask, TranslateBase, false, false, false, Header);
    // Success means more than a missing flag: the width and the second sample must be right too,
    // so reading some other bytes by chance does not pass.
    return r.bitmap.Width() == 2 && !r.aborting && r.bitmap.ScanLine(0)[1] == 20;
  };
  TBytes prefixed(37, 'x');
  prefixed.insert(prefixed.end(), page.begin(), page.end());
  EXPECT_TRUE(read(prefixed, 37, true, nullptr));
  // Without translation the directory offset 8 counts from the start of the stream and lands in
  // the 37 filler bytes.
  EXPECT_FALSE(read(prefixed, 37, false, nullptr));
  EXPECT_TRUE(read(page, 0, false, nullptr));

  TBytes damaged = page;
  damaged[0] = damaged[1] = 'X';
  const std::uint8_t header[] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // The stream's own mark is damaged, so this read can succeed only if the header passed in is
  // used instead.
  EXPECT_TRUE(read(damaged, 0, false, header));
  const std::uint8_t noMark[] = {'X', 'X', 42, 0, 8, 0, 0, 0};
  EXPECT_FALSE(read(page, 0, false, noMark));
  // The offset bytes 0, 0, 0, 1 mean 0x01000000, about 16 million, far behind the end of this
  // small page. A header from the caller is checked like one from the stream.
  const std::uint8_t pastTheEnd[] = {'I', 'I', 42, 0, 0, 0, 0, 1};
  EXPECT_FALSE(read(page, 0, false, pastTheEnd));
}

// Tiles in separate planes are not decoded: the page stops with the aborting
// flag, where its chunky twin (one 16 x 16 tile of the same bytes) decodes.
TEST_F(TIFFRead, PlanarTilesStop)
{
  const auto tiled = [](std::uint32_t Planar, std::uint32_t TileAt) {
    return testing::WriteMiniTiff({16, 16, 8, 1, 2,
                                   {{277, 3}, {284, Planar}, {322, 16}, {323, 16}, {324, TileAt}, {325, 768}},
                                   TBytes(768, 7)});
  };
  // The tile offset is not known until the file is laid out. A first build with 0 there shows
  // where the 768 data bytes land, and the second build uses that offset. This works because
  // changing the value does not change the layout.
  const std::uint32_t tileAt = testing::MiniTiffTag(tiled(1, 0), 273);
  TRead chunky;
  chunky.Run(tiled(1, tileAt));
  EXPECT_FALSE(chunky.aborting);
  EXPECT_EQ(chunky.bitmap.Width(), 16);
  TRead planar;
  planar.Run(tiled(2, tileAt));
  EXPECT_TRUE(planar.aborting);
}

TEST(TIFFMetadata, UserCommentAndGPSVersion)
{
  TIOParams p;
  const std::uint8_t seven[] = {'U', 'N', 'I', 'C', 'O', 'D', 'E'};
  // The block is shorter than the 8-byte code. The code is padded with a zero and the comment
  // stays empty, with nothing read past the seventh byte.
  TIFFReadUserComment(seven, p);
  EXPECT_EQ(p.EXIF_UserCommentCode, std::string("UNICODE\0", 8));
  EXPECT_TRUE(p.EXIF_UserComment.empty());
  const std::uint8_t wide[] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'h', 0, 'i', 0};
  TIFFReadUserComment(wide, p);
  EXPECT_EQ(p.EXIF_UserComment, u"hi");

  const std::uint8_t version[] = {2, 2, 0, 0};
  EXPECT_EQ(GPSVersionToText(version), "2.2");
  EXPECT_EQ(GPSVersionToText({}), "2.2.0.0");
}

TEST_F(TIFFRead, SubDirectoryOrientationAndThumbnailLimit)
{
  // Page 0 names the directory after it as its SubIFD; with TIFF_SubIndex 0 that one is read.
  const auto pages = [](std::uint32_t SubIFD) {
    return testing::WriteMiniTiffPages({{2, 1, 8, 1, 1, {{330, SubIFD}}, {10, 20}}, {3, 1, 8, 1, 1, {}, {7, 8, 9}}});
  };
  const TBytes probe = pages(0);
  // The next-directory offset follows the header (8), the entry count (2) and ten entries of 12
  // bytes, at byte 130. Adding or removing a tag of page 0 would move it.
  const std::size_t nextAt = 8 + 2 + 12 * 10;  // after page 0's ten entries
  const std::uint32_t second = static_cast<std::uint32_t>(probe[nextAt] | probe[nextAt + 1] << 8);
  TRead sub;
  sub.params.TIFF_SubIndex = 0;
  sub.params.NativePixelFormat = true;
  // The first build named 0 as the SubIFD just to learn where the second page lies. This one names
  // the real offset. Width 3 then proves that the sub-directory was read and not page 0, which is
  // 2 wide.
  sub.Run(pages(second));
  ASSERT_FALSE(sub.aborting);
  EXPECT_EQ(sub.bitmap.Width(), 3);
  EXPECT_EQ(sub.pages, 2);

  // Orientation 3 (turned half way) is undone when asked.
  TRead turned;
  turned.params.TIFF_EnableAdjustOrientation = true;
  turned.params.NativePixelFormat = true;
  turned.Run(testing::WriteMiniTiff({2, 1, 8, 1, 1, {{274, 3}}, {10, 20}}));
  ASSERT_FALSE(turned.aborting);
  // The samples 10, 20 turned half way read 20, 10, so the first one must be 20.
  EXPECT_EQ(turned.bitmap.ScanLine(0)[0], 20);

  // An EXIF thumbnail above 400 pixels is refused.
  for (int width : {400, 401}) {
    TRead thumb;
    qvx::TMemoryStream stream{[&] {
      const TBytes b = GrayPage(width, 1);
      return std::string(b.begin(), b.end());
    }()};
    TProgressRec rec;
    InitProgressRec(thumb.aborting, true, rec);
    // The tenth argument marks the read as an EXIF thumbnail, which brings in the size limit. A
    // width of 400 is still accepted and 401 sets the flag.
    TIFFReadStream(&thumb.bitmap, stream, thumb.pages, thumb.params, rec, false, thumb.mask, true, true, true, false);
    EXPECT_EQ(thumb.aborting, width > 400);
  }
}

TEST_F(TIFFRead, RegistryEntryOneReadsThroughTheReader)
{
  const TIEFileFormatInfo* entry = FindFileFormatByType(ioTIFF);
  ASSERT_NE(entry, nullptr);
  qvx::TMemoryStream stream{Fixture("rgba-packbits.tif")};
  TIEBitmap bitmap;
  TIOParams params;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  // The registered function has no mask parameter, so transparency has to arrive in the bitmap's
  // own alpha channel. The fixture's alpha is x * 6, which is 30 at x = 5.
  entry->ReadFunction(stream, bitmap, params, rec, false);
  ASSERT_FALSE(aborting);
  ASSERT_TRUE(bitmap.HasAlphaChannel());
  EXPECT_EQ(bitmap.AlphaChannel().ScanLine(0)[5], 30);
}

}  // namespace
}  // namespace imaging
