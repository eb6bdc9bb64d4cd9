#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "imaging/ieTGA.h"
#include "Common/xUnicode.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

std::string Header(int Type, int Depth, int Width, int Height, int Descriptor, int MapLength = 0, int MapBits = 0,
                   int MapFirst = 0)
{
  std::string h(18, '\0');
  h[1] = MapLength ? 1 : 0;
  h[2] = static_cast<char>(Type);
  h[3] = static_cast<char>(MapFirst), h[4] = static_cast<char>(MapFirst >> 8);
  h[5] = static_cast<char>(MapLength), h[6] = static_cast<char>(MapLength >> 8);
  h[7] = static_cast<char>(MapBits);
  h[12] = static_cast<char>(Width), h[13] = static_cast<char>(Width >> 8);
  h[14] = static_cast<char>(Height), h[15] = static_cast<char>(Height >> 8);
  h[16] = static_cast<char>(Depth);
  h[17] = static_cast<char>(Descriptor);
  return h;
}

struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  std::unique_ptr<TIEMask> mask;
  bool aborting = false;

  explicit TRead(const std::string& Data, std::int64_t At = 0)
  {
    qvx::TMemoryStream stream{Data};
    stream.SetPosition(At);
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    TGAReadStream(stream, bitmap, params, rec, false, mask, false);
  }
  // Red, green, blue bytes, top row first.
  std::string RGB()
  {
    std::string out;
    for (const TRGB& c : Pixels()) out += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    return out;
  }
  std::vector<TRGB> Pixels() const
  {
    std::vector<TRGB> out;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) out.push_back(const_cast<TIEBitmap&>(bitmap).GetPixels(x, y));
    return out;
  }
};

std::string Written(TIEBitmap& Bitmap, TIOParams& Params, TIEMask* Mask = nullptr, std::int64_t At = 0)
{
  qvx::TMemoryStream stream{std::string(static_cast<std::size_t>(At), 'x')};
  stream.SetPosition(At);
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  TGAWriteStream(stream, Bitmap, Params, rec, Mask);
  EXPECT_FALSE(aborting);
  stream.SetPosition(0);
  const qvx::RawByteString bytes = stream.ReadRest();
  return {bytes.begin(), bytes.end()};
}

// 2 x 2 pixels, B,G,R, top row first: (1,2,3) (4,5,6) / (7,8,9) (10,11,12).
const std::string kTop = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C";
const std::string kBottom = "\x07\x08\x09\x0A\x0B\x0C\x01\x02\x03\x04\x05\x06";

