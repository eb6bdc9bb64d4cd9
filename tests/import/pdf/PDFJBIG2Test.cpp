#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "PDFTestFiles.h"
#include "imaging/ieCCITT.h"
#include "import/pdf/htPDFImage.h"
#include "import/pdf/htPDFJBIG2.h"
#include "storage/CDFContainer.h"

namespace html {
namespace {

std::string BigEndian(std::uint32_t Value)
{
  return {static_cast<char>(Value >> 24), static_cast<char>(Value >> 16), static_cast<char>(Value >> 8), static_cast<char>(Value)};
}

// One segment of an embedded stream: no referred segments, page 1.
std::string Segment(std::uint32_t Number, std::uint8_t Type, const std::string& Data)
{
  return BigEndian(Number) + static_cast<char>(Type) + '\0' + '\1' + BigEndian(static_cast<std::uint32_t>(Data.size())) + Data;
}

std::string PageInformation(std::uint32_t Width, std::uint32_t Height)
{
  return Segment(0, 48, BigEndian(Width) + BigEndian(Height) + std::string(8, '\0') + std::string(3, '\0'));
}

// A 16 × 2 page: the left half of the first row black, as an immediate
// lossless generic region coded with MMR (Group 4 rows, 1 black).
std::string MMRPage()
{
  qvx::TMemoryStream g4;
  bool aborting = false;
  imaging::TCCITTEncodeState state;
  const std::uint8_t rows[2][2] = {{0xFF, 0x00}, {0x00, 0x00}};
  for (const auto& row : rows) imaging::CCITTEncodeG4(row, 16, g4, 1, aborting, state);
  imaging::CCITTEncodeG4(nullptr, 0, g4, 1, aborting, state);
  const std::string region = BigEndian(16) + BigEndian(2) + BigEndian(0) + BigEndian(0) + '\0' + '\1' + g4.Data();
  return PageInformation(16, 2) + Segment(1, 39, region) + Segment(2, 49, "");
}

TEST(PDFJBIG2, AnMMRGenericRegionDecodesInPDFPolarity)
{
  int width = 0, height = 0;
  const RawByteString rows = TJBIG2Image::Decode(MMRPage(), nullptr, width, height);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(rows, RawByteString("\x00\xFF\xFF\xFF", 4));
  // Through the image: a one-bit grey picture, written as PNG.
  const std::string data = MMRPage();
  auto doc = OnePage("", {{5, "<< /Subtype /Image /Width 16 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                              "/Filter /JBIG2Decode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"}});
  auto* stream = dynamic_cast<TPDFStreamObject*>(ResolvePDFObject(doc->GetObject(5)));
  ASSERT_TRUE(stream);
  TPDFImage image(*stream, nullptr);
  ASSERT_TRUE(image.Decode());
  image.Bitmap().Convertto32();
  EXPECT_EQ(image.Bitmap().GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(image.Bitmap().GetPixel(8, 0), 0xFFFFFFFFu);
}

// Each coded image of a fixture file decodes to the plain one-bit samples
// (0 black) of the object after it, pixel for pixel.
void ExpectCodedImagesDecodeAsThePlainOnes(const char* File, std::initializer_list<std::uint32_t> Numbers)
{
  std::ifstream file(std::filesystem::path(QVX_FIXTURES) / "pdf" / "import" / File, std::ios::binary);
  ASSERT_TRUE(file) << File;
  auto doc = LoadPDF(RawByteString(std::istreambuf_iterator<char>(file), {}));
  for (const std::uint32_t number : Numbers) {
    SCOPED_TRACE(number);
    auto* coded = dynamic_cast<TPDFStreamObject*>(ResolvePDFObject(doc->GetObject(number)));
    auto* plain = dynamic_cast<TPDFStreamObject*>(ResolvePDFObject(doc->GetObject(number + 1)));
    ASSERT_TRUE(coded && plain);
    TPDFImage decoded(*coded, nullptr), expected(*plain, nullptr);
    ASSERT_TRUE(decoded.Decode());
    ASSERT_TRUE(expected.Decode());
    THtBitmapData& got = decoded.Bitmap();
    THtBitmapData& want = expected.Bitmap();
    got.Convertto32();
    want.Convertto32();
    ASSERT_EQ(got.Width(), want.Width());
    ASSERT_EQ(got.Height(), want.Height());
    int black = 0, wrong = 0;
    for (int y = 0; y < want.Height(); ++y)
      for (int x = 0; x < want.Width(); ++x) {
        black += want.GetPixel(x, y) == 0xFF000000u;
        wrong += got.GetPixel(x, y) != want.GetPixel(x, y);
      }
    EXPECT_GT(black, 20);
    EXPECT_EQ(wrong, 0);
  }
}

// Written by the fixture script's own arithmetic coder: generic regions
// without and with typical prediction, and a text region whose symbol
// dictionary sits in the JBIG2Globals stream.
TEST(PDFJBIG2, ArithmeticCodedRegionsDecodeToTheBitmapsTheyCode)
{
  ExpectCodedImagesDecodeAsThePlainOnes("jbig2.pdf", {5, 7, 9});
}

// Strips of libtiff's tools (tiffcp -c g3, -c g3:2d, -c g4; fax2tiff's
// EOL-aligned 2-D rows), each beside the bits Pillow and tiffinfo read.
TEST(PDFCCITT, StripsOfTheTIFFToolsDecodeToTheBitsTheirFilesHold)
{
  ExpectCodedImagesDecodeAsThePlainOnes("fax.pdf", {5, 7, 9, 11});
}

TEST(PDFJBIG2, APageGoesOnAfterARejectedImage)
{
  const std::string data = PageInformation(16, 2) + Segment(1, 39, std::string(17, '\xFF'));
  auto doc = OnePage("/Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> /Font << /F1 6 0 R >> >>",
                     {{4, Stream("q 16 0 0 2 10 700 cm /Im1 Do Q BT /F1 12 Tf 10 650 Td (After) Tj ET")},
                      {5, "<< /Subtype /Image /Width 16 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                          "/Filter /JBIG2Decode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"},
                      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  const String html = doc->GetHTML();
  EXPECT_NE(html.find(u">After</text>"), String::npos) << qvx::StringToUtf8(html);
  EXPECT_NE(html.find(u"data:image/bitmap;base64,\""), String::npos) << "the picture is left empty";
}

TEST(PDFJBIG2, RejectedDataRaises)
{
  int width = 0, height = 0;
  const std::string cases[] = {
      "",
      "not jbig2 at all",
      PageInformation(65536, 65536) + Segment(2, 49, ""),  // past the pixel cap, refused before decoding
      PageInformation(16, 2) + Segment(1, 39, std::string(17, '\xFF')),
  };
  for (const std::string& data : cases)
    EXPECT_EQ(RaisedMessage([&] { TJBIG2Image::Decode(data, nullptr, width, height); }), u"Invalid JBIG2 image") << data.size();
  // A symbol dictionary of 2^31 symbols in the globals: jbig2dec's memory is
  // bounded by the picture, so the arrays for them are never allocated (the
  // sanitizer would stop at such a request); the page itself may still decode.
  const RawByteString globals = Segment(0, 0, std::string(2, '\0') + std::string(8, '\0') + BigEndian(0x80000000u) + BigEndian(0x80000000u));
  try {
    EXPECT_EQ(TJBIG2Image::Decode(MMRPage(), &globals, width, height).size(), 4u);
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"Invalid JBIG2 image");
  }
}

}  // namespace
}  // namespace html
