// Documents reach the attachment pane through the importer base: a converter
// published from a document class is found by its format and by the pane,
// and the sample message's documents show their text in the pane. Each
// importer adds its sample attachment and a case here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "Common/xUnicode.h"
#include "Converter/Mail/MailUnits.h"
#include "gui/GuiUnits.h"
#include "gui/frEMLInfo.h"
#include "gui/frMailAttachment.h"
#include "PreviewWait.h"
#include "gui/frMailAttachmentHCL.h"
#include "html/base/htZipReader.h"
#include "html/dom/htNode.h"
#include "html/image/htImage.h"
#include "html/dom/htSerialize.h"
#include "html/layout/htDocument.h"
#include "html/layout/htImageElement.h"
#include "html/layout/htLineBlock.h"
#include "import/base/htOfficeDocument.h"
#include "import/htImporterUnits.h"
#include "platform/ui/uiHtPanel.h"
#include "Common/xSysUtils.h"
#include "Common/xBase64.h"
#include "html/fonts/htBitmapData.h"
#include "html/fonts/htFontUnits.h"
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

  // Opens the sample at that size and clicks its first attachment: its pane.
  static void OpenFirstAttachment(gui::TEMLInfoFrame& view, const char* name, int width, int height, THtPanel*& pane)
  {
    OpenSample(view, name);
    view.resize(width, height);
    QApplication::processEvents();
    SelectAttachmentPane(view, u"0", pane);
    ASSERT_NE(pane, nullptr);
    QApplication::processEvents();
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
    html::TRectF box = label->BorderRect();
    // A name without an extension leaves the label empty: then its name, on
    // the label's line, is clicked.
    if (box.Bottom <= box.Top) box = {0, 0, 50, 20};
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
    ASSERT_TRUE(qvx::testing::WaitForPreview(*pane)) << StringToUtf8(attachment);
    panel = pane->FView;
  }
};

// The first element of that tag whose text holds Text; null when none.
html::TElement* FindHolding(html::THtNode& Doc, StringView Tag, StringView Text)
{
  for (html::THtNode* node = &Doc; node; node = node->NextNode()) {
    auto* element = dynamic_cast<html::TElement*>(node);
    if (element && node->Tag() == Tag && element->GetInnerText().find(Text) != String::npos) return element;
  }
  return nullptr;
}

// The elements of a document pane holding each text, by tag.
void ExpectHolding(html::THtDocument& Doc, std::initializer_list<std::pair<const char16_t*, const char16_t*>> Cases)
{
  for (const auto& [text, tag] : Cases)
    EXPECT_NE(FindHolding(Doc, tag, text), nullptr)
        << StringToUtf8(text) << " in no " << StringToUtf8(tag) << ": " << StringToUtf8(Doc.GetInnerText());
}

// A point of a slide, from its corner, and the colour the pane shows there
// (each channel within Tolerance, for gradients).
struct TSlidePixel {
  float X, Y;
  QColor Colour;
  int Tolerance = 0;
};

// Each point of the slide block, grabbed from the pane, has its colour.
void ExpectSlidePixels(THtPanel& Pane, html::TElement& Slide, std::initializer_list<TSlidePixel> Samples)
{
  html::THtDocument& doc = Pane.Doc();
  const html::TRectF box = Slide.BorderRect();
  const float left = Slide.GetRealLeft() + box.Left, top = Slide.GetRealTop() + box.Top;
  const QImage shot = Pane.viewport()->grab().toImage();
  for (const auto& s : Samples) {
    const html::TPointF at = doc.DocumenttoViewport({left + s.X, top + s.Y});
    const QPoint point(static_cast<int>(at.X), static_cast<int>(at.Y));
    ASSERT_TRUE(shot.rect().contains(point * shot.devicePixelRatio())) << point.x() << "," << point.y();
    const QColor shown = shot.pixelColor(point * shot.devicePixelRatio());
    if (s.Tolerance == 0) {
      EXPECT_EQ(shown, s.Colour) << s.X << "," << s.Y;
      continue;
    }
    EXPECT_NEAR(shown.red(), s.Colour.red(), s.Tolerance) << s.X << "," << s.Y;
    EXPECT_NEAR(shown.green(), s.Colour.green(), s.Tolerance) << s.X << "," << s.Y;
    EXPECT_NEAR(shown.blue(), s.Colour.blue(), s.Tolerance) << s.X << "," << s.Y;
  }
}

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
  // The heading is numbered and still a heading; the agenda's second-level
  // item shows the literal "%1." of its level text before its own number.
  EXPECT_EQ(FindHolding(*doc, u"li", u"Minutes of the May meeting."), nullptr);
  html::TElement* item = FindHolding(*doc, u"li", u"The mill");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Content().starts_with(u"%1.1.")) << StringToUtf8(item->Content());
  html::TElement* first = FindHolding(*doc, u"li", u"Opening");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Content().starts_with(u"1.")) << StringToUtf8(first->Content());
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
  ExpectHolding(*doc, {{u"Quarterly report", u"h1"},
                       {u"Sales rose", u"li"},
                       {u"North and south together", u"td"},
                       {u"Audited in April by the mill's own clerk.", u"span"}});
}

