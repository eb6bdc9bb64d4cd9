// The page of an attachment: which pane takes which file, the document pane
// with converters registered here, and the temporary copies.
#include <gtest/gtest.h>

#include <QLabel>
#include <cmath>
#include <optional>
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailUnits.h"
#include "LinkRecorder.h"
#include "PreviewWait.h"
#include "gui/GuiUnits.h"
#include "gui/TapeGrid.h"
#include "gui/frCSVInfo.h"
#include "gui/frImageInfo.h"
#include "gui/frEMLInfo.h"
#include "gui/frMailAttachment.h"
#include "gui/frMailAttachmentHCL.h"
#include "gui/frMailInfo.h"
#include "gui/frPDFView.h"
#include "html/canvas/htCanvasClass.h"
#include "html/canvas/htDocumentConverter.h"
#include "import/base/htFormatQualifier.h"
#include "import/htImporterUnits.h"
#include "html/layout/htDocument.h"
#include "html/layout/htTable.h"
#include "platform/draw/drObjectsGP.h"
#include "platform/ui/uiHtPanel.h"
#include "platform/ui/uiQtString.h"
#include "support/FakeMail.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

// Shows the stream's bytes in a paragraph; raises for a stream starting "bad";
// gives a table wider than the column cap for one starting "wide".
class TestConverter final : public html::IHtDocumentConverter {
public:
  // Class is more than a label: DocumentClass gives it back, and TearDown unregisters by the same
  // text, for example "TestTXT".
  explicit TestConverter(String Class) : FClass(std::move(Class)) {}
  String FiletoHTML(const String&) override { return {}; }
  String StreamtoHTML(TStream& stream) override
  {
    const RawByteString data = stream.ReadRest();
    if (data.starts_with("bad")) throw Exception(u"Unreadable document");
    if (data.starts_with("wide")) {
      String row;
      // The <= makes one cell more than the cap, which is the smallest table that goes over it.
      for (int i = 0; i <= html::kMaxTableColumns; ++i) row += u"<td>x</td>";
      return u"<table><tr>" + row + u"</tr></table>";
    }
    return u"<p>" + Utf8ToString(data) + u"</p>";
  }
  String StreamtoText(TStream&, const html::THtTextCallback&) override { return {}; }
  String DocumentClass() const override { return FClass; }

private:
  String FClass;
};

// Knows a stream starting "SNIFF" as TXT.
class TestQualifier final : public html::IHtDocumentFormatQualifier {
public:
  int Asked = 0;
  String StreamFormat(TStream& stream) override
  {
    ++Asked;
    // Sniffing must not use the stream up. The position is put back after the read, so that a
    // converter reading the rest afterwards still gets the "SNIFF" at its start.
    const std::int64_t at = stream.Position();
    const RawByteString data = stream.ReadRest();
    stream.SetPosition(at);
    return data.starts_with("SNIFF") ? u"TXT" : String();
  }
};

// Raises on reading once broken, as a file taken away from its reader does.
class TBreakingStream final : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  std::size_t Read(void* Buffer, std::size_t Count) override
  {
    // The check comes before the inherited read, so a failing call copies nothing and does not
    // move the position. Once Broken is cleared the same stream reads on as if nothing had
    // happened.
    if (Broken) throw Exception(u"Read error");
    return TMemoryStream::Read(Buffer, Count);
  }
  bool Broken = false;
};

// Without Data the attachment is left with no contents set at all, which is a different case from
// contents that are an empty string.
std::shared_ptr<FakeAttach> Attach(String Name, std::optional<RawByteString> Data)
{
  auto attach = std::make_shared<FakeAttach>(std::move(Name));
  if (Data) attach->SetData(std::move(*Data));
  return attach;
}

// The empty line ends the headers. The subject and the body have different words so that a test
// can tell which of the two views each one landed in.
const RawByteString kMessage =
    "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: Inner subject\r\n"
    "Content-Type: text/plain\r\n\r\nInner body\r\n";
const RawByteString kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Jones;Carol\r\nFN:Carol Jones\r\nEND:VCARD\r\n";

