#include <gtest/gtest.h>

#include <QImage>

#include "Rendering/Html/HTMPDFTask.h"
#include "HTMPDFFixture.h"
#include "html/canvas/htMetaList.h"
#include "support/PdfPictures.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

class TFakeController final : public IhclHTMPDFController {
public:
  TFakeController(THTMLConvertProperties& Properties, String Root) : FProperties(Properties), FRoot(std::move(Root)) {}
  void PageRendered(int Page) override { Rendered.push_back(Page); }
  THTMLConvertProperties& Properties() override { return FProperties; }
  String URLRoot() const override { return FRoot; }
  std::vector<int> Rendered;

private:
  THTMLConvertProperties& FProperties;
  String FRoot;
};

class HTMPDFSaver : public HTMPDFTest {
protected:
  // One empty A4 page with the links added after it, the file's bytes.
  std::string OnePageWith(const std::vector<std::pair<THRefData, bool>>& Links)
  {
    TFakeController controller(Props, Utf8ToString(PathOf("message/")));
    THCLPDFExport exporter(controller, false, Utf8ToString(PathOf("out.pdf")));
    exporter.BeginDocument();
    html::THtMetaList page;
    EXPECT_TRUE(exporter.RenderPage(page, 794, 1123));
    EXPECT_EQ(controller.Rendered, std::vector<int>{0});
    for (const auto& [link, web] : Links) exporter.AddLink(link, web);
    TMemoryStream out;
    exporter.SavetoStream(out);
    exporter.EndDocument();
    return out.Data();
  }

  static int Count(const std::string& Bytes, const std::string& What)
  {
    int n = 0;
    for (std::size_t at = Bytes.find(What); at != std::string::npos; at = Bytes.find(What, at + 1)) ++n;
    return n;
  }
};

TEST_F(HTMPDFSaver, LinkRectanglesArePagePixelsInPoints)
{
  const std::string pdf = OnePageWith({{{0, {10, 20, 110, 40}, u"http://example.com/"}, true}});
  EXPECT_NE(pdf.find("/Rect[7.5 812.25 82.5 827.25]"), std::string::npos);
  // A4 keeps its size in points.
  EXPECT_NE(pdf.find("/MediaBox[0 0 595 842]"), std::string::npos);
}

TEST_F(HTMPDFSaver, FileLinksOpenOnlyPDFsOfThisConversion)
{
  const String folder = Utf8ToString(FFolder);
  const auto link = [&](const String& Path) { return THRefData{0, {10, 20, 110, 40}, u"file://" + Path}; };
  struct TCase {
    String Path;
    bool Placeholder;
    const char* Expected;  // what the file holds: "GoToR", "URI" or nothing
  };
  const std::vector<TCase> cases = {
      {folder + u"/other.pdf", false, "GoToR"},
      {folder + u"/message/part%20one.PDF", false, "GoToR"},
      {folder + u"/report.docx", false, ""},
      {u"/etc/passwd.pdf", false, ""},
      {folder + u"/../elsewhere.pdf", false, ""},
      // Relative to the output's folder, not to the current one.
      {u"message/part.pdf", false, "GoToR"},
      {u"../elsewhere.pdf", false, ""},
      {folder + u"/message/attachment.docx", true, "URI"},
      {u"/etc/passwd", true, ""},
  };
  for (const TCase& c : cases) {
    const std::string pdf = OnePageWith({{link(c.Path), c.Placeholder}});
    const std::string what = c.Expected;
    EXPECT_EQ(Count(pdf, "/GoToR"), what == "GoToR" ? 1 : 0) << StringToUtf8(c.Path);
    EXPECT_EQ(Count(pdf, "/URI"), what == "URI" ? 2 : 0) << StringToUtf8(c.Path);
    EXPECT_EQ(Count(pdf, "/Launch"), 0);
    if (what == "GoToR") EXPECT_NE(pdf.find("/NewWindow true"), std::string::npos);
  }
  const std::string spaced = OnePageWith({{link(folder + u"/message/part%20one.pdf"), false}});
  EXPECT_NE(spaced.find("part one.pdf"), std::string::npos);
  const std::string placeholder = OnePageWith({{link(folder + u"/message/\u00E4.docx"), true}});
  EXPECT_NE(placeholder.find("(file://" + FFolder + "/message/%C3%A4.docx)"), std::string::npos);
}