// report.docx (tests/fixtures/office/make_office.py, written by python3-docx):
// its heading, numbered and bulleted items, merged cells and the header part
// its section names.
TEST_F(SampleDocuments, ADOCXReportShowsItsListsCellsAndHeader)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "documents.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"6", doc);  // report.docx
  ASSERT_NE(doc, nullptr);
  ExpectHolding(*doc, {{u"Mill report", u"h1"},
                       {u"Sales rose", u"li"},
                       {u"Costs fell", u"li"},
                       {u"Barley", u"li"},
                       {u"North and south", u"td"},
                       {u"Whole year", u"td"},
                       {u"Cell 12", u"td"},
                       {u"Mill report, page", u"div"}});
  html::TElement* header = FindHolding(*doc, u"div", u"Mill report, page");
  ASSERT_NE(header, nullptr);
  for (; header && header->GetAttribute(u"class") != u"pageheader"; header = dynamic_cast<html::TElement*>(header->Parent())) {}
  EXPECT_NE(header, nullptr) << "the header text is in no running header";
  auto* numbered = FindHolding(*doc, u"li", u"Sales rose");
  ASSERT_NE(numbered, nullptr);
  EXPECT_EQ(numbered->Parent()->Tag(), u"ol");
}

// minutes.docx: its link field is a link with its address, the commented
// sentence carries the comment, the equation's letters and the text box's
// text are laid out (the text inside its box), and both sections are there.
TEST_F(SampleDocuments, ADOCXAttachmentShowsItsLinkCommentEquationTextBoxAndSections)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "documents.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"2", doc);
  ASSERT_NE(doc, nullptr);
  html::TElement* link = FindHolding(*doc, u"a", u"the minutes online");
  ASSERT_NE(link, nullptr) << StringToUtf8(doc->GetInnerText());
  EXPECT_EQ(link->GetAttribute(u"href"), u"https://example.org/minutes");
  EXPECT_EQ(link->GetAttribute(u"title"), u"The minutes online");
  html::TElement* comment = FindHolding(*doc, u"abbr", u"The store holds a thousand numbers.");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->GetAttribute(u"title"), u"Counted in May.");

  html::TElement* numerator = FindHolding(*doc, u"mi", u"a");
  html::TElement* denominator = FindHolding(*doc, u"mi", u"b");
  ASSERT_NE(numerator, nullptr);
  ASSERT_NE(denominator, nullptr);
  // Each letter has a run of its own in the paragraph's lines, one after the other.
  float previousRight = 0;
  for (html::TElement* letter : {numerator, denominator}) {
    ASSERT_TRUE(letter->LineBlocks && !letter->LineBlocks->Empty()) << StringToUtf8(letter->GetInnerText());
    // The element's runs: its start and end marks and its text between them.
    html::TRectF run = letter->LineBlocks->First()->R();
    for (int i = 1; i < letter->LineBlocks->Count(); ++i) {
      const html::TRectF next = letter->LineBlocks->GetBlock(i).R();
      run = {std::min(run.Left, next.Left), std::min(run.Top, next.Top), std::max(run.Right, next.Right),
             std::max(run.Bottom, next.Bottom)};
    }
    EXPECT_GT(run.Right - run.Left, 0);
    EXPECT_GT(run.Bottom - run.Top, 0);
    EXPECT_GE(run.Left, previousRight);
    previousRight = run.Right;
  }

  // The text's paragraph: the innermost (last) div holding it; then the box around it.
  html::TElement* text = nullptr;
  for (html::THtNode* node = doc; node; node = node->NextNode())
    if (auto* element = dynamic_cast<html::TElement*>(node);
        element && node->Tag() == u"div" && element->GetInnerText().find(u"Next meeting in June.") != String::npos)
      text = element;
  ASSERT_NE(text, nullptr);
  html::TElement* box = dynamic_cast<html::TElement*>(text->Parent());
  while (box && box->GetAttribute(u"style").find(u"width:240px") == String::npos)
    box = dynamic_cast<html::TElement*>(box->Parent());
  ASSERT_NE(box, nullptr) << "the text box's text is in no box";
  const html::TRectF outer = box->GetBoundingClientRect(), inner = text->GetBoundingClientRect();
  EXPECT_NEAR(outer.Right - outer.Left, 240, 1);
  EXPECT_GE(inner.Left, outer.Left);
  EXPECT_GE(inner.Top, outer.Top);
  EXPECT_LE(inner.Bottom, outer.Bottom + 0.5f);
  int sections = 0;
  for (html::THtNode* node = doc; node; node = node->NextNode()) sections += node->Tag() == u"doc-section";
  EXPECT_EQ(sections, 2);
}

