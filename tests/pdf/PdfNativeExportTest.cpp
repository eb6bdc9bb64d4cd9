/*
 * Records pages of drawing commands, exports them through THtNativePDFExport and checks the
 * resulting PDF. A test fills the lists handed out by NewPage, and Export replays them in order,
 * answers the file's bytes and leaves the same bytes in out.pdf. Operators, states and link
 * rectangles are searched for in the bytes; qpdf and the poppler tools judge the file on disk, so
 * they can only run after an Export. Layout is in pixels from the top left, the PDF in points from
 * the bottom left, at 0.75 point to the pixel.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "Common/xStreams.h"
#include "html/canvas/htMetaList.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfNativeExport.h"
#include "pdf/pdfUnits.h"
#include "support/EncodedPictures.h"
#include "support/TestFonts.h"
#include "support/ToolRun.h"

namespace pdf {
namespace {

using namespace html;
using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

// Content streams stay plain, so the tests read the operators in the file.
class TPlainExport : public THtNativePDFExport {
public:
  // The base method has to run first, because the setting is made on the document it leaves in
  // FPDF; it is in place before the first page is rendered.
  void BeginDocument() override
  {
    THtNativePDFExport::BeginDocument();
    FPDF->CompressionMethod = cmNone;
  }
};

using qvx::testing::GreyJPEG;
using qvx::testing::SolidPNG;

// The pages collect in Pages until Export renders them all. Exporting does not empty the list, so
// a second Export in the same test writes the same pages again.
class PdfNativeExport : public qvx::testing::TTempFolderTest {
protected:
  static void SetUpTestSuite()
  {
    qvx::testing::UseTestFontConfiguration();
    InitPdfUnits();
  }

  THtMetaList& NewPage()
  {
    // The list holds pointers, so a reference handed out earlier stays valid when further pages
    // make the vector grow.
    Pages.push_back(std::make_unique<THtMetaList>());
    return *Pages.back();
  }

  // Exports the pages (794 x 1123 pixels unless given) into out.pdf; answers its bytes.
  std::string Export(THtNativePDFExport& exporter, int width = 794, int height = 1123)
  {
    // The exporter is driven in its required order: begin, one call for each page, end, then save.
    // SavetoStream without BeginDocument raises, as a test below shows.
    exporter.BeginDocument();
    for (const auto& page : Pages) exporter.RenderPage(*page, width, height);
    exporter.EndDocument();
    qvx::TMemoryStream stream;
    exporter.SavetoStream(stream);
    // ReadRest reads from the current position, so the stream is wound back to its start first.
    stream.SetPosition(0);
    const std::string bytes = stream.ReadRest();
    // The unnamed stream is closed at the end of this statement, so the file is complete before a
    // tool opens it.
    std::ofstream(PathOf("out.pdf"), std::ios::binary) << bytes;
    return bytes;
  }

  std::string Export(int width = 794, int height = 1123)
  {
    TPlainExport exporter;
    return Export(exporter, width, height);
  }

  std::string Tool(const std::string& command)
  {
    return RunTool(command + " " + Quoted(PathOf("out.pdf")) + " 2>&1").Output;
  }

  // The messages of qpdf are captured with the exit code, so a failing test shows what it objected
  // to.
  void ExpectQpdfClean()
  {
    const auto result = RunTool("/usr/bin/qpdf --check " + Quoted(PathOf("out.pdf")) + " 2>&1");
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
  }

  std::vector<std::unique_ptr<THtMetaList>> Pages;
};

TEST_F(PdfNativeExport, IsTheExporterRegisteredAsPDF)
{
  // The search answers a factory, not an exporter; calling it below makes the object whose class
  // is checked. An empty factory must stop the test before that call.
  const THtPagedExporterClass found = THtPagedExporter::FindExporter(u"PDF");
  ASSERT_TRUE(found);
  EXPECT_NE(dynamic_cast<THtNativePDFExport*>(found().get()), nullptr);
}

TEST_F(PdfNativeExport, SavingBeforeTheDocumentRaises)
{
  THtNativePDFExport exporter;
  qvx::TMemoryStream stream;
  try {
    exporter.SavetoStream(stream);
    // Reached only if nothing was thrown. An exception of another type is not caught here and
    // fails the test as well.
    FAIL() << "no exception";
  } catch (const qvx::Exception& e) {
    EXPECT_STREQ(e.what(), "PDF Document not created");
  }
}

TEST_F(PdfNativeExport, AnEmptyPageIsThePageMatrixAndTheOpaqueState)
{
  NewPage();
  const std::string pdf = Export();
  // 0.75 turns pixels into points, the minus sign turns the y axis downwards, and 842 moves the
  // origin to the top edge: 1123 x 0.75 = 842.25, rounded as the page height is.
  EXPECT_NE(pdf.find("stream\nq\n0.750000 0.000000 0.000000 -0.750000 0.000000 842.000000 cm\nQ\n"),
            std::string::npos)
      << pdf;
  // The opaque state is listed among the page's resources even though nothing was drawn with it.
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/ExtGState<</GS0 \d+ 0 R)"))) << pdf;
  EXPECT_NE(pdf.find("/PageMode/UseOutlines"), std::string::npos);
  ExpectQpdfClean();
}

TEST_F(PdfNativeExport, PageSizesRoundHalvesToEven)
{
  struct TCase {
    int Width, Height;
    const char* MediaBox;
  };
  // 794 x 0.75 = 595.5 gives 596 and 102 x 0.75 = 76.5 gives 76, both the even neighbour; rounding
  // halves up would give 77 for the second. 1123 x 0.75 = 842.25 is no half and gives 842.
  for (const TCase& c : {TCase{794, 1123, "[0 0 596 842]"}, TCase{102, 100, "[0 0 76 75]"},
                         TCase{1123, 794, "[0 0 842 596]"}}) {
    // Without this the pages of the earlier cases would be exported again and could supply the
    // MediaBox being looked for.
    Pages.clear();
    NewPage();
    EXPECT_NE(Export(c.Width, c.Height).find(c.MediaBox), std::string::npos) << c.Width;
  }
}

TEST_F(PdfNativeExport, TranslucentFillsGetTheirOwnStateOpaqueOnesGS0)
{
  THtMetaList& page = NewPage();
  THtBrush half(0x80FF0000), opaque(0xFF0000FF);
  page.Add<THtMetaRectRec>(10, 10, 100, 50, &half, nullptr);
  page.Add<THtMetaRectRec>(10, 100, 100, 50, &opaque, nullptr);
  const std::string pdf = Export();
  // The alpha byte becomes the state's fill opacity, 0x80 / 255 = 0.50, while the colour operator
  // carries only red, green and blue.
  EXPECT_NE(pdf.find("/GS1 gs\n1 0 0 rg\n1 1 1 RG\nn\n10 10 100 50 re"), std::string::npos) << pdf;
  // The opaque rectangle has to select GS0 again, or it would be drawn with the half opacity still
  // in force.
  EXPECT_NE(pdf.find("/GS0 gs\n0 0 1 rg\n1 1 1 RG\nn\n10 100 100 50 re"), std::string::npos) << pdf;
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/Type/ExtGState/ca 0.5/CA 1)"))) << pdf;
  ExpectQpdfClean();
}

TEST_F(PdfNativeExport, EachOpacityHasOneStatePerPage)
{
  THtBrush half(0x80FF0000), quarter(0x40FF0000);
  THtMetaList& first = NewPage();
  for (int i = 0; i < 3; ++i) first.Add<THtMetaRectRec>(10, 10 + 60 * i, 100, 50, &half, nullptr);
  first.Add<THtMetaRectRec>(10, 200, 100, 50, &quarter, nullptr);
  NewPage().Add<THtMetaRectRec>(10, 10, 100, 50, &half, nullptr);
  const std::string pdf = Export();
  const auto count = [&](const char* pattern) {
    const std::regex expression(pattern);
    return std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), expression), std::sregex_iterator());
  };
  // Three half-transparent rectangles on the first page share one state object and the second page
  // has its own, which makes two.
  EXPECT_EQ(count(R"(/Type/ExtGState/ca 0.5/CA 1)"), 2) << pdf;
  EXPECT_EQ(count(R"(/Type/ExtGState/ca 0.25/CA 1)"), 1) << pdf;
  // The three uses are those of the first page; the second page's rectangle adds no fourth, so its
  // state goes by another name.
  EXPECT_EQ(count(R"(/GS1 gs)"), 3) << pdf;
  ExpectQpdfClean();
}

TEST_F(PdfNativeExport, StrokedRoundedRectangleKeepsItsPenInside)
{
  THtMetaList& page = NewPage();
  THtPen pen(0xFF000000, 2);
  auto& rect = page.Add<THtMetaRectRec>(10, 10, 100, 50, nullptr, &pen);
  rect.Rounded = true;
  rect.Rx = rect.Ry = 5;
  const std::string pdf = Export();
  // A pen 2 wide is centred on its path, so the path lies 1 inside the rectangle: 11 to 109 across
  // and 11 to 59 down. The straight edges stop one radius short of the corners, hence 16 = 11 + 5,
  // 104 = 109 - 5 and 54 = 59 - 5.
  for (const char* step : {"16 11 m\n104 11 l\n", "109 54 l\n", "16 59 l\n", "11 16 l\n"})
    EXPECT_NE(pdf.find(step), std::string::npos) << step;
  EXPECT_NE(pdf.find("2 w\n"), std::string::npos);
}

TEST_F(PdfNativeExport, ReplacingMatrixUndoesTheTrackedOne)
{
  THtMetaList& page = NewPage();
  THtMatrixData scale, shift;
  scale.Init(2, 0, 0, 2, 0, 0);
  shift.Init(1, 0, 0, 1, 5, 7);
  // With true the matrix is applied on top of the current one; with false, as in the next record,
  // it takes the place of what was applied before.
  page.Add<THtMetaMatrixRec>(scale, true);
  page.Add<THtMetaMatrixRec>(shift, false);
  page.Add<THtMetaLinkRec>(TRectF{0, 0, 10, 10}, u"http://example.com/", false);
  const std::string pdf = Export();
  // The cm operator can only multiply, so the scale by 2 is first cancelled by its inverse, 0.5,
  // and then the shift is applied. The negative zeros come from the inversion and are part of the
  // text compared.
  EXPECT_NE(pdf.find("0.500000 -0.000000 -0.000000 0.500000 0.000000 0.000000 cm\n"
                     "1.000000 0.000000 0.000000 1.000000 5.000000 7.000000 cm\n"),
            std::string::npos)
      << pdf;
  // The link is placed by the replacing matrix alone: (5, 7)-(15, 17) pixels.
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/Rect\[3.75 829.5 11.25 837\])"))) << pdf;
}

TEST_F(PdfNativeExport, UnbalancedStatesStillGiveBalancedPages)
{
  THtMetaList& page = NewPage();
  // A restore with nothing saved must be dropped, or it would close the page's own state.
  page.Add<THtMetaStateRec>(false);
  page.Add<THtMetaStateRec>(true);
  page.Add<THtMetaStateRec>(true);
  const std::string pdf = Export();
  const auto count = [&pdf](const char* op) {
    std::size_t n = 0;
    for (std::size_t at = pdf.find(op); at != std::string::npos; at = pdf.find(op, at + 1)) ++n;
    return n;
  };
  // One q belongs to the page itself and two to the saves; the two left open are closed at the end
  // of the page, which gives three Q.
  EXPECT_EQ(count("q\n"), 3u) << pdf;
  EXPECT_EQ(count("Q\n"), 3u) << pdf;
  ExpectQpdfClean();
}

// A vector image replays its page clipped to and scaled into its rectangle;
// a link after it is placed as before the image.
TEST_F(PdfNativeExport, VectorImagesReplayTheirPage)
{
  auto drawing = std::make_shared<THtMetaList>();
  THtBrush blue(0xFF0000FF);
  drawing->Add<THtMetaRectRec>(0, 0, 5, 5, &blue, nullptr);
  THtImage image;
  // The drawing measures 50 x 20 and its target rectangle 100 x 40, so both scales come out as 2.
  image.SetDrawing(drawing, 50, 20);
  THtMetaList& page = NewPage();
  page.Add<THtMetaImageRec>(image, TRectF{}, TRectF{10, 10, 110, 50}, 1.0f);
  page.Add<THtMetaLinkRec>(TRectF{0, 0, 10, 10}, u"http://example.com/", false);
  const std::string pdf = Export();
  EXPECT_NE(pdf.find("n\n10 10 100 40 re\nh\nW\nn\n"
                     "2.000000 0.000000 0.000000 2.000000 10.000000 10.000000 cm\n"),
            std::string::npos)
      << pdf;
  // The inner rectangle keeps the drawing's own coordinates; the matrix before it does the
  // scaling.
  EXPECT_NE(pdf.find("0 0 5 5 re"), std::string::npos);
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/Rect\[0 834.75 7.5 842.25\])"))) << pdf;
  // No picture object is made, so the drawing stays vector.
  EXPECT_EQ(pdf.find("NatImg"), std::string::npos);
}

TEST_F(PdfNativeExport, OnePictureOnThreePagesIsOneObject)
{
  THtImage png(SolidPNG(4, 4, 0xFF00FF00));
  THtImage other(SolidPNG(2, 2, 0xFF0000FF));
  // No drawing is attached to this picture, unlike the vector image in the test above.
  THtImage svg(TBytes{'<', 's', 'v', 'g', ' ', 'x', '>', '<', '/', 's', 'v', 'g', '>'});
  for (int i = 0; i < 3; ++i) {
    THtMetaList& page = NewPage();
    // An SVG picture writes nothing and does not count.
    page.Add<THtMetaImageRec>(svg, TRectF{}, TRectF{0, 0, 10, 10}, 1.0f);
    page.Add<THtMetaImageRec>(png, TRectF{}, TRectF{10, 10, 50, 50}, 1.0f);
  }
  Pages.back()->Add<THtMetaImageRec>(other, TRectF{}, TRectF{60, 60, 80, 80}, 1.0f);
  // Pages handed over by AddPages hold the bytes, not the image.
  for (const auto& page : Pages) page->Unify();
  const std::string pdf = Export();
  std::size_t uses = 0;
  for (std::size_t at = pdf.find("/NatImg0 Do"); at != std::string::npos; at = pdf.find("/NatImg0 Do", at + 1))
    ++uses;
  EXPECT_EQ(uses, 3u);
  EXPECT_NE(pdf.find("/NatImg1 Do"), std::string::npos);
  // Two numbers for two distinct pictures: the SVG, though first on each page, takes none.
  EXPECT_EQ(pdf.find("/NatImg2"), std::string::npos);
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdfimages"), "poppler-utils");
  std::istringstream list(Tool("/usr/bin/pdfimages -list"));
  std::string line;
  std::set<std::string> objects;
  int rows = 0;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string pageNo, num, type, w, h, color, comp, bpc, enc, interp, object;
    // The eleventh column is the object number, which tells a shared picture from a copy. The
    // heading lines are passed over because their third field is not "image".
    fields >> pageNo >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >> object;
    if (type != "image") continue;
    ++rows;
    objects.insert(object);
  }
  // Four uses, three of the first picture and one of the other, but only two objects behind them.
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(objects.size(), 2u);
  ExpectQpdfClean();
}

TEST_F(PdfNativeExport, PicturesKeepTheirKindAndTransparency)
{
  THtImage jpeg(GreyJPEG());
  THtImage clear(SolidPNG(8, 8, 0x00000000));
  const TBytes gif = [] {
    std::ifstream in(std::string(QVX_FIXTURES) + "/image/gif/transparent.gif", std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_FALSE(gif.empty());
  THtImage gifImage(gif);
  THtMetaList& page = NewPage();
  page.Add<THtMetaImageRec>(jpeg, TRectF{}, TRectF{0, 0, 16, 8}, 1.0f);
  page.Add<THtMetaImageRec>(clear, TRectF{}, TRectF{0, 20, 96, 116}, 1.0f);
  page.Add<THtMetaImageRec>(gifImage, TRectF{}, TRectF{0, 120, 40, 160}, 1.0f);
  const std::string pdf = Export();
  // The grey JPEG goes in as DCT data with one colour channel instead of being turned into RGB.
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/ColorSpace/DeviceGray/Name/NatImg0/Length \d+/Filter/DCTDecode)")))
      << pdf.substr(0, 2000);
  EXPECT_NE(pdf.find("/SMask"), std::string::npos);
  EXPECT_NE(pdf.find("/NatImg2 Do"), std::string::npos) << "the GIF picture is written";
  ExpectQpdfClean();
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  // The clear picture leaves the page white: no black box where it lies.
  const auto ppm = RunTool("/usr/bin/pdftoppm -r 96 -f 1 -l 1 -x 10 -y 40 -W 60 -H 60 -gray " +
                           Quoted(PathOf("out.pdf")) + " 2>/dev/null");
  // The greyscale output has a text header that ends with the maximum value, 255, and a line
  // break; the 60 x 60 = 3600 bytes after it are the dots. At 96 dpi a dot is one layout pixel, so
  // the window lies wholly inside the clear picture.
  const std::size_t header = ppm.Output.find("255\n");
  ASSERT_NE(header, std::string::npos);
  const std::string pixels = ppm.Output.substr(header + 4);
  ASSERT_EQ(pixels.size(), 3600u);
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), '\xFF'), 3600);
}

TEST_F(PdfNativeExport, LinksFindTheirAnchorsAndOnlyWebAddressesAct)
{
  THtMetaList& first = NewPage();
  // The anchor is on the third page, so the link is met before its target is known.
  first.Add<THtMetaLinkRec>(TRectF{10, 10, 50, 20}, u"#intro", false);
  first.Add<THtMetaLinkRec>(TRectF{10, 30, 50, 40}, u"http://example.com/caf\u00E9", false);
  first.Add<THtMetaLinkRec>(TRectF{10, 50, 50, 60}, u"javascript:alert(1)", false);
  first.Add<THtMetaLinkRec>(TRectF{10, 70, 50, 80}, u"file:///etc/passwd", false);
  NewPage().Add<THtMetaLinkRec>(TRectF{0, 200, 10, 210}, u"other", true);
  THtMetaList& third = NewPage();
  third.Add<THtMetaLinkRec>(TRectF{0, 400, 10, 410}, u"intro", true);
  // A repeated name must not move the target: the first anchor gives 542, this one would give
  // (1123 - 600) x 0.75 = 392.
  third.Add<THtMetaLinkRec>(TRectF{0, 600, 10, 610}, u"intro", true);
  // A link in a block scaled twice follows it.
  THtMatrixData scale;
  scale.Init(2, 0, 0, 2, 0, 0);
  third.Add<THtMetaMatrixRec>(scale, true);
  third.Add<THtMetaLinkRec>(TRectF{10, 10, 20, 20}, u"mailto:a@example.com", false);
  const std::string pdf = Export();
  // The address is written in ASCII: the accented letter becomes the percent form of its two UTF-8
  // bytes, C3 and A9.
  EXPECT_NE(pdf.find("/URI(http://example.com/caf%C3%A9)"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("/URI(mailto:a@example.com)"), std::string::npos);
  EXPECT_EQ(pdf.find("javascript"), std::string::npos);
  EXPECT_EQ(pdf.find("passwd"), std::string::npos);
  // Doubled, the link covers 20 to 40 pixels, which is 15 to 30 points across and, measured from
  // 842.25, 812.25 to 827.25 upwards.
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/Rect\[15 812.25 30 827.25\])"))) << pdf;
  // The third page's object and the first anchor's top: (1123 - 400) x 0.75.
  std::smatch dest;
  ASSERT_TRUE(std::regex_search(pdf, dest, std::regex(R"(/Dest\[(\d+) 0 R/XYZ 0 (\d+) 0\])"))) << pdf;
  EXPECT_EQ(dest[2], "542");
  // The destination names a page object, so it has to be the third entry of the page tree.
  const auto kids = std::regex_search(pdf, std::regex(R"(/Kids\[\d+ 0 R \d+ 0 R )" + std::string(dest[1]) + R"( 0 R\])"));
  EXPECT_TRUE(kids) << pdf;
  ExpectQpdfClean();
}

TEST_F(PdfNativeExport, TextKeepsItsRecordAndShowsNoBreakSpacesAsBlanks)
{
  THtFont font(u"DejaVu Sans", 16, {}, u"DejaVu Sans");
  font.Ascent = 15;
  font.Descent = 4;
  THtTextStyle style;
  style.Color = 0xFF000000;
  THtMetaList& page = NewPage();
  auto& rec = page.Add<THtMetaTextRec>(u"x", font, TRectF{10, 10, 200, 30}, style);
  rec.Text = u"one\u00A0two";
  rec.FontStyle.Include(hfsUnderline);
  // The same exporter serves both runs, so BeginDocument has to start a fresh document each time.
  THtNativePDFExport exporter;
  Export(exporter);
  // Exported twice: the record still holds its own text.
  Export(exporter);
  // The blanks shown in the PDF must come from a copy of the text, not from a change to the
  // record.
  EXPECT_EQ(rec.Text, u"one\u00A0two");
  ExpectQpdfClean();
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftotext"), "poppler-utils");
  // The output is compared whole, so error messages are kept out of it, unlike in Tool. The form
  // feed is what pdftotext puts after each page.
  EXPECT_EQ(RunTool("/usr/bin/pdftotext -q -raw " + Quoted(PathOf("out.pdf")) + " -").Output, "one two\n\f");
  const std::string fonts = Tool("/usr/bin/pdffonts");
  EXPECT_TRUE(std::regex_search(fonts, std::regex(R"([A-Z]{6}\+DejaVuSans +TrueType +WinAnsi +yes yes)"))) << fonts;
}

TEST_F(PdfNativeExport, TextAndItsUnderlineFadeWithTheElementsOpacity)
{
  THtFont font(u"DejaVu Sans", 16, {}, u"DejaVu Sans");
  font.Ascent = 15;
  font.Descent = 4;
  THtTextStyle style;
  style.Color = 0xFF000000;
  style.Opacity = 0.36f;
  THtMetaList& page = NewPage();
  page.Add<THtMetaTextRec>(u"light", font, TRectF{10, 10, 200, 30}, style).FontStyle.Include(hfsUnderline);
  style.Opacity = 1;
  page.Add<THtMetaTextRec>(u"dark", font, TRectF{10, 40, 200, 60}, style);
  const std::string pdf = Export();
  // 0.36 of an opaque colour: alpha 92 of 255.
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/Type/ExtGState/ca 0.36\d*/CA 1)"))) << pdf;
  // The underline is filled in the faded state; the opaque text is in GS0.
  const std::regex faded("/GS1 gs");
  // Once for the word and once for its underline.
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), faded), std::sregex_iterator()), 2) << pdf;
  EXPECT_NE(pdf.find("/GS0 gs"), std::string::npos) << pdf;
  ExpectQpdfClean();
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  // Drawn: the darkest dot of the light word is a light grey, of the dark one black.
  RunTool("/usr/bin/pdftoppm -r 96 -gray -x 0 -y 0 -W 200 -H 80 " + Quoted(PathOf("out.pdf")) + " " +
          Quoted(PathOf("page")));
  std::ifstream in(PathOf("page-1.pgm"), std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  in >> magic >> width >> height >> depth;
  in.get();
  std::string dots(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), '\0');
  in.read(dots.data(), static_cast<std::streamsize>(dots.size()));
  // The size was read from the header, so this stops the test before the scan if the picture is
  // missing, short or not of the requested width.
  ASSERT_TRUE(in && magic == "P5" && width == 200) << magic << " " << width;
  const auto darkest = [&](int top, int bottom) {
    int found = 255;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < width; ++x) found = std::min(found, static_cast<int>(static_cast<unsigned char>(dots[y * width + x])));
    return found;
  };
  // About 255 - 0.36 x 255 = 163 where the glyphs cover a whole dot.
  EXPECT_GE(darkest(8, 34), 130);
  EXPECT_LE(darkest(8, 34), 190);
  EXPECT_LT(darkest(40, 62), 60);
}

