#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "html/fonts/htBitmapData.h"
#include "html/image/htGIF.h"
#include "html/image/htImageCodec.h"
#include "html/image/htJPEG.h"
#include "html/image/htPNG.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using qvx::testing::FixturePath;

TBytes Fixture(const std::string& name)
{
  std::ifstream file(FixturePath(name.c_str()), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The pixel as ARGB whatever the depth (grey and 24-bit ones opaque).
std::uint32_t ARGB(const THtBitmapData& bitmap, int x, int y)
{
  THtBitmapData wide = bitmap;
  wide.Convertto32();
  return wide.GetPixel(x, y);
}

// Each channel within the tolerance.
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tolerance)
{
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = actual >> shift & 0xFF, e = expected >> shift & 0xFF;
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
  }
  return ::testing::AssertionSuccess();
}

using TReader = bool (*)(const TBytes&, THtBitmapData&);

struct TSample {
  int X, Y;
  std::uint32_t Colour;
};

struct TFixtureCase {
  const char* File;
  TReader Read;
  int Width, Height, Bits;
  int Tolerance;
  std::vector<TSample> Samples;
};

// The pictures of tests/fixtures/image (make_images.py) decode to their size,
// depth and colours: palettes of every depth expanded, transparent colours at
// alpha 0, CMYK through the colour conversion.
TEST(HtImageCodecTest, FixturesDecodeToTheirSizeDepthAndPixels)
{
  const TFixtureCase cases[] = {
      {"image/png/rgb.png", ReadPNG, 16, 8, 24, 0, {{0, 0, 0xFFFF0000}, {15, 7, 0xFF0000FF}}},
      {"image/png/rgba.png", ReadPNG, 16, 8, 32, 0, {{0, 0, 0xFFFF0000}, {15, 0, 0x40008000}}},
      {"image/png/grey-alpha.png", ReadPNG, 16, 8, 32, 0, {{0, 0, 0xFFC8C8C8}, {15, 0, 0x00323232}}},
      {"image/png/grey16.png", ReadPNG, 16, 8, 8, 0, {{0, 0, 0xFF121212}, {15, 0, 0xFFFEFEFE}}},
      {"image/png/palette1.png", ReadPNG, 16, 8, 32, 0, {{0, 0, 0xFF000000}, {4, 0, 0xFFFFFF00}}},
      {"image/png/palette4.png",
       ReadPNG,
       16,
       8,
       32,
       0,
       {{0, 0, 0xFFFF0000}, {4, 1, 0xFF00FF00}, {8, 2, 0xFF0000FF}, {12, 3, 0xFF0A141E}}},
      {"image/png/palette8.png", ReadPNG, 16, 8, 32, 0, {{0, 0, 0xFF00FF07}, {4, 0, 0xFF20DF07}, {12, 7, 0xFF609F07}}},
      {"image/jpeg/grey.jpg", ReadJPEG, 16, 16, 8, 3, {{2, 8, 0xFF282828}, {13, 8, 0xFFDCDCDC}}},
      {"image/jpeg/rgb.jpg", ReadJPEG, 16, 16, 24, 12, {{2, 8, 0xFFFF0000}, {13, 8, 0xFF0000FF}}},
      {"image/jpeg/cmyk.jpg", ReadJPEG, 16, 16, 32, 6, {{2, 8, 0xFF00ADEF}, {13, 8, 0xFFFFFFFF}}},
      {"image/gif/transparent.gif",
       ReadGIF,
       16,
       8,
       32,
       0,
       {{0, 0, 0xFFFF0000}, {4, 0, 0x00000000}, {8, 0, 0xFF0000FF}, {12, 7, 0xFFFF0000}}},
  };
  for (const TFixtureCase& c : cases) {
    THtBitmapData bitmap;
    ASSERT_TRUE(c.Read(Fixture(c.File), bitmap)) << c.File;
    EXPECT_EQ(bitmap.Width(), c.Width) << c.File;
    EXPECT_EQ(bitmap.Height(), c.Height) << c.File;
    EXPECT_EQ(bitmap.PixelBits(), c.Bits) << c.File;
    for (const TSample& s : c.Samples)
      EXPECT_TRUE(Near(ARGB(bitmap, s.X, s.Y), s.Colour, c.Tolerance)) << c.File << " at " << s.X << "," << s.Y;
  }
}

