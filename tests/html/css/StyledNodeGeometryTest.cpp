#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "support/StyledNodeStub.h"

namespace html {
namespace {

using qvx::testing::ParseStyled;
using qvx::testing::TStubStyledNode;

// A root block that is its own container, a container block inside it and
// an element inside that.
class StyledNodeGeometryTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    root = ParseStyled(u"<div><section><p>a</p></section></div>");
    top = root->Find(u"div");
    container = root->Find(u"section");
    element = root->Find(u"p");
    top->Declare(u"");
    top->SetContainer(top);
    container->Declare(u"");
    container->SetContainer(top);
    element->SetContainer(container);
  }

  // The element's flags under a container whose width flags are given.
  TCSSSizeFlags FlagsUnder(TCSSSizeFlags containerFlags, StringView declarations, TDisplayStyle display = dsBlock)
  {
    container->SizeFlags = containerFlags;
    element->Declare(declarations, display);
    element->CalcSizeFlags(true);
    return element->SizeFlags;
  }

  std::unique_ptr<TStubStyledNode> root;
  TStubStyledNode* top = nullptr;
  TStubStyledNode* container = nullptr;
  TStubStyledNode* element = nullptr;
};

const TCSSSizeFlags kDefinite{sfDefiniteWidth};
const TCSSSizeFlags kFixed{sfFixedWidth, sfDefiniteWidth};

TEST_F(StyledNodeGeometryTest, WidthFlags)
{
  struct TCase {
    StringView Declarations;
    TCSSSizeFlags Container;
    TDisplayStyle Display;
    bool Fixed;
    bool Definite;
  };
  const TCase cases[] = {
      {u"width:200px", {}, dsInlineBlock, true, true},
      {u"width:200px", kDefinite, dsInlineBlock, true, true},
      {u"width:50%", kDefinite, dsInlineBlock, false, true},
      {u"width:50%", {}, dsInlineBlock, false, false},
      {u"width:200px", kDefinite, dsTableCell, false, true},
      {u"width:200px", {}, dsTableCell, false, false},
      {u"min-width:300px;max-width:300px", {}, dsInlineBlock, true, true},
      {u"min-width:30%;max-width:30%", kDefinite, dsInlineBlock, false, true},
      {u"min-width:30%;max-width:30%", {}, dsInlineBlock, false, false},
      {u"", kDefinite, dsBlock, false, true},
      {u"", kFixed, dsBlock, true, true},
      {u"float:left", kFixed, dsBlock, false, false},
      {u"", kFixed, dsInline, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Declarations) + " display " + std::to_string(c.Display) + " under " +
                 std::to_string(c.Container.Bits()));
    const TCSSSizeFlags flags = FlagsUnder(c.Container, c.Declarations, c.Display);
    EXPECT_EQ(flags.Has(sfFixedWidth), c.Fixed);
    EXPECT_EQ(flags.Has(sfDefiniteWidth), c.Definite);
  }
}

TEST_F(StyledNodeGeometryTest, AutoMarginsHaveNoFixedDelta)
{
  TCSSSizeFlags flags = FlagsUnder(kDefinite, u"margin:0 auto");
  EXPECT_FALSE(flags.Has(sfFixedOuterDelta));
  EXPECT_TRUE(flags.Has(sfDefiniteOuterDelta));
  flags = FlagsUnder({}, u"margin:0 auto");
  EXPECT_FALSE(flags.Has(sfDefiniteOuterDelta));
  flags = FlagsUnder({}, u"margin:0 10px;padding:0 5px");
  EXPECT_TRUE(flags.Has(sfFixedOuterDelta));
  flags = FlagsUnder({}, u"padding-left:5%");
  EXPECT_FALSE(flags.Has(sfFixedOuterDelta));
}

TEST_F(StyledNodeGeometryTest, RunningElementsAndTableRows)
{
  element->Declare(u"width:50%;min-width:10px");
  element->BaseStyle()->FPosition = epRunning;
  container->SizeFlags = {};
  element->CalcSizeFlags(true);
  EXPECT_TRUE(element->SizeFlags.Contains(kFixed));
  EXPECT_TRUE(element->SizeFlags.Has(sfFixedMinWidth));

  container->SizeFlags = {sfDefiniteWidth, sfFixedHeight};
  element->Declare(u"height:10px", dsTableRow);
  element->CalcSizeFlags(true);
  EXPECT_EQ(element->SizeFlags, container->SizeFlags);
}

TEST_F(StyledNodeGeometryTest, HeightFlags)
{
  TCSSSizeFlags flags = FlagsUnder({}, u"height:40px");
  EXPECT_TRUE(flags.Contains({sfFixedHeight, sfDefiniteHeight}));
  flags = FlagsUnder({}, u"height:40%");
  EXPECT_FALSE(flags.Has(sfDefiniteHeight));
  flags = FlagsUnder({sfDefiniteHeight}, u"height:40%");
  EXPECT_TRUE(flags.Has(sfDefiniteHeight));
  EXPECT_FALSE(flags.Has(sfFixedHeight));
  flags = FlagsUnder({}, u"", dsInline);
  EXPECT_TRUE(flags.Contains({sfFixedHeight, sfDefiniteMaxHeight, sfFixedOuterVDelta}));
}

