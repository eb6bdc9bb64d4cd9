// The message view on message files made here: pages and cards, the header
// block's links, zoom, attachments on demand, contact cards and links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>

#include "Common/xBase64.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailUnits.h"
#include "LinkRecorder.h"
#include "gui/GuiUnits.h"
#include "gui/TapeGrid.h"
#include "gui/frEMLInfo.h"
#include "gui/frMailAttachment.h"
#include "gui/frMailAttachmentTape.h"
#include "html/layout/htDocument.h"
#include "platform/ui/uiQtString.h"
#include "support/ModalDialog.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

// A one-colour PNG, base64 in lines.
std::string PngBase64(QColor Color)
{
  // The buffer writes the encoded picture into bytes, which must outlive it. Sixteen pixels keep
  // the message small, and one colour lets a test check whichever pixel it likes.
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

// Ends with the blank line that closes a header block, so a caller appends the body directly. Type
// goes in as it stands and may carry parameters such as a boundary.
std::string Header(std::string_view Subject, std::string_view Type)
{
  return "From: Ann Smith <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: " + std::string(Subject) +
         "\r\nDate: Tue, 5 Mar 2024 14:07:09 +0000\r\nMIME-Version: 1.0\r\nContent-Type: " + std::string(Type) +
         "\r\n\r\n";
}

std::string HtmlWithPicture(QColor Color)
{
  // The body's "cid:pic1@x" finds the picture through its Content-ID. The id is the same for each
  // Color, so two messages made here differ in the picture's bytes alone.
  return Header("Pictures", "multipart/related; boundary=\"b1\"") +
         "--b1\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n"
         "<html><body><p>Look</p><img src=\"cid:pic1@x\"></body></html>\r\n"
         "--b1\r\nContent-Type: image/png\r\nContent-ID: <pic1@x>\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: inline; filename=\"pic.png\"\r\n\r\n" +
         PngBase64(Color) + "\r\n--b1--\r\n";
}

// Count attachments "f0.<Ext>"...; a message each when Ext is "eml".
std::string WithAttachments(int Count, std::string_view Ext = "txt")
{
  std::string mail = Header("Files", "multipart/mixed; boundary=\"b2\"") +
                     "--b2\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n";
  // With Count 2 and "txt" the parts are f0.txt holding "content 0" and f1.txt holding "content
  // 1". With "eml" a part holds a whole message with the subject "Inner 0" and so on, but is still
  // declared text/plain, so its name and content alone mark it as a message.
  for (int i = 0; i < Count; ++i)
    mail += "--b2\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"f" + std::to_string(i) +
            "." + std::string(Ext) + "\"\r\n\r\n" +
            (Ext == "eml" ? Header("Inner " + std::to_string(i), "text/plain") + "inner body\r\n"
                          : "content " + std::to_string(i) + "\r\n");
  return mail + "--b2--\r\n";
}

// The middle of an element's box in the panel's viewport pixels.
QPoint MiddleOf(THtPanel& Panel, html::TElement* Element)
{
  // ASSERT macros need a function returning void, so a missing element is recorded with EXPECT and
  // a null point is returned. The test goes on after that, and the failure is reported against it.
  EXPECT_NE(Element, nullptr);
  if (!Element) return {};
  const html::TRectF box = Element->BorderRect();
  // The border box is relative to the element, so its real left and top are added to get document
  // coordinates before the change to viewport ones. The box must be laid out by then.
  const html::TPointF p = Panel.Doc().DocumenttoViewport(
      {Element->GetRealLeft() + (box.Left + box.Right) / 2, Element->GetRealTop() + (box.Top + box.Bottom) / 2});
  return {static_cast<int>(p.X), static_cast<int>(p.Y)};
}

// A view whose message file no longer gives its attachments.
class TUnreadableAttachesView final : public TEMLInfoFrame {
protected:
  // Fails at the moment the view needs the content of an attachment, while the message itself and
  // its header have been shown normally.
  void EnsureAttachesLoaded() override { throw Exception(u"Attachments unreadable"); }
};

class MailView : public ::testing::Test {
protected:
  // The members, View among them, are already constructed when this runs. The cache variable is
  // set here so that the copies made by opening attachments land under the temporary folder. The
  // view is really shown because the tests check menus' visibility and click at laid-out
  // positions.
  void SetUp() override
  {
    InitMailUnits();
    InitGuiUnits();
    ::setenv("XDG_CACHE_HOME", StringToUtf8(Folder.Path() + u"cache").c_str(), 1);
    View.resize(640, 480);
    View.show();
  }
  // The handler set by RecordMessages captures this fixture and must be gone before the fixture is
  // destroyed. The cache variable is removed too, as it names a folder that belongs to this test.
  void TearDown() override
  {
    ::unsetenv("XDG_CACHE_HOME");
    SetShowMessageHandler(nullptr);
  }
  // The messages shown from now on, kept in Shown.
  void RecordMessages()
  {
    // Texts are appended and not cleared here, so a test that runs several actions empties Shown
    // itself before each one.
    SetShowMessageHandler([this](const String& Text, TMsgDlgType) { Shown.push_back(Text); });
  }
  String Write(StringView Name, const std::string& Content)
  {
    return Folder.File(Name, Utf8ToString(Content));
  }
  static String Text(THtPanel& Panel) { return Panel.Doc().GetInnerText(); }
  html::TElement* ById(StringView Id)
  {
    // Looks in the header panel's document, not in the body's. The result is null when nothing
    // matches or the node is not an element, and callers rely on that to check that an entry is
    // absent.
    return dynamic_cast<html::TElement*>(View.HeaderHTML->Doc().FindNodebyAttr(u"", u"id", Id));
  }
  html::TElement* LinkTo(StringView Href)
  {
    // The header's links carry either an attachment's index as text, such as "1", or a command
    // such as "HideAttachments".
    return dynamic_cast<html::TElement*>(View.HeaderHTML->Doc().FindNodebyAttr(u"a", u"href", Href));
  }
  // Where a user clicks an attachment entry: its type label, inside the link.
  QPoint AttachmentPoint(StringView Href)
  {
    // Valid for the current layout only: after a new message or a resize the point must be asked
    // for again. A missing link is reported and gives a null point instead of a crash.
    html::TElement* link = LinkTo(Href);
    EXPECT_NE(link, nullptr) << StringToUtf8(Href);
    return MiddleOf(*View.HeaderHTML, link ? dynamic_cast<html::TElement*>(link->FindNode(u"div")) : nullptr);
  }

  // Declared before View so that it is destroyed after it: members go in reverse order, and the
  // view may still use files in the folder while it is torn down.
  TempFolder Folder;
  TEMLInfoFrame View;
  std::vector<String> Shown;
};

// The bottom of an element's box in the panel's viewport pixels.
int BottomOf(THtPanel& Panel, html::TElement* Element)
{
  // Only the vertical position matters, hence the 0 for x. Element is not checked, so callers must
  // assert that it exists first.
  const html::TRectF box = Element->BorderRect();
  return static_cast<int>(Panel.Doc().DocumenttoViewport({0, Element->GetRealTop() + box.Bottom}).Y);
}

// A click on the panel's viewport. A right-click goes through the window, as
// the window system delivers it, so Qt asks for the context menu on the press
// as it does for a user's mouse.
void Click(THtPanel& Panel, QPoint At, Qt::MouseButton Button)
{
  // A failed ASSERT leaves this function but not the test that called it, so the caller's next
  // checks still run.
  ASSERT_TRUE(Panel.viewport()->rect().contains(At)) << At.x() << "," << At.y();
  if (Button != Qt::RightButton) return QTest::mouseClick(Panel.viewport(), Button, {}, At);
  // The handle is null until the top-level widget has a native window, so the view must have been
  // shown. The point is then mapped from the viewport to the window, because the event goes to the
  // window itself.
  QWindow* window = Panel.window()->windowHandle();
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window, Button, {}, Panel.viewport()->mapTo(Panel.window(), At));
}