TEST_F(HTMPDFSaver, URIsAreSevenBitText)
{
  const std::string pdf = OnePageWith({{{0, {1, 1, 2, 2}, u"http://example.com/a\\b/\u00E4 x"}, true}});
  EXPECT_NE(pdf.find("/URI(http://example.com/a/b/%C3%A4%20x)"), std::string::npos);
}

// ---- the saver's choice

class TChoiceTask final : public ThclHTMPDFTask {
public:
  using ThclHTMPDFTask::ThclHTMPDFTask;
  bool Shapes(const String& Html)
  {
    CurrentHTML = Html;
    return dynamic_cast<ThclHTMOutsidePDFSaver*>(CreatePDFSaver().get()) != nullptr;
  }
};

TEST_F(HTMPDFSaver, ComplexScriptReferencesPickTheShapingSaver)
{
  TChoiceTask task(Props);
  const std::pair<const char*, bool> cases[] = {
      {"<p>&#1488;</p>", true},  {"&#2400;x", true},   {"&#1599;", true},  {"&#x5D0;", false},
      {"&#01488;", false},       {"&#1399;", false},   {"&#1600;", false}, {"&#14888;", false},
      {"plain", false},
  };
  for (const auto& [html, shapes] : cases) EXPECT_EQ(task.Shapes(Utf8ToString(html)), shapes) << html;
  Props.PDFEngine = hpeNative;
  EXPECT_FALSE(task.Shapes(u"&#1488;"));
  Props.PDFEngine = hpeOutside;
  EXPECT_TRUE(task.Shapes(u"plain"));
}

TEST_F(HTMPDFSaver, HebrewIsWrittenSoItReadsBack)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  const std::string path = Convert("<p style=\"font-family: DejaVu Sans\">&#1513;&#1500;&#1493;&#1501; shalom</p>");
  ExpectQpdfClean(path);
  const std::string text = Text(path);
  EXPECT_NE(text.find("\u05E9\u05DC\u05D5\u05DD"), std::string::npos) << text;
}

// ---- options and links through the route

TEST_F(HTMPDFSaver, VersionPDFAAndCreatorComeFromTheOptions)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  Props.PDF().SetVersion(u"1.3");
  Props.PDF().Info().Creator.clear();
  const std::string old = Convert("<p>old</p>", "old.pdf");
  EXPECT_EQ(InfoValue(Info(old), "PDF version"), "1.3");
  EXPECT_EQ(InfoValue(Info(old), "Creator"), "Vantrel");
  Props.PDF().SetVersion(u"1.7");
  Props.PDF().Info().Creator = u"Mail desk";
  Props.PDF().PDFA = true;
  const std::string archive = Convert("<p>archive</p>", "archive.pdf");
  ExpectQpdfClean(archive);
  EXPECT_EQ(InfoValue(Info(archive), "PDF version"), "1.4");
  EXPECT_EQ(InfoValue(Info(archive), "Creator"), "Mail desk");
  EXPECT_NE(Info(archive, "-meta").find("pdfaid:part"), std::string::npos);
}

