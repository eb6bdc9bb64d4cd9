// Documents reach the attachment pane through the importer base: a converter
// published from a document class is found by its format and by the pane,
// and the sample message's documents show their text in the pane. Each
// importer adds its sample attachment and a case here.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "Common/xUnicode.h"
#include "Converter/Mail/MailUnits.h"
#include "gui/GuiUnits.h"
#include "gui/frEMLInfo.h"
#include "gui/frMailAttachment.h"
#include "gui/frMailAttachmentHCL.h"
#include "html/base/htZipReader.h"
#include "html/dom/htNode.h"
#include "html/image/htImage.h"
#include "html/dom/htSerialize.h"
#include "html/layout/htDocument.h"
#include "import/base/htOfficeDocument.h"
#include "import/htImporterUnits.h"
#include "platform/ui/uiHtPanel.h"
#include "Common/xSysUtils.h"
#include "Common/xBase64.h"
#include "html/fonts/htBitmapData.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <fstream>

using namespace qvx;

namespace {

// The text of each stream as one paragraph.
class TPlainDocument : public html::THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TPlainDocument";
  String ClassName() const override { return kClassName; }
  bool OpenContainer() override
  {
    HTML->Add(u"<p>" + html::EscapeXMLChars(Utf8ToString(Stream->ReadRest())) + u"</p>");
    return true;
  }
};

class SampleDocuments : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    InitMailUnits();
    gui::InitGuiUnits();
    html::InitImageUnits();
  }

  static void OpenSample(gui::TEMLInfoFrame& view, const char* name)
  {
    // Wide enough that the header shows every attachment of a sample on one line.
    view.resize(1024, 600);
    view.show();
    view.FileChanged(Utf8ToString(QVX_FIXTURES "/samples/mail/") + Utf8ToString(name));
    QApplication::processEvents();
    ASSERT_FALSE(view.NoMail());
  }

  // Clicks the attachment's entry in the header, as a user does, and answers
  // the document its pane laid out.
  static void SelectAttachment(gui::TEMLInfoFrame& view, const char16_t* attachment, html::THtDocument*& doc)
  {
    THtPanel* pane = nullptr;
    SelectAttachmentPane(view, attachment, pane);
    if (pane) doc = &pane->Doc();
  }

  static void SelectAttachmentPane(gui::TEMLInfoFrame& view, const char16_t* attachment, THtPanel*& panel)
  {
    auto* link = dynamic_cast<html::TElement*>(view.HeaderHTML->Doc().FindNodebyAttr(u"a", u"href", attachment));
    ASSERT_NE(link, nullptr) << StringToUtf8(attachment);
    // Where a user clicks the entry: the middle of its type label.
    auto* label = dynamic_cast<html::TElement*>(link->FindNode(u"div"));
    ASSERT_NE(label, nullptr);
    const html::TRectF box = label->BorderRect();
    const html::TPointF at = view.HeaderHTML->Doc().DocumenttoViewport(
        {label->GetRealLeft() + (box.Left + box.Right) / 2, label->GetRealTop() + (box.Top + box.Bottom) / 2});
    const QPoint point(static_cast<int>(at.X), static_cast<int>(at.Y));
    ASSERT_TRUE(view.HeaderHTML->viewport()->rect().contains(point)) << point.x() << "," << point.y();
    QTest::mouseClick(view.HeaderHTML->viewport(), Qt::LeftButton, {}, point);
    int index = 0;
    ASSERT_TRUE(TryStrToInt(attachment, index));
    ASSERT_NE(view.AttachTab(index), nullptr) << StringToUtf8(attachment);
    auto* pane = dynamic_cast<gui::TMailAttachmentHCLFrame*>(view.AttachTab(index)->Frame->InfoFrame());
    ASSERT_NE(pane, nullptr) << StringToUtf8(attachment);
    panel = pane->FView;
  }
};

}  // namespace

TEST_F(SampleDocuments, APublishedDocumentClassIsFoundByItsFormat)
{
  html::THtDocumentConverter::RegisterConverter(
      u"TST", u"*.tst", u"Test", std::make_shared<html::TOfficeConverterInt<TPlainDocument>>());
  ASSERT_NE(html::THtDocumentConverter::GetConverter(u"tst"), nullptr);
  TMemoryStream stream("plain <text>");
  const auto converter = gui::TMailAttachmentHCLFrame::FindConverter(u"notes.TST", stream);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter->DocumentClass(), u"TPlainDocument");
  stream.SetPosition(0);
  EXPECT_EQ(converter->StreamtoHTML(stream), u"<p>plain &lt;text&gt;</p>");
  html::THtDocumentConverter::UnRegisterConverter(u"TPlainDocument");
  EXPECT_EQ(html::THtDocumentConverter::GetConverter(u"tst"), nullptr);
}

