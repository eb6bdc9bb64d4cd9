#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Common/xByteOrder.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "imaging/ieBMP.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using qvx::testing::FixturePath;

std::string Bytes(const std::string& Name)
{
  std::ifstream file(FixturePath(("image/bmp/" + Name).c_str()), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  std::unique_ptr<TIEMask> mask;
  bool aborting = false;

  explicit TRead(const std::string& Data, bool Native = false, bool Preview = false, bool NoFileHeader = false)
  {
    params.NativePixelFormat = Native;
    qvx::TMemoryStream stream{Data};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    BMPReadStream(stream, bitmap, 0, params, rec, Preview, NoFileHeader, mask, false);
  }
  // Rows of red, green, blue, top first: the form of the .rgb references.
  std::string RGB()
  {
    std::string out;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const TRGB c = bitmap.GetPixels(x, y);
        out += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
      }
    return out;
  }
};

// 5- and 6-bit channels are not widened (31 gives 248), where Pillow fills the low bits.
std::string TopBits(std::string Rgb, int GreenBits)
{
  for (std::size_t i = 0; i < Rgb.size(); ++i) {
    const int bits = i % 3 == 1 ? GreenBits : 5;
    Rgb[i] = static_cast<char>(static_cast<std::uint8_t>(Rgb[i]) & (0xFF << (8 - bits)));
  }
  return Rgb;
}

TEST(BMPRead, EveryFormEqualsPillow)
{
  const struct {
    const char* name;
    TIOBMPVersion version;
    TIOBMPCompression compression;
    int bitsPerSample, samples;
  } cases[] = {
      {"bits1", ioBMP_BM3, ioBMP_UNCOMPRESSED, 1, 1},
      {"bits1-white-black", ioBMP_BM3, ioBMP_UNCOMPRESSED, 1, 1},
      {"bits4", ioBMP_BM3, ioBMP_UNCOMPRESSED, 4, 1},
      {"bits8", ioBMP_BM3, ioBMP_UNCOMPRESSED, 8, 1},
      {"rle4", ioBMP_BM3, ioBMP_RLE, 4, 1},
      {"rle8", ioBMP_BM3, ioBMP_RLE, 8, 1},
      {"rle8-delta", ioBMP_BM3, ioBMP_RLE, 8, 1},
      {"bits24", ioBMP_BM3, ioBMP_UNCOMPRESSED, 8, 3},
      {"bits32-top-down-alpha", ioBMP_BM3, ioBMP_UNCOMPRESSED, 8, 4},
      {"os2", ioBMP_BMOS2V1, ioBMP_UNCOMPRESSED, 8, 1},
      {"header56", ioBMP_BM, ioBMP_UNCOMPRESSED, 8, 1},
  };
  for (const auto& c : cases) {
    for (const bool native : {false, true}) {
      TRead read(Bytes(std::string(c.name) + ".bmp"), native);
      SCOPED_TRACE(std::string(c.name) + (native ? " native" : ""));
      EXPECT_FALSE(read.aborting);
      EXPECT_EQ(read.RGB(), Bytes(std::string(c.name) + ".rgb"));
      EXPECT_EQ(read.params.BMP_Version, c.version);
      EXPECT_EQ(read.params.BMP_Compression, c.compression);
      EXPECT_EQ(read.params.BitsPerSample, c.bitsPerSample);
      EXPECT_EQ(read.params.SamplesPerPixel, c.samples);
      EXPECT_EQ(read.params.Width, 7);
      EXPECT_EQ(read.params.Height, 5);
    }
  }
  EXPECT_EQ(TRead(Bytes("bits8.bmp")).params.DpiX(), 72);  // 2835 pixels per metre
  EXPECT_EQ(TRead(Bytes("bits8.bmp"), true).bitmap.PixelFormat(), ie8p);
  EXPECT_EQ(TRead(Bytes("bits1.bmp")).bitmap.PixelFormat(), ie1g);
}

TEST(BMPRead, SixteenBitsKeepTheTopBitsOfEachChannel)
{
  EXPECT_EQ(TRead(Bytes("bits16-555.bmp")).RGB(), TopBits(Bytes("bits16-555.rgb"), 5));
  EXPECT_EQ(TRead(Bytes("bits16-565.bmp")).RGB(), TopBits(Bytes("bits16-565.rgb"), 6));
  // White (31, 31, 31) gives 248 in every channel.
  EXPECT_EQ(TRead(Bytes("bits16-555.bmp")).bitmap.GetPixels(1, 0), (TRGB{248, 248, 248}));
}

