/*
 * Evaluates path expressions on small parsed trees and compares the matched nodes' text, counts or
 * attribute values. The fixture parses one sample document per test, and most checks go through
 * the list form, the single-value form or the callback form of a query. Separate tests cover sets
 * reached through many nodes, where duplicates and running time matter, and the registry that
 * picks the node class for a tag while parsing.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/dom/htElementClasses.h"
#include "html/dom/htXPath.h"
#include "support/Linearity.h"

using namespace html;

namespace {

// Ends each node's text with a bar, so one string shows the order, the number of matches and any
// empty text among them.
String Texts(const IHtNodeList& list)
{
  String out;
  for (THtNode* node : *list) out += node->TextContent() + u"|";
  return out;
}

class XPath : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The nested divs tell child steps from descendant steps, and the third price is no number so
    // that numeric comparisons meet one.
    FRoot.Parse(u"<body><div><p>1</p><div><p>2</p></div></div><p>3</p>"
                u"<list><item id=a><price>5</price></item><item id=b><price>12</price></item>"
                u"<item id=c><price>abc</price></item></list>"
                u"<x a=1>one</x><x b=2>two</x><x>three</x><a href=h>link</a><a>none</a></body>");
  }
  THtmlNode FRoot;
};

}  // namespace

TEST_F(XPath, DescendantsInDocumentOrder)
{
  EXPECT_EQ(Texts(FRoot.XPath(u"//p")), u"1|2|3|");
  // The second argument stops at the first match. A child step doesn't reach deeper: body/div/p
  // misses the 2, which sits in the inner div.
  EXPECT_EQ(Texts(FRoot.XPath(u"//p", true)), u"1|");
  EXPECT_EQ(Texts(FRoot.XPath(u"body/div/p")), u"1|");
  EXPECT_EQ(Texts(FRoot.XPath(u"body/*/p")), u"1|");
  EXPECT_EQ(FRoot.XPath(u"//P")->Count(), 0);
  EXPECT_EQ(FRoot.XPathValue(u"//div/div/p"), u"2");
  EXPECT_EQ(FRoot.XPathValue(u"/body/p"), u"3");
}

TEST_F(XPath, Predicates)
{
  // Compared as numbers, only 12 exceeds 10; as text, both 5 and abc would too. A side that is no
  // number makes the comparison false, so price>abc matches nothing.
  EXPECT_EQ(FRoot.XPathValue(u"//item[price>10]/@id"), u"b");
  EXPECT_EQ(FRoot.XPath(u"//item[price>abc]")->Count(), 0);
  EXPECT_EQ(FRoot.XPath(u"//item[price>=5]")->Count(), 2);
  // Positions count from zero here, unlike in standard XPath, where the first item is 1.
  EXPECT_EQ(FRoot.XPathValue(u"//item[0]/@id"), u"a");
  EXPECT_EQ(FRoot.XPathValue(u"//item[last()]/@id"), u"c");
  EXPECT_EQ(Texts(FRoot.XPath(u"//x[@a='1' or @b='2']")), u"one|two|");
  EXPECT_EQ(Texts(FRoot.XPath(u"//x[not @a]")), u"two|three|");
  // The word not applies to the single test behind it and needs no parentheses.
  EXPECT_EQ(Texts(FRoot.XPath(u"//x[@a and not @b]")), u"one|");
  EXPECT_EQ(Texts(FRoot.XPath(u"//x[text()='two']")), u"two|");
  EXPECT_EQ(Texts(FRoot.XPath(u"//a[@href]")), u"link|");
  EXPECT_EQ(Texts(FRoot.XPath(u"//item[price]")), u"5|12|abc|");
}

TEST_F(XPath, AttributesParentsAndCurrent)
{
  // The node belongs to the tree and not to the list, so it stays valid after the temporary list
  // is gone, for as long as FRoot keeps its content.
  THtNode* a = FRoot.XPath(u"//a", true)->FirstNode();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->XPathValue(u"@href"), u"h");
  EXPECT_EQ(FRoot.XPath(u"//price/..")->Count(), 3);
  THtNode* price = FRoot.XPath(u"//price", true)->FirstNode();
  EXPECT_EQ(price->XPathValue(u"../@id"), u"a");
  // The third argument is the node that current refers to inside the predicate, so the query finds
  // the item whose id equals that node's id.
  EXPECT_EQ(FRoot.XPath(u"//item[@id=current/@id]", false, FRoot.XPath(u"//item[1]")->FirstNode())->Count(), 1);
  EXPECT_EQ(FRoot.XPathValue(u"//x/text()"), u"one");
}

