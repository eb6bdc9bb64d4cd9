// Intrinsic widths of an element and the re-arming before a layout pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "html/layout/htFlow.h"
#include "support/FlowFixture.h"

namespace html {
namespace {

using qvx::testing::TFlowDocument;

// A styled width and the minimum it has to give. The percentage adds nothing of its own, so the
// word's 120 px stands.
struct TMinCase {
  const char16_t* Width;
  float MinContent;
};

class MinContentWidth : public ::testing::TestWithParam<TMinCase> {};

// The widest unbreakable word is 120 px.
TEST_P(MinContentWidth, LargerOfWidthAndWidestWord)
{
  TFlowDocument D(String(u"<div style='width:") + GetParam().Width + u"'>aaaaaaaaaaaaaaa bb</div>");
  TElement& Div = D.Find(u"div");
  // At 8 px a character the 15-letter word takes 120 px and the whole text of 18 characters 144
  // px.
  D.Build(Div);
  EXPECT_FLOAT_EQ(Div.MinContentWidth(), GetParam().MinContent);
  // The styled width does not enter here: 144 also holds for the 200px case.
  EXPECT_FLOAT_EQ(Div.MaxContentWidth(), 144);
}

INSTANTIATE_TEST_SUITE_P(Cases, MinContentWidth,
                         ::testing::Values(TMinCase{u"50%", 120}, TMinCase{u"80px", 120}, TMinCase{u"200px", 200}));

TEST(IntrinsicWidths, TableCellWithoutFlowIsZero)
{
  TFlowDocument D(u"<table><tr><td style='width:100px'></td></tr></table>");
  EXPECT_FLOAT_EQ(D.Find(u"td").MinContentWidth(), 0);
}

// Nothing is built here, so the maximum falls back to ContentWidth, while the minimum comes from
// the styled 30px and not from the 70.
TEST(IntrinsicWidths, WithoutFlowTheContentWidth)
{
  TFlowDocument D(u"<div style='width:30px'></div>");
  TElement& Div = D.Find(u"div");
  Div.ContentWidth = 70;
  EXPECT_FLOAT_EQ(Div.MaxContentWidth(), 70);
  EXPECT_FLOAT_EQ(Div.MinContentWidth(), 30);
}

TEST(BeforeCalcLayout, InlineElementKeepsItsVerticalMargins)
{
  TFlowDocument D(u"<p><span style='margin:10px'>a</span></p>");
  TElement& Span = D.Find(u"span");
  // Values unlike the styled 10px, so that overwriting them would show; the horizontal margins do
  // take the 10.
  Span.MarginTop = 3;
  Span.MarginBottom = 4;
  D.Find(u"p").BeforeCalcLayout();
  EXPECT_FLOAT_EQ(Span.MarginTop, 3);
  EXPECT_FLOAT_EQ(Span.MarginBottom, 4);
  EXPECT_FLOAT_EQ(Span.MarginLeft, 10);
  EXPECT_FLOAT_EQ(Span.MarginRight, 10);
}

TEST(BeforeCalcLayout, BlockTakesItsMarginsAndVerticalSwapsThem)
{
  TFlowDocument D(u"<div style='margin-top:4px;margin-left:9px'></div>");
  TElement& Div = D.Find(u"div");
  Div.BeforeCalcLayout();
  EXPECT_FLOAT_EQ(Div.MarginTop, 4);
  EXPECT_FLOAT_EQ(Div.MarginLeft, 9);
  // With the flag set, the same style lands on the other axis: the 4 px top margin becomes the
  // left one and the 9 px left margin the top one.
  Div.Flags.Include(efVertical);
  Div.BeforeCalcLayout();
  EXPECT_FLOAT_EQ(Div.MarginTop, 9);
  EXPECT_FLOAT_EQ(Div.MarginLeft, 4);
}

TEST(BeforeCalcLayout, TableCellHasNoMargins)
{
  TFlowDocument D(u"<table><tr><td style='margin:10px'></td></tr></table>");
  TElement& Cell = D.Find(u"td");
  // A leftover value: the zero below shows that the call clears the field and also ignores the
  // styled margin.
  Cell.MarginLeft = 5;
  Cell.BeforeCalcLayout();
  EXPECT_FLOAT_EQ(Cell.MarginLeft, 0);
}

TEST(BeforeCalcLayout, RewindsTheFlow)
{
  TFlowDocument D(u"<p style='line-height:20px'>aaaa bbbb cccc</p>");
  TElement& P = D.Find(u"p");
  // "aaaa bbbb" is 72 px and fits in 80; "cccc" would end at 112 and wraps.
  TFlow& Flow = D.Layout(P, 80);
  ASSERT_EQ(Flow.LineCount(), 2);
  P.VDelta = 5;
  P.BeforeCalcLayout();
  EXPECT_EQ(Flow.LineCount(), 1);
  EXPECT_EQ(Flow.Line, 0);
  EXPECT_FLOAT_EQ(Flow.GetLine(0)->Height, 20);
  // The flow restarts at VDelta, not at 0, while the used height is cleared.
  EXPECT_FLOAT_EQ(Flow.CurrentY, 5);
  EXPECT_FLOAT_EQ(Flow.UsedHeight, 0);
  EXPECT_EQ(Flow.FirstNonPrintedBlock, Flow.FirstBlock);
}

TEST(StyleHooks, ZIndexesStaySortedWithoutDuplicates)
{
  TFlowDocument D(u"<div></div>");
  TElement& Div = D.Find(u"div");
  for (const int Value : {5, 0, 5, -1}) Div.AddZIndex(Value);
  EXPECT_EQ(Div.ZIndexes, (std::vector<std::int32_t>{-1, 0, 5}));
}

TEST(StyleHooks, ResetStartsFromTheBodyFontStyles)
{
  TFlowDocument D(u"<body style='font-weight:bold;font-style:italic'><div></div></body>");
  TElement& Body = D.Find(u"body");
  TElement& Div = D.Find(u"div");
  D.Doc.BodyElement = &Body;
  // Without this, two empty style sets would compare equal and prove nothing.
  ASSERT_FALSE(Body.Style()->CalculatedTextStyle.Empty());
  Div.ResetStyle(false);
  EXPECT_EQ(Div.Style()->CalculatedTextStyle, Body.Style()->CalculatedTextStyle);
}

}  // namespace
}  // namespace html
