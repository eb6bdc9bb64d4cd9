// DrawingML geometry: guide formulas, paths, arcs, fills and the bounds that
// keep hostile formulas finite.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "Common/xUnicode.h"
#include "import/base/htOODocument.h"
#include "import/drawings/htOOShape.h"
#include "storage/CDFContainer.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"

namespace {

using namespace html;

std::string U8(StringView s)
{
  return qvx::StringToUtf8(String(s));
}

String Render(TOOShape& shape, float w, float h, StringView fill = u"#ff0000", const TRectF& crop = {})
{
  std::int32_t counter = 0;
  return shape.RenderSVG({0, 0, w, h}, fill, 0, {}, {}, crop, counter, u"1px", u"#000000");
}

// The d attributes of the svg's paths.
std::vector<std::string> PathData(StringView svg)
{
  const std::string text = U8(svg);
  std::vector<std::string> out;
  for (std::size_t at = text.find(" d=\""); at != std::string::npos; at = text.find(" d=\"", at)) {
    const std::size_t end = text.find('"', at + 4);
    out.push_back(text.substr(at + 4, end - at - 4));
    at = end;
  }
  return out;
}

String Preset(StringView name)
{
  const THtXMLNode* node = TOOShapeLibrary::GetShapeLibrary().ShapeByName(name);
  return node ? node->Code() : String();
}

constexpr char16_t kCustomHead[] = u"<a:custGeom><a:avLst/><a:gdLst>";

String Custom(StringView guides, StringView path)
{
  return String(kCustomHead) + String(guides) + u"</a:gdLst><a:pathLst>" + String(path) + u"</a:pathLst></a:custGeom>";
}

TEST(OOShape, RectPresetGivesItsGuidesAndOneClosedPath)
{
  TOOShape shape(Preset(u"rect"), u"");
  const String svg = Render(shape, 100, 50);
  EXPECT_EQ(shape.GuideValue(u"w"), 952500);
  EXPECT_EQ(shape.GuideValue(u"h"), 476250);
  const auto paths = PathData(svg);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], "M0 0 100 0 100 50 0 50z ");
  EXPECT_NE(U8(svg).find("shape-type=\"rect\""), std::string::npos);
  EXPECT_NE(U8(svg).find("width=\"100\" height=\"50\" >"), std::string::npos);
}

TEST(OOShape, FormulasFollowTheirOperators)
{
  TOOShape shape(Preset(u"rect"), u"");
  (void)Render(shape, 100, 50);
  shape.SetGuide(u"adjx", {}, 50000);
  const struct {
    const char16_t* Formula;
    double Value;
  } cases[] = {
      {u"*/ w adjx 100000", 476250},
      {u"*/ 1 2 0", 0},
      {u"+- 10 5 3", 12},
      {u"+/ 10 5 3", 5},
      {u"?: 0 7 9", 9},
      {u"?: 1 7 9", 7},
      {u"?: -1 7 9", 9},
      {u"pin 0 adjx 40000", 40000},
      {u"pin 0 -5 40000", 0},
      {u"pin 0 adjx 60000", 50000},
      {u"abs -4", 4},
      {u"max 3 8", 8},
      {u"min 3 8", 3},
      {u"mod 3 4 0", 5},
      {u"sqrt 16", 4},
      {u"sqrt -16", 0},
      {u"val 17", 17},
      {u"sin 100 5400000", 100},
      {u"cos 100 10800000", -100},
      {u"at2 0 100", 5400000},
      {u"cat2 10 0 5", 0},
      {u"sat2 10 0 5", 10},
      {u"  +-   1  2   0 ", 3},
      {u"", 0},
      {u"val nosuchguide", 0},
      {u"val 1.5", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.Formula));
    EXPECT_NEAR(shape.Evaluate(c.Formula), c.Value, 1e-6);
  }
  try {
    shape.Evaluate(u"pow 2 3");
    FAIL() << "no exception";
  } catch (const qvx::EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"Unknown formula pow");
  }
}

TEST(OOShape, AdjustSetBeforeTheGuidesKeepsItsValue)
{
  TOOShape shape(Preset(u"roundRect"), u"");
  shape.SetGuide(u"adj", u"val 30000", 30000);
  (void)Render(shape, 100, 50);
  EXPECT_EQ(shape.GuideValue(u"adj"), 30000);
  TOOShape plain(Preset(u"roundRect"), u"");
  (void)Render(plain, 100, 50);
  EXPECT_EQ(plain.GuideValue(u"adj"), 16667);
}

