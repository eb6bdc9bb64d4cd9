#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htOverflowData.h"
#include "html/layout/htScriptAdapter.h"
#include "support/FakeHostControl.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFakeHostControl;
using qvx::testing::TFakeScrollBar;
using qvx::testing::TFixedMetricsCanvas;

// Lays a document out on the fixed-metrics canvas (8 px a character, lines
// 16 px apart), shown in a fake host whose bars are 17 px thick, or in none.
class ScrollBars : public ::testing::Test {
protected:
  void Load(StringView Html, bool WithHost = true)
  {
    Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
    if (WithHost) Document->Control = &Host;
    Document->Parse(Html, heUTF16, 0);
    Document->CalcSize(400, 300);
  }
  TElement& ById(StringView Id)
  {
    THtNode* Node = Document->FindNodebyAttr(u"", u"id", Id);
    EXPECT_NE(Node, nullptr);
    return *static_cast<TElement*>(Node);
  }

  TFakeHostControl Host;
  std::unique_ptr<THtDocument> Document;
};

TEST_F(ScrollBars, ContentThatFitsShowsABarOnlyUnderOverflowScroll)
{
  struct TCase {
    const char16_t* Overflow;
    bool VVisible;
  };
  for (const TCase Case : {TCase{u"auto", false}, TCase{u"scroll", true}}) {
    Load(u"<div id=b style='height:100px;overflow-y:" + String(Case.Overflow) + u"'>short</div>");
    TElement& B = ById(u"b");
    ASSERT_NE(B.OverflowData, nullptr);
    const TOverflowData& O = *B.OverflowData;
    EXPECT_EQ(O.VVisible, Case.VVisible);
    EXPECT_EQ(O.VRange().Max, O.VRange().PageSize);
    EXPECT_EQ(O.VRange().PageSize, 100);
    EXPECT_FALSE(O.HVisible);
    EXPECT_EQ(O.HRange().Max, O.HRange().PageSize);
    EXPECT_EQ(B.VScrollBarWidth(), Case.VVisible ? 17 : 0);
    EXPECT_EQ(B.InnerDeltaX(), Case.VVisible ? 17 : 0);
    // The holder is marked on the way up.
    EXPECT_TRUE(B.Flags.Has(efHasOverflow));
    EXPECT_TRUE(Document->BodyElement->Flags.Has(efHasOverflow));
  }
}

TEST_F(ScrollBars, TallContentGetsARangeAndTheBarTakesItsRoom)
{
  Load(u"<div id=b style='width:200px;height:100px;overflow:auto'><div style='height:300px'></div></div>");
  TElement& B = ById(u"b");
  const TOverflowData& O = *B.OverflowData;
  EXPECT_TRUE(O.VVisible);
  EXPECT_FALSE(O.HVisible);
  EXPECT_EQ(O.VRange().Max, 300);
  EXPECT_EQ(O.VRange().PageSize, 100);
  EXPECT_EQ(O.VRange().LargeChange, 100);
  // The content box is narrower by the bar, and the child was laid out in it.
  EXPECT_EQ(*B.InnerWidth(), 183);
  EXPECT_EQ(B.ChildAt(0)->CalcWidth(), 183);
}

TEST_F(ScrollBars, WithBothBarsTheVerticalPageLosesTheHorizontalBar)
{
  Load(
      u"<div id=b style='width:200px;height:100px;overflow:scroll'>"
      u"<div style='width:500px;height:300px'></div></div>");
  const TOverflowData& O = *ById(u"b").OverflowData;
  EXPECT_TRUE(O.VVisible);
  EXPECT_TRUE(O.HVisible);
  EXPECT_EQ(O.HRange().Max, 500);
  EXPECT_EQ(O.VRange().Max, 300);
  EXPECT_EQ(O.VRange().PageSize, 100 - 17);
}

TEST_F(ScrollBars, WithoutAHostThereAreNoBarsAndNoOffsets)
{
  Load(u"<div id=b style='height:100px;overflow:scroll'><div style='height:300px'></div></div>", false);
  TElement& B = ById(u"b");
  EXPECT_EQ(B.OverflowData, nullptr);
  EXPECT_EQ(B.InnerDeltaX(), 0);
  EXPECT_EQ(B.InnerDeltaY(), 0);
  B.SetScrollTop(50);
  EXPECT_EQ(B.ScrollTop(), 0);
  EXPECT_EQ(Host.BarsMade, 0);
}

