#include "html/canvas/htSVGWriter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Common/xUnicode.h"
#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htPath.h"
#include "support/ToolRun.h"

namespace html {
namespace {

TEST(HtSVGWriter, RepeatedCommandIsWrittenOnce)
{
  THtSVGWriter w;
  w.Move(1.5f, 2).LineTo(3, 4).LineTo(5, 6);
  EXPECT_EQ(w.AsString(), u"M1.5 2 3 4 5 6");
}

TEST(HtSVGWriter, NumbersDropTheLeadingZero)
{
  const struct {
    float Value;
    const char16_t* Text;
  } cases[] = {{0.25f, u".25"}, {-0.5f, u"-.5"}, {2.0f, u"2"}, {1.2345f, u"1.235"}, {-12.0001f, u"-12"}};
  for (const auto& c : cases) {
    THtSVGWriter w;
    w.F(c.Value);
    EXPECT_EQ(w.AsString(), c.Text) << c.Value;
  }
}

TEST(HtSVGWriter, RelativeLinesPickTheShortestCommand)
{
  const struct {
    float Dx, Dy;
    const char16_t* Text;
  } cases[] = {{0, 5, u"v5 "}, {3, 0, u"h3 "}, {0, 0, u"h0 "}, {1, -2, u"l1 -2 "}};
  for (const auto& c : cases) {
    THtSVGWriter w;
    w.LineRel(c.Dx, c.Dy);
    EXPECT_EQ(w.AsString(), c.Text);
  }
}

TEST(HtSVGWriter, ElementsAndColours)
{
  THtSVGWriter w;
  w.Rect(1, 2, 3, 4, 0xFFFF0000, 0x80000000, 1.5f, {}, 4, 2);
  EXPECT_EQ(w.AsString(),
            u"<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" rx=\"4\" ry=\"2\" fill=\"#ff0000\" "
            u"stroke=\"#00000080\" stroke-width=\"1.5\"/>");
  THtSVGWriter text;
  text.Text(1.25f, 2, u"middle", u"a<b");
  EXPECT_EQ(text.AsString(), u"<text x=\"1.25 \" y=\"2 \" text-anchor=\"middle\">a&lt;b</text>");
}

TEST(HtSVGWriter, StrokeStylesWriteDashes)
{
  EXPECT_EQ(THtSVGWriter::StrokeStyle(0xFF000000, 2, hpsSolid, {3.6f, 2}),
            u"stroke=\"#000000\" stroke-width=\"2\" stroke-dasharray=\"4,2\"");
  EXPECT_EQ(THtSVGWriter::StrokeStyle(0xFF000000, 1, hpsDashDot, {}),
            u"stroke=\"#000000\" stroke-width=\"1\" stroke-dasharray=\"8,1,1,1\"");
  EXPECT_EQ(THtSVGWriter::StrokeStyleCSS(0xFF0000FF, 0.5f, hpsDot, {}),
            u"stroke:#0000ff; stroke-width:.5; stroke-dasharray:1;");
}

TEST(HtSVGWriter, WrittenDocumentRendersWithLibrsvg)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  const qvx::testing::TempFolder temp;
  THtCustomPath path;
  path.AddRectangle(10, 10, 50, 30);
  path.MoveTo(70, 70);
  path.AddBeziers({{70, 90}, {90, 90}, {90, 70}});
  path.AddArc(60, 50, 20, 20, 0, 270, 1);
  THtPen pen(0xFF0000FF, 2);
  pen.SetStyle(hpsDash);

  THtSVGWriter w;
  w.s(u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"120\">");
  w.Path(path.AsString(), 0xFFFF0000, 0xFF000000, 1);
  w.StrokePath(path, pen);
  w.Line(0, 0, 120, 120, 0xFF00FF00, 1);
  w.Circle(60, 60, 10, 0x8000FF00, 0, 0);
  w.Ellipse(30, 90, 20, 10, 0xFF123456, 0xFF000000, 0.5f);
  w.Rect(5, 5, 10, 10, 0xFFAABBCC, 0, 0, u"opacity:0.5", 2, 2);
  w.Text(10, 110, u"start", u"Grüße & <tags>");
  w.s(u"</svg>");

  const std::string svg = qvx::StringToUtf8(temp / u"out.svg");
  const std::string png = qvx::StringToUtf8(temp / u"out.png");
  std::ofstream(svg) << qvx::StringToUtf8(w.AsString());
  const auto result = qvx::testing::RunTool("/usr/bin/rsvg-convert -o " + qvx::testing::Quoted(png) + " " +
                                            qvx::testing::Quoted(svg) + " 2>&1");
  EXPECT_EQ(result.ExitCode, 0) << result.Output << "\n" << qvx::StringToUtf8(w.AsString());
  EXPECT_TRUE(result.Output.empty()) << result.Output;
}

}  // namespace
}  // namespace html