// A character no installed font has (U+0A0D is unassigned) does not refuse the
// PDF/A: it is written as a missing glyph and the log names it once.
TEST_F(HTMPDFSaver, PDFAWritesUncoveredCharactersAndLogsThemOnce)
{
  std::vector<std::string> warnings;
  Props.OnLog = [&](TCustomProperties&, TLogInfo Info, const String&, const String& Msg) {
    if (Info == liWarning) warnings.push_back(StringToUtf8(Msg));
  };
  Props.PDF().PDFA = true;
  const std::string path = Convert("<p>one &#x0A0D; two &#x0A0D;&#xE0080; three</p>", "uncovered.pdf");
  ExpectQpdfClean(path);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(" U+0A0D U+E0080"), std::string::npos) << warnings[0];
  if (HavePopplerTools()) {
    EXPECT_NE(Text(path).find("three"), std::string::npos);
  }
}

TEST_F(HTMPDFSaver, LinksReachThePageTheyAreDrawnOn)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  const std::string path = Convert(
      "<div style=\"page-break-after: always\">one <a href=\"https://example.org/1\">first</a></div>"
      "<div style=\"page-break-after: always\">two</div>"
      "<div>three <a href=\"www.example.com\">site</a></div>");
  ExpectQpdfClean(path);
  // The exporter's own record gives the first link a second annotation;
  // "www.example.com" is a link only once the task puts "http://" before it.
  EXPECT_EQ(PageLinks(path), "1:https://example.org/1 1:https://example.org/1 3:http://www.example.com");
}

// Emoji of the first blocks and of the later ones (U+1F914 as a reference,
// U+1F929 as UTF-8) print as colour pictures, as the view shows them.
TEST_F(HTMPDFSaver, EmojiAreColourPicturesOnWhite)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  Props.ViewOptions |= 1u << htvGoogleEmoji;
  for (const char* emoji : {"&#128512;", "&#129300;", "\xF0\x9F\xA4\xA9"}) {
    SCOPED_TRACE(emoji);
    const std::string path = Convert(std::string("<p>") + emoji + "</p>");
    ExpectQpdfClean(path);
    RunTool("/usr/bin/pdftoppm -r 96 -png -singlefile " + Quoted(path) + " " + Quoted(PathOf("emoji")));
    const QImage page(QString::fromStdString(PathOf("emoji.png")));
    ASSERT_FALSE(page.isNull());
    // The picture's box: every pixel that is not white.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    bool colour = false;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        if (c.red() > 245 && c.green() > 245 && c.blue() > 245) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        colour = colour || (c.red() > 150 && c.blue() < 100);
      }
    ASSERT_GE(right, left);
    EXPECT_TRUE(colour);
    EXPECT_GT(right - left, 10);
    // A round face: the corners of its box are the white page.
    for (const QPoint corner : {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)}) {
      const QColor c = page.pixelColor(corner);
      EXPECT_GT(c.lightness(), 200) << corner.x() << "," << corner.y();
    }
  }
}

// A page's BMP picture is drawn like its PNG: one image of the file's size.
TEST_F(HTMPDFTest, PagePicturesAreOneImageOfTheirSize)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdfimages"), "poppler-utils");
  struct TCase {
    const char* Picture;
    int Width, Height;
  } cases[] = {{"image/bmp/bits24.bmp", 7, 5}, {"image/bmp/bits8.bmp", 7, 5}, {"image/png/palette4.png", 16, 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Picture);
    const std::string bytes = RunTool("/usr/bin/base64 -w0 " + Quoted(FixturePath(c.Picture))).Output;
    const std::string type = std::string(c.Picture).ends_with(".bmp") ? "bmp" : "png";
    const std::string pdf =
        Convert("<p>Picture</p><img src=\"data:image/" + type + ";base64," + bytes + "\">", "picture.pdf");
    EXPECT_EQ(PicturesIn(pdf), 1);
    const std::string list = RunTool("/usr/bin/pdfimages -list " + Quoted(pdf) + " 2>&1").Output;
    const std::regex size("image +" + std::to_string(c.Width) + " +" + std::to_string(c.Height) + " ");
    EXPECT_TRUE(std::regex_search(list, size)) << list;
  }
}

}  // namespace
