#include <gtest/gtest.h>

#include <cstdlib>

#include "Common/xStreams.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfImages.h"
#include "pdf/pdfJPEG.h"

namespace pdf {
namespace {

// A 16x8 picture: left half red, right half blue.
TRGBImage TwoColours()
{
  TRGBImage image{16, 8, TBytes(16 * 8 * 3)};
  for (int i = 0; i < 16 * 8; ++i) image.Pixels[i * 3 + ((i % 16) < 8 ? 0 : 2)] = 0xFF;
  return image;
}

std::string Saved(TPdfDocument& doc)
{
  qvx::TMemoryStream stream;
  doc.SaveToStream(stream, 1700000000);
  stream.SetPosition(0);
  return stream.ReadRest();
}

TEST(PdfJPEGTest, EncodedPicturesDecodeToTheirPixels)
{
  const TRGBImage picture = TwoColours();
  const TBytes jpeg = EncodeJPEG(picture, 90);
  ASSERT_EQ(JPEGSize(jpeg), std::make_pair(16, 8));
  const TRGBImage back = DecodeJPEG(jpeg);
  ASSERT_EQ(back.Pixels.size(), picture.Pixels.size());
  for (const int pixel : {0, 3, 12, 15, 16 * 7 + 1, 16 * 7 + 14}) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(back.Pixels[pixel * 3 + c], picture.Pixels[pixel * 3 + c], 24) << pixel << " " << c;
  }
  EXPECT_LT(EncodeJPEG(picture, 10).size(), jpeg.size());  // the quality is applied
}

TEST(PdfJPEGTest, DamagedAndHugePicturesAreRefused)
{
  EXPECT_THROW(DecodeJPEG(TBytes{0xFF, 0xD8, 0xFF}), EPdfImageError);
  EXPECT_THROW(DecodeJPEG(TBytes{'G', 'I', 'F', '8'}), EPdfImageError);
  TBytes huge = EncodeJPEG(TwoColours(), 50);
  for (std::size_t i = 2; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 7] = 0x75;  // 30000 x 30000: within libjpeg's limits, not ours
      huge[i + 6] = huge[i + 8] = 0x30;
      break;
    }
  try {
    DecodeJPEG(huge);
    ADD_FAILURE() << "a 30000 x 30000 picture was decoded";
  } catch (const EPdfImageError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
}

TEST(PdfJPEGTest, ForcedQualityStoresPicturesAsJPEG)
{
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfFontFiles>());
  doc.ForceJPEGCompression = 80;
  doc.AddPage();
  const TRGBImage picture = TwoColours();
  TPdfImage* bitmap = TPdfImage::FromRGB(doc, 16, 8, picture.Pixels);
  TPdfImage* keyed = TPdfImage::FromRGB(doc, 16, 8, picture.Pixels, 0x0000FFu);
  const TBytes source = EncodeJPEG(picture, 100);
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