// Picks the folder in the folder dialog that shows next.
void ChooseFolderWhenAsked(const String& Folder)
{
  // Call this before the action that opens the dialog, since a modal dialog holds that call until
  // it closes. Folder is captured by value because the callback runs after this function has
  // returned.
  WhenModalShows([Folder](QDialog& Dialog) {
    // The cast to a reference throws if some other kind of dialog shows, so a wrong dialog is not
    // accepted by mistake.
    auto& files = dynamic_cast<QFileDialog&>(Dialog);
    files.setDirectory(ToQString(Folder));
    // QFileDialog makes accept protected while QDialog has it public, so the call goes through the
    // base. It is virtual, and the file dialog's own version still runs.
    static_cast<QDialog&>(files).accept();
  });
}

}  // namespace

TEST_F(MailView, OpensOnThePageOfTheBodyItHas)
{
  // The page and the card agree: HTML is card 0 and text is card 1. A message with neither body
  // opens on the text page, but with that card disabled. One view shows all three in turn, so each
  // row also checks that the state of the row before is replaced.
  const struct {
    const char16_t* Name;
    std::string Mail;
    TMailInfoFrame::TMailPage Page;
    int Card;
    bool TextEnabled;
  } cases[] = {
      {u"html.eml", HtmlWithPicture(Qt::red), TMailInfoFrame::mpHTML, 0, false},
      {u"text.eml", Header("Text", "text/plain") + "Just text.\r\n", TMailInfoFrame::mpText, 1, true},
      {u"none.eml",
       Header("Empty", "multipart/mixed; boundary=\"b\"") +
           "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"
           "x\r\n--b--\r\n",
       TMailInfoFrame::mpText, 1, false},
  };
  for (const auto& c : cases) {
    View.FileChanged(Write(c.Name, c.Mail));
    ASSERT_FALSE(View.NoMail()) << StringToUtf8(c.Name);
    EXPECT_EQ(View.ActivePage(), c.Page) << StringToUtf8(c.Name);
    EXPECT_EQ(View.MailTabs->Col(), c.Card) << StringToUtf8(c.Name);
    EXPECT_TRUE(View.MailTabs->Active());
    EXPECT_EQ(View.tsText->isEnabled(), c.TextEnabled) << StringToUtf8(c.Name);
    EXPECT_TRUE(View.HeaderHTML->isVisibleTo(&View));
    EXPECT_NE(Text(*View.HeadersText).find(u"Subject:"), String::npos);
  }
  // Relies on none.eml being the last row above: BodyText still holds the page of the message
  // shown last.
  EXPECT_NE(Text(*View.BodyText).find(u"No mail to view"), String::npos) << "the text page of a message without text";
}

TEST_F(MailView, ServesTheCidPictureOfTheMessageShown)
{
  // Asks through the callback that the body panel uses for its pictures, then decodes the bytes.
  // If they do not decode, the failure is recorded and a zero colour is returned, which matches
  // neither red nor blue.
  const auto pixel = [this] {
    QImage picture;
    const TBytes bytes = View.BodyHTML->OnGetImage(u"cid:pic1@x");
    EXPECT_TRUE(picture.loadFromData(bytes.data(), static_cast<int>(bytes.size())));
    return picture.isNull() ? QRgb() : picture.pixel(0, 0);
  };
  View.FileChanged(Write(u"red.eml", HtmlWithPicture(Qt::red)));
  QApplication::processEvents();
  EXPECT_EQ(pixel(), qRgb(255, 0, 0));
  // The next message names its own picture the same: it gets its own.
  View.FileChanged(Write(u"blue.eml", HtmlWithPicture(Qt::blue)));
  QApplication::processEvents();
  EXPECT_EQ(pixel(), qRgb(0, 0, 255));
}

