/*
 * Draws text, lines, links and images through TxPDF, saves the document and reads it back with
 * separate tools, so that an error in the writer can't hide behind the same error in its reader.
 * The fixture holds one TxPDF, whose selected page, origin, font and text size are shared state
 * that later drawing calls build on. Text tests call LoadTwoPages first to set that state; the
 * footer test loads a blank page and paints through TPDFComment. Positions are checked in points
 * from the top of the page, as word boxes from pdftotext or as pixels of a 72 DPI rendering.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <regex>
#include <tuple>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/Formats/PDF/PDFComment.h"
#include "PngImage.h"
#include "support/Linearity.h"
#include "support/PdfFixtures.h"
#include "support/QpdfCheck.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::MakePdf;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

// googletest makes a new fixture object for each test, so pages, fonts and styles set in one test
// don't reach the next.
class TxPDFDrawingTest : public testing::TTempFolderTest {
protected:
  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }

  // The lone "-" makes the pdftotext commands write to standard output instead of a file. Error
  // output is joined in, so a failed run shows its reason in the text that the expectations print.
  std::string Tool(const std::string& command, const char* name) const
  {
    return RunTool(command + " " + Quoted(PathOf(name)) + " - 2>&1").Output;
  }

  void ExpectQpdfClean(const char* name) const { testing::ExpectQpdfClean(PathOf(name)); }

  // A two-page A4 file loaded, page 1 selected, y from the top, a font selected.
  void LoadTwoPages(const String& fontKey = u"Arial")
  {
    MakePdf(PathOf("in.pdf"), TextPages("P", 2));
    ASSERT_EQ(FPdf.LoadFromFile(Path("in.pdf"), u""), 1);
    FPdf.SelectPage(1);
    FPdf.SetOrigin(1);
    const int font = FPdf.AddTrueTypeFont(fontKey, 1);
    // ASSERT macros need a function that returns void, and a failure leaves just this helper: the
    // body of the calling test still goes on.
    ASSERT_GT(font, 0);
    ASSERT_EQ(FPdf.SelectFont(font), 1);
    FPdf.SetTextSize(20);
  }

  // Page 1 of the file drawn by pdftoppm at 72 DPI.
  testing::TRgbImage RenderPage1(const char* name) const
  {
    // At 72 DPI one pixel is one point, so pixel positions can be compared with drawing
    // coordinates directly. pdftoppm adds the page number to the given prefix and pads it to the
    // digits of the page count, so "page-1.png" holds for files of fewer than ten pages.
    RunTool("/usr/bin/pdftoppm -f 1 -l 1 -r 72 -png " + Quoted(PathOf(name)) + " " + Quoted(PathOf("page")));
    std::ifstream in(PathOf("page-1.png"), std::ios::binary);
    return testing::DecodePng({std::istreambuf_iterator<char>(in), {}});
  }

  // Rows lie one after another with three bytes a pixel: in an image 595 wide, (36, 36) starts at
  // byte (36 * 595 + 36) * 3 = 64368. The point must lie inside the image, which is why callers
  // assert the width first.
  static std::array<int, 3> Pixel(const testing::TRgbImage& image, int x, int y)
  {
    const unsigned char* p = &image.Pixels[(static_cast<std::size_t>(y) * image.Width + x) * 3];
    return {p[0], p[1], p[2]};
  }

  // Word boxes of pdftotext -bbox on page 1: word -> xMin, yMin, xMax, yMax.
  std::map<std::string, std::array<double, 4>> Boxes(const char* name) const
  {
    const std::string html = Tool("/usr/bin/pdftotext -f 1 -l 1 -bbox", name);
    std::map<std::string, std::array<double, 4>> boxes;
    // Groups 1 to 4 are the box and group 5 the word. The raw string needs its own delimiter,
    // since the pattern itself contains a parenthesis followed by a quote, which would end a plain
    // one.
    const std::regex word(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<)re");
    // A word that occurs twice on the page keeps its last box, so tests that look up boxes should
    // draw distinct words.
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
      boxes[(*it)[5]] = {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
    return boxes;
  }

  // Page 1's annotation count, the first one's rectangle, whether it points
  // at page 2, and its destination's top (pikepdf).
  std::string LinkOf(const char* name) const
  {
    // The destination is an array of page, /XYZ, left, top and zoom, so d[3] is the top. Comparing
    // object numbers proves that the link refers to the page object itself.
    const std::string script =
        "import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1]);a=p.pages[0].Annots\n"
        "d=a[0].Dest\n"
        "print(len(a),[round(float(v)) for v in a[0].Rect],d[0].objgen==p.pages[1].obj.objgen,float(d[3]))\n";
    return RunTool("/usr/bin/python3 -c " + Quoted(script) + " " + Quoted(PathOf(name)) + " 2>&1").Output;
  }

  TxPDF FPdf;
};

// A PNG of the size in one colour with the alpha; written with libpng.
void WritePng(const std::string& path, int width, int height, std::array<unsigned char, 4> rgba)
{
  // libpng's simplified interface needs the structure zeroed and its version set before the other
  // fields are used.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
  // The first 0 asks for no conversion to 8 bits and the second, the row stride, lets libpng take
  // the rows as tightly packed, as the loop above builds them.
  ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr));
}

TEST_F(TxPDFDrawingTest, TextLinesAndLinksReachTheSavedPage)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  LoadTwoPages();
  EXPECT_EQ(FPdf.DrawText(72, 200, u"Drawn words"), 1);
  EXPECT_EQ(FPdf.DrawLine(72, 210, 300, 210), 1);
  // The rectangle is given from the top but stored from the bottom of a page 841.89 high: its top
  // is 841.89 - 180 = 661.89 and its bottom 30 less, 631.89, which round to 662 and 632. The right
  // edge is 72 + 200 = 272.
  EXPECT_EQ(FPdf.AddLinkToPage(72, 180, 200, 30, 2, 0, 0), 1);
  // A key with a code page is the same family, and writes any text.
  FPdf.SelectFont(FPdf.AddTrueTypeFont(u"Arial{1251}", 1));
  EXPECT_EQ(FPdf.DrawText(72, 300, u"Привет мир"), 1);
  FPdf.SelectPage(2);
  EXPECT_EQ(FPdf.DrawText(72, 400, u"Second page"), 1);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  ExpectQpdfClean("out.pdf");
  const std::string text = Tool("/usr/bin/pdftotext", "out.pdf");
  // The page's own text must survive the drawing: new content is added to it and doesn't replace
  // it.
  EXPECT_NE(text.find("P1"), std::string::npos) << text;
  EXPECT_NE(text.find("Drawn words"), std::string::npos) << text;
  EXPECT_NE(text.find("Привет мир"), std::string::npos) << text;
  // pdftotext ends each page with a form feed, so what stands before the first one belongs to page
  // 1.
  EXPECT_LT(text.find("Drawn words"), text.find("\f")) << "page 1";
  EXPECT_GT(text.find("Second page"), text.find("\f")) << "page 2";

  // The baseline is y from the top: the words' box ends a little below 842 - 200.
  const auto boxes = Boxes("out.pdf");
  ASSERT_TRUE(boxes.count("Drawn"));
  EXPECT_NEAR(boxes.at("Drawn")[0], 72, 1);
  EXPECT_GT(boxes.at("Drawn")[3], 200);
  EXPECT_LT(boxes.at("Drawn")[3], 206);

  // The link: page 1's only annotation, borderless, to the top of page 2.
  EXPECT_EQ(LinkOf("out.pdf"), "1 [72, 632, 272, 662] True 841.89\n");
}

TEST_F(TxPDFDrawingTest, MetricsFollowTheSettings)
{
  LoadTwoPages();
  const double ascent = FPdf.GetTextBound(2);
  EXPECT_GT(ascent, 12);
  EXPECT_LT(ascent, 20);
  // Bound 0 is the lower edge and is subtracted from the upper edge, bound 2, to give the height.
  EXPECT_DOUBLE_EQ(FPdf.GetTextHeight(), ascent - FPdf.GetTextBound(0));
  const double width = FPdf.GetTextWidth(u"Wide");
  EXPECT_GT(width, 30);
  // Spacing counts thousandths of the text size per character.
  FPdf.SaveStyle(u"default");
  FPdf.SetTextSpacing(-5);
  // At size 20, -5 thousandths take 0.1 point from each character, so the four letters of "Wide"
  // lose 0.4 in all.
  EXPECT_NEAR(FPdf.GetTextWidth(u"Wide"), width - 4 * 5 * 20 / 1000.0, 1e-9);
  FPdf.SetTextSize(40);
  EXPECT_NEAR(FPdf.GetTextBound(2), 2 * ascent, 1e-9);
  // The style was saved at size 20 without spacing. Applying it must undo both the 40 and the -5,
  // or the width would differ.
  FPdf.ApplyStyle(u"default");
  EXPECT_DOUBLE_EQ(FPdf.GetTextWidth(u"Wide"), width);
  EXPECT_EQ(FPdf.ApplyStyle(u"missing"), 0);

  EXPECT_EQ(FPdf.GetWrappedTextLineCount(1000, u"one two three"), 1);
  // No word fits into a width of 1, yet each gets a line of its own and isn't split or dropped. In
  // the next case the extra 0.5 keeps rounding from pushing "two" to the second line.
  EXPECT_EQ(FPdf.GetWrappedTextLineCount(1, u"one two three"), 3);
  EXPECT_EQ(FPdf.GetWrappedTextLineCount(FPdf.GetTextWidth(u"one two") + 0.5, u"one two three"), 2);
}

// An outline title can be long, and a page very wide: wrapping stays linear.
TEST_F(TxPDFDrawingTest, WrappingALongTextOnAWidePageIsLinear)
{
  LoadTwoPages();
  EXPECT_TRUE(testing::GrowsLinearly(
      [&](int words) {
        String text;
        for (int i = 0; i < words; ++i) text += u"word ";
        // The huge width keeps the whole text on one line, the worst case: measuring the line anew
        // for each added word would take quadratic time here.
        EXPECT_EQ(FPdf.GetWrappedTextLineCount(1e12, text), 1);
      },
      1000));
}

TEST_F(TxPDFDrawingTest, CentredAndWrappedTextIsPlacedAsMeasured)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  LoadTwoPages();
  FPdf.SetTextAlign(1);
  FPdf.DrawText(300, 100, u"Centre");
  // Alignment stays set until changed, and the wrapped text below is expected to start at x 72,
  // not to be centred on it.
  FPdf.SetTextAlign(0);
  const double height = FPdf.GetTextHeight();
  // The width holds "alpha" and one point more, so "beta" must wrap, one text height lower.
  FPdf.DrawWrappedText(72, 300, FPdf.GetTextWidth(u"alpha") + 1, u"alpha beta");
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  ExpectQpdfClean("out.pdf");
  const auto boxes = Boxes("out.pdf");
  ASSERT_TRUE(boxes.count("Centre") && boxes.count("alpha") && boxes.count("beta"));
  EXPECT_NEAR((boxes.at("Centre")[0] + boxes.at("Centre")[2]) / 2, 300, 1);
  EXPECT_NEAR(boxes.at("beta")[3] - boxes.at("alpha")[3], height, 0.5);
  EXPECT_NEAR(boxes.at("beta")[0], 72, 1);
}

TEST_F(TxPDFDrawingTest, PngAlphaBecomesASoftMask)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftoppm"), "pdftoppm");
  WritePng(PathOf("red.png"), 8, 8, {255, 0, 0, 255});
  // The colour under the zero alpha is blue on purpose: if the alpha were lost, a blue square
  // would show where white is expected.
  WritePng(PathOf("clear.png"), 8, 8, {0, 0, 255, 0});
  LoadTwoPages();
  const int red = FPdf.AddImageFromFile(Path("red.png"), 6);
  const int clear = FPdf.AddImageFromFile(Path("clear.png"), 6);
  ASSERT_GT(red, 0);
  ASSERT_GT(clear, 0);
  EXPECT_EQ(FPdf.AddImageFromFile(Path("missing.png"), 6), 0);
  FPdf.SelectImage(red);
  EXPECT_EQ(FPdf.ImageWidth(), 8);
  EXPECT_EQ(FPdf.DrawImage(0, 0, 72, 72), 1);
  FPdf.SelectImage(clear);
  // With y from the top, the second square covers y 72 to 144 right below the first. The pixels
  // tested at y 36 and 108 are the centres of the two.
  EXPECT_EQ(FPdf.DrawImage(0, 72, 72, 72), 1);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  ExpectQpdfClean("out.pdf");
  const testing::TRgbImage image = RenderPage1("out.pdf");
  ASSERT_GT(image.Width, 100);
  EXPECT_EQ(Pixel(image, 36, 36), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(Pixel(image, 36, 108), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(TxPDFDrawingTest, FooterImageAtItsOwnSizeOnTheRight)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftoppm"), "pdftoppm");
  // At 96 pixels to the inch, 96 x 48 pixels make 72 x 36 points.
  WritePng(PathOf("footer.png"), 96, 48, {0, 0, 255, 255});
  TPageTitle title;
  TCommentImage& footer = title.Footer().Image();
  footer.FileName = Path("footer.png");
  footer.Position = cpRight;
  // The margins are inches: 0.5 is 36 points from the right edge and 0.25 is 18 points from the
  // bottom.
  footer.SetMargins(0.5f, 0.25f);
  MakePdf(PathOf("in.pdf"), {{""}});
  ASSERT_EQ(FPdf.LoadFromFile(Path("in.pdf"), u""), 1);
  // No origin, font or image is selected beforehand, so the painting has to bring its own
  // settings.
  TPDFComment comment(FPdf, title);
  comment.PaintImages();
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  ExpectQpdfClean("out.pdf");
  // Drawn 72 x 36 with its lower-left corner at 595.28 - 36 - 72, 18.
  QPDF out;
  out.processFile(PathOf("out.pdf").c_str());
  std::string contents;
  QPDFObjectHandle page = QPDFPageDocumentHelper(out).getAllPages()[0].getObjectHandle();
  for (auto xobject : page.getKey("/Resources").getKey("/XObject").ditems()) {
    // The image is placed inside a form XObject, so the streams of the forms are searched. Image
    // XObjects are passed over, as their data is pixels and not drawing operators.
    if (xobject.second.getDict().getKey("/Subtype").getName() != "/Form") continue;
    std::shared_ptr<Buffer> data = xobject.second.getStreamData();
    contents.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  EXPECT_NE(contents.find("72.000000 0.000000 0.000000 36.000000 487.280000 18.000000 cm"), std::string::npos) << contents;
  // At 72 DPI: blue from x 487.28 to 559.28 and from y 841.89 - 54 to 841.89 - 18.
  const testing::TRgbImage image = RenderPage1("out.pdf");
  ASSERT_GE(image.Width, 595);
  const auto blue = [&](int x, int y) {
    const std::array<int, 3> p = Pixel(image, x, y);
    return p[0] < 30 && p[1] < 30 && p[2] > 220;
  };
  // The first two points lie about two pixels inside opposite corners; the other four lie just
  // outside the left, right, top and bottom edges. Together they fix both place and size.
  for (const auto& [x, y, expected] : std::vector<std::tuple<int, int, bool>>{
           {489, 790, true}, {557, 822, true}, {485, 805, false}, {561, 805, false}, {520, 785, false},
           {520, 825, false}})
    EXPECT_EQ(blue(x, y), expected) << x << "," << y;
}

}  // namespace
}  // namespace qvx
