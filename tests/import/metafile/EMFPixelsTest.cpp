// Metafiles made by libEMF (tests/fixtures/metafile/make_metafiles.cpp), by
// our own record writer and by gnuplot (make_metafiles.py) played as SVG and
// rendered by rsvg-convert: the colour inside each filled shape is that of the
// source, lines keep their width; every fixture's SVG is XML.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Common/xUnicode.h"
#include "SvgPixels.h"
#include "html/image/htImage.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htPictImage.h"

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

// Every metafile and PICT fixture: its SVG, written as a standalone file,
// is XML that names its view box as SVG spells it.
TEST_F(EMFPixels, StandaloneSvgIsWellFormed)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/python3"), "python3");
  std::vector<std::filesystem::path> fixtures;
  for (const char* folder : {"metafile", "pict"})
    for (const auto& entry : std::filesystem::directory_iterator(FixturePath(folder)))
      if (const std::string ext = entry.path().extension().string(); ext == ".emf" || ext == ".wmf" || ext == ".pict")
        fixtures.push_back(entry.path());
  ASSERT_GE(fixtures.size(), 9u);
  for (const std::filesystem::path& fixture : fixtures) {
    String svg;
    if (fixture.extension() == ".pict") {
      TPictImage doc;
      doc.LoadFromFile(qvx::Utf8ToString(fixture.string()));
      svg = doc.GetHTML();
    } else {
      svg = MetafileToHTML(testing::ReadFileBytes(fixture.string()), {}, {}, false);
    }
    const testing::TXmlReading reading = testing::ReadSVGAsXML(qvx::StringToUtf8(svg), FTemp);
    EXPECT_TRUE(reading.Parsed) << fixture.filename() << ": " << reading.Message;
    EXPECT_NE(reading.ViewBox, "") << fixture.filename();
  }
  // A placeable WMF whose window is 15 times its box: the view box scales it
  // all into 192 x 96 pixels, the blue ellipse of its lower-right quarter too.
  const THtBitmapData bitmap = Render("metafile/scaled.wmf");
  ASSERT_EQ(bitmap.Width(), 192);
  ExpectColours(bitmap, {{20, 20, 0xFF0000}, {150, 75, 0x0000FF}}, "scaled.wmf");
}

// gnuplot maps a window of 21096 x 15822 units onto 800 x 600 pixels and draws
// with 26-unit pens: its lines are one or two pixels wide.
TEST_F(EMFPixels, GnuplotChartLinesStayThin)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  const std::string data = testing::ReadFileBytes(FixturePath("metafile/plot.emf"));
  const std::string svg = qvx::StringToUtf8(MetafileToHTML(data, {}, {}, false));
  const std::string attribute = "stroke-width=\"";
  std::size_t strokes = 0;
  for (std::size_t p = svg.find(attribute); p != std::string::npos; p = svg.find(attribute, p + 1), ++strokes)
    EXPECT_LE(std::stod(svg.substr(p + attribute.size())), 2.5) << svg.substr(p, 30);
  EXPECT_GT(strokes, 10u);
  // The frame's left edge, across the middle row: the first dark pixels.
  const THtBitmapData bitmap = testing::RenderSVG(svg, FTemp);
  ASSERT_EQ(bitmap.Width(), 800);
  const auto dark = [&](int X) {
    const std::uint32_t p = bitmap.GetPixel(X, 300);
    return (p >> 24) > 128 && (p >> 16 & 0xFF) < 128 && (p >> 8 & 0xFF) < 128 && (p & 0xFF) < 128;
  };
  int x = 0;
  while (x < 400 && !dark(x)) ++x;
  ASSERT_LT(x, 400) << "no frame";
  int width = 0;
  while (x + width < 800 && dark(x + width)) ++width;
  EXPECT_LE(width, 3) << "the frame's edge at " << x;
}

}  // namespace
}  // namespace html