TEST_F(ScrollBars, ScrolledContentMovesUpAndLeft)
{
  Load(
      u"<div id=b style='position:relative;height:100px;overflow:auto'><div id=c "
      u"style='width:1000px;height:300px'></div>"
      u"<div id=a style='position:absolute;top:0;left:0'>x</div></div>");
  TElement &B = ById(u"b"), &C = ById(u"c"), &A = ById(u"a");
  const float Top = C.GetRealTop(), Left = C.GetRealLeft(), AbsTop = A.GetRealTop();
  B.SetScrollTop(40);
  B.SetScrollLeft(5);
  EXPECT_EQ(B.ScrollTop(), 40);
  EXPECT_EQ(B.ScrollLeft(), 5);
  EXPECT_EQ(C.GetRealTop(), Top - 40);
  EXPECT_EQ(C.GetRealLeft(), Left - 5);
  // An absolute box is placed against the padding box, which does not scroll.
  EXPECT_EQ(A.GetRealTop(), AbsTop);
}

TEST_F(ScrollBars, ScrolledTextIsPaintedHigherUp)
{
  Load(
      u"<div id=b style='height:100px;overflow:auto;margin:0'><p style='margin:0'>x</p>"
      u"<div style='height:300px'></div></div>");
  const auto TextCall = [&] {
    TFixedMetricsCanvas::Log().Clear();
    THtDrawTarget Target;
    Document->Draw(&Target, TRect{0, 0, 400, 300});
    for (const std::string& Call : TFixedMetricsCanvas::Log().Calls)
      if (Call.rfind("text \"x\"", 0) == 0) return Call;
    return std::string("none");
  };
  EXPECT_EQ(TextCall(), "text \"x\" at (0,0,8,16) color 0xFF000000");
  ById(u"b").SetScrollTop(6);
  EXPECT_EQ(TextCall(), "text \"x\" at (0,-6,8,10) color 0xFF000000");
}

TEST_F(ScrollBars, TheNearestRunOfAScrolledBoxIsTheOneShown)
{
  // One word a line, two lines in view.
  Load(u"<div id=b style='width:57px;height:32px;overflow:auto;margin:0'>aaaa bbbb cccc dddd eeee</div>");
  TElement& B = ById(u"b");
  const float Left = B.GetRealLeft() + B.InnerRect().Left, Top = B.GetRealTop() + B.InnerRect().Top;
  EXPECT_EQ(qvx::StringToUtf8(B.GetNearestLineBlockAt(Left + 4, Top + 4)->Text()), "aaaa");
  B.SetScrollTop(32);
  EXPECT_EQ(qvx::StringToUtf8(B.GetNearestLineBlockAt(Left + 4, Top + 4)->Text()), "cccc");
}

TEST_F(ScrollBars, ScrollingIntoViewBringsADescendantIn)
{
  Load(
      u"<div id=b style='height:100px;overflow:auto'><div style='height:300px'></div>"
      u"<div id=tall style='height:200px'></div><div id=low style='height:50px'></div></div>");
  TElement& B = ById(u"b");
  // Taller than the view: its top at the view's top, also when asked again.
  B.ScrollIntoView(ById(u"tall"));
  EXPECT_EQ(B.ScrollTop(), 300);
  B.ScrollIntoView(ById(u"tall"));
  EXPECT_EQ(B.ScrollTop(), 300);
  // Below the view: its bottom at the view's bottom.
  B.ScrollIntoView(ById(u"low"));
  EXPECT_EQ(B.ScrollTop(), 550 - 100);
  // Above the view: its top at the view's top.
  B.ScrollIntoView(*B.ChildAt(0));
  EXPECT_EQ(B.ScrollTop(), 0);
  // An element elsewhere does not scroll the box.
  B.ScrollIntoView(*Document->BodyElement);
  EXPECT_EQ(B.ScrollTop(), 0);
}