class AttachPane : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    InitMailUnits();
    InitGuiUnits();
  }
  // Puts the test converters and the counting qualifier into the process-wide registry, after
  // pointing the cache folder at a temporary one. The order matters: the environment is set before
  // a page can ask for the folder, and the present records are copied before the registry is
  // changed.
  void SetUp() override
  {
    ::setenv("XDG_CACHE_HOME", StringToUtf8(Cache.Path()).c_str(), 1);
    using html::THtDocumentConverter;
    // The records are copied whole, converter pointer included, so they stay usable while the
    // test's own entries stand in their place.
    for (int i = 0; i < THtDocumentConverter::ConverterCount(); ++i)
      for (StringView format : kTestFormats)
        if (THtDocumentConverter::Converters(i).FileType == format)
          Replaced.push_back(THtDocumentConverter::Converters(i));
    // For TXT this registers the extension "*.TXT" and a converter whose class is "TestTXT". The
    // names in the tests are partly in lower case, so finding the converter must not depend on
    // case.
    for (StringView format : kTestFormats)
      THtDocumentConverter::RegisterConverter(String(format), u"*." + String(format), String(format),
                                              std::make_shared<TestConverter>(u"Test" + String(format)));
    THtDocumentConverter::RegisterFormatQualifier(Qualifier);
  }
  // The importers' converters and qualifier come back, so that suites run
  // after this one in the same process see the registry as they would alone.
  void TearDown() override
  {
    ::unsetenv("XDG_CACHE_HOME");
    using html::THtDocumentConverter;
    // Removal goes by class name and so takes out just the entries made in SetUp. It comes before
    // the saved records are registered again, so the two sets do not stand side by side.
    for (StringView format : kTestFormats) THtDocumentConverter::UnRegisterConverter(u"Test" + String(format));
    for (const html::THtDocumentConverterRec& rec : Replaced)
      THtDocumentConverter::RegisterConverter(rec.FileType, rec.FileExt, rec.Name, rec.Converter);
    // Only the importers' start-up registers a CSV converter, and their qualifier with it.
    THtDocumentConverter::RegisterFormatQualifier(THtDocumentConverter::GetConverter(u"CSV")
                                                      ? std::make_shared<html::THtFormatQualifier>()
                                                      : nullptr);
  }
  // SetUp and TearDown both walk this list, so a format added here is saved, replaced and restored
  // without further changes.
  static constexpr StringView kTestFormats[] = {u"TXT", u"PPTX", u"PDF"};
  std::vector<html::THtDocumentConverterRec> Replaced;
  // Registered and kept here as well, so that a test can reset and read Asked while the registry
  // uses the same object.
  const std::shared_ptr<TestQualifier> Qualifier = std::make_shared<TestQualifier>();
  // The per-user cache folder, where copies opened with another program go.
  TempFolder Cache;
  // Waits for the conversion to end and gives the HTML of the document pane. Any other pane, or
  // none, gives an empty string, so a search in the result fails as an expectation instead of
  // going through a null pointer.
  static String ShownHTML(TMailAttachmentFrame& Page)
  {
    auto* pane = dynamic_cast<TMailAttachmentHCLFrame*>(Page.InfoFrame());
    if (!pane) return {};
    EXPECT_TRUE(WaitForPreview(*pane));
    return pane->FView->Doc().GetOuterHTML();
  }
};

}  // namespace

