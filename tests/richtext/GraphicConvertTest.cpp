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

// A one-image 2 x 2 icon: its colour rows (bottom-up, BGR or BGRA) and its
// AND mask rows (bottom-up, one 32-bit row each).
std::string Icon(int bits, const std::string& rows, const std::string& andRows)
{
  const std::string info =
      Le32(40) + Le32(2) + Le32(4) + Le32(1u | static_cast<std::uint32_t>(bits) << 16) + std::string(24, '\0');
  const std::string image = info + rows + andRows;
  const std::string entry = std::string("\x02\x02\x00\x00\x01\x00", 6) + std::string(1, char(bits)) +
                            std::string(1, '\0') + Le32(static_cast<std::uint32_t>(image.size())) + Le32(22);
  return std::string("\0\0\x01\0\x01\0", 6) + entry + image;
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

// An icon's transparency comes from its alpha bytes, or from its AND mask
// when the colours carry none; the PNG keeps the colours.
TEST_F(GraphicConvert, IconsBecomePngsWithTheirTransparency)
{
  const std::string pad(2, '\0');
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::uint32_t BottomLeft, BottomRight, TopLeft;
  } cases[] = {
      {"24-bit with a mask",
       Icon(24, std::string("\x00\x00\xFF\x00\xFF\x00", 6) + pad + std::string("\xFF\x00\x00\xFF\xFF\xFF", 6) + pad,
            Le32(0x40) + Le32(0)),
       0xFFFF0000u, 0x0000FF00u, 0xFF0000FFu},
      {"32-bit with alpha",
       Icon(32, Le32(0xFFFF0000) + Le32(0x8000FF00) + Le32(0xFF0000FF) + Le32(0xFFFFFFFF), Le32(0) + Le32(0)),
       0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu},
  };
  for (const TCase& c : cases) {
    const auto icon = LoadGraphicFromData(c.Bytes);
    ASSERT_TRUE(icon) << c.Name;
    ASSERT_EQ(icon->Type, rvgtIcon) << c.Name;
    const auto png = IconToPng(*icon);
    ASSERT_TRUE(png) << c.Name;
    EXPECT_EQ(png->Type, rvgtPNG) << c.Name;
    EXPECT_EQ(PixelOf(*png, 0, 1), c.BottomLeft) << c.Name;
    // a masked pixel is transparent whatever its colour
    if (c.BottomRight >> 24 == 0)
      EXPECT_EQ(PixelOf(*png, 1, 1) >> 24, 0u) << c.Name;
    else
      EXPECT_EQ(PixelOf(*png, 1, 1), c.BottomRight) << c.Name;
    EXPECT_EQ(PixelOf(*png, 0, 0), c.TopLeft) << c.Name;
    EXPECT_EQ(GraphicToPng(*icon)->Bytes, png->Bytes) << c.Name;
  }
  TRVGraphic cut;
  cut.Type = rvgtIcon;
  cut.Bytes = cases[0].Bytes.substr(0, 40);
  EXPECT_EQ(IconToPng(cut), nullptr);
}

// Device bitmaps of RTF pictures: word-aligned top-down rows into a DIB,
// only as many rows as the bytes hold.
TEST_F(GraphicConvert, DeviceBitmapsKeepTheirPixels)
{
  struct TCase {
    const char* Name;
    std::string Bits;
    int Width, Height, BitsPixel, Planes, WidthBytes;
    int Rows;  // 0: none
    std::uint32_t TopLeft, TopRight, BottomLeft;
  } cases[] = {
      {"monochrome", std::string("\x80\x00\x7F\xFF", 4), 9, 2, 1, 1, 2, 2, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u},
      {"16 colours", std::string("\x9C\x00\x00\x00", 4), 2, 2, 4, 1, 0, 2, 0xFFFF0000u, 0xFF0000FFu, 0xFF000000u},
      {"5-5-5 (five bits widened as the BMP reader does)", std::string("\x00\x7C\xE0\x03\x1F\x00\x00\x00", 8), 2, 2, 16,
       1, 4, 2, 0xFFF80000u, 0xFF00F800u, 0xFF0000F8u},
      {"24 bits in wider rows", std::string("\x00\x00\xFF\xEE\x00\xFF\x00\xEE", 8), 1, 2, 24, 1, 4, 2, 0xFFFF0000u,
       0xFFFF0000u, 0xFF00FF00u},
      {"a height past the bytes", std::string("\xFF\x00\x00\x00", 4), 1, 1000000, 32, 1, 0, 1, 0xFF0000FFu, 0xFF0000FFu,
       0xFF0000FFu},
      {"two planes", std::string(8, '\0'), 2, 2, 4, 2, 0, 0, 0, 0, 0},
      {"8 bits of a device palette", std::string(8, '\0'), 2, 2, 8, 1, 0, 0, 0, 0, 0},
      {"rows narrower than the width", std::string(8, '\0'), 40, 2, 1, 1, 2, 0, 0, 0, 0},
      {"less than a row", std::string(1, '\0'), 16, 2, 1, 1, 0, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    const auto g = DeviceBitmapOf(c.Bits, c.Width, c.Height, c.BitsPixel, c.Planes, c.WidthBytes);
    if (c.Rows == 0) {
      EXPECT_EQ(g, nullptr) << c.Name;
      continue;
    }
    ASSERT_TRUE(g) << c.Name;
    EXPECT_EQ(g->Type, rvgtBitmap) << c.Name;
    EXPECT_EQ(g->Width, c.Width) << c.Name;
    EXPECT_EQ(g->Height, c.Rows) << c.Name;
    EXPECT_LE(g->Bytes.size(), 64 + 4 * 16 + 2 * c.Bits.size()) << c.Name;
    EXPECT_EQ(PixelOf(*g, 0, 0), c.TopLeft) << c.Name;
    EXPECT_EQ(PixelOf(*g, c.Width - 1, 0), c.TopRight) << c.Name;
    EXPECT_EQ(PixelOf(*g, 0, c.Rows - 1), c.BottomLeft) << c.Name;
  }
}
