// The message view on message files made here: pages and cards, the header
// block's links, zoom, attachments on demand, contact cards and links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>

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
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

// A one-colour PNG, base64 in lines.
std::string PngBase64(QColor Color)
{
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

std::string Header(std::string_view Subject, std::string_view Type)
{
  return "From: Ann Smith <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: " + std::string(Subject) +
         "\r\nDate: Tue, 5 Mar 2024 14:07:09 +0000\r\nMIME-Version: 1.0\r\nContent-Type: " + std::string(Type) +
         "\r\n\r\n";
}

std::string HtmlWithPicture(QColor Color)
{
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
  for (int i = 0; i < Count; ++i)
    mail += "--b2\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"f" + std::to_string(i) +
            "." + std::string(Ext) + "\"\r\n\r\n" +
            (Ext == "eml" ? Header("Inner " + std::to_string(i), "text/plain") + "inner body\r\n"
                          : "content " + std::to_string(i) + "\r\n");
  return mail + "--b2--\r\n";
}

// A view whose message file no longer gives its attachments.
class TUnreadableAttachesView final : public TEMLInfoFrame {
protected:
  void EnsureAttachesLoaded() override { throw Exception(u"Attachments unreadable"); }
};

class MailView : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitMailUnits();
    InitGuiUnits();
    View.resize(640, 480);
    View.show();
  }
  String Write(StringView Name, const std::string& Content)
  {
    return Folder.File(Name, Utf8ToString(Content));
  }
  static String Text(THtPanel& Panel) { return Panel.Doc().GetInnerText(); }
  html::TElement* ById(StringView Id)
  {
    return dynamic_cast<html::TElement*>(View.HeaderHTML->Doc().FindNodebyAttr(u"", u"id", Id));
  }
  html::TElement* LinkTo(StringView Href)
  {
    return dynamic_cast<html::TElement*>(View.HeaderHTML->Doc().FindNodebyAttr(u"a", u"href", Href));
  }

  TempFolder Folder;
  TEMLInfoFrame View;
};

}  // namespace

TEST_F(MailView, OpensOnThePageOfTheBodyItHas)
{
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
  EXPECT_NE(Text(*View.BodyText).find(u"No mail to view"), String::npos) << "the text page of a message without text";
}

TEST_F(MailView, ServesTheCidPictureOfTheMessageShown)
{
  View.FileChanged(Write(u"red.eml", HtmlWithPicture(Qt::red)));
  QApplication::processEvents();
  ASSERT_TRUE(View.Images.contains(u"cid:pic1@x"));
  QImage picture;
  const RawByteString& red = View.Images[u"cid:pic1@x"];
  ASSERT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(red.data()), static_cast<int>(red.size())));
  EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0));
  // The next message names its own picture the same: it gets its own.
  View.FileChanged(Write(u"blue.eml", HtmlWithPicture(Qt::blue)));
  QApplication::processEvents();
  const RawByteString& blue = View.Images[u"cid:pic1@x"];
  ASSERT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(blue.data()), static_cast<int>(blue.size())));
  EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 255));
}

TEST_F(MailView, UnreadableFilesAndFoldersShowNoMail)
{
  for (const String& file : {Write(u"x.unknown", "x"), Folder.Path(), String()}) {
    View.FileChanged(Write(u"ok.eml", Header("Ok", "text/plain") + "ok\r\n"));
    ASSERT_FALSE(View.NoMail());
    View.FileChanged(file);
    EXPECT_TRUE(View.NoMail()) << StringToUtf8(file);
    EXPECT_EQ(View.FileName(), file);
    EXPECT_NE(Text(*View.BodyHTML).find(u"No mail to view"), String::npos) << StringToUtf8(file);
    EXPECT_FALSE(View.MailTabs->isVisibleTo(&View));
    EXPECT_FALSE(View.HeaderHTML->isVisibleTo(&View));
  }
}

