// Styling whole parsed documents of styled nodes: the cascade, merging, the
// getters and the node's geometry together, as the layout will drive them.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Common/xUnicode.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/css/htCSSTransform.h"
#include "support/Linearity.h"
#include "support/StyledNodeStub.h"

namespace html {
namespace {

using qvx::testing::ParseStyled;
using qvx::testing::StyleTree;
using qvx::testing::TStubStyledNode;

// The 24 is 150% of the div's 16px. The b sets no size of its own and must inherit the computed
// 24; inheriting the percentage instead would apply it twice and give 36.
TEST(StyledTree, PercentFontSizeIsOfTheParentsSize)
{
  auto root = ParseStyled(u"<div style=\"font-size:16px\"><p style=\"font-size:150%\">x<b>y</b></p></div>");
  StyleTree(*root);
  EXPECT_FLOAT_EQ(root->Find(u"div")->BaseStyle()->IntFontSize, 16);
  EXPECT_FLOAT_EQ(root->Find(u"p")->BaseStyle()->IntFontSize, 24);
  EXPECT_FLOAT_EQ(root->Find(u"b")->BaseStyle()->IntFontSize, 24);
}

// The base of rem is the size the html element ends up with: 125% of the root node's 16px is 20,
// so 2rem is 40. Taking the 16 above html would give 32.
TEST(StyledTree, RemIsOfTheHtmlElementsComputedSize)
{
  auto root = ParseStyled(
      u"<html style=\"font-size:125%\"><body><p style=\"font-size:2rem\">x</p></body></html>");
  // The root node stands above the html element, so its own CSS supplies the size that the 125%
  // refers to. It has to be set before StyleTree runs.
  root->AddCSS(u"font-size:16px", false, 0);
  StyleTree(*root);
  EXPECT_FLOAT_EQ(root->Find(u"html")->BaseStyle()->IntFontSize, 20);
  EXPECT_FLOAT_EQ(root->Find(u"p")->BaseStyle()->IntFontSize, 40);
}

// Old markup has to land in the same computed style as CSS. Font size 7 becomes 48, and the colour
// named in a c:blue tag arrives on an inline span.
TEST(StyledTree, LegacyFontSizeAndColourTags)
{
  auto root = ParseStyled(u"<p><font size=\"7\">big</font><c:blue>t</c:blue></p>");
  StyleTree(*root);
  EXPECT_FLOAT_EQ(root->Find(u"font")->BaseStyle()->IntFontSize, 48);
  TStubStyledNode* span = root->Find(u"span");
  ASSERT_NE(span, nullptr);
  std::uint32_t color = 0;
  // A span that never received the colour stops the test here, so the comparison below is not made
  // against the initial 0.
  ASSERT_TRUE(span->BaseStyle()->GetColorProp(cspColor, color, false, true));
  EXPECT_EQ(color, 0xFF0000FFu);
  EXPECT_EQ(span->BaseStyle()->FDisplay, dsInline);
}

// Fixed and definite are separate answers. A 200px width is both; 50% of a 400px parent is
// definite but not fixed; 50% inside an inline-block without a width is neither. Auto margins
// leave the outer delta definite without making it fixed, while the width of that paragraph still
// counts as both.
TEST(StyledTree, SizeFlagsOfStyledBlocks)
{
  auto root = ParseStyled(
      u"<div id=\"fixed\" style=\"width:400px\"><p id=\"px\" style=\"width:200px\">a</p>"
      u"<p id=\"pct\" style=\"display:inline-block;width:50%\">b</p><p id=\"centred\" style=\"margin:0 auto\">c</p></div>"
      u"<span style=\"display:inline-block\"><p id=\"loose\" style=\"width:50%\">d</p></span>");
  StyleTree(*root);
  // The layout computes the flags from the top down.
  for (THtNode* node = root.get(); node; node = node->NextNode())
    if (node == root.get() || node->IsElement()) static_cast<TStubStyledNode*>(node)->CalcSizeFlags(true);
  // Looks a node up by id alone, the empty tag name matching whatever element carries it. The id
  // must exist in the markup, because the result is dereferenced at once.
  const auto flags = [&](StringView id) {
    return static_cast<TStubStyledNode*>(root->FindNodebyAttr(u"", u"id", id))->SizeFlags;
  };
  EXPECT_TRUE(flags(u"px").Contains({sfFixedWidth, sfDefiniteWidth}));
  EXPECT_TRUE(flags(u"pct").Has(sfDefiniteWidth));
  EXPECT_FALSE(flags(u"pct").Has(sfFixedWidth));
  EXPECT_FALSE(flags(u"loose").Has(sfDefiniteWidth));
  EXPECT_FALSE(flags(u"centred").Has(sfFixedOuterDelta));
  EXPECT_TRUE(flags(u"centred").Has(sfDefiniteOuterDelta));
  EXPECT_TRUE(flags(u"centred").Contains({sfFixedWidth, sfDefiniteWidth}));
}

// Changing a node's own CSS must drop its calculated flag, and styling again must then tell a
// cheap change from a costly one: a new colour needs only a repaint, a new width needs a relayout
// as well.
TEST(StyledTree, ChangedOwnStyleAsksForRepaintOrRelayout)
{
  auto root = ParseStyled(u"<p style=\"color:red;width:10px\">x</p>");
  StyleTree(*root);
  TStubStyledNode* p = root->Find(u"p");
  struct TCase {
    StringView Css;
    bool Relayout;
  };
  for (const TCase& c : {TCase{u"color:blue", false}, TCase{u"width:20px", true}}) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Css));
    p->AddCSS(c.Css, false, 0);
    EXPECT_FALSE(p->Flags.Has(efStyleCalculated));
    StyleTree(*root);
    // Both start as false for each case, so a true can only come from this StyleChanged call.
    bool relayout = false, repaint = false;
    EXPECT_TRUE(p->BaseStyle()->StyleChanged(relayout, repaint));
    EXPECT_TRUE(repaint);
    EXPECT_EQ(relayout, c.Relayout);
    // Both cases work on the same node. Emptying the remembered properties keeps the colour change
    // of the first case out of the comparison made for the second.
    p->BaseStyle()->FLastProps.clear();
  }
}

