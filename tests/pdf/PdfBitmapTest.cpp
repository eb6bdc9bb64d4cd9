#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "html/fonts/htBitmapData.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfImages.h"
#include "pdf/pdfUnits.h"
#include "support/ToolRun.h"

namespace pdf {
namespace {

std::string NameOf(TPdfImage& image, const char* key)
{
  auto* name = dynamic_cast<TPdfName*>(image.Attributes().ValueByName(key));
  return name ? name->Value : "";
}

// Decoded pixels of every depth the codecs give, with and without PDF/A-1:
// the colour space, whether a soft mask comes along and the first pixel's samples.
TEST(PdfBitmap, PixelsBecomeSamplesAndAlphaASoftMaskOutsidePDFA)
{
  InitPdfUnits();
  const struct {
    int Bits;
    std::uint32_t Pixel;
    TPdfALevel Level;
    const char* Space;
    bool Mask;
    std::string Samples;
  } cases[] = {
      {8, 0x40, pdfaNone, "DeviceGray", false, {0x40}},
      {24, 0x102030, pdfaNone, "DeviceRGB", false, {0x10, 0x20, 0x30}},
      {32, 0xFF102030, pdfaNone, "DeviceRGB", false, {0x10, 0x20, 0x30}},
      {32, 0x80FF0000, pdfaNone, "DeviceRGB", true, {'\xFF', 0, 0}},
      {32, 0x00000000, pdfaNone, "DeviceRGB", true, {0, 0, 0}},
      // PDF/A-1 forbids soft masks: the pixels are laid over white.
      {32, 0x80FF0000, pdfa1B, "DeviceRGB", false, {'\xFF', 0x7F, 0x7F}},
      {32, 0x00000000, pdfa1B, "DeviceRGB", false, {'\xFF', '\xFF', '\xFF'}},
  };
  for (const auto& c : cases) {
    TPdfDocument doc(false, c.Level, std::make_shared<TPdfFontFiles>());
    html::THtBitmapData bitmap(3, 2, c.Bits);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) bitmap.SetPixel(x, y, c.Pixel);
    TPdfImage* image = TPdfImage::FromBitmap(doc, bitmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(NameOf(*image, "ColorSpace"), c.Space) << c.Bits << " " << std::hex << c.Pixel;
    EXPECT_EQ(image->Attributes().ValueByName("SMask") != nullptr, c.Mask) << c.Bits << " " << std::hex << c.Pixel;
    const std::string& samples = image->Writer().ToPDFString();
    ASSERT_EQ(samples.size(), c.Samples.size() * 6);
    EXPECT_EQ(samples.substr(0, c.Samples.size()), c.Samples) << c.Bits << " " << std::hex << c.Pixel;
    if (c.Mask) {
      EXPECT_GE(doc.FileFormat, pdf14);
    }
  }
}

TEST(PdfBitmap, PicturesOtherThanJPEGPNGAndGIFAreNotTaken)
{
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfFontFiles>());
  for (const TBytes& bytes : {TBytes{'<', 's', 'v', 'g', ' ', '/', '>'}, TBytes{'B', 'M', 0, 0, 0, 0, 0, 0},
                              TBytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, TBytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0}})
    EXPECT_EQ(TPdfImage::FromPicture(doc, bytes), nullptr);
}

// A BMP is written from its pixels: 24 bits as RGB samples, a 32-bit file
// with alpha with its soft mask.
TEST(PdfBitmap, BMPPicturesAreWrittenFromTheirPixels)
{
  InitPdfUnits();
  for (const auto& [name, mask] : {std::pair{"image/bmp/bits24.bmp", false}, {"image/bmp/rle4.bmp", false},
                                   {"image/bmp/bits32-top-down-alpha.bmp", true}}) {
    SCOPED_TRACE(name);
    std::ifstream file(qvx::testing::FixturePath(name), std::ios::binary);
    const TBytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfFontFiles>());
    TPdfImage* image = TPdfImage::FromPicture(doc, bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(NameOf(*image, "ColorSpace"), "DeviceRGB");
    EXPECT_EQ(image->Attributes().ValueByName("SMask") != nullptr, mask);
    // The top-left pixel of the fixtures is black, the next white.
    EXPECT_EQ(image->Writer().ToPDFString().substr(0, 6), std::string("\0\0\0\xFF\xFF\xFF", 6));
  }
}

}  // namespace
}  // namespace pdf
