// Pictures made by our own PICT writer and by ImageMagick's (tests/fixtures/pict/
// make_pict.py) drawn as SVG and rendered by rsvg-convert: the colours at
// sample points are those of the source.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "SvgPixels.h"
#include "html/image/htImage.h"
#include "import/metafile/htPictImage.h"

namespace html {
namespace {

using qvx::testing::FixturePath;
using qvx::testing::HaveTool;
using testing::ExpectColours;

class PictPixels : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitImageUnits(); }

  // The picture file's svg element rendered at its frame size.
  THtBitmapData Render(const char* fixture)
  {
    TPictImage doc;
    doc.LoadFromFile(qvx::Utf8ToString(FixturePath(fixture)));
    return testing::RenderSVG(qvx::StringToUtf8(doc.GetHTML()), FTemp);
  }

  const qvx::testing::TempFolder FTemp;
};

TEST_F(PictPixels, ImageMagickPicturesKeepTheirColoursAtTheirPlaces)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  // Red, green, blue and yellow quarters of 40 x 30 pixels (photo.png).
  for (const char* picture : {"pict/photo.pict", "pict/photo-8bit.pict"}) {
    const THtBitmapData bitmap = Render(picture);
    ASSERT_EQ(bitmap.Width(), 40) << picture;
    ExpectColours(bitmap, {{5, 5, 0xFF0000}, {35, 5, 0x00FF00}, {5, 25, 0x0000FF}, {35, 25, 0xFFFF00}}, picture);
  }
}

TEST_F(PictPixels, VectorShapesKeepTheirColoursAtTheirPlaces)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  const THtBitmapData bitmap = Render("pict/logo.pict");
  ASSERT_EQ(bitmap.Width(), 120);
  ExpectColours(bitmap, {{60, 10, 0xFF0000}, {28, 58, 0x00A000}, {80, 66, 0x0000FF}}, "logo.pict");
  EXPECT_EQ(bitmap.GetPixel(110, 75) >> 24, 0u) << "nothing drawn outside the shapes";
}

// A HeaderOp of version -1 holds a fixed-point rectangle where version -2
// holds resolutions: the view box is the picture frame, and the picture stays
// in view; the -2 headers keep their source rectangle.
TEST_F(PictPixels, HeaderOpVersionMinusOneKeepsThePictureInView)
{
  struct TCase {
    const char* Fixture;
    const char* ViewBox;
  };
  for (const TCase& c : {TCase{"pict/header-v1.pict", "viewBox=\"0 0 188 188\""},
                         TCase{"pict/logo.pict", "viewBox=\"0 0 120 80\""}}) {
    TPictImage doc;
    doc.LoadFromFile(qvx::Utf8ToString(FixturePath(c.Fixture)));
    EXPECT_NE(doc.GetHTML().find(qvx::Utf8ToString(c.ViewBox)), String::npos) << c.Fixture;
  }
  QVX_NEED_TOOL(HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  const THtBitmapData bitmap = Render("pict/header-v1.pict");
  ASSERT_EQ(bitmap.Width(), 188);
  ExpectColours(bitmap, {{94, 94, 0x0000FF}}, "header-v1.pict");
}

}  // namespace
}  // namespace html