// A small bitmap of the depth with distinct pixels.
THtBitmapData Pattern(int bits)
{
  THtBitmapData bitmap(7, 5, bits);
  for (std::size_t i = 0; i < bitmap.Data().size(); ++i) bitmap.Data()[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bitmap;
}

class HtImageCodecFiles : public qvx::testing::TTempFolderTest {};

// PNG output passes pngcheck and reads back to the same pixels; 1-bit data
// is written as colour; a depth without an encoding is refused.
TEST_F(HtImageCodecFiles, WrittenPNGPassesPngcheckAndReadsBackEqual)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/pngcheck"), "pngcheck");
  for (const int bits : {8, 24, 32, 1}) {
    const THtBitmapData bitmap = Pattern(bits);
    TBytes png;
    ASSERT_TRUE(WritePNG(bitmap, png)) << bits;
    const std::string path = PathOf("out.png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    const auto check = qvx::testing::RunTool("/usr/bin/pngcheck " + qvx::testing::Quoted(path) + " 2>&1");
    EXPECT_EQ(check.ExitCode, 0) << bits << ": " << check.Output;
    THtBitmapData back;
    ASSERT_TRUE(ReadPNG(png, back)) << bits;
    THtBitmapData expected = bitmap;
    if (bits == 1) expected.Convertto32();
    EXPECT_EQ(back.PixelBits(), expected.PixelBits()) << bits;
    const auto rowBytes = static_cast<std::size_t>(expected.Width() * expected.PixelBytes());
    for (int y = 0; y < expected.Height(); ++y)
      EXPECT_TRUE(std::equal(back.GetScanLine(y), back.GetScanLine(y) + rowBytes, expected.GetScanLine(y)))
          << bits << " row " << y;
  }
  TBytes untouched{1, 2, 3};
  EXPECT_FALSE(WritePNG(THtBitmapData(4, 4, 12), untouched));
  EXPECT_FALSE(WriteJPEG(THtBitmapData(4, 4, 12), 75, untouched));
  EXPECT_EQ(untouched, (TBytes{1, 2, 3}));
}

// JPEG keeps grey pictures grey and colour ones in colour; the quality is applied.
TEST(HtImageCodecTest, WrittenJPEGReadsBackNearItsPixels)
{
  THtBitmapData halves(16, 8, 24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) halves.SetPixel(x, y, x < 8 ? 0xFF0000 : 0x0000FF);
  TBytes best, worst;
  ASSERT_TRUE(WriteJPEG(halves, 95, best));
  ASSERT_TRUE(WriteJPEG(halves, 10, worst));
  EXPECT_LT(worst.size(), best.size());
  THtBitmapData back;
  ASSERT_TRUE(ReadJPEG(best, back));
  EXPECT_EQ(back.PixelBits(), 24);
  EXPECT_TRUE(Near(ARGB(back, 1, 1), 0xFFFF0000, 16));
  EXPECT_TRUE(Near(ARGB(back, 14, 6), 0xFF0000FF, 16));
  TBytes grey;
  ASSERT_TRUE(WriteJPEG(Pattern(8), 90, grey));
  ASSERT_TRUE(ReadJPEG(grey, back));
  EXPECT_EQ(back.PixelBits(), 8);
}

// Damaged, cut and oversized pictures answer false and leave the bitmap as
// it was. The oversized ones are refused from their headers: decoding them
// would size buffers of 134 MB (PNG) and 3.6 GB (GIF).
TEST(HtImageCodecTest, DamagedCutAndOversizedPicturesAnswerFalse)
{
  const std::pair<const char*, TReader> cases[] = {
      {"regress/png/cut-in-pixels.png", ReadPNG},         {"regress/png/bad-header-crc.png", ReadPNG},
      {"regress/png/over-cap-16385x8192.png", ReadPNG},    {"regress/jpeg/cut-in-scan.jpg", ReadJPEG},
      {"regress/jpeg/declares-16384-square.jpg", ReadJPEG}, {"regress/gif/cut-in-pixels.gif", ReadGIF},
      {"regress/gif/screen-30000-square.gif", ReadGIF},
  };
  for (const auto& [file, read] : cases) {
    THtBitmapData bitmap(2, 2, 8);
    EXPECT_FALSE(read(Fixture(file), bitmap)) << file;
    EXPECT_EQ(bitmap.Width(), 2) << file;
  }
  for (const TReader read : {ReadPNG, ReadJPEG, ReadGIF}) {
    THtBitmapData bitmap;
    EXPECT_FALSE(read(TBytes{}, bitmap));
    EXPECT_FALSE(read(TBytes{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xD8, 0x89}, bitmap));
  }
}

// Every prefix of each fixture decodes or answers false, never more.
TEST(HtImageCodecTest, EveryCutOfAPictureIsReadSafely)
{
  const std::pair<const char*, TReader> cases[] = {
      {"image/png/palette4.png", ReadPNG}, {"image/jpeg/rgb.jpg", ReadJPEG}, {"image/gif/transparent.gif", ReadGIF}};
  for (const auto& [file, read] : cases) {
    const TBytes whole = Fixture(file);
    for (std::size_t length = 0; length < whole.size(); ++length) {
      THtBitmapData bitmap;
      if (read(TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)), bitmap)) {
        EXPECT_GT(bitmap.Width(), 0) << file << " cut at " << length;
      }
    }
  }
}

}  // namespace
}  // namespace html
