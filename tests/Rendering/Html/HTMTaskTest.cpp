/*
 * Checks how an HTML page is fitted to paper on its way to PDF: image tags are cut down to a given
 * width, wide bodies turn the paper or shrink, mail output stops at a page limit, and pictures
 * come only from permitted places. The fixture's Run hands a probe task its text through
 * OnGetStrings and converts it. The probe pages the document first and calls OnDocument
 * afterwards, so scale, page count and links are read inside that hook. Paper size and text are
 * then read back from the written PDF.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "Rendering/Html/HTMPDFTask.h"
#include "HTMPDFFixture.h"
#include "html/layout/htDocument.h"
#include "support/Linearity.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// ---- FitImages

struct TFitCase {
  const char* Tag;
  const char* Fitted;
};

TEST(FitImages, WidePicturesAreFittedToThePageWidth)
{
  // The limit is 718 px and the height follows the ratio: 2000 x 1000 becomes 718 and 1000 * 718 /
  // 2000 = 359. Inches are converted first, so 20in is 1920 px and 10in is 960, which gives 359
  // again. A width within the limit stays, and a tag with neither width nor style gets a
  // max-width.
  const TFitCase cases[] = {
      {"<img width=\"2000\" height=\"1000\" src=\"a.png\">", "<img width=\"718\" height=\"359\" src=\"a.png\">"},
      {"<IMG src=a.png HEIGHT='1000' WIDTH='2000'>", "<IMG src=a.png HEIGHT='359' WIDTH='718'>"},
      {"<img src=\"a.png\">", "<img  style=\"max-width: 718\" src=\"a.png\">"},
      {"<img width=\"20in\" height=\"10in\">", "<img width=\"718\" height=\"359\">"},
      {"<img style=\"width: 2000px\">", "<img style=\"width: 2000px\">"},
      {"<img style=\"width : 1000 \">", "<img style=\"width : 718 \">"},
      {"<img width=\"500\" height=\"400\">", "<img width=\"500\" height=\"400\">"},
      {"<img width=\"2000\" height=\"0\">", "<img width=\"718\" height=\"0\">"},
      {"<img width=\"2000\">", "<img width=\"718\">"},
      // Sides past 100,000 px count as 100,000; nothing overflows.
      {"<img width=\"99999999999999999999\" height=\"3000000000\">", "<img width=\"718\" height=\"718\">"},
      {"<img width=\"9e300in\" height=\"50000\">", "<img width=\"718\" height=\"359\">"},
      {"<p>no picture</p>", "<p>no picture</p>"},
  };
  for (const TFitCase& c : cases)
    EXPECT_EQ(StringToUtf8(FitImages(Utf8ToString(c.Tag), 718)), c.Fitted) << c.Tag;
}

TEST(FitImages, TagsWithoutEndTakeLinearTime)
{
  EXPECT_TRUE(GrowsLinearly(
      [](int n) {
        String text;
        // No tag is closed, so a search for the closing bracket that ran to the end of the text
        // for each tag would make the time quadratic.
        for (int i = 0; i < n; ++i) text += u"<img width=2000 height=1000 ";
        const String fitted = FitImages(text, 718);
        // Each tag loses two characters, as 2000 becomes 718 and 1000 becomes 359; 1,250 tags end
        // 2,500 characters shorter. So unclosed tags are fitted too.
        ASSERT_EQ(fitted.size(), text.size() - 2 * static_cast<std::size_t>(n));
      },
      1250));
}

// ---- paging

// A task that writes nothing: it pages the document and lets the test look.
class TProbeTask final : public ThclMailPDFTask {
public:
  using ThclMailPDFTask::ThclMailPDFTask;
  std::function<void(TProbeTask&)> OnDocument;
  bool Page = true;

  int Pages() const { return PageCount(); }
  bool NewPage(int Index) { return DoNewPage(Index); }

protected:
  TConvertResult SaveFile(const String& FileName) override
  {
    // With Page off nothing is paged or written, but crOK is still reported so that Run's check
    // passes, and the hook runs either way.
    const TConvertResult result = Page ? ThclMailPDFTask::SaveFile(FileName) : crOK;
    if (OnDocument) OnDocument(*this);
    return result;
  }
};

class HTMTask : public HTMPDFTest {
protected:
  void Run(TProbeTask& Task, const std::string& Html, const char* Name = "probe.pdf")
  {
    // The callback holds its own share of the list, so the text stays alive for as long as the
    // task may ask for it, even after Run has returned.
    const auto page = std::make_shared<TStringList>(TStringList{Utf8ToString(Html)});
    Task.OnGetStrings = [page](const String&) { return page; };
    ASSERT_EQ(Task.Convert(Utf8ToString(PathOf("page.html")), Utf8ToString(PathOf(Name)), {}), crOK);
  }
};

TEST_F(HTMTask, WideTableTurnsThePaperForPagingOnly)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  Props.Paper().SetOptions(Props.Paper().Options() | ppoAutoRotate);
  const std::string wide = "<table style=\"width: 1400px\"><tr><td>wide table text</td></tr></table>";
  {
    TProbeTask task(Props);
    Run(task, wide, "wide.pdf");
  }
  EXPECT_EQ(Props.Paper().Orientation(), poPortrait);
  // The first 13 characters are just the size, without what pdfinfo puts after it; the longer side
  // first means landscape A4.
  EXPECT_EQ(InfoValue(Info(PathOf("wide.pdf")), "Page size").substr(0, 13), "842 x 595 pts");
  // Portrait again also when paging raises; the portrait pages came first.
  TProbeTask failing(Props);
  // Throws only while the paper is landscape, so the first, portrait layout passes and the failure
  // falls in the turned one, where the orientation has to be put back although an exception leaves
  // the task.
  failing.OnCustomCSS = [&](ThclHTMTask&, String&) {
    if (Props.Paper().Orientation() == poLandscape) throw Exception(u"style sheet failed");
  };
  const auto page = std::make_shared<TStringList>(TStringList{Utf8ToString(wide)});
  failing.OnGetStrings = [page](const String&) { return page; };
  EXPECT_THROW(failing.Convert(String(), Utf8ToString(PathOf("fail.pdf")), {}), Exception);
  EXPECT_EQ(Props.Paper().Orientation(), poPortrait);
}

TEST_F(HTMTask, OnlyContentWiderThanThePrintableWidthTurnsThePaper)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  Props.Paper().SetOptions(Props.Paper().Options() | ppoAutoRotate);
  const int printable = static_cast<int>(Props.Paper().RealWidth(puPixels));
  const auto box = [](int Width) {
    return "<body style=\"margin: 0\"><div style=\"width: " + std::to_string(Width) + "px\">box</div></body>";
  };
  struct TCase {
    const char* Name;
    std::string Html;
    bool Landscape;
  };
  // The 300 letters in pre cannot wrap, so content without a set width must turn the paper too.
  // For the boxes 20 px over the printable width is enough, while an exact fit stays portrait.
  const TCase cases[] = {
      {"pre", "<pre>" + std::string(300, 'x') + "</pre>", true},
      {"wider", box(printable + 20), true},
      {"exact", box(printable), false},
      {"narrow", "<p>A short line.</p><p>Another one.</p>", false},
      {"percent", "<table style=\"width: 100%\"><tr><td>as wide as the page</td></tr></table>", false},
  };
  for (const TCase& c : cases) {
    TProbeTask task(Props);
    const std::string file = std::string(c.Name) + ".pdf";
    Run(task, c.Html, file.c_str());
    EXPECT_EQ(InfoValue(Info(PathOf(file.c_str())), "Page size").substr(0, 13), c.Landscape ? "842 x 595 pts" : "595 x 842 pts")
        << c.Name;
    EXPECT_EQ(Props.Paper().Orientation(), poPortrait) << c.Name;
  }
}

// Each page lays out its own part of the body: content wider than the paper
// turns it and, still wider, is drawn smaller, wherever it stands.
TEST_F(HTMTask, WideContentAnywhereInTheBodyIsNeverCut)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  Props.Paper().SetOptions(Props.Paper().Options() | ppoAutoRotate);
  // Ten separately named cells spread over the width, so a cut at the right edge would lose the
  // last ones from the text.
  const auto table = [](int Width) {
    std::string cells;
    for (int i = 0; i < 10; ++i) cells += "<td>cell" + std::to_string(i) + "of" + std::to_string(Width) + "</td>";
    return "<table style=\"width: " + std::to_string(Width) + "px\"><tr>" + cells + "</tr></table>";
  };
  std::string longText;
  for (int i = 0; i < 80; ++i) longText += "<p>Paragraph " + std::to_string(i) + "</p>";
  struct TCase {
    const char* Name;
    std::string Html;
    bool Scaled;
  };
  // Turning comes before shrinking: the 1000 px table fits the landscape width at full scale,
  // while 1400 and 3000 px need a scale below 1 as well.
  const TCase cases[] = {
      {"after", "<p>A first line.</p>" + table(1400), true},
      {"later", longText + table(1000), false},
      {"widest", "<p>A first line.</p>" + table(3000) + longText, true},
  };
  for (const TCase& c : cases) {
    TProbeTask task(Props);
    float scale = 0;
    task.OnDocument = [&](TProbeTask& T) { scale = T.Document()->Surface->ScaleFactor; };
    const std::string file = std::string(c.Name) + ".pdf";
    Run(task, c.Html, file.c_str());
    EXPECT_EQ(InfoValue(Info(PathOf(file.c_str())), "Page size").substr(0, 13), "842 x 595 pts") << c.Name;
    EXPECT_EQ(scale < 1, c.Scaled) << c.Name;
    const std::string text = Text(PathOf(file.c_str()));
    for (int i = 0; i < 10; ++i)
      EXPECT_NE(text.find("cell" + std::to_string(i) + "of"), std::string::npos) << c.Name << " cell " << i;
  }
}

TEST_F(HTMTask, ABodyWiderThanTwentyPagesIsDrawnAtTheSmallestScale)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  Props.Paper().SetOptions(Props.Paper().Options() | ppoAutoRotate);
  TProbeTask task(Props);
  float scale = 0;
  int pages = 0;
  task.OnDocument = [&](TProbeTask& T) {
    scale = T.Document()->Surface->ScaleFactor;
    pages = T.Pages();
  };
  // Words before and after the huge box show that the rest of the body is still drawn. At
  // 40,000,000 px the scale stops at kMinPageScale instead of shrinking until the box fits.
  Run(task, "<p>start</p><div style=\"width: 40000000px\">far</div><p>end</p>", "hostile.pdf");
  EXPECT_FLOAT_EQ(scale, static_cast<float>(kMinPageScale));
  EXPECT_EQ(pages, 1);
  const std::string text = Text(PathOf("hostile.pdf"));
  EXPECT_NE(text.find("start"), std::string::npos) << text;
  EXPECT_NE(text.find("end"), std::string::npos) << text;
}

TEST_F(HTMTask, WideBodyIsScaledToThePaperWidth)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  std::string html = "<body style=\"margin: 0\"><div style=\"width: 1000px\">";
  for (int i = 0; i < 120; ++i) {
    html += "<p>Line of a wide page " + std::to_string(i);
    if (i % 40 == 0) html += " <a href=\"https://example.org/" + std::to_string(i) + "\">link</a>";
    html += "</p>";
  }
  Props.Paper().SetOptions(Props.Paper().Options() & ~ppoAutoRotate);
  // Margin and width add up to 1000 px, so the block touches the right edge and would be lost if
  // the body were cut there instead of scaled.
  html += "<div style=\"margin-left: 900px; width: 100px; height: 40px; background: #ff0000\"></div></div></body>";
  TProbeTask task(Props);
  float scale = 0;
  int pages = 0;
  std::vector<std::string> links;
  task.OnDocument = [&](TProbeTask& T) {
    scale = T.Document()->Surface->ScaleFactor;
    pages = T.Pages();
    // Page index, a colon and the address, with pages counted from 0.
    for (const THRefData& link : T.Links()) links.push_back(std::to_string(link.Page) + ":" + StringToUtf8(link.URL));
  };
  Run(task, html, "scaled.pdf");
  // Only the links of the document that was written, each once.
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].substr(0, 2), "0:");
  EXPECT_NE(links[2].find("https://example.org/80"), std::string::npos);
  // The pages are laid out 1000 px wide and drawn at the printable width.
  EXPECT_NEAR(scale, Props.Paper().RealWidth(puPixels) / 1000, 0.001);
  EXPECT_GT(pages, 1);
  // The red block at the right of the body shows on the last page.
  const std::string image = PathOf("scaled");
  RunTool("/usr/bin/pdftoppm -r 48 -png " + Quoted(PathOf("scaled.pdf")) + " " + Quoted(image));
  bool red = false;
  for (int i = 1; i <= pages && !red; ++i) {
    // A picture that fails to load has height 0, so its loops do nothing.
    const QImage picture(QString::fromStdString(image + "-" + std::to_string(i) + ".png"));
    for (int y = 0; y < picture.height() && !red; ++y)
      for (int x = 0; x < picture.width() && !red; ++x) {
        const QColor c = picture.pixelColor(x, y);
        red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
      }
  }
  EXPECT_TRUE(red);
}

TEST_F(HTMTask, MailPDFTaskStopsPagingAfter10001Pages)
{
  ThclMailPDFTask mail(Props);
  ThclHTMPDFTask plain(Props);
  // Page indexes start at 0, so 0 to 10000 are the 10001 pages allowed and index 10001 is the
  // first refused. The limit belongs to the mail task; the plain one goes on.
  EXPECT_FALSE(mail.IsPageLimit(10000));
  EXPECT_TRUE(mail.IsPageLimit(10001));
  EXPECT_FALSE(plain.IsPageLimit(10001));
  TProbeTask task(Props);
  task.Page = false;
  std::vector<bool> answers;
  task.OnDocument = [&](TProbeTask& T) {
    for (const int index : {0, 10000, 10001, 12000}) answers.push_back(T.NewPage(index));
  };
  Run(task, "<p>x</p>");
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false}));
}

// ---- resources

TEST_F(HTMTask, PicturesComeFromTheCallbackThePageFolderOrTheWebOnlyWhenAllowed)
{
  const TempFolder outside;
  const String secret = outside.File(u"secret.png", u"outside");
  WriteTextFile(u"inside", Utf8ToString(PathOf("inside.png")), false);
  TProbeTask task(Props);
  task.Page = false;
  task.OnGetImage = [](ThclHTMTask&, const String& SRC) -> std::shared_ptr<TStream> {
    if (SRC == u"cid:answered") return std::make_shared<TMemoryStream>("answered");
    // A null answer hands the address on to the other sources, which is how inside.png is still
    // found.
    return nullptr;
  };
  struct TCase {
    String Url;
    bool Found;
  };
  // The file in the second folder does exist, yet it must be refused by a climbing relative path,
  // by its plain path and as a file address.
  const std::vector<TCase> cases = {
      {u"cid:answered", true},        {u"cid:unknown", false},
      {u"inside.png", true},          {u"./inside.png", true},
      {u"../" + ExtractFileNameAny(ExcludePathDelimiterEx(outside.Path())) + u"/secret.png", false},
      {secret, false},                {u"file://" + secret, false},
      {u"http://example.com/a.png", false},
      {u"data:image/png;base64,eA==", true},
  };
  std::vector<bool> found;
  task.OnDocument = [&](TProbeTask& T) {
    for (const TCase& c : cases) {
      RawByteString bytes;
      found.push_back(T.DoGetImage(c.Url, bytes, nullptr));
    }
  };
  Props.DisableINet = true;
  Run(task, "<p>x</p>");
  // Also fails if the hook never ran, and keeps the indexing below within found.
  ASSERT_EQ(found.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(found[i], cases[i].Found) << StringToUtf8(cases[i].Url);
}

}  // namespace
