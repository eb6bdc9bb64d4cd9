#include <gtest/gtest.h>

#include <limits>

#include "Common/xUnicode.h"
#include "html/css/htStyledNode.h"
#include "support/StyledNodeStub.h"

namespace html {
namespace {

using qvx::testing::ParseStyled;
using qvx::testing::TStubStyledNode;

TEST(StyledNode, PresentationalAttributesBecomeTheVirtualStyle)
{
  struct TCase {
    StringView Html;
    StringView Tag;
    StringView Virtual;
  };
  const TCase cases[] = {
      {u"<font size=\"7\">t</font>", u"font", u"font-size:48px;"},
      {u"<font size=\"+1\">t</font>", u"font", u"font-size:18px;"},
      {u"<font size=\"-1\">t</font>", u"font", u"font-size:13px;"},
      {u"<font size=\"-5\">t</font>", u"font", u"font-size:10px;"},
      {u"<font size=\"+6\">t</font>", u"font", u"font-size:48px;"},
      {u"<p align=\"Center\">t</p>", u"p", u"text-align:xcenter;"},
      {u"<table align=\"center\"></table>", u"table", u""},
      {u"<textarea wrap=\"soft\"></textarea>", u"textarea", u"white-space:pre-wrap;"},
      {u"<textarea wrap=\"hard\"></textarea>", u"textarea", u""},
      {u"<td valign=\"Top\" nowrap>t</td>", u"td", u"vertical-align:top;white-space:nowrap;"},
      {u"<td valign=\"nowhere\">t</td>", u"td", u""},
      {u"<div dir=\"RTL\" bgcolor=\"#fff\">t</div>", u"div", u"direction:rtl;background-color:#fff;"},
      {u"<font face=\"Times New Roman\">t</font>", u"font", u"font-family:'Times New Roman';"},
      {u"<body topmargin=\"4\" text=\"red\">t</body>", u"body", u"margin-top:4px;color:red;"},
      {u"<p topmargin=\"4\">t</p>", u"p", u""},
  };
  for (const TCase& c : cases) {
    auto root = ParseStyled(c.Html);
    TStubStyledNode* node = root->Find(String(c.Tag));
    ASSERT_NE(node, nullptr) << qvx::StringToUtf8(c.Html);
    // Attributes are applied in name order (the attribute list is sorted).
    String expected(c.Virtual);
    EXPECT_EQ(node->VirtualSelfStyle().size(), expected.size()) << qvx::StringToUtf8(c.Html);
    for (std::size_t start = 0; start < expected.size();) {
      const std::size_t end = expected.find(u';', start) + 1;
      EXPECT_NE(node->VirtualSelfStyle().find(expected.substr(start, end - start)), String::npos)
          << qvx::StringToUtf8(c.Html) << " has " << qvx::StringToUtf8(node->VirtualSelfStyle());
      start = end;
    }
  }
}

TEST(StyledNode, ColourTagsBecomeColouredSpans)
{
  auto root = ParseStyled(u"<p><c:blue>t</c:blue></p>");
  ASSERT_EQ(root->Find(u"c:blue"), nullptr);
  TStubStyledNode* span = root->Find(u"span");
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->VirtualSelfStyle(), u"color:blue;");
}

TEST(StyledNode, NestedDocumentsAreRenamed)
{
  auto root = ParseStyled(u"<html><body><p>a</p><html><body>b</body></html></body></html>");
  TStubStyledNode* outer = root->Find(u"body");
  ASSERT_NE(outer, nullptr);
  EXPECT_NE(outer->Find(u"xhtml"), nullptr);
  EXPECT_NE(outer->Find(u"xbody"), nullptr);
}

TEST(StyledNode, VirtualStyleKeepsOneDeclarationPerProperty)
{
  auto root = ParseStyled(u"<p>t</p>");
  TStubStyledNode* p = root->Find(u"p");
  p->Flags.Include(efStyleCalculated);
  p->AddVirtualCSS2(u"color", u"red");
  EXPECT_FALSE(p->Flags.Has(efStyleCalculated));
  p->AddVirtualCSS2(u"color", u"blue");
  EXPECT_EQ(p->VirtualSelfStyle(), u"color:blue;");
  p->AddVirtualCSS(u"width:10px;color:green");
  EXPECT_EQ(p->VirtualSelfStyle(), u"width:10px;color:green;");

  p->Flags.Include(efStyleCalculated);
  p->AddVirtualCSS(u"");
  p->AddVirtualCSS2(u"color", u"  ");
  EXPECT_TRUE(p->Flags.Has(efStyleCalculated));
  EXPECT_EQ(p->VirtualSelfStyle(), u"width:10px;color:green;");
}

TEST(StyledNode, OwnStyleSheetFromAttributeVirtualStyleAndAddedCSS)
{
  auto root = ParseStyled(u"<p style=\"color:red\" width=\"5\">t</p>");
  TStubStyledNode* p = root->Find(u"p");
  p->AddCSS(u"margin-left:3px", true, 0);
  ASSERT_NE(p->SelfStyleSheet, nullptr);
  EXPECT_TRUE(p->Flags.Has(efSelfStyleProcessed));
  EXPECT_FALSE(p->SelfStyleSheet->ValuebyName(u"color").empty());
  EXPECT_FALSE(p->SelfStyleSheet->ValuebyName(u"width").empty());
  EXPECT_FALSE(p->SelfStyleSheet->ValuebyName(u"margin-left").empty());
  EXPECT_NE(p->GetSelfStyle().find(u"margin-left"), String::npos);
  // The width attribute's declaration stays the attribute's.
  EXPECT_EQ(p->GetSelfStyle().find(u"width"), String::npos);

  p->ClearCSS(u"color", true);
  EXPECT_TRUE(p->SelfStyleSheet->ValuebyName(u"color").empty());
  EXPECT_EQ(p->GetSelfStyle().find(u"color"), String::npos);
  p->ClearCSS(u"margin-left", true);
  EXPECT_FALSE(p->HasAttribute(u"style"));

  p->FreeSelfStyleSheet();
  EXPECT_EQ(p->SelfStyleSheet, nullptr);
  EXPECT_FALSE(p->Flags.Has(efSelfStyleProcessed));
}

TEST(StyledNode, ClearedVirtualDeclarationStaysAwayWhenTheOwnSheetIsRebuilt)
{
  auto root = ParseStyled(u"<p width=\"5\" height=\"6\">t</p>");
  TStubStyledNode* p = root->Find(u"p");
  p->ClearVirtualCSS(u"width");
  p->ClearVirtualCSS(u"color");
  p->FreeSelfStyleSheet();
  ASSERT_NE(p->CurrentSelfStyleSheet(false), nullptr);
  EXPECT_TRUE(p->SelfStyleSheet->ValuebyName(u"width").empty());
  EXPECT_FALSE(p->SelfStyleSheet->ValuebyName(u"height").empty());
}

TEST(StyledNode, SharedOwnSheetIsCopiedBeforeAChange)
{
  auto root = ParseStyled(u"<p style=\"color:red\">a</p><p style=\"color:red\">b</p>");
  auto* first = static_cast<TStubStyledNode*>(root->GetNode(0));
  auto* second = static_cast<TStubStyledNode*>(root->GetNode(1));
  first->AddCSS(u"width:1px", false, 0);
  second->SelfStyleSheet = first->SelfStyleSheet;
  second->AddCSS(u"height:2px", false, 0);
  EXPECT_NE(first->SelfStyleSheet, second->SelfStyleSheet);
  EXPECT_TRUE(first->SelfStyleSheet->ValuebyName(u"height").empty());
  EXPECT_FALSE(second->SelfStyleSheet->ValuebyName(u"height").empty());
}

TEST(StyledNode, Classes)
{
  auto root = ParseStyled(u"<p>t</p><div class=\"A b  c\">u</div>");
  TStubStyledNode* p = root->Find(u"p");
  p->AddClass(u"a");
  EXPECT_EQ(p->GetStyleClass(), u" a");
  p->AddClass(u"a");
  EXPECT_EQ(p->GetStyleClass(), u" a");
  EXPECT_TRUE(p->HasClass(u"a"));
  EXPECT_FALSE(p->HasClass(u"A"));

  TStubStyledNode* div = root->Find(u"div");
  ASSERT_EQ(div->ClassHashes().size(), 3u);
  EXPECT_TRUE(div->HasClass(u"a"));
  EXPECT_FALSE(div->HasClass(u"A"));
  EXPECT_TRUE(div->Flags.Has(efMultiClass));
  div->RemoveClass(u"B");
  EXPECT_EQ(div->GetStyleClass(), u"A c");
  EXPECT_FALSE(div->HasClass(u"b"));
  div->RemoveClass(u"zz");
  EXPECT_EQ(div->GetStyleClass(), u"A c");
  div->SetStyleClass(u"single");
  EXPECT_FALSE(div->Flags.Has(efMultiClass));
  ASSERT_EQ(div->ClassHashes().size(), 1u);
  EXPECT_EQ(div->ClassHashes()[0].Name, u"single");
}

TEST(StyledNode, MatchingPositionsSkipTextAndComments)
{
  auto root = ParseStyled(u"<ul><!-- c --><li>a</li> <li>b</li><p>c</p></ul>");
  TStubStyledNode* ul = root->Find(u"ul");
  std::vector<const ICSSElement*> elements;
  for (THtNode* child : *ul->ChildNodeList())
    if (child->IsElement() && child->Tag() != u"!")
      elements.push_back(&static_cast<TStubStyledNode*>(child)->CSSElement());
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0]->ChildIndex(), 0);
  EXPECT_EQ(elements[1]->ChildIndex(), 1);
  EXPECT_EQ(elements[1]->TagIndex(), 1);
  EXPECT_EQ(elements[2]->TagIndex(), 0);
  EXPECT_TRUE(elements[0]->CurrentPC().Has(pcFirstChild));
  EXPECT_TRUE(elements[1]->CurrentPC().Has(pcLastOfType));
  EXPECT_TRUE(elements[2]->CurrentPC().Has(pcLastChild));
  EXPECT_TRUE(elements[2]->CurrentPC().Has(pcOnlyOfType));
  EXPECT_EQ(elements[1]->PreviousElement(), elements[0]);
  EXPECT_EQ(elements[0]->Parent(), &ul->CSSElement());
}

