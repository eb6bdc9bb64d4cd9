// Frames, paint offsets and transforms of elements whose boxes are set directly.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"

#include "html/canvas/htCanvas.h"

#include "html/layout/htDocument.h"
#include "support/FlowFixture.h"

namespace html {
namespace {

using qvx::testing::TFlowDocument;

void ExpectPoint(TPointF actual, float x, float y)
{
  EXPECT_NEAR(actual.X, x, 1e-3) << "x";
  EXPECT_NEAR(actual.Y, y, 1e-3) << "y";
}

TElement& ById(TFlowDocument& D, StringView Id)
{
  for (THtNode* Node = D.Doc.NextNode(); Node; Node = Node->NextNode())
    if (Node->GetAttribute(u"id") == Id) return static_cast<TElement&>(*Node);
  throw qvx::Exception(u"no such element");
}

TEST(ElementCoordinates, RotatedCornerAndHitPointsThroughTheInverse)
{
  TFlowDocument D(u"<div id=r style=\"transform: rotate(90deg)\"><p id=c>x</p></div>");
  TElement& R = ById(D, u"r");
  R.OuterRect = {0, 0, 100, 50};
  ASSERT_TRUE(R.CalcTransform(0, 0));
  // A quarter turn clockwise about the centre (50, 25).
  ExpectPoint(R.M.TransformPoint(TPointF{0, 0}), 75, -25);
  ExpectPoint(R.M.TransformPoint(TPointF{100, 50}), 25, 75);
  ExpectPoint(R.InverseTransformPoint(TPointF{75, -25}), 0, 0);
  ExpectPoint(R.UntransformPoint(TPointF{25, 75}), 100, 50);

  // A hit inside the child goes back through the joint matrix of its parent.
  R.ResetJointMatrix();
  R.MJoint->MultiplyData(R.M);
  ExpectPoint(ById(D, u"c").DocumenttoClient(TPointF{25, 75}), 100, 50);
  R.MJoint.reset();
  ExpectPoint(ById(D, u"c").DocumenttoClient(TPointF{25, 75}), 25, 75);
}

TEST(ElementCoordinates, FloatsLeaveOutTheContainersVerticalDelta)
{
  TFlowDocument D(u"<div id=d><p id=f style=\"float:left\">x</p><p id=p>y</p></div>"
                  u"<table><tr><td id=cell><p id=cf style=\"float:left\">z</p></td></tr></table>");
  TElement& Div = ById(D, u"d");
  Div.OuterRect = {5, 7, 105, 57};
  Div.VDelta = 10;
  const float Top = Div.GetRealTop() + 7;
  EXPECT_EQ(ById(D, u"f").GetRealTop(), Top);
  EXPECT_EQ(ById(D, u"p").GetRealTop(), Top + 10);
  EXPECT_EQ(ById(D, u"p").GetRealLeft(), Div.GetRealLeft() + 5);

  TElement& Cell = ById(D, u"cell");
  Cell.VDelta = 10;
  EXPECT_EQ(ById(D, u"cf").GetRealTop(), Cell.GetRealTop() + Cell.OuterRect.Top + Cell.TopDelta() + 10);
}

TEST(ElementCoordinates, TextInACellTakesTheCellsVerticalOffset)
{
  TFlowDocument D(u"<table><tr><td id=cell>z</td></tr></table><div id=div style=\"display:table-cell\">w</div>");
  for (const StringView Id : {StringView(u"cell"), StringView(u"div")}) {
    TElement& Cell = ById(D, Id);
    Cell.OuterRect = {3, 4, 53, 44};
    Cell.VDelta = 10;
    const TElement& Text = *Cell.ChildAt(0);
    ASSERT_TRUE(Text.IsText());
    EXPECT_EQ(Text.GetRealTop(), Cell.GetRealTop() + Cell.OuterRect.Top + Cell.TopDelta() + 10)
        << qvx::StringToUtf8(Id);
  }
}

TEST(ElementCoordinates, FixedBoxStaysOnScreenWhileScrolling)
{
  TFlowDocument D(u"<div id=f style=\"position:fixed; top:0\">x</div>");
  TElement& F = ById(D, u"f");
  D.Doc.FDocOffsetX = -30;
  D.Doc.FDocOffsetY = -200;
  EXPECT_EQ(F.GetRealTop(), 200);
  EXPECT_EQ(F.GetRealLeft(), 30);
  EXPECT_EQ(F.GetSurfaceTop(), 200);
  THtDrawInfo DI{0, 11, 22, 0, 0};
  F.AdjustDrawInfo(DI);
  EXPECT_EQ(DI.CX, 30);
  EXPECT_EQ(DI.CY, 200);
}

TEST(ElementCoordinates, AbsoluteBoxPaintsFromItsContainingBlockOnSetAxesOnly)
{
  TFlowDocument D(u"<div id=rel style=\"position:relative; border:2px solid\"><span>"
                  u"<b id=abs style=\"position:absolute; top:0\">x</b></span></div>");
  TElement& Rel = ById(D, u"rel");
  Rel.BeforeCalcLayout();
  Rel.OuterRect = {10, 20, 110, 70};
  THtDrawInfo DI{0, 100, 200, 0, 0};
  Rel.AdjustDrawInfo(DI);
  EXPECT_EQ(DI.ACX, 100 + 10 + Rel.MarginLeft + Rel.BorderLeft);
  EXPECT_EQ(DI.ACY, 200 + 20 + Rel.MarginTop + Rel.BorderTop);

  THtDrawInfo Child = DI;
  Child.CX = 1;
  Child.CY = 2;
  ById(D, u"abs").AdjustDrawInfo(Child);
  EXPECT_EQ(Child.CY, DI.ACY);  // top is set
  EXPECT_EQ(Child.CX, 1);       // left and right auto: the static offset
}

TEST(ElementCoordinates, OffsetToClientMovesIntoTheContentBox)
{
  TFlowDocument D(u"<div id=d style=\"border:3px solid; padding:4px\">x</div>");
  TElement& Div = ById(D, u"d");
  Div.BeforeCalcLayout();
  Div.OuterRect = {10, 20, 110, 70};
  Div.VDelta = 5;
  float X = 1, Y = 2, AX = 7, AY = 8;
  Div.OffsetToClient(X, Y, AX, AY);
  EXPECT_EQ(X, 1 + 10 + Div.LeftDelta());
  EXPECT_EQ(Y, 2 + 20 + Div.TopDelta() + 5);
  EXPECT_EQ(AX, 7);
  EXPECT_EQ(AY, 8);
}

TEST(ElementCoordinates, DevicePositionsOnTheHostControl)
{
  TFlowDocument D(u"<div id=d style=\"padding:4px\">x</div>");
  TElement& Div = ById(D, u"d");
  Div.BeforeCalcLayout();
  Div.OuterRect = {10.25f, 20, 110, 70};
  Div.CalcRects();
  D.Doc.FDocOffsetY = -5;
  THtCanvasScene& Scene = D.Doc.Surface->Scene;
  Scene.Scale = 2;
  Scene.ViewPort = {100, 200, 900, 800};
  ASSERT_EQ(Div.GetRealLeft(), 0);
  ASSERT_EQ(Div.GetRealTop(), 0);
  // Content box at (14.25, 24): 14.25 x 2 + 100 = 128.5 goes to the even 128.
  EXPECT_EQ(Div.ControlOriginX(), 128);
  EXPECT_EQ(Div.ControlOriginY(), (24 - 5) * 2 + 200);
  // The border box at 10.25: 20.5 rounds half away from zero.
  EXPECT_EQ(Div.AbsolutePosition(), (TPoint{21, (20 - 5) * 2}));
}

TEST(ElementCoordinates, TagIndexCountsOnlyTaggedNodes)
{
  TFlowDocument D(u"<p id=a>text</p><p id=b>more</p>");
  EXPECT_EQ(ById(D, u"b").AbsoluteTagIndex(), ById(D, u"a").AbsoluteTagIndex() + 1);
  EXPECT_GT(ById(D, u"a").AbsoluteTagIndex(), 0);
}

TEST(ElementCoordinates, LinePositionCountsTextBreaksAndImages)
{
  TFlowDocument D(u"<p id=a>text</p><p id=b>a<br>b<img>c</p><p id=c>x</p>");
  D.Doc.CalcStyle(D.Doc.Styles);
  D.Doc.CalcSize(500, 400);
  EXPECT_EQ(ById(D, u"a").AbsoluteLinePosition(), 0);
  EXPECT_EQ(ById(D, u"b").AbsoluteLinePosition(), 4);
  // "a", a line break of two, "b", the image as one, "c".
  EXPECT_EQ(ById(D, u"c").AbsoluteLinePosition(), 4 + 1 + 2 + 1 + 1 + 1);
}

}  // namespace
}  // namespace html
