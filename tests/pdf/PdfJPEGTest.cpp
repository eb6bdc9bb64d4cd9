#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <tuple>

#include <jpeglib.h>

#include "Common/xStreams.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htImageCodec.h"
#include "html/image/htJPEG.h"
#include "imaging/ieLimits.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfImages.h"
#include "support/ToolRun.h"

namespace pdf {
namespace {

// A 16x8 picture as red, green, blue rows: left half red, right half blue.
TBytes TwoColours()
{
  TBytes pixels(16 * 8 * 3);
  for (int i = 0; i < 16 * 8; ++i) pixels[i * 3 + ((i % 16) < 8 ? 0 : 2)] = 0xFF;
  return pixels;
}

constexpr std::array<std::uint8_t, 2> kSOF0 = {0xFF, 0xC0};

std::string Saved(TPdfDocument& doc)
{
  qvx::TMemoryStream stream;
  doc.SaveToStream(stream, 1700000000);
  stream.SetPosition(0);
  return stream.ReadRest();
}

class PdfJPEGFiles : public qvx::testing::TTempFolderTest {};

using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

// A picture declaring more pixels than the picture guard admits for its bytes
// is refused from its header on every path, before libjpeg allocates or
// decodes anything: the 141-byte picture declaring 16384 x 16384 cost 0.94 GB
// when decoded.
TEST(PdfJPEGTest, PicturesThePictureGuardRefusesAreRefusedOnEveryPath)
{
  std::ifstream file(qvx::testing::FixturePath("regress/jpeg/declares-16384-square.jpg"), std::ios::binary);
  const TBytes huge{std::istreambuf_iterator<char>(file), {}};
  const auto header = ReadJPEGHeader(huge);
  ASSERT_TRUE(header);
  EXPECT_GT(std::uint64_t{16384} * 16384, imaging::kMaxDecodePixels);
  EXPECT_EQ(std::make_pair(header->Width, header->Height), std::make_pair(16384, 16384));
  const auto refused = [](const std::function<void()>& path) {
    try {
      path();
    } catch (const EPdfImageError& e) {
      return std::string(e.what()).find("too large") != std::string::npos;
    }
    return false;
  };
  for (const int quality : {0, 80}) {
    TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfFontFiles>());
    doc.ForceJPEGCompression = quality;
    EXPECT_TRUE(refused([&] { TPdfImage::FromJPEG(doc, huge); })) << quality;
  }
  html::THtBitmapData picture;
  EXPECT_FALSE(html::ReadJPEG(huge, picture));
  // What the picture guard admits for the picture's bytes passes (the data is
  // copied, not decoded); one row more does not, nor the decode limit.
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfFontFiles>());
  const int rows = static_cast<int>(((std::uint64_t{1} << 24) + huge.size() * 1024) / 4096);
  for (const auto& [width, height, accepted] :
       {std::tuple{4096, rows, true}, {4096, rows + 1, false}, {16384, 8192, false}, {65535, 65535, false}}) {
    TBytes sized = huge;
    const auto at = std::search(sized.begin(), sized.end(), kSOF0.begin(), kSOF0.end()) - sized.begin();
    sized[at + 5] = static_cast<std::uint8_t>(height >> 8);
    sized[at + 6] = static_cast<std::uint8_t>(height);
    sized[at + 7] = static_cast<std::uint8_t>(width >> 8);
    sized[at + 8] = static_cast<std::uint8_t>(width);
    EXPECT_EQ(!refused([&] { TPdfImage::FromJPEG(doc, sized); }), accepted) << width << "x" << height;
  }
}

// A one-colour 16 x 16 JPEG written by libjpeg: 1 component grey, 3 RGB, 4
// CMYK; adobe decides the Adobe marker (libjpeg writes one for CMYK by default).
TBytes OneColourJPEG(int components, std::array<std::uint8_t, 4> sample, bool adobe)
{
  jpeg_compress_struct info{};
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = info.image_height = 16;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  info.write_Adobe_marker = adobe;
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), sample.begin(), sample.begin() + components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  TBytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