// An Outlook message whose only body is native RTF shows as a formatted page:
// its text, its link, its PNG picture where the page lays it out, and its
// metafile drawn as SVG.
TEST_F(MailView, ANativeRtfBodyShowsItsTextLinkAndPictures)
{
  // QVX_FIXTURES is a string literal macro that joins with the path after it at compile time.
  View.FileChanged(Utf8ToString(QVX_FIXTURES "/samples/mail/rtf-native.msg"));
  QApplication::processEvents();
  ASSERT_FALSE(View.NoMail());
  EXPECT_EQ(View.ActivePage(), TMailInfoFrame::mpHTML);
  const String text = Text(*View.BodyHTML);
  for (const char16_t* words : {u"Engine report", u"careful notes", u"the engine page", u"Caf\u00e9 cr\u00e8me"})
    EXPECT_NE(text.find(words), String::npos) << StringToUtf8(words) << " in " << StringToUtf8(text);
  html::THtDocument& doc = View.BodyHTML->Doc();
  EXPECT_NE(doc.FindNodebyAttr(u"a", u"href", u"https://example.org/engine"), nullptr);
  auto* picture = dynamic_cast<html::TElement*>(doc.FindNode(u"img"));
  ASSERT_NE(picture, nullptr);
  const QImage shot = View.BodyHTML->viewport()->grab().toImage();
  // MiddleOf counts in logical pixels but the grabbed image in device pixels, so the point is
  // scaled. At a ratio of 2, the point (10, 20) is pixel (20, 40) of the shot.
  const QPoint middle = MiddleOf(*View.BodyHTML, picture) * shot.devicePixelRatio();
  ASSERT_TRUE(shot.rect().contains(middle)) << middle.x() << "," << middle.y();
  EXPECT_EQ(shot.pixelColor(middle), QColor(255, 0, 0));
  // The metafile of shapes after it is played as SVG, carried by its picture's data URI.
  const String page = doc.GetOuterHTML();
  const String svgSource = u"src=\"data:image/svg+xml;base64,";
  const std::size_t at = page.find(svgSource);
  ASSERT_NE(at, String::npos) << StringToUtf8(page);
  // The base64 text runs from just after the prefix to the next double quote, which closes the src
  // attribute. The second argument of substr is a length, hence the subtraction of start.
  const std::size_t start = at + svgSource.size();
  const RawByteString svg = DecodeBase64(StringToUtf8(page.substr(start, page.find(u'"', start) - start)));
  EXPECT_NE(svg.find("<svg"), RawByteString::npos) << svg;
  EXPECT_NE(svg.find("ellipse"), RawByteString::npos) << svg;
}

TEST_F(MailView, UnreadableFilesAndFoldersShowNoMail)
{
  // Three ways to have no message: a file of an unknown type, a folder and an empty path.
  for (const String& file : {Write(u"x.unknown", "x"), Folder.Path(), String()}) {
    // A good message comes first in each round, so NoMail must really change when the bad path
    // follows, and nothing of the good one may stay on screen.
    View.FileChanged(Write(u"ok.eml", Header("Ok", "text/plain") + "ok\r\n"));
    ASSERT_FALSE(View.NoMail());
    View.FileChanged(file);
    EXPECT_TRUE(View.NoMail()) << StringToUtf8(file);
    // The view keeps the name it was given even when it cannot show it.
    EXPECT_EQ(View.FileName(), file);
    EXPECT_NE(Text(*View.BodyHTML).find(u"No mail to view"), String::npos) << StringToUtf8(file);
    EXPECT_FALSE(View.MailTabs->isVisibleTo(&View));
    EXPECT_FALSE(View.HeaderHTML->isVisibleTo(&View));
  }
}

TEST_F(MailView, ClickToHideCollapsesTheTableForTheNextMessageToo)
{
  const String file = Write(u"files.eml", WithAttachments(3));
  // The header may take at most half of the view, as the test of a very long header checks. A tall
  // view keeps the full table clear of that limit, so that collapsing it visibly lowers the
  // height.
  View.resize(640, 1000);
  View.FileChanged(file);
  ASSERT_NE(ById(u"attach_full"), nullptr);
  EXPECT_TRUE(ById(u"attach_full")->HasClass(u"visible"));
  const int expanded = View.HeaderHTML->height();
  View.HeaderURLClick(LinkTo(u"HideAttachments"));
  EXPECT_FALSE(View.ExpandAttachments);
  EXPECT_FALSE(ById(u"attach_full")->HasClass(u"visible"));
  EXPECT_NE(LinkTo(u"ShowAttachments"), nullptr);
  EXPECT_LT(View.HeaderHTML->height(), expanded);
  // The same file is loaded again without touching the choice: being collapsed belongs to the
  // view, not to the message, so it outlasts FileChanged.
  View.FileChanged(file);
  EXPECT_FALSE(ById(u"attach_full")->HasClass(u"visible"));
  View.HeaderURLClick(LinkTo(u"ShowAttachments"));
  EXPECT_TRUE(View.ExpandAttachments);
  EXPECT_TRUE(ById(u"attach_full")->HasClass(u"visible"));
}

TEST_F(MailView, AClickedAttachmentIsMarkedUntilACardIsChosen)
{
  View.FileChanged(Write(u"files.eml", WithAttachments(2)));
  html::TElement* link = LinkTo(u"1");
  ASSERT_NE(link, nullptr);
  // The mark is a class on the link's parent, not on the link, so the parent is what the checks
  // below look at.
  html::TElement* entry = dynamic_cast<html::TElement*>(link->Parent());
  View.HeaderURLClick(link);
  EXPECT_TRUE(entry->HasClass(u"active"));
  EXPECT_EQ(View.AttachAtElement(link), 1);
  View.HeaderURLClick(link);
  EXPECT_TRUE(entry->HasClass(u"active")) << "clicking it again keeps the mark";
  // Calls the strip's callback as a choice of card 2, the headers page, would. Choosing a card of
  // the strip takes the mark off the attachment.
  View.MailTabs->OnSelectCell(2);
  EXPECT_FALSE(entry->HasClass(u"active"));
  EXPECT_EQ(View.ActivePage(), TMailInfoFrame::mpHeaders);
}

TEST_F(MailView, AVeryLongHeaderTakesAtMostHalfTheView)
{
  std::string mail = "From: a@example.com\r\nSubject: Many\r\nTo: ";
  for (int i = 0; i < 200; ++i) mail += "person" + std::to_string(i) + "@example.com, ";
  mail += "last@example.com\r\nContent-Type: text/plain\r\n\r\nx\r\n";
  View.FileChanged(Write(u"long.eml", mail));
  // The fixture's view is 480 pixels high, so the header may take 240 at most, although 201
  // recipients would need more. The check after it makes sure that the header was limited and not
  // simply left small.
  EXPECT_LE(View.HeaderHTML->height(), View.contentsRect().height() / 2);
  EXPECT_GT(View.HeaderHTML->height(), 100);
}

