// Breaking a flow into lines, on the fixed-metrics canvas: 8 px a character
// at the default 16 px font, lines 16 px high.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/canvas/htHyphenation.h"
#include "html/css/htBlockFloats.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "support/Linearity.h"
#include "support/FlowFixture.h"

namespace html {
namespace {

using qvx::testing::TFlowDocument;

// The visible text of each line, runs joined as they stand in the chain.
std::vector<std::string> LineTexts(TFlow& Flow)
{
  std::vector<std::string> Lines(static_cast<std::size_t>(Flow.LineCount()));
  for (THtLineBlock* R = Flow.FirstBlock; R; R = R->NextBlock())
    if (!R->Flags.Has(trfHidden) && R->Line < Flow.LineCount())
      Lines[static_cast<std::size_t>(R->Line)] += qvx::StringToUtf8(R->DisplayText());
  return Lines;
}

struct TWrapCase {
  const char16_t* Html;
  float Width;
  std::vector<std::string> Lines;
};

class LineBreaking : public ::testing::TestWithParam<TWrapCase> {};

TEST_P(LineBreaking, BreaksAtTheWidth)
{
  const TWrapCase& C = GetParam();
  TFlowDocument D(C.Html);
  TFlow& Flow = D.Layout(D.Find(u"p"), C.Width);
  EXPECT_EQ(LineTexts(Flow), C.Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineBreaking,
    ::testing::Values(
        TWrapCase{u"<p>aaaa bbbb cccc</p>", 80, {"aaaa bbbb ", "cccc"}},
        TWrapCase{u"<p>aaaa bbbb cccc</p>", 120, {"aaaa bbbb cccc"}},
        // A word longer than the line overflows it when words are not broken.
        TWrapCase{u"<p>aa bbbbbbbbbbbbbbbb cc</p>", 80, {"aa ", "bbbbbbbbbbbbbbbb ", "cc"}},
        TWrapCase{u"<p style='white-space:nowrap'>aaaa bbbb cccc</p>", 40, {"aaaa bbbb cccc"}},
        TWrapCase{u"<p style='white-space:pre'>a\nb\nc</p>", 400, {"a", "b", "c"}},
        TWrapCase{u"<p style='word-break:break-all'>aaaaaaaaaaaaaaaa</p>", 80, {"aaaaaaaaaa", "aaaaaa"}},
        TWrapCase{u"<p style='word-break:break-all'>aa bbbbbbbbbbbb</p>", 80, {"aa bbbbbbb", "bbbbb"}},
        // Soft hyphens are break positions: the last one that leaves room
        // for the hyphen wins.
        TWrapCase{u"<p>aa bbb\u00ADccc\u00ADddd</p>", 80, {"aa bbb\u00AD", "ccc\u00ADddd"}},
        TWrapCase{u"<p>aaaaaa bbb\u00ADccc</p>", 64, {"aaaaaa ", "bbb\u00ADccc"}}));

// The line break in the chain: "bbbb" is the second line.
TEST(LineBreaking, LinesStackByTheirHeight)
{
  TFlowDocument D(u"<p>aaaa bbbb cccc</p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 80);
  ASSERT_EQ(Flow.LineCount(), 2);
  EXPECT_FLOAT_EQ(Flow.GetLine(0)->Y, 0);
  EXPECT_FLOAT_EQ(Flow.GetLine(0)->Height, 16);
  EXPECT_FLOAT_EQ(Flow.GetLine(1)->Y, 16);
  EXPECT_FLOAT_EQ(Flow.UsedHeight, 32);
  EXPECT_EQ(Flow.ContentWidth, 72);
}

TEST(LineBreaking, SoftHyphenMarksTheFirstPart)
{
  TFlowDocument D(u"<p>aa bbb\u00ADccc\u00ADddd</p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 80);
  int Hyphenated = 0;
  for (THtLineBlock* R = Flow.FirstBlock; R; R = R->NextBlock())
    if (R->Flags.Has(trfHyphen)) {
      ++Hyphenated;
      EXPECT_EQ(R->DisplayText(), u"bbb\u00AD");
    }
  EXPECT_EQ(Hyphenated, 1);
}

// The space at a wrapped line end hangs past it and takes no room; the next
// pass starts from its real width.
TEST(LineBreaking, TrailingSpaceHangs)
{
  TFlowDocument D(u"<p>aaaa bbbb cccc</p>");
  TElement& P = D.Find(u"p");
  TFlow& Flow = D.Layout(P, 80);
  THtLineBlock* Space = Flow.FirstBlock->NextBlock()->NextBlock()->NextBlock();
  ASSERT_TRUE(Space->Flags.Has(trfBlank));
  EXPECT_FLOAT_EQ(Space->LogicalWidth, -8);
  EXPECT_EQ(Flow.GetLine(0)->Width, 72);
  D.Relayout(P, 200);
  EXPECT_FLOAT_EQ(Space->LogicalWidth, 8);
  EXPECT_EQ(Flow.LineCount(), 1);
}

// A box laid out again in the same document pass (as a flex item is) finds
// none of the lines of its earlier layout.
TEST(LineBreaking, SecondPassStartsFromTheFirstLine)
{
  TFlowDocument D(u"<p>aaaa bbbb cccc</p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 80);
  Flow.CalcLines();
  EXPECT_EQ(LineTexts(Flow), (std::vector<std::string>{"aaaa bbbb ", "cccc"}));
  EXPECT_FLOAT_EQ(Flow.GetLine(1)->Y, 16);
  EXPECT_FLOAT_EQ(Flow.UsedHeight, 32);
}

TEST(LineBreaking, EmptyChainKeepsOneLine)
{
  TFlowDocument D(u"<p></p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 80);
  EXPECT_EQ(Flow.LineCount(), 1);
  EXPECT_FALSE(Flow.CalcLines());
}

// However narrow the line, layout ends, and every visible run lands on a
// line of the flow.
TEST(LineBreaking, NarrowWidthsEnd)
{
  for (const char16_t* Style : {u"", u"word-break:break-all", u"word-break:break-word", u"white-space:pre-wrap",
                                u"text-align:justify", u"direction:rtl"})
    for (const float Width : {0.0f, 1.0f, 9.0f}) {
      TFlowDocument D(String(u"<p style='") + Style + u"'>aaaa bb\u00ADbb  c\td \u05E9\u05DC\u05D5\u05DD</p>");
      TFlow& Flow = D.Layout(D.Find(u"p"), Width);
      EXPECT_LE(Flow.LineCount(), 40) << qvx::StringToUtf8(Style) << " at " << Width;
      for (THtLineBlock* R = Flow.FirstBlock; R; R = R->NextBlock())
        if (!R->Flags.Has(trfHidden)) {
          EXPECT_LT(R->Line, Flow.LineCount());
        }
    }
}

// hyphens:auto splits an overflowing word at the last position of its
// language that leaves room for the hyphen.
TEST(LineBreaking, HyphenatesByTheLanguage)
{
  THtLanguage::GetLanguage(u"x-lines").AddHyphenation(u"hyphenation", {3, 7});
  TFlowDocument D(u"<p lang=x-lines style='hyphens:auto'>aa hyphenation</p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 80);
  EXPECT_EQ(LineTexts(Flow), (std::vector<std::string>{"aa hyphen", "ation"}));
  THtLineBlock* First = Flow.FirstBlock->NextBlock()->NextBlock();
  EXPECT_TRUE(First->Flags.Has(trfHyphen));
  EXPECT_FALSE(First->NextBlock()->Flags.Has(trfHyphen));
}

// A float intruding from the left narrows the lines beside it, which start
// after it; below it the full width returns.
TEST(LineBreaking, LinesBesideAFloatAreNarrower)
{
  TFlowDocument D(u"<p>aaaa bbbb cccc</p>");
  TElement& P = D.Find(u"p");
  P.FInnerWidth = 100;
  P.FloatMap().Clear();
  P.FloatMap().AddRect(nullptr, 0, 40, 20, 0);
  TFlow& Flow = D.Layout(P, 100);
  EXPECT_EQ(LineTexts(Flow), (std::vector<std::string>{"aaaa ", "bbbb ", "cccc"}));
  EXPECT_EQ(Flow.GetLine(0)->LeftOffset, 40);
  EXPECT_FLOAT_EQ(Flow.FirstBlock->Left, 40);
  EXPECT_EQ(Flow.GetLine(2)->LeftOffset, 0);
}

// The words fill the room beside the float exactly; the space after them
// hangs past the line end and so does not send the line below the float.
TEST(LineBreaking, HangingSpaceDoesNotMoveALineBelowAFloat)
{
  TFlowDocument D(u"<p>aaaa bbbb cccc</p>");
  TElement& P = D.Find(u"p");
  P.FInnerWidth = 100;
  P.FloatMap().Clear();
  P.FloatMap().AddRect(nullptr, 28, 0, 20, 0);
  TFlow& Flow = D.Layout(P, 100);
  EXPECT_EQ(LineTexts(Flow), (std::vector<std::string>{"aaaa bbbb ", "cccc"}));
  EXPECT_FLOAT_EQ(Flow.GetLine(0)->Y, 0);
  EXPECT_EQ(Flow.GetLine(0)->RightOffset, 28);
}

TEST(LineBreaking, ShiftLineMovesItsRuns)
{
  TFlowDocument D(u"<p>aaaa bbbb cccc</p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 80);
  Flow.ShiftLine(1, 5, 7);
  EXPECT_FLOAT_EQ(Flow.LastBlock->Left, 5);
  EXPECT_FLOAT_EQ(Flow.LastBlock->Top, 16 + 7);
  EXPECT_FLOAT_EQ(Flow.FirstBlock->Left, 0);
}

TEST(LineBreaking, LineElementOfAnEmptyOwnerIsNil)
{
  TFlowDocument D(u"<p></p>");
  TFlow& Flow = D.Layout(D.Find(u"p"), 80);
  EXPECT_EQ(Flow.GetLineElement(0, 10), nullptr);
}

// Vertical lines are laid out along the height and then turned: the first
// line stands at the right in vertical-rl.
TEST(LineBreaking, VerticalWritingSwapsTheAxes)
{
  TFlowDocument D(u"<p style='writing-mode:vertical-rl'>aaaa bbbb cccc</p>");
  TElement& P = D.Find(u"p");
  D.Build(P);
  P.FInnerHeight = 80;
  P.BeforeCalcLayout();
  TFlow& Flow = *P.SelfFlow;
  Flow.CalcLines();
  ASSERT_EQ(Flow.LineCount(), 2);
  THtLineBlock* A = Flow.FirstBlock;
  THtLineBlock* B = A->NextBlock()->NextBlock();
  THtLineBlock* C = Flow.LastBlock;
  EXPECT_FLOAT_EQ(A->Left, 16);
  EXPECT_NEAR(A->Top, 0, 1e-4);
  EXPECT_FLOAT_EQ(B->Top, 40);
  EXPECT_NEAR(C->Left, 0, 1e-4);
  EXPECT_EQ(Flow.ContentWidth, 32);
  EXPECT_FLOAT_EQ(Flow.UsedHeight, 72);
  EXPECT_FLOAT_EQ(P.FInnerWidth, 32);
  EXPECT_FLOAT_EQ(P.FInnerHeight, 72);
}

// A paragraph eight times as long takes about eight times as long to lay out.
TEST(LineBreaking, LinearInTheTextSize)
{
  const auto Work = [](int Words) {
    String Html = u"<p>";
    for (int i = 0; i < Words; ++i) Html += u"word" + qvx::IntToStr(i % 97) + u" ";
    Html += u"</p>";
    TFlowDocument D(Html);
    D.Layout(D.Find(u"p"), 700);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(Work, 2000, 8));
}

// One long word that may break at every other character (soft hyphens) or
// anywhere (break-all): each line costs its own characters, not the word's.
TEST(LineBreaking, LongWordsSplitInLinearTime)
{
  struct Case {
    const char16_t* Style;
    const char16_t* Unit;
    int Units;
  };
  const Case Cases[] = {{u"", u"a\u00AD", 1500}, {u"word-break:break-all", u"a", 25000}};
  for (const Case& C : Cases) {
    const auto Work = [&C](int Units) {
      String Html = u"<p style='" + String(C.Style) + u"'>";
      for (int i = 0; i < Units; ++i) Html += C.Unit;
      TFlowDocument D(Html + u"</p>");
      TFlow& Flow = D.Layout(D.Find(u"p"), 360);
      // 45 characters of 8 px fill a line of 360 px; a soft hyphen is one of them.
      EXPECT_GE(Flow.LineCount(), Units * static_cast<int>(String(C.Unit).size()) / 45);
    };
    EXPECT_TRUE(qvx::testing::GrowsLinearly(Work, C.Units, 8)) << qvx::StringToUtf8(C.Style);
  }
}

}  // namespace
}  // namespace html