// The budget workbook (tests/fixtures/office/budget.xlsx): both sheet names as
// headings, the title merged over three columns, values through their formats.
TEST_F(SampleDocuments, AWorkbookAttachmentShowsItsSheetsAsTables)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "workbook.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"0", doc);
  ASSERT_NE(doc, nullptr);
  std::vector<String> headings;
  html::TElement* title = nullptr;
  for (html::THtNode* node = doc; node; node = node->NextNode()) {
    auto* element = dynamic_cast<html::TElement*>(node);
    if (!element) continue;
    const String text(Trim(element->GetInnerText()));
    if (node->Tag() == u"h2") headings.push_back(text);
    if (node->Tag() == u"td" && text == u"Mill budget 2023") title = element;
  }
  EXPECT_EQ(headings, (std::vector<String>{u"Budget", u"Notes"}));
  ASSERT_NE(title, nullptr) << StringToUtf8(doc->GetInnerText());
  EXPECT_EQ(title->GetAttribute(u"colspan"), u"3");
  const String text = doc->GetInnerText();
  for (const char16_t* value : {u"1 200.50", u"40.00%", u"2023-03-15", u"Paid by the miller"})
    EXPECT_NE(text.find(value), String::npos) << StringToUtf8(value);
  EXPECT_EQ(text.find(u"hidden note"), String::npos);
  // The picture anchored over B6:C9 lies over its cells.
  EXPECT_NE(doc->GetOuterHTML().find(u"src=\"data:image/bitmap;base64,iVBORw0KGgo"), String::npos);
  auto* picture = dynamic_cast<html::TElement*>(doc->FindNode(u"img"));
  ASSERT_NE(picture, nullptr);
  const html::TRectF box = picture->GetBoundingClientRect();
  EXPECT_GT(box.Right - box.Left, 50);
  EXPECT_GT(box.Bottom - box.Top, 10);
}