TEST(TGARead, RowOrdersAndRunLengthPacketsLoadAlike)
{
  const std::vector<TRGB> expected{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  const std::vector<TRGB> mirrored{{4, 5, 6}, {1, 2, 3}, {10, 11, 12}, {7, 8, 9}};
  // One raw packet of three pixels crosses the first row's end; the last is a run.
  const std::string packets = std::string("\x02", 1) + kTop.substr(0, 9) + "\x80" + kTop.substr(9);
  struct TCase {
    std::string name, data;
    std::vector<TRGB> pixels;
  } cases[] = {
      {"bottom-up", Header(2, 24, 2, 2, 0) + kBottom, expected},
      {"top-down", Header(2, 24, 2, 2, 0x20) + kTop, expected},
      {"top-down mirrored", Header(2, 24, 2, 2, 0x30) + kTop, mirrored},
      {"run-length across row ends", Header(10, 24, 2, 2, 0x20) + packets, expected},
  };
  for (const TCase& c : cases) {
    TRead read(c.data);
    EXPECT_FALSE(read.aborting) << c.name;
    EXPECT_EQ(read.Pixels(), c.pixels) << c.name;
  }
}

std::string Fixture(const std::string& Name)
{
  std::ifstream file(qvx::testing::FixturePath(("image/tga/" + Name).c_str()), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(TGARead, EveryFormEqualsPillow)
{
  const struct {
    const char* name;
    bool compressed;
  } cases[] = {{"rgb", false},         {"rgb-rle", true},     {"rgb-top-down", false}, {"rgba-rle", true},
               {"palette", false},     {"palette-rle", true}, {"gray-rle", true},      {"bilevel", false}};
  for (const auto& c : cases) {
    TRead read(Fixture(std::string(c.name) + ".tga"));
    ASSERT_FALSE(read.aborting) << c.name;
    EXPECT_EQ(read.RGB(), Fixture(std::string(c.name) + ".rgb")) << c.name;
    EXPECT_EQ(read.params.TGA_Compressed, c.compressed) << c.name;
  }
  EXPECT_NE(TRead(Fixture("rgba-rle.tga")).mask, nullptr);
}

TEST(TGARead, ColorMapsAndDepths)
{
  struct TCase {
    std::string name, data;
    TRGB pixel;
  } cases[] = {
      {"16-bit 0x7FFF", Header(2, 16, 1, 1, 0) + std::string("\xFF\x7F", 2), {248, 248, 248}},
      {"15-bit map", Header(1, 8, 1, 1, 0, 1, 15) + std::string("\x1F\x00", 2) + std::string(1, '\0'), {248, 0, 0}},
      {"24-bit map from 1", Header(1, 8, 1, 1, 0, 1, 24, 1) + "\x0A\x0B\x0C" + "\x01", {10, 11, 12}},
      {"gray without map", Header(3, 8, 1, 1, 0) + "\x40", {64, 64, 64}},
      {"default entry", Header(1, 8, 1, 1, 0, 1, 24, 0) + "\x0A\x0B\x0C" + "\xFF", {252, 252, 252}},
      {"4-bit high nibble first", Header(1, 4, 2, 1, 0, 2, 24) + "\x01\x02\x03\x04\x05\x06" + "\x10", {4, 5, 6}},
  };
  for (const TCase& c : cases) {
    TRead read(c.data);
    ASSERT_FALSE(read.aborting) << c.name;
    EXPECT_EQ(read.bitmap.GetPixels(0, 0), c.pixel) << c.name;
  }
}

TEST(TGARead, AlphaMaskOnlyWhenSomethingShows)
{
  TRead clear(Header(2, 32, 2, 1, 0x28) + std::string(8, '\0'));
  EXPECT_FALSE(clear.aborting);
  EXPECT_EQ(clear.mask, nullptr);
  TRead some(Header(2, 32, 2, 1, 0x28) + std::string("\x01\x02\x03\x00\x04\x05\x06\x80", 8));
  ASSERT_NE(some.mask, nullptr);
  EXPECT_EQ(some.mask->GetPixel(0, 0), 0);
  EXPECT_EQ(some.mask->GetPixel(1, 0), 128);
  TRead mirrored(Header(2, 32, 2, 1, 0x38) + std::string("\x01\x02\x03\x00\x04\x05\x06\x80", 8));
  ASSERT_NE(mirrored.mask, nullptr);
  EXPECT_EQ(mirrored.mask->GetPixel(0, 0), 128);
  EXPECT_EQ(mirrored.bitmap.GetPixels(0, 0), (TRGB{4, 5, 6}));
}

TEST(TGARead, NoFooterGivesTheDefaults)
{
  TRead read(Header(2, 24, 2, 2, 0) + kBottom);
  EXPECT_DOUBLE_EQ(read.params.TGA_Gamma, 2.2);
  EXPECT_DOUBLE_EQ(read.params.TGA_AspectRatio, 1);
  EXPECT_EQ(read.params.TGA_Author, "");
  EXPECT_NEAR(read.params.TGA_Date, std::floor(static_cast<double>(std::time(nullptr)) / 86400.0) + 25569.0, 1);
}

TEST(TGARead, HostileHeadersAndShortData)
{
  struct TCase {
    std::string name, data;
    bool aborting;
  } cases[] = {
      {"image type 4", Header(4, 24, 1, 1, 0) + "abc", true},
      {"depth 12", Header(2, 12, 1, 1, 0) + "abc", true},
      {"zero width", Header(2, 24, 0, 1, 0), true},
      {"map entries of 8 bits", Header(1, 8, 1, 1, 0, 4, 8) + "abcd\x01", true},
      {"beyond the decode limit", Header(2, 24, 65535, 65535, 0), true},
      {"map longer than the file", Header(1, 8, 1, 1, 0, 65535, 32, 65535), false},
      {"run past the image and the data", Header(10, 24, 2, 2, 0) + "\xFF\x01\x02\x03", false},
      {"raw packet longer than the data", Header(10, 8, 3, 3, 0) + "\x7F\x01", false},
      {"pixels shorter than the rows", Header(2, 32, 4, 4, 0) + "\x01\x02", false},
  };
  for (const TCase& c : cases) {
    TRead read(c.data);
    EXPECT_EQ(read.aborting, c.aborting) << c.name;
    if (!c.aborting) {
      EXPECT_FALSE(read.bitmap.IsEmpty()) << c.name;
    }
  }
}

void Fill(TIEBitmap& b, int Width, int Height, const std::vector<TRGB>& Pixels)
{
  b.Allocate(Width, Height, ie24RGB);
  for (int i = 0; i < Width * Height; ++i) b.SetPixels(i % Width, i / Width, Pixels[static_cast<std::size_t>(i)]);
}

TEST(TGAWrite, RunLengthRowOfIndexes)
{
  TIEBitmap b;
  Fill(b, 5, 1, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}});
  TIOParams p;
  p.SamplesPerPixel = 1, p.BitsPerSample = 8, p.TGA_Compressed = true, p.TGA_GrayLevel = true;
  const std::string file = Written(b, p);
  EXPECT_EQ(file[2], 11);
  EXPECT_EQ(file.substr(19, 5), std::string("\x01\x01\x02\x82\x03", 5));
}

TEST(TGAWrite, RoundTripsEveryDepthAndTheExtensionArea)
{
  // Gray pictures quantize to a gray ramp: the indexed cases take colours.
  const std::vector<TRGB> colours{{0, 0, 255}, {0, 255, 0}, {0, 255, 0}, {255, 0, 0}};
  const std::vector<TRGB> bilevel{{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}};
  struct TCase {
    int samples, bits;
    bool compressed;
    int depth;
    const std::vector<TRGB>& pixels;
  } cases[] = {{3, 8, true, 24, colours},
               {3, 8, false, 24, colours},
               {1, 8, true, 8, colours},
               {1, 4, false, 4, colours},
               {1, 1, false, 1, bilevel}};
  for (const TCase& c : cases) {
    const std::vector<TRGB>& pixels = c.pixels;
    TIEBitmap b;
    Fill(b, 2, 2, pixels);
    TIOParams p;
    p.SamplesPerPixel = c.samples, p.BitsPerSample = c.bits, p.TGA_Compressed = c.compressed;
    p.TGA_Author = "Ann", p.TGA_AspectRatio = 1.5, p.TGA_Gamma = 2.2, p.TGA_Background = TRGB{3, 2, 1};
    p.TGA_Date = qvx::EncodeDateTime(2024, 2, 29, 13, 14, 15, 0);
    const std::string file = Written(b, p, nullptr, 1000);
    TRead read(file, 1000);
    ASSERT_FALSE(read.aborting) << c.depth;
    EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(file[1000 + 16])), c.depth);
    EXPECT_EQ(read.Pixels(), pixels) << "depth " << c.depth;
    EXPECT_EQ(read.params.TGA_Author, "Ann");
    EXPECT_DOUBLE_EQ(read.params.TGA_AspectRatio, 1.5);
    EXPECT_DOUBLE_EQ(read.params.TGA_Gamma, 2.2);
    EXPECT_EQ(read.params.TGA_Background, (TRGB{3, 2, 1}));
    EXPECT_DOUBLE_EQ(read.params.TGA_Date, p.TGA_Date);
    const std::size_t footer = file.size() - 26, ext = footer - 495;
    const std::uint32_t offset = static_cast<std::uint8_t>(file[footer]) | static_cast<std::uint8_t>(file[footer + 1]) << 8;
    EXPECT_EQ(offset + 1000, ext);
    EXPECT_EQ(file.substr(ext + 474, 8), std::string("\x98\x3A\x10\x27\xF0\x55\x10\x27", 8));
  }
}

