#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Common/xUnicode.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htImage.h"
#include "html/image/htPNG.h"
#include "platform/draw/drCanvasClasses.h"
#include "support/ToolRun.h"

// The image service renders HTML on the drawing back-ends: into PNG pictures
// through a bitmap of the canvas class, into SVG through the SVG canvas.
namespace html {
namespace {

using qvx::testing::Quoted;
using qvx::testing::RunTool;

class ImageServiceRender : public qvx::testing::TTempFolderTest {
protected:
  ImageServiceRender() { Service.CanvasClass = &GPCanvasClass(); }

  // The PNG's size; (0, 0) when it does not decode.
  static std::pair<int, int> SizeOf(const TBytes& png, THtBitmapData& bitmap)
  {
    return ReadPNG(png, bitmap) ? std::pair{bitmap.Width(), bitmap.Height()} : std::pair{0, 0};
  }

  void Save(const std::string& name, const std::string& text) const
  {
    std::ofstream(PathOf(name.c_str()), std::ios::binary) << text;
  }

  // rsvg-convert's PNG of the saved SVG file; empty when it failed.
  TBytes Rsvg(const std::string& name, const std::string& options = {}) const
  {
    const std::string png = name + ".png";
    const auto rendered = RunTool("/usr/bin/rsvg-convert " + options + " -o " + Quoted(PathOf(png.c_str())) + " " +
                                  Quoted(PathOf(name.c_str())) + " 2>&1");
    EXPECT_EQ(rendered.ExitCode, 0) << rendered.Output;
    std::ifstream file(PathOf(png.c_str()), std::ios::binary);
    return TBytes{std::istreambuf_iterator<char>(file), {}};
  }

  // The 200 x 100 SVG painted inline in a page on the anti-aliased canvas,
  // and by rsvg-convert on white.
  void PaintBoth(const std::string& name, const std::string& svg, THtBitmapData& painted, THtBitmapData& reference)
  {
    QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/rsvg-convert"), "rsvg-convert");
    TBytes ours;
    ASSERT_TRUE(Service.HTMLtoPNG(u"<style>@page {margin:0}</style><body style=\"margin:0;background:#fff\">" +
                                      qvx::Utf8ToString(svg) + u"</body>",
                                  0, 0, 200, 100, {}, ours, true));
    ASSERT_EQ(SizeOf(ours, painted), std::pair(200, 100));
    Save(name, svg);
    ASSERT_EQ(SizeOf(Rsvg(name, "-b white"), reference), std::pair(200, 100));
  }

  // Edges may differ by their anti-aliasing; areas may not.
  static bool Far(std::uint32_t A, std::uint32_t B)
  {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(static_cast<int>(A >> shift & 0xFF) - static_cast<int>(B >> shift & 0xFF)) > 40) return true;
    return false;
  }

  // The first and last rows holding dark pixels; (-1, -1) when none.
  static std::pair<int, int> DarkRows(const THtBitmapData& bitmap)
  {
    int top = -1, bottom = -1;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const std::uint32_t p = bitmap.GetPixel(x, y);
        if ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) >= 3 * 100) continue;
        if (top < 0) top = y;
        bottom = y;
      }
    return {top, bottom};
  }

  THtImageConverter Service;
};

TEST_F(ImageServiceRender, PagedMediaRendersThePageScaledToTheLimits)
{
  struct TCase {
    int MaxWidth, MaxHeight, PageWidth, PageHeight;
    std::pair<int, int> Size;
  };
  const TCase cases[] = {
      {0, 0, 0, 0, {794, 1119}},        // the default page
      {397, 0, 794, 1123, {397, 562}},  // 561.5 rounds to even
      {0, 100, 400, 400, {100, 100}},
      {1000, 1000, 200, 100, {200, 100}},  // limits above the size leave it
  };
  for (const TCase& c : cases) {
    TBytes png;
    ASSERT_TRUE(Service.HTMLtoPNG(u"<p>x</p>", c.MaxWidth, c.MaxHeight, c.PageWidth, c.PageHeight, {}, png, true));
    THtBitmapData bitmap;
    EXPECT_EQ(SizeOf(png, bitmap), c.Size) << c.PageWidth << "x" << c.PageHeight << " max " << c.MaxWidth;
  }
}

