#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// A document whose cascade over the whole tree is the element cascade.
class TBoxDocument : public THtDocument {
public:
  TBoxDocument() : THtDocument(&TFixedMetricsCanvas::Class(), false) {}

  bool CalcStyle(TCSSStyleSheet& AStyles) override
  {
    InCalculation = true;
    const bool changed = TElement::CalcStyle(AStyles);
    InCalculation = false;
    return changed;
  }
};

// One box "b" inside a container "c" whose content box is set by hand.
class BoxSize : public ::testing::Test {
protected:
  void Load(StringView html)
  {
    Document.Parse(html, heUTF16, 0);
    Document.CalcStyle(Document.Styles);
    Document.BeforeCalcLayout();
  }

  TElement& ById(StringView id)
  {
    THtNode* node = Document.FindNodebyAttr(u"", u"id", id);
    EXPECT_NE(node, nullptr) << qvx::StringToUtf8(id);
    return *static_cast<TElement*>(node);
  }

  // Gives the container a definite content box of that size.
  void SetContainer(TElement& C, float Width, float Height = 0)
  {
    C.OuterRect = TRectF{0, 0, Width, Height};
    C.FInnerWidth = Width;
    C.FInnerHeight = Height;
    C.SizeFlags.Include(sfDefiniteWidth);
    if (Height > 0) C.SizeFlags.Include(sfDefiniteHeight);
  }

  static float DeltaX(const TElement& E) { return E.InnerDeltaX() + E.OuterDeltaX(); }

  TBoxDocument Document;
};

TEST_F(BoxSize, BorderBoxWidthExcludesPaddingAndBorder)
{
  Load(u"<div id=c><div id=b style='box-sizing:border-box;width:200px;padding:10px;border:1px solid'></div></div>");
  TElement& B = ById(u"b");
  SetContainer(ById(u"c"), 500);
  EXPECT_TRUE(B.CalcInnerWidth(DeltaX(B), B.MinWidth(), B.MaxWidth()));
  EXPECT_FLOAT_EQ(B.FInnerWidth, 178);
}

struct TWidthCase {
  const char16_t* Style;
  float Expected;
  bool FromStyle;
};

class BoxWidths : public BoxSize, public ::testing::WithParamInterface<TWidthCase> {};

TEST_P(BoxWidths, ResolveAgainstA300pxContainer)
{
  const TWidthCase& Case = GetParam();
  Load(String(u"<div id=c style='position:relative'><div id=b style='") + Case.Style + u"'>x</div></div>");
  TElement& B = ById(u"b");
  SetContainer(ById(u"c"), 300);
  EXPECT_EQ(B.CalcInnerWidth(DeltaX(B), B.MinWidth(), B.MaxWidth()), Case.FromStyle);
  EXPECT_FLOAT_EQ(B.FInnerWidth, Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxWidths,
    ::testing::Values(
        // An in-flow block takes the room its margins, borders and paddings leave.
        TWidthCase{u"margin:0 10px;padding:5px", 270, false},
        TWidthCase{u"width:100px;padding:5px", 100, true}, TWidthCase{u"width:50%", 150, true},
        TWidthCase{u"max-width:120px", 120, false}, TWidthCase{u"width:100px;min-width:140px", 140, true},
        // Two opposite offsets size an absolute box within the container's border box.
        TWidthCase{u"position:absolute;left:10px;right:10px", 280, true},
        TWidthCase{u"box-sizing:padding-box;width:100px;padding:10px;border:2px solid", 76, true}));

TEST_F(BoxSize, HeightFromStyleOrContent)
{
  Load(u"<div id=c><div id=b style='box-sizing:border-box;height:50px;padding:5px;border:2px solid'></div>"
       u"<div id=d style='min-height:20px'></div></div>");
  TElement& B = ById(u"b");
  TElement& D = ById(u"d");
  SetContainer(ById(u"c"), 300);
  EXPECT_TRUE(B.CalcInnerHeight());
  EXPECT_FLOAT_EQ(B.FInnerHeight, 36);
  D.ContentHeight = 12;
  EXPECT_FALSE(D.CalcInnerHeight());
  EXPECT_FLOAT_EQ(D.FInnerHeight, 20);
  D.ContentHeight = 30;
  D.CalcInnerHeight();
  EXPECT_FLOAT_EQ(D.FInnerHeight, 30);
}

TEST_F(BoxSize, PercentageHeightNeedsADefiniteContainer)
{
  Load(u"<div id=c><div id=b style='height:50%'></div></div>");
  TElement& B = ById(u"b");
  TElement& C = ById(u"c");
  C.FInnerHeight = 200;
  B.ContentHeight = 7;
  EXPECT_FALSE(B.CalcInnerHeight());
  EXPECT_FLOAT_EQ(B.FInnerHeight, 7);
  C.SizeFlags.Include(sfDefiniteHeight);
  EXPECT_TRUE(B.CalcInnerHeight());
  EXPECT_FLOAT_EQ(B.FInnerHeight, 100);
}

TEST_F(BoxSize, BoxSizeSetsTheOuterRectangle)
{
  Load(u"<div id=c><div id=b style='width:100px;height:40px;margin:5px;padding:3px;border:1px solid'></div></div>");
  TElement& B = ById(u"b");
  SetContainer(ById(u"c"), 300);
  B.OuterRect = TRectF{10, 20, 10, 20};
  B.CalcBoxSize(DeltaX(B), B.InnerDeltaY() + B.OuterDeltaY(), B.MinWidth(), B.MaxWidth());
  EXPECT_FLOAT_EQ(B.OuterRect.Right, 10 + 100 + 6 + 2 + 10);
  EXPECT_FLOAT_EQ(B.OuterRect.Bottom, 20 + 40 + 6 + 2 + 10);
}

TEST_F(BoxSize, FlexItemOnlyInAFlexContainer)
{
  Load(u"<div id=c style='display:flex'><div id=b></div><div id=a style='position:absolute'></div></div>"
       u"<div><p id=p></p></div>");
  EXPECT_TRUE(ById(u"b").IsFlexItem());
  EXPECT_FALSE(ById(u"a").IsFlexItem());
  EXPECT_FALSE(ById(u"p").IsFlexItem());
}

}  // namespace
}  // namespace html