// The launch deck (tests/fixtures/office/launch.pptx): three slide blocks on
// the grey pane with their titles, the numbered steps and the table, and the
// red rounded rectangle of the third slide at its place.
TEST_F(SampleDocuments, ASlideDeckShowsItsSlidesOnGrey)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  // Tall enough for all three slides.
  THtPanel* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFirstAttachment(view, "launch.eml", 1100, 2000, pane));
  html::THtDocument& doc = pane->Doc();
  for (const char16_t* id : {u"slide0", u"slide1", u"slide2"})
    EXPECT_NE(doc.FindNodebyAttr(u"div", u"id", id), nullptr) << StringToUtf8(id);
  EXPECT_EQ(doc.FindNodebyAttr(u"div", u"id", u"slide3"), nullptr);
  const String text = doc.GetInnerText();
  for (const char16_t* words : {u"Launch plan", u"Steps", u"Costs", u"3.", u"Open the doors", u"Millstone", u"1200"})
    EXPECT_NE(text.find(words), String::npos) << StringToUtf8(words);
  EXPECT_EQ(text.find(u"Click to edit"), String::npos);
  auto* slide = dynamic_cast<html::TElement*>(doc.FindNodebyAttr(u"div", u"id", u"slide2"));
  ASSERT_NE(slide, nullptr);
  // The rectangle fills (560, 140)-(800, 260) of the 960 x 540 slide.
  ExpectSlidePixels(*pane, *slide,
                    {{680, 200, QColor(0xE0, 0x20, 0x20)}, {600, 160, QColor(0xE0, 0x20, 0x20)},
                     {900, 100, QColor(255, 255, 255)}});
}

// The pitch deck (tests/fixtures/office/pitch.ppt, PowerPoint 97-2003): its
// titles, bullets on two levels, and the filled rectangle and the green
// picture of the third slide in the grey pane.
TEST_F(SampleDocuments, APPTDeckShowsItsSlidesOnGrey)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  THtPanel* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFirstAttachment(view, "pitch.eml", 1100, 2600, pane));
  html::THtDocument& doc = pane->Doc();
  const String text = doc.GetInnerText();
  for (const char16_t* words : {u"Mill pitch", u"Why our mill", u"The mill", u"Fresh flour", u"Ground every morning",
                                u"Fair prices", u"Paid at the door"})
    EXPECT_NE(text.find(words), String::npos) << StringToUtf8(words);
  // The innermost element of each paragraph: the second level stands further right.
  const auto paragraph = [&](StringView words) {
    html::TElement* found = nullptr;
    for (html::THtNode* node = &doc; node; node = node->NextNode())
      if (auto* element = dynamic_cast<html::TElement*>(node); element && element->GetInnerText().find(words) != String::npos)
        found = element;
    return found;
  };
  html::TElement* first = paragraph(u"Fresh flour");
  html::TElement* second = paragraph(u"Ground every morning");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->GetRealLeft(), first->GetRealLeft() + 40);
  auto* slide = dynamic_cast<html::TElement*>(doc.FindNodebyAttr(u"div", u"slide-id", u"258"));
  ASSERT_NE(slide, nullptr);
  // The rectangle fills (80, 200)-(440, 360) of the 960 x 720 slide, the
  // 120 x 90 picture is drawn 280 px wide from (520, 200).
  ExpectSlidePixels(*pane, *slide,
                    {{260, 280, QColor(0xC0, 0x60, 0x20)}, {660, 300, QColor(0x20, 0xA0, 0x40)},
                     {560, 390, QColor(0x20, 0xA0, 0x40)}, {900, 650, QColor(255, 255, 255)}});
}

// The ledger workbook (tests/fixtures/office/ledger.xls, Excel 97-2003): its
// table with the title merged over four columns and the bold header.
TEST_F(SampleDocuments, AnXLSAttachmentShowsItsTable)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "ledger.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"0", doc);
  ASSERT_NE(doc, nullptr);
  html::TElement *title = nullptr, *header = nullptr;
  for (html::THtNode* node = doc; node; node = node->NextNode()) {
    auto* element = dynamic_cast<html::TElement*>(node);
    if (!element || node->Tag() != u"td") continue;
    const String text(Trim(element->GetInnerText()));
    if (text == u"Mill ledger 2023") title = element;
    if (text == u"Grain") header = element;
  }
  ASSERT_NE(title, nullptr) << StringToUtf8(doc->GetInnerText());
  EXPECT_EQ(title->GetAttribute(u"colspan"), u"4");
  ASSERT_NE(header, nullptr);
  ASSERT_NE(header->Style(), nullptr);
  EXPECT_TRUE(header->Style()->FontStyle().Has(html::hfsBold));
  const String text = doc->GetInnerText();
  for (const char16_t* value : {u"2023-03-15", u"1200.50", u"40.00%", u"the miller"})
    EXPECT_NE(text.find(value), String::npos) << StringToUtf8(value);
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
  // Tall enough for the whole picture, which is drawn as wide as the pane.
  THtPanel* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFirstAttachment(view, "mac-picture.eml", 640, 1100, pane));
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