TEST(OOShape, ArcsTurnAtTheirCentre)
{
  // A quarter from (0, 50) with 50 px radii, starting at 180 degrees.
  TOOShape quarter(Custom({},
                          u"<a:path w=\"952500\" h=\"476250\"><a:moveTo><a:pt x=\"0\" y=\"476250\"/></a:moveTo>"
                          u"<a:arcTo wR=\"476250\" hR=\"476250\" stAng=\"10800000\" swAng=\"5400000\"/></a:path>"),
                   u"a:");
  auto paths = PathData(Render(quarter, 100, 50));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], "M0 50A50 50 0 0 1 50 0 ");
  // A full turn is two half turns.
  TOOShape full(Custom({},
                       u"<a:path><a:moveTo><a:pt x=\"0\" y=\"476250\"/></a:moveTo>"
                       u"<a:arcTo wR=\"476250\" hR=\"476250\" stAng=\"10800000\" swAng=\"21600000\"/></a:path>"),
                u"a:");
  paths = PathData(Render(full, 100, 100));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], "M0 50A50 50 0 1 1 100 50 50 50 0 1 1 0 50 ");
  // Too small a radius writes nothing.
  TOOShape tiny(Custom({},
                       u"<a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
                       u"<a:arcTo wR=\"1000\" hR=\"476250\" stAng=\"0\" swAng=\"5400000\"/></a:path>"),
                u"a:");
  EXPECT_EQ(PathData(Render(tiny, 100, 100))[0], "M0 0");
}

TEST(OOShape, PathFillStrokeAndCloseFollowThePath)
{
  TOOShape shape(Custom({},
                        u"<a:path fill=\"none\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:close/></a:path>"
                        u"<a:path stroke=\"false\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
                        u"<a:lnTo><a:pt x=\"9525\" y=\"0\"/></a:lnTo><a:close/></a:path>"
                        u"<a:path fill=\"darken\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo></a:path>"),
                 u"a:");
  const std::string svg = U8(Render(shape, 100, 50, u"#ff0000"));
  EXPECT_NE(svg.find("<path fill=\"none\" stroke=\"#000000\" stroke-width=\"1px\" d=\"M0 0\"/>"), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<path fill=\"#ff0000\" stroke=\"none\" stroke-width=\"1px\" d=\"M0 0 1 0z \"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<path fill=\"#cc0000\""), std::string::npos) << svg;
  EXPECT_EQ(ApplyPathFillMode(u"url(#img1)", u"darken"), u"url(#img1)");
  EXPECT_EQ(ApplyPathFillMode(u"#808080", u"norm"), u"#808080");
}

TEST(OOShape, PictureFillIsAPatternWithItsCrop)
{
  TOOShape shape(Preset(u"rect"), u"");
  std::int32_t counter = 4;
  const std::string svg = U8(shape.RenderSVG({0, 0, 100, 50}, u"data:image/png;base64,AA", 0, {}, {},
                                             {10000, 0, 10000, 0}, counter, u"1px", {}));
  EXPECT_EQ(counter, 5);
  EXPECT_NE(svg.find("<pattern id=\"img5\""), std::string::npos) << svg;
  EXPECT_NE(svg.find(" x=\"-0.125\" width=\"1.25\" height=\"1\" y=\"0\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill=\"url(#img5)\""), std::string::npos);
}

TEST(OOShape, GradientFillIsWrittenAndReferred)
{
  TOOShape shape(Preset(u"rect"), u"");
  const std::string svg = U8(Render(shape, 10, 10, u"<linearGradient id=\"7\"><stop/></linearGradient>"));
  EXPECT_NE(svg.find("<linearGradient id=\"7\"><stop/></linearGradient>"), std::string::npos);
  EXPECT_NE(svg.find("fill=\"url(#7)\""), std::string::npos);
  EXPECT_NE(svg.find("shape-fill=\"\""), std::string::npos);
}

TEST(OOShape, TextRectangleComesFromTheGeometry)
{
  TOOShape shape(Preset(u"ellipse"), u"");
  const std::string svg = U8(Render(shape, 100, 100));
  EXPECT_GT(shape.TextRect.Left, 10);
  EXPECT_LT(shape.TextRect.Right, 90);
  EXPECT_NE(svg.find("<foreignObject x=\"15\" y=\"15\" width=\"71\" height=\"71\"><div"), std::string::npos) << svg;
}