TEST(StyledNode, CountersAndListMarkers)
{
  auto root = ParseStyled(u"<div><p>a</p><section><p>b</p></section></div>");
  auto* first = root->Find(u"p");
  auto* inner = root->Find(u"section")->Find(u"p");
  first->SetCounter(u"x", 4);
  EXPECT_TRUE(first->Flags.Has(efHasCounters));
  inner->IncrementCounter(u"x");
  EXPECT_EQ(first->Counters[0].Value, 5);
  inner->IncrementCounter(u"none");
  EXPECT_TRUE(inner->Counters.empty());
  first->SetCounter(u"x", std::numeric_limits<std::int32_t>::max());
  inner->IncrementCounter(u"x");
  EXPECT_EQ(first->Counters[0].Value, std::numeric_limits<std::int32_t>::max());

  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstUpperRoman, 7), u"VII");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerRoman, 1994), u"mcmxciv");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerAlpha, 2), u"b");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerAlpha, 26), u"z");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerAlpha, 27), u"aa");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstUpperAlpha, 28), u"AB");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerLatin, 703), u"aaa");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstUpperAlpha, 0), u"0");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstUpperLatin, 3), u"C");
  // Beyond their ranges markers are decimal: no marker of millions of letters.
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstUpperRoman, 3999), u"MMMCMXCIX");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstUpperRoman, 4000), u"4000");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerRoman, 2000000000), u"2000000000");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerRoman, 0), u"0");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerRoman, -3), u"-3");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerAlpha, 475254), u"zzzz");
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstLowerAlpha, 475255), u"475255");
  // Start plus index, and counters, stop at the ends of the range.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(TStyledHTMLNode::ListItemNumber(kMax, 5), kMax);
  EXPECT_EQ(TStyledHTMLNode::ListItemNumber(-5, 2), -3);
  EXPECT_EQ(TStyledHTMLNode::FormatCounter(lstDecimal, 12), u"12");
}