TEST_F(SampleDocuments, APDFWithoutAnExtensionShowsItsPageOnGrey)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  // Tall enough for the square, which lies in the page's upper half.
  THtPanel* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFirstAttachment(view, "scanned-report.eml", 1024, 1100, pane));
  html::THtDocument& doc = pane->Doc();
  auto* page = dynamic_cast<html::TElement*>(doc.FindNodebyAttr(u"div", u"id", u"pdfpage0"));
  ASSERT_NE(page, nullptr) << StringToUtf8(doc.GetInnerText());
  EXPECT_EQ(doc.FindNodebyAttr(u"div", u"id", u"pdfpage1"), nullptr);
  // The square fills (100, 500)-(300, 700) of a 595 x 842 point page: pixels
  // (133, 189)-(400, 456) from the page's top left corner.
  const html::TRectF box = page->BorderRect();
  const float left = page->GetRealLeft() + box.Left, top = page->GetRealTop() + box.Top;
  const QImage shot = pane->viewport()->grab().toImage();
  const struct {
    float X, Y;  // from the page's corner
    QColor Colour;
  } samples[] = {{266, 322, QColor(0x33, 0x66, 0xcc)},
                 {140, 196, QColor(0x33, 0x66, 0xcc)},
                 {120, 322, QColor(255, 255, 255)},
                 {-5, 322, QColor(0x90, 0x90, 0x95)}};
  for (const auto& s : samples) {
    const html::TPointF at = doc.DocumenttoViewport({left + s.X, top + s.Y});
    const QPoint point(static_cast<int>(at.X), static_cast<int>(at.Y));
    ASSERT_TRUE(shot.rect().contains(point * shot.devicePixelRatio())) << point.x() << "," << point.y();
    EXPECT_EQ(shot.pixelColor(point * shot.devicePixelRatio()), s.Colour) << s.X << "," << s.Y;
  }
}

// img2pdf's photo PDF without an extension: a JPEG photo, a PNG whose alpha
// became a soft mask, and a Group 4 scan, a page each, in their colours.
TEST_F(SampleDocuments, APDFOfThreePicturesShowsEachOnItsPage)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  THtPanel* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFirstAttachment(view, "photo.eml", 1024, 1100, pane));
  html::THtDocument& doc = pane->Doc();
  const QImage shot = pane->viewport()->grab().toImage();
  const struct {
    const char16_t* Page;
    float X, Y;  // fractions of the page
    QColor Colour;
  } samples[] = {{u"pdfpage0", 0.25f, 0.5f, QColor(220, 20, 20)}, {u"pdfpage0", 0.75f, 0.5f, QColor(20, 20, 220)},
                 {u"pdfpage1", 0.25f, 0.5f, QColor(0, 160, 0)},   {u"pdfpage1", 0.75f, 0.5f, QColor(255, 255, 255)},
                 {u"pdfpage2", 0.33f, 0.5f, QColor(0, 0, 0)},     {u"pdfpage2", 0.75f, 0.5f, QColor(255, 255, 255)}};
  for (const auto& s : samples) {
    auto* page = dynamic_cast<html::TElement*>(doc.FindNodebyAttr(u"div", u"id", s.Page));
    ASSERT_NE(page, nullptr) << StringToUtf8(s.Page);
    const html::TRectF box = page->BorderRect();
    const float left = page->GetRealLeft() + box.Left, top = page->GetRealTop() + box.Top;
    const html::TPointF at =
        doc.DocumenttoViewport({left + s.X * (box.Right - box.Left), top + s.Y * (box.Bottom - box.Top)});
    const QPoint point(static_cast<int>(at.X), static_cast<int>(at.Y));
    ASSERT_TRUE(shot.rect().contains(point * shot.devicePixelRatio())) << point.x() << "," << point.y();
    const QColor got = shot.pixelColor(point * shot.devicePixelRatio());
    // The photo is a JPEG: its colours come back within a few steps.
    EXPECT_LE(std::abs(got.red() - s.Colour.red()) + std::abs(got.green() - s.Colour.green()) +
                  std::abs(got.blue() - s.Colour.blue()),
              30)
        << StringToUtf8(s.Page) << " " << s.X << ": " << got.name().toStdString();
  }
  EXPECT_EQ(doc.FindNodebyAttr(u"div", u"id", u"pdfpage3"), nullptr);
}

