#include <gtest/gtest.h>

#include <memory>

#include "html/image/htImage.h"
#include "richtext/RVGrConvert.h"

using namespace richtext;
using html::THtBitmapData;

namespace {

class GraphicConvert : public testing::Test {
protected:
  void SetUp() override { html::THtDocumentConverter::RegisterImageConverter(std::make_shared<html::THtImageConverter>()); }
  void TearDown() override { html::THtDocumentConverter::UnRegisterImageConverter(); }
};

// 2 x 2 ARGB pixels: opaque red, half-transparent blue, transparent green,
// opaque white; without alpha every alpha byte is 0.
THtBitmapData Sample(bool withAlpha = true)
{
  THtBitmapData p(2, 2, 32);
  p.SetPixel(0, 0, withAlpha ? 0xFFFF0000 : 0x00FF0000);
  p.SetPixel(1, 0, withAlpha ? 0x800000FF : 0x000000FF);
  p.SetPixel(0, 1, 0x0000FF00);
  p.SetPixel(1, 1, withAlpha ? 0xFFFFFFFF : 0x00FFFFFF);
  return p;
}

std::uint32_t PixelOf(const TRVGraphic& g, int x, int y)
{
  THtBitmapData p;
  EXPECT_TRUE(DecodeGraphicPixels(g, p));
  return p.GetPixel(x, y);
}

std::string Le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A BMP of the given header fields over the rows, through the model's own file builder.
std::string Bmp(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression, const std::string& colours,
                const std::string& rows)
{
  std::string info = Le32(40) + Le32(static_cast<std::uint32_t>(width)) + Le32(static_cast<std::uint32_t>(height)) +
                     Le32(1u | static_cast<std::uint32_t>(bits) << 16) + Le32(compression) + Le32(0) + Le32(0) + Le32(0) +
                     Le32(static_cast<std::uint32_t>(colours.size() / 4)) + Le32(0);
  return BitmapFileOf(info + colours, rows);
}

}  // namespace

TEST_F(GraphicConvert, BitmapOfPixelsKeepsEveryPixelAndAlpha)
{
  const auto bmp = BitmapFromPixels(Sample());
  ASSERT_TRUE(bmp);
  EXPECT_EQ(GetDataGraphicType(bmp->Bytes), rvgtBitmap);
  EXPECT_EQ(bmp->Width, 2);
  EXPECT_EQ(bmp->Height, 2);
  const std::pair<int, std::uint32_t> cases[] = {{0, 0xFFFF0000}, {1, 0x800000FF}, {2, 0x0000FF00}, {3, 0xFFFFFFFF}};
  for (const auto& [i, argb] : cases) EXPECT_EQ(PixelOf(*bmp, i % 2, i / 2), argb) << i;
}

