// Metafiles made by libEMF (tests/fixtures/metafile/make_metafiles.cpp) and by
// our own record writer (make_metafiles.py) played as SVG and rendered by
// rsvg-convert: the colour inside each filled shape is that of the source.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "SvgPixels.h"
#include "html/image/htImage.h"
#include "import/metafile/htEMFImage.h"

namespace html {
namespace {

using qvx::testing::FixturePath;
using qvx::testing::HaveTool;
using testing::ExpectColours;

class EMFPixels : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitImageUnits(); }

  THtBitmapData Render(const char* fixture)
  {
    const std::string data = testing::ReadFileBytes(FixturePath(fixture));
    return testing::RenderSVG(qvx::StringToUtf8(MetafileToHTML(data, {}, {}, false)), FTemp);
  }

  const qvx::testing::TempFolder FTemp;
};

TEST_F(EMFPixels, LibEMFShapesKeepTheirColoursAtTheirPlaces)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  const THtBitmapData bitmap = Render("metafile/shapes.emf");
  ASSERT_EQ(bitmap.Width(), 200);
  ExpectColours(bitmap,
                {{35, 35, 0xFF0000}, {100, 35, 0x00A000}, {165, 50, 0x0000FF}, {35, 82, 0xFFFF00}, {100, 80, 0xFF00FF}},
                "shapes.emf");
  EXPECT_EQ(bitmap.GetPixel(5, 115) >> 24, 0u) << "nothing drawn outside the shapes";
}

TEST_F(EMFPixels, WMFShapesAndBitmapKeepTheirColoursAtTheirPlaces)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  const THtBitmapData bitmap = Render("metafile/shapes.wmf");
  ASSERT_EQ(bitmap.Width(), 200);
  ExpectColours(bitmap,
                {{35, 35, 0xFF0000}, {100, 35, 0x0000FF}, {165, 35, 0x00A000}, {35, 78, 0xFF0000}, {35, 102, 0x0000FF}},
                "shapes.wmf");
}

TEST_F(EMFPixels, BitmapsGradientsAndEmfPlusFillsKeepTheirColours)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  const THtBitmapData bitmap = Render("metafile/pictures.emf");
  ASSERT_EQ(bitmap.Width(), 200);
  ExpectColours(bitmap,
                {{35, 20, 0xFF0000},
                 {35, 50, 0x0000FF},
                 {110, 35, 0x00FF00},
                 {30, 90, 0x00A000},
                 {90, 90, 0xFFFF00},
                 {160, 90, 0x0000FF}},
                "pictures.emf");
  EXPECT_EQ(bitmap.GetPixel(80, 35) >> 24, 0u) << "the mask's clear half";
  const std::uint32_t left = bitmap.GetPixel(132, 35), right = bitmap.GetPixel(188, 35);
  EXPECT_GT(left >> 16 & 0xFF, left & 0xFF) << "the gradient starts red";
  EXPECT_GT(right & 0xFF, right >> 16 & 0xFF) << "and ends blue";
}

}  // namespace
}  // namespace html
