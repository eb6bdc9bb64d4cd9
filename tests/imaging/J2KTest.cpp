/*
 * Tests the JPEG 2000 reader and writer by carrying one synthetic picture between bitmaps, binary
 * Netpbm files and coded data. The OpenJPEG command line tools are the outside judge in both
 * directions: their files must load as they decode them, and files written here must decode there.
 * TRead runs a reader and keeps its bitmap, parameters and abort flag, Written runs a writer and
 * returns its bytes, and Siz builds bare headers that a reader must refuse. Pictures are mostly
 * compared as rows of gray or of red, green, blue bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJ2K.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using qvx::testing::Quoted;
using qvx::testing::RunTool;

// Neither side divides evenly by a power of two, so tiles and halved resolutions come out uneven.
constexpr int kW = 67, kH = 41;

std::string ReadAll(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the file is complete before a tool
// opens it.
void WriteAll(const std::string& Path, const std::string& Data) { std::ofstream(Path, std::ios::binary) << Data; }

// A picture with edges and gradients, so a lossy code stream differs from it.
std::uint8_t Sample(int x, int y, int c) { return static_cast<std::uint8_t>((x * 7 + y * 11 + c * 80 + (x / 5 + y / 3) % 2 * 90) & 255); }

// A binary PGM (Channels 1) or PPM (3) of the picture.
std::string Netpbm(int Channels)
{
  std::string out = (Channels == 1 ? "P5\n" : "P6\n") + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < Channels; ++c) out += static_cast<char>(Sample(x, y, c));
  return out;
}

// The samples of a binary PGM/PPM of 8 bits: its last bytes (opj_decompress
// puts a comment in the header).
std::string NetpbmSamples(const std::string& File, int Channels)
{
  // That is 8241 bytes for three channels and 2747 for one. A file too short gives an empty
  // string, which MaxDifference then reports as a size mismatch.
  const std::size_t n = static_cast<std::size_t>(kW) * kH * static_cast<std::size_t>(Channels);
  return File.size() < n ? std::string() : File.substr(File.size() - n);
}

// One read of coded data, done in the constructor; afterwards the members hold what the reader
// left. A failure shows only in aborting and the state of the bitmap, so a test has to look at
// them.
struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  bool aborting = false;

  TRead(const std::string& Data, bool Preview = false, bool AsJP2 = true)
  {
    qvx::TMemoryStream stream{Data};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    (AsJP2 ? JP2ReadStream : J2KReadStream)(stream, bitmap, params, rec, Preview);
  }
  // Samples as a PGM or PPM holds them: gray, or red, green, blue.
  std::string Samples()
  {
    std::string out;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const TRGB c = bitmap.GetPixels(x, y);
        if (bitmap.PixelFormat() == ie8g)
          out += static_cast<char>(c.r);
        else
          out += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
      }
    return out;
  }
};

int MaxDifference(const std::string& A, const std::string& B)
{
  // Lies above 255, the largest difference of two bytes, so unequal lengths fail the upper limits
  // the tests set.
  if (A.size() != B.size()) return 1000;
  int most = 0;
  // The casts matter where char is signed: 0x7F and 0x80 differ by 1, but as signed values by 255.
  for (std::size_t i = 0; i < A.size(); ++i)
    most = std::max(most, std::abs(static_cast<std::uint8_t>(A[i]) - static_cast<std::uint8_t>(B[i])));
  return most;
}

double MeanDifference(const std::string& A, const std::string& B)
{
  double sum = 0;
  for (std::size_t i = 0; i < A.size() && i < B.size(); ++i)
    sum += std::abs(static_cast<std::uint8_t>(A[i]) - static_cast<std::uint8_t>(B[i]));
  return A.empty() ? 0 : sum / static_cast<double>(A.size());
}

bool HaveOpenJPEGTools() { return qvx::testing::HaveTool("/usr/bin/opj_compress") && qvx::testing::HaveTool("/usr/bin/opj_decompress"); }

// opj_compress's files, lossless and at 20:1, load as opj_decompress gives them.
TEST(J2K, FilesOfOpjCompressLoadAsOpjDecompressDecodesThem)
{
  QVX_NEED_TOOL(HaveOpenJPEGTools(), "opj_compress");
  const qvx::testing::TempFolder folder;
  // The file names are appended directly, so Path() has to end in a separator for them to land
  // inside the folder.
  const std::string dir = qvx::StringToUtf8(folder.Path());
  struct TCase {
    const char* Ext;
    int Channels;
    const char* Options;
  };
  // The last case asks for 16 by 16 tiles: five across and three down, the last column 3 pixels
  // wide and the last row 9 high.
  for (const TCase& c : {TCase{"jp2", 3, ""}, TCase{"j2k", 3, "-r 20"}, TCase{"jp2", 1, "-r 20"}, TCase{"j2k", 1, ""},
                         TCase{"jp2", 3, "-r 10 -n 3 -t 16,16"}}) {
    SCOPED_TRACE(std::string(c.Ext) + " " + std::to_string(c.Channels) + " " + c.Options);
    const std::string ext = c.Channels == 1 ? ".pgm" : ".ppm";
    WriteAll(dir + "in" + ext, Netpbm(c.Channels));
    const std::string coded = dir + "coded." + c.Ext;
    ASSERT_EQ(RunTool("/usr/bin/opj_compress -i " + Quoted(dir + "in" + ext) + " -o " + Quoted(coded) + " " + c.Options +
                      " >/dev/null 2>&1")
                  .ExitCode,
              0);
    ASSERT_EQ(RunTool("/usr/bin/opj_decompress -i " + Quoted(coded) + " -o " + Quoted(dir + "ref" + ext) + " >/dev/null 2>&1").ExitCode, 0);
    TRead read(ReadAll(coded), false, std::string(c.Ext) == "jp2");
    ASSERT_FALSE(read.aborting);
    EXPECT_EQ(read.bitmap.PixelFormat(), c.Channels == 1 ? ie8g : ie24RGB);
    EXPECT_EQ(read.params.Width, kW);
    EXPECT_EQ(read.params.SamplesPerPixel, c.Channels);
    EXPECT_LE(MaxDifference(read.Samples(), NetpbmSamples(ReadAll(dir + "ref" + ext), c.Channels)), 1);
  }
}

// The picture as a 24-bit buffer.
struct TPicture : TIEBitmap {
  TPicture()
  {
    Allocate(kW, kH, ie24RGB);
    // Blue takes channel 2 and red channel 0, since TRGB is blue first; Samples() then yields the
    // same bytes as Netpbm(3).
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) SetPixels(x, y, TRGB{Sample(x, y, 2), Sample(x, y, 1), Sample(x, y, 0)});
  }
};

std::string Written(TIEBitmap& Bitmap, TIOParams& Params, bool JP2)
{
  // The three leading bytes show that a writer starts at the stream's position and leaves earlier
  // data alone; they are cut off the result.
  qvx::TMemoryStream stream{std::string("xyz")};
  stream.SetPosition(3);
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  (JP2 ? JP2WriteStream : J2KWriteStream)(stream, Bitmap, Params, rec);
  EXPECT_FALSE(aborting);
  EXPECT_EQ(stream.Data().substr(0, 3), "xyz");
  return stream.Data().substr(3);
}

// Our files, lossless and lossy, in both forms and three colour modes, read
// back in opj_decompress as they were written.
TEST(J2K, OurFilesReadBackInOpjDecompress)
{
  QVX_NEED_TOOL(HaveOpenJPEGTools(), "opj_decompress");
  const qvx::testing::TempFolder folder;
  const std::string dir = qvx::StringToUtf8(folder.Path());
  struct TCase {
    bool JP2;
    TIOJ2000ColorSpace Space;
    double Rate;
  };
  for (const TCase& c : {TCase{true, ioJ2000_RGB, 1}, TCase{false, ioJ2000_YCbCr, 0}, TCase{true, ioJ2000_GRAYLEV, 1},
                         TCase{false, ioJ2000_RGB, 0.25}}) {
    SCOPED_TRACE(std::to_string(c.JP2) + " " + std::to_string(c.Space) + " " + std::to_string(c.Rate));
    TPicture picture;
    TIOParams params;
    params.J2000_ColorSpace = c.Space;
    params.J2000_Rate = c.Rate;
    const std::string data = Written(picture, params, c.JP2);
    // A JP2 file opens with its 12-byte signature box, a code stream with the start marker FF 4F
    // and the size marker FF 51.
    EXPECT_EQ(data.substr(0, 4), c.JP2 ? std::string("\0\0\0\x0C", 4) : std::string("\xFF\x4F\xFF\x51"));
    const std::string coded = dir + (c.JP2 ? "ours.jp2" : "ours.j2k");
    WriteAll(coded, data);
    const bool gray = c.Space == ioJ2000_GRAYLEV;
    const std::string out = dir + (gray ? "back.pgm" : "back.ppm");
    ASSERT_EQ(RunTool("/usr/bin/opj_decompress -i " + Quoted(coded) + " -o " + Quoted(out) + " >/dev/null 2>&1").ExitCode, 0);
    const std::string back = NetpbmSamples(ReadAll(out), gray ? 1 : 3);
    std::string expected;
    if (gray) {
      // The expected gray comes from the bitmap's own conversion, so that lossless data can be
      // compared byte for byte.
      TIEBitmap grayPicture;
      grayPicture.Allocate(kW, kH, ie8g);
      grayPicture.CopyAndConvertFormat(picture);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) expected += static_cast<char>(grayPicture.GetPixel8(x, y));
    } else {
      expected = NetpbmSamples(Netpbm(3), 3);
    }
    // Rates 0 and 1 both mean lossless, so the samples must come back unchanged.
    if (c.Rate == 1 || c.Rate == 0) {
      EXPECT_EQ(back, expected);
    } else {  // the size asked for, and a picture near the original
      // A quarter of the 8241 raw bytes with a tenth to spare is 2266. The check after it wants
      // some difference, to show that the data really are lossy.
      EXPECT_LE(data.size(), expected.size() * c.Rate * 1.1);
      EXPECT_GT(MaxDifference(back, expected), 0);
      EXPECT_LE(MeanDifference(back, expected), 20);  // opj_compress -r 4 -I: 17.6
    }
    EXPECT_LE(MaxDifference(TRead(data, false, c.JP2).Samples(), back), 1);  // and we read what it reads
  }
}

// 1-bit and 16-bit gray go out as one component of their depth and come back so.
TEST(J2K, OneAndSixteenBitGrayRoundTrip)
{
  TIEBitmap bits;
  bits.Allocate(kW, kH, ie1g);
  TIEBitmap wide;
  wide.Allocate(kW, kH, ie16g);
  // The 16-bit samples reach 66 * 900 + 40 * 13 = 59920, which fits without wrapping, so the check
  // below can compare against the plain formula.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      bits.SetPixel1g(x, y, (x + y) % 3 == 0);
      wide.SetPixel16g(x, y, static_cast<std::uint16_t>(x * 900 + y * 13));
    }
  TIOParams params;
  params.J2000_Rate = 1;
  TRead oneBit(Written(bits, params, true));
  ASSERT_EQ(oneBit.bitmap.PixelFormat(), ie1g);
  EXPECT_EQ(oneBit.params.BitsPerSample, 1);
  TRead sixteen(Written(wide, params, false), false, false);
  EXPECT_EQ(sixteen.bitmap.PixelFormat(), ie8g);  // without NativePixelFormat
  EXPECT_EQ(sixteen.params.BitsPerSample, 16);
  // TRead makes its own parameters and reads at once, which leaves no moment to set
  // NativePixelFormat, so this read is done by hand.
  TIEBitmap native;
  TIOParams nativeParams;
  nativeParams.NativePixelFormat = true;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  qvx::TMemoryStream stream{Written(wide, params, false)};
  J2KReadStream(stream, native, nativeParams, rec, false);
  ASSERT_EQ(native.PixelFormat(), ie16g);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      EXPECT_EQ(oneBit.bitmap.GetPixel1g(x, y), (x + y) % 3 == 0);
      EXPECT_EQ(native.GetPixel16g(x, y), x * 900 + y * 13);
    }
}

// Preview reads the header only; either reader takes either form.
TEST(J2K, PreviewFillsTheParametersWithoutPixels)
{
  TPicture picture;
  TIOParams params;
  // A bare code stream is handed to the JP2 reader, so this also covers a reader meeting the other
  // form.
  TRead preview(Written(picture, params, false), true, true);
  EXPECT_FALSE(preview.aborting);
  EXPECT_TRUE(preview.bitmap.IsEmpty());
  EXPECT_EQ(preview.params.Width, kW);
  EXPECT_EQ(preview.params.Height, kH);
  EXPECT_EQ(preview.params.SamplesPerPixel, 3);
  EXPECT_EQ(preview.params.BitsPerSample, 8);
}

TEST(J2K, TheRegistryReadsAndWritesBothForms)
{
  RegisterBuiltinFileFormats();
  for (const char16_t* ext : {u"jp2", u"j2k", u"jpc", u"j2c"}) {
    const TIEFileFormatInfo* info = FindFileFormatByExtension(ext);
    ASSERT_NE(info, nullptr);
    // The string_view makes this a comparison of text; two char16_t pointers would compare
    // addresses.
    EXPECT_EQ(info->ReadFunction, ext == std::u16string_view(u"jp2") ? JP2ReadStream : J2KReadStream);
    EXPECT_EQ(info->WriteFunction, ext == std::u16string_view(u"jp2") ? JP2WriteStream : J2KWriteStream);
  }
  UnregisterAllFileFormats();
}

// Bytes of a code stream's SIZ marker segment: size, tile size, components
// of 8 bits.
std::string Siz(std::uint32_t W, std::uint32_t H, std::uint32_t TileW, std::uint32_t TileH, int Components, int Bits = 8)
{
  auto be = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  // The segment length is 38 plus 3 per component, 47 for three. Then come the capabilities,
  // picture size, picture offset, tile size, tile offset and component count, each high byte
  // first.
  std::string s = "\xFF\x4F\xFF\x51" + be(38 + 3 * static_cast<std::uint32_t>(Components), 2) + be(0, 2) + be(W, 4) +
                  be(H, 4) + be(0, 4) + be(0, 4) + be(TileW, 4) + be(TileH, 4) + be(0, 4) + be(0, 4) +
                  be(static_cast<std::uint32_t>(Components), 2);
  // Depth is stored less one, so 8 bits give 7; the two ones mean no subsampling.
  for (int c = 0; c < Components; ++c) s += std::string{static_cast<char>(Bits - 1), '\x01', '\x01'};
  return s;
}

// Hostile headers end with the aborting flag before anything is sized; a
// code stream cut short fails too.
TEST(J2K, HostileHeadersFailCleanly)
{
  TPicture picture;
  TIOParams params;
  params.J2000_Rate = 1;
  const std::string good = Written(picture, params, false);
  const std::string goodJP2 = Written(picture, params, true);
  const std::string pad(4096, '\0');
  // With three components the start marker and SIZ take 51 bytes: a cut at 30 falls inside them,
  // one at 60 in the headers that follow.
  struct TCase {
    const char* Name;
    std::string Data;
    bool HeaderIntact = false;  // a preview still reads it
  } cases[] = {
      {"huge sides", Siz(100000, 100000, 100000, 100000, 3) + pad},
      {"beyond what the data describe", Siz(8000, 8000, 8000, 8000, 1) + pad},
      {"a tile a pixel", Siz(2000, 1000, 1, 1, 1) + pad},
      {"five components", Siz(16, 16, 16, 16, 5) + pad},
      {"32-bit samples", Siz(16, 16, 16, 16, 1, 32) + pad},
      {"zero tile width", Siz(16, 16, 0, 16, 1) + pad},
      {"header cut", good.substr(0, 30)},
      {"main header cut", good.substr(0, 60)},
      {"tile data cut in half", good.substr(0, good.size() / 2), true},
      {"tile data cut before its end", good.substr(0, good.size() - 3), true},
      {"not JPEG 2000", std::string("GIF89a") + pad},
      {"JP2 without code stream", goodJP2.substr(0, 40)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (bool preview : {false, true}) {
      // With the main header whole a preview has no reason to fail, so only the full read is
      // tried.
      if (preview && c.HeaderIntact) continue;
      TRead read(c.Data, preview);
      EXPECT_TRUE(read.aborting);
      // Holds for the cut tile data too: a failed decode leaves no partial picture.
      EXPECT_TRUE(read.bitmap.IsEmpty());
    }
  }
}

TEST(J2K, JPXSamplesInterleaveTheComponents)
{
  TPicture picture;
  TIOParams params;
  params.J2000_Rate = 1;
  std::string samples;
  int w = 0, h = 0, n = 0;
  ASSERT_TRUE(DecodeJPEG2000Samples(Written(picture, params, true), samples, w, h, n));
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(samples, NetpbmSamples(Netpbm(3), 3));
  EXPECT_FALSE(DecodeJPEG2000Samples(Siz(100000, 100000, 100000, 100000, 3), samples, w, h, n));
  // A failed call leaves w at the value of the good one before it.
  EXPECT_EQ(w, kW);
}

}  // namespace
}  // namespace imaging
