#include <gtest/gtest.h>

#include <memory>

#include "html/css/htBlockFloats.h"
#include "support/Linearity.h"
#include "support/StyledNodeStub.h"

namespace html {
namespace {

using qvx::testing::ParseStyled;
using qvx::testing::TStubStyledNode;

std::vector<std::tuple<float, float, float>> BandsOf(const TBlockSide& side)
{
  std::vector<std::tuple<float, float, float>> bands;
  for (const TBlockSideRec& band : side.Bands()) bands.emplace_back(band.Top, band.Bottom, band.Extent);
  return bands;
}

using TBands = std::vector<std::tuple<float, float, float>>;

TEST(BlockSide, MergesBandsOnInsertion)
{
  TStubStyledNode a, b;
  TBlockSide side;
  side.Add(&a, 100, 50, 0);
  side.Add(&b, 180, 50, 0);
  EXPECT_EQ(BandsOf(side), (TBands{{0, 50, 180}}));

  TBlockSide lower;
  lower.Add(&a, 100, 50, 0);
  lower.Add(&b, 150, 80, 30);
  EXPECT_EQ(BandsOf(lower), (TBands{{0, 30, 100}, {30, 80, 150}}));
  lower.Add(&a, 200, 60, 40);
  EXPECT_EQ(BandsOf(lower), (TBands{{0, 30, 100}, {30, 40, 150}, {40, 60, 200}, {60, 80, 150}}));

  // A narrower float lower down never lessens the intrusion above it.
  TBlockSide narrower;
  narrower.Add(&a, 150, 50, 0);
  narrower.Add(&b, 100, 80, 30);
  EXPECT_EQ(BandsOf(narrower), (TBands{{0, 50, 150}, {50, 80, 100}}));

  TBlockSide ignored;
  ignored.Add(&a, 100, 10, 10);
  ignored.Add(&a, 0, 10, 0);
  EXPECT_TRUE(ignored.Empty());
  ignored.Add(&a, 50, 20, -5);
  EXPECT_EQ(BandsOf(ignored), (TBands{{0, 20, 50}}));
}

TEST(BlockSide, QueriesAndCopies)
{
  TStubStyledNode a;
  TBlockSide side;
  side.Add(&a, 100, 50, 0);
  side.Add(&a, 60, 120, 80);
  EXPECT_EQ(side.GetExtent(20, 0), 100);
  EXPECT_EQ(side.GetExtent(70, 50), 0);
  EXPECT_EQ(side.GetExtent(100, 40), 100);
  EXPECT_EQ(side.ClearTop(), 120);
  float extent, bottom;
  side.GetLowest(extent, bottom);
  EXPECT_EQ(extent, 100);
  EXPECT_EQ(bottom, 50);

  TBlockSide copy;
  copy.CopyFrom(side, 30, 70);
  EXPECT_EQ(BandsOf(copy), (TBands{{0, 20, 30}}));
}

class BlockFloatsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    root = ParseStyled(u"<div><p>a</p><span>b</span><i>c</i></div>");
    block = root->Find(u"div");
    block->Declare(u"overflow:hidden");
    block->FInnerWidth = 500;
  }

  TStubStyledNode* Float(StringView tag, StringView side, TRectF rect)
  {
    TStubStyledNode* node = block->Find(tag);
    node->Declare(u"float:" + String(side));
    node->OuterRect = rect;
    return node;
  }

  std::unique_ptr<TStubStyledNode> root;
  TStubStyledNode* block = nullptr;
};

TEST_F(BlockFloatsTest, LeftFloatNarrowsTheLinesBesideIt)
{
  TBlockFloats& map = block->FloatMap();
  map.AddFloat(*Float(u"p", u"left", {0, 0, 100, 50}), false);
  float left, right;
  EXPECT_EQ(map.GetLineBounds(left, right, 20, 0), 400);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(map.GetLineBounds(left, right, 20, 50), 500);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(block->GetLeft(0, 20), 100);
  EXPECT_EQ(block->GetLeftClearTop(), 50);
  EXPECT_EQ(block->GetRightClearTop(), 0);
}

TEST_F(BlockFloatsTest, EmptyFloatsAreNotRecorded)
{
  TBlockFloats& map = block->FloatMap();
  map.AddFloat(*Float(u"p", u"left", {0, 10, 100, 10}), false);
  map.AddFloat(*Float(u"span", u"right", {0, 0, 0, 40}), false);
  EXPECT_TRUE(map.Left.Empty());
  EXPECT_TRUE(map.Right.Empty());
}

