#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "html/layout/htDocument.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTextElement.h"
#include "support/ElementById.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// Lays a document out on the fixed-metrics canvas (8 px a character, lines
// 16 px apart) and paints it once, so that the elements count as drawn.
class HitTest : public ::testing::Test {
protected:
  void Load(StringView Html)
  {
    Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
    Document->Parse(Html, heUTF16, 0);
    Document->CalcSize(400, 300);
    TFixedMetricsCanvas::Log().Clear();
    Document->Draw(&Target, TRect{0, 0, 400, 300});
  }
  TElement& ById(StringView Id) { return qvx::testing::ElementById(*Document, Id); }
  // The content box of E in document coordinates.
  TRectF ContentOf(TElement& E)
  {
    const TRectF R = E.InnerRect();
    const float L = E.GetRealLeft(), T = E.GetRealTop();
    return {R.Left + L, R.Top + T, R.Right + L, R.Bottom + T};
  }

  std::unique_ptr<THtDocument> Document;
  THtDrawTarget Target;
};

TEST_F(HitTest, AnElementBeingResizedHoldsEveryPoint)
{
  Load(u"<div id=d style='width:50px;height:20px'></div>");
  TElement& D = ById(u"d");
  EXPECT_FALSE(D.HitTest(300, 250, true, false));
  EXPECT_EQ(D.HitTestEx(300, 250), htOutside);
  D.Flags.Include(efVSizeTracking);
  EXPECT_TRUE(D.HitTest(300, 250, true, false));
  EXPECT_EQ(D.HitTestEx(300, 250), htInside);
}

TEST_F(HitTest, AnElementDraggedAwayOrNotPaintedIsNotHit)
{
  Load(u"<div id=d style='width:50px;height:20px'></div>");
  TElement& D = ById(u"d");
  const TRectF C = ContentOf(D);
  EXPECT_TRUE(D.HitTest(C.Left + 1, C.Top + 1, true, false));
  D.Flags.Include(efDragMoved);
  EXPECT_FALSE(D.HitTest(C.Left + 1, C.Top + 1, true, false));
  D.Flags.Exclude(efDragMoved);
  D.Flags.Exclude(efDrawn);
  EXPECT_FALSE(D.HitTest(C.Left + 1, C.Top + 1, true, false));
}

