#include <gtest/gtest.h>

#include <functional>

#include "Common/xUnicode.h"
#include "InsideContainers.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTextElement.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::ExpectInsideContainers;
using qvx::testing::TFixedMetricsCanvas;

// Parses, styles and lays out a document on the fixed-metrics canvas.
class BlockLayout : public ::testing::Test {
protected:
  void Layout(StringView html, float Width = 500, float Height = 400)
  {
    Document.Parse(html, heUTF16, 0);
    Document.CalcStyle(Document.Styles);
    Document.CalcDocumentLayout(Width, Height);
  }

  TElement& ById(StringView id)
  {
    THtNode* node = Document.FindNodebyAttr(u"", u"id", id);
    EXPECT_NE(node, nullptr) << qvx::StringToUtf8(id);
    return *static_cast<TElement*>(node);
  }

  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
};

TEST_F(BlockLayout, BlocksStackAndFillTheirContainer)
{
  Layout(u"<body style='margin:0'><div id=a style='height:30px'></div><div id=b style='padding:5px'>abc</div></body>");
  TElement& A = ById(u"a");
  TElement& B = ById(u"b");
  EXPECT_FLOAT_EQ(A.CalcWidth(), 500);
  EXPECT_FLOAT_EQ(A.CalcHeight(), 30);
  EXPECT_FLOAT_EQ(B.OuterRect.Top, 30);
  EXPECT_FLOAT_EQ(B.FInnerWidth, 490);
  EXPECT_GT(B.FInnerHeight, 0);
  EXPECT_FLOAT_EQ(B.CalcHeight(), B.FInnerHeight + 10);
}

TEST_F(BlockLayout, EmptyDivHasNoFlowAndNoHeight)
{
  Layout(u"<body style='margin:0'><div id=a></div><div id=b style='min-height:12px'></div></body>");
  EXPECT_EQ(ById(u"a").SelfFlow, nullptr);
  EXPECT_FLOAT_EQ(ById(u"a").FInnerHeight, 0);
  EXPECT_FLOAT_EQ(ById(u"b").FInnerHeight, 12);
}

TEST_F(BlockLayout, BorderBoxWidthInADocument)
{
  Layout(u"<body style='margin:0'><div id=a style='box-sizing:border-box;width:200px;padding:10px;"
         u"border:1px solid'>x</div></body>");
  TElement& A = ById(u"a");
  EXPECT_FLOAT_EQ(A.FInnerWidth, 178);
  EXPECT_FLOAT_EQ(A.CalcWidth(), 200);
}

TEST_F(BlockLayout, FirstChildTopMarginCollapsesIntoItsParent)
{
  Layout(u"<body style='margin:0;padding-top:1px'><div id=d style='margin-top:10px'>"
         u"<p id=p style='margin:20px 0 0'>x</p></div></body>");
  TElement& D = ById(u"d");
  TElement& P = ById(u"p");
  EXPECT_FLOAT_EQ(D.MarginTop, 20);
  // The paragraph's border box starts at the top of the div's content.
  EXPECT_FLOAT_EQ(P.OuterRect.Top + P.MarginTop, 0);
}

TEST_F(BlockLayout, AdjacentMarginsCollapseToTheLarger)
{
  Layout(u"<body style='margin:0'><div id=a style='height:10px;margin-bottom:30px'></div>"
         u"<div id=b style='height:10px;margin-top:10px'></div></body>");
  TElement& A = ById(u"a");
  TElement& B = ById(u"b");
  EXPECT_FLOAT_EQ(B.BorderRect().Top - A.BorderRect().Bottom, 30);
}

TEST_F(BlockLayout, EmptyBlockBetweenMarginsCollapsesThrough)
{
  Layout(u"<body style='margin:0'><div id=a style='height:10px;margin-bottom:30px'></div>"
         u"<div id=e style='margin:5px 0'></div><div id=b style='height:10px;margin-top:10px'></div></body>");
  const float Gap = ById(u"b").BorderRect().Top - ById(u"a").BorderRect().Bottom;
  // The empty block collapses its top margin into the 30 px above it, and
  // the next block collapses by the smaller of its top margin and the empty
  // block's two margins.
  EXPECT_FLOAT_EQ(Gap, 30 + (5 + 5 - 5) + (10 - 10));
}