TEST_F(SampleDocuments, TheDocumentsSampleShowsItsDocumentsText)
{
  html::InitImporterUnits();
  const struct {
    const char16_t* Attachment;  // its index in the message, as the header links it
    const char16_t* Text;
  } cases[] = {
      {u"2", u"Minutes of the May meeting."},  // minutes.docx
      {u"3", u"The waterwheel turns the millstone."},  // book.epub
      {u"4", u"Barley"},                               // sheet.sxc, an OpenDocument spreadsheet
  };
  gui::TEMLInfoFrame view;
  OpenSample(view, "documents.eml");
  for (const auto& c : cases) {
    html::THtDocument* doc = nullptr;
    SelectAttachment(view, c.Attachment, doc);
    ASSERT_NE(doc, nullptr);
    const String text = doc->GetInnerText();
    EXPECT_NE(text.find(c.Text), String::npos) << StringToUtf8(text);
  }
}

// minutes.docx through the Word importer: its heading style makes an h1, its
// other paragraph keeps its style's class.
TEST_F(SampleDocuments, ADOCXAttachmentShowsItsStyledParagraphs)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "documents.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"2", doc);
  ASSERT_NE(doc, nullptr);
  auto* heading = dynamic_cast<html::TElement*>(doc->FindNode(u"h1"));
  ASSERT_NE(heading, nullptr) << StringToUtf8(doc->GetInnerText());
  EXPECT_NE(heading->GetInnerText().find(u"Minutes of the May meeting."), String::npos);
  bool found = false;
  for (html::THtNode* node = doc; node && !found; node = node->NextNode()) {
    auto* element = dynamic_cast<html::TElement*>(node);
    found = element && node->Tag() == u"div" && element->GetAttribute(u"class") == u"docpara s_Note" &&
            element->GetInnerText().find(u"The mill was shown to the public.") != String::npos;
  }
  EXPECT_TRUE(found) << StringToUtf8(doc->GetInnerText());
}

TEST_F(SampleDocuments, TextHTMLAndMarkdownAttachmentsShowTheirText)
{
  html::InitImporterUnits();
  const struct {
    const char16_t* Attachment;
    const char16_t* Text;
    const char16_t* Element;  // the element that holds the text
  } cases[] = {
      {u"0", u"Caf\u00E9 opens at nine.", u"div"},
      {u"1", u"The mill opens at nine \u2013 daily.", u"p"},
      {u"2", u"Mill readme", u"h1"},
      {u"3", u"The gears are checked weekly.", u"p"},
  };
  gui::TEMLInfoFrame view;
  OpenSample(view, "text-documents.eml");
  for (const auto& c : cases) {
    html::THtDocument* doc = nullptr;
    SelectAttachment(view, c.Attachment, doc);
    ASSERT_NE(doc, nullptr);
    const String text = doc->GetInnerText();
    EXPECT_NE(text.find(c.Text), String::npos) << StringToUtf8(text);
    auto* element = dynamic_cast<html::TElement*>(doc->FindNode(c.Element));
    ASSERT_NE(element, nullptr) << StringToUtf8(c.Element);
    EXPECT_NE(element->GetInnerText().find(c.Text), String::npos) << StringToUtf8(element->GetInnerText());
  }
}

TEST_F(SampleDocuments, AWordAttachmentShowsItsHeadingListTableAndNote)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "documents.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"5", doc);  // report.doc
  ASSERT_NE(doc, nullptr);
  const struct {
    const char16_t* Text;
    const char16_t* Element;  // the element that holds the text
  } cases[] = {
      {u"Quarterly report", u"h1"},
      {u"Sales rose", u"li"},
      {u"North and south together", u"td"},
      {u"Audited in April by the mill's own clerk.", u"span"},
  };
  for (const auto& c : cases) {
    const auto holds = [&](html::THtNode* node) {
      auto* element = dynamic_cast<html::TElement*>(node);
      return element && element->GetInnerText().find(c.Text) != String::npos;
    };
    bool found = false;
    for (html::THtNode* node = doc; node && !found; node = node->NextNode())
      found = node->Tag() == c.Element && holds(node);
    EXPECT_TRUE(found) << StringToUtf8(c.Text) << " in no " << StringToUtf8(c.Element) << ": "
                       << StringToUtf8(doc->GetInnerText());
  }
}

