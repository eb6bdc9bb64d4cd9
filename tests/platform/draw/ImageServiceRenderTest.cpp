#include <gtest/gtest.h>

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
  const auto rendered =
      RunTool("/usr/bin/rsvg-convert -o " + Quoted(PathOf("mail.png")) + " " + Quoted(PathOf("mail.svg")) + " 2>&1");
  ASSERT_EQ(rendered.ExitCode, 0) << rendered.Output;
  std::ifstream file(PathOf("mail.png"), std::ios::binary);
  const TBytes png{std::istreambuf_iterator<char>(file), {}};
  THtBitmapData bitmap;
  ASSERT_EQ(SizeOf(png, bitmap), std::pair(300, 100));
  EXPECT_EQ(bitmap.GetPixel(50, 20), 0xFFFF0000u);
  int dark = 0;
  for (int y = 40; y < 70; ++y)
    for (int x = 0; x < 200; ++x) dark += (bitmap.GetPixel(x, y) >> 24) > 0x80 && (bitmap.GetPixel(x, y) & 0xFF) < 0x60;
  EXPECT_GT(dark, 50) << qvx::StringToUtf8(svg);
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