TEST_F(ImageServiceRender, TheBodyBackgroundShowsAtTheCentre)
{
  TBytes png;
  ASSERT_TRUE(Service.HTMLtoPNG(u"<body style=\"background:#20a040\"><p>text</p></body>", 0, 0, 200, 100, {}, png,
                                true));
  THtBitmapData bitmap;
  ASSERT_EQ(SizeOf(png, bitmap), std::pair(200, 100));
  EXPECT_EQ(bitmap.GetPixel(100, 50), 0xFF20A040u);
}

// Without paged media the first printed page is the picture: an A4 page at
// 96 dpi, pictures coming from the event.
TEST_F(ImageServiceRender, ThePrintedFirstPageIsThePicture)
{
  TBytes red;
  THtBitmapData square(4, 4, 32);
  square.Clear(0xFFFF0000);
  ASSERT_TRUE(WritePNG(square, red));
  String asked;
  TBytes png;
  ASSERT_TRUE(Service.HTMLtoPNG(
      u"<img src=\"cid:one\" style=\"width:200px;height:200px\">", 397, 0, 0, 0,
      [&](const String& url) {
        asked = url;
        return red;
      },
      png, false));
  THtBitmapData bitmap;
  EXPECT_EQ(SizeOf(png, bitmap), std::pair(397, 562));
  EXPECT_EQ(asked, u"cid:one");
}

TEST_F(ImageServiceRender, PicturesOverThePixelCapAreRefused)
{
  TBytes png{1};
  EXPECT_FALSE(Service.HTMLtoPNG(u"<p>x</p>", 0, 0, 100000, 100000, {}, png, true));
  EXPECT_TRUE(png.empty());
}

// A mail body as SVG is well-formed XML that rsvg-convert renders: the box in
// its colour and the text in dark pixels.
TEST_F(ImageServiceRender, MailBodyAsSVGRendersWithRsvg)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/rsvg-convert") && qvx::testing::HaveTool("/usr/bin/python3"),
                "rsvg-convert and python3");
  const String svg = Service.HTMLtoSVG(
      u"<body style=\"margin:0\"><div style=\"background:#ff0000;width:100px;height:40px\"></div>"
      u"<p style=\"font:20px Arial;margin:0\">Hello &amp; &lt;world&gt;&nbsp;!</p></body>",
      u"p {color:#000}", 300, 100, false);
  Save("mail.svg", qvx::StringToUtf8(svg));
  const auto parsed = RunTool("/usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " +
                              Quoted(PathOf("mail.svg")) + " 2>&1");
  EXPECT_EQ(parsed.ExitCode, 0) << parsed.Output << qvx::StringToUtf8(svg);
  const TBytes png = Rsvg("mail.svg");
  THtBitmapData bitmap;
  ASSERT_EQ(SizeOf(png, bitmap), std::pair(300, 100));
  EXPECT_EQ(bitmap.GetPixel(50, 20), 0xFFFF0000u);
  int dark = 0;
  for (int y = 40; y < 70; ++y)
    for (int x = 0; x < 200; ++x) dark += (bitmap.GetPixel(x, y) >> 24) > 0x80 && (bitmap.GetPixel(x, y) & 0xFF) < 0x60;
  EXPECT_GT(dark, 50) << qvx::StringToUtf8(svg);
}

// An icon set written inline in a mail body, painted on the anti-aliased
// canvas, looks as rsvg-convert draws the same SVG: shapes, a stroke, a
// gradient, a clip path, a use reference, a group transform and the viewBox.
TEST_F(ImageServiceRender, InlineSVGMatchesRsvg)
{
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" "
      "height=\"100\" viewBox=\"0 0 100 50\">"
      "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" "
      "stop-color=\"#ff0000\"/><stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>"
      "<clipPath id=\"c\"><circle cx=\"65\" cy=\"15\" r=\"10\"/></clipPath></defs>"
      "<rect id=\"sq\" x=\"5\" y=\"5\" width=\"20\" height=\"20\" fill=\"#20a040\"/>"
      "<circle cx=\"40\" cy=\"15\" r=\"9\" fill=\"#ff8000\" stroke=\"#000000\" stroke-width=\"2\"/>"
      "<rect x=\"55\" y=\"5\" width=\"15\" height=\"20\" fill=\"#8000ff\" clip-path=\"url(#c)\"/>"
      "<polygon points=\"78,25 96,25 87,5\" fill=\"#0080ff\"/>"
      "<rect x=\"5\" y=\"30\" width=\"60\" height=\"15\" fill=\"url(#g)\"/>"
      "<g transform=\"translate(70,30)\"><use xlink:href=\"#sq\" transform=\"scale(0.5)\"/>"
      "<path d=\"M15 0 L25 15 L15 15 Z\" fill=\"#804000\"/></g>"
      "</svg>";
  THtBitmapData painted, reference;
  PaintBoth("icons.svg", svg, painted, reference);
  if (HasFatalFailure() || IsSkipped()) return;
  int different = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) different += Far(painted.GetPixel(x, y), reference.GetPixel(x, y));
  EXPECT_LT(different, 200 * 100 * 3 / 100);
  for (const auto& [x, y] : {std::pair{30, 30}, {80, 30}, {112, 12}, {125, 30}, {145, 30}, {20, 75}, {110, 75}, {150, 72},
                             {182, 80}, {174, 40}})
    EXPECT_FALSE(Far(painted.GetPixel(x, y), reference.GetPixel(x, y)))
        << x << "," << y << ": " << std::hex << painted.GetPixel(x, y) << " vs " << reference.GetPixel(x, y);
}

