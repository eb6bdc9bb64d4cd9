// Flex layout of a container whose items have their boxes set directly, as
// the block layout will have sized them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

namespace html {
namespace {


struct TItemBox {
  float Width, Height;
};

// A flex container (id "f") in a document laid out on the fixed-metrics
// canvas; each item is given its main size as flex-basis and its height.
class TFlexDocument {
public:
  explicit TFlexDocument(const std::u16string& Html)
  {
    Document.Parse(u"<body style='margin:0'>" + Html + u"</body>", heUTF16, 0);
    Document.CalcStyle(Document.Styles);
    Owner = static_cast<TElement*>(Document.FindNodebyAttr(u"", u"id", u"f"));
  }

  TFlow& Layout()
  {
    Document.CalcSize(800, 600);
    return *Owner->SelfFlow;
  }

  TElement& Item(int i) { return *Owner->ChildAt(i); }
  std::vector<float> Lefts() { return Collect([](TElement& E) { return E.OuterRect.Left; }); }
  std::vector<float> Widths() { return Collect([](TElement& E) { return E.CalcWidth(); }); }
  std::vector<float> Tops() { return Collect([](TElement& E) { return E.OuterRect.Top; }); }
  std::vector<float> Heights() { return Collect([](TElement& E) { return E.CalcHeight(); }); }