TEST_F(MailView, ZoomOutStopsAt20AndTheBodyPanelsFollow)
{
  View.FileChanged(Write(u"html.eml", HtmlWithPicture(Qt::red)));
  // The menu is not opened here, so the signal that comes before it shows is sent by hand, ahead
  // of the actions being triggered.
  emit View.pmView->aboutToShow();
  for (int i = 0; i < 30; ++i) View.miZoomOut->trigger();
  QApplication::processEvents();
  // Thirty steps out must end at exactly 20 in all three panels, including the two whose pages are
  // not the one shown.
  for (THtPanel* panel : {View.BodyHTML, View.BodyText, View.HeadersText}) EXPECT_EQ(panel->Scale(), 20);
  // Back to 100 first, so that the single step in is counted from a known scale: 100 and one step
  // make 105.
  View.miZoom100->trigger();
  View.miZoomIn->trigger();
  QApplication::processEvents();
  for (THtPanel* panel : {View.BodyHTML, View.BodyText, View.HeadersText}) EXPECT_EQ(panel->Scale(), 105);
}

TEST_F(MailView, AttachmentsAreReadOnlyOnceWhenNeeded)
{
  View.FileChanged(Write(u"files.eml", WithAttachments(2)));
  const IMailMessagePtr first = View.Msg();
  // After FileChanged the attachments are listed but their content is null. Code that needs the
  // bytes must call EnsureAttachesLoaded first.
  ASSERT_EQ(first->Attaches()->Item(1)->Content(), nullptr);
  View.EnsureAttachesLoaded();
  // Loading replaces the message object, so Msg must be fetched again: one taken earlier still has
  // attachments without content. A second call finds the content there and keeps the same object.
  const IMailMessagePtr loaded = View.Msg();
  EXPECT_NE(loaded, first);
  TStream* content = loaded->Attaches()->Item(1)->Content();
  ASSERT_NE(content, nullptr);
  content->SetPosition(0);
  // There is no line break at the end, because in MIME the break before a boundary line belongs to
  // the boundary and not to the part.
  EXPECT_EQ(content->ReadRest(), "content 1");
  View.EnsureAttachesLoaded();
  EXPECT_EQ(View.Msg(), loaded);
}

TEST_F(MailView, AContactCardShowsWithoutStripAndHeader)
{
  View.FileChanged(Write(u"john.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:John Smith\r\nEMAIL:john@example.com\r\nEND:VCARD\r\n"));
  ASSERT_FALSE(View.NoMail());
  EXPECT_NE(Text(*View.BodyHTML).find(u"John Smith"), String::npos) << StringToUtf8(Text(*View.BodyHTML));
  EXPECT_FALSE(View.MailTabs->isVisibleTo(&View));
  EXPECT_FALSE(View.HeaderHTML->isVisibleTo(&View));
  // The card is shown through the HTML page, although the strip that normally chooses pages is
  // hidden.
  EXPECT_EQ(View.ActivePage(), TMailInfoFrame::mpHTML);
}

TEST_F(MailView, LinksOpenOnlyForTheWebAndMail)
{
  // One recorder for each scheme, in place before any link is clicked. Those for file and ftp are
  // there to show that nothing reaches them.
  TLinkRecorder web(QStringLiteral("https")), mail(QStringLiteral("mailto")), file(QStringLiteral("file")),
      other(QStringLiteral("ftp"));
  View.FileChanged(Write(u"links.eml", Header("Links", "text/html") +
                                           "<a id=w href=\"https://example.com/\">w</a><a id=m href=\"mailto:a@b\">m</a>"
                                           "<a id=f href=\"file:///etc/passwd\">f</a><a id=o href=\"ftp://x/\">o</a>\r\n"));
  for (const char16_t* id : {u"w", u"m", u"f", u"o"})
    View.BodyHTML->OnURLClick(dynamic_cast<html::TElement*>(View.BodyHTML->Doc().FindNodebyAttr(u"a", u"id", id)));
  EXPECT_EQ(web.Links.size(), 1u);
  EXPECT_EQ(mail.Links.size(), 1u);
  EXPECT_TRUE(file.Links.empty());
  EXPECT_TRUE(other.Links.empty());
}

TEST_F(MailView, WebPicturesAreNotFetched)
{
  View.FileChanged(Write(u"web.eml", Header("Web", "text/html") + "<img src=\"http://tracker.example/p.png\">\r\n"));
  EXPECT_TRUE(View.BodyHTML->OnGetImage(u"http://tracker.example/p.png").empty());
  EXPECT_TRUE(View.BodyHTML->OnGetImage(u"https://tracker.example/p.png").empty());
  // The panel is also left without a callback for loading addresses, so it has no second way to
  // ask the view for a web picture.
  EXPECT_FALSE(View.BodyHTML->OnGetURL);
}

TEST_F(MailView, DoubleClickOpensACopyThatOutlivesTheRun)
{
  TLinkRecorder opened(QStringLiteral("file"));
  View.FileChanged(Write(u"files.eml", WithAttachments(2)));
  QApplication::processEvents();
  html::TElement* link = LinkTo(u"1");
  ASSERT_NE(link, nullptr);
  // The last argument marks a double-click. It counts only if the header itself saw the mouse go
  // down before, so the same call opens nothing here and opens the copy after OnMouseDown below.
  View.HeaderElementClick(link, Qt::LeftButton, true);
  EXPECT_TRUE(opened.Links.empty()) << "a double-click without a press on the header first";
  View.HeaderHTML->OnMouseDown(Qt::LeftButton, {}, {});
  View.HeaderElementClick(LinkTo(u"1"), Qt::LeftButton, true);
  ASSERT_EQ(opened.Links.size(), 1u);
  // The right-click makes attachment 1 the current one, and the menu's Open then acts on that.
  // This is the second way to open, and it must write a copy of its own.
  Click(*View.HeaderHTML, AttachmentPoint(u"1"), Qt::RightButton);
  ASSERT_TRUE(View.pmAttach->isVisible());
  View.miOpen->trigger();
  View.pmAttach->hide();
  ASSERT_EQ(opened.Links.size(), 2u);
  std::vector<String> copies;
  for (const QUrl& link : opened.Links) copies.push_back(FromQString(link.toLocalFile()));
  EXPECT_NE(copies[0], copies[1]) << "each copy is named uniquely";
  for (const String& copy : copies) {
    EXPECT_TRUE(copy.starts_with(Folder.Path() + u"cache/Vantrel/")) << StringToUtf8(copy);
    EXPECT_TRUE(ExtractFileNameAny(copy).starts_with(u"f1")) << StringToUtf8(copy);
    TMemoryStream written;
    written.LoadFromFile(copy);
    EXPECT_EQ(written.Data(), "content 1");
  }
  // With the menu closed and its action done, no attachment is current any more.
  EXPECT_EQ(View.CurrentAttach(), -1);
}

