#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// A parsed document numbered in document order, with lookups by tag and id.
class TreeEdit : public ::testing::Test {
protected:
  std::unique_ptr<THtDocument> Document;

  void Load(StringView html, StringView css = {})
  {
    Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
    Document->ParseStyles(css);
    Document->Parse(html, heUTF16, 0);
    Document->RecalcIndexes();
  }

  TElement& Find(StringView tag) const { return *static_cast<TElement*>(Document->FindNode(tag)); }
  TElement& ById(StringView id) const { return *static_cast<TElement*>(Document->FindNodebyAttr({}, u"id", id)); }
  std::unique_ptr<TElement> New(StringView tag) const { return Document->CreateElement(tag); }

  // The tags of the node's children, blank-separated; text children as "#".
  static std::string ChildTags(TElement& node)
  {
    std::string tags;
    for (const THtNode* child : node.GetNodes())
      tags += (tags.empty() ? "" : " ") + (child->Tag().empty() ? std::string("#") : qvx::StringToUtf8(child->Tag()));
    return tags;
  }

  // Every element's index is above the one before it in document order.
  ::testing::AssertionResult InOrder() const
  {
    const TElement* previous = Document.get();
    for (const THtNode* node = Document->NextNode(); node; node = node->NextNode()) {
      const auto* element = static_cast<const TElement*>(node);
      if (!(previous->Index < element->Index))
        return ::testing::AssertionFailure()
               << "<" << qvx::StringToUtf8(previous->Tag()) << "> " << previous->Index << " then <"
               << qvx::StringToUtf8(element->Tag()) << "> " << element->Index;
      previous = element;
    }
    return ::testing::AssertionSuccess();
  }
};

const char16_t* const kPage =
    u"<div id=d><p id=a>a</p><ul id=u><li id=x>x</li><li id=y>y</li></ul><p id=b>b</p></div><p id=c>c</p>";