// The 5-6-5 file with other masks in place of its own.
std::string WithMasks(std::uint32_t Red, std::uint32_t Green, std::uint32_t Blue)
{
  std::string data = Bytes("bits16-565.bmp");
  qvx::SetLE32(data.data() + 54, Red);
  qvx::SetLE32(data.data() + 58, Green);
  qvx::SetLE32(data.data() + 62, Blue);
  return data;
}

TEST(BMPRead, WideAndEmptyMasksGiveTheirTopBitsOrZero)
{
  // Pixel (1, 0) is white: 0xFFFF. A 12-bit red mask keeps its top 8 bits, an
  // empty green mask gives 0, a 1-bit blue mask gives 128.
  TRead read(WithMasks(0xFFF0, 0, 0x0001));
  EXPECT_FALSE(read.aborting);
  EXPECT_EQ(read.bitmap.GetPixels(1, 0), (TRGB{128, 0, 255}));
}

TEST(BMPRead, AlphaOnItsOwnRowAndUniformAlphaGivesNoMask)
{
  TRead read(Bytes("bits32-top-down-alpha.bmp"));
  ASSERT_TRUE(read.mask);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(read.mask->GetPixel(3, y), 40 * y + 10) << y;
  for (const char alpha : {'\0', '\xFF'}) {
    std::string data = Bytes("bits32-top-down-alpha.bmp");
    for (std::size_t i = 54 + 3; i < data.size(); i += 4) data[i] = alpha;
    EXPECT_FALSE(TRead(data).mask) << int(alpha);
  }
}

TEST(BMPRead, ZeroSidesPreviewAndResourceHeader)
{
  for (const std::size_t field : {18u, 22u}) {  // width, height
    std::string data = Bytes("bits24.bmp");
    qvx::SetLE32(data.data() + field, 0);
    TRead read(data);
    EXPECT_FALSE(read.aborting);
    EXPECT_TRUE(read.bitmap.IsEmpty());
  }
  TRead preview(Bytes("bits24.bmp"), false, true);
  EXPECT_TRUE(preview.bitmap.IsEmpty());
  EXPECT_EQ(preview.params.Width, 7);
  // A resource bitmap starts at its info header; its pixels follow the palette.
  TRead resource(Bytes("bits8.bmp").substr(14), false, false, true);
  EXPECT_EQ(resource.RGB(), Bytes("bits8.rgb"));
}

TEST(BMPRead, HostileFilesStayInsideTheirBuffers)
{
  const std::string rle8 = Bytes("rle8-delta.bmp");
  const std::size_t pixels = 14 + 40 + 1024;
  struct TCase {
    const char* what;
    std::string data;
    bool aborts;
  };
  std::vector<TCase> cases;
  const auto patched = [](std::string d, std::size_t at, std::uint32_t v) {
    qvx::SetLE32(d.data() + at, v);
    return d;
  };
  cases.push_back({"no BM", "XX" + Bytes("bits24.bmp").substr(2), true});
  cases.push_back({"negative width", patched(Bytes("bits24.bmp"), 18, 0xFFFFFFF0u), true});
  cases.push_back({"above the decode limit", patched(patched(Bytes("bits24.bmp"), 18, 1u << 14), 22, 1u << 14), true});
  cases.push_back({"height -2^31", patched(Bytes("bits24.bmp"), 22, 0x80000000u), true});
  cases.push_back({"header size 2^32 - 1", patched(Bytes("bits24.bmp"), 14, 0xFFFFFFFFu), false});
  cases.push_back({"palette past the file", patched(Bytes("bits8.bmp").substr(0, 100), 46, 256), false});
  cases.push_back({"pixels past the file", Bytes("bits24.bmp").substr(0, 70), false});
  cases.push_back({"RLE size past the file", patched(patched(rle8, 2, 0), 34, 0x7FFFFFFF), false});
  // Deltas and runs that leave the picture, a literal longer than the data.
  const std::string codes[] = {std::string("\0\2\xFF\xFF\x05\x01", 6), std::string("\xFF\x01\xFF\x02\0\0\xFF\x03", 8),
                               std::string("\0\xFF\x01\x02", 4), std::string("\0\2\x06\0\x09\x01\0\0", 8)};
  for (const std::string& code : codes) cases.push_back({"RLE codes", rle8.substr(0, pixels) + code, false});
  std::string rle4 = Bytes("rle4.bmp");
  const std::size_t rle4Pixels = qvx::GetLE32(rle4.data() + 10);
  cases.push_back({"RLE4 run past the row", rle4.substr(0, rle4Pixels) + std::string("\xFF\x12\0\xFF\x34", 5), false});
  for (TCase& c : cases) {
    for (const bool native : {false, true}) {
      TRead read(c.data, native);
      EXPECT_EQ(read.aborting, c.aborts) << c.what;
    }
  }
}

