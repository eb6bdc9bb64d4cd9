#include <gtest/gtest.h>

#include <functional>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htTextElement.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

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

// Every in-flow block lies inside its container's content box horizontally,
// and inside its height where that follows the content.
void ExpectInsideContainers(const TElement& E)
{
  for (int i = 0; i < E.Count(); ++i) {
    const TElement& Child = *E.ChildAt(i);
    if (Child.IsText() || !Child.Style()) continue;
    const TBaseElementStyle& S = *Child.Style();
    if (S.FDisplay == dsNone || S.FDisplay == dsInline || Child.ContainerNode() != &E) {
      ExpectInsideContainers(Child);
      continue;
    }
    const TRectF B = Child.BorderRect();
    const String Id = Child.GetAttribute(u"id");
    EXPECT_GE(B.Left, -0.01f) << qvx::StringToUtf8(Id);
    EXPECT_LE(B.Right, E.FInnerWidth + 0.01f) << qvx::StringToUtf8(Id);
    if (S.FPosition == epStatic && S.Float() == fNone) {
      EXPECT_GE(B.Top, -0.01f) << qvx::StringToUtf8(Id);
      EXPECT_LE(B.Bottom, E.FInnerHeight + 0.01f) << qvx::StringToUtf8(Id);
    }
    ExpectInsideContainers(Child);
  }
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
  EXPECT_GT(ById(u"foot").OuterRect.Top, ById(u"cols").OuterRect.Top);
}

}  // namespace
}  // namespace html