TEST_F(MailView, ClickToHideCollapsesTheTableForTheNextMessageToo)
{
  const String file = Write(u"files.eml", WithAttachments(3));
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
  html::TElement* entry = dynamic_cast<html::TElement*>(link->Parent());
  View.HeaderURLClick(link);
  EXPECT_TRUE(entry->HasClass(u"active"));
  EXPECT_EQ(View.AttachAtElement(link), 1);
  View.HeaderURLClick(link);
  EXPECT_TRUE(entry->HasClass(u"active")) << "clicking it again keeps the mark";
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
  EXPECT_LE(View.HeaderHTML->height(), View.contentsRect().height() / 2);
  EXPECT_GT(View.HeaderHTML->height(), 100);
}

TEST_F(MailView, ZoomOutStopsAt20AndTheBodyPanelsFollow)
{
  View.FileChanged(Write(u"html.eml", HtmlWithPicture(Qt::red)));
  emit View.pmView->aboutToShow();
  for (int i = 0; i < 30; ++i) View.miZoomOut->trigger();
  QApplication::processEvents();
  for (THtPanel* panel : {View.BodyHTML, View.BodyText, View.HeadersText}) EXPECT_EQ(panel->Scale(), 20);
  View.miZoom100->trigger();
  View.miZoomIn->trigger();
  QApplication::processEvents();
  for (THtPanel* panel : {View.BodyHTML, View.BodyText, View.HeadersText}) EXPECT_EQ(panel->Scale(), 105);
}

TEST_F(MailView, AttachmentsAreReadOnlyOnceWhenNeeded)
{
  View.FileChanged(Write(u"files.eml", WithAttachments(2)));
  const IMailMessagePtr first = View.Msg();
  ASSERT_EQ(first->Attaches()->Item(1)->Content(), nullptr);
  View.EnsureAttachesLoaded();
  const IMailMessagePtr loaded = View.Msg();
  EXPECT_NE(loaded, first);
  TStream* content = loaded->Attaches()->Item(1)->Content();
  ASSERT_NE(content, nullptr);
  content->SetPosition(0);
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
  EXPECT_EQ(View.ActivePage(), TMailInfoFrame::mpHTML);
}

TEST_F(MailView, LinksOpenOnlyForTheWebAndMail)
{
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
  EXPECT_FALSE(View.BodyHTML->OnGetURL);
  EXPECT_FALSE(View.BodyHTML->OnGetImage(u"sys://PDF").empty());
}

TEST_F(MailView, DoubleClickOpensAnAttachmentCopyAndRightClickChoosesIt)
{
  TLinkRecorder opened(QStringLiteral("file"));
  View.FileChanged(Write(u"files.eml", WithAttachments(2)));
  html::TElement* link = LinkTo(u"1");
  ASSERT_NE(link, nullptr);
  View.HeaderElementClick(link, Qt::LeftButton, true);
  EXPECT_TRUE(opened.Links.empty()) << "a double-click without a press on the header first";
  View.HeaderHTML->OnMouseDown(Qt::LeftButton, {}, {});
  View.HeaderElementClick(link, Qt::LeftButton, true);
  ASSERT_EQ(opened.Links.size(), 1u);
  const String copy = FromQString(opened.Links[0].toLocalFile());
  EXPECT_EQ(ExtractFileNameAny(copy), u"f1.txt");
  TMemoryStream written;
  written.LoadFromFile(copy);
  EXPECT_EQ(written.Data(), "content 1");
  std::filesystem::remove(StringToUtf8(copy));
  EXPECT_EQ(View.CurrentAttach(), -1);
  View.HeaderElementClick(link, Qt::RightButton, false);
  EXPECT_EQ(View.CurrentAttach(), 1);
  View.pmAttach->hide();
}

