// Placing the runs of a line: justification, text-align, tab stops,
// vertical-align and bidi order, on the fixed-metrics canvas (8 px a
// character at 16 px, ascent 0.8 and descent 0.2 of the font height).
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "support/FlowFixture.h"

namespace html {
namespace {

using qvx::testing::TFlowDocument;

// The run of the flow that shows Text.
THtLineBlock& RunOf(TFlow& Flow, StringView Text)
{
  for (THtLineBlock* R = Flow.FirstBlock; R; R = R->NextBlock())
    if (R->DisplayText() == Text) return *R;
  throw qvx::Exception(u"no such run");
}

// At 8 px a font, characters and spaces are 4 px: "aa bb cc" is 32 px, 10
// px short of the line, and the next word does not fit.
TEST(LineAlign, JustifySharesTheFreeRoomAmongTheSpaces)
{
  TFlowDocument D(u"<p style='text-align:justify;font-size:8px'>aa bb cc dd</p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 42);
  ASSERT_EQ(Flow.LineCount(), 2);
  THtLineBlock& Aa = RunOf(Flow, u"aa");
  EXPECT_FLOAT_EQ(Aa.NextBlock()->LogicalWidth, 9);
  EXPECT_FLOAT_EQ(Aa.NextBlock()->NextBlock()->NextBlock()->LogicalWidth, 9);
  EXPECT_FLOAT_EQ(RunOf(Flow, u"cc").Left, 34);
  // The last line aligns to the start.
  EXPECT_FLOAT_EQ(RunOf(Flow, u"dd").Left, 0);
}

struct TAlignCase {
  const char16_t* Html;
  const char16_t* Run;
  float Left;
  float Width = 100;
};

class LineAlignShift : public ::testing::TestWithParam<TAlignCase> {};

TEST_P(LineAlignShift, PlacesTheRun)
{
  TFlowDocument D(GetParam().Html);
  TFlow& Flow = D.Layout(D.Find(u"p"), GetParam().Width);
  EXPECT_FLOAT_EQ(RunOf(Flow, GetParam().Run).Left, GetParam().Left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineAlignShift,
    ::testing::Values(
        TAlignCase{u"<p style='text-align:right'>aaaa</p>", u"aaaa", 68},
        TAlignCase{u"<p style='text-align:center'>aaaa</p>", u"aaaa", 34},
        TAlignCase{u"<p style='text-indent:12px'>aaaa</p>", u"aaaa", 12},
        // A tab stop preceded by "right": the text after the tab ends at it.
        TAlignCase{u"<p style='white-space:pre;tab-stops:right 100px'>a\tbb</p>", u"bb", 84},
        // "decimal": the text after the tab has its separator end at the stop.
        TAlignCase{u"<p style='white-space:pre;tab-stops:decimal 100px'>a\t12.5</p>", u"12.5", 76},
        TAlignCase{u"<p style='white-space:pre;tab-stops:40px 80px'>a\tb\tc</p>", u"c", 80},
        TAlignCase{u"<p style='white-space:pre;tab-interval:40px'>aaaaaa\tb</p>", u"b", 80},
        // Text that keeps its white space has a stop every 8 spaces (8 px here);
        // a tab right at a stop goes on to the next one; each tab of a run takes one.
        TAlignCase{u"<p style='white-space:pre'>a\tb</p>", u"b", 64, 200},
        TAlignCase{u"<p style='white-space:pre'>aaaaaaa\tb</p>", u"b", 64, 200},
        TAlignCase{u"<p style='white-space:pre'>aaaaaaaa\tb</p>", u"b", 128, 200},
        TAlignCase{u"<p style='white-space:pre-wrap'>\t\tb</p>", u"b", 128, 200},
        // Elsewhere a tab is a blank that collapses.
        TAlignCase{u"<p>a\tb</p>", u"b", 16, 200},
        // Hebrew words read right to left inside a left-to-right line.
        TAlignCase{u"<p>abc \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD def</p>", u"\u05E9\u05DC\u05D5\u05DD", 72, 200},
        TAlignCase{u"<p>abc \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD def</p>", u"\u05E2\u05D5\u05DC\u05DD", 32, 200},
        TAlignCase{u"<p>abc \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD def</p>", u"def", 112, 200},
        // A right-to-left paragraph starts at the right edge.
        TAlignCase{u"<p style='direction:rtl'>\u05E9\u05DC\u05D5\u05DD abc</p>", u"\u05E9\u05DC\u05D5\u05DD", 68},
        TAlignCase{u"<p style='direction:rtl'>\u05E9\u05DC\u05D5\u05DD abc</p>", u"abc", 36}));

// A tab run spans up to its stop.
TEST(LineAlign, TabRunEndsAtItsStop)
{
  TFlowDocument D(u"<p style='white-space:pre;tab-stops:40px'>a\tb</p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 100);
  THtLineBlock& Tab = *RunOf(Flow, u"a").NextBlock();
  ASSERT_TRUE(Tab.Flags.Has(trfTab));
  EXPECT_FLOAT_EQ(Tab.Left + Tab.LogicalWidth, 40);
}

// A line with a 40 px inline box on the baseline: ascent 40, descent 3.2
// (the text's), 43.2 high; a 10 px box is placed by its vertical-align.
struct TVAlignCase {
  const char16_t* VAlign;
  float Top;
};

class LineVerticalAlign : public ::testing::TestWithParam<TVAlignCase> {};

TEST_P(LineVerticalAlign, PlacesTheSmallBox)
{
  TFlowDocument D(String(u"<p>ab<span id=tall style='display:inline-block;width:20px;height:40px'></span>"
                         u"<span id=small style='display:inline-block;width:20px;height:10px;vertical-align:") +
                  GetParam().VAlign + u"'></span></p>");
  TElement& P = D.Find(u"p");
  auto& Small = static_cast<TElement&>(*P.GetNode(2));
  TFlow& Flow = D.Layout(P, 200);
  EXPECT_FLOAT_EQ(Flow.GetLine(0)->Height, 43.2f);
  EXPECT_FLOAT_EQ(Flow.GetLine(0)->Ascent, 40);
  EXPECT_FLOAT_EQ(Small.LineBlocks->First()->Top, GetParam().Top);
  EXPECT_FLOAT_EQ(RunOf(Flow, u"ab").Top, 40 - 12.8f);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineVerticalAlign,
                         ::testing::Values(TVAlignCase{u"top", 0}, TVAlignCase{u"bottom", 33.2f},
                                           // ascent - font size / 3.5 - half the box
                                           TVAlignCase{u"middle", 40 - 16 / 3.5f - 5},
                                           TVAlignCase{u"baseline", 30}));

// A box taller than the line keeps its bottom at the line's bottom.
TEST(LineAlign, MiddleBoxTallerThanTheLine)
{
  TFlowDocument D(u"<p>ab<span style='display:inline-block;width:20px;height:40px;vertical-align:middle'></span></p>");
  TElement& P = D.Find(u"p");
  auto& Box = static_cast<TElement&>(*P.GetNode(1));
  TFlow& Flow = D.Layout(P, 200);
  const THtLineInfo& Line = *Flow.GetLine(0);
  const THtLineBlock& Run = *Box.LineBlocks->First();
  EXPECT_FLOAT_EQ(Run.Top + Run.LogicalHeight, Line.Y + Line.Height);
}

TEST(LineAlign, LineHeightAddsHalfLeading)
{
  TFlowDocument D(u"<p style='line-height:30px'>ab</p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 200);
  EXPECT_FLOAT_EQ(Flow.GetLine(0)->Height, 30);
  EXPECT_FLOAT_EQ(RunOf(Flow, u"ab").Top, 7);
}

// A line-height smaller than the font: ascent and descent shrink, never below 0.
TEST(LineAlign, SmallLineHeightShrinksTheLine)
{
  TFlowDocument D(u"<p style='line-height:4px'>ab</p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 200);
  EXPECT_FLOAT_EQ(Flow.GetLine(0)->Height, 4);
  EXPECT_GE(Flow.GetLine(0)->Ascent, 0);
}

}  // namespace
}  // namespace html