TEST_F(BlockLayout, DisplayNoneChildIsSkipped)
{
  Layout(u"<body style='margin:0'><div id=a style='height:10px'></div><div id=n style='display:none;height:50px'>"
         u"</div><div id=b style='height:10px'></div></body>");
  EXPECT_FLOAT_EQ(ById(u"b").OuterRect.Top, 10);
  EXPECT_EQ(ById(u"n").LineBlocks, nullptr);
}

TEST_F(BlockLayout, InlineElementWithoutChildrenKeepsItsEdges)
{
  Layout(u"<body style='margin:0'><p id=p>ab<span id=s style='padding:0 6px;border:2px solid;margin:0 4px'></span>"
         u"cd</p></body>");
  TElement& S = ById(u"s");
  ASSERT_NE(S.LineBlocks, nullptr);
  ASSERT_EQ(S.LineBlocks->Count(), 2);
  EXPECT_FLOAT_EQ(S.LineBlocks->GetBlock(0).LogicalWidth, 4 + 2 + 6);
  EXPECT_FLOAT_EQ(S.LineBlocks->GetBlock(1).LogicalWidth, 6 + 2 + 4);
}

TEST_F(BlockLayout, WideFloatRaisesItsContainersMinimumWidth)
{
  Layout(u"<body style='margin:0'><div id=c style='display:inline-block'><div id=f style='float:left;width:300px;padding:0 5px'>x</div>"
         u"</div></body>");
  TElement& C = ById(u"c");
  ASSERT_NE(C.SelfFlow, nullptr);
  EXPECT_GE(C.SelfFlow->MinWidth, 310);
}

TEST_F(BlockLayout, LeftFloatsLineUpThenWrapBelow)
{
  Layout(u"<body style='margin:0'><div id=c style='width:250px'>"
         u"<div id=f1 style='float:left;width:100px;height:20px'></div>"
         u"<div id=f2 style='float:left;width:100px;height:30px'></div>"
         u"<div id=f3 style='float:left;width:100px;height:10px'></div></div></body>");
  EXPECT_FLOAT_EQ(ById(u"f2").OuterRect.Left, 100);
  EXPECT_FLOAT_EQ(ById(u"f2").OuterRect.Top, 0);
  // No room beside the first two: the third goes below the lowest float
  // that stands in its way.
  EXPECT_FLOAT_EQ(ById(u"f3").OuterRect.Left, 0);
  EXPECT_FLOAT_EQ(ById(u"f3").OuterRect.Top, 30);
}

TEST_F(BlockLayout, RightFloatThatDoesNotFitBesideTheLineGoesBelowIt)
{
  Layout(u"<body style='margin:0'><div id=c style='width:100px'>aaaaaaaaaa"
         u"<div id=f style='float:right;width:50px;height:10px'></div></div></body>");
  TElement& F = ById(u"f");
  EXPECT_FLOAT_EQ(F.OuterRect.Left, 50);
  EXPECT_GE(F.OuterRect.Top, 16);
}

TEST_F(BlockLayout, PercentageFloatInAnIndefiniteContainerShrinksToFit)
{
  Layout(u"<body style='margin:0'><div id=c style='display:inline-block'>"
         u"<div id=f style='float:left;width:50%'>abc</div></div></body>");
  TElement& F = ById(u"f");
  EXPECT_TRUE(F.SizeFlags.Has(sfFixedWidth));
  EXPECT_TRUE(F.SizeFlags.Has(sfDefiniteWidth));
  EXPECT_LE(F.FInnerWidth, 24);
}

TEST_F(BlockLayout, RelativeBoxMovesByItsOffsets)
{
  Layout(u"<body style='margin:0'><div id=a style='height:10px'></div>"
         u"<div id=r style='position:relative;left:7px;top:3px;height:10px'></div></body>");
  EXPECT_FLOAT_EQ(ById(u"r").OuterRect.Left, 7);
  EXPECT_FLOAT_EQ(ById(u"r").OuterRect.Top, 13);
}

