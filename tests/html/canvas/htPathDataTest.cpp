#include "html/canvas/htPathData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

#include "Common/xUnicode.h"
#include "support/ToolRun.h"

namespace html {
namespace {

std::string Num(float v)
{
  double r = std::round(static_cast<double>(v) * 100) / 100;
  if (r == 0) r = 0;  // no "-0"
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", r);
  return buffer;
}

// The records as "M0,0 L10,0 C.. A corner size angles Z".
std::string Records(const THtCustomPath& path)
{
  static const char* const kLetters[] = {"M", "L", "C", "A", "S", "Z", "E", "Q", "P"};
  std::string text;
  for (int i = 0; i < path.Count(); ++i) {
    const THtPathRec& rec = path.GetRec(i);
    if (!text.empty()) text += ' ';
    text += kLetters[rec.Kind];
    if (rec.Kind == prMoveTo || rec.Kind == prLineTo) {
      text += Num(rec.Point.X) + "," + Num(rec.Point.Y);
      continue;
    }
    for (std::size_t j = 0; j < rec.Points.size(); ++j)
      text += (j ? " " : "") + Num(rec.Points[j].X) + "," + Num(rec.Points[j].Y);
  }
  return text;
}

std::string Parsed(const char16_t* data)
{
  THtCustomPath path;
  ParsePathData(path, data);
  return Records(path);
}

struct TParseCase {
  const char16_t* Data;
  const char* Records;
};

TEST(HtPathData, CommandsGiveRecords)
{
  const TParseCase cases[] = {
      // Pairs after a move are lines.
      {u"M10 20 30 40", "M10,20 L30,40"},
      {u"m10,10 l5,0 z", "M10,10 L15,10 Z"},
      // After z the pen is back at the figure's start, where the next figure opens.
      {u"m10,10 l5,0 z l1,1", "M10,10 L15,10 Z M10,10 L11,11"},
      {u"M0 0 H10 V10 h-5 v-5 Z", "M0,0 L10,0 L10,10 L5,10 L5,5 Z"},
      {u"M0,0L10-5", "M0,0 L10,-5"},
      {u"M.5.5", "M0.5,0.5"},
      {u"M 1e1 2E-1", "M10,0.2"},
      // Missing numbers read as 0.
      {u"M10", "M10,0"},
      // A curve first in the text starts where the pen is.
      {u"C0 10 10 10 10 0", "M0,0 C0,10 10,10 10,0"},
      {u"M1 1 L2 2 Z 5 5", "M1,1 L2,2 Z"},
      {u"M0 0 C0 10 10 10 10 0 S20 -10 20 0", "M0,0 C0,10 10,10 10,0 C10,-10 20,-10 20,0"},
      // A repeated S reflects the curve before it.
      {u"M0 0 C0 10 10 10 10 0 S20 -10 20 0 30 10 30 0",
       "M0,0 C0,10 10,10 10,0 C10,-10 20,-10 20,0 C20,10 30,10 30,0"},
      {u"M0 0 c0 10 10 10 10 0 s10 -10 10 0", "M0,0 C0,10 10,10 10,0 C10,-10 20,-10 20,0"},
      // Quadratics become cubics: the T control point (15,-10) gives (13.33,-6.67) and (16.67,-6.67).
      {u"M0 0 Q5 10 10 0 T20 0", "M0,0 C3.33,6.67 6.67,6.67 10,0 C13.33,-6.67 16.67,-6.67 20,0"},
      {u"M0 0 q5 10 10 0 t10 0", "M0,0 C3.33,6.67 6.67,6.67 10,0 C13.33,-6.67 16.67,-6.67 20,0"},
      // A repeated T reflects the control point before: (25,10).
      {u"M0 0 Q5 10 10 0 T20 0 30 0",
       "M0,0 C3.33,6.67 6.67,6.67 10,0 C13.33,-6.67 16.67,-6.67 20,0 C23.33,6.67 26.67,6.67 30,0"},
      // A curve after z reflects nothing.
      {u"M0 0 L10 0 T10 10 Z S5 5 0 10", "M0,0 L10,0 C10,0 10,3.33 10,10 Z M0,0 C0,0 5,5 0,10"},
  };
  for (const TParseCase& c : cases) EXPECT_EQ(Parsed(c.Data), c.Records) << qvx::StringToUtf8(c.Data);
}

TEST(HtPathData, ArcsTakeTheCentreForm)
{
  const TParseCase cases[] = {
      // Centre (10,0), start 180, sweep 180: the box (0,-10) 20 x 20.
      {u"M0 0 A10 10 0 0 1 20 0", "M0,0 A0,-10 20,20 180,180"},
      // Radii too small to join the points are scaled up.
      {u"M0 0 A1 1 0 0 1 20 0", "M0,0 A0,-10 20,20 180,180"},
      {u"M0 0 A0.001 0.001 0 0 1 20 0", "M0,0 A0,-10 20,20 180,180"},
      {u"M0 0 A-10 -10 0 0 1 20 0", "M0,0 A0,-10 20,20 180,180"},
      // Flags may run together with the number after them.
      {u"M0 0 A10 10 0 1120 0", "M0,0 A0,-10 20,20 180,180"},
      {u"M0 0 A10 10 0 0 0 20 0", "M0,0 A0,-10 20,20 180,-180"},
      {u"M0 0 A10 5 0 1 0 20 0", "M0,0 A0,-5 20,10 180,-180"},
      // Centre (10,17.32) for the small arc, (10,-17.32) for the large one.
      {u"M0 0 A20 20 0 0 1 20 0", "M0,0 A-10,-2.68 40,40 240,60"},
      {u"M0 0 A20 20 0 1 1 20 0", "M0,0 A-10,-37.32 40,40 120,300"},
      {u"M0 0 a10 10 0 0 1 20 0 l5 0", "M0,0 A0,-10 20,20 180,180 L25,0"},
      // A zero radius is a straight line; an arc that ends where it starts is nothing.
      {u"M0 0 A0 5 0 0 1 20 0", "M0,0 L20,0"},
      {u"M5 5 A10 10 0 0 1 5 5 L9 9", "M5,5 L9,9"},
      // An ellipse 10 x 5 turned upright, from its top clockwise through its right
      // side to its bottom: curves that continue the figure.
      {u"M0 0 A10 5 90 0 1 0 20 z", "M0,0 C2.76,0 5,4.48 5,10 C5,15.52 2.76,20 0,20 Z"},
  };
  for (const TParseCase& c : cases) EXPECT_EQ(Parsed(c.Data), c.Records) << qvx::StringToUtf8(c.Data);
}

TEST(HtPathData, UnknownCommandRaisesAndKeepsWhatCameBefore)
{
  const struct {
    const char16_t* Data;
    const char* Message;
    const char* Records;
  } cases[] = {
      {u"M0 0 X5", "Unknown path command X", "M0,0"},
      {u"M0 0 L5 5 e", "Unknown path command e", "M0,0 L5,5"},
      {u"M0 0 Q5 10 10 0 B", "Unknown path command B", "M0,0 C3.33,6.67 6.67,6.67 10,0"},
      {u"1 2", "Unknown path command 1", ""},
  };
  for (const auto& c : cases) {
    THtCustomPath path;
    try {
      ParsePathData(path, c.Data);
      ADD_FAILURE() << "no error for " << qvx::StringToUtf8(c.Data);
    } catch (const EHtPathData& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    EXPECT_EQ(Records(path), c.Records) << qvx::StringToUtf8(c.Data);
  }
}

TEST(HtPathData, CalcArcScalesRadiiAndMeasuresPolarAngles)
{
  float rx = 1, ry = 1, cx, cy, start, sweep;
  CalcArc(0, 0, 20, 0, rx, ry, 0, false, true, cx, cy, start, sweep);
  EXPECT_FLOAT_EQ(rx, 10);
  EXPECT_FLOAT_EQ(ry, 10);
  EXPECT_NEAR(cx, 10, 1e-4);
  EXPECT_NEAR(cy, 0, 1e-4);
  EXPECT_NEAR(start, 180, 1e-3);
  EXPECT_NEAR(sweep, 180, 1e-3);
  // An ellipse 20 x 10 around (0,0) from its right end to its bottom: a polar quarter.
  rx = 20;
  ry = 10;
  CalcArc(20, 0, 0, 10, rx, ry, 0, false, true, cx, cy, start, sweep);
  EXPECT_NEAR(cx, 0, 1e-4);
  EXPECT_NEAR(cy, 0, 1e-4);
  EXPECT_NEAR(start, 0, 1e-3);
  EXPECT_NEAR(sweep, 90, 1e-3);
}

TEST(HtPathData, XEllipseGivesPolarAngles)
{
  constexpr float kPi = std::numbers::pi_v<float>;
  const struct {
    float Angle, Rx, Ry, Polar;
  } cases[] = {
      {0, 10, 5, 0},
      {kPi / 2, 10, 5, kPi / 2},
      {kPi / 4, 10, 5, std::atan(0.5f)},
      {-kPi / 4, 10, 5, 2 * kPi - std::atan(0.5f)},
      {3 * kPi / 4, 10, 5, kPi - std::atan(0.5f)},
      {kPi, 1, 1, kPi},
  };
  for (const auto& c : cases) EXPECT_NEAR(XEllipse(c.Angle, c.Rx, c.Ry), c.Polar, 1e-5) << c.Angle;
}

TEST(HtPathData, QuadraticsContinueFromTheLastPoint)
{
  THtCustomPath path;
  path.MoveTo(0, 0);
  AddQBeziers(path, {{5, 10}});  // no complete curve
  EXPECT_EQ(Records(path), "M0,0");
  AddQBeziers(path, {{5, 10}, {10, 0}, {99, 99}});  // the odd last point is left out
  EXPECT_EQ(Records(path), "M0,0 C3.33,6.67 6.67,6.67 10,0");
}

// Hostile texts end, with records in proportion to their length.
TEST(HtPathData, HostileTextsEndWithBoundedPaths)
{
  const std::u16string texts[] = {
      u"Z 5 5 5",
      u"M-",
      u"M.",
      u"M-.e",
      u"M1e999999 1e-999999",
      std::u16string(400, u'9'),
      u"M0 0 A1e38 1e38 45 1 1 -1e38 1e38",
      u"M0 0 A1e-38 1e-38 0 1 1 1e38 0",
      u"M0 0 A" + std::u16string(400, u'9') + u" 1 1 1 1 5 5",
      u"M0 0 " + std::u16string(10000, u'T'),
      u"M" + std::u16string(10000, u','),
  };
  for (const std::u16string& text : texts) {
    THtCustomPath path;
    try {
      ParsePathData(path, text);
    } catch (const EHtPathData&) {
    }
    EXPECT_LE(static_cast<std::size_t>(path.Count()), text.size() + 2);
  }
}

class HtPathDataRender : public qvx::testing::TTempFolderTest {};

// The records a text gives, written as path text again, render cleanly.
TEST_F(HtPathDataRender, WrittenPathsRenderWithRsvg)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  const char16_t* const texts[] = {
      u"M10 10 L90 10 L90 90 Z",
      u"M10 50 A40 40 0 0 1 90 50 A40 20 0 1 0 10 50",
      u"M10 80 C10 20 50 20 50 80 S90 140 90 80",
      u"M10 50 Q30 10 50 50 T90 50",
      u"M50 10 A30 15 30 0 1 50 90 A30 15 -60 1 1 50 10 z",
      u"M10 10 h20 v20 h-20 z m40 0 l20 20 l-20 0 z",
  };
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">\n";
  for (const char16_t* text : texts) {
    THtCustomPath path;
    ParsePathData(path, text);
    const std::string written = qvx::StringToUtf8(path.AsString());
    ASSERT_FALSE(written.empty()) << qvx::StringToUtf8(text);
    svg += "<path fill=\"none\" stroke=\"black\" d=\"" + written + "\"/>\n";
  }
  svg += "</svg>\n";
  std::ofstream(PathOf("paths.svg")) << svg;
  const qvx::testing::TToolResult result =
      qvx::testing::RunTool("/usr/bin/rsvg-convert -o " + qvx::testing::Quoted(PathOf("paths.png")) + " " +
                            qvx::testing::Quoted(PathOf("paths.svg")) + " 2>&1");
  EXPECT_EQ(result.ExitCode, 0) << result.Output << svg;
  EXPECT_EQ(result.Output, "") << svg;
}

}  // namespace
}  // namespace html
