/*
 * Builds whole documents on a canvas class with fixed font metrics and checks them from
 * construction through parsing, styling and layout. A document accepts a single Parse, so tests
 * that set styles, a mode or a callback first start from NewDocument, while the others take a
 * ready tree from Parsed. Tree checks mostly compare the tag list of ChildTags, and style checks
 * find an element and read its computed BaseStyle. Layout checks call CalcSize and compare border
 * boxes, which Geometry flattens into one list of numbers. The default canvas class outlives a
 * single document, so the tests that set it leave it null again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "html/dom/htElementClasses.h"
#include "html/dom/htTokenizer.h"
#include "html/layout/htDetailsElement.h"
#include "html/layout/htDocument.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTable.h"
#include "support/FixedMetricsCanvas.h"
#include "support/TempFolder.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// Leaves the document unparsed, so a caller can still add styles, a quirks selector or a handler
// before its one Parse. The threaded flag decides whether the document uses the shared font
// collection or one of its own.
std::unique_ptr<THtDocument> NewDocument(bool threaded = false)
{
  return std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), threaded);
}

std::unique_ptr<THtDocument> Parsed(StringView html)
{
  // Uses up the document's one Parse: a test that needs a second source has to make a second
  // document.
  auto document = NewDocument();
  document->Parse(html, heUTF16, 0);
  return document;
}

// The tags of the node's children, blank-separated; text children as "#".
std::string ChildTags(const THtNode& node)
{
  std::string tags;
  // The const_cast is there because GetNodes is called on a non-const node; the loop itself just
  // reads. The separator stays empty until the first tag is in, so two paragraphs give "p p"
  // without a leading blank, and a node without children gives an empty string.
  for (const THtNode* child : const_cast<THtNode&>(node).GetNodes())
    tags += (tags.empty() ? "" : " ") + (child->Tag().empty() ? std::string("#") : qvx::StringToUtf8(child->Tag()));
  return tags;
}

TEST(DocumentCreate, WithoutCanvasClassRaises)
{
  // With the default cleared, the null argument below has nothing to fall back on.
  SetDefaultCanvasClass(nullptr);
  try {
    THtDocument document(nullptr, false);
    // FAIL records the failure and returns from the test, so the handler below sees what the
    // constructor raised and nothing else.
    FAIL() << "created without a canvas class";
  } catch (const qvx::Exception& e) {
    EXPECT_EQ(e.Message(), u"No canvas class provided to HTML document");
  }
}

TEST(DocumentCreate, NilClassTakesTheDefault)
{
  SetDefaultCanvasClass(&TFixedMetricsCanvas::Class());
  THtDocument document(nullptr, false);
  // The default is cleared as soon as the document exists, so later tests don't inherit it. The
  // checks below thereby also show that the document keeps the class it was created with.
  SetDefaultCanvasClass(nullptr);
  EXPECT_EQ(document.CanvasClass, &TFixedMetricsCanvas::Class());
  ASSERT_NE(document.Surface, nullptr);
  EXPECT_NE(dynamic_cast<TFixedMetricsCanvas*>(document.Surface.get()), nullptr);
}

TEST(DocumentCreate, Settings)
{
  auto document = NewDocument();
  EXPECT_EQ(document->Document, document.get());
  // Until something is parsed the document acts as its own body; parsing a fragment moves
  // BodyElement to a real body element.
  EXPECT_EQ(document->BodyElement, document.get());
  EXPECT_EQ(document->DPI, 96);
  EXPECT_EQ(document->Surface->DPI, 96);
  // Quirks mode is the state before a doctype has been seen.
  EXPECT_TRUE(document->QuirksMode());
  EXPECT_EQ(document->BaseStyle()->FDisplay, dsBlock);
  EXPECT_FALSE(document->DoubleBuffered);  // the fixed-metrics class needs no buffer
  EXPECT_EQ(document->DefaultFontName, u"Times New Roman");
  EXPECT_EQ(document->Encoding, heUTF16);
}

TEST(DocumentCreate, ThreadedDocumentsOwnTheirFonts)
{
  // The collection that documents on the main thread use; the three documents below are compared
  // with it by address.
  THtFontCollection* shared = TFixedMetricsCanvas::Class().SharedFontCollection();
  auto window = NewDocument(false);
  EXPECT_EQ(window->FontCollection, shared);
  auto threaded = NewDocument(true);
  EXPECT_NE(threaded->FontCollection, shared);
  EXPECT_FALSE(threaded->FontCollection->Shared());

  // Made on a worker, a document is threaded whatever its creator says.
  THtFontCollection* workerFonts = nullptr;
  // The worker passes false, the same as the first document above, so the private collection can
  // come from nothing but the thread it runs on.
  std::thread worker([&] {
    THtDocument document(&TFixedMetricsCanvas::Class(), false);
    workerFonts = document.FontCollection;
    EXPECT_FALSE(document.FontCollection->Shared());
  });
  // The join makes the worker's write to workerFonts visible here. Its document is already
  // destroyed by then, so the pointer may be compared but not followed.
  worker.join();
  EXPECT_NE(workerFonts, shared);
}

TEST(DocumentCreate, FontsCarryTheFixedMetrics)
{
  auto document = NewDocument();
  // At size 20 the ascent and descent are 16 and 4, which add up to the size. Three characters
  // measure 30, so each is 10 wide, half the size. Layout tests can rely on such round widths.
  THtFont& font = document->GetFont(u"Arial", {}, {}, 20);
  EXPECT_FLOAT_EQ(font.Ascent, 16);
  EXPECT_FLOAT_EQ(font.Descent, 4);
  EXPECT_FLOAT_EQ(document->Surface->MeasureString(u"abc", font, {}, 1, 1, -1), 30);
}

TEST(DocumentParse, SecondParseRaisesAndKeepsTheTree)
{
  auto document = Parsed(u"<p>a</p>");
  // Taken before the second call, to show that the exception comes before the tree is touched: an
  // appended paragraph would turn "p" into "p p".
  const std::string before = ChildTags(*document->BodyElement);
  try {
    document->Parse(u"<p>b</p>", heUTF16, 0);
    FAIL() << "parsed twice";
  } catch (const EHtmlParserException& e) {
    EXPECT_EQ(e.Message(), u"THtDOcument.Parse should be called only once");
  }
  EXPECT_EQ(ChildTags(*document->BodyElement), before);
}

TEST(DocumentParse, FragmentGetsHtmlAndANewBody)
{
  auto document = Parsed(u"<p>a</p><p>b</p>");
  EXPECT_EQ(document->Tag(), u"html");
  // BodyElement started out as the document itself, so a different pointer means that a body was
  // created and took over. The checks on its children below depend on this one, hence the ASSERT.
  ASSERT_NE(document->BodyElement, document.get());
  EXPECT_EQ(document->BodyElement->Tag(), u"body");
  EXPECT_EQ(document->BodyElement->Parent(), document.get());
  EXPECT_EQ(ChildTags(*document), "body");
  EXPECT_EQ(ChildTags(*document->BodyElement), "p p");
  EXPECT_EQ(document->BodyElement->ChildAt(0)->TextContent(), u"a");
  EXPECT_EQ(document->BodyElement->ChildAt(1)->TextContent(), u"b");
  // NextNode goes through the whole tree and ends with null. Text nodes are visited too, so the
  // cast relies on them being TElement as well, and each must point back to this document.
  for (THtNode* node = document->NextNode(); node; node = node->NextNode())
    EXPECT_EQ(static_cast<TElement*>(node)->Document, document.get());
}

TEST(DocumentParse, HtmlElementMovesUpIntoTheDocument)
{
  struct Case {
    const char16_t* Html;
    const char* Children;
  };
  const Case cases[] = {
      {u"<html lang=\"de\"><head><title>T</title></head><body><p>x</p></body></html>", "head body"},
      // A body taken out of RTF: its style element comes before the html element.
      {u"<style>p{color:red}</style><html lang=\"de\"><head><title>T</title></head><body><p>x</p></body></html>",
       "style head body"},
  };
  for (const Case& c : cases) {
    // The document itself takes the role of the html element: it receives the lang attribute and
    // the children, so no "html" shows up among its child tags. In the second case the style
    // element stays in front of head and body, in source order.
    auto document = Parsed(c.Html);
    EXPECT_EQ(document->Tag(), u"html") << c.Children;
    EXPECT_EQ(document->GetAttribute(u"lang"), u"de") << c.Children;
    EXPECT_EQ(ChildTags(*document), c.Children);
    ASSERT_NE(document->BodyElement, nullptr) << c.Children;
    EXPECT_EQ(document->BodyElement->Tag(), u"body") << c.Children;
    EXPECT_EQ(ChildTags(*document->BodyElement), "p") << c.Children;
    EXPECT_EQ(document->Title, u"T") << c.Children;
  }
}

TEST(DocumentParse, StrayElementBesideTheBodyIsWrapped)
{
  auto document = NewDocument();
  // The document ends up with a single body child. The new body takes in both the parsed body and
  // the div beside it, in that order.
  document->SetInnerHTML(u"<body><p>x</p></body><div>y</div>");
  EXPECT_EQ(ChildTags(*document), "body");
  // The wrapped body is a nested one now: styling renames it, so that body
  // rules apply once.
  EXPECT_EQ(ChildTags(*document->BodyElement), "xbody div");
}

TEST(DocumentParse, DoctypeEndsQuirksMode)
{
  auto document = Parsed(u"<!DOCTYPE html>\n<p>a</p>");
  EXPECT_FALSE(document->QuirksMode());
  // The doctype is kept in this list and not as a node of the tree. The line break after it leaves
  // no text node either, otherwise the body's children would read "# p".
  ASSERT_EQ(document->ProcessingInstructins.size(), 1u);
  EXPECT_EQ(document->ProcessingInstructins[0], u"<!DOCTYPE html>");
  EXPECT_EQ(ChildTags(*document->BodyElement), "p");
}

TEST(DocumentParse, QuirksModeSelector)
{
  // Without a doctype, qmAuto means quirks while qmDocType does not. In the third case the
  // selector asks for quirks, but the doctype parsed afterwards switches the mode off.
  struct TCase {
    THtQuirksMode Selector;
    const char16_t* Source;
    bool Quirks;
  } cases[] = {
      {qmAuto, u"<p>a</p>", true},
      {qmDocType, u"<p>a</p>", false},
      {qmQuirks, u"<!DOCTYPE html><p>a</p>", false},
  };
  for (const TCase& c : cases) {
    auto document = NewDocument();
    document->SetQuirksModeSelector(c.Selector);
    document->Parse(c.Source, heUTF16, 0);
    EXPECT_EQ(document->QuirksMode(), c.Quirks) << qvx::StringToUtf8(c.Source);
  }
  auto document = Parsed(u"<!DOCTYPE html><p>a</p>");
  // Set after parsing, the same selector wins over the doctype, because no later parse can change
  // the mode again. The order of the two calls therefore matters.
  document->SetQuirksModeSelector(qmQuirks);
  EXPECT_TRUE(document->QuirksMode());
}

TEST(DocumentParse, XhtmlDoctypeMakesTagsCaseSensitive)
{
  // The same markup under two doctypes: the first folds tag names to lower case, the second keeps
  // them as written.
  auto html = Parsed(u"<!DOCTYPE html><DIV>a</DIV>");
  EXPECT_EQ(ChildTags(*html->BodyElement), "div");
  auto xhtml = Parsed(u"<!DOCTYPE xhtml><DIV>a</DIV>");
  EXPECT_EQ(ChildTags(*xhtml->BodyElement), "DIV");
}

TEST(DocumentClasses, RegistryAnswersByTag)
{
  auto document = NewDocument();
  // The registry answers with a factory function, so the classes are compared by function address.
  // Case does not matter in the lookup, td and th share one class, and an unknown tag falls back
  // to plain TElement instead of null.
  EXPECT_EQ(document->GetElementClass(u"TD", nullptr), &CreateNodeOf<TTableCell>);
  EXPECT_EQ(document->GetElementClass(u"th", nullptr), &CreateNodeOf<TTableCell>);
  EXPECT_EQ(document->GetElementClass(u"unknown-tag", nullptr), &CreateNodeOf<TElement>);
  // The parser has to go through the same lookup: the cell written as TD is found as "td" and has
  // the cell class.
  auto cells = Parsed(u"<table><tr><TD>1</TD></tr></table>");
  EXPECT_NE(dynamic_cast<TTableCell*>(cells->FindNode(u"td")), nullptr);
}

TEST(DocumentClasses, ClassNamesInUse)
{
  auto document = Parsed(u"<p class=\"a b\">x</p><span class=\"b\">y</span>");
  // The attribute "a b" is split at the blank, and b, used by two elements, is kept once.
  EXPECT_EQ(document->DocumentClasses, (std::unordered_set<String>{u"a", u"b"}));
}

TEST(DocumentElements, FactoryAndHead)
{
  auto document = Parsed(u"<p>a</p>");
  // The new element already knows its document but has no parent. It belongs to the caller until
  // it is inserted somewhere.
  std::unique_ptr<TElement> cell = document->CreateElement(u"td");
  EXPECT_NE(dynamic_cast<TTableCell*>(cell.get()), nullptr);
  EXPECT_EQ(cell->Document, document.get());
  EXPECT_EQ(cell->Parent(), nullptr);

  // The parsed fragment has no head, so this call creates one and puts it before the body. The
  // second call below returns the same element instead of adding another.
  TElement* head = document->Head();
  EXPECT_EQ(head->Tag(), u"head");
  EXPECT_EQ(document->GetNode(0), head);
  EXPECT_EQ(document->Head(), head);
  // The style element goes under the head, and its text is taken up as a style sheet at once, so
  // the count is 1 without a separate parse of the styles.
  TElement* style = document->AddStyleElement(u"p{color:red}");
  EXPECT_EQ(style->Parent(), head);
  EXPECT_EQ(style->Content(), u"p{color:red}");
  EXPECT_EQ(document->StyleSheets()->Count(), 1);
}

TEST(DocumentLoad, FileLinesArriveWithCrLf)
{
  qvx::testing::TempFolder folder;
  const String name = folder.File(u"page.html");
  // The stream is a temporary that ends with this statement, so it no longer holds the file when
  // the document opens it.
  qvx::TFileStream(name, qvx::fmCreate).WriteBuffer("\xEF\xBB\xBF<p>\xC3\xA9\nx</p>", 15);
  auto document = NewDocument();
  document->LoadfromFile(name);
  // No encoding was passed and a new document starts as heUTF16; the byte order mark at the start
  // of the file changes it to heUTF8.
  EXPECT_EQ(document->Encoding, heUTF8);
  EXPECT_EQ(document->CurrentFile, name);
  // The single line feed in the file comes out as a carriage return and line feed.
  EXPECT_EQ(document->BodyElement->ChildAt(0)->TextContent(), u"\u00E9\r\nx");
}

TEST(DocumentLoad, StreamFallsBackToTheGivenEncoding)
{
  std::u16string utf16 = u"<p>\u00E9</p>";
  // The length is given explicitly because UTF-16 text holds zero bytes that would otherwise end
  // the string early. Each code unit takes two bytes. There is no byte order mark, so the encoding
  // passed to the load decides.
  qvx::TMemoryStream stream(std::string(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2));
  auto document = NewDocument();
  document->LoadfromStream(stream, heUTF16, 0);
  EXPECT_EQ(document->BodyElement->ChildAt(0)->TextContent(), u"\u00E9");
}

TEST(DocumentStyles, ParseStylesAndCascade)
{
  auto document = NewDocument();
  // Styles given before Parse must survive it and take part in the cascade of the parsed elements.
  document->ParseStyles(u"p { display: none }");
  document->Parse(u"<p>a</p><div>b</div>", heUTF16, 0);
  auto* p = static_cast<TElement*>(document->FindNode(u"p"));
  auto* div = static_cast<TElement*>(document->FindNode(u"div"));
  // No RecalcStyles is called here: parsing has already computed the styles.
  EXPECT_TRUE(p->StyleCalculated());
  EXPECT_EQ(p->BaseStyle()->FDisplay, dsNone);
  // The rule names p alone, so the div keeps its default display.
  EXPECT_EQ(div->BaseStyle()->FDisplay, dsBlock);
  EXPECT_FLOAT_EQ(document->BaseStyle()->IntFontSize, 16);
}

TEST(DocumentStyles, ConvertAttributesToStyle)
{
  auto document = Parsed(u"<table bgcolor=\"red\" id=\"t\"><tr><td>x</td></tr></table>");
  // The presentational bgcolor turns into a background-color declaration and is removed, while id
  // has no style meaning and stays. The style text is searched, not compared whole, so its exact
  // form is left open.
  document->ConvertAttributesToStyle();
  THtNode* table = document->FindNode(u"table");
  EXPECT_FALSE(table->HasAttribute(u"bgcolor"));
  EXPECT_TRUE(table->HasAttribute(u"id"));
  EXPECT_NE(table->GetAttribute(u"style").find(u"background-color"), String::npos);
}

}  // namespace
}  // namespace html

namespace html {
namespace {

TEST(DocumentDetails, ClosedShowsOnlyItsSummaryAndAReleaseOpensIt)
{
  auto document = Parsed(u"<details><summary>S</summary>text<p>body</p></details>");
  auto* details = dynamic_cast<TDetailsElement*>(document->FindNode(u"details"));
  ASSERT_NE(details, nullptr);
  auto* summary = static_cast<TElement*>(document->FindNode(u"summary"));
  auto* p = static_cast<TElement*>(document->FindNode(u"p"));
  // Index 0 is the summary, so index 1 is the bare text that follows it.
  auto* text = static_cast<TElement*>(details->GetNode(1));
  ASSERT_TRUE(text->Tag().empty());
  // Kept for comparison, because a closed details element hides the paragraph through its display
  // value but leaves that of a text node unchanged.
  const TDisplayStyle textDisplay = text->Style()->FDisplay;
  EXPECT_FALSE(details->Open());

  details->CalcChildBoxes(nullptr);
  EXPECT_EQ(summary->BaseStyle()->FDisplay, dsBlock);
  EXPECT_EQ(p->BaseStyle()->FDisplay, dsNone);
  EXPECT_EQ(text->Style()->FDisplay, textDisplay);

  // Cleared so that a true value further down can come from nothing but the mouse calls.
  document->NeedRecalc = false;
  bool ignore = false;
  // With true as third argument the call changes neither the open state nor NeedRecalc. The second
  // call, with false, opens the element and requests both a recalculation and a repaint.
  details->DoMouseDown(1, 1, true, ignore, {ssLeft});
  EXPECT_FALSE(details->Open());
  EXPECT_FALSE(document->NeedRecalc);
  details->DoMouseDown(1, 1, false, ignore, {ssLeft});
  EXPECT_TRUE(details->Open());
  EXPECT_TRUE(document->NeedRecalc);
  EXPECT_TRUE(document->NeedRepaint);

  // The test does the requested work itself: the paragraph's display was none, so the styles are
  // computed afresh before the child boxes are built for the open state.
  document->RecalcStyles();
  details->CalcChildBoxes(nullptr);
  EXPECT_EQ(p->BaseStyle()->FDisplay, dsBlock);
}

}  // namespace
}  // namespace html

namespace html {
namespace {

// Expects a p in the document; the result of FindNode is used without a null check.
float FirstParagraphMarginTop(THtDocument& document)
{
  auto* p = static_cast<TElement*>(document.FindNode(u"p"));
  return p->BaseStyle()->MarginTopPx();
}

TEST(DocumentStyles, QuirksModeMergesTheQuirksSheet)
{
  // The two sources differ in nothing but the doctype, so the different margins come from the
  // quirks sheet. The standard margin is checked as greater than 0, which leaves its size open.
  auto quirks = Parsed(u"<table><tr><td><p>a</p></td></tr></table>");
  EXPECT_FLOAT_EQ(FirstParagraphMarginTop(*quirks), 0);
  auto standards = Parsed(u"<!DOCTYPE html><table><tr><td><p>a</p></td></tr></table>");
  EXPECT_GT(FirstParagraphMarginTop(*standards), 0);
}

TEST(DocumentStyles, ImportsComeThroughOnGetUrl)
{
  auto document = NewDocument();
  std::vector<String> asked;
  // The element is null because the import comes from ParseStyles and not from a style element in
  // the tree. An empty answer stands for a sheet that can't be had and must not stop the rest.
  document->OnGetUrl = [&](THtDocument* d, const String& url, TElement* element) {
    EXPECT_EQ(d, document.get());
    EXPECT_EQ(element, nullptr);
    asked.push_back(url);
    return url == u"a.css" ? String(u"p { display: none }") : String();
  };
  // The handler is already set here, so it is in place whichever of the two parse steps asks for
  // the imports. Each address is requested once, in the order written.
  document->ParseStyles(u"@import url(a.css); @import url(missing.css);");
  document->Parse(u"<p>x</p>", heUTF16, 0);
  EXPECT_EQ(asked, (std::vector<String>{u"a.css", u"missing.css"}));
  EXPECT_EQ(static_cast<TElement*>(document->FindNode(u"p"))->BaseStyle()->FDisplay, dsNone);
}

TEST(DocumentStyles, SharedAndPrivateStyleTexts)
{
  for (const bool shared : {true, false}) {
    // The second round repeats the same style text after the first document is gone, so with
    // sharing on it can meet a sheet that is already cached. The result must be the same as with
    // private sheets.
    for (int i = 0; i < 2; ++i) {
      auto document = NewDocument();
      document->SharedStyles = shared;
      document->ParseStyles(u"div { display: inline }");
      document->Parse(u"<div>x</div>", heUTF16, 0);
      EXPECT_EQ(static_cast<TElement*>(document->FindNode(u"div"))->BaseStyle()->FDisplay, dsInline) << shared;
    }
  }
}

// The probe: two documents share the cached sheets of two style texts in
// opposite orders; each keeps the colour of its own later rule.
TEST(DocumentStyles, SharedSheetsInOppositeOrdersKeepTheirCascades)
{
  const String red = u"<style>p {color: red}</style>";
  const String blue = u"<style>p {color: blue}</style>";
  const auto color = [](THtDocument& document) {
    // Stays 0 if the paragraph has no colour, which equals neither of the expected values.
    std::uint32_t value = 0;
    static_cast<TElement*>(document.FindNode(u"p"))->BaseStyle()->GetColorProp(cspColor, value, false, true);
    return value;
  };
  // The second pass swaps the orders, so each order is also the one that reaches the cache first.
  for (const bool blueLast : {true, false}) {
    auto first = Parsed(blueLast ? red + blue + u"<p>x</p>" : blue + red + u"<p>x</p>");
    // Both documents are alive before either recalculates, so the sheets are in use by both at
    // once. The values are alpha, red, green, blue: with blueLast the first document ends on blue,
    // 0xFF0000FF, and the second on red, 0xFFFF0000.
    auto second = Parsed(blueLast ? blue + red + u"<p>x</p>" : red + blue + u"<p>x</p>");
    first->RecalcStyles();
    second->RecalcStyles();
    EXPECT_EQ(color(*first), blueLast ? 0xFF0000FFu : 0xFFFF0000u) << blueLast;
    EXPECT_EQ(color(*second), blueLast ? 0xFFFF0000u : 0xFF0000FFu) << blueLast;
  }
}

// Media queries hold for the width the document is laid out at, and a
// feature the engine does not know keeps its rules off.
TEST(DocumentStyles, LayoutTestsMediaQueriesForItsWidth)
{
  struct TCase {
    float ClientWidth;
    float Expected;
  };
  // At 1000 the max-width query fails and the div keeps 500; at 400 it holds and gives 100. Going
  // back to 1000 shows that the narrow rule is dropped again. A width of 300 would mean that the
  // colour scheme rule got through.
  static constexpr TCase kCases[] = {{1000, 500}, {400, 100}, {1000, 500}};
  auto document = Parsed(
      u"<style>div {width: 500px} @media (max-width: 600px) {div {width: 100px}}"
      u" @media (prefers-color-scheme: dark) {div {width: 300px}}</style><div>x</div>");
  for (const TCase& c : kCases) {
    document->CalcSize(c.ClientWidth, 600);
    const auto* div = static_cast<TElement*>(document->FindNode(u"div"));
    EXPECT_FLOAT_EQ(div->BorderRect().Right - div->BorderRect().Left, c.Expected) << c.ClientWidth;
  }
}

// A width of 0 sets no limit: a paragraph is as wide as its text, the
// document as its body, and a hostile long line stops at the cap.
TEST(DocumentLayout, AZeroWidthLaysOutWithoutALimit)
{
  struct TCase {
    const char* Name;
    String Text;
  } const Cases[] = {
      {"a sentence", u"Hello wide world, laid out on one line"},
      {"a hostile line", String(20000, u'w')},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto document = Parsed(u"<body style='margin:10px;font:16px Arial'><p id=p style='margin:0'>" + C.Text + u"</p></body>");
    document->CalcSize(0, 0);
    auto& P = *static_cast<TElement*>(document->FindNodebyAttr(u"", u"id", u"p"));
    auto& Text = *static_cast<TElement*>(P.LastChild());
    float TextWidth = 0;
    // The text may be split into several runs. All must be on the first run's line, and their
    // widths add up to the width of the unbroken text.
    for (int i = 0; i < Text.LineBlocks->Count(); ++i) {
      const THtLineBlock& Run = Text.LineBlocks->GetBlock(i);
      EXPECT_EQ(Run.Line, Text.LineBlocks->First()->Line);
      TextWidth += Run.LogicalWidth;
    }
    // The 20 is the body's left and right margin of 10 each. Short text gives its own width
    // rounded up, while the long line is cut to the cap less the margins, so the document as a
    // whole never exceeds the cap.
    const float Expected = std::min(std::ceil(TextWidth), static_cast<float>(kMaxUnlimitedWidth - 20));
    EXPECT_NEAR(P.BorderRect().Right - P.BorderRect().Left, Expected, 1);
    EXPECT_NEAR(document->ClientWidth, Expected + 20, 1);
    EXPECT_LE(document->ClientWidth, kMaxUnlimitedWidth);
  }
}

// Every element's place and border box, in document order.
void CollectGeometry(TElement& E, std::vector<float>& Out)
{
  // Adds six numbers for the element and then goes into its children. A changed child count alters
  // the length of the list, so it shows up as a difference too.
  const TRectF R = E.BorderRect();
  for (float V : {E.GetRealLeft(), E.GetRealTop(), R.Left, R.Top, R.Right, R.Bottom}) Out.push_back(V);
  for (int i = 0; i < E.Count(); ++i) CollectGeometry(*E.ChildAt(i), Out);
}

std::vector<float> Geometry(THtDocument& Document)
{
  // The document's own size comes first, so a change in total height is caught even if no box
  // moved.
  std::vector<float> Out{static_cast<float>(Document.DocumentWidth), static_cast<float>(Document.DocumentHeight)};
  CollectGeometry(Document, Out);
  return Out;
}

// The layout records whether it read the viewport's height. One that did not
// comes out the same for a shorter or taller viewport above its content's end.
TEST(DocumentLayout, RecordsWhetherItReadTheViewportHeight)
{
  const String Tall = u"<div style='height:3000px'>tall</div>";
  // In the second case the percentages have another base than the viewport: the padding refers to
  // the width, the bottom offset to the positioned parent and the cell height to the 500px table.
  // The last case has nothing tall in it, so the viewport ends below its content and its height
  // counts.
  const struct {
    const char* Name;
    String Html;
    bool Reads;
  } Cases[] = {
      {"long text", u"<p style='width:50%'>text</p><table width=100%><tr><td>cell</td></tr></table>" + Tall, false},
      {"percentages of boxes of their own height",
       u"<body style='padding-top:10%'><div style='position:relative'><div style='position:absolute;bottom:0'>x"
       u"</div></div><table style='height:500px'><tr><td style='height:50%'>x</td></tr></table>" +
           Tall + u"</body>",
       false},
      {"vh length", u"<div style='height:50vh'></div>" + Tall, true},
      {"percentage height of a body child", u"<div style='height:50%'></div>" + Tall, true},
      {"percentage min-height", u"<div style='min-height:50%'></div>" + Tall, true},
      {"percentage max-height", u"<div style='max-height:50%'>x</div>" + Tall, true},
      {"calc height", u"<div style='height:calc(100% - 10px)'>x</div>" + Tall, true},
      {"percentage top", u"<div style='position:relative;top:10%'>x</div>" + Tall, true},
      {"percentage height of a picture", u"<svg width=10 height='50%'></svg>" + Tall, true},
      {"percentage body height", u"<body style='height:100%'>" + Tall + u"</body>", true},
      {"fixed box at the bottom", u"<div style='position:fixed;bottom:0'>x</div>" + Tall, true},
      {"absolute box at the bottom", u"<div style='position:absolute;bottom:0'>x</div>" + Tall, true},
      {"flex column body", u"<body style='display:flex;flex-direction:column'><div style='flex:1'>x</div></body>",
       true},
      {"content shorter than the viewport", u"<p>short</p>", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Document = Parsed(C.Html);
    Document->CalcSize(400, 300);
    EXPECT_EQ(Document->ReadViewportHeight, C.Reads);
    // A layout that read the height makes no promise for other heights, so there is nothing more
    // to compare.
    if (C.Reads) continue;
    const std::vector<float> Laid = Geometry(*Document);
    // One height is below and one above the 300 of the first layout, both far less than the 3000px
    // content. LayoutHoldsForHeight is asked before CalcSize, about the layout that already
    // exists.
    for (int Height : {250, 600}) {
      EXPECT_TRUE(Document->LayoutHoldsForHeight(Height));
      Document->CalcSize(400, Height);
      EXPECT_EQ(Geometry(*Document), Laid) << Height;
      EXPECT_FALSE(Document->ReadViewportHeight);
    }
    // A viewport as tall as the document is already outside the promise: the height has to be less
    // than the content's end.
    EXPECT_FALSE(Document->LayoutHoldsForHeight(Document->DocumentHeight));
  }
}

TEST(DocumentLoad, ByteOrderMarkDecidesOverTheGivenEncoding)
{
  qvx::TMemoryStream stream(std::string("\xEF\xBB\xBF<p>\xC3\xA9</p>"));
  auto document = NewDocument();
  // The argument says UTF-16, but the stream starts with a UTF-8 mark. If the argument won, the
  // bytes would be paired into other characters and no such paragraph text would come out.
  document->LoadfromStream(stream, heUTF16, 0);
  EXPECT_EQ(document->BodyElement->ChildAt(0)->TextContent(), u"\u00E9");
}

}  // namespace
}  // namespace html
