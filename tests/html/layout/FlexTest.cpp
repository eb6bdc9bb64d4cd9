// Flex layout of a container whose items have their boxes set directly, as
// the block layout will have sized them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "support/FlowFixture.h"

namespace html {
namespace {

using qvx::testing::TFlowDocument;

struct TItemBox {
  float Width, Height;
};

// A flex container (the element with id "f") whose children get the boxes
// given, laid out at a width and, when given, a definite height.
class TFlexDocument {
public:
  TFlexDocument(const std::u16string& Html, std::vector<TItemBox> Boxes) : D(Html), Owner(FindOwner())
  {
    for (std::size_t i = 0; i < Boxes.size(); ++i) Item(static_cast<int>(i)).OuterRect = {0, 0, Boxes[i].Width, Boxes[i].Height};
  }

  TFlow& Layout(float Width, float Height = 0)
  {
    if (Height > 0) {
      Owner.FInnerHeight = Height;
      Owner.SizeFlags.Include(sfDefiniteHeight);
      Owner.SizeFlags.Include(sfDefiniteWidth);
    }
    D.Build(Owner);
    return D.Relayout(Owner, Width);
  }

  TElement& Item(int i) { return *Owner.ChildAt(i); }
  std::vector<float> Lefts()
  {
    std::vector<float> r;
    for (int i = 0; i < Owner.Count(); ++i) r.push_back(Item(i).OuterRect.Left);
    return r;
  }
  std::vector<float> Widths()
  {
    std::vector<float> r;
    for (int i = 0; i < Owner.Count(); ++i) r.push_back(Item(i).CalcWidth());
    return r;
  }
  std::vector<float> Tops()
  {
    std::vector<float> r;
    for (int i = 0; i < Owner.Count(); ++i) r.push_back(Item(i).OuterRect.Top);
    return r;
  }
  std::vector<float> Heights()
  {
    std::vector<float> r;
    for (int i = 0; i < Owner.Count(); ++i) r.push_back(Item(i).CalcHeight());
    return r;
  }

private:
  TElement& FindOwner()
  {
    for (THtNode* Node = D.Doc.NextNode(); Node; Node = Node->NextNode())
      if (Node->GetAttribute(u"id") == u"f") return static_cast<TElement&>(*Node);
    throw qvx::Exception(u"no flex container");
  }

