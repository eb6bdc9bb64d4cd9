// Metafiles of the interpreter's fixtures rasterised through the picture
// interface, painted by the image service on the drawing back-end: through
// the message pictures' format entry (on white, within its bound) and through
// the load/save object's own import (undrawn parts transparent).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailMetafile.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/image/htImage.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"
#include "import/htImporterUnits.h"
#include "platform/draw/drCanvasClasses.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using imaging::TRGB;

class MetafilePictures : public ::testing::Test {
protected:
  void SetUp() override
  {
    imaging::InitImagingUnits();
    html::InitImporterUnits();
    FService = html::THtDocumentConverter::ImageConverter();
    auto service = std::make_shared<html::THtImageConverter>();
    service->CanvasClass = &html::GPCanvasClass();
    html::THtDocumentConverter::RegisterImageConverter(service);
    RegisterMailMetafileFormat();
  }
  void TearDown() override
  {
    html::THtDocumentConverter::RegisterImageConverter(FService);
    imaging::IEGlobalSettings().MaxImageEMFSize = imaging::TIEImgKitGlobalSettings().MaxImageEMFSize;
    imaging::DoneImagingUnits();
  }

  static String Shapes() { return Utf8ToString(testing::FixturePath("metafile/shapes.emf")); }

  // Within Lanczos ringing of the colour.
  static void ExpectNear(const TRGB& Pixel, std::uint32_t Rgb, const char* What)
  {
    const int r = Rgb >> 16 & 0xFF, g = Rgb >> 8 & 0xFF, b = Rgb & 0xFF;
    EXPECT_LE(std::abs(Pixel.r - r) + std::abs(Pixel.g - g) + std::abs(Pixel.b - b), 24)
        << What << ": " << int{Pixel.r} << " " << int{Pixel.g} << " " << int{Pixel.b};
  }

  std::shared_ptr<html::IHtImageConverter> FService;
};

TEST_F(MetafilePictures, AnEMFLoadsThroughTheMessageEntryWithinItsBound)
{
  {
    TMemoryStream data(ReadFileHead(Shapes(), 1 << 20));
    EXPECT_EQ(imaging::FindStreamFormat(data), kMailMetafileFormat);
  }
  // 200 px wide: drawn four times as large and reduced.
  imaging::TImgKitIO io;
  ASSERT_TRUE(io.LoadFromFile(Shapes()));
  EXPECT_EQ(io.OwnParams().FileType, kMailMetafileFormat);
  EXPECT_FALSE(io.OwnParams().GetThumbnail());
  imaging::TIEBitmap& b = *io.IEBitmap();
  ASSERT_EQ(b.Width(), 200);
  ExpectNear(b.GetPixel24RGB(35, 35), 0xFF0000, "red");
  ExpectNear(b.GetPixel24RGB(100, 35), 0x00A000, "green");
  ExpectNear(b.GetPixel24RGB(165, 50), 0x0000FF, "blue");
  ExpectNear(b.GetPixel24RGB(5, 115), 0xFFFFFF, "undrawn: white");
  // Bound to 100: drawn directly at half size.
  imaging::IEGlobalSettings().MaxImageEMFSize = 100;
  ASSERT_TRUE(io.LoadFromFile(Shapes()));
  EXPECT_TRUE(io.OwnParams().GetThumbnail());
  EXPECT_EQ(b.Width(), 100);
  EXPECT_LE(b.Height(), 100);
  ExpectNear(b.GetPixel24RGB(17, 17), 0xFF0000, "red at half size");
}

TEST_F(MetafilePictures, TheImportLeavesUndrawnPartsTransparentInTheBackground)
{
  imaging::TImgKitIO io;
  io.SetBackground(0x00336699);  // blue 0x33, green 0x66, red 0x99
  ASSERT_TRUE(io.ImportMetafile(Shapes(), -1, -1, true));
  imaging::TIEBitmap& b = *io.IEBitmap();
  ASSERT_EQ(b.Width(), 200);
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.AlphaChannel().GetPixel8(5, 115), 0);
  EXPECT_EQ(b.GetPixel24RGB(5, 115), (TRGB{0x33, 0x66, 0x99}));
  EXPECT_EQ(b.AlphaChannel().GetPixel8(35, 35), 255);
  ExpectNear(b.GetPixel24RGB(35, 35), 0xFF0000, "red");
}

}  // namespace
}  // namespace qvx