TEST_F(BlockFloatsTest, WideLineMovesBelowTheFloats)
{
  TBlockFloats& map = block->FloatMap();
  map.AddFloat(*Float(u"p", u"left", {0, 0, 100, 50}), false);
  map.AddFloat(*Float(u"span", u"right", {400, 0, 500, 70}), false);
  float left, right;
  EXPECT_EQ(map.GetFreeSpace(nullptr, left, false, false, right, 20, 0, 600), 70);
  // A line that fits beside the floats stays.
  EXPECT_EQ(map.GetFreeSpace(nullptr, left, false, false, right, 20, 0, 300), 0);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 100);
  // Clearing the left side only moves below the left float.
  EXPECT_EQ(map.GetFreeSpace(nullptr, left, false, true, right, 20, 0, 300), 50);
}

TEST_F(BlockFloatsTest, LineBetweenFloatsOnBothSidesStepsDown)
{
  TBlockFloats& map = block->FloatMap();
  map.AddFloat(*Float(u"p", u"left", {0, 0, 200, 40}), false);
  map.AddFloat(*Float(u"span", u"right", {350, 0, 500, 90}), false);
  float left, right;
  // 150 px are free beside both floats; 200 px once the left one ends (a
  // band within its last pixel of the line's top no longer counts).
  EXPECT_EQ(map.GetFreeSpace(nullptr, left, false, false, right, 10, 0, 200), 39);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 150);
}

TEST_F(BlockFloatsTest, SearchBetweenFloatsOnBothSidesStepsByBand)
{
  // Tall floats, and floats so far down that a pixel is lost in rounding.
  for (const float Top : {0.0f, 33554432.0f}) {
    TBlockFloats map(*block);
    map.Clear();
    map.AddFloat(*Float(u"p", u"left", {0, Top, 200, Top + 5000}), false);
    map.AddFloat(*Float(u"span", u"right", {350, Top, 500, Top + 9000}), false);
    float left, right;
    EXPECT_EQ(map.GetFreeSpace(nullptr, left, false, false, right, 10, Top + 7, 200), Top + 5000 - 1) << Top;
    EXPECT_EQ(left, 0) << Top;
    EXPECT_EQ(right, 150) << Top;
  }
}

TEST_F(BlockFloatsTest, SearchBetweenManyFloatsIsLinearInTheirNumber)
{
  // Narrow left floats one under the other beside a tall right float: the
  // line fits only below the last of them.
  // The map of each size is made before its runs: only the search is measured.
  std::unique_ptr<TBlockFloats> map;
  const auto Prepare = [&](int n) {
    map = std::make_unique<TBlockFloats>(*block);
    map->Clear();
    for (int i = 0; i < n; ++i) map->AddRect(nullptr, 0, 300.0f + i % 2, 10.0f * (i + 1), 10.0f * i);
    map->AddRect(nullptr, 150, 0, 10.0f * n + 50, 0);
  };
  const auto Work = [&](int n) {
    // One search is too short to measure: the same search many times.
    for (int search = 0; search < 256; ++search) {
      float left, right;
      ASSERT_EQ(map->GetFreeSpace(nullptr, left, false, false, right, 10, 0, 100), 10.0f * n - 1);
    }
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(Prepare, Work, 200, 8));
}

TEST_F(BlockFloatsTest, NestedBlocksShareTheContainersFloats)
{
  TBlockFloats& outer = block->FloatMap();
  outer.AddFloat(*Float(u"p", u"left", {0, 0, 100, 50}), false);
  outer.AddFloat(*Float(u"span", u"right", {420, 0, 500, 50}), false);

  TStubStyledNode* inner = block->Find(u"i");
  inner->Declare(u"margin-left:30px");
  inner->SetContainer(block);
  inner->MarginLeft = 30;
  inner->OuterRect = {0, 10, 500, 100};
  inner->FInnerWidth = 470;
  TBlockFloats& map = inner->FloatMap();
  map.Setup();
  EXPECT_EQ(BandsOf(map.Left), (TBands{{0, 40, 70}}));
  EXPECT_EQ(BandsOf(map.Right), (TBands{{0, 40, 80}}));

  // A float the inner block places goes up to the container too.
  TStubStyledNode nested;
  nested.Declare(u"float:left");
  nested.OuterRect = {0, 60, 50, 80};
  map.AddFloat(nested, false);
  EXPECT_EQ(BandsOf(outer.Left), (TBands{{0, 50, 100}, {70, 90, 80}}));

  // A block with its own float context sees none of them.
  TStubStyledNode* hidden = block->Find(u"p");
  hidden->Declare(u"overflow:hidden");
  hidden->SetContainer(block);
  TBlockFloats& none = hidden->FloatMap();
  none.Setup();
  EXPECT_TRUE(none.Left.Empty());
}

}  // namespace
}  // namespace html