TEST_F(MailView, ThePaneOfAnAttachmentOpensACopyThatOutlivesTheRun)
{
  TLinkRecorder opened(QStringLiteral("file"));
  View.FileChanged(Write(u"files.eml", WithAttachments(1, "eml")));
  View.HeaderURLClick(LinkTo(u"0"));
  // The click above creates the page; before it AttachTab(0) would be null and this line would
  // crash.
  TMailAttachmentFrame& page = *View.AttachTab(0)->Frame;
  ASSERT_NE(page.InfoFrame(), nullptr);
  page.InfoFrame()->OnOpenFile(*page.InfoFrame());
  ASSERT_EQ(opened.Links.size(), 1u);
  const String copy = FromQString(opened.Links[0].toLocalFile());
  EXPECT_TRUE(copy.starts_with(Folder.Path() + u"cache/Vantrel/")) << StringToUtf8(copy);
  // The page's own temporary file is deleted when the next message comes, so the user must be
  // given a different one.
  EXPECT_NE(copy, page.TempFile());
  // Closing the message deletes the attachment pages, so neither page nor its info frame may be
  // used from here on. The path was copied into a string beforehand.
  View.FileChanged(String());
  EXPECT_TRUE(std::filesystem::exists(StringToUtf8(copy))) << "the copy the user may edit stays";
}

TEST_F(MailView, ARightClickOnAnAttachmentShowsItsMenuElsewhereTheHeaderMenu)
{
  View.FileChanged(Write(u"files.eml", WithAttachments(2)));
  // Lets the header finish its layout, since the click points are computed from the boxes of its
  // elements.
  QApplication::processEvents();
  Click(*View.HeaderHTML, AttachmentPoint(u"1"), Qt::RightButton);
  EXPECT_TRUE(View.pmAttach->isVisible());
  EXPECT_FALSE(View.pmHeader->isVisible());
  EXPECT_EQ(View.CurrentAttach(), 1);
  // An open popup menu takes the mouse, so it is closed before the next click is sent to the
  // window.
  View.pmAttach->hide();
  const auto* subject = dynamic_cast<html::TElement*>(View.HeaderHTML->Doc().FindNode(u"h1"));
  Click(*View.HeaderHTML, MiddleOf(*View.HeaderHTML, const_cast<html::TElement*>(subject)),
                     Qt::RightButton);
  EXPECT_TRUE(View.pmHeader->isVisible());
  EXPECT_FALSE(View.pmAttach->isVisible());
  // A click beside the attachments clears the index left by the first click, so a later action
  // cannot work on an old choice.
  EXPECT_EQ(View.CurrentAttach(), -1);
  View.pmHeader->hide();
}

TEST_F(MailView, HeaderMenuOffersSaveAllOnlyWithAttachments)
{
  View.FileChanged(Write(u"text.eml", Header("Text", "text/plain") + "Just text.\r\n"));
  // The items are shown or hidden when the menu is about to open. Sending the signal runs that
  // step without a menu on screen.
  emit View.pmHeader->aboutToShow();
  EXPECT_FALSE(View.miHeaderSaveAllAttaches->isVisible());
  View.FileChanged(Write(u"files.eml", WithAttachments(1)));
  emit View.pmHeader->aboutToShow();
  EXPECT_TRUE(View.miHeaderSaveAllAttaches->isVisible());
}

TEST_F(MailView, ClickingAnAttachmentShowsItsCardAndPageUntilACardOfTheStripIsChosen)
{
  View.FileChanged(Write(u"files.eml", WithAttachments(2, "eml")));
  QApplication::processEvents();
  ASSERT_NE(View.Attachments, nullptr);
  EXPECT_TRUE(View.Attachments->isHidden()) << "no attachment chosen yet";
  View.HeaderURLClick(LinkTo(u"1"));
  EXPECT_FALSE(View.Attachments->isHidden());
  // The tape holds the chosen attachment alone, not both of the message.
  ASSERT_EQ(View.Attachments->View->Items().size(), 1u);
  EXPECT_EQ(View.Attachments->View->Items()[0].Caption, u"f1.eml");
  EXPECT_TRUE(View.Attachments->View->Active());
  // One of the two strips is active at a time: the choice moves to the tape and the strip of cards
  // loses it, until a card is chosen again.
  EXPECT_FALSE(View.MailTabs->Active());
  auto* tab = dynamic_cast<TAttachTab*>(View.pgMail->currentWidget());
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->AttachIdx, 1);
  EXPECT_TRUE(tab->Frame->IsLoaded());
  // An attached message is shown by a complete message view inside the page, with a header panel
  // of its own.
  auto* inner = dynamic_cast<TEMLInfoFrame*>(tab->Frame->InfoFrame());
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(Text(*inner->HeaderHTML).find(u"Inner 1"), String::npos);

  View.MailTabs->OnSelectCell(0);
  EXPECT_TRUE(View.Attachments->isHidden());
  EXPECT_EQ(View.ActivePage(), TMailInfoFrame::mpHTML);
}

