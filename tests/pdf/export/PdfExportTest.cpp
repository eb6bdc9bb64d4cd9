#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/fonts/htBitmapData.h"
#include "html/fonts/htFontLookup.h"
#include "html/image/htPNG.h"
#include "html/layout/htDocument.h"
#include "pdf/pdfFonts.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drObjectsGP.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

std::string PngDataUrl(int width, int height, std::uint32_t argb)
{
  THtBitmapData bitmap(width, height, 32);
  bitmap.Clear(argb);
  TBytes png;
  EXPECT_TRUE(WritePNG(bitmap, png));
  return "data:image/png;base64," + qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

// Three A4 pages: boxes, headings, paragraphs with links, a table whose rows
// run onto the second page, the same picture on every page and a second one,
// and on the third page the anchor "intro" (twice).
std::string ThreePages()
{
  const std::string logo = PngDataUrl(30, 20, 0xFF00C000), other = PngDataUrl(10, 10, 0xFF0000C0);
  std::string rows;
  for (int i = 0; i < 30; ++i) rows += "<tr><td>row" + std::to_string(i) + "</td></tr>";
  return "<html><head><style>@page{size:210mm 297mm;margin:0} body{margin:0;font:16px 'DejaVu Sans'} h1,h2{margin:0;font-size:24px} "
         "td,th{height:40px;padding:0} table{border-spacing:0}</style></head><body>"
         "<div style='margin:20px 0 0 40px;width:100px;height:50px;background:#ff0000'></div>"
         "<div style='margin:10px 0 0 40px;width:100px;height:50px;background:rgba(0,0,255,0.5)'></div>"
         "<h1>First heading</h1>"
         "<p>Alpha&nbsp;paragraph <a href='#intro'>to intro</a> <a href='http://example.com/'>web</a> "
         "<a href='javascript:alert(1)'>script</a></p>"
         "<p style='font-family:Arial'>Greek \xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4 Arabic \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7</p>"
         "<img src='" + logo + "'>"
         "<table><thead><tr><th>Head cell</th></tr></thead>" + rows + "</table>"
         "<p>After the table</p><img src='" + logo + "'><img src='" + other + "'>"
         "<h2 id='intro' style='page-break-before:always'>Intro heading</h2><img src='" + logo + "'>"
         "<h2 id='intro'>Second intro</h2></body></html>";
}

class PdfExport : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override
  {
    QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf") && HaveTool("/usr/bin/pdfinfo"), "qpdf and poppler-utils");
  }

  // HTMLtoPDF on the anti-aliased back-end; the file is out.pdf.
  std::string Export(const std::string& html)
  {
    const TBytes pdf = THtDocument::HTMLtoPDF(qvx::Utf8ToString(html), u"", &GPCanvasClass(), false);
    const std::string bytes(pdf.begin(), pdf.end());
    std::ofstream(PathOf("out.pdf"), std::ios::binary) << bytes;
    return bytes;
  }

  std::string Tool(const std::string& tool, const std::string& after = "")
  {
    return RunTool("/usr/bin/" + tool + " " + Quoted(PathOf("out.pdf")) + after + " 2>&1").Output;
  }

  void ExpectQpdfClean()
  {
    const auto result = RunTool("/usr/bin/qpdf --check " + Quoted(PathOf("out.pdf")) + " 2>&1");
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
  }

  // Page 1 at 96 dpi: the pixel's red, green and blue.
  struct TPixels {
    int Width = 0, Height = 0;
    std::string Rgb;
    std::array<int, 3> At(int x, int y) const
    {
      const std::size_t at = (static_cast<std::size_t>(y) * Width + x) * 3;
      return {static_cast<unsigned char>(Rgb[at]), static_cast<unsigned char>(Rgb[at + 1]),
              static_cast<unsigned char>(Rgb[at + 2])};
    }
  };
  TPixels FirstPage()
  {
    TPixels p;
    const std::string ppm = RunTool("/usr/bin/pdftoppm -r 96 -f 1 -l 1 " + Quoted(PathOf("out.pdf"))).Output;
    std::istringstream in(ppm);
    std::string magic;
    int max = 0;
    in >> magic >> p.Width >> p.Height >> max;
    in.get();
    p.Rgb = ppm.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(p.Rgb.size(), static_cast<std::size_t>(p.Width) * p.Height * 3);
    return p;
  }
};