TEST(StyledNode, SetFlagAlongAncestorsAndSubtree)
{
  auto root = ParseStyled(u"<div><p><b>a</b></p></div>");
  auto* div = root->Find(u"div");
  auto* p = root->Find(u"p");
  auto* b = root->Find(u"b");
  b->SetFlag(efDrawn, true, true, false);
  EXPECT_TRUE(p->Flags.Has(efDrawn));
  EXPECT_TRUE(div->Flags.Has(efDrawn));
  div->SetFlag(efDrawn, false, false, true);
  EXPECT_FALSE(b->Flags.Has(efDrawn));

  // An already complete subtree is not walked again.
  p->Flags.Include(efCompletelyDrawn);
  div->SetFlag(efCompletelyDrawn, true, false, true);
  EXPECT_FALSE(b->Flags.Has(efCompletelyDrawn));
}

TEST(StyledNode, QueriesInDocumentOrder)
{
  auto root = ParseStyled(u"<div><p id=\"one\">a</p><span><p>b</p></span><p>c</p></div>");
  for (THtNode* node = root->NextNode(); node; node = node->NextNode())
    static_cast<TStubStyledNode*>(node)->CreateStyle();
  auto* div = root->Find(u"div");
  IHtNodeList all = div->JQuery(u"p", false);
  ASSERT_EQ(all->Count(), 3);
  EXPECT_EQ(all->GetNode(0)->GetAttribute(u"id"), u"one");
  IHtNodeList first = div->GetJQueryList(u"p", true);
  ASSERT_EQ(first->Count(), 1);
  EXPECT_EQ(first->GetNode(0), all->GetNode(0));
  int seen = 0;
  div->JQuery(u"p", [&seen](THtNode*, bool& goOn) { goOn = ++seen < 2; });
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(div->JQuery(u"{{", false)->Count(), 0);
}

TEST(StyledNode, LangAndNonEmptyChildren)
{
  auto root = ParseStyled(u"<div lang=\"de\"><p> <b>x</b> </p></div><i>y</i>");
  auto* p = root->Find(u"p");
  EXPECT_EQ(p->Lang(), u"de");
  EXPECT_EQ(root->Find(u"i")->Lang(), u"en");
  static_cast<TStubStyledNode*>(p->GetNode(0))->Flags.Include(efVisible);
  EXPECT_EQ(p->FirstNonEmptyChild(), root->Find(u"b"));
  EXPECT_EQ(p->LastNonEmptyChild(), root->Find(u"b"));
}

}  // namespace
}  // namespace html