TEST_F(MailView, AnAttachmentPageLoadsOnceAndTheNextMessageDeletesEveryCopy)
{
  View.FileChanged(Write(u"files.eml", WithAttachments(2, "eml")));
  std::vector<String> copies;
  for (StringView index : {u"0", u"1"}) {
    View.HeaderURLClick(LinkTo(index));
    // The cast to a reference throws if the click did not bring an attachment page to the front.
    // The path is kept because the page will be gone when it is checked again.
    copies.push_back(dynamic_cast<TAttachTab&>(*View.pgMail->currentWidget()).Frame->TempFile());
    ASSERT_TRUE(std::filesystem::exists(StringToUtf8(copies.back())));
  }
  TMailAttachmentFrame* first = View.AttachTab(0)->Frame;
  TInfoFrame* pane = first->InfoFrame();
  // Page 1 is in front now, so this goes back to page 0. The same pane and the same file show that
  // it was reused and not built anew.
  View.HeaderURLClick(LinkTo(u"0"));
  EXPECT_EQ(first->InfoFrame(), pane);
  EXPECT_EQ(first->TempFile(), copies[0]) << "opening the page again writes no new copy";

  View.FileChanged(Write(u"next.eml", WithAttachments(1)));
  for (const String& copy : copies) EXPECT_FALSE(std::filesystem::exists(StringToUtf8(copy)));
  // The new message has an attachment 0 as well, but its page is not made before it is clicked.
  // The pointers first and pane are no longer valid here.
  EXPECT_EQ(View.AttachTab(0), nullptr);
  EXPECT_EQ(View.AttachTab(1), nullptr);
}

TEST_F(MailView, AnAttachmentThatCannotBeReadShowsTheErrorAndNoPage)
{
  // A view of its own in place of the fixture's, so the link is looked up directly: LinkTo
  // searches View.
  TUnreadableAttachesView view;
  view.FileChanged(Write(u"files.eml", WithAttachments(1)));
  auto* link = dynamic_cast<html::TElement*>(view.HeaderHTML->Doc().FindNodebyAttr(u"a", u"href", u"0"));
  ASSERT_NE(link, nullptr);
  std::vector<String> shown;
  SetShowMessageHandler([&shown](const String& Text, TMsgDlgType) { shown.push_back(Text); });
  EXPECT_NO_THROW(view.HeaderURLClick(link));
  // The handler refers to the local list and must be removed before that goes out of scope.
  // EXPECT_NO_THROW records a failure and carries on, so this line is reached in either case.
  SetShowMessageHandler(nullptr);
  EXPECT_EQ(shown, std::vector<String>{u"Attachments unreadable"});
  EXPECT_EQ(view.AttachTab(0), nullptr);
  EXPECT_TRUE(view.Attachments->isHidden());
}

TEST_F(MailView, AMessageOfManyAttachmentsMakesPagesOnlyForThoseChosen)
{
  View.FileChanged(Write(u"many.eml", WithAttachments(300)));
  // The three fixed pages are HTML, text and headers. Three hundred attachments add none of their
  // own; the one that is clicked makes it four.
  EXPECT_EQ(View.pgMail->count(), 3);
  View.HeaderURLClick(LinkTo(u"299"));
  ASSERT_NE(View.AttachTab(299), nullptr);
  EXPECT_EQ(View.pgMail->count(), 4);
  EXPECT_EQ(View.Attachments->View->Items()[0].Caption, u"f299.txt");
}

TEST_F(MailView, AttachmentActionsOnAFileThatHasGoneShowTheErrorAndTheViewGoesOn)
{
  const String out = Folder.Folder(u"out");
  // The answer to the folder dialog is arranged first, because trigger may not return while the
  // dialog is open.
  const auto saveAll = [&out](QAction* Action) {
    ChooseFolderWhenAsked(out);
    Action->trigger();
  };
  // Computed when an action runs and not once in advance, since each round loads the message again
  // and lays out its header anew.
  const auto attachment = [this] { return AttachmentPoint(u"0"); };
  const struct {
    const char* Name;
    std::function<void()> Act;
  } actions[] = {
      {"a right-click on an attachment",
       [&] { Click(*View.HeaderHTML, attachment(), Qt::RightButton); }},
      {"a double-click on an attachment",
       [&] {
         View.HeaderHTML->OnMouseDown(Qt::LeftButton, {}, {});
         View.HeaderElementClick(LinkTo(u"0"), Qt::LeftButton, true);
       }},
      {"Save all attachments of the header menu", [&] { saveAll(View.miHeaderSaveAllAttaches); }},
      {"Save all of the attachment menu", [&] { saveAll(View.miSaveAllAttaches); }},
      {"Save all of the tape", [&] { saveAll(View.Attachments->miSaveAll); }},
  };
  RecordMessages();
  for (const auto& action : actions) {
    const String file = Write(u"gone.eml", WithAttachments(2));
    View.FileChanged(file);
    QApplication::processEvents();
    // The message is already shown when its file goes. The attachments' content has not been read
    // yet, so each action fails when it tries to load it.
    std::filesystem::remove(StringToUtf8(file));
    // Cleared right before the action, so that a message found afterwards comes from this action.
    Shown.clear();
    EXPECT_NO_THROW(action.Act()) << action.Name;
    EXPECT_FALSE(Shown.empty()) << action.Name;
    // A right-click whose load fails must not leave a menu open for an attachment that cannot be
    // used.
    EXPECT_FALSE(View.pmAttach->isVisible()) << action.Name;
    View.pmHeader->hide();
    EXPECT_FALSE(View.NoMail()) << action.Name;
  }
}

namespace {

// The bytes in base64 lines.
std::string Base64Lines(const QByteArray& Bytes)
{
  const QByteArray text = Bytes.toBase64();
  std::string lines;
  // Mail allows at most 76 characters in a base64 line. The last piece may be shorter: 100
  // characters give lines of 76 and 24. The last line is ended too, so a boundary can follow
  // directly.
  for (qsizetype at = 0; at < text.size(); at += 76) lines += text.mid(at, 76).toStdString() + "\r\n";
  return lines;
}

// A message whose HTML shows one inline part of Size bytes under Count
// spellings of its file name (letter case varied).
std::string OnePartManySpellings(int Count, int Size)
{
  const std::string name = "abcdefghij";
  std::string html = "<html><body>";
  // The bits of i choose the capitals: 0 leaves the name as it is, and 5, with bits 0 and 2 set,
  // gives "AbCdefghij". Ten letters make 1024 different spellings, so a larger Count would repeat
  // some.
  for (int i = 0; i < Count; ++i) {
    std::string spelled = name;
    for (std::size_t bit = 0; bit < name.size(); ++bit)
      if ((i >> bit) & 1) spelled[bit] = static_cast<char>(std::toupper(spelled[bit]));
    html += "<img src=\"" + spelled + ".png\">";
  }
  return Header("Spellings", "multipart/related; boundary=\"s\"") +
         "--s\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n" + html + "</body></html>\r\n"
         "--s\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: inline; filename=\"" + name + ".png\"\r\n\r\n" + Base64Lines(QByteArray(Size, 'x')) +
         "--s--\r\n";
}

}  // namespace