TEST_F(PdfExport, ThreePagesOfA4WithTheirTextsInOrder)
{
  Export(ThreePages());
  ExpectQpdfClean();
  const std::string info = Tool("pdfinfo");
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+3\n)"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Page size:\s+596 x 842 pts)"))) << info;
  const std::string text = Tool("pdftotext -layout", " -");
  std::size_t at = 0;
  for (const char* piece : {"First heading", "Alpha paragraph to intro", "Head cell", "row0", "row29",
                            "After the table", "Intro heading", "Second intro"}) {
    const std::size_t found = text.find(piece, at);
    EXPECT_NE(found, std::string::npos) << piece << "\n" << text;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(text.find("\xC2\xA0"), std::string::npos) << "no-break spaces come back as spaces";
  // The table's header row stands on top of both pages the table spans.
  for (const char* page : {"1", "2"})
    EXPECT_NE(Tool(std::string("pdftotext -f ") + page + " -l " + page, " -").find("Head cell"), std::string::npos)
        << page;
}

TEST_F(PdfExport, AFormShowsItsValuesAndChosenOptionsAsText)
{
  Export("<html><head><style>body{font:16px 'DejaVu Sans'}</style></head><body>"
         "<p>Name <input value='Ada Lovelace'></p>"
         "<p>Colour <select><option>Red</option><option selected>Green</option></select></p>"
         "<p><input type=checkbox checked> Agree <input type=submit></p></body></html>");
  ExpectQpdfClean();
  const std::string text = Tool("pdftotext -layout", " -");
  for (const char* piece : {"Name", "Ada Lovelace", "Colour", "Green", "Agree", "Submit"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  EXPECT_EQ(text.find("Red"), std::string::npos) << text;
}

TEST_F(PdfExport, BoxesLandWhereTheLayoutPutThem)
{
  const std::string pdf = Export(ThreePages());
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  const TPixels page = FirstPage();
  // 596 x 842 points at 96 dpi.
  ASSERT_EQ(page.Width, 795);
  ASSERT_EQ(page.Height, 1123);
  using TRgb = std::array<int, 3>;
  EXPECT_EQ(page.At(90, 45), (TRgb{255, 0, 0}));
  EXPECT_EQ(page.At(42, 22), (TRgb{255, 0, 0}));
  EXPECT_EQ(page.At(137, 67), (TRgb{255, 0, 0}));
  EXPECT_EQ(page.At(37, 45), (TRgb{255, 255, 255}));
  EXPECT_EQ(page.At(143, 45), (TRgb{255, 255, 255}));
  EXPECT_EQ(page.At(90, 17), (TRgb{255, 255, 255}));
  // The half-transparent box is half tinted over the white page.
  const TRgb half = page.At(90, 105);
  EXPECT_NEAR(half[0], 128, 3);
  EXPECT_NEAR(half[1], 128, 3);
  EXPECT_EQ(half[2], 255);
  EXPECT_EQ(page.At(700, 1100), (TRgb{255, 255, 255}));
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/Type/ExtGState/ca 0.5/CA 1)")));
}

// In print as on screen: a shape's opacity counts once, and an SVG text
// stands on its y.
TEST_F(PdfExport, SVGPrintsAsItShows)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  Export("<html><head><style>@page{size:210mm 297mm;margin:0} body{margin:0}</style></head><body>"
         "<div style='height:100px'></div><svg style='display:block' width='200' height='100'>"
         "<rect x='10' y='10' width='40' height='40' fill='#ff0000' opacity='0.5'/>"
         "<text x='100' y='80' font-family='DejaVu Sans' font-size='30'>Hxl</text></svg></body></html>");
  const TPixels page = FirstPage();
  using TRgb = std::array<int, 3>;
  const TRgb half = page.At(30, 130);
  EXPECT_EQ(half[0], 255);
  EXPECT_NEAR(half[1], 128, 3);
  EXPECT_NEAR(half[2], 128, 3);
  // The text's ink: from its cap height above the baseline (y 180) to it,
  // within the few pixels this canvas still sets SVG text lower.
  int top = -1, bottom = -1;
  for (int y = 0; y < 300; ++y)
    for (int x = 100; x < 200; ++x) {
      const TRgb p = page.At(x, y);
      if (p[0] + p[1] + p[2] >= 300) continue;
      if (top < 0) top = y;
      bottom = y;
    }
  EXPECT_NEAR(top, 158, 6);
  EXPECT_NEAR(bottom, 180, 6);
}