// Walks a table of names and checks the kind of pane and whether a temporary file was made. Most
// contents are just "x", which shows that the name decides: a file that is no real PDF or picture
// still gets the pane of its extension.
TEST_F(AttachPane, EachNameGoesToItsPane)
{
  enum Pane { Pdf, Message, Csv, Image, Document, None };
  struct Case {
    StringView Name;
    RawByteString Data;
    Pane Expected;
  };
  // WINMAIL.DAT counts by its whole name in either case, while x.dat, with the same extension,
  // gets no pane. The document rows use formats for which SetUp registers a converter.
  const Case cases[] = {
      {u"REPORT.PDF", "x", Pdf},       {u"WINMAIL.DAT", "x", Message},  {u"winmail.dat", "x", Message}, {u"x.dat", "x", None},
      {u"note.EML", kMessage, Message}, {u"mail.msg", "x", Message},    {u"card.vcf", kCard, Message},
      {u"minutes.txt", "x", Document}, {u"slides.PPTX", "x", Document}, {u"odd.xyz", "x", None},
      {u"DATA.CSV", "a;b\n1;2\n", Csv},
      {u"PHOTO.JPG", "x", Image},      {u"scan.tiff", "x", Image},      {u"icon.ico", "x", Image},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToQString(String(c.Name)).toStdString());
    TMailAttachmentFrame page;
    page.Open(Attach(String(c.Name), c.Data));
    // This holds for the None rows too: a page that can show no preview still counts as loaded.
    EXPECT_TRUE(page.IsLoaded());
    switch (c.Expected) {
      case Pdf:
        EXPECT_NE(dynamic_cast<TPDFViewFrame*>(page.InfoFrame()), nullptr);
        EXPECT_FALSE(page.TempFile().empty()) << "the PDF pane reads a copy";
        break;
      case Message:
        EXPECT_NE(dynamic_cast<TEMLInfoFrame*>(page.InfoFrame()), nullptr);
        EXPECT_FALSE(page.TempFile().empty()) << "the message pane reads a copy";
        break;
      case Csv:
        EXPECT_NE(dynamic_cast<TCSVInfoFrame*>(page.InfoFrame()), nullptr);
        EXPECT_FALSE(page.TempFile().empty()) << "the CSV pane reads a copy";
        break;
      case Image:
        EXPECT_NE(dynamic_cast<TImageInfoFrame*>(page.InfoFrame()), nullptr);
        EXPECT_FALSE(page.TempFile().empty()) << "the image pane reads a copy";
        break;
      case Document:
        EXPECT_NE(dynamic_cast<TMailAttachmentHCLFrame*>(page.InfoFrame()), nullptr);
        EXPECT_TRUE(page.TempFile().empty()) << "the document pane reads the contents";
        break;
      case None:
        EXPECT_EQ(page.InfoFrame(), nullptr);
        EXPECT_FALSE(page.lbError->isHidden());
        EXPECT_EQ(page.lbError->text(), QStringLiteral("Can not preview attachment"));
        break;
    }
  }
}

TEST_F(AttachPane, ACSVNameGoesToTheCSVPaneThoughTheImportersRegisterCSV)
{
  html::InitImporterUnits();
  // Without a registered CSV converter the test would pass without proving anything. With one, the
  // document pane could take the file as well, and the CSV pane has to win.
  ASSERT_NE(html::THtDocumentConverter::GetConverter(u"CSV"), nullptr);
  TMailAttachmentFrame page;
  page.Open(Attach(u"DATA.CSV", RawByteString("a;b\n1;2\n")));
  EXPECT_NE(dynamic_cast<TCSVInfoFrame*>(page.InfoFrame()), nullptr);
}

TEST_F(AttachPane, WithoutContentsNothingIsPreviewed)
{
  TMailAttachmentFrame page;
  // The name alone would lead to the message pane, so it is the lack of contents that leaves the
  // page with its error label.
  page.Open(Attach(u"note.eml", std::nullopt));
  EXPECT_EQ(page.InfoFrame(), nullptr);
  EXPECT_FALSE(page.lbError->isHidden());
}

TEST_F(AttachPane, AnAttachedMessageAndAContactCardShowInAViewOfTheirOwn)
{
  TMailAttachmentFrame message;
  message.Open(Attach(u"note.eml", kMessage));
  auto* view = dynamic_cast<TEMLInfoFrame*>(message.InfoFrame());
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->HeaderHTML->Doc().GetInnerText().find(u"Inner subject"), String::npos);
  EXPECT_NE(view->BodyText->Doc().GetInnerText().find(u"Inner body"), String::npos);

  TMailAttachmentFrame card;
  card.Open(Attach(u"card.vcf", kCard));
  view = dynamic_cast<TEMLInfoFrame*>(card.InfoFrame());
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->BodyHTML->Doc().GetInnerText().find(u"Carol Jones"), String::npos);
  // A contact card goes through the same frame as a message, but its text is looked for in the
  // HTML body and the row of tabs is hidden.
  EXPECT_TRUE(view->MailTabs->isHidden());
}