// ---- writer

struct TWritten {
  std::string data;
  bool aborting = false;
};

TWritten Write(TIEBitmap& Bitmap, TIOParams& Params, bool SaveAlpha = false)
{
  qvx::TMemoryStream stream;
  TWritten out;
  TProgressRec rec;
  InitProgressRec(out.aborting, true, rec);
  BMPWriteStream(stream, Bitmap, Params, SaveAlpha, rec);
  stream.SetPosition(0);
  const qvx::RawByteString bytes = stream.ReadRest();
  out.data.assign(bytes.begin(), bytes.end());
  return out;
}

std::uint32_t Field32(const std::string& Data, std::size_t At) { return qvx::GetLE32(Data.data() + At); }
std::uint16_t Field16(const std::string& Data, std::size_t At) { return qvx::GetLE16(Data.data() + At); }

// The 7 x 5 picture of the fixtures as a 24-bit buffer.
std::unique_ptr<TIEBitmap> Picture()
{
  TRead read(Bytes("bits24.bmp"));
  return std::make_unique<TIEBitmap>(read.bitmap);
}

TEST(BMPWrite, AlphaIsBlendedOnWhiteUnlessKept)
{
  auto bitmap = Picture();
  bitmap->AlphaChannel().Fill(255.0);
  bitmap->SetAlpha(0, 0, 0);
  TIOParams params;
  params.BitsPerSample = 8, params.SamplesPerPixel = 3;
  const TWritten blended = Write(*bitmap, params);
  ASSERT_FALSE(blended.aborting);
  EXPECT_EQ(Field32(blended.data, 14), 40u);
  EXPECT_EQ(Field16(blended.data, 28), 24);
  EXPECT_EQ(Field32(blended.data, 50), 16777216u);
  EXPECT_EQ(Field32(blended.data, 2), blended.data.size());
  EXPECT_TRUE(bitmap->HasAlphaChannel());  // the caller's buffer is given back
  TRead back(blended.data);
  EXPECT_EQ(back.bitmap.GetPixels(0, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(back.RGB().substr(3), Bytes("bits24.rgb").substr(3));

  const TWritten kept = Write(*bitmap, params, true);
  EXPECT_EQ(Field16(kept.data, 28), 32);
  EXPECT_EQ(Field32(kept.data, 30), 0u);
  EXPECT_EQ(Field32(kept.data, 50), 1u);
  TRead keptBack(kept.data);
  ASSERT_TRUE(keptBack.mask);
  EXPECT_EQ(keptBack.mask->GetPixel(0, 0), 0);
  EXPECT_EQ(keptBack.mask->GetPixel(1, 0), 255);
  EXPECT_EQ(keptBack.RGB(), Bytes("bits24.rgb"));
}

TEST(BMPWrite, EveryFormReadsBackWithItsPixels)
{
  const struct {
    TIOBMPVersion version;
    TIOBMPCompression compression;
    int bitsPerSample, samples;
    int headerSize;
  } cases[] = {
      {ioBMP_BM3, ioBMP_UNCOMPRESSED, 8, 1, 40}, {ioBMP_BM3, ioBMP_RLE, 8, 1, 40},
      {ioBMP_BM3, ioBMP_UNCOMPRESSED, 4, 1, 40}, {ioBMP_BM3, ioBMP_RLE, 4, 1, 40},
      {ioBMP_BMOS2V1, ioBMP_RLE, 8, 1, 12},      {ioBMP_BMOS2V2, ioBMP_UNCOMPRESSED, 8, 3, 64},
      {ioBMP_V5, ioBMP_UNCOMPRESSED, 8, 3, 40},
  };
  auto bitmap = Picture();
  for (const auto& c : cases) {
    TIOParams params;
    params.BMP_Version = c.version, params.BMP_Compression = c.compression;
    params.BitsPerSample = c.bitsPerSample, params.SamplesPerPixel = c.samples;
    const TWritten out = Write(*bitmap, params);
    SCOPED_TRACE(c.headerSize * 100 + c.bitsPerSample * 10 + c.compression);
    ASSERT_FALSE(out.aborting);
    EXPECT_EQ(Field32(out.data, 14), static_cast<std::uint32_t>(c.headerSize));
    EXPECT_EQ(TRead(out.data).RGB(), Bytes("bits24.rgb"));
    if (c.compression == ioBMP_RLE && c.headerSize != 12) EXPECT_EQ(out.data.substr(out.data.size() - 4), std::string("\0\0\0\1", 4));
  }
}

TEST(BMPWrite, TwoColoursGiveOneBitDarkFirst)
{
  TIEBitmap bitmap(9, 2, ie24RGB);
  bitmap.Fill(TRGBA{0, 0, 255, 255});  // red
  bitmap.SetPixels(4, 1, TRGB{255, 255, 255});
  TIOParams params;
  params.BitsPerSample = 1, params.SamplesPerPixel = 1;
  const TWritten out = Write(bitmap, params);
  EXPECT_EQ(Field16(out.data, 28), 1);
  EXPECT_EQ(out.data.substr(54, 8), std::string("\0\0\xFF\0\xFF\xFF\xFF\0", 8));
  ASSERT_EQ(params.ColorMapCount(), 2);
  // The bottom row comes first: its white pixel is bit 4 of its first byte.
  EXPECT_EQ(static_cast<std::uint8_t>(out.data[62]), 0x08);
}

TEST(BMPWrite, RLERowsCodeRunsAndLiterals)
{
  // One row 1, 2, 3, 3, 3, 4, 5, 6 of a palette picture: two single runs,
  // a run of three, then a literal of three with its pad byte.
  TIEBitmap bitmap(8, 1, ie8p);
  const std::uint8_t row[] = {1, 2, 3, 3, 3, 4, 5, 6};
  for (int i = 0; i < 8; ++i) {
    bitmap.SetPalette(i, TRGB{static_cast<std::uint8_t>(i * 30), 0, 0});
    bitmap.ScanLine(0)[i] = row[i];
  }
  bitmap.SetPaletteUsed(8);
  TIOParams params;
  params.BitsPerSample = 8, params.SamplesPerPixel = 1, params.BMP_Compression = ioBMP_RLE;
  const TWritten out = Write(bitmap, params);
  const std::uint32_t offset = Field32(out.data, 10);
  EXPECT_EQ(out.data.substr(offset), std::string("\1\1\1\2\3\3\0\3\4\5\6\0\0\0\0\1", 16));
}

TEST(BMPWrite, PillowReadsWhatWeWrite)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3") &&
                    qvx::testing::RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0,
                "python3-pil");
  qvx::testing::TempFolder folder;
  auto bitmap = Picture();
  const struct {
    int bits, samples;
    TIOBMPCompression compression;
  } cases[] = {{1, 1, ioBMP_UNCOMPRESSED}, {4, 1, ioBMP_UNCOMPRESSED}, {8, 1, ioBMP_RLE},
               {8, 1, ioBMP_UNCOMPRESSED}, {8, 3, ioBMP_UNCOMPRESSED}};
  // Not RLE4: Pillow 9.4 drops the last pixel of an odd-length RLE4 literal.
  for (const auto& c : cases) {
    TIOParams params;
    params.BitsPerSample = c.bits, params.SamplesPerPixel = c.samples, params.BMP_Compression = c.compression;
    const TWritten out = Write(*bitmap, params);
    const std::string path = qvx::StringToUtf8(folder / u"out.bmp");
    std::ofstream(path, std::ios::binary) << out.data;
    const qvx::testing::TToolResult pillow = qvx::testing::RunTool(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; sys.stdout.buffer.write(Image.open(sys.argv[1])"
        ".convert(\"RGB\").tobytes())' " +
        qvx::testing::Quoted(path));
    EXPECT_EQ(pillow.Output, TRead(out.data).RGB()) << c.bits << " " << c.compression;
  }
}

}  // namespace
}  // namespace imaging