// Grey and CMYK pictures keep their colour space; an Adobe CMYK picture, whose
// values are stored inverted, is read through a Decode array. Each picture
// fills a page; the colour at its middle is checked in pdftoppm's rendering.
TEST_F(PdfJPEGFiles, GreyAndCmykPicturesKeepTheirColourSpace)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf") && HaveTool("/usr/bin/pdfimages") && HaveTool("/usr/bin/pdftoppm"),
                "qpdf and poppler-utils");
  struct TCase {
    int Components;
    std::array<std::uint8_t, 4> Sample;
    bool Adobe;
    const char* Space;       // as pdfimages -list names it
    const char* Written;     // in the image dictionary
    std::array<int, 3> RGB;  // the rendered colour, within 40
  };
  const TCase cases[] = {
      {1, {0x40}, false, "gray", "/ColorSpace/DeviceGray", {0x40, 0x40, 0x40}},
      {3, {0xFF, 0, 0}, false, "rgb", "/ColorSpace/DeviceRGB", {0xFF, 0, 0}},
      {4, {0, 0, 0, 0}, false, "cmyk", "/ColorSpace/DeviceCMYK", {0xFF, 0xFF, 0xFF}},
      // Inverted: no ink stored as 255, full yellow ink as 0.
      {4, {0xFF, 0xFF, 0xFF, 0xFF}, true, "cmyk", "/Decode[1 0 1 0 1 0 1 0]", {0xFF, 0xFF, 0xFF}},
      {4, {0xFF, 0xFF, 0, 0xFF}, true, "cmyk", "/Decode[1 0 1 0 1 0 1 0]", {0xFF, 0xFF, 0}},
  };
  for (const TCase& c : cases) {
    TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfFontFiles>());
    doc.CompressionMethod = cmNone;
    doc.SetDefaultPageWidth(72);
    doc.SetDefaultPageHeight(72);
    doc.AddPage();
    doc.RegisterXObject(TPdfImage::FromJPEG(doc, OneColourJPEG(c.Components, c.Sample, c.Adobe)), "Im0");
    doc.Canvas().DrawXObject(0, 0, 72, 72, "Im0");
    const std::string pdf = Saved(doc);
    std::ofstream(PathOf("out.pdf"), std::ios::binary) << pdf;
    EXPECT_NE(pdf.find(c.Written), std::string::npos) << c.Written;
    EXPECT_EQ(pdf.find("/Decode") != std::string::npos, c.Adobe) << c.Written;
    const auto check = RunTool("/usr/bin/qpdf --check " + Quoted(PathOf("out.pdf")) + " 2>&1");
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    const std::string list = RunTool("/usr/bin/pdfimages -list " + Quoted(PathOf("out.pdf"))).Output;
    EXPECT_TRUE(std::regex_search(list, std::regex(std::string(" image +16 +16 +") + c.Space + " +" +
                                                   std::to_string(c.Components) + " +8 +jpeg")))
        << list;
    RunTool("/usr/bin/pdftoppm -r 18 " + Quoted(PathOf("out.pdf")) + " " + Quoted(PathOf("page")));
    std::ifstream ppm(PathOf("page-1.ppm"), std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    ppm >> magic >> width >> height >> maximum;
    ppm.get();
    std::vector<char> pixels(std::size_t(width) * height * 3);
    ppm.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    ASSERT_EQ(magic, "P6");
    ASSERT_GT(width, 4);
    const std::size_t middle = (std::size_t(height / 2) * width + width / 2) * 3;
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(static_cast<std::uint8_t>(pixels[middle + channel]), c.RGB[channel], 40)
          << c.Written << " " << c.Adobe << " channel " << channel;
  }
}

TEST(PdfJPEGTest, ForcedQualityStoresPicturesAsJPEG)
{
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfFontFiles>());
  doc.ForceJPEGCompression = 80;
  doc.AddPage();
  const TBytes pixels = TwoColours();
  TPdfImage* bitmap = TPdfImage::FromRGB(doc, 16, 8, pixels);
  TPdfImage* keyed = TPdfImage::FromRGB(doc, 16, 8, pixels, 0x0000FFu);
  html::THtBitmapData picture;
  picture.SetData(pixels, 16, 8, 24);
  TBytes source;
  ASSERT_TRUE(html::WriteJPEG(picture, 100, source));
  TPdfImage* photo = TPdfImage::FromJPEG(doc, source);
  EXPECT_EQ(photo->Width(), 16);
  EXPECT_THROW(TPdfImage::FromJPEG(doc, TBytes{0xFF, 0xD8, 0xFF, 0xD9}), EPdfImageError);
  doc.RegisterXObject(bitmap, "Im0");
  doc.RegisterXObject(keyed, "Im1");
  doc.RegisterXObject(photo, "Im2");
  const std::string pdf = Saved(doc);
  const auto dct = [&pdf](std::size_t from) { return pdf.find("/Filter/DCTDecode", from); };
  ASSERT_NE(dct(0), std::string::npos);
  EXPECT_NE(dct(dct(0) + 1), std::string::npos);           // the bitmap and the photo
  EXPECT_EQ(dct(dct(dct(0) + 1) + 1), std::string::npos);  // not the keyed bitmap
  EXPECT_NE(pdf.find("/Mask[255 255 0 0 0 0]"), std::string::npos);
  // The photo was re-encoded at 80, not copied.
  EXPECT_EQ(pdf.find(std::string(source.begin(), source.end())), std::string::npos);
}

}  // namespace
}  // namespace pdf