  THtDocument Document{&qvx::testing::TFixedMetricsCanvas::Class(), false};
  TElement* Owner = nullptr;

private:
  template <class F>
  std::vector<float> Collect(F Get)
  {
    std::vector<float> r;
    for (int i = 0; i < Owner->Count(); ++i) r.push_back(Get(Item(i)));
    return r;
  }
};

std::u16string Px(float v)
{
  return qvx::Utf8ToString(std::to_string(static_cast<int>(v))) + u"px";
}

// A container Width px wide (and Height px tall when given) holding items
// of the boxes and extra declarations given.
std::u16string Container(const std::u16string& Style, float Width, std::vector<TItemBox> Boxes,
                        std::vector<std::u16string> ItemStyles = {}, float Height = 0)
{
  std::u16string Html = u"<div id=f style=\"display:flex;width:" + Px(Width) + u";" +
                        (Height > 0 ? u"height:" + Px(Height) + u";" : u"") + Style + u"\">";
  for (std::size_t i = 0; i < Boxes.size(); ++i)
    Html += u"<div style=\"flex-basis:" + Px(Boxes[i].Width) + u";height:" + Px(Boxes[i].Height) + u";" +
            (i < ItemStyles.size() ? ItemStyles[i] : u"") + u"\"></div>";
  return Html + u"</div>";
}

TEST(FlexLayout, GrowSharesTheFreeRoomByFactor)
{
  TFlexDocument F(Container(u"", 130, {{50, 10}, {50, 10}}, {u"flex-grow:1", u"flex-grow:2"}));
  F.Layout();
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
  TFlexDocument F(Container(C.Style, C.Width, std::vector<TItemBox>(static_cast<std::size_t>(C.Items), TItemBox{20, 10})));
  F.Layout();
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
  TFlexDocument F(Container(u"flex-wrap:wrap;align-items:flex-start", 100, {{40, 10}, {40, 20}, {40, 10}}));
  TFlow& Flow = F.Layout();
  ASSERT_EQ(Flow.LineCount(), 2);
  EXPECT_EQ(F.Lefts(), (std::vector<float>{0, 40, 0}));
  EXPECT_EQ(F.Tops(), (std::vector<float>{0, 0, 20}));
  EXPECT_EQ(Flow.UsedHeight, 30);
  EXPECT_EQ(F.Item(2).LineBlocks->First()->Line, 1);
  EXPECT_EQ(F.Owner->FInnerHeight, 30);
}

TEST(FlexLayout, NowrapShrinksItemsDownToTheirMinimum)
{
  TFlexDocument Even(Container(u"", 100, {{80, 10}, {80, 10}}));
  TFlow& Flow = Even.Layout();
  EXPECT_EQ(Flow.LineCount(), 1);
  EXPECT_EQ(Even.Widths(), (std::vector<float>{50, 50}));

  // The first stops at 70; the second takes the rest of the overflow.
  TFlexDocument Stopped(Container(u"", 100, {{80, 10}, {80, 10}}, {u"min-width:70px"}));
  Stopped.Layout();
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
  TFlexDocument F(Container(C.Style, 100, {{20, 20}, {20, 40}}, {C.FirstItemStyle}));
  F.Layout();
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
  TFlexDocument F(Container(u"flex-wrap:wrap", 100, {{60, 20}, {60, 20}}, {}, 100));
  TFlow& Flow = F.Layout();
  ASSERT_EQ(Flow.LineCount(), 2);
  EXPECT_EQ(Flow.GetLine(1)->Y, 50);
  EXPECT_EQ(Flow.GetLine(1)->Height, 50);
  EXPECT_EQ(F.Tops(), (std::vector<float>{0, 50}));
  EXPECT_EQ(F.Heights(), (std::vector<float>{50, 50}));
}

TEST(FlexLayout, ColumnStacksItemsDownwards)
{
  TFlexDocument F(u"<div id=f style=\"display:flex;flex-direction:column;align-items:flex-start;width:100px\">"
                  u"<div style=\"width:30px;height:20px\"></div><div style=\"width:50px;height:30px\"></div></div>");
  TFlow& Flow = F.Layout();
  EXPECT_EQ(F.Tops(), (std::vector<float>{0, 20}));
  EXPECT_EQ(F.Lefts(), (std::vector<float>{0, 0}));
  EXPECT_EQ(F.Widths(), (std::vector<float>{30, 50}));
  EXPECT_EQ(Flow.UsedHeight, 50);
}

TEST(FlexLayout, ItemTextIsLaidOutInTheItemsWidth)
{
  // 8 px a character: "aaaa bbbb" needs 72 px, so it wraps in 40.
  TFlexDocument F(u"<div id=f style=\"display:flex;width:100px\"><div style=\"flex-basis:40px\">aaaa bbbb</div>"
                  u"<div style=\"flex-grow:1\"></div></div>");
  F.Layout();
  EXPECT_EQ(F.Widths(), (std::vector<float>{40, 60}));
  ASSERT_NE(F.Item(0).SelfFlow, nullptr);
  EXPECT_GE(F.Item(0).SelfFlow->LineCount(), 2);
  EXPECT_EQ(F.Item(0).CalcHeight(), F.Owner->FInnerHeight);
}

// The item is laid out more than once; each time its heading keeps its top
// margin inside the padding, and its lines are its own.
TEST(FlexLayout, ItemContentKeepsItsMarginsWhenLaidOutAgain)
{
  TFlexDocument F(u"<div id=f style=\"display:flex;width:100px\"><div style=\"padding:8px\">"
                  u"<h2 style=\"margin:8px 0;font-size:16px\">a</h2><p style=\"margin:16px 0\">b</p></div></div>");
  F.Layout();
  TElement& Item = F.Item(0);
  TElement& Heading = *Item.ChildAt(0);
  TElement& Para = *Item.ChildAt(1);
  EXPECT_FLOAT_EQ(Heading.BorderRect().Top, 8);
  EXPECT_FLOAT_EQ(Para.BorderRect().Top, 8 + 16 + 16);
  EXPECT_FLOAT_EQ(Item.FInnerHeight, Para.BorderRect().Bottom + 16);
  ASSERT_NE(Item.SelfFlow, nullptr);
  EXPECT_EQ(Item.SelfFlow->LineCount(), 2);
}

// Each flex container lays its items out again to place and stretch them; an
// item whose size did not change is not laid out once more, so nested
// containers cost their depth, not a power of it.
TEST(FlexLayout, NestedContainersLayOutInLinearTime)
{
  // Content that fits, and content wider than the container, which every
  // level shrinks and lays out again.
  for (const std::u16string Content : {u"x", u"aaaa bbbb cccc dddd eeee ffff gggg hhhh"}) {
    const auto Work = [&Content](int Depth) {
      std::u16string Html;
      for (int i = 0; i < Depth; ++i) Html += u"<div style='display:flex'>";
      Html += u"<div>" + Content + u"</div>";
      for (int i = 0; i < Depth; ++i) Html += u"</div>";
      TFlexDocument F(u"<div id=f style='width:100px'>" + Html + u"</div>");
      F.Layout();
      EXPECT_GE(F.Owner->FInnerHeight, 16);
    };
    EXPECT_TRUE(qvx::testing::GrowsLinearly(Work, 32, 8)) << qvx::StringToUtf8(Content);
  }
}

TEST(FlexLayout, EmptyContainerHasNoLines)
{
  TFlexDocument F(u"<div id=f style=\"display:flex;width:100px\"><span style=\"position:absolute\">x</span></div>");
  TFlow& Flow = F.Layout();
  EXPECT_EQ(Flow.LineCount(), 1);  // an out-of-flow child keeps the one zeroed line
}

}  // namespace
}  // namespace html