// The marker is part of the inner text and follows the line break that opens an item. Numbering
// counts on from the start attribute, so three items from 5 are V, VI and VII. An unordered list
// gives an asterisk, and a paragraph with display:none gives no text at all.
TEST(StyledTree, ListItemsTextStartsWithTheirMarker)
{
  auto root = ParseStyled(
      u"<ol start=\"5\" style=\"list-style-type:upper-roman\"><li>a</li><li>b</li><li>c</li></ol>"
      u"<ul><li>d</li></ul><ol style=\"list-style-type:none\"><li>e</li></ol><p style=\"display:none\">f</p>");
  StyleTree(*root);
  const THtChildNodeList& items = *root->Find(u"ol")->ChildNodeList();
  // The markup has no white space between the items, so the last child is the third li and not a
  // text node.
  auto* third = static_cast<TStubStyledNode*>(items.GetNode(items.Count() - 1));
  EXPECT_TRUE(third->GetInnerText().starts_with(u"\r\nVII. ")) << qvx::StringToUtf8(third->GetInnerText());
  EXPECT_TRUE(root->Find(u"ul")->Find(u"li")->GetInnerText().starts_with(u"\r\n* "));
  EXPECT_EQ(root->Find(u"p")->GetInnerText(), u"");
}

// The b has no background and neither has the span around it, so the search goes on to the div and
// finds its green. The i stops at the paragraph, a block without a background, and reports 0
// although the same green div lies behind it.
TEST(StyledTree, BackgroundColourThroughInlineBoxes)
{
  auto root = ParseStyled(
      u"<div style=\"background-color:#00ff00\"><span><b>x</b></span><p><i>y</i></p></div>");
  StyleTree(*root);
  EXPECT_EQ(root->Find(u"b")->BackgroundColor(), 0xFF00FF00u);
  EXPECT_EQ(root->Find(u"i")->BackgroundColor(), 0u);
}

// A table of n rows in the shape mail programs write: a style block with class
// and structural rules, inline styles, legacy attributes and font elements.
String MailTable(int rows)
{
  String html =
      u"<html><head><style>.cell{padding:4px 8px;border:1px solid #ddd;color:#333}"
      u"tr:nth-child(even) td{background-color:#f5f5f5} td.num{text-align:right}</style></head><body>"
      u"<table class=\"grid\" width=\"100%\" cellpadding=\"0\" style=\"border-collapse:collapse\">";
  // Each row repeats the same inline style texts and differs only in its number: row 3 holds "Row
  // 3" and "3.00". That repetition is what lets cells of different rows share a parsed sheet
  // further down.
  for (int i = 0; i < rows; ++i) {
    const String n = qvx::IntToStr(i);
    html += u"<tr><td class=\"cell\" bgcolor=\"#ffffff\" valign=\"top\" style=\"font-family:Arial;font-size:13px\">"
            u"<font face=\"Verdana\" size=\"2\" color=\"#000080\">Row " +
            n + u"</font></td><td class=\"cell num\" align=\"right\" style=\"width:80px\"><b>" + n +
            u".00</b></td></tr>";
  }
  return html + u"</table></body></html>";
}

