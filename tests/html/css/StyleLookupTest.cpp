// Inherited lookups in a deep tree: within a lookup scope each answer is kept
// by the styles the walk passed, so the lookups of every element together read
// each parent link a bounded number of times; a change drops what it touches.
#include <gtest/gtest.h>

#include <bit>
#include <deque>

#include "html/css/htCSSElementStyle.h"
#include "html/css/htStyleLookup.h"
#include "support/StyledStub.h"

namespace html {
namespace {

using qvx::testing::TStyledStub;

// Counts the parent links the lookups read.
class TCountingStub : public TStyledStub {
public:
  TCountingStub(TCountingStub* parent, int& reads) : TStyledStub(parent), FReads(reads) {}
  IStyledElement* ParentElement() const override
  {
    ++FReads;
    return TStyledStub::ParentElement();
  }

private:
  int& FReads;
};

// A chain of Depth elements under a root that declares the spacing and colour.
struct TChain {
  explicit TChain(int Depth)
  {
    Elements.emplace_back(nullptr, Reads);
    Elements.front().Declare(u"word-spacing:2px;line-height:3;color:#ff0000");
    for (int i = 1; i < Depth; ++i) Elements.emplace_back(&Elements.back(), Reads);
  }
  int Reads = 0;
  std::deque<TCountingStub> Elements;
};

// Each element asks its inherited values, top down as a layout does and
// bottom up.
TEST(StyleLookup, EveryElementOfADeepTreeLooksUpInConstantTime)
{
  constexpr int kDepth = 2000;
  for (const bool TopDown : {true, false}) {
    TChain Chain(kDepth);
    const TStyleLookupScope Scope;
    for (int i = 0; i < kDepth; ++i) {
      const TBaseElementStyle& S = Chain.Elements[static_cast<std::size_t>(TopDown ? i : kDepth - 1 - i)].FStyle;
      ASSERT_NE(S.FindProp(cspWordSpacing, true), nullptr);
      TMeasure Height;
      S.LineHeight(Height);
      EXPECT_FLOAT_EQ(Height.FValue, 3);
      EXPECT_EQ(S.TextColor(), 0xFFFF0000u);
    }
    // A few links per element (the walk, the answers kept on the way back,
    // the line height's test for the root), where walking every lookup to
    // the root reads three times Depth squared over two.
    EXPECT_LE(Chain.Reads, 10 * kDepth) << (TopDown ? "top down" : "bottom up");
  }
}

// The answers are kept without a heap block per style: the first scope over
// a tree takes memory a few times as its room doubles, a later one over the
// same tree takes none, however often it looks up.
TEST(StyleLookup, RepeatedLookupsTakeNoNewMemory)
{
  constexpr int kDepth = 2000;
  TChain Chain(kDepth);
  const auto LookUpEveryElement = [&Chain] {
    for (const TCountingStub& E : Chain.Elements) ASSERT_NE(E.FStyle.FindProp(cspWordSpacing, true), nullptr);
  };
  const std::size_t Start = StyleLookupAllocations();
  {
    const TStyleLookupScope Scope;
    LookUpEveryElement();
  }
  const std::size_t AfterFirst = StyleLookupAllocations();
  EXPECT_LE(AfterFirst - Start, static_cast<std::size_t>(std::bit_width(unsigned{kDepth})) + 1);
  {
    const TStyleLookupScope Scope;
    LookUpEveryElement();
    LookUpEveryElement();
  }
  EXPECT_EQ(StyleLookupAllocations(), AfterFirst);
}

TEST(StyleLookup, AChangedStyleDropsTheAnswersThatReadIt)
{
  TChain Chain(6);
  const TStyleLookupScope Scope;
  const TBaseElementStyle& Leaf = Chain.Elements.back().FStyle;
  EXPECT_EQ(Leaf.FindProp(cspWordSpacing, true), Chain.Elements.front().FStyle.GetOwnProp(cspWordSpacing));
  // A declaration between them takes over once the change is told.
  TCountingStub& Middle = Chain.Elements[3];
  Middle.Declare(u"word-spacing:5px");
  StyleLookupsChanged(Middle.FStyle);
  EXPECT_EQ(Leaf.FindProp(cspWordSpacing, true), Middle.FStyle.GetOwnProp(cspWordSpacing));
  // And gives way again when it goes.
  Middle.Declare(u"");
  StyleLookupsChanged(Middle.FStyle);
  EXPECT_EQ(Leaf.FindProp(cspWordSpacing, true), Chain.Elements.front().FStyle.GetOwnProp(cspWordSpacing));
}

// Without a scope nothing is kept: a lookup sees the tree as it is.
TEST(StyleLookup, OutsideAScopeEveryLookupWalks)
{
  TChain Chain(4);
  const TBaseElementStyle& Leaf = Chain.Elements.back().FStyle;
  EXPECT_NE(Leaf.FindProp(cspWordSpacing, true), nullptr);
  Chain.Elements.front().Declare(u"color:red");
  EXPECT_EQ(Leaf.FindProp(cspWordSpacing, true), nullptr);
}

}  // namespace
}  // namespace html