TEST_F(XPath, CallbackForm)
{
  String seen;
  // The outer div has two children and the inner one has one, so 12 means the inner div was
  // visited first.
  FRoot.XPath(u"//div", [&](THtNode* node, bool&) { seen += qvx::IntToStr(node->Count()); });
  EXPECT_EQ(seen, u"12");  // descendants come before their container
  seen.clear();
  // goOn is a reference, so writing false to it reaches the code that runs the query.
  FRoot.XPath(u"/body/p", [&](THtNode* node, bool& goOn) {
    seen += node->TextContent();
    goOn = false;
  });
  EXPECT_EQ(seen, u"3");
}

namespace {

// Count sibling divs and a paragraph after them.
String SiblingDivs(int Count)
{
  String html = u"<body>";
  for (int i = 0; i < Count; ++i) html += u"<div></div>";
  return html + u"<p>x</p></body>";
}

}  // namespace

TEST(XPathSets, EachStepAnswersEveryNodeOnceInDocumentOrder)
{
  THtmlNode many;
  many.Parse(SiblingDivs(10000));
  // The 10000 divs share one parent, which has to appear once and not once per div, in the list
  // form and in the callback form alike.
  EXPECT_EQ(many.XPath(u"//div/..")->Count(), 1);
  EXPECT_EQ(many.XPath(u"//div/../p")->Count(), 1);
  int visits = 0;
  many.XPath(u"//div/..", [&](THtNode*, bool&) { ++visits; });
  EXPECT_EQ(visits, 1);

  THtmlNode nested;
  nested.Parse(u"<div><div><p>1</p></div><p>2</p></div>");
  EXPECT_EQ(Texts(nested.XPath(u"//div/p")), u"1|2|");
  EXPECT_EQ(Texts(nested.XPath(u"//div//p")), u"1|2|");
  // The first paragraph leads to the inner div, yet the outer one comes first with text 12.
  // Results therefore follow document order and not the order in which parents are found.
  EXPECT_EQ(Texts(nested.XPath(u"//p/..")), u"12|1|");
}

TEST(XPathSets, ParentStepTimeGrowsLinearly)
{
  // Per-child re-evaluation of the parent step made this quadratic.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [](int count) {
        // The tree is built inside the measured function, so parsing has to grow linearly as well.
        THtmlNode root;
        root.Parse(SiblingDivs(count));
        EXPECT_EQ(root.XPath(u"//div/../p")->Count(), 1);
      },
      1250));
}

TEST(ElementClasses, Registry)
{
  struct TCell : THtmlNode {
    THtNodeClass NodeClass() const override { return &CreateNodeOf<TCell>; }
  };
  TElementClasses registry;
  // A node class is the address of a factory function, so classes compare as pointers. Before any
  // registration a tag name gives THtmlNode and the empty name, which stands for text, gives null.
  EXPECT_EQ(registry.GetElementClass(u"p"), &CreateNodeOf<THtmlNode>);
  EXPECT_EQ(registry.GetElementClass(u""), nullptr);
  registry.RegisterElementClass(u"TD", &CreateNodeOf<TCell>);
  EXPECT_EQ(registry.GetElementClass(u"td"), &CreateNodeOf<TCell>);
  EXPECT_EQ(registry.GetElementClass(u"Td"), &CreateNodeOf<TCell>);
  // The star replaces the class for tags without an entry of their own, and the empty name sets
  // TextClass.
  registry.RegisterElementClass(u"*", &CreateNodeOf<THtNode>);
  EXPECT_EQ(registry.GetElementClass(u"p"), &CreateNodeOf<THtNode>);
  registry.RegisterElementClass(u"", &CreateNodeOf<THtmlNode>);
  EXPECT_EQ(registry.TextClass, &CreateNodeOf<THtmlNode>);
}

TEST(ElementClasses, TreesAskTheirRootForClasses)
{
  // A root that answers the registry's classes: the parser creates nodes of them.
  struct TCell : THtmlNode {
    THtNodeClass NodeClass() const override { return &CreateNodeOf<TCell>; }
  };
  struct TDocument : THtmlNode {
    TElementClasses Classes;
    // The parser asks the root for the class of each tag, so overriding this one method is enough
    // to bring the registry into play.
    THtNodeClass GetElementClass(StringView Tag, THtNode*) override { return Classes.GetElementClass(Tag); }
  };
  TDocument document;
  document.Classes.RegisterElementClass(u"td", &CreateNodeOf<TCell>);
  // The registry answers null for text until the empty name is registered, and this document
  // contains a text node.
  document.Classes.RegisterElementClass(u"", &CreateNodeOf<THtmlNode>);
  document.Parse(u"<table><td>x</td></table>");
  EXPECT_NE(dynamic_cast<TCell*>(document.FindNode(u"td")), nullptr);
  EXPECT_EQ(dynamic_cast<TCell*>(document.FindNode(u"tr")), nullptr);
}