TEST_F(TreeEdit, ThousandElementsInsertedAtOnePlaceStayInDocumentOrder)
{
  struct TCase {
    const char* Name;
    std::function<void(TElement& List, std::unique_ptr<TElement> E)> Insert;
  };
  const TCase cases[] = {
      {"in front of the children", [](TElement& list, auto e) { list.InsertAfter(nullptr, std::move(e)); }},
      {"before the last child",
       [](TElement& list, auto e) { list.InsertBefore(*list.ChildAt(list.Count() - 1), std::move(e)); }},
      {"after the first child", [](TElement& list, auto e) { list.InsertAfter(list.ChildAt(0), std::move(e)); }},
      {"at the end of the list", [](TElement& list, auto e) { list.Add(std::move(e)); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Load(kPage);
    TElement& list = ById(u"u");
    for (int i = 0; i < 1000; ++i) {
      c.Insert(list, New(u"li"));
      ASSERT_TRUE(InOrder()) << "after " << i + 1;
    }
    EXPECT_EQ(list.Count(), 1002);
  }
}

TEST_F(TreeEdit, InsertAfterNothingMakesTheFirstChildBetweenParentAndFormerFirst)
{
  Load(kPage);
  TElement& list = ById(u"u");
  TElement& x = ById(u"x");
  TElement& e = list.InsertAfter(nullptr, New(u"li"));
  EXPECT_EQ(list.ChildAt(0), &e);
  EXPECT_EQ(e.THtNode::Parent(), &list);
  EXPECT_EQ(e.Document, Document.get());
  EXPECT_GT(e.Index, list.Index);
  EXPECT_LT(e.Index, x.Index);
}

TEST_F(TreeEdit, AfterTheLastElementComesTheNextWholeNumber)
{
  Load(kPage);
  const THtNode* last = Document->Last();
  const double lastIndex = static_cast<const TElement*>(last)->Index;
  TElement& c = ById(u"c");
  TElement& e = c.InsertAfter(c.ChildAt(0), New(u"b"));  // after c's text
  EXPECT_EQ(e.Index, lastIndex + 1);
}

TEST_F(TreeEdit, AnElementGoesAfterTheWholeSubtreeOfItsReference)
{
  // The element after a list follows the list's items, not the list alone.
  Load(kPage);
  TElement& e = ById(u"d").InsertAfter(&ById(u"u"), New(u"hr"));
  EXPECT_EQ(ChildTags(ById(u"d")), "p ul hr p");
  EXPECT_GT(e.Index, ById(u"y").ChildAt(0)->Index);
  EXPECT_LT(e.Index, ById(u"b").Index);
  EXPECT_TRUE(InOrder());
}

TEST_F(TreeEdit, AddAppendsAfterTheLastDescendant)
{
  Load(kPage);
  TElement& list = ById(u"u");
  TElement& e = list.Add(New(u"li"));
  EXPECT_EQ(list.ChildAt(2), &e);
  EXPECT_TRUE(InOrder());
}

TEST_F(TreeEdit, AMovedElementLeavesItsParentAndItsSubtreeFollowsIt)
{
  Load(kPage);
  TElement& list = ById(u"u");
  ById(u"c").InsertBefore(*ById(u"c").ChildAt(0), list);
  EXPECT_EQ(ChildTags(ById(u"d")), "p p");
  EXPECT_EQ(ChildTags(ById(u"c")), "ul #");
  EXPECT_EQ(list.THtNode::Parent(), &ById(u"c"));
  EXPECT_TRUE(InOrder());

  // Within one parent: the list goes behind its own text.
  ById(u"c").Add(list);
  EXPECT_EQ(ChildTags(ById(u"c")), "# ul");
  EXPECT_TRUE(InOrder());
}

TEST_F(TreeEdit, AReferenceOfAnotherParentRaisesAndNothingMoves)
{
  Load(kPage);
  TElement& list = ById(u"u");
  TElement& a = ById(u"a");
  EXPECT_THROW(
      try { list.InsertBefore(a, ById(u"b")); } catch (const qvx::EListError& e) {
        EXPECT_EQ(e.Message(), u"Element not found");
        throw;
      },
      qvx::EListError);
  EXPECT_THROW(list.InsertAfter(&a, New(u"li")), qvx::EListError);
  EXPECT_EQ(ChildTags(ById(u"d")), "p ul p");
  EXPECT_EQ(ChildTags(list), "li li");
}

TEST_F(TreeEdit, AnElementCannotMoveIntoItsOwnSubtree)
{
  Load(kPage);
  EXPECT_THROW(ById(u"x").Add(ById(u"u")), qvx::EAssertionFailed);
  EXPECT_THROW(ById(u"u").Add(ById(u"u")), qvx::EAssertionFailed);
  EXPECT_EQ(ChildTags(ById(u"d")), "p ul p");
}

TEST_F(TreeEdit, InsertHTMLPutsTheFragmentInFrontOfTheChildren)
{
  Load(kPage);
  TElement& div = ById(u"d");
  EXPECT_EQ(div.InsertHTML(u""), nullptr);
  EXPECT_EQ(ChildTags(div), "p ul p");

  THtNode* first = div.InsertHTML(u"<b>1</b><i>2</i>");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Tag(), u"b");
  EXPECT_EQ(ChildTags(div), "b i p ul p");
  EXPECT_TRUE(InOrder());
  EXPECT_TRUE(static_cast<TElement*>(first)->StyleCalculated());
}

TEST_F(TreeEdit, AddHTMLAppendsInOrderAndRestyles)
{
  Load(kPage);
  TElement& div = ById(u"d");
  THtNode* first = div.AddHTML(u"<b>1</b><i>2</i>");
  EXPECT_EQ(first->Tag(), u"b");
  EXPECT_EQ(ChildTags(div), "p ul p b i");
  EXPECT_TRUE(InOrder());
  EXPECT_TRUE(static_cast<TElement*>(first)->StyleCalculated());
}

TEST_F(TreeEdit, AddChildTakesItsPlaceAndTheParentsInheritedValues)
{
  Load(u"<div id=d style=\"white-space:pre\"><p>a</p></div><p>b</p>");
  TElement& div = ById(u"d");
  ASSERT_TRUE(div.StyleCalculated());
  auto* child = static_cast<TElement*>(div.AddChild(div.GetElementClass(u"span", nullptr)));
  EXPECT_EQ(child->Document, Document.get());
  ASSERT_EQ(div.BaseStyle()->WhiteSpace, wsPre);
  EXPECT_EQ(child->BaseStyle()->WhiteSpace, wsPre);
  EXPECT_EQ(child->ContainerNode(), &div);
  EXPECT_TRUE(InOrder());
}

TEST_F(TreeEdit, ReplacingContentMarksTheDocument)
{
  struct TCase {
    const char* Name;
    std::function<void(TElement&)> Change;
    bool Reindex;
  };
  const TCase cases[] = {
      {"inner HTML", [](TElement& e) { e.SetInnerHTML(u"<b>n</b>"); }, true},
      {"outer HTML", [](TElement& e) { e.SetOuterHTML(u"<span>n</span>"); }, true},
      {"inner text", [](TElement& e) { e.SetInnerText(u"n"); }, false},
      {"inner text in place of elements",
       [](TElement& e) {
         e.SetInnerHTML(u"<b>n</b>");
         e.SetInnerText(u"n");
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Load(kPage);
    Document->NeedRecalc = Document->NeedRepaint = Document->NeedReindex = false;
    c.Change(ById(u"a"));
    EXPECT_TRUE(Document->NeedRecalc);
    EXPECT_TRUE(Document->NeedRepaint);
    EXPECT_EQ(Document->NeedReindex, c.Reindex);
    EXPECT_TRUE(InOrder());
  }
}

TEST_F(TreeEdit, OuterHTMLEmptiesTheComputedDeclarations)
{
  Load(u"<p style=\"color:red\">a</p>");
  TElement& p = Find(u"p");
  ASSERT_FALSE(p.BaseStyle()->FProps.empty());
  p.SetOuterHTML(u"<p>b</p>");
  EXPECT_TRUE(p.BaseStyle()->FProps.empty());
  EXPECT_TRUE(p.BaseStyle()->PropertySet.none());
  EXPECT_TRUE(p.BaseStyle()->FLastProps.empty());
  EXPECT_FALSE(p.StyleCalculated());
  EXPECT_EQ(p.GetInnerText(), u"b");
}

TEST_F(TreeEdit, RecalcIndexesNumbersTheWholeTreeInDocumentOrder)
{
  Load(kPage);
  ById(u"u").InsertAfter(nullptr, New(u"li"));
  Document->NeedReindex = true;
  Document->RecalcIndexes();
  EXPECT_FALSE(Document->NeedReindex);
  double expected = 0;
  for (const THtNode* node = Document.get(); node; node = node->NextNode())
    EXPECT_EQ(static_cast<const TElement*>(node)->Index, expected++);
  EXPECT_EQ(Document->IndexCounter, expected);
}

TEST_F(TreeEdit, StyleChangedReachesTheDocumentWhenActiveOrForced)
{
  struct TCase {
    bool Active, Force, DocumentChanged;
  };
  const TCase cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "active " << c.Active << ", forced " << c.Force);
    Load(kPage);
    TElement& a = ById(u"a");
    TElement& list = ById(u"u");
    ASSERT_TRUE(a.StyleCalculated() && list.StyleCalculated());
    Document->Active = c.Active;
    Document->Changed = false;
    a.StyleChanged(c.Force);
    EXPECT_FALSE(a.StyleCalculated());
    EXPECT_EQ(Document->Changed, c.DocumentChanged);
    EXPECT_EQ(list.StyleCalculated(), !c.DocumentChanged);  // the next sibling
  }
}

TEST_F(TreeEdit, SelfStyleIsReadAgainByTheNextCascade)
{
  Load(u"<p style=\"color:red\">a</p>");
  TElement& p = Find(u"p");
  p.Flags.Include(efSelfStyleProcessed);
  p.SetSelfStyle(u"color:blue");
  EXPECT_FALSE(p.Flags.Has(efSelfStyleProcessed));
  EXPECT_EQ(p.GetSelfStyle(), u"color:blue");
}

TEST_F(TreeEdit, PseudoClassOnTheElementOrItsWholeSubtree)
{
  Load(kPage);
  TElement& list = ById(u"u");
  TElement& item = ById(u"x");
  list.SetPseudoClass(pcHover, true, false);
  EXPECT_TRUE(list.BaseStyle()->CurrentPC.Has(pcHover));
  EXPECT_FALSE(item.BaseStyle()->CurrentPC.Has(pcHover));
  list.SetPseudoClass(pcHover, true, true);
  EXPECT_TRUE(item.BaseStyle()->CurrentPC.Has(pcHover));
  list.SetPseudoClass(pcHover, false, true);
  EXPECT_FALSE(list.BaseStyle()->CurrentPC.Has(pcHover));
  EXPECT_FALSE(item.BaseStyle()->CurrentPC.Has(pcHover));
}

TEST_F(TreeEdit, PseudoElementsComeFromTheDocumentSheet)
{
  Load(u"<a href=x>l</a><p>t</p><i>n</i>", u"a::before{content:'['} p::after{content:']'}");
  struct TCase {
    const char16_t* Tag;
    TCSSPseudoClass Expected;
  };
  for (const TCase c : {TCase{u"a", pcBefore}, TCase{u"p", pcAfter}}) {
    TElement& e = Find(c.Tag);
    e.PseudoElements = {};
    e.CalcPseudoClasses();
    EXPECT_TRUE(e.PseudoElements.Has(c.Expected)) << qvx::StringToUtf8(c.Tag);
  }
  TElement& i = Find(u"i");
  i.PseudoElements.Include(pcBefore);
  i.CalcPseudoClasses();
  EXPECT_TRUE(i.PseudoElements.Empty());
}

TEST_F(TreeEdit, ContainerChangedBindsTheStyleAndCachesTheFontSize)
{
  Load(u"<p style=\"font-size:20px\">a</p>");
  TElement& p = Find(u"p");
  p.BaseStyle()->FElement = nullptr;
  p.BaseStyle()->IntFontSize = 0;
  p.ContainerChanged();
  EXPECT_EQ(p.BaseStyle()->FElement, &p);
  EXPECT_FLOAT_EQ(p.BaseStyle()->IntFontSize, 20);
}

TEST_F(TreeEdit, CommonParentOfSiblingsAndOfAnElementAndItsChild)
{
  Load(kPage);
  EXPECT_EQ(ById(u"x").CommonParentWith(ById(u"y")), &ById(u"u"));
  EXPECT_EQ(ById(u"u").CommonParentWith(ById(u"x")), &ById(u"d"));
  EXPECT_EQ(ById(u"x").CommonParentWith(ById(u"c")), Document->BodyElement);
  EXPECT_EQ(Document->CommonParentWith(ById(u"x")), nullptr);
}

}  // namespace
}  // namespace html