// The words of a text, split at white space.
std::vector<std::string> Words(const std::string& Text)
{
  std::vector<std::string> words;
  std::string word;
  for (const char c : Text + ' ') {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The report's text in standard Helvetica, an embedded DejaVu Sans subset and
// a Type 0 font of that subset reads in the pane as pdftotext reads it.
TEST_F(SampleDocuments, AnAttachedPDFsTextHoldsTheWordsPdftotextReadsInOrder)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/pdftotext"), "poppler-utils");
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  THtPanel* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFirstAttachment(view, "scanned-report.eml", 1024, 1100, pane));
  const std::string shownText = StringToUtf8(pane->Doc().GetInnerText());
  const std::vector<std::string> shown = Words(shownText);
  const std::string pdf = qvx::testing::FixturePath("pdf/import/report.pdf");
  const std::vector<std::string> read =
      Words(qvx::testing::RunTool("/usr/bin/pdftotext -enc UTF-8 " + qvx::testing::Quoted(pdf) + " - 2>&1").Output);
  ASSERT_GT(read.size(), 60u);
  // pdftotext's words met in the pane's text one after the other.
  std::size_t found = 0;
  auto from = shown.begin();
  for (const std::string& word : read)
    if (const auto hit = std::find(from, shown.end(), word); hit != shown.end()) {
      ++found;
      from = hit + 1;
    }
  EXPECT_GE(found * 100, read.size() * 98) << found << " of " << read.size() << " words in: " << shownText;
}

// The drawings PDF: a form on both pages, an inline palette picture, a
// shading from red to blue and two Type 3 glyphs, each where its page puts it.
TEST_F(SampleDocuments, APDFsFormPictureGradientAndGlyphsShowOnBothPages)
{
  html::InitImporterUnits();
  html::InitFontUnits();  // as the program does at its start: the page shows text
  gui::TEMLInfoFrame view;
  // Tall enough for both pages of 300 x 200 points.
  THtPanel* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFirstAttachment(view, "drawings.eml", 1024, 1100, pane));
  html::THtDocument& doc = pane->Doc();
  auto* first = dynamic_cast<html::TElement*>(doc.FindNodebyAttr(u"div", u"id", u"pdfpage0"));
  auto* second = dynamic_cast<html::TElement*>(doc.FindNodebyAttr(u"div", u"id", u"pdfpage1"));
  ASSERT_NE(first, nullptr) << StringToUtf8(doc.GetInnerText());
  ASSERT_NE(second, nullptr);
  // Pixels from each page's corner: 4/3 of a point, y from the top. The form
  // fills (20, 120)-(80, 180), the picture's red and blue quarters (120, 120)-
  // (180, 180), the shading (200, 120)-(280, 180); the glyphs stand on (20, 40),
  // 20 points apart.
  const QColor green(0, 153, 0), red(255, 0, 0), blue(0, 0, 255), magenta(204, 0, 204), white(255, 255, 255);
  ExpectSlidePixels(*pane, *first,
                    {{66.7f, 66.7f, green},
                     {180, 46.7f, red, 40},
                     {220, 46.7f, blue, 40},
                     {180, 86.7f, blue, 40},
                     {269.5f, 66.7f, red, 24},
                     {370.5f, 66.7f, blue, 24},
                     {37.3f, 202.7f, magenta},
                     {64, 208, magenta},
                     {50.7f, 202.7f, white}});
  // The second page draws the form 150 points right and 100 down.
  ExpectSlidePixels(*pane, *second, {{266.7f, 200, green}, {66.7f, 66.7f, white}});
}