TEST_F(PdfExport, EveryFontIsEmbeddedAndSubsetAndGreekAndArabicComeBack)
{
  Export(ThreePages());
  const std::string fonts = Tool("pdffonts");
  std::istringstream lines(fonts);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"(^(\S+)\s.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)")))
      continue;
    ++rows;
    EXPECT_EQ(m[2], "yes") << line;
    EXPECT_EQ(m[3], "yes") << line;
    EXPECT_TRUE(std::regex_search(std::string(m[1]), std::regex(R"(^[A-Z]{6}\+)"))) << line;
  }
  EXPECT_GT(rows, 0) << fonts;
  const std::string text = Tool("pdftotext -f 1 -l 1", " -");
  EXPECT_NE(text.find("\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4"), std::string::npos) << text;
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";
  std::u16string reversed = qvx::Utf8ToString(arabic);
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_TRUE(text.find(arabic) != std::string::npos || text.find(qvx::StringToUtf8(reversed)) != std::string::npos)
      << text;
}

// A family the system lacks: the PDF draws the face the screen canvas measured
// (fontconfig's substitute), embedded though it is named nowhere, so the lines
// of a justified paragraph end at its right edge as laid out.
TEST_F(PdfExport, AMissingFamilyIsDrawnWithTheFaceLayoutMeasured)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdffonts") && HaveTool("/usr/bin/pdftotext"), "poppler-utils");
  const auto face = ResolveSystemFont(u"No Such Family 42", 400, false);
  ASSERT_TRUE(face);
  const TBytes pdf = THtDocument::HTMLtoPDF(
      u"<html><head><style>@page{size:210mm 297mm;margin:0} body{margin:0}</style></head><body>"
      u"<p style=\"margin:40px;width:300px;text-align:justify;font:16px 'No Such Family 42'\">"
      u"The quick brown fox jumps over the lazy dog while the evening sun sinks behind the hills, "
      u"and a <a href='http://example.com/'>long link text</a> follows the words that fill "
      u"every line of this justified paragraph to its right edge.</p></body></html>",
      u"", &ScreenCanvasClass(), false);
  std::ofstream(PathOf("out.pdf"), std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                                           static_cast<std::streamsize>(pdf.size()));
  const std::string fonts = Tool("pdffonts");
  const std::regex row("\\+" + pdf::PdfFamilyName(face->Family) + R"(\s.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(fonts, m, row)) << fonts;
  EXPECT_EQ(m[1], "yes") << fonts;
  // The right end of every line but the last, in points.
  const std::string boxes = Tool("pdftotext -f 1 -l 1 -bbox", " -");
  const std::regex word(R"re(yMin="([\d.]+)" xMax="([\d.]+)")re");
  std::map<long, double> lineEnds;
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it) {
    double& end = lineEnds[std::lround(std::stod((*it)[1]))];
    end = std::max(end, std::stod((*it)[2]));
  }
  ASSERT_GE(lineEnds.size(), 4u) << boxes;
  lineEnds.erase(std::prev(lineEnds.end()));
  const double right = (40 + 300) * 72.0 / 96;
  for (const auto& [y, end] : lineEnds) EXPECT_NEAR(end, right, 1.5) << "line at " << y;
}

TEST_F(PdfExport, OnePictureOnThreePagesIsOneObject)
{
  const std::string pdf = Export(ThreePages());
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdfimages"), "poppler-utils");
  std::istringstream list(Tool("pdfimages -list"));
  std::string line;
  std::map<std::string, std::set<std::string>> pagesOfObject;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string pageNo, num, type, w, h, color, comp, bpc, enc, interp, object;
    fields >> pageNo >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >> object;
    if (type == "image") pagesOfObject[object].insert(pageNo);
  }
  ASSERT_EQ(pagesOfObject.size(), 2u);
  std::set<std::size_t> spread;
  for (const auto& [object, pages] : pagesOfObject) spread.insert(pages.size());
  EXPECT_EQ(spread, (std::set<std::size_t>{1, 3}));
  EXPECT_NE(pdf.find("/Name/NatImg0"), std::string::npos);
  EXPECT_NE(pdf.find("/Name/NatImg1"), std::string::npos);
}