// The RTF report: its table parses as one table of four cells, its list is
// a list, and its picture is a PNG the image service decodes.
TEST_F(SampleDocuments, TheRTFReportShowsItsTableListAndPicture)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3");
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "text-documents.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"3", doc);
  ASSERT_NE(doc, nullptr);
  const String text = doc->GetInnerText();
  for (const char16_t* words : {u"Gear", u"3:1", u"Oil the shaft", u"Grease the cogs"})
    EXPECT_NE(text.find(words), String::npos) << StringToUtf8(words);

  const qvx::testing::TempFolder dir;
  const std::string path = StringToUtf8(dir / u"report.html");
  std::ofstream(path, std::ios::binary) << StringToUtf8(doc->GetOuterHTML());
  const auto python = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import html.parser,sys\n"
      "class P(html.parser.HTMLParser):\n"
      "    n={}\n"
      "    def handle_starttag(self, tag, attrs): self.n[tag]=self.n.get(tag,0)+1\n"
      "p=P(); p.feed(open(sys.argv[1], encoding=\"utf-8\").read())\n"
      "print(p.n.get(\"table\",0), p.n.get(\"td\",0), p.n.get(\"li\",0))' " +
      qvx::testing::Quoted(path));
  ASSERT_EQ(python.ExitCode, 0);
  EXPECT_EQ(python.Output, "1 4 2\n");

  // The picture as the pane's document holds it: a PNG data address.
  const String outer = doc->GetOuterHTML();
  const String prefix = u"src=\"data:image/png;base64,";
  const std::size_t at = outer.find(prefix);
  ASSERT_NE(at, String::npos);
  const std::size_t start = at + prefix.size();
  const String src = outer.substr(start, outer.find(u'"', start) - start);
  const RawByteString png = DecodeBase64(StringToUtf8(src));
  html::THtBitmapData bitmap(1, 1, 24);
  ASSERT_TRUE(html::THtDocumentConverter::ImageConverter()->DecodePNG(TBytes(png.begin(), png.end()), bitmap));
  EXPECT_EQ(bitmap.Width(), 8);
  EXPECT_EQ(bitmap.Height(), 8);
}

TEST_F(SampleDocuments, AMacintoshPictureShowsItsColoursAtTheirPlaces)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "mac-picture.eml");
  // Tall enough for the whole picture, which is drawn as wide as the pane.
  view.resize(640, 1100);
  QApplication::processEvents();
  THtPanel* pane = nullptr;
  SelectAttachmentPane(view, u"0", pane);
  ASSERT_NE(pane, nullptr);
  QApplication::processEvents();
  auto* svg = dynamic_cast<html::TElement*>(pane->Doc().FindNode(u"svg"));
  ASSERT_NE(svg, nullptr) << StringToUtf8(pane->Doc().GetInnerText());
  // The picture is 120 x 80, drawn into the svg element's box keeping its shape.
  const html::TRectF box = svg->BorderRect();
  const float width = box.Right - box.Left, height = box.Bottom - box.Top;
  const float scale = std::min(width / 120, height / 80);
  const float left = svg->GetRealLeft() + box.Left + (width - 120 * scale) / 2;
  const float top = svg->GetRealTop() + box.Top + (height - 80 * scale) / 2;
  const QImage shot = pane->viewport()->grab().toImage();
  const struct {
    float X, Y;  // in the picture
    QColor Colour;
  } samples[] = {{60, 10, QColor(255, 0, 0)}, {28, 58, QColor(0, 160, 0)}, {80, 66, QColor(0, 0, 255)}};
  for (const auto& s : samples) {
    const html::TPointF at = pane->Doc().DocumenttoViewport({left + s.X * scale, top + s.Y * scale});
    const QPoint point(static_cast<int>(at.X), static_cast<int>(at.Y));
    ASSERT_TRUE(shot.rect().contains(point * shot.devicePixelRatio())) << point.x() << "," << point.y();
    EXPECT_EQ(shot.pixelColor(point * shot.devicePixelRatio()), s.Colour)
        << s.X << "," << s.Y << " at " << point.x() << "," << point.y() << " in " << width << " x " << height;
  }
}