TEST(TGAWrite, AlphaMaskGivesThirtyTwoBits)
{
  TIEBitmap b;
  Fill(b, 2, 1, {{1, 2, 3}, {4, 5, 6}});
  TIEMask mask;
  mask.AllocateBits(2, 1, 8);
  mask.SetPixel(0, 0, 0);
  mask.SetPixel(1, 0, 200);
  TIOParams p;
  const std::string file = Written(b, p, &mask);
  EXPECT_EQ(file[16], 32);
  EXPECT_EQ(file[17], 0x28);
  TRead read(file);
  ASSERT_NE(read.mask, nullptr);
  EXPECT_EQ(read.mask->GetPixel(1, 0), 200);
  EXPECT_EQ(read.bitmap.GetPixels(1, 0), (TRGB{4, 5, 6}));
}

TEST(TGAWrite, PillowReadsWhatWeWrite)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3") &&
                    qvx::testing::RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0,
                "python3-pil");
  qvx::testing::TempFolder folder;
  const struct {
    int samples, bits;
    bool compressed, gray;
  } cases[] = {{1, 1, false, false}, {1, 8, true, false}, {1, 8, false, true}, {1, 8, true, true}, {3, 8, true, false}};
  for (const auto& c : cases) {
    TIEBitmap b;
    Fill(b, 7, 3, {{0, 0, 255}, {0, 0, 255}, {0, 0, 255}, {9, 8, 7}, {0, 255, 0}, {0, 255, 0}, {1, 2, 3},
                   {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                   {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {9, 9, 9}});
    TIOParams p;
    p.SamplesPerPixel = c.samples, p.BitsPerSample = c.bits, p.TGA_Compressed = c.compressed, p.TGA_GrayLevel = c.gray;
    const std::string file = Written(b, p);
    const std::string path = qvx::StringToUtf8(folder / u"out.tga");
    std::ofstream(path, std::ios::binary) << file;
    const qvx::testing::TToolResult pillow = qvx::testing::RunTool(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; sys.stdout.buffer.write(Image.open(sys.argv[1])"
        ".convert(\"RGB\").tobytes())' " +
        qvx::testing::Quoted(path));
    EXPECT_EQ(pillow.Output, TRead(file).RGB()) << c.bits << " " << c.compressed << " " << c.gray;
  }
}

}  // namespace
}  // namespace imaging