TEST_F(StyledNodeGeometryTest, MinimumAndMaximumSizes)
{
  element->Declare(u"width:500px;min-width:300px", dsTable);
  element->CalcSizeFlags(true);
  EXPECT_EQ(element->MinWidth(), 500);
  EXPECT_EQ(element->MaxWidth(), 1073741824.0f);

  element->Declare(u"max-width:50%");
  container->SizeFlags = {};
  EXPECT_EQ(element->MaxWidth(), 1073741824.0f);
  container->SizeFlags = kDefinite;
  container->FInnerWidth = 300;
  EXPECT_EQ(element->MaxWidth(), 150);

  element->Declare(u"min-height:12px;max-height:auto");
  EXPECT_EQ(element->MinHeight(), 12);
  EXPECT_EQ(element->MaxHeight(), 1073741824.0f);
}

TEST_F(StyledNodeGeometryTest, FixedMetricsAndBoxes)
{
  element->Declare(u"border:0.00005px solid red;padding:1px 2px 3px 4px;margin-left:5px;margin-right:6px");
  TBaseElementStyle& style = *element->BaseStyle();
  style.GeneralProps = {cgBorder, cgMargin, cgPadding};
  element->CalcFixedMetrics();
  EXPECT_EQ(element->BorderTop, 0);
  EXPECT_EQ(element->MarginLeft, 5);
  EXPECT_EQ(element->MarginRight, 6);
  EXPECT_EQ(element->PaddingTop, 1);
  EXPECT_EQ(element->PaddingLeft(), 4);

  element->OuterRect = {0, 0, 100, 50};
  element->CalcRects();
  EXPECT_EQ(element->FInnerWidth, 100 - 11 - 6);
  EXPECT_EQ(element->FInnerHeight, 50 - 4);
  EXPECT_EQ(element->InnerRect(), (TRectF{9, 1, 92, 47}));
  EXPECT_EQ(element->BorderRect(), (TRectF{5, 0, 94, 50}));
  EXPECT_EQ(element->LeftDelta(), 9);
  EXPECT_EQ(element->OuterDeltaX(), 11);

  // Right to left swaps the stored horizontal paddings.
  style.CalculatedDirection = cdRTL;
  EXPECT_EQ(element->PaddingLeft(), 2);
  EXPECT_EQ(element->InnerRect().Left, 7);

  // Vertical writing exchanges the sides.
  style.CalculatedDirection = cdLTR;
  element->Flags.Include(efVertical);
  element->CalcFixedMetrics();
  EXPECT_EQ(element->FPaddingLeft, 1);
  EXPECT_EQ(element->PaddingTop, 4);

  // A text run has no deltas.
  element->Flags.Include(efText);
  EXPECT_EQ(element->OuterDeltaX(), 0);
  EXPECT_EQ(element->InnerDeltaX(), 0);
}

TEST_F(StyledNodeGeometryTest, ColumnsAndFlowTests)
{
  element->Declare(u"column-width:100px;column-gap:10px");
  element->FInnerWidth = 330;
  EXPECT_EQ(element->ColumnCount(), 3);
  element->Declare(u"column-count:4");
  EXPECT_EQ(element->ColumnCount(), 4);

  element->Declare(u"float:right");
  EXPECT_TRUE(element->OutofFlow());
  EXPECT_TRUE(element->IsBlockContainer());
  EXPECT_FALSE(element->HasNonAutoMargin(0));
  element->Declare(u"margin-top:auto");
  EXPECT_TRUE(element->InFlow());
  EXPECT_FALSE(element->HasNonAutoMargin(0));
  EXPECT_TRUE(element->HasNonAutoMargin(1));
  EXPECT_FALSE(element->HasCollapsibleMargin(0));
  EXPECT_TRUE(element->HasCollapsibleMargin(2));
  EXPECT_FALSE(element->IsBlockContainer());
  EXPECT_EQ(element->BlockContainer(), top);
  element->Declare(u"overflow-y:scroll");
  EXPECT_TRUE(element->IsBlockContainer());

  container->BaseStyle()->FPosition = epFixed;
  EXPECT_TRUE(element->InFixedOrRunning());
  EXPECT_TRUE(element->InAbsoluteContext());
  EXPECT_EQ(element->PositionedAncestor(), container);
  EXPECT_EQ(element->NearestBlockParent(), container);
}

TEST_F(StyledNodeGeometryTest, FindContainerSkipsInlineAncestors)
{
  auto tree = ParseStyled(u"<div><span><b>x</b></span></div>");
  for (StringView tag : {u"div", u"span", u"b"}) tree->Find(String(tag))->Declare(u"", dsInline);
  tree->Find(u"div")->BaseStyle()->FDisplay = dsBlock;
  tree->Find(u"div")->SetContainer(tree->Find(u"div"));
  TStubStyledNode* b = tree->Find(u"b");
  b->FindContainer();
  EXPECT_EQ(b->ContainerNode(), tree->Find(u"div"));
  tree->Find(u"span")->Declare(u"float:left", dsInline);
  b->FindContainer();
  EXPECT_EQ(b->ContainerNode(), tree->Find(u"span"));

  element->Declare(u"width:auto");
  EXPECT_FALSE(element->RelativeWidth());
  element->Declare(u"width:20%");
  container->Declare(u"", dsInlineBlock);
  EXPECT_TRUE(element->RelativeWidth());
  element->Declare(u"width:20px");
  EXPECT_FALSE(element->RelativeWidth());
  EXPECT_TRUE(element->RelativeHeight());
}

}  // namespace
}  // namespace html