// Offsets stay inside 0 .. Max - PageSize (0 when the page is larger than
// the range); only a change moves the thumb and repaints.
TEST_F(ScrollBars, OffsetsClampToTheRangeAndOnlyAChangeRepaints)
{
  Load(
      u"<div id=b style='height:100px;overflow-y:auto;overflow-x:scroll'><div style='height:300px'></div></div>"
      u"<div id=e style='height:100px;overflow-x:scroll'></div>");
  int Repaints = 0;
  Document->OnRepaint = [&](TElement*) { ++Repaints; };
  struct TCase {
    const char16_t* Id;
    bool Vertical;
    int Value, Expected, Repaints;
  };
  // b scrolls 300 - (100 - 17) px down; e has no content wider than nothing.
  const TCase Cases[] = {
      {u"b", true, 1000, 217, 1}, {u"b", true, 217, 217, 1}, {u"b", true, 50, 50, 2},
      {u"b", true, -5, 0, 3},     {u"e", false, 5, 0, 3},    {u"e", false, -5, 0, 3},
  };
  for (const TCase& Case : Cases) {
    TElement& E = ById(Case.Id);
    if (Case.Vertical)
      E.SetScrollTop(Case.Value);
    else
      E.SetScrollLeft(Case.Value);
    const int Offset = Case.Vertical ? E.ScrollTop() : E.ScrollLeft();
    const IHtScrollBar& Bar = Case.Vertical ? *E.OverflowData->VBar : *E.OverflowData->HBar;
    EXPECT_EQ(Offset, Case.Expected) << Case.Value;
    EXPECT_EQ(Bar.Position(), Case.Expected) << Case.Value;
    EXPECT_EQ(Repaints, Case.Repaints) << Case.Value;
  }
}

TEST_F(ScrollBars, ALayoutThatShrinksTheRangeBringsTheOffsetBack)
{
  Load(u"<div id=b style='height:100px;overflow:auto'><div id=c style='height:300px'></div></div>");
  TElement& B = ById(u"b");
  B.SetScrollTop(150);
  ById(u"c").SetAttribute(u"style", u"height:150px");
  Document->RecalcStyles();
  Document->CalcSize(400, 300);
  EXPECT_EQ(B.ScrollTop(), 50);
  EXPECT_EQ(B.OverflowData->VBar->Position(), 50);
}

// Under overflow auto a bar shows only when there is something to scroll,
// under overflow scroll always.
TEST_F(ScrollBars, PlacedBarsShowWhatTheOverflowCallsFor)
{
  struct TCase {
    const char16_t* Overflow;
    int ContentHeight;
    bool Shown;
  };
  for (const TCase Case : {TCase{u"auto", 50, false}, TCase{u"auto", 300, true}, TCase{u"scroll", 50, true}}) {
    Load(u"<div id=b style='height:100px;overflow-x:hidden;overflow-y:" + String(Case.Overflow) +
         u"'><div style='height:" + qvx::IntToStr(Case.ContentHeight) + u"px'></div></div>");
    ById(u"b").OverflowData->Updatepos();
    EXPECT_EQ(Host.LastVBar->Visible, Case.Shown) << qvx::StringToUtf8(Case.Overflow) << Case.ContentHeight;
    EXPECT_FALSE(Host.LastHBar->Visible);
  }
}

TEST_F(ScrollBars, BarsSitAtTheBorderBoxAndMoveOnlyWhenItMoves)
{
  Load(
      u"<body style='margin:0'><div id=b style='width:200px;height:100px;padding:4px;overflow:scroll'>"
      u"<div style='width:500px;height:300px'></div></div>");
  TElement& B = ById(u"b");
  Document->NeedRepaint = false;
  B.OverflowData->Updatepos();
  const TFakeScrollBar &H = *Host.LastHBar, &V = *Host.LastVBar;
  EXPECT_TRUE(H.Visible);
  EXPECT_TRUE(V.Visible);
  // Border box 208 x 108: the vertical bar at its right edge down to the
  // horizontal bar (inner height 100 - 17, paddings 8), the horizontal bar at
  // its bottom, narrower by the vertical bar.
  EXPECT_EQ(V.BoundsRect(), (TRect{208 - 17, 0, 208, 83 + 8}));
  EXPECT_EQ(H.BoundsRect(), (TRect{0, 108 - 17, 208 - 17, 108}));
  EXPECT_TRUE(Document->NeedRepaint);
  Document->NeedRepaint = false;
  B.OverflowData->Updatepos();
  EXPECT_EQ(V.Moves, 1);
  EXPECT_EQ(H.Moves, 1);
  EXPECT_FALSE(Document->NeedRepaint);
  // The document scrolled: the bars go with the box.
  Document->FDocOffsetY = -10;
  B.OverflowData->Updatepos();
  EXPECT_EQ(V.BoundsRect().Top, -10);
  EXPECT_EQ(H.BoundsRect().Top, 108 - 17 - 10);
  EXPECT_EQ(V.Moves, 2);
}