TEST(StyledTree, MailTableStylesInLinearTime)
{
  // Parsing the document, parsing its style block and styling the tree are all inside the measured
  // function, so growth faster than linear in any of the three shows up.
  const auto style = [](int rows) {
    auto root = ParseStyled(MailTable(rows));
    TCSSStyleSheet sheet;
    sheet.Parse(root->FindNode(u"style")->TextContent());
    StyleTree(*root, &sheet);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(style, 100));

  auto root = ParseStyled(MailTable(4));
  TCSSStyleSheet sheet;
  sheet.Parse(root->FindNode(u"style")->TextContent());
  StyleTree(*root, &sheet);
  // The second row is the even one, so the nth-child rule offers its cells #f5f5f5. That makes it
  // the row where the sheet and the bgcolor attribute compete.
  auto* second = static_cast<TStubStyledNode*>(root->FindNode(u"tr")->NextSibling());
  ASSERT_NE(second, nullptr);
  auto* cell = static_cast<TStubStyledNode*>(second->FindNode(u"td"));
  std::uint32_t background = 0;
  EXPECT_TRUE(cell->BaseStyle()->GetColorProp(cspBackgroundColor, background, false, false));
  EXPECT_EQ(background, 0xFFFFFFFFu) << "the bgcolor attribute outranks the sheet";
  EXPECT_FLOAT_EQ(static_cast<TStubStyledNode*>(cell->FindNode(u"font"))->BaseStyle()->IntFontSize, 13);

  // The rows' cells share their own sheet until one of them changes it.
  auto* first = static_cast<TStubStyledNode*>(root->FindNode(u"td"));
  // Compares pointers, not contents: the first cells of rows 0 and 1 carry the same style text and
  // must hold one sheet object between them.
  EXPECT_EQ(first->SelfStyleSheet, cell->SelfStyleSheet);
  // Adding a declaration has to give this cell a sheet of its own first. Written into the shared
  // one, the red would appear in the other row's cell too.
  cell->AddCSS(u"color:red", false, 0);
  EXPECT_NE(first->SelfStyleSheet, cell->SelfStyleSheet);
  EXPECT_TRUE(first->SelfStyleSheet->ValuebyName(u"color").empty());
}

// Structural pseudo-classes follow the tree: children moved, added or
// removed without a change of the parent's child count restyle right.
TEST(StyledTree, StructuralPseudoClassesFollowMovedChildren)
{
  // At the start a is the first child and empty, b is the last child and holds a text. Each of the
  // four rules sets a different margin, so one string shows which of them matched.
  auto root = ParseStyled(u"<div><p id=a></p><p id=b>x</p></div>");
  TCSSStyleSheet sheet;
  sheet.Parse(u"p:first-child {margin-left: 1px} p:last-child {margin-right: 2px} p:empty {margin-top: 3px}"
              u" p:nth-child(2) {margin-bottom: 4px}");
  // Styles the whole tree again on each call and returns the margins of one node as left, right,
  // top, bottom. The six decimals in the expected strings come from std::to_string.
  const auto styled = [&](StringView id) {
    StyleTree(*root, &sheet);
    for (THtNode* node = root.get(); node; node = node->NextNode())
      if (node->IsElement() && static_cast<THtmlNode*>(node)->GetAttribute(u"id") == id) {
        const TBaseElementStyle& style = *static_cast<TStubStyledNode*>(node)->BaseStyle();
        return std::to_string(style.MarginLeft().GetPx()) + "," + std::to_string(style.MarginRight().GetPx()) + "," +
               std::to_string(style.MarginTop().GetPx()) + "," + std::to_string(style.MarginBottom().GetPx());
      }
    // An unknown id gives a string that no expectation contains, so the test fails with a readable
    // value.
    return std::string("none");
  };
  EXPECT_EQ(styled(u"a"), "1.000000,0.000000,3.000000,0.000000");
  THtChildNodeList& children = *root->Find(u"div")->ChildNodeList();
  // After the swap a is second and last: it loses the left margin of 1 and gains 2 on the right
  // and 4 at the bottom. It is still empty and keeps the 3 on top.
  children.Exchange(0, 1);
  EXPECT_EQ(styled(u"a"), "0.000000,2.000000,3.000000,4.000000");
  EXPECT_EQ(styled(u"b"), "1.000000,0.000000,0.000000,0.000000");
  // The text moves from b into a: neither child count of the div changes.
  auto* a = static_cast<TStubStyledNode*>(children[1]);
  auto* b = static_cast<TStubStyledNode*>(children[0]);
  // Extract hands the text node over to the caller, who has to keep it alive until another list
  // takes it.
  std::unique_ptr<THtNode> text = b->ChildNodeList()->Extract(0);
  // The list receives the node first and the parent is set on what Add returns, since the
  // unique_ptr has been moved from by then.
  a->GetNodes().Add(std::move(text))->SetParent(a);
  // With the text inside, a no longer matches :empty and its top margin falls from 3 to 0, while b
  // takes the 3 over.
  EXPECT_EQ(styled(u"a"), "0.000000,2.000000,0.000000,4.000000");
  EXPECT_EQ(styled(u"b"), "1.000000,0.000000,3.000000,0.000000");
}