namespace {

// The colour of the first pixel of the picture whose data address begins
// with Prefix in the document, decoded as a PNG; 0 when there is none.
std::uint32_t FirstPicturePixel(html::THtDocument& Doc, const String& Prefix)
{
  const String outer = Doc.GetOuterHTML();
  const std::size_t at = outer.find(Prefix);
  if (at == String::npos) return 0;
  const std::size_t start = at + Prefix.size();
  const RawByteString png = DecodeBase64(StringToUtf8(outer.substr(start, outer.find(u'"', start) - start)));
  html::THtBitmapData bitmap(1, 1, 24);
  if (!html::THtDocumentConverter::ImageConverter()->DecodePNG(TBytes(png.begin(), png.end()), bitmap)) return 0;
  return bitmap.GetPixel(0, 0) & 0xFFFFFF;
}

}  // namespace

// report.docx's drawings: the text box's words in the document pane, the
// blue rectangle shape, and the red PNG picture laid out as an image element
// whose picture decodes to red.
TEST_F(SampleDocuments, ADOCXReportShowsItsPictureTextBoxAndShape)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "documents.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"6", doc);  // report.docx
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(FindHolding(*doc, u"div", u"Weighed twice"), nullptr) << StringToUtf8(doc->GetInnerText());
  EXPECT_NE(doc->GetOuterHTML().find(u"background:#1E78C8;"), String::npos);
  auto* image = dynamic_cast<html::TImageElement*>(doc->FindNode(u"img"));
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->Loaded());
  EXPECT_EQ(FirstPicturePixel(*doc, u"src=\"data:image/png;base64,"), 0xFF0000u);
}

TEST_F(SampleDocuments, AnOutlookMessageWithoutExtensionShowsItsSubjectBodyAndPicture)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "outlook-forward.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"0", doc);  // "Quarterly figures", told an Outlook message by its bytes
  ASSERT_NE(doc, nullptr);
  const String text = doc->GetInnerText();
  for (const char16_t* words : {u"Quarterly figures", u"Ada Lovelace", u"Sales rose by a tenth this quarter."})
    EXPECT_NE(text.find(words), String::npos) << StringToUtf8(words) << "\n" << StringToUtf8(text);

  // The picture the body names by its content id, as the pane's document holds it.
  EXPECT_EQ(FirstPicturePixel(*doc, u"src=\"data:image/bitmap;base64,"), 0x1E78C8u);
}


TEST_F(SampleDocuments, ANovelAndAHelpFileShowTheirTextAndPictures)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "reading.eml");
  html::THtDocument* novel = nullptr;
  SelectAttachment(view, u"0", novel);
  ASSERT_NE(novel, nullptr);
  const String text = novel->GetInnerText();
  for (const char16_t* words : {u"The Engine", u"Chapter one", u"The mill woke at dawn.", u"Chapter two",
                                u"The engine turned its first wheel."})
    EXPECT_NE(text.find(words), String::npos) << StringToUtf8(words);
  EXPECT_EQ(FirstPicturePixel(*novel, u"src=\"data:image/jpeg;base64,"), 0xC83C1Eu);

  html::THtDocument* manual = nullptr;
  SelectAttachment(view, u"1", manual);
  ASSERT_NE(manual, nullptr);
  const String help = manual->GetInnerText();
  EXPECT_NE(help.find(u"Using the mill"), String::npos) << StringToUtf8(help);
  EXPECT_NE(help.find(u"Open the sluice before the wheel turns."), String::npos);
  EXPECT_NE(manual->GetOuterHTML().find(u"h1 {color: rgb(20, 110, 40)}"), String::npos);
  EXPECT_EQ(FirstPicturePixel(*manual, u"src=\"data:image/bitmap;base64,"), 0x1E3CC8u);
}

// report.doc's closing paragraph: its text box's words are in the pane and
// its inline picture is an image element holding the red square.
TEST_F(SampleDocuments, AWordAttachmentShowsItsTextBoxAndPicture)
{
  html::InitImporterUnits();
  gui::TEMLInfoFrame view;
  OpenSample(view, "documents.eml");
  html::THtDocument* doc = nullptr;
  SelectAttachment(view, u"5", doc);  // report.doc
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(FindHolding(*doc, u"div", u"Millpond notes"), nullptr) << StringToUtf8(doc->GetInnerText());
  EXPECT_NE(doc->FindNode(u"img"), nullptr);
  EXPECT_EQ(FirstPicturePixel(*doc, u"src=\"data:image/png;base64,"), 0xFF0000u);
}
