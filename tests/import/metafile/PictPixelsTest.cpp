// Pictures made by our own PICT writer and by ImageMagick's (tests/fixtures/pict/
// make_pict.py) drawn as SVG and rendered by rsvg-convert: the colours at
// sample points are those of the source.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/xUnicode.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htImage.h"
#include "import/metafile/htPictImage.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using qvx::testing::FixturePath;
using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

std::string ReadFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TSample {
  int X, Y;
  std::uint32_t Rgb;
};

class PictPixels : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitImageUnits(); }

  // The picture file's svg element made a standalone SVG file, rendered at its frame size.
  THtBitmapData Render(const char* fixture)
  {
    TPictImage doc;
    doc.LoadFromFile(qvx::Utf8ToString(FixturePath(fixture)));
    std::string svg = qvx::StringToUtf8(doc.GetHTML());
    svg.replace(0, 4, "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    const std::size_t box = svg.find("viewbox=");
    if (box != std::string::npos) svg.replace(box, 7, "viewBox");
    const std::string in = qvx::StringToUtf8(FTemp / u"picture.svg"), out = qvx::StringToUtf8(FTemp / u"picture.png");
    std::ofstream(in, std::ios::binary) << svg;
    const qvx::testing::TToolResult run = RunTool("rsvg-convert -o " + Quoted(out) + " " + Quoted(in) + " 2>&1");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const std::string png = ReadFile(out);
    THtBitmapData bitmap;
    EXPECT_TRUE(THtDocumentConverter::ImageConverter()->DecodePNG(TBytes(png.begin(), png.end()), bitmap));
    bitmap.Convertto32();
    return bitmap;
  }

  static void ExpectColours(const THtBitmapData& bitmap, std::initializer_list<TSample> samples, const char* what)
  {
    for (const TSample& s : samples)
      EXPECT_EQ(bitmap.GetPixel(s.X, s.Y) & 0xFFFFFF, s.Rgb) << what << " at " << s.X << ", " << s.Y;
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

}  // namespace
}  // namespace html
