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
    Document.CalcSize(Width, Height);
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
  Document.CalcSize(500, 400);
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


// A mail body laid out as the viewer does it: parsed, restyled, laid out.
class MailBodyShape : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(MailBodyShape, RootIsABlockAndParagraphsStack)
{
  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
  Document.Parse(GetParam(), heUTF16, 0);
  Document.RecalcStyles();
  Document.CalcSize(500, 400);
  EXPECT_EQ(Document.Tag(), u"html");
  EXPECT_EQ(Document.Style()->FDisplay, dsBlock);
  ASSERT_NE(Document.BodyElement, nullptr);
  EXPECT_EQ(Document.BodyElement->Tag(), u"body");
  TElement* One = static_cast<TElement*>(Document.FindNode(u"p"));
  ASSERT_NE(One, nullptr);
  TElement* Two = static_cast<TElement*>(One->NextSibling());
  while (Two && Two->Tag() != u"p") Two = static_cast<TElement*>(Two->NextSibling());
  ASSERT_NE(Two, nullptr);
  EXPECT_FLOAT_EQ(One->BorderRect().Bottom - One->BorderRect().Top, 16);
  EXPECT_FLOAT_EQ(Two->BorderRect().Bottom - Two->BorderRect().Top, 16);
  // The default 16 px paragraph margins collapse between the two.
  EXPECT_FLOAT_EQ(Two->BorderRect().Top - One->BorderRect().Bottom, 16);
  EXPECT_GE(Document.ContentHeight, Two->GetRealTop() + Two->BorderRect().Bottom);
}

INSTANTIATE_TEST_SUITE_P(
    BlockLayout, MailBodyShape,
    ::testing::Values(u"<style>p{color:red}</style><html><body><p>one</p><p>two</p></body></html>",
                      u"<meta charset=utf-8><html><body><p>one</p><p>two</p></body></html>",
                      u"<head><title>t</title></head><html><body><p>one</p><p>two</p></body></html>",
                      u"<html><body><p>one</p><p>two</p></body></html><!-- sent from a phone -->",
                      u"<head><style>p{color:red}</style></head><body><p>one</p><p>two</p></body>",
                      u"<body><p>one</p><p>two</p></body>"));

TEST_F(BlockLayout, FloatTakesTheTopOfTheLineItIsMetOnAfterAWidthChange)
{
  // The text before the float fills one line at 500 px and two at 100 px.
  const StringView Html = u"<body style='margin:0'><div id=c>aaaa bbbb cccc"
                          u"<div id=f style='float:left;width:20px;height:10px'></div>dd</div></body>";
  Layout(Html, 500);
  EXPECT_FLOAT_EQ(ById(u"f").OuterRect.Top, 0);
  for (const float Width : {100.0f, 500.0f, 100.0f}) {
    Document.CalcSize(Width, 400);
    TFlow& Flow = *ById(u"c").SelfFlow;
    const float Expected = Width == 100 ? Flow.Lines[1].Y : 0;
    EXPECT_FLOAT_EQ(ById(u"f").OuterRect.Top, Expected) << Width;
  }
}

TEST_F(BlockLayout, LastChildBottomMarginCollapsesThroughItsParent)
{
  struct Case {
    const char16_t* Box;
    float Height, MarginBelow;
  };
  const Case Cases[] = {
      {u"background:red", 16, 16},
      {u"background:red;margin-bottom:20px", 16, 20},
      {u"background:red;margin-bottom:10px", 16, 16},
      {u"background:red;padding-bottom:1px", 16 + 16 + 1, 0},
      {u"background:red;border-bottom:1px solid", 16 + 16 + 1, 0},
      {u"background:red;height:40px", 40, 0},
  };
  for (const Case& C : Cases) {
    THtDocument D{&TFixedMetricsCanvas::Class(), false};
    D.Parse(u"<body style='margin:0'><div id=box style='" + String(C.Box) +
                u"'><p style='margin:16px 0'>x</p></div><div id=next style='height:5px'></div></body>",
            heUTF16, 0);
    D.RecalcStyles();
    D.CalcSize(500, 400);
    auto& Box = *static_cast<TElement*>(D.FindNodebyAttr(u"", u"id", u"box"));
    auto& Next = *static_cast<TElement*>(D.FindNodebyAttr(u"", u"id", u"next"));
    const TRectF B = Box.BorderRect();
    EXPECT_FLOAT_EQ(B.Bottom - B.Top, C.Height) << qvx::StringToUtf8(C.Box);
    EXPECT_FLOAT_EQ(Next.BorderRect().Top - B.Bottom, C.MarginBelow) << qvx::StringToUtf8(C.Box);
  }
}

TEST_F(BlockLayout, AbsoluteBoxIsFoundWhereItIsPlaced)
{
  Layout(u"<body style='margin:0'><div id=rel style='position:relative;margin:30px 0 0 300px;padding-top:1px'>"
         u"<div id=mid style='margin:40px 0 0 20px;padding:5px'>text"
         u"<div id=abs style='position:absolute;left:50px;top:60px;width:10px;height:10px'></div></div></div></body>",
         800);
  TElement& Abs = ById(u"abs");
  // CSS: the padding box of the positioned ancestor is the containing block.
  EXPECT_FLOAT_EQ(Abs.GetRealLeft() + Abs.OuterRect.Left, 350);
  EXPECT_FLOAT_EQ(Abs.GetRealTop() + Abs.OuterRect.Top, 30 + 60);
}

TEST_F(BlockLayout, OverflowingContentCountsInTheDocumentsExtent)
{
  String Lines = u"line";
  for (int i = 1; i < 20; ++i) Lines += u"<br>line";
  Layout(u"<body style='margin:0'><div style='height:500px'></div><div id=box style='height:50px'>" + Lines +
             u"</div></body>",
         500, 400);
  EXPECT_FLOAT_EQ(ById(u"box").OuterRect.Top, 500);
  EXPECT_FLOAT_EQ(Document.ContentHeight, 500 + 20 * 16);
}

}  // namespace
}  // namespace html
