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

// Stands in for the Word importer: the text of the package's main part.
class TPackageTextDocument : public html::THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TPackageTextDocument";
  String ClassName() const override { return kClassName; }
  bool OpenContainer() override
  {
    const auto package = html::THtZipReader::FromStream(*Stream);
    html::THtmlNode part;
    part.Parse(Utf8ToString(package->ReadEntry(u"word/document.xml")));
    HTML->Add(u"<p>" + html::EscapeXMLChars(part.GetInnerText()) + u"</p>");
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
    view.resize(640, 480);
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
  html::THtDocumentConverter::RegisterConverter(
      u"DOCX", u"*.docx", u"Word", std::make_shared<html::TOfficeConverterInt<TPackageTextDocument>>());
  const struct {
    const char16_t* Attachment;  // its index in the message, as the header links it
    const char16_t* Text;
  } cases[] = {
      {u"2", u"Minutes of the May meeting."},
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
  html::THtDocumentConverter::UnRegisterConverter(u"TPackageTextDocument");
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