// The attachment's name tries to climb two folders up. The copy must still lie directly in the
// temporary folder, keeping only the extension as a check on the name. The inner block ends the
// page's life, after which the file must be gone.
TEST_F(AttachPane, TheTemporaryCopyIsPrivateNotExecutableAndGoesWithThePage)
{
  String copy;
  {
    TMailAttachmentFrame page;
    page.Open(Attach(u"../../evil.eml", kMessage));
    copy = page.TempFile();
    ASSERT_FALSE(copy.empty());
    const std::filesystem::path path(StringToUtf8(copy));
    // parent_path leaves off the closing slash, which GetTempFolder has, so it is added before
    // comparing.
    EXPECT_EQ(path.parent_path().string() + "/", StringToUtf8(GetTempFolder()));
    EXPECT_EQ(path.extension(), ".eml");
    const auto perms = std::filesystem::status(path).permissions();
    using std::filesystem::perms;
    // The mask takes the owner's execute bit and every bit of group and others. Mode 0600 gives
    // none and passes; 0644 fails by its read bits for the others, and 0700 by the owner's execute
    // bit.
    EXPECT_EQ(perms & (perms::owner_exec | perms::group_all | perms::others_all), perms::none);
  }
  EXPECT_FALSE(std::filesystem::exists(StringToUtf8(copy)));
}

TEST_F(AttachPane, TheDocumentPaneShowsTheConvertedHTMLOnItsBackground)
{
  struct Case {
    StringView Name;
    StringView Style;
  };
  for (const Case& c : {Case{u"minutes.txt", u"background: white; margin: 16px"},
                        Case{u"slides.PPTX", u"background: #909095"}, Case{u"REPORT.pdf", u"background: #909095"}}) {
    SCOPED_TRACE(ToQString(String(c.Name)).toStdString());
    // Without the PDF pane a PDF file comes here too.
    const IMailAttachPtr attach = Attach(String(c.Name), "Hello pane");
    // The converter is looked up and the pane opened directly, without a page. A page would give
    // REPORT.pdf to the PDF pane, and the background for that format would go unchecked here.
    const auto converter = TMailAttachmentHCLFrame::FindConverter(attach->FileName(), *attach->Content());
    ASSERT_NE(converter, nullptr);
    TMailAttachmentHCLFrame pane;
    pane.Open(attach, converter);
    ASSERT_TRUE(WaitForPreview(pane));
    const String html = pane.FView->Doc().GetOuterHTML();
    EXPECT_NE(html.find(c.Style), String::npos);
    EXPECT_NE(html.find(u"Hello pane"), String::npos);
  }
}

TEST_F(AttachPane, ANameWithoutAConvertersExtensionIsSniffed)
{
  struct Case {
    StringView Name;
    RawByteString Data;
    bool Document;
    int Sniffs;  // the contents are read for their format once at most
  };
  // A README has no extension and notes.unknown has one that no converter claims, so both are
  // sniffed once. For notes.txt the extension settles it and the count stays at 0, although the
  // contents would be recognised too.
  for (const Case& c : {Case{u"README", "SNIFF me", true, 1}, Case{u"notes.unknown", "SNIFF me", true, 1},
                        Case{u"notes.unknown", "plain me", false, 1}, Case{u"notes.txt", "SNIFF me", true, 0}}) {
    SCOPED_TRACE(ToQString(String(c.Name)).toStdString());
    // The qualifier is shared by the rows of the table, so the count starts again for each.
    Qualifier->Asked = 0;
    TMailAttachmentFrame page;
    page.Open(Attach(String(c.Name), c.Data));
    EXPECT_EQ(Qualifier->Asked, c.Sniffs);
    EXPECT_EQ(dynamic_cast<TMailAttachmentHCLFrame*>(page.InfoFrame()) != nullptr, c.Document);
    if (c.Document) {
      EXPECT_NE(ShownHTML(page).find(u"SNIFF me"), String::npos);
    }
  }
}