// A shape's own opacity counts once; a dash array stays with its shape and
// does not reach the next one through the shared pen.
TEST_F(ImageServiceRender, SVGOpacityAndDashesMatchRsvg)
{
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
      "<rect x=\"10\" y=\"10\" width=\"40\" height=\"40\" fill=\"#ff0000\" opacity=\"0.5\"/>"
      "<g opacity=\"0.5\"><rect x=\"60\" y=\"10\" width=\"40\" height=\"40\" fill=\"#0000ff\"/></g>"
      "<rect x=\"110\" y=\"10\" width=\"40\" height=\"40\" fill=\"#00ff00\" style=\"opacity:0.5\"/>"
      "<line x1=\"10\" y1=\"70\" x2=\"190\" y2=\"70\" stroke=\"#000000\" stroke-width=\"6\" "
      "stroke-dasharray=\"10 10\"/>"
      "<line x1=\"10\" y1=\"90\" x2=\"190\" y2=\"90\" stroke=\"#000000\" stroke-width=\"6\"/>"
      "</svg>";
  THtBitmapData painted, reference;
  PaintBoth("shapes.svg", svg, painted, reference);
  if (HasFatalFailure() || IsSkipped()) return;
  // Inside the three boxes, in the first dash of the dashed line (this
  // canvas lengthens dashes by a pen width, as its model does), and along
  // the solid line, under the dashed line's gaps too.
  for (const auto& [x, y] : {std::pair{30, 30}, {80, 30}, {130, 30}, {15, 70}, {15, 90}, {25, 90}, {45, 90},
                             {105, 90}, {185, 90}})
    EXPECT_FALSE(Far(painted.GetPixel(x, y), reference.GetPixel(x, y)))
        << x << "," << y << ": " << std::hex << painted.GetPixel(x, y) << " vs " << reference.GetPixel(x, y);
}

// SVG text stands on its y: its ink lies where rsvg-convert puts it, but for
// the few pixels this canvas still sets it lower.
TEST_F(ImageServiceRender, SVGTextStandsOnItsY)
{
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
      "<text x=\"20\" y=\"70\" font-family=\"DejaVu Sans\" font-size=\"30\" fill=\"#000000\">Hxl</text>"
      "</svg>";
  THtBitmapData painted, reference;
  PaintBoth("text.svg", svg, painted, reference);
  if (HasFatalFailure() || IsSkipped()) return;
  const auto [top, bottom] = DarkRows(painted);
  const auto [refTop, refBottom] = DarkRows(reference);
  ASSERT_GE(refTop, 0);
  EXPECT_NEAR(top, refTop, 6);
  EXPECT_NEAR(bottom, refBottom, 6);
}

TEST_F(ImageServiceRender, PagedSVGHoldsOneSvgElementPerPage)
{
  String body;
  for (int i = 0; i < 3; ++i) body += u"<p style=\"page-break-after:always\">page</p>";
  const std::string html = qvx::StringToUtf8(Service.HTMLtoSVG(body, u"", 0, 0, true));
  EXPECT_EQ(html.rfind("<style>", 0), 0u) << html.substr(0, 200);
  std::size_t parts = 0;
  for (std::size_t at = html.find("<div class=\"part\"><svg "); at != std::string::npos;
       at = html.find("<div class=\"part\"><svg ", at + 1))
    ++parts;
  EXPECT_GE(parts, 3u);
  EXPECT_NE(html.find(">page</text>"), std::string::npos);
}

}  // namespace
}  // namespace html
