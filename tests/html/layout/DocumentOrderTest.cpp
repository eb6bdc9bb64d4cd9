#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Common/xUnicode.h"
#include "html/layout/htDocumentOrder.h"
#include "support/Linearity.h"
#include "support/StyledNodeStub.h"

using namespace html;
using qvx::testing::TStubStyledNode;

namespace {

// A tree of stub nodes numbered as a renumbering leaves it: whole numbers in
// document order, and a counter that goes on from there.
class DocumentOrder : public ::testing::Test {
protected:
  std::unique_ptr<TStubStyledNode> Root;
  double Counter = 0;

  void Build(StringView html)
  {
    Root = qvx::testing::ParseStyled(html);
    Counter = 0;
    for (THtNode* node = Root.get(); node; node = node->NextNode()) Styled(node).Index = Counter++;
  }

  TWholeIndexSource Source()
  {
    return [this] { return Counter++; };
  }

  static TStubStyledNode& Styled(THtNode* node) { return static_cast<TStubStyledNode&>(*node); }
  TStubStyledNode& Find(StringView tag) const { return *Root->Find(tag); }

  // Puts a new element at Position of Parent's children and numbers it.
  TStubStyledNode& InsertNew(THtNode& Parent, int Position)
  {
    auto node = std::make_unique<TStubStyledNode>();
    node->SetTag(u"i");
    TStubStyledNode& placed = *node;
    Parent.GetNodes().Insert(Position, std::move(node));
    placed.SetParent(&Parent);
    PlaceInDocumentOrder(placed, placed, Source());
    return placed;
  }

  // Every index is above the one before it in document order.
  ::testing::AssertionResult InOrder() const
  {
    const THtNode* previous = Root.get();
    for (const THtNode* node = Root->NextNode(); node; node = node->NextNode()) {
      const double a = static_cast<const TStubStyledNode*>(previous)->Index;
      const double b = static_cast<const TStubStyledNode*>(node)->Index;
      if (!(a < b))
        return ::testing::AssertionFailure() << "<" << qvx::StringToUtf8(previous->Tag()) << "> " << a << " then <"
                                             << qvx::StringToUtf8(node->Tag()) << "> " << b;
      previous = node;
    }
    return ::testing::AssertionSuccess();
  }
};

const char16_t* const kPage = u"<div><p>a</p><ul><li>x</li><li>y</li></ul><p>b</p></div><p>c</p>";

TEST_F(DocumentOrder, ThousandInsertionsAtOnePlaceStayInOrder)
{
  // Where each new element goes: (tree, the element that stays put).
  struct TCase {
    const char* Name;
    std::function<int(THtNode& Target)> Position;  // in Target's children
  };
  const TCase cases[] = {
      {"always first child", [](THtNode&) { return 0; }},
      {"always last child", [](THtNode& target) { return target.Count(); }},
      {"always second child", [](THtNode&) { return 1; }},
      {"always before the last child", [](THtNode& target) { return target.Count() - 1; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Build(kPage);
    THtNode& target = Find(u"ul");
    for (int i = 0; i < 1000; ++i) {
      InsertNew(target, c.Position(target));
      ASSERT_TRUE(InOrder()) << "after " << i + 1;
    }
    EXPECT_EQ(target.Count(), 1002);
  }
}

TEST_F(DocumentOrder, OneElementTakesTheMidpointRoundedHalfToEven)
{
  struct TCase {
    double Before, After, Expected;
  };
  const TCase cases[] = {
      {1, 2, 1.5},
      {1.0001, 1.0004, 1.0002},  // 1.00025 rounds to the even step
      {1.0002, 1.0005, 1.0004},  // 1.00035 likewise
      {3, 3.0002, 3.0001},
  };
  for (const TCase& c : cases) {
    Build(u"<p>a</p><p>b</p>");
    TStubStyledNode& a = *Root->Find(u"p");
    TStubStyledNode& b = Styled(Root->GetNode(1));
    a.Index = c.Before;
    Styled(a.GetNode(0)).Index = c.Before;  // the text inside a
    b.Index = c.After;
    EXPECT_DOUBLE_EQ(InsertNew(*Root, 1).Index, c.Expected) << c.Before << " .. " << c.After;
  }
}

TEST_F(DocumentOrder, AMovedSubtreeIsNumberedWhole)
{
  Build(kPage);
  THtNode& ul = Find(u"ul");
  THtNode& div = Find(u"div");
  // The list moves behind the last paragraph of the div: its items must
  // follow the paragraph, not keep their numbers from before it.
  std::unique_ptr<THtNode> moved = div.GetNodes().Extract(&ul);
  div.AddNode(std::move(moved));
  PlaceInDocumentOrder(ul, ul, Source());
  EXPECT_TRUE(InOrder());
}

TEST_F(DocumentOrder, AtTheEndNewWholeNumbersFollow)
{
  Build(u"<p>a</p>");
  const double next = Counter;
  EXPECT_EQ(InsertNew(*Root, Root->Count()).Index, next);

  // Without a counter the index counts on from the element before.
  auto node = std::make_unique<TStubStyledNode>();
  TStubStyledNode& last = *node;
  Root->AddNode(std::move(node));
  PlaceInDocumentOrder(last, last, nullptr);
  EXPECT_EQ(last.Index, next + 1);
}

TEST_F(DocumentOrder, InsertionsAtOnePlaceCostLinearTime)
{
  // n elements in a document of 2n paragraphs, each appended to the list in
  // the middle (so that the child list's own cost, an array, stays out of the
  // measure). Renumbering the whole document whenever the gap runs out grows
  // with the square of n.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [this](int n) {
        String page;
        for (int i = 0; i < n; ++i) page += u"<p>a</p>";
        Build(page + u"<ul><li>x</li></ul>" + page);
        THtNode& target = Find(u"ul");
        for (int i = 0; i < n; ++i) InsertNew(target, target.Count());
      },
      1000));
}

}  // namespace