TEST_F(MailView, EverySpellingOfAPartIsServedFromOneCopy)
{
  // A copy for each spelling would take 600 times 256 KiB, which is 150 MiB. The limit at the end
  // is one part and 64 KiB, so even a second copy would fail the test.
  constexpr int kPart = 256 * 1024, kSpellings = 600;
  View.FileChanged(Write(u"spellings.eml", OnePartManySpellings(kSpellings, kPart)));
  QApplication::processEvents();
  // As the body's documents ask, once per spelling.
  for (html::THtNode* node = &View.BodyHTML->Doc(); node; node = node->NextNode())
    if (auto* picture = dynamic_cast<html::TElement*>(node); picture && picture->Tag() == u"img") {
      // The part is a run of the letter x and not a real picture, so its size is what can be
      // compared.
      EXPECT_EQ(View.BodyHTML->OnGetImage(picture->GetAttribute(u"src")).size(), static_cast<std::size_t>(kPart));
    }
  // All capitals would be spelling 1023, which is not among the 600 in the body, so a name asked
  // for the first time must find the same copy too.
  EXPECT_EQ(View.BodyHTML->OnGetImage(u"ABCDEFGHIJ.png").size(), static_cast<std::size_t>(kPart));
  EXPECT_LT(View.PictureBytesHeld(), static_cast<std::size_t>(kPart) + 64 * 1024);
}

TEST_F(MailView, PicturesPastTheCapOfAMessageShowAsMissing)
{
  // The default is 256 MiB. The test lowers it before loading its message, so that parts of 100
  // KiB are enough to reach it.
  EXPECT_EQ(View.Pictures.Budget, std::size_t{256} << 20);
  constexpr int kPart = 100 * 1024;
  std::string mail = Header("Parts", "multipart/related; boundary=\"p\"") +
                     "--p\r\nContent-Type: text/html\r\n\r\n<p>Parts</p>\r\n";
  for (int i = 0; i < 3; ++i)
    mail += "--p\r\nContent-Type: image/png\r\nContent-ID: <" + std::to_string(i) +
            ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(QByteArray(kPart, static_cast<char>('a' + i)));
  // Asked here alone (the body names none): two parts under three sources, a
  // source counting once however often it is asked for.
  View.Pictures.Budget = 3 * kPart + kPart / 2;
  View.FileChanged(Write(u"parts.eml", mail + "--p--\r\n"));
  for (const char16_t* source : {u"cid:0", u"cid:1", u"cid:0", u"CID:0"})
    EXPECT_FALSE(View.BodyHTML->OnGetImage(source).empty()) << StringToUtf8(source);
  // The budget is 358400 bytes. The sources cid:0, cid:1 and CID:0 count 102400 each, 307200
  // together, and the repeated cid:0 adds nothing. A fourth source would make 409600, so it gets
  // no picture.
  EXPECT_TRUE(View.BodyHTML->OnGetImage(u"cid:2").empty()) << "past the cap";
  // What is counted and what is held differ: cid:0 and CID:0 count as two sources but share one
  // copy of the bytes, so two parts are in memory and not three.
  EXPECT_LT(View.PictureBytesHeld(), std::size_t{2} * kPart + 64 * 1024);
}

TEST_F(MailView, SysPicturesAreServedOnlyToTheProgramsOwnDocuments)
{
  constexpr int kPictures = 20000;
  std::string html;
  for (int i = 0; i < kPictures; ++i) html += "<img src=\"sys://" + std::to_string(i) + "\">";
  View.FileChanged(Write(u"sys.eml", Header("Sys", "text/html") + html + "\r\n"));
  QApplication::processEvents();
  for (int i = 0; i < kPictures; ++i) EXPECT_TRUE(View.BodyHTML->OnGetImage(u"sys://" + IntToStr(i)).empty());
  // Refused sources must not pile up either: 64 KiB over 20000 of them is about 3 bytes each, less
  // than it would take to store an entry for each one.
  EXPECT_LT(View.PictureBytesHeld(), std::size_t{64} * 1024);
  // The same scheme does give a picture to the header panel, whose document the program makes
  // itself.
  EXPECT_FALSE(View.HeaderHTML->OnGetImage(u"sys://PDF").empty());
}

TEST_F(MailView, InlinePartsTheBodyDoesNotShowAreListedCountedAndReachable)
{
  // The logo lies in the related part and the body refers to it. The photo and the PDF are marked
  // inline as well, but nothing in the body shows them, so the header must list them.
  const std::string mail =
      Header("Photos", "multipart/mixed; boundary=\"m\"") +
      "--m\r\nContent-Type: multipart/related; boundary=\"r\"\r\n\r\n"
      "--r\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n<html><body><p>Here</p><img src=\"cid:logo@x\"></body></html>\r\n"
      "--r\r\nContent-Type: image/png\r\nContent-ID: <logo@x>\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: inline; filename=\"logo.png\"\r\n\r\n" +
      PngBase64(Qt::red) +
      "\r\n--r--\r\n"
      "--m\r\nContent-Type: image/jpeg\r\nContent-Disposition: inline; filename=\"IMG_0001.JPG\"\r\n\r\nphoto\r\n"
      "--m\r\nContent-Type: application/pdf\r\nContent-Disposition: inline; filename=\"report.pdf\"\r\n\r\n%PDF-1.4\r\n"
      "--m--\r\n";
  View.FileChanged(Write(u"inline.eml", mail));
  QApplication::processEvents();
  EXPECT_NE(Text(*View.HeaderHTML).find(u"Attachments (2 files)"), String::npos) << StringToUtf8(Text(*View.HeaderHTML));
  const IMailAttachListPtr list = View.Msg()->Attaches();
  // The list still holds all three parts, while the header counts two. Links use the index in this
  // full list, so the hidden logo leaves a gap in their numbers and does not shift the others.
  ASSERT_EQ(list->Count(), 3);
  for (int i = 0; i < list->Count(); ++i) {
    const String name = list->Item(i)->FileName();
    html::TElement* link = LinkTo(IntToStr(i));
    if (name == u"logo.png") {
      EXPECT_EQ(link, nullptr) << "the body shows the logo";
      continue;
    }
    ASSERT_NE(link, nullptr) << StringToUtf8(name);
    RecordMessages();
    Click(*View.HeaderHTML, AttachmentPoint(IntToStr(i)), Qt::LeftButton);
    // Anything recorded here would be an error shown by the click, so the list must stay empty.
    EXPECT_EQ(Shown, std::vector<String>{});
    ASSERT_EQ(View.Attachments->View->Items().size(), 1u) << StringToUtf8(name);
    EXPECT_EQ(View.Attachments->View->Items()[0].Caption, name);
    EXPECT_FALSE(View.Attachments->isHidden());
  }
}

