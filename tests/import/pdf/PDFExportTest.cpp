/*
 * Checks writing PDF at three levels: the operators a canvas emits, the file a document saves, and
 * whole exports of recorded or laid-out pages. The canvas tests draw on the page NewCanvas sets up
 * and compare the text in Data(), which grows with each call, so their expectations depend on the
 * order of drawing. The export tests record pages into Pages, let Export render them and write
 * out.pdf, and then have qpdf, pdftotext and pdfimages read that file. Layout is in pixels at 96
 * to the inch with y downwards, the file in points with y upwards, and many expected numbers come
 * from that change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Common/xStreams.h"
#include "html/canvas/htMetaList.h"
#include "html/fonts/htFontUnits.h"
#include "html/image/htImage.h"
#include "html/layout/htDocument.h"
#include "import/pdf/htPDFCanvas.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFExport.h"
#include "import/pdf/htPDFFontWrite.h"
#include "support/FixedMetricsCanvas.h"
#include "support/QpdfCheck.h"
#include "support/TempFolder.h"
#include "support/EncodedPictures.h"
#include "support/TestFonts.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using qvx::testing::Quoted;
using qvx::testing::RunTool;

// Goes on one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
int Occurrences(const std::string& text, const std::string& part)
{
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

using qvx::testing::GreyJPEG;
using qvx::testing::SolidPNG;

class PDFEngineExport : public qvx::testing::TTempFolderTest {
protected:
  // Runs once before the first test of the suite; the test fonts are configured before the font
  // units are initialized.
  static void SetUpTestSuite()
  {
    qvx::testing::UseTestFontConfiguration();
    InitFontUnits();
    InitImageUnits();
  }

  // A writing document with one page of 816 x 1056 pixels (US Letter).
  THtPDFCanvas& NewCanvas()
  {
    Document.CreateNew();
    // AddPage takes millimetres: 816 * 25.4 / 96 = 215.9 and 1056 * 25.4 / 96 = 279.4. The page
    // belongs to Document, so the returned reference lives no longer than that page.
    THtPDFCanvas& canvas = *Document.AddPage(816 * 25.4f / 96, 1056 * 25.4f / 96).Canvas;
    Scene.Init(TRect{0, 0, 816, 1056}, nullptr);
    canvas.BeginScene(Scene);
    return canvas;
  }

  std::unique_ptr<THtFont> Font(THtCanvas& canvas, const String& family, THtFontStyles style = {})
  {
    return canvas.CreateFont(family, 16, style);
  }

  // The calls have a fixed order: begin, one RenderPage for each recorded page, end, and only then
  // save. The same bytes are returned and written to out.pdf, replacing the file of an earlier
  // call.
  std::string Export(THtPDFExport& exporter)
  {
    exporter.BeginDocument();
    for (const auto& page : Pages) exporter.RenderPage(*page, 816, 1056);
    exporter.EndDocument();
    qvx::TMemoryStream stream;
    exporter.SavetoStream(stream);
    // The temporary stream is closed at the end of this statement, so a tool started afterwards
    // reads the complete file.
    std::ofstream(PathOf("out.pdf"), std::ios::binary) << stream.Data();
    return stream.Data();
  }

  // The file name goes last on the command line, and error output is mixed into the result. A tool
  // that needs an argument after the file has to be run through RunTool directly.
  std::string Tool(const std::string& command)
  {
    return RunTool(command + " " + Quoted(PathOf("out.pdf")) + " 2>&1").Output;
  }

  // The vector holds pointers, so a reference returned here stays valid when later pages make the
  // vector grow.
  THtMetaList& NewPage()
  {
    Pages.push_back(std::make_unique<THtMetaList>());
    return *Pages.back();
  }

  TPDFDocument Document;
  THtCanvasScene Scene;
  std::vector<std::unique_ptr<THtMetaList>> Pages;
};

TEST_F(PDFEngineExport, CanvasContentTable)
{
  THtPDFCanvas& canvas = NewCanvas();
  // 0.75 is 72 / 96, points per pixel, and the negative value turns the y axis: pixel y 0 lands on
  // 792, pixel y 1056 on 792 - 0.75 * 1056 = 0.
  EXPECT_EQ(canvas.Data(), "0.75 0 0 -0.75 0 792 cm ");

  const auto font = Font(canvas, u"DejaVu Sans");
  THtTextStyle style;
  style.Color = 0xFF0000FF;
  canvas.DrawString(u"one", TRectF{10, 20, 40, 40}, *font, style, 1, -1);
  canvas.DrawString(u"two", TRectF{50, 20, 80, 40}, *font, style, 1, -1);
  const std::string text = canvas.Data();
  // The page is upside down for glyphs, so a second flip about y 20, the top of the rectangle,
  // sets them upright; the baseline below it is therefore negative. The ARGB colour 0xFF0000FF
  // becomes "0 0 1".
  EXPECT_NE(text.find("q 1 0 0 -1 0 20 cm 0 0 1 rg BT /F0 16 Tf 10 -"), std::string::npos) << text;
  EXPECT_NE(text.find("Tj 40 0 Td <"), std::string::npos) << text;  // moved by the x difference
  EXPECT_EQ(Occurrences(text, "BT "), 1);                            // one text object for both

  THtBrush gradient(0);
  gradient.CreateGradient(TRectF{0, 0, 100, 0}, 90, TRectF{0, 0, 100, 50});
  gradient.SetGradientColors({0, 1}, {0xFFFF0000, 0xFF0000FF});
  canvas.FillRectangle(gradient, 0, 0, 100, 50);
  // The text object stays open for further strings, so the first other drawing has to close it:
  // "ET Q" comes before the rectangle. The gradient is painted by sh inside a clip to 100 x 50.
  EXPECT_TRUE(canvas.Data().ends_with("ET Q\r0 0 100 50 re q W n /B0 sh Q ")) << canvas.Data();
  EXPECT_EQ(canvas.Brushes.size(), 1u);

  THtImage picture(GreyJPEG());
  canvas.DrawImage(picture, TRectF{0, 100, 16, 108}, 1);
  canvas.DrawImage(picture, TRectF{20, 100, 36, 108}, 1);
  // An image fills the unit square, which the matrix stretches to 16 x 8 at x 20. With -8 and 108
  // its top edge, y 1, lands on 100, the top of the rectangle. Drawing the same picture twice
  // reuses /Im0.
  EXPECT_TRUE(canvas.Data().ends_with("q 16 0 0 -8 20 108 cm /Im0 Do Q\r")) << canvas.Data();
  EXPECT_EQ(Occurrences(canvas.Data(), "/Im0 Do"), 2);
  EXPECT_EQ(Occurrences(canvas.Data(), "/Im1"), 0);
  // A picture the file cannot carry is not drawn at all.
  const std::string before = canvas.Data();
  THtImage bitmap(TBytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0});
  canvas.DrawImage(bitmap, TRectF{0, 0, 10, 10}, 1);
  EXPECT_EQ(canvas.Data(), before);

  const auto underlined = Font(canvas, u"DejaVu Sans", {hfsUnderline});
  style.DecorationColor = 0xFF00FF00;
  canvas.DrawString(u"link", TRectF{10, 200, 50, 220}, *underlined, style, 1, -1);
  EXPECT_TRUE(canvas.Data().ends_with("Tj ET Q\r0 1 0 RG 1 w 10 220 m 50 220 l S ")) << canvas.Data();
}

TEST_F(PDFEngineExport, QuadraticCurvesBecomeCubicAndImageBrushesPaintNothing)
{
  THtPDFCanvas& canvas = NewCanvas();
  THtCustomPath path;
  path.MoveTo(0, 0);
  THtPathRec& quad = path.Add();
  quad.Kind = prQCurveto;  // from the current point (0, 0)
  quad.Points = {{30, 30}, {60, 0}};
  THtPen pen(0xFF000000, 1);
  canvas.DrawPath(pen, path);
  // PDF has only cubic curves. Each control point lies two thirds of the way from an end to the
  // quadratic one: from (0, 0) to (30, 30) gives (20, 20), from (60, 0) gives (40, 20).
  EXPECT_NE(canvas.Data().find("0 0 m 20 20 40 20 60 0 c "), std::string::npos) << canvas.Data();

  THtBrush pictureBrush(0);
  pictureBrush.Kind = hbImage;
  canvas.FillRectangle(pictureBrush, 0, 0, 10, 10);
  // The rectangle is still written as a path, but "n" ends it without painting, and no brush is
  // registered for the page's resources.
  EXPECT_TRUE(canvas.Data().ends_with("0 0 10 10 re n ")) << canvas.Data();
  EXPECT_TRUE(canvas.Brushes.empty());
}

TEST_F(PDFEngineExport, ReplacingMatrixIsWrittenAsTheStepToIt)
{
  THtPDFCanvas& canvas = NewCanvas();
  THtMatrixData scale, shift;
  scale.Init(2, 0, 0, 2, 0, 0);
  shift.Init(1, 0, 0, 1, 5, 7);
  canvas.MatrixTransform(scale, true);
  canvas.MatrixTransform(shift, false);
  // The cm operator can only multiply onto the current matrix, so replacing it means writing the
  // new one times the inverse of the old: scale 1 / 2 = 0.5, shift 5 / 2 = 2.5 and 7 / 2 = 3.5.
  // Multiplied by the scale of 2 this gives the plain shift (5, 7).
  EXPECT_TRUE(canvas.Data().ends_with("2 0 0 2 0 0 cm 0.5 0 0 0.5 2.5 3.5 cm ")) << canvas.Data();
}

TEST_F(PDFEngineExport, LinksMapToPagePointsAndOnlyWebAndMailAddressesAreAnnotated)
{
  THtPDFCanvas& canvas = NewCanvas();
  canvas.DrawLink(TRectF{96, 0, 192, 96}, u"https://example.org/", false);
  canvas.DrawLink(TRectF{0, 0, 10, 10}, u"top", true);
  canvas.DrawLink(TRectF{0, 0, 10, 10}, u"file:///etc/passwd", false);
  // The web address and the internal link "top" are kept; the file: address adds nothing.
  ASSERT_EQ(canvas.Annotations.size(), 2u);
  // x is 96 * 0.75 = 72 to 192 * 0.75 = 144. The y values turn over: pixel 96 becomes 792 - 72 =
  // 720 and pixel 0 becomes 792, so the lower edge comes first.
  EXPECT_EQ(canvas.Annotations[0].R, (TRectF{72, 720, 144, 792}));
  // The scene is ended before the document is saved.
  canvas.EndScene();
  qvx::TMemoryStream out;
  Document.SavePDFToStream(out);
  EXPECT_NE(out.Data().find("/S /URI /URI (https://example.org/)"), std::string::npos);
  EXPECT_EQ(out.Data().find("passwd"), std::string::npos);
}

TEST_F(PDFEngineExport, DocumentPagesImagesAndFonts)
{
  Document.CreateNew();
  Document.AddPage(210, 297);
  qvx::TMemoryStream plain;
  Document.SavePDFToStream(plain);
  // 210 x 297 mm is 595.28 x 841.89 pt, written as whole points.
  EXPECT_NE(plain.Data().find("/MediaBox [0 0 595 842 ]"), std::string::npos);
  EXPECT_EQ(plain.Data().find("XObject"), std::string::npos);

  // "Arial" is drawn by its metric twin Liberation Sans here, whose glyphs a
  // viewer's own Arial would not match: its program is embedded.
  const struct {
    const char16_t* family;
    const char* notEmbedded;
    const char* baseFont;
    bool program;
  } cases[] = {{u"DejaVu Sans", "", "/BaseFont /DejaVuSans,Bold ", true},
               {u"DejaVu Sans", "Verdana\r\nDejaVu Sans", "/BaseFont /DejaVuSans,Bold ", false},
               {u"Arial", "Arial\r\nCourier New", "/BaseFont /Helvetica,Bold ", true}};
  for (const auto& c : cases) {
    // A document for each case, so that no font or embedding setting carries over from the one
    // before.
    TPDFDocument document;
    document.CreateNew();
    // The list has one family to a line, separated by CRLF.
    document.NotEmbeddedFonts = qvx::Utf8ToString(c.notEmbedded);
    THtPDFCanvas& canvas = *document.AddPage(210, 297).Canvas;
    THtCanvasScene scene;
    scene.Init(TRect{0, 0, 794, 1123}, nullptr);
    canvas.BeginScene(scene);
    const auto bold = canvas.CreateFont(c.family, 16, {hfsBold});
    canvas.DrawString(u"Hi", TRectF{0, 0, 40, 20}, *bold, THtTextStyle(), 1, -1);
    canvas.EndScene();
    qvx::TMemoryStream out;
    document.SavePDFToStream(out);
    EXPECT_NE(out.Data().find(c.baseFont), std::string::npos) << c.notEmbedded;
    // /FontFile2 is the entry for an embedded TrueType program, so its presence shows whether the
    // program was written.
    EXPECT_EQ(out.Data().find("/FontFile2") != std::string::npos, c.program) << c.notEmbedded;
  }
}

TEST_F(PDFEngineExport, BaseFontNames)
{
  // The style follows a comma, bold before italic. Upper and lower case do not matter in the
  // family, and a name without a replacement only loses its spaces.
  EXPECT_EQ(PDFBaseFontName(u"Arial", {hfsBold}), u"Helvetica,Bold");
  EXPECT_EQ(PDFBaseFontName(u"times new roman", {hfsItalic}), u"Times,Italic");
  EXPECT_EQ(PDFBaseFontName(u"Courier New", {hfsBold, hfsItalic}), u"Courier,BoldItalic");
  EXPECT_EQ(PDFBaseFontName(u"Liberation Serif", {}), u"LiberationSerif");
}

TEST_F(PDFEngineExport, RecordedPagesBecomeAFileOtherReadersAccept)
{
  THtFont sans(u"DejaVu Sans", 16, {}, u"DejaVu Sans"), serif(u"Liberation Serif", 20, {}, u"Liberation Serif");
  THtTextStyle black;
  black.Color = 0xFF000000;
  THtBrush gradient(0);
  gradient.CreateGradient(TRectF{0, 0, 200, 0}, 90, TRectF{0, 0, 200, 40});
  gradient.SetGradientColors({0, 1}, {0xFFFF0000, 0xFF0000FF});
  // The first picture is half transparent, alpha 0x80, and must come out as a colour image with a
  // separate mask; the second is a grey JPEG without one.
  const THtImage alphaPicture(SolidPNG(20, 10, 0x80FF0000)), greyPicture(GreyJPEG());

  THtMetaList& first = NewPage();
  first.Add<THtMetaTextRec>(u"Engine", sans, TRectF{40, 40, 120, 60}, black);
  first.Add<THtMetaTextRec>(u"writer", serif, TRectF{130, 40, 220, 64}, black);
  first.Add<THtMetaRectRec>(40, 100, 200, 40, &gradient, nullptr);
  first.Add<THtMetaImageRec>(alphaPicture, TRectF{0, 0, 20, 10}, TRectF{40, 160, 80, 180}, 1.0f);
  first.Add<THtMetaImageRec>(greyPicture, TRectF{0, 0, 16, 8}, TRectF{40, 200, 72, 216}, 1.0f);
  first.Add<THtMetaLinkRec>(TRectF{40, 40, 120, 60}, u"https://example.org/", false);
  NewPage().Add<THtMetaTextRec>(u"second", sans, TRectF{40, 40, 120, 60}, black);

  THtPDFExport exporter, again;
  const std::string pdf = Export(exporter);
  // Needs a second exporter and byte equality: a time or random identifier in the output that
  // differed between the runs would break it.
  EXPECT_EQ(Export(again), pdf);  // the same pages make the same file
  qvx::testing::ExpectQpdfClean(PathOf("out.pdf"));
  EXPECT_NE(pdf.find("/MediaBox [0 0 612 792 ]"), std::string::npos);
  // The "-" after the file name sends the text to standard output, so Tool cannot be used here.
  const std::string words = RunTool("pdftotext -layout " + Quoted(PathOf("out.pdf")) + " -").Output;
  // The class [\s\S] matches line ends too, which a point does not, so "second" may stand on the
  // next page. The two words of the first page, in different fonts, must share a line.
  EXPECT_TRUE(std::regex_search(words, std::regex("Engine +writer[\\s\\S]*second"))) << words;
  const std::string images = Tool("pdfimages -list");
  // The columns are type, width, height, colour, components, bits and encoding.
  EXPECT_TRUE(std::regex_search(images, std::regex(R"(image\s+20\s+10\s+rgb\s+3\s+8\s+jpeg)"))) << images;
  EXPECT_TRUE(std::regex_search(images, std::regex(R"(smask\s+20\s+10\s+gray)"))) << images;
  EXPECT_TRUE(std::regex_search(images, std::regex(R"(image\s+16\s+8\s+gray\s+1\s+8\s+jpeg)"))) << images;
  EXPECT_NE(pdf.find("/URI (https://example.org/)"), std::string::npos);
  // Shading type 2 is the axial one, which a linear gradient needs.
  EXPECT_NE(pdf.find("/ShadingType 2 "), std::string::npos);
}

TEST_F(PDFEngineExport, HostilePagesLaidOutGiveFilesQpdfAccepts)
{
  // The HTML and message-page corpora, each file read as a page.
  THtPagedExporter::RegisterExporter(u"PDF", [] { return std::make_unique<THtPDFExport>(); });
  // A folder that does not exist makes directory_iterator throw, but an empty one would pass
  // without checking a page.
  for (const char* corpus : {"html", "mailpage"})
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QVX_FIXTURES "/regress/") + corpus)) {
      std::ifstream in(entry.path(), std::ios::binary);
      // The extra parentheses around the first iterator are needed: without them the line would
      // declare a function.
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const TBytes pdf = THtDocument::HTMLtoPDF(qvx::Utf8ToString(bytes), u"", &qvx::testing::TFixedMetricsCanvas::RecordingClass());
      std::ofstream(PathOf("out.pdf"), std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                                                static_cast<std::streamsize>(pdf.size()));
      // Names the input page in any failure reported up to the end of this round of the loop.
      SCOPED_TRACE(entry.path().string());
      qvx::testing::ExpectQpdfClean(PathOf("out.pdf"));
    }
}

}  // namespace
}  // namespace html