TEST_F(BlockLayout, FloatNarrowsNewFormattingContextsOnly)
{
  Layout(u"<body style='margin:0'><div id=c style='width:500px'><div id=f style='float:left;width:100px;"
         u"height:50px'></div><div id=h style='overflow:hidden'>x</div><div id=p>y</div></div></body>",
         800);
  EXPECT_FLOAT_EQ(ById(u"f").CalcWidth(), 100);
  EXPECT_FLOAT_EQ(ById(u"h").CalcWidth(), 400);
  EXPECT_FLOAT_EQ(ById(u"p").CalcWidth(), 500);
}

TEST_F(BlockLayout, RightFloatSitsAtTheRightEdge)
{
  Layout(u"<body style='margin:0'><div id=c style='width:300px'><div id=f style='float:right;width:100px;"
         u"height:20px'></div></div></body>");
  EXPECT_FLOAT_EQ(ById(u"f").OuterRect.Left, 200);
}

TEST_F(BlockLayout, AbsoluteBoxBetweenTwoOffsets)
{
  Layout(u"<body style='margin:0'><div id=c style='position:relative;width:300px;height:100px'>"
         u"<div id=a style='position:absolute;left:10px;right:10px;top:5px'>x</div></div></body>");
  TElement& A = ById(u"a");
  EXPECT_FLOAT_EQ(A.FInnerWidth, 280);
  EXPECT_FLOAT_EQ(A.OuterRect.Left, 10);
  EXPECT_FLOAT_EQ(A.OuterRect.Top, 5);
}

TEST_F(BlockLayout, FixedBoxKeepsItsPlaceWhenTheDocumentScrolls)
{
  const StringView html = u"<body style='margin:0'><div style='height:2000px'></div>"
                          u"<div id=f style='position:fixed;right:10px;bottom:10px;width:50px;height:20px'></div></body>";
  Layout(html, 500, 400);
  const TRectF Before = ById(u"f").OuterRect;
  EXPECT_FLOAT_EQ(Before.Left, 440);
  EXPECT_FLOAT_EQ(Before.Top, 370);
  Document.FDocOffsetY = 300;
  Document.CalcDocumentLayout(500, 400);
  const TRectF After = ById(u"f").OuterRect;
  EXPECT_FLOAT_EQ(After.Left, Before.Left);
  EXPECT_FLOAT_EQ(After.Top, Before.Top);
  ASSERT_EQ(Document.FixedRects.size(), 1u);
  EXPECT_TRUE(Document.FixedRects[0].Fixed);
}

TEST_F(BlockLayout, NewsletterStaysInsideItsBoxes)
{
  Layout(u"<body style='margin:8px'>"
         u"<div id=wrap style='max-width:600px;margin:0 auto;padding:10px;border:1px solid'>"
         u"<div id=head style='padding:12px'><div id=logo style='float:left;width:120px;height:40px'></div>"
         u"<div id=nav style='overflow:hidden;text-align:right'>News Offers Contact</div></div>"
         u"<div id=hero style='margin:16px 0;padding:20px'><h1 id=title>Spring sale</h1>"
         u"<p id=lead>Everything you need for the new season, at prices you will like.</p></div>"
         u"<div id=cols style='overflow:hidden'>"
         u"<div id=left style='float:left;width:48%'><p id=l1>Left column text that wraps over lines.</p></div>"
         u"<div id=right style='float:right;width:48%'><p id=r1>Right column text that also wraps.</p></div></div>"
         u"<div id=foot style='padding:8px;font-size:12px'>Unsubscribe at any time.</div>"
         u"</div></body>",
         800);
  ExpectInsideContainers(Document);
  EXPECT_FLOAT_EQ(ById(u"wrap").FInnerWidth, 600);
  // The two columns stand side by side, each 48 % of their row.
  EXPECT_FLOAT_EQ(ById(u"left").OuterRect.Top, ById(u"right").OuterRect.Top);
  EXPECT_NEAR(ById(u"left").CalcWidth(), 288, 0.01);
  EXPECT_NEAR(ById(u"right").OuterRect.Right, 600, 0.01);
  EXPECT_GT(ById(u"cols").FInnerHeight, 0);
  EXPECT_GT(ById(u"foot").OuterRect.Top, ById(u"cols").OuterRect.Top);
}

}  // namespace
}  // namespace html