TEST_F(MailView, HeaderMenuOffersSaveAllOnlyWithAttachments)
{
  View.FileChanged(Write(u"text.eml", Header("Text", "text/plain") + "Just text.\r\n"));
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
  ASSERT_EQ(View.Attachments->View->Items().size(), 1u);
  EXPECT_EQ(View.Attachments->View->Items()[0].Caption, u"f1.eml");
  EXPECT_TRUE(View.Attachments->View->Active());
  EXPECT_FALSE(View.MailTabs->Active());
  auto* tab = dynamic_cast<TAttachTab*>(View.pgMail->currentWidget());
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->AttachIdx, 1);
  EXPECT_TRUE(tab->Frame->IsLoaded());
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
    copies.push_back(dynamic_cast<TAttachTab&>(*View.pgMail->currentWidget()).Frame->TempFile());
    ASSERT_TRUE(std::filesystem::exists(StringToUtf8(copies.back())));
  }
  TMailAttachmentFrame* first = View.AttachTab(0)->Frame;
  TInfoFrame* pane = first->InfoFrame();
  View.HeaderURLClick(LinkTo(u"0"));
  EXPECT_EQ(first->InfoFrame(), pane);
  EXPECT_EQ(first->TempFile(), copies[0]) << "opening the page again writes no new copy";

  View.FileChanged(Write(u"next.eml", WithAttachments(1)));
  for (const String& copy : copies) EXPECT_FALSE(std::filesystem::exists(StringToUtf8(copy)));
  EXPECT_EQ(View.AttachTab(0), nullptr);
  EXPECT_EQ(View.AttachTab(1), nullptr);
}

TEST_F(MailView, AnAttachmentThatCannotBeReadShowsTheErrorAndNoPage)
{
  TUnreadableAttachesView view;
  view.FileChanged(Write(u"files.eml", WithAttachments(1)));
  auto* link = dynamic_cast<html::TElement*>(view.HeaderHTML->Doc().FindNodebyAttr(u"a", u"href", u"0"));
  ASSERT_NE(link, nullptr);
  std::vector<String> shown;
  SetShowMessageHandler([&shown](const String& Text, TMsgDlgType) { shown.push_back(Text); });
  EXPECT_NO_THROW(view.HeaderURLClick(link));
  SetShowMessageHandler(nullptr);
  EXPECT_EQ(shown, std::vector<String>{u"Attachments unreadable"});
  EXPECT_EQ(view.AttachTab(0), nullptr);
  EXPECT_TRUE(view.Attachments->isHidden());
}

TEST_F(MailView, AMessageOfManyAttachmentsMakesPagesOnlyForThoseChosen)
{
  View.FileChanged(Write(u"many.eml", WithAttachments(300)));
  EXPECT_EQ(View.pgMail->count(), 3);
  View.HeaderURLClick(LinkTo(u"299"));
  ASSERT_NE(View.AttachTab(299), nullptr);
  EXPECT_EQ(View.pgMail->count(), 4);
  EXPECT_EQ(View.Attachments->View->Items()[0].Caption, u"f299.txt");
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
    QTest::mouseClick(c.Panel->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(c.Panel, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "nothing selected, nothing copied";
    QTest::keyClick(c.Panel, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c.Panel, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().trimmed().toStdString(), c.Text);
  }
}

namespace {

// The page's pixels darker than light grey: the ink of its text.
int InkPixels(const QImage& Image)
{
  int count = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) count += qGray(Image.pixel(x, y)) < 160;
  return count;
}

// The columns between the page's leftmost and rightmost ink.
int InkWidth(const QImage& Image)
{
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
    QTest::mouseClick(View.MailTabs, Qt::LeftButton, {}, View.MailTabs->CellRect(2).center());
    EXPECT_EQ(View.ActivePage(), TMailInfoFrame::mpHeaders);
    return View.HeadersText->viewport()->grab().toImage();
  };
  const int bare = InkPixels(headersPage(""));
  for (const char* sign : {"+++", "___", "---", "==="})
    EXPECT_GT(InkPixels(headersPage(sign)), bare + 6) << sign << " is drawn";
  EXPECT_NEAR(InkWidth(headersPage("iiiiiiiiiiiiiiii")), InkWidth(headersPage("WWWWWWWWWWWWWWWW")), 3)
      << "every letter as wide as the next";
}