TEST_F(MailView, ANestedMessageShowsOrScrollsToItsAttachmentList)
{
  // The inner message is a whole one with boundary "b2", which differs from the outer "o", so its
  // parts are not taken for parts of the outer message.
  const std::string mail = Header("Outer", "multipart/mixed; boundary=\"o\"") +
                           "--o\r\nContent-Type: text/plain\r\n\r\nsee\r\n"
                           "--o\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"inner.eml\"\r\n\r\n" +
                           WithAttachments(4) + "\r\n--o--\r\n";
  const struct {
    QSize Size;
    bool Grows;
  } cases[] = {{QSize(900, 1000), true}, {QSize(640, 420), false}};
  for (const auto& c : cases) {
    View.resize(c.Size);
    View.FileChanged(Write(u"outer.eml", mail));
    View.HeaderURLClick(LinkTo(u"0"));
    // The page's layout, the header's new height and its scroll bar come in turn.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* inner = dynamic_cast<TEMLInfoFrame*>(View.AttachTab(0)->Frame->InfoFrame());
    ASSERT_NE(inner, nullptr);
    THtPanel& header = *inner->HeaderHTML;
    auto* last = dynamic_cast<html::TElement*>(header.Doc().FindNodebyAttr(u"a", u"href", u"3"));
    ASSERT_NE(last, nullptr);
    // How far the last entry reaches below the visible part of the header: a bottom at 300 in a
    // viewport 240 high gives 60. Zero or less means that the whole list is in sight.
    const int hidden = BottomOf(header, last) - header.viewport()->height();
    if (c.Grows) {
      EXPECT_LE(hidden, 0) << "the header grows to its list in a tall view";
    }
    if (hidden > 0) {
      EXPECT_TRUE(header.verticalScrollBar()->isVisible()) << c.Size.height();
      // The scroll bar must be able to move at least as far as the hidden part, or the last
      // attachment could not be reached.
      EXPECT_GE(header.verticalScrollBar()->maximum(), hidden) << c.Size.height();
    }
  }
}

TEST_F(MailView, CtrlASelectsAllAndCtrlCCopiesItOnTheBodyPages)
{
  const struct {
    const char16_t* Name;
    std::string Mail;
    THtPanel* Panel;
    const char* Text;
  } cases[] = {
      {u"html.eml", HtmlWithPicture(Qt::red), View.BodyHTML, "Look"},
      {u"text.eml", Header("Text", "text/plain") + "Just text.\r\n", View.BodyText, "Just text."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    View.FileChanged(Write(c.Name, c.Mail));
    QApplication::clipboard()->clear();
    // A plain click gives the panel the focus without selecting anything, so the first Ctrl+C has
    // nothing to copy and must leave the cleared clipboard empty.
    QTest::mouseClick(c.Panel->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(c.Panel, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "nothing selected, nothing copied";
    QTest::keyClick(c.Panel, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c.Panel, Qt::Key_C, Qt::ControlModifier);
    // Trimmed, so that line breaks around the selected text do not matter.
    EXPECT_EQ(QApplication::clipboard()->text().trimmed().toStdString(), c.Text);
  }
}

namespace {

// The page's pixels darker than light grey: the ink of its text.
int InkPixels(const QImage& Image)
{
  // Each comparison adds 0 or 1. Grey values run from 0 for black to 255 for white, and those from
  // 160 up count as paper.
  int count = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) count += qGray(Image.pixel(x, y)) < 160;
  return count;
}

// The columns between the page's leftmost and rightmost ink.
int InkWidth(const QImage& Image)
{
  // The start values lie outside the image on opposite sides, so an image without ink ends with
  // right below left and gives 0. Ink from column 10 to column 14 gives 5, as both ends count.
  int left = Image.width(), right = -1;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if (qGray(Image.pixel(x, y)) < 160) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return right < left ? 0 : right - left + 1;
}

}  // namespace

TEST_F(MailView, TheHeadersPageDrawsEveryStrokeInAMonospaceFont)
{
  // The Headers page of a message whose only header is "X: " + Value.
  const auto headersPage = [this](const std::string& Value) {
    View.FileChanged(Write(u"headers.eml", "X: " + Value + "\r\n\r\nbody\r\n"));
    // A new message opens on the page of its body, so the headers card, cell 2, is clicked each
    // time before the picture is taken.
    QTest::mouseClick(View.MailTabs, Qt::LeftButton, {}, View.MailTabs->CellRect(2).center());
    EXPECT_EQ(View.ActivePage(), TMailInfoFrame::mpHeaders);
    return View.HeadersText->viewport()->grab().toImage();
  };
  // The ink of the page with an empty value is the base. Signs made of thin strokes must add more
  // than 6 pixels to it, which fails if the strokes are lost in drawing.
  const int bare = InkPixels(headersPage(""));
  for (const char* sign : {"+++", "___", "---", "==="})
    EXPECT_GT(InkPixels(headersPage(sign)), bare + 6) << sign << " is drawn";
  // Both rows start with the same "X: ". In a proportional font the row of W would be far wider
  // than the row of i; the 3 pixels allow for letters that fill their equal cells differently.
  EXPECT_NEAR(InkWidth(headersPage("iiiiiiiiiiiiiiii")), InkWidth(headersPage("WWWWWWWWWWWWWWWW")), 3)
      << "every letter as wide as the next";
}
