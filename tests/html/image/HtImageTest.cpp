#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "html/canvas/htDrawObjects.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htImage.h"
#include "html/image/htPNG.h"
#include "support/MiniTiff.h"
#include "support/ToolRun.h"

namespace html {
namespace {

TBytes Fixture(const char* name)
{
  std::ifstream file(qvx::testing::FixturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(HtImageTest, InitImageUnitsRegistersTheService)
{
  THtDocumentConverter::UnRegisterImageConverter();
  EXPECT_EQ(THtDocumentConverter::ImageConverter(), nullptr);
  InitImageUnits();
  const auto service = THtDocumentConverter::ImageConverter();
  ASSERT_NE(service, nullptr);
  THtBitmapData bitmap;
  EXPECT_TRUE(service->DecodePNG(Fixture("image/png/rgb.png"), bitmap));
  EXPECT_TRUE(service->DecodeGIF(Fixture("image/gif/transparent.gif"), bitmap));
  EXPECT_TRUE(service->DecodeJPEG(Fixture("image/jpeg/rgb.jpg"), bitmap));
  EXPECT_TRUE(service->DecodeBMP(Fixture("image/bmp/rle8.bmp"), bitmap));
  EXPECT_FALSE(service->DecodeJPEG(Fixture("image/png/rgb.png"), bitmap));
  // JPEG 2000 through the "JPX" decoder: 40 x 32 RGB samples.
  TBytes jpx = Fixture("image/j2k/colour.jp2");
  ASSERT_TRUE(service->DecodeJPEG2000(jpx));
  ASSERT_EQ(jpx.size(), 40u * 32u * 3u);
  EXPECT_EQ(TBytes(jpx.begin() + 3 * 41, jpx.begin() + 3 * 42), (TBytes{9, 1, 250}));  // pixel (1, 1), lossless
  TBytes notJpx = Fixture("image/png/rgb.png");
  EXPECT_FALSE(service->DecodeJPEG2000(notJpx));
  THtDocumentConverter::RegisterDecoder(u"JPX", {});
}

// The data becomes what the decoder registered as "JPX" gives only when it
// succeeds; without a decoder or with a failing one it stays as it was.
TEST(HtImageTest, JPEG2000DataChangesOnlyWhenTheDecoderSucceeds)
{
  THtImageConverter service;
  const TBytes jpx{0, 0, 0, 0x0C, 'j', 'P', ' ', ' '};
  TBytes data = jpx;
  EXPECT_FALSE(service.DecodeJPEG2000(data));
  EXPECT_EQ(data, jpx);
  const struct {
    bool Succeeds;
    TBytes Expected;
  } cases[] = {{false, jpx}, {true, TBytes{7, 7}}};
  for (const auto& c : cases) {
    THtDocumentConverter::RegisterDecoder(u"JPX", [&c](const TBytes&, TBytes& res) {
      res = {7, 7};  // a failing decoder may leave part of its output behind
      return c.Succeeds;
    });
    data = jpx;
    EXPECT_EQ(service.DecodeJPEG2000(data), c.Succeeds);
    EXPECT_EQ(data, c.Expected) << c.Succeeds;
  }
  THtDocumentConverter::RegisterDecoder(u"JPX", {});
}

TEST(HtImageTest, EncodersRefuseDepthsWithoutAnEncoding)
{
  THtImageConverter service;
  TBytes res;
  EXPECT_FALSE(service.EncodePNG(THtBitmapData(3, 3, 12), res));
  EXPECT_FALSE(service.EncodeJPEG(THtBitmapData(3, 3, 12), res));
  EXPECT_TRUE(res.empty());
  EXPECT_TRUE(service.EncodeJPEG(THtBitmapData(3, 3, 32), res));
  EXPECT_EQ(THtImage::SniffImageType(res), itJPEG);
}

// A JPEG becomes a PNG with the colour transparent; a PNG without alpha gets
// it; an RGBA PNG and the colour 0 leave everything as it was.
TEST(HtImageTest, MakeTransparentKeysOutTheColour)
{
  THtImageConverter service;
  THtBitmapData halves(16, 8, 24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) halves.SetPixel(x, y, x < 8 ? 0xFFFFFF : 0x000000);
  TBytes jpeg;
  ASSERT_TRUE(service.EncodeJPEG(halves, jpeg));
  TBytes data = jpeg;
  String ext = u"JPG";
  service.MakeTransparent(data, ext, 0xFFFFFF);
  EXPECT_EQ(ext, u"PNG");
  THtBitmapData keyed;
  ASSERT_TRUE(ReadPNG(data, keyed));
  ASSERT_EQ(keyed.PixelBits(), 32);
  EXPECT_EQ(keyed.GetPixel(2, 4) >> 24, 0u);
  EXPECT_EQ(keyed.GetPixel(13, 4), 0xFF000000u);

  data = Fixture("image/png/rgb.png");
  ext = u"PNG";
  service.MakeTransparent(data, ext, 0x0000FF);
  ASSERT_TRUE(ReadPNG(data, keyed));
  EXPECT_EQ(keyed.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(keyed.GetPixel(15, 0), 0x000000FFu);

  for (const auto& [file, colour] : {std::pair{"image/png/rgba.png", 0xFF0000u}, {"image/jpeg/rgb.jpg", 0u}}) {
    data = Fixture(file);
    ext = u"X";
    service.MakeTransparent(data, ext, colour);
    EXPECT_EQ(data, Fixture(file)) << file;
    EXPECT_EQ(ext, u"X") << file;
  }
}

// The right half of a 400 x 100 picture is a 200 x 100 PNG of its colour.
TEST(HtImageTest, CropToPNGKeepsThePartAsked)
{
  THtImageConverter service;
  TBytes png;
  ASSERT_TRUE(service.CropToPNG(Fixture("image/png/wide-400x100.png"), TRect{200, 0, 400, 100}, png));
  THtBitmapData part;
  ASSERT_TRUE(ReadPNG(png, part));
  EXPECT_EQ(part.Width(), 200);
  EXPECT_EQ(part.Height(), 100);
  EXPECT_EQ(part.GetPixel(0, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(part.GetPixel(199, 99) & 0xFFFFFF, 0x0000FFu);
  TBytes none;
  EXPECT_FALSE(service.CropToPNG(Fixture("image/png/wide-400x100.png"), TRect{500, 0, 600, 100}, none));
  EXPECT_FALSE(service.CropToPNG(TBytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, TRect{0, 0, 1, 1}, none));
  EXPECT_TRUE(none.empty());
}

// A BMP is cut like the others: 1-bit and 32-bit files included, alpha kept.
TEST(HtImageTest, CropToPNGCutsBMPPictures)
{
  THtImageConverter service;
  for (const char* name : {"image/bmp/bits24.bmp", "image/bmp/bits1.bmp", "image/bmp/bits32-top-down-alpha.bmp"}) {
    SCOPED_TRACE(name);
    THtBitmapData whole, part;
    ASSERT_TRUE(service.DecodeBMP(Fixture(name), whole));
    TBytes png;
    ASSERT_TRUE(service.CropToPNG(Fixture(name), TRect{2, 1, 5, 4}, png));
    ASSERT_TRUE(ReadPNG(png, part));
    ASSERT_EQ(part.Width(), 3);
    ASSERT_EQ(part.Height(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(part.GetPixel(x, y) & 0xFFFFFF, whole.GetPixel(x + 2, y + 1) & 0xFFFFFF) << x << "," << y;
  }
  THtBitmapData alpha;
  ASSERT_TRUE(service.DecodeBMP(Fixture("image/bmp/bits32-top-down-alpha.bmp"), alpha));
  EXPECT_EQ(alpha.GetPixel(0, 4) >> 24, 170u);  // row 4's alpha
  THtBitmapData none;
  EXPECT_FALSE(service.DecodeBMP(TBytes{'B', 'M', 1}, none));
}

}  // namespace
}  // namespace html

namespace html {
namespace {

class HtImageTiff : public qvx::testing::TTempFolderTest {};

std::string TiffFixture(const char* Name)
{
  std::ifstream f(std::string(QVX_FIXTURES) + "/image/tiffpages/" + Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Three pages (RGB, grey, bilevel) come out as three PNGs that Pillow reads
// with the pages' sizes and pixels.
TEST_F(HtImageTiff, DecodeTiffGivesEveryPageAsPNG)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3");
  THtImageConverter service;
  qvx::TMemoryStream stream{TiffFixture("three-pages.tif")};
  std::vector<TBytes> pages;
  ASSERT_TRUE(service.DecodeTiff(stream, pages, 1000));
  ASSERT_EQ(pages.size(), 3u);
  // The fixtures' pattern at (5, 7): RGB (40, 56, 48), grey 126, and white.
  const char* expected[] = {"(40, 30) (40, 56, 48)", "(40, 30) (126, 126, 126)", "(40, 30) (255, 255, 255)"};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string path = PathOf(("page" + std::to_string(i) + ".png").c_str());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pages[i].data()), static_cast<std::streamsize>(pages[i].size()));
    const auto result = qvx::testing::RunTool(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert(\"RGB\"); "
        "print(im.size, im.getpixel((5, 7)))' " + qvx::testing::Quoted(path));
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Output, std::string(expected[i]) + "\n") << i;
  }
}

// Pages past the bound are neither decoded nor answered.
TEST(HtImageTiffBound, OnlyTheFirstMaxPagesAreDecoded)
{
  THtImageConverter service;
  const std::string file = TiffFixture("three-pages.tif");
  std::vector<TBytes> all, first;
  qvx::TMemoryStream one{file}, two{file};
  ASSERT_TRUE(service.DecodeTiff(one, all, 3));
  ASSERT_TRUE(service.DecodeTiff(two, first, 2));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(first, std::vector<TBytes>(all.begin(), all.begin() + 2));
}

// Pages sharing nothing but their directories and a byte of strip stop once
// their pixels outgrow the file: 2000 x 2000 grey pages from about 120 bytes each.
TEST(HtImageTiffBound, PagesStopOnceTheirPixelsOutgrowTheFile)
{
  imaging::testing::TMiniTiff page;
  page.Width = page.Height = 2000;
  page.Strip = {0x80};
  const TBytes file = imaging::testing::WriteMiniTiffPages(std::vector<imaging::testing::TMiniTiff>(4, page));
  ASSERT_LT(file.size() * 16384, 3u * 2000 * 2000) << "the file allows fewer than three pages";
  ASSERT_GT(file.size() * 16384, 1u * 2000 * 2000) << "the file allows more than one page";
  THtImageConverter service;
  qvx::TMemoryStream stream{std::string(file.begin(), file.end())};
  std::vector<TBytes> pages;
  ASSERT_TRUE(service.DecodeTiff(stream, pages, 1000));
  EXPECT_EQ(pages.size(), 2u);
}

TEST(HtImageTiffDamaged, DamagedStreamsAnswerFalseAndNoPages)
{
  THtImageConverter service;
  std::string cut = TiffFixture("rgb-lzw.tif");
  for (const std::string& data : {std::string("II*\0garbage", 11), cut.substr(0, 200), std::string()}) {
    qvx::TMemoryStream stream{data};
    std::vector<TBytes> pages{TBytes{1}};
    EXPECT_FALSE(service.DecodeTiff(stream, pages, 1000));
    EXPECT_TRUE(pages.empty());
  }
}

}  // namespace
}  // namespace html