// Values handed to painting stay within the engine's caps.
TEST(StyledTree, PaintedValuesAreClamped)
{
  struct TCase {
    StringView Style;
    // A plain function pointer is enough because none of the reader lambdas below captures
    // anything.
    float (*Read)(const TBaseElementStyle&);
    float Expected;
  };
  // The count is turned into a float so that whole numbers and pixel values fit the same table.
  const auto columns = [](const TBaseElementStyle& s) { return static_cast<float>(s.ColumnCount()); };
  const auto fontSize = [](const TBaseElementStyle& s) { return s.IntFontSize; };
  const auto border = [](const TBaseElementStyle& s) { return s.BorderWidthPx(0); };
  // Reads a border through the other getter, which returns a measure instead of pixels. Both have
  // to respect the same cap.
  const auto borderMeasure = [](const TBaseElementStyle& s) { return s.BorderWidth(3).GetPx(); };
  const auto outline = [](const TBaseElementStyle& s) { return s.OutlineWidthPx(); };
  const auto blur = [](const TBaseElementStyle& s) {
    TElementShadow shadow;
    s.BoxShadow(shadow);
    return shadow.Blur.GetPx();
  };
  // The first count does not fit into 32 bits and must still end at the cap. Values that are too
  // low are raised instead: -5 columns become 1, a border of -4px becomes 0. Ordinary values such
  // as 3 columns or 20px pass unchanged.
  const TCase kCases[] = {
      {u"column-count: 99999999999", columns, kMaxColumnCount},
      {u"column-count: -5", columns, 1},
      {u"column-count: 3", columns, 3},
      {u"font-size: 1e9px", fontSize, kMaxFontSizePx},
      {u"font-size: 20px", fontSize, 20},
      {u"border: 1e9px solid red", border, kMaxLineWidthPx},
      {u"border: 1e9px solid red", borderMeasure, kMaxLineWidthPx},
      {u"border: -4px solid red", border, 0},
      {u"outline: 1e9px solid red", outline, kMaxLineWidthPx},
      {u"box-shadow: 1px 1px 1e9px red", blur, kMaxBlurPx},
      {u"box-shadow: 1px 1px 4px red", blur, 4},
  };
  for (const TCase& c : kCases) {
    // The view is made into a String first, because a string view cannot be joined to a literal
    // with the plus operator.
    auto root = ParseStyled(u"<div style=\"" + String(c.Style) + u"\">x</div>");
    StyleTree(*root);
    EXPECT_FLOAT_EQ(c.Read(*root->Find(u"div")->BaseStyle()), c.Expected) << qvx::StringToUtf8(c.Style);
  }
}

// Documents of two threads style trees from the same cached sheets (document
// text and inline styles) at different widths; each gets its own cascade.
// Run under scripts/tsan as well.
TEST(StyledTree, ThreadsShareCachedSheets)
{
  // The breakpoint lies between the two widths used below: at 360 the media rule applies and the
  // text is red, at 1200 only the blue rule is left.
  const StringView css = u"p {color:blue} @media (max-width: 600px) {p {color:red}} .a {margin:1px}";
  const auto styleMany = [&](float width, std::uint32_t expected, bool& allRight) {
    for (int round = 0; round < 20; ++round) {
      auto root = ParseStyled(u"<div style=\"padding:2px\"><p class=a style=\"margin:3px\">x</p></div>");
      TCSSStyleSheet sheet;
      sheet.Assign(*StyleSheetCache().DocumentSheet(css));
      // The media test runs on the sheet local to this round, after it was filled from the cached
      // one. The two threads need opposite results for the same rule.
      sheet.TestMediaSets(cmScreen, static_cast<std::int64_t>(width), static_cast<std::int64_t>(width));
      StyleTree(*root, &sheet);
      // A lookup that leaves this 0 untouched counts as a failure, as neither thread expects 0.
      std::uint32_t color = 0;
      root->Find(u"p")->BaseStyle()->GetColorProp(cspColor, color, false, true);
      allRight = allRight && color == expected;
    }
  };
  bool phoneRight = true;
  bool desktopRight = true;
  {
    // A jthread copies its arguments, so the result flag needs std::ref to reach the variable
    // outside. Each thread writes only its own flag, and both threads are joined at the end of the
    // block, before the flags are read.
    std::jthread phone(styleMany, 360.0f, 0xFFFF0000u, std::ref(phoneRight));
    std::jthread desktop(styleMany, 1200.0f, 0xFF0000FFu, std::ref(desktopRight));
  }
  EXPECT_TRUE(phoneRight);
  EXPECT_TRUE(desktopRight);
}

}  // namespace
}  // namespace html