TEST_F(PdfExport, LinksReachTheFirstAnchorOnTheThirdPage)
{
  const std::string pdf = Export(ThreePages());
  std::smatch dest, kids;
  ASSERT_TRUE(std::regex_search(pdf, dest, std::regex(R"(/Dest\[(\d+) 0 R/XYZ 0 (\d+) 0\])")));
  ASSERT_TRUE(std::regex_search(pdf, kids, std::regex(R"(/Kids\[(\d+) 0 R (\d+) 0 R (\d+) 0 R\])")));
  EXPECT_EQ(dest[1], kids[3]);
  // The first heading of that page: near its top.
  EXPECT_GT(std::stoi(dest[2]), 800);
  EXPECT_NE(pdf.find("/S/URI/URI(http://example.com/)"), std::string::npos);
  EXPECT_EQ(pdf.find("javascript"), std::string::npos);
}

// A web font (Liberation Mono as WOFF under a family the system does not
// have) is embedded as itself, not as the fall-back face (Liberation Sans).
TEST_F(PdfExport, WebFontsEmbedAsThemselves)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/python3") &&
                    RunTool("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").ExitCode == 0,
                "python3-fonttools");
  // fontTools writes the WOFF file.
  const auto made = RunTool(
      "/usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
      "f.flavor = \"woff\"; f.save(sys.argv[2])' /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf " +
      Quoted(PathOf("web.woff")) + " 2>&1");
  ASSERT_EQ(made.ExitCode, 0) << made.Output;
  std::ifstream file(PathOf("web.woff"), std::ios::binary);
  const std::string woff{std::istreambuf_iterator<char>(file), {}};
  Export("<html><head><style>@font-face{font-family:'Shop Web';src:url(data:font/woff;base64," +
         qvx::EncodeBase64(woff) + ") format('woff')} body{font:16px 'Shop Web'}</style></head><body>Web letters</body></html>");
  ExpectQpdfClean();
  const std::string fonts = Tool("pdffonts");
  EXPECT_EQ(fonts.find("LiberationSans"), std::string::npos) << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\n[A-Z]{6}\+\S+ +TrueType +WinAnsi +yes yes)"))) << fonts;
  EXPECT_NE(Tool("pdftotext", " -").find("Web letters"), std::string::npos);
}

