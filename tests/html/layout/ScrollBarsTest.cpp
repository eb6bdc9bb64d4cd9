#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htOverflowData.h"
#include "support/FakeHostControl.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFakeHostControl;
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
    EXPECT_EQ(O.VBar->Max(), O.VBar->PageSize());
    EXPECT_EQ(O.VBar->PageSize(), 100);
    EXPECT_FALSE(O.HVisible);
    EXPECT_EQ(O.HBar->Max(), O.HBar->PageSize());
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
  EXPECT_EQ(O.VBar->Max(), 300);
  EXPECT_EQ(O.VBar->PageSize(), 100);
  EXPECT_EQ(O.VBar->LargeChange(), 100);
  // The content box is narrower by the bar, and the child was laid out in it.
  EXPECT_EQ(*B.InnerWidth(), 183);
  EXPECT_EQ(B.ChildAt(0)->CalcWidth(), 183);
}

TEST_F(ScrollBars, WithBothBarsTheVerticalPageLosesTheHorizontalBar)
{
  Load(u"<div id=b style='width:200px;height:100px;overflow:scroll'>"
       u"<div style='width:500px;height:300px'></div></div>");
  const TOverflowData& O = *ById(u"b").OverflowData;
  EXPECT_TRUE(O.VVisible);
  EXPECT_TRUE(O.HVisible);
  EXPECT_EQ(O.HBar->Max(), 500);
  EXPECT_EQ(O.VBar->Max(), 300);
  EXPECT_EQ(O.VBar->PageSize(), 100 - 17);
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
  Load(u"<div id=b style='position:relative;height:100px;overflow:auto'><div id=c style='height:300px'></div>"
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
  Load(u"<div id=b style='height:100px;overflow:auto;margin:0'><p style='margin:0'>x</p>"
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
  Load(u"<div id=b style='height:100px;overflow:auto'><div style='height:300px'></div>"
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

}  // namespace
}  // namespace html