  TFlowDocument D;

public:
  TElement& Owner;
};

std::u16string Container(const std::u16string& Style, const std::vector<std::u16string>& ItemStyles)
{
  std::u16string Html = u"<div id=f style=\"display:flex;" + Style + u"\">";
  for (const std::u16string& s : ItemStyles) Html += u"<div style=\"" + s + u"\"></div>";
  return Html + u"</div>";
}

TEST(FlexLayout, GrowSharesTheFreeRoomByFactor)
{
  TFlexDocument F(Container(u"", {u"flex-grow:1", u"flex-grow:2"}), {{50, 10}, {50, 10}});
  F.Layout(130);
  EXPECT_EQ(F.Widths(), (std::vector<float>{60, 70}));
  EXPECT_EQ(F.Lefts(), (std::vector<float>{0, 60}));
}

struct TJustifyCase {
  const char16_t* Style;
  int Items;
  float Width;
  std::vector<float> Lefts;
};

class FlexJustify : public ::testing::TestWithParam<TJustifyCase> {};

TEST_P(FlexJustify, PlacesItemsAlongTheMainAxis)
{
  const TJustifyCase& C = GetParam();
  TFlexDocument F(Container(C.Style, std::vector<std::u16string>(static_cast<std::size_t>(C.Items), u"")),
                  std::vector<TItemBox>(static_cast<std::size_t>(C.Items), TItemBox{20, 10}));
  F.Layout(C.Width);
  EXPECT_EQ(F.Lefts(), C.Lefts) << qvx::StringToUtf8(C.Style);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlexJustify,
    ::testing::Values(TJustifyCase{u"", 2, 100, {0, 20}}, TJustifyCase{u"justify-content:flex-end", 2, 100, {60, 80}},
                      TJustifyCase{u"justify-content:center", 2, 100, {30, 50}},
                      TJustifyCase{u"justify-content:space-between", 3, 100, {0, 40, 80}},
                      TJustifyCase{u"justify-content:space-between", 1, 100, {0}},
                      TJustifyCase{u"justify-content:space-around", 3, 140, {20, 60, 100}},
                      // packed at the end edge, the last item first
                      TJustifyCase{u"flex-direction:row-reverse", 2, 100, {80, 60}}));

TEST(FlexLayout, WrapStartsANewLineWhenTheItemDoesNotFit)
{
  TFlexDocument F(Container(u"flex-wrap:wrap", {u"", u"", u""}), {{40, 10}, {40, 20}, {40, 10}});
  TFlow& Flow = F.Layout(100);
  ASSERT_EQ(Flow.LineCount(), 2);
  EXPECT_EQ(F.Lefts(), (std::vector<float>{0, 40, 0}));
  EXPECT_EQ(F.Tops(), (std::vector<float>{0, 0, 20}));
  EXPECT_EQ(Flow.UsedHeight, 30);
  EXPECT_EQ(F.Item(2).LineBlocks->First()->Line, 1);
}

TEST(FlexLayout, NowrapShrinksItemsDownToTheirMinimum)
{
  TFlexDocument Even(Container(u"", {u"", u""}), {{80, 10}, {80, 10}});
  TFlow& Flow = Even.Layout(100);
  EXPECT_EQ(Flow.LineCount(), 1);
  EXPECT_EQ(Even.Widths(), (std::vector<float>{50, 50}));

  // The first stops at 70; the second takes the rest of the overflow.
  TFlexDocument Stopped(Container(u"", {u"min-width:70px", u""}), {{80, 10}, {80, 10}});
  Stopped.Layout(100);
  EXPECT_EQ(Stopped.Widths(), (std::vector<float>{70, 30}));
  EXPECT_EQ(Stopped.Lefts(), (std::vector<float>{0, 70}));
}

struct TAlignCase {
  const char16_t* Style;
  const char16_t* FirstItemStyle;
  std::vector<float> Tops, Heights;
};

class FlexAlign : public ::testing::TestWithParam<TAlignCase> {};

TEST_P(FlexAlign, AlignsItemsOnTheCrossAxis)
{
  const TAlignCase& C = GetParam();
  TFlexDocument F(Container(C.Style, {C.FirstItemStyle, u""}), {{20, 20}, {20, 40}});
  F.Layout(100);
  EXPECT_EQ(F.Tops(), C.Tops) << qvx::StringToUtf8(C.Style);
  EXPECT_EQ(F.Heights(), C.Heights) << qvx::StringToUtf8(C.Style);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlexAlign,
                         ::testing::Values(TAlignCase{u"align-items:flex-start", u"", {0, 0}, {20, 40}},
                                           TAlignCase{u"align-items:flex-end", u"", {20, 0}, {20, 40}},
                                           TAlignCase{u"align-items:center", u"", {10, 0}, {20, 40}},
                                           TAlignCase{u"", u"", {0, 0}, {40, 40}},
                                           TAlignCase{u"align-items:center", u"align-self:flex-end", {20, 0}, {20, 40}}));

TEST(FlexLayout, TallerDefiniteContainerStretchesItsLines)
{
  TFlexDocument F(Container(u"flex-wrap:wrap", {u"", u""}), {{60, 20}, {60, 20}});
  TFlow& Flow = F.Layout(100, 100);
  ASSERT_EQ(Flow.LineCount(), 2);
  EXPECT_EQ(Flow.GetLine(1)->Y, 50);
  EXPECT_EQ(Flow.GetLine(1)->Height, 50);
  EXPECT_EQ(F.Tops(), (std::vector<float>{0, 50}));
  EXPECT_EQ(F.Heights(), (std::vector<float>{50, 50}));
}

TEST(FlexLayout, ColumnStacksItemsDownwards)
{
  TFlexDocument F(Container(u"flex-direction:column", {u"", u""}), {{30, 20}, {50, 30}});
  TFlow& Flow = F.Layout(100);
  EXPECT_EQ(F.Tops(), (std::vector<float>{0, 20}));
  EXPECT_EQ(F.Lefts(), (std::vector<float>{0, 0}));
  // stretched to the widest item of the column
  EXPECT_EQ(F.Widths(), (std::vector<float>{50, 50}));
  EXPECT_EQ(Flow.UsedHeight, 50);
}

TEST(FlexLayout, EmptyContainerHasNoLines)
{
  TFlexDocument F(Container(u"", {}), {});
  TFlow& Flow = F.Layout(100);
  EXPECT_EQ(Flow.LineCount(), 0);
  EXPECT_EQ(Flow.Line, -1);
  EXPECT_EQ(Flow.ContentWidth, 100);
}

}  // namespace
}  // namespace html