TEST_F(AttachPane, AConverterThatRaisesGivesTheErrorText)
{
  TMailAttachmentFrame page;
  page.Open(Attach(u"broken.txt", "bad document"));
  auto* pane = dynamic_cast<TMailAttachmentHCLFrame*>(page.InfoFrame());
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(WaitForPreview(*pane));
  // The pane was chosen by the name before the conversion failed. It therefore stays on the page,
  // and the error appears on the pane's own label in place of its view.
  EXPECT_FALSE(pane->lbError->isHidden());
  EXPECT_TRUE(pane->FView->isHidden());
  EXPECT_EQ(pane->lbError->text(), QStringLiteral("Can not preview attachment"));
}

// The copy made for another program lies in the per-user cache folder, not among the page's
// temporary files. It is read only after the block has destroyed the page, since the other program
// may still need it then.
TEST_F(AttachPane, ADoubleClickOnThePaneOpensACopyThatOutlivesThePage)
{
  TLinkRecorder opened(QStringLiteral("file"));
  String copy;
  {
    TMailAttachmentFrame page;
    page.Open(Attach(u"minutes.txt", "Hello copy"));
    auto* pane = dynamic_cast<TMailAttachmentHCLFrame*>(page.InfoFrame());
    ASSERT_NE(pane, nullptr);
    pane->FView->OnDblClick();
    ASSERT_EQ(opened.Links.size(), 1u);
    copy = FromQString(opened.Links[0].toLocalFile());
    // SetUp pointed the cache at this folder, so the prefix shows which of the two places was
    // used.
    EXPECT_TRUE(copy.starts_with(Cache.Path())) << StringToUtf8(copy);
  }
  TMemoryStream written;
  written.LoadFromFile(copy);
  EXPECT_EQ(written.Data(), "Hello copy");
}

TEST_F(AttachPane, ADocumentWiderThanTheColumnCapShows)
{
  // Columns past the cap give their cells to the last one: the page shows.
  TMailAttachmentFrame page;
  EXPECT_NO_THROW(page.Open(Attach(u"wide.txt", "wide document")));
  auto* pane = dynamic_cast<TMailAttachmentHCLFrame*>(page.InfoFrame());
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(WaitForPreview(*pane));
  EXPECT_TRUE(pane->lbError->isHidden());
  EXPECT_FALSE(pane->FView->isHidden());
}

// The double click is made twice on the same pane, first with a stream that fails and then with
// one that works. The first must end in a message and open nothing; the second must write the
// whole file, so a failed attempt may not pass for a finished copy.
TEST_F(AttachPane, ACopyThatCannotBeWrittenIsShownAsAnErrorAndWrittenAgainNextTime)
{
  TLinkRecorder opened(QStringLiteral("file"));
  std::vector<String> shown;
  SetShowMessageHandler([&shown](const String& Text, TMsgDlgType) { shown.push_back(Text); });
  const auto attach = std::make_shared<FakeAttach>(u"minutes.txt");
  auto stream = std::make_unique<TBreakingStream>("Hello copy");
  // The attachment takes ownership of the stream below. This reference is what lets the test
  // switch the failure on and off later, and it holds as long as the attachment does.
  TBreakingStream& content = *stream;
  attach->SetContent(std::move(stream));
  TMailAttachmentFrame page;
  page.Open(attach);
  auto* pane = dynamic_cast<TMailAttachmentHCLFrame*>(page.InfoFrame());
  ASSERT_NE(pane, nullptr);
  content.Broken = true;
  EXPECT_NO_THROW(pane->FView->OnDblClick());
  // The handler refers to the local list shown, so it is taken away as soon as the click that
  // needs it is over.
  SetShowMessageHandler(nullptr);
  EXPECT_EQ(shown, std::vector<String>{u"Read error"});
  EXPECT_TRUE(opened.Links.empty());

  content.Broken = false;
  pane->FView->OnDblClick();
  ASSERT_EQ(opened.Links.size(), 1u);
  TMemoryStream written;
  written.LoadFromFile(FromQString(opened.Links[0].toLocalFile()));
  EXPECT_EQ(written.Data(), "Hello copy");
}