// A soft hyphen shows only where the line breaks at it: mid-line it leaves
// the word whole, at a break the line ends in a hyphen.
TEST_F(PdfExport, SoftHyphensShowOnlyAtLineBreaks)
{
  Export("<html><head><style>body{font:16px 'DejaVu Sans'} p{margin:0 0 20px}</style></head><body>"
         "<p>A beau&shy;ti&shy;ful day</p>"
         "<p style='width:110px'>Ex&shy;tra&shy;or&shy;di&shy;nar&shy;i&shy;ly</p></body></html>");
  const std::string text = Tool("pdftotext -layout", " -");
  EXPECT_NE(text.find("A beautiful day"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xC2\xAD"), std::string::npos) << text;
  // The long word is cut at a soft hyphen, which shows there.
  std::smatch cut;
  ASSERT_TRUE(std::regex_search(text, cut, std::regex(R"((Ex[a-z]*)-\s*\n\s*([a-z]+))"))) << text;
  EXPECT_EQ(std::string(cut[1]) + std::string(cut[2]), "Extraordinarily") << text;
}

// A picture of 10 x 10 px, red in its left half and transparent in its
// right: its tiles show where they start, and a stretched copy shows too.
std::string HalfRedPngDataUrl()
{
  THtBitmapData bitmap(10, 10, 32);
  bitmap.Clear(0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) bitmap.SetPixel(x, y, 0xFFFF0000);
  TBytes png;
  EXPECT_TRUE(WritePNG(bitmap, png));
  return "data:image/png;base64," + qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

// The same picture as SVG, replayed as a drawing.
std::string HalfRedSvgDataUrl()
{
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                          "<rect width='5' height='10' fill='#ff0000'/></svg>";
  return "data:image/svg+xml;base64," + qvx::EncodeBase64(svg);
}

// A 100 x 80 box at (20, 20) of an A4 page without margins, with a background.
std::string BackgroundPage(const std::string& background)
{
  return "<html><head><style>@page{size:210mm 297mm;margin:0} body{margin:0}</style></head><body>"
         "<div style='margin:20px;width:100px;height:80px;background:" + background + "'></div></body></html>";
}

bool IsRed(const std::array<int, 3>& p) { return p[0] > 200 && p[1] < 90 && p[2] < 90; }
bool IsWhite(const std::array<int, 3>& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// Background pictures land in print where the screen puts them: tiled
// across, down, both ways or once, moved by their position, never stretched
// over the box.
TEST_F(PdfExport, BackgroundTilesLandAsOnScreen)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  const std::string png = HalfRedPngDataUrl(), svg = HalfRedSvgDataUrl();
  const struct {
    std::string Background;
    int RedX, RedY, WhiteX, WhiteY;  // in the box
  } cases[] = {
      {"url(" + png + ")", 52, 72, 57, 2},
      {"url(" + png + ") no-repeat", 2, 2, 12, 2},
      {"url(" + png + ") repeat-x", 92, 2, 2, 12},
      {"url(" + png + ") repeat-y", 2, 72, 12, 2},
      {"url(" + png + ") 3px 4px", 4, 1, 1, 1},
      {"url(" + png + ") repeat-x 0 7px", 42, 10, 42, 3},
      {"url(" + png + ") repeat-y right 0", 92, 50, 82, 50},
      {"url(" + png + ") no-repeat center center", 47, 37, 2, 2},
      {"url(" + png + ") no-repeat 37px 51px", 39, 53, 29, 53},
      {"url(" + svg + ") repeat-x 0 7px", 42, 10, 47, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Background.substr(c.Background.find(')') + 1));
    const std::string html = BackgroundPage(c.Background);
    Export(html);
    const TPixels page = FirstPage();
    ASSERT_GE(page.Width, 200);
    ASSERT_GE(page.Height, 200);
    EXPECT_TRUE(IsRed(page.At(20 + c.RedX, 20 + c.RedY)));
    EXPECT_TRUE(IsWhite(page.At(20 + c.WhiteX, 20 + c.WhiteY)));
    // The screen's pixels around the box, on the anti-aliased canvas.
    THtDocument screen(&GPCanvasClass(), false);
    screen.Parse(qvx::Utf8ToString(html), heUTF16, 0);
    screen.CalcSize(page.Width, page.Height);
    THtBitmapGP bitmap(200, 200);
    bitmap.Image().fill(Qt::white);
    screen.Draw(&bitmap, TRect{0, 0, 200, 200});
    int differ = 0;
    for (int y = 10; y < 110; ++y)
      for (int x = 10; x < 130; ++x) {
        const QRgb s = bitmap.Image().pixel(x, y);
        const std::array<int, 3> onScreen{qRed(s), qGreen(s), qBlue(s)}, printed = page.At(x, y);
        differ += (IsRed(onScreen) && IsWhite(printed)) || (IsWhite(onScreen) && IsRed(printed));
      }
    // Edges may round to the neighbouring pixel.
    EXPECT_LE(differ, 60);
  }
}

// A 1 x 1 picture tiled over a box of 20,000 px costs each page one pattern,
// not hundreds of thousands of tiles; an SVG tile that small is not replayed.
TEST_F(PdfExport, TinyTilesOverAHugeBoxStaySmall)
{
  THtBitmapData dot(1, 1, 32);
  dot.Clear(0xFF00FF00);
  TBytes png;
  ASSERT_TRUE(WritePNG(dot, png));
  const std::string dotUrl =
      "data:image/png;base64," + qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  const std::string svgUrl = "data:image/svg+xml;base64," +
                             qvx::EncodeBase64("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'>"
                                               "<rect width='1' height='1' fill='#0000ff'/></svg>");
  for (const std::string& url : {dotUrl, svgUrl}) {
    const std::string pdf = Export("<html><head><style>@page{size:210mm 297mm;margin:0} body{margin:0}</style></head>"
                                   "<body><div style='width:700px;height:20000px;background:url(" + url +
                                   ")'></div></body></html>");
    ExpectQpdfClean();
    EXPECT_LT(pdf.size(), 200000u);
  }
}

TEST_F(PdfExport, BoxesPastTheFloatRangeStillGiveASoundFile)
{
  Export("<body style='margin:0'><div style='width:1e39px;height:20px;background:#0f0'>wide</div>"
         "<div style='position:relative;left:-3e38px;width:50px;height:20px;background:#00f'>far</div>"
         "<div style='position:absolute;left:-3e38px;top:3e38px;width:1e39px;height:1e39px;border:2px solid red'>"
         "<a href='http://example.com/'>x</a></div></body>");
  ExpectQpdfClean();
}

}  // namespace
}  // namespace html