TEST_F(PdfNativeExport, HostileNumbersStillGiveASoundFile)
{
  THtMetaList& page = NewPage();
  THtBrush brush(0xFFFF0000);
  const float huge = std::numeric_limits<float>::infinity();
  page.Add<THtMetaRectRec>(-3e38f, 0, huge, huge, &brush, nullptr);
  THtMatrixData m;
  m.Init(huge, 0, 0, -huge, 3e38f, -3e38f);
  page.Add<THtMetaMatrixRec>(m, true);
  // Replacing needs the inverse of the matrix before it, and this one, being infinite, has none
  // that is usable.
  page.Add<THtMetaMatrixRec>(m, false);
  page.Add<THtMetaLinkRec>(TRectF{-3e38f, 0, huge, 10}, u"http://example.com/", false);
  page.Add<THtMetaLinkRec>(TRectF{-3e38f, 0, huge, 10}, u"a", true);
  THtFont font(u"DejaVu Sans", 16, {}, u"DejaVu Sans");
  THtTextStyle style;
  style.Color = 0xFF000000;
  for (const float opacity : {std::numeric_limits<float>::quiet_NaN(), -huge, huge, -1.0f})
    page.Add<THtMetaTextRec>(u"x", font, TRectF{10, 10, 200, 30}, style).Opacity = opacity;
  const std::string pdf = Export();
  ExpectQpdfClean();
  // No opacity below 1 draws opaque, a negative one not at all.
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/Type/ExtGState/ca 0/CA 1)"))) << pdf;
  EXPECT_FALSE(std::regex_search(pdf, std::regex(R"(/ca (nan|inf|-))"))) << pdf;
}

}  // namespace
}  // namespace pdf