TEST_F(ScrollBars, PaintingTheDocumentPlacesTheBars)
{
  Load(u"<body style='margin:0'><div id=b style='width:200px;height:100px;overflow:auto'><div style='height:300px'></div></div>");
  THtDrawTarget Target;
  Document->Draw(&Target, TRect{0, 0, 400, 300});
  ASSERT_NE(Host.LastVBar, nullptr);
  EXPECT_TRUE(Host.LastVBar->Visible);
  EXPECT_EQ(Host.LastVBar->BoundsRect(), (TRect{200 - 17, 0, 200, 100}));
}

TEST_F(ScrollBars, APagedDocumentShowsNoBarsAndStillScrolls)
{
  Load(u"<div id=b style='height:100px;overflow:scroll'><div style='height:300px'></div></div>");
  TElement& B = ById(u"b");
  B.OverflowData->Updatepos();
  ASSERT_TRUE(Host.LastVBar->Visible);
  Document->Paged = true;
  B.OverflowData->Updatepos();
  EXPECT_FALSE(Host.LastVBar->Visible);
  EXPECT_FALSE(Host.LastHBar->Visible);
  B.SetScrollTop(40);
  EXPECT_EQ(B.ScrollTop(), 40);
}

// Restyling a box out of view takes its bars along, before any paint.
TEST_F(ScrollBars, AHiddenBoxTakesItsBarsAlong)
{
  Load(u"<div id=b style='height:100px;overflow:scroll'><div style='height:300px'></div></div>");
  TElement& B = ById(u"b");
  B.OverflowData->Updatepos();
  ASSERT_TRUE(Host.LastVBar->Visible);
  B.SetAttribute(u"style", u"height:100px;overflow:scroll;visibility:hidden");
  Document->RecalcStyles();
  EXPECT_FALSE(Host.LastVBar->Visible);
  EXPECT_FALSE(Host.LastHBar->Visible);
}

// A holder made for a document without a host has no bars; layout still
// gives it its ranges, and its offsets work within them.
TEST_F(ScrollBars, AHolderWithoutAHostScrollsByOffsetsAlone)
{
  Load(u"<div id=b style='height:100px;overflow:auto'><div style='height:300px'></div></div>", false);
  TElement& B = ById(u"b");
  B.OverflowData = std::make_unique<TOverflowData>(B);
  B.UpdateScrollBars();
  EXPECT_EQ(B.OverflowData->VBar, nullptr);
  EXPECT_EQ(B.VScrollBarWidth(), 0);
  B.OverflowData->Updatepos();
  B.SetScrollTop(1000);
  EXPECT_EQ(B.ScrollTop(), 200);
  EXPECT_EQ(Host.BarsMade, 0);
}

// The user drags a thumb: the offset follows within the range, the document
// repaints and the box's onscroll runs.
TEST_F(ScrollBars, AUserScrollRunsTheBoxsOnscroll)
{
  std::vector<TElement*> Senders;
  Host.Methods.Register(u"Scrolled", [&](TElement* Sender) { Senders.push_back(Sender); });
  Load(u"<div id=b style='height:100px;overflow:auto' onscroll='form.Scrolled'><div style='height:300px'></div></div>");
  Document->ScriptAdapter = std::make_shared<THtScriptAdapter>();
  TElement& B = ById(u"b");
  Document->NeedRepaint = false;
  int Repaints = 0;
  Document->OnRepaint = [&](TElement*) { ++Repaints; };
  Host.LastVBar->UserScroll(60);
  EXPECT_EQ(B.ScrollTop(), 60);
  EXPECT_TRUE(Document->NeedRepaint);
  // One paint follows, the one NeedRepaint asks for; none runs in between.
  EXPECT_EQ(Repaints, 0);
  EXPECT_EQ(Senders, std::vector<TElement*>{&B});
  Host.LastVBar->UserScroll(1000);
  EXPECT_EQ(B.ScrollTop(), 200);
  EXPECT_EQ(Host.LastVBar->Position(), 200);
  EXPECT_EQ(Senders.size(), 2u);
}

}  // namespace
}  // namespace html