TEST(OOShape, HostileGuidesStayBoundedAndFinite)
{
  // A guide naming itself, and a loop of two.
  TOOShape self(Custom(u"<a:gd name=\"g\" fmla=\"+- g 1 0\"/><a:gd name=\"p\" fmla=\"val q\"/>"
                       u"<a:gd name=\"q\" fmla=\"+- p 95250 0\"/>",
                       u"<a:path><a:moveTo><a:pt x=\"g\" y=\"p\"/></a:moveTo></a:path>"),
                u"a:");
  EXPECT_EQ(PathData(Render(self, 10, 10))[0], "M0 10");
  EXPECT_EQ(self.GuideValue(u"g"), 1);
  EXPECT_EQ(self.GuideValue(u"q"), 95250);
  // Forty guides each adding the two before: evaluated once each.
  String chain = u"<a:gd name=\"g0\" fmla=\"val 1\"/><a:gd name=\"g1\" fmla=\"val 1\"/>";
  for (int i = 2; i < 40; ++i)
    chain += u"<a:gd name=\"g" + qvx::IntToStr(i) + u"\" fmla=\"+- g" + qvx::IntToStr(i - 1) + u" g" +
             qvx::IntToStr(i - 2) + u" 0\"/>";
  TOOShape fib(Custom(chain, u"<a:path><a:moveTo><a:pt x=\"g39\" y=\"0\"/></a:moveTo></a:path>"), u"a:");
  (void)Render(fib, 10, 10);
  EXPECT_EQ(fib.GuideValue(u"g30"), 1346269);
  EXPECT_EQ(fib.GuideValue(u"g39"), 102334155);
  // Tangent at 90 degrees and a division chain stay finite.
  TOOShape tan(Custom(u"<a:gd name=\"t\" fmla=\"tan 1 5400000\"/><a:gd name=\"u\" fmla=\"*/ t t 1\"/>",
                      u"<a:path><a:moveTo><a:pt x=\"t\" y=\"u\"/></a:moveTo></a:path>"),
               u"a:");
  const std::string svg = U8(Render(tan, 10, 10));
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_LE(std::abs(tan.GuideValue(u"u")), TOOShape::kMaxGuideValue);
  // A chain deeper than the nesting bound answers 0 past it instead of
  // exhausting the stack.
  String deep;
  for (int i = 0; i < 5000; ++i)
    deep += u"<a:gd name=\"d" + qvx::IntToStr(i) + u"\" fmla=\"+- d" + qvx::IntToStr(i + 1) + u" 1 0\"/>";
  TOOShape nested(Custom(deep, u"<a:path><a:moveTo><a:pt x=\"d0\" y=\"0\"/></a:moveTo></a:path>"), u"a:");
  (void)Render(nested, 10, 10);
  EXPECT_LE(nested.GuideValue(u"d0"), TOOShape::kMaxGuideDepth);
}

TEST(OOShape, UnknownOperatorDropsOnlyTheGeometry)
{
  TOOShape shape(
      Custom(u"<a:gd name=\"x\" fmla=\"pow 2 2\"/>", u"<a:path><a:moveTo><a:pt x=\"x\" y=\"0\"/></a:moveTo></a:path>"),
      u"a:");
  std::int32_t counter = 0;
  EXPECT_EQ(shape.RenderSVG({0, 0, 10, 20}, u"data:x", 0, {}, {}, {}, counter, u"1px", {}), u"");
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(shape.TextRect, (TRectF{0, 0, 10, 20}));
}

TEST(OOShape, PathCommandsAndGuideChainsGrowLinearly)
{
  // Each point names a guide of a chain, each guide the one before.
  String geometry;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int count) {
        String guides, path = u"<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>";
        for (int i = 0; i < count; ++i) {
          const String name = u"g" + qvx::IntToStr(i);
          guides += u"<a:gd name=\"" + name + u"\" fmla=\"+- g" + qvx::IntToStr(i - 1) + u" 9525 0\"/>";
          path += u"<a:lnTo><a:pt x=\"" + name + u"\" y=\"0\"/></a:lnTo>";
        }
        geometry = Custom(guides, path);
      },
      [&](int) {
        TOOShape shape(geometry, u"a:");
        EXPECT_FALSE(Render(shape, 10, 10).empty());
      },
      500));
}

namespace presets {

class OOShapePresets : public qvx::testing::TTempFolderTest {};

// Every preset of the library draws on a 100 × 50 box, and the drawings
// together form an SVG document that librsvg reads without complaint.
TEST_F(OOShapePresets, EveryPresetRendersAndParses)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  const THtXMLNode& root = TOOShapeLibrary::GetShapeLibrary().Root();
  ASSERT_GT(root.GetCount(), 150);
  // The text layer's blank is written for HTML.
  std::string svg =
      "<!DOCTYPE svg [<!ENTITY nbsp \"&#160;\">]>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">\n";
  for (int i = 0; i < root.GetCount(); ++i) {
    const THtXMLNode& preset = *root.GetNode(i);
    SCOPED_TRACE(U8(preset.Tag()));
    TOOShape shape(preset.Code(), u"");
    const String drawn = Render(shape, 100, 50);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(U8(drawn).find("nan"), std::string::npos);
    EXPECT_EQ(U8(drawn).find("inf"), std::string::npos);
    svg += U8(drawn) + "\n";
  }
  svg += "</svg>\n";
  std::ofstream(PathOf("presets.svg")) << svg;
  const qvx::testing::TToolResult result =
      qvx::testing::RunTool("/usr/bin/rsvg-convert -o " + qvx::testing::Quoted(PathOf("presets.png")) + " " +
                            qvx::testing::Quoted(PathOf("presets.svg")) + " 2>&1");
  EXPECT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_EQ(result.Output, "");
}

}  // namespace presets
}  // namespace