namespace {

// The ink of each glyph of Text as Class draws the text at Scale, Shift
// pixels right: what each next character adds to the line drawn so far
// (darkness summed over the pixels, 1 for a black pixel). Spaces add none.
std::vector<double> GlyphInks(const html::THtCanvasClass& Class, StringView Text, float Scale, float Shift)
{
  const std::unique_ptr<html::THtCanvas> canvas = Class.CreateCanvas();
  const std::unique_ptr<html::THtFont> font = canvas->CreateFont(u"Liberation Sans", 14.67f, {});
  html::THtTextStyle style;
  style.Color = 0xFF000000;
  const auto ink = [&](std::size_t Length) {
    // The bitmap grows with Scale while the text rectangle stays in unscaled units: at 1.25 it is
    // 300 by 37 pixels, the half pixel being cut off.
    html::THtBitmapGP bitmap(static_cast<int>(240 * Scale), static_cast<int>(30 * Scale));
    // The ground must be white, as each pixel that is not white is counted as ink.
    bitmap.Image().fill(Qt::white);
    html::THtCanvasScene scene;
    scene.Init({0, 0, bitmap.Image().width(), bitmap.Image().height()}, &bitmap);
    scene.Scale = Scale;
    canvas->BeginScene(scene);
    canvas->DrawString(Text.substr(0, Length), {4 + Shift, 4, 236, 26}, *font, style, 1, -1);
    canvas->BeforeEndScene();
    canvas->EndScene();
    double sum = 0;
    const QImage& image = bitmap.Image();
    // White adds 0, black adds 1, and a smoothed pixel of grey 127 adds about 0.5, so a stroke
    // spread over two pixels still counts in full.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += (255 - qGray(image.pixel(x, y))) / 255.0;
    return sum;
  };
  std::vector<double> inks;
  double before = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const double line = ink(i + 1);
    // A space gets no entry, so index i of the result counts visible glyphs and not characters.
    // The running sum is still updated below.
    if (Text[i] != u' ') inks.push_back(line - before);
    before = line;
  }
  return inks;
}

}  // namespace

// The document pane draws its text as whole as the message view does, at
// every zoom: thin strokes of digits and letters never drop out.
TEST(DocumentPaneText, EveryGlyphKeepsItsInkAsTheMessageViewDrawsIt)
{
  // The message view's own glyphs keep their ink to within half a per cent
  // when the line moves by a fraction of a pixel (smoothing spreads a stroke
  // over its neighbours, it never drops one: checked below); a dropped
  // stroke costs a glyph a tenth of its ink and more (whole-pixel outlines
  // lost 28 % of the "t" at 100 % and 12 % of the "m" at 200 %). 5 % lies
  // well between the two.
  constexpr double kMaxLoss = 0.05;
  // The 19 characters include 4 spaces, which leaves 15 glyphs to compare.
  constexpr StringView kText = u"69 57 82 amet +0200";
  TMailAttachmentHCLFrame pane;
  TMailInfoFrame view;
  // The canvas classes are taken from the two live views, so the test measures what each view
  // really draws with.
  const html::THtCanvasClass& paneClass = pane.FView->CanvasClass();
  const html::THtCanvasClass& viewClass = view.BodyHTML->CanvasClass();
  for (const float scale : {1.0f, 1.25f, 2.0f}) {
    SCOPED_TRACE(scale);
    const std::vector<double> expected = GlyphInks(viewClass, kText, scale, 0);
    // This first proves the measure itself. If the message view's own ink changed by 5 % when
    // shifted, the comparison with the pane would mean nothing, so a failure here ends the test.
    for (const float shift : {0.25f, 0.5f}) {
      const std::vector<double> moved = GlyphInks(viewClass, kText, scale, shift);
      for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_LT(std::abs(moved[i] - expected[i]), kMaxLoss * expected[i]) << "the view itself, glyph " << i;
    }
    const std::vector<double> drawn = GlyphInks(paneClass, kText, scale, 0);
    // Both lists are indexed together below, so their lengths have to agree first.
    ASSERT_EQ(drawn.size(), expected.size());
    // Only a loss counts: with an expected ink of 20 the pane must draw more than 19, while a
    // heavier glyph passes.
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_GT(drawn[i], (1 - kMaxLoss) * expected[i]) << "glyph " << i << " of the pane";
  }
}