TEST_F(GraphicConvert, BitmapsOfOtherDepthsAndOrders)
{
  // 24 bits bottom-up: the file's first row is the picture's lowest.
  const std::string rows24 = std::string("\x00\x00\xFF", 3) + std::string(1, '\0') + std::string("\xFF\x00\x00", 3) + std::string(1, '\0');
  TRVGraphic g24;
  g24.Type = rvgtBitmap;
  g24.Bytes = Bmp(1, 2, 24, 0, "", rows24);
  EXPECT_EQ(PixelOf(g24, 0, 0), 0xFF0000FFu);  // top: blue
  EXPECT_EQ(PixelOf(g24, 0, 1), 0xFFFF0000u);  // bottom: red
  // 8 bits through a two-colour palette, top-down.
  TRVGraphic g8;
  g8.Type = rvgtBitmap;
  g8.Bytes = Bmp(2, -1, 8, 0, Le32(0x000000) + Le32(0x00FF00), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(PixelOf(g8, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(PixelOf(g8, 1, 0), 0xFF000000u);
}

TEST_F(GraphicConvert, HostileBitmapsGiveNoPixels)
{
  THtBitmapData p;
  const std::string row(4, '\0');
  const std::string cases[] = {
      Bmp(100000, 100000, 24, 0, "", row),  // over the pixel cap
      Bmp(0, 1, 24, 0, "", row),            // no width
      Bmp(1, 1, 7, 0, "", row),             // no such depth
      Bmp(524352, 64, 32, 0, "", row),      // 33 megapixels claimed by a few bytes
      "BM",
  };
  for (const std::string& bytes : cases) {
    TRVGraphic g;
    g.Type = rvgtBitmap;
    g.Bytes = bytes;
    EXPECT_FALSE(DecodeGraphicPixels(g, p)) << bytes.size();
    EXPECT_EQ(BitmapToPng(g), nullptr);
  }
}

// The BMP reader takes run-length bitmaps, and rows or colours the data does
// not hold stay black.
TEST_F(GraphicConvert, ShortAndRunLengthBitmapsDecode)
{
  const std::string row(4, '\0');
  const struct {
    std::string bytes;
    int width, height;
  } cases[] = {
      {Bmp(4, 4, 24, 0, "", row), 4, 4},
      {Bmp(1, 1, 8, 1, Le32(0) + Le32(0), row), 1, 1},
      {Bmp(1, 1, 8, 0, "", row).erase(54), 1, 1},
      {Bmp(2048, 2048, 32, 0, "", row), 2048, 2048},  // within the allowance of short data
  };
  for (const auto& c : cases) {
    TRVGraphic g;
    g.Type = rvgtBitmap;
    g.Bytes = c.bytes;
    THtBitmapData p;
    ASSERT_TRUE(DecodeGraphicPixels(g, p)) << c.bytes.size();
    EXPECT_EQ(p.Width(), c.width);
    EXPECT_EQ(p.Height(), c.height);
    EXPECT_EQ(p.GetPixel(0, 0), 0xFF000000u);
  }
}

TEST_F(GraphicConvert, ToBitmapTakesOrDrawsThePicture)
{
  const auto png = BitmapToPng(*BitmapFromPixels(Sample()));
  ASSERT_TRUE(png);
  const auto taken = ToBitmap(*png, clNone, false);
  ASSERT_TRUE(taken);
  EXPECT_EQ(PixelOf(*taken, 1, 0), 0x800000FFu);
  struct Case {
    TColor back;
    int x, y;
    std::uint32_t argb;
  };
  const Case cases[] = {
      {0x0000FF, 0, 0, 0xFFFF0000},  // opaque pixels stay
      {0x0000FF, 0, 1, 0xFFFF0000},  // transparent ones show the red background (0x00BBGGRR)
      {0x0000FF, 1, 0, 0xFF7F0080},  // half over red
      {clNone, 0, 1, 0xFFFFFFFF},    // no colour: white
      {0xFF000005, 0, 1, 0xFFFFFFFF},  // a system colour: white
  };
  for (const Case& c : cases) {
    const auto drawn = ToBitmap(*png, c.back, true);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(PixelOf(*drawn, c.x, c.y), c.argb) << std::hex << c.back << " " << c.x << c.y;
  }
}

TEST_F(GraphicConvert, PngKeepsAlphaOnlyWhenSomePixelHasIt)
{
  const auto withAlpha = BitmapToPng(*BitmapFromPixels(Sample(true)));
  ASSERT_TRUE(withAlpha);
  EXPECT_EQ(withAlpha->Type, rvgtPNG);
  EXPECT_EQ(PixelOf(*withAlpha, 0, 1), 0x0000FF00u);
  // All alpha bytes 0: a plain bitmap of a device, written opaque.
  const auto opaque = BitmapToPng(*BitmapFromPixels(Sample(false)));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(PixelOf(*opaque, 1, 0), 0xFF0000FFu);
  EXPECT_EQ(PixelOf(*opaque, 0, 1), 0xFF00FF00u);
}

TEST_F(GraphicConvert, PngAndJpegOfEachKind)
{
  const auto png = BitmapToPng(*BitmapFromPixels(Sample()));
  ASSERT_TRUE(png);
  const auto jpeg = GraphicToJpeg(*png, 0xFFFFFF);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->Type, rvgtJPEG);
  EXPECT_EQ(jpeg->Width, 2);
  EXPECT_EQ(GraphicToJpeg(*jpeg, clNone)->Bytes, jpeg->Bytes);
  const auto fromJpeg = GraphicToPng(*jpeg);
  ASSERT_TRUE(fromJpeg);
  EXPECT_EQ(fromJpeg->Type, rvgtPNG);
  EXPECT_EQ(fromJpeg->Height, 2);
  EXPECT_EQ(GraphicToPng(*png)->Bytes, png->Bytes);
  // Kinds without a decoder here.
  for (const TRVGraphicType type : {rvgtMetafile, rvgtIcon, rvgtGIF, rvgtOther}) {
    TRVGraphic g;
    g.Type = type;
    g.Bytes = png->Bytes;
    EXPECT_EQ(GraphicToPng(g), nullptr) << type;
    EXPECT_EQ(ToBitmap(g, clNone, true), nullptr) << type;
  }
  EXPECT_TRUE(IsJpegClassAssigned());
}

TEST(GraphicConvertWithoutService, NothingIsEncoded)
{
  html::THtDocumentConverter::UnRegisterImageConverter();
  EXPECT_FALSE(IsJpegClassAssigned());
  const auto bmp = BitmapFromPixels(Sample());
  EXPECT_EQ(BitmapToPng(*bmp), nullptr);
  EXPECT_EQ(GraphicToJpeg(*bmp, clNone), nullptr);
  EXPECT_TRUE(ToBitmap(*bmp, clNone, false));  // bitmaps are our own to read
}