TEST_F(HitTest, APointFallsBeforeIntoOrAfterTheBox)
{
  Load(u"<div id=d style='margin:10px;padding:10px;width:100px;height:50px'></div>");
  TElement& D = ById(u"d");
  const TRectF C = ContentOf(D);
  struct TCase {
    const char* Where;
    float X, Y;
    THitTestArea Area;
  };
  const TCase Cases[] = {
      {"content", C.Left + 50, C.Top + 25, htInside},
      {"top padding", C.Left + 50, C.Top - 5, htBefore},
      {"left padding", C.Left - 5, C.Top + 25, htBefore},
      {"right padding", C.Right + 5, C.Top + 25, htAfter},
      {"bottom padding", C.Left + 50, C.Bottom + 5, htAfter},
      {"left margin", C.Left - 15, C.Top + 25, htBefore},
      {"beyond the margin", C.Left - 21, C.Top + 25, htOutside},
      {"below the margin", C.Left + 50, C.Bottom + 21, htOutside},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(D.HitTestEx(static_cast<int>(Case.X), static_cast<int>(Case.Y)), Case.Area) << Case.Where;
}

TEST_F(HitTest, AChildOutsideAClippingParentIsNotHitThere)
{
  struct TCase {
    const char16_t* Overflow;
    bool HitOutside;
  };
  for (const TCase Case : {TCase{u"hidden", false}, TCase{u"visible", true}}) {
    Load(u"<div id=p style='margin-left:50px;width:100px;height:50px;overflow:" + String(Case.Overflow) +
         u"'><div id=c style='margin-left:-40px;width:300px;height:20px'></div></div>");
    TElement& P = ById(u"p");
    const TRectF C = ContentOf(P);
    EXPECT_TRUE(P.HitTest(C.Left + 50, C.Top + 10, false, false));
    // Inside the child's box, right and left of the parent's.
    for (const float X : {C.Left + 200, C.Left - 20}) {
      EXPECT_EQ(P.HitTest(X, C.Top + 10, false, false), Case.HitOutside) << qvx::StringToUtf8(Case.Overflow) << X;
      EXPECT_TRUE(ById(u"c").HitTest(X, C.Top + 10, true, false));
    }
  }
}

TEST_F(HitTest, AnAbsoluteBoxIsHitWherePainted)
{
  Load(u"<div style='position:relative;margin-left:30px;padding-top:40px'>"
       u"<div style='margin-left:20px;padding-top:10px'>x"
       u"<div id=a style='position:absolute;left:100px;top:20px;width:50px;height:30px;background:#ff0000'></div>"
       u"</div></div>");
  float L = 0, T = 0, R = 0, B = 0;
  bool Painted = false;
  for (const std::string& Call : TFixedMetricsCanvas::Log().Calls)
    if (Call.find("0xFFFF0000") != std::string::npos &&
        std::sscanf(Call.c_str(), "fill rect (%f,%f,%f,%f)", &L, &T, &R, &B) == 4)
      Painted = true;
  ASSERT_TRUE(Painted);
  TElement& A = ById(u"a");
  EXPECT_TRUE(A.HitTest(L + 1, T + 1, true, false));
  EXPECT_TRUE(A.HitTest(R - 1, B - 1, true, false));
  EXPECT_FALSE(A.HitTest(R + 1, B - 1, true, false));
  EXPECT_FALSE(A.HitTest(L + 1, B + 1, true, false));
  // The static block's own box lies below the point; its subtree holds it.
  TElement& Static = *A.Parent();
  EXPECT_FALSE(Static.HitTest(L + 1, T + 1, true, false));
  EXPECT_TRUE(Static.HitTest(L + 1, T + 1, false, false));
}

TEST_F(HitTest, BelowTheLastLineTheLastVisibleRunAtOrLeftOfThePoint)
{
  // Two lines: "aaaa bbbb " and "cccc dddd".
  Load(u"<p id=p style='width:80px;margin:0'>aaaa bbbb cccc dddd</p>");
  TElement& P = ById(u"p");
  const TRectF C = ContentOf(P);
  const auto TextAt = [&](float X, float Y) {
    THtLineBlock* B = P.GetNearestLineBlockAt(X, Y);
    return B ? qvx::StringToUtf8(B->Text()) : std::string("none");
  };
  EXPECT_EQ(TextAt(C.Left + 60, C.Top + 100), "dddd");
  EXPECT_EQ(TextAt(C.Left + 20, C.Top + 100), "cccc");
  EXPECT_EQ(TextAt(C.Left + 0, C.Top + 100), "cccc");
  // On a line: the run under the point, else the nearest one.
  EXPECT_EQ(TextAt(C.Left + 44, C.Top + 4), "bbbb");
  EXPECT_EQ(TextAt(C.Left + 1, C.Top + 20), "cccc");
  // Above the first line: the first line.
  EXPECT_EQ(TextAt(C.Left + 1, C.Top - 30), "aaaa");
}

TEST_F(HitTest, ACollapsedBorderCellIsNotHitOnItsRightAndBottomBorders)
{
  for (const char16_t* Collapse : {u"collapse", u"separate"}) {
    Load(u"<table style='border-collapse:" + String(Collapse) +
         u"'><tr><td id=c style='border:4px solid black;width:40px;height:20px'>x</td></tr></table>");
    TElement& C = ById(u"c");
    const float L = C.GetRealLeft(), T = C.GetRealTop();
    const TRectF B = C.BorderRect();
    const bool Separate = Collapse[0] == u's';
    EXPECT_TRUE(C.HitTest(L + B.Left + 1, T + B.Top + 1, true, false));
    EXPECT_EQ(C.HitTest(L + B.Right - 1, T + B.Top + 10, true, false), Separate);
    EXPECT_EQ(C.HitTest(L + B.Left + 10, T + B.Bottom - 1, true, false), Separate);
  }
}

TEST_F(HitTest, AnInlineElementIsHitOnItsPartOfEachLine)
{
  Load(u"<p id=p style='width:80px;margin:0'>aaaa <span id=s>bbbb cccc</span> dddd</p>");
  TElement& S = ById(u"s");
  const TRectF C = ContentOf(ById(u"p"));
  EXPECT_TRUE(S.HitTest(C.Left + 44, C.Top + 8, true, false));   // bbbb on the first line
  EXPECT_TRUE(S.HitTest(C.Left + 10, C.Top + 24, true, false));  // cccc on the second
  EXPECT_FALSE(S.HitTest(C.Left + 10, C.Top + 8, true, false));  // aaaa
  EXPECT_FALSE(S.HitTest(C.Left + 60, C.Top + 24, true, false)); // dddd
}

TEST_F(HitTest, TheFirstRunOfAnElementWithoutRunsIsNone)
{
  Load(u"<p id=p>ab</p><div id=e style='display:none'></div>");
  TElement& P = ById(u"p");
  ASSERT_NE(P.FirstRun(), nullptr);
  EXPECT_EQ(P.FirstRun()->E, &P);
  EXPECT_EQ(P.ChildAt(0)->FirstRun()->E, P.ChildAt(0));
  EXPECT_EQ(ById(u"e").FirstRun(), nullptr);
}

}  // namespace
}  // namespace html
