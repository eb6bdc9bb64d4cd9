#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// A document holding one div styled by the declarations, its margin box at
// (0, 0, 100, 50).
class ElementTransform : public ::testing::Test {
protected:
  TElement& Styled(StringView declarations)
  {
    Document.Parse(u"<div style=\"" + String(declarations) + u"\">x</div>", heUTF16, 0);
    auto& div = *static_cast<TElement*>(Document.FindNode(u"div"));
    div.OuterRect = {0, 0, 100, 50};
    return div;
  }

  static TPointF Map(const TElement& e, float x, float y) { return e.M.TransformPoint(TPointF{x, y}); }

  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
};

void ExpectPoint(TPointF actual, float x, float y)
{
  EXPECT_NEAR(actual.X, x, 1e-3) << "x";
  EXPECT_NEAR(actual.Y, y, 1e-3) << "y";
}

TEST_F(ElementTransform, OriginAtZeroGivesThePlainMatrix)
{
  TElement& div = Styled(u"transform: scale(2) translate(10px, 5px); transform-origin: 0 0");
  EXPECT_TRUE(div.CalcTransform(0, 0));
  // translate acts first, then scale.
  ExpectPoint(Map(div, 0, 0), 20, 10);
  ExpectPoint(Map(div, 1, 1), 22, 12);
}

TEST_F(ElementTransform, RotationAboutTheOrigin)
{
  TElement& div = Styled(u"transform: rotate(90deg); transform-origin: 0 50px");
  ASSERT_TRUE(div.CalcTransform(0, 0));
  ExpectPoint(Map(div, 0, 50), 0, 50);
  ExpectPoint(Map(div, 10, 50), 0, 60);
  ExpectPoint(div.InverseTransformPoint(TPointF{0, 60}), 10, 50);
}

TEST_F(ElementTransform, RotationAboutAGivenCentre)
{
  TElement& div = Styled(u"transform: rotate(90deg, 10, 20); transform-origin: 0 0");
  ASSERT_TRUE(div.CalcTransform(0, 0));
  ExpectPoint(Map(div, 10, 20), 10, 20);
  ExpectPoint(Map(div, 20, 20), 10, 30);
}

TEST_F(ElementTransform, PaintOffsetMovesTheOrigin)
{
  TElement& div = Styled(u"transform: rotate(90deg); transform-origin: 0 0");
  ASSERT_TRUE(div.CalcTransform(30, 40));
  ExpectPoint(Map(div, 30, 40), 30, 40);
  ExpectPoint(Map(div, 40, 40), 30, 50);
}

TEST_F(ElementTransform, PercentagesOfTheBorderBox)
{
  TElement& div = Styled(u"transform: translate(50%, 10%)");
  ASSERT_TRUE(div.CalcTransform(0, 0));
  ExpectPoint(Map(div, 0, 0), 50, 5);
}

TEST_F(ElementTransform, SingularMatrixHasNoInverse)
{
  TElement& div = Styled(u"transform: scale(0); transform-origin: 0 0");
  EXPECT_FALSE(div.CalcTransform(0, 0));
  ExpectPoint(div.InverseTransformPoint(TPointF{3, 4}), 3, 4);
}

TEST_F(ElementTransform, ZeroScaleCollapses)
{
  struct TCase {
    const char16_t* Transform;
    bool Painted;
  } cases[] = {{u"scale(0)", false}, {u"scale(2, 0)", false}, {u"scale(1)", true}, {u"scale(2)", true}};
  for (const TCase& c : cases) {
    THtDocument document(&TFixedMetricsCanvas::Class(), false);
    document.Parse(u"<div style=\"transform:" + String(c.Transform) + u"\">x</div>", heUTF16, 0);
    auto& div = *static_cast<TElement*>(document.FindNode(u"div"));
    div.OuterRect = {0, 0, 100, 50};
    EXPECT_EQ(div.ApplyTransform(0, 0), c.Painted) << qvx::StringToUtf8(c.Transform);
    if (c.Painted) div.RestoreTransform();
  }
}

TEST_F(ElementTransform, ScaleByOneLeavesTheGeometry)
{
  TElement& div = Styled(u"transform: scale(1)");
  EXPECT_TRUE(div.ApplyTransform(0, 0));
  EXPECT_EQ(div.M.Flags, mfIdentity);
  EXPECT_EQ(div.MJoint, nullptr);
}

TEST_F(ElementTransform, RotateXShrinksTheHeight)
{
  TElement& div = Styled(u"transform: rotateX(60deg); transform-origin: 0 0");
  ASSERT_TRUE(div.CalcTransform(0, 0));
  ExpectPoint(Map(div, 100, 50), 100, 25);
}

TEST_F(ElementTransform, SkewAndTranslateZChangeNothing)
{
  TElement& div = Styled(u"transform: skew(20deg) translateZ(5px)");
  ASSERT_TRUE(div.CalcTransform(0, 0));
  EXPECT_EQ(div.M.Flags, mfIdentity);
}

TEST_F(ElementTransform, MatrixFunction)
{
  TElement& div = Styled(u"transform: matrix(1, 0, 0, 1, 7, 9); transform-origin: 0 0");
  ASSERT_TRUE(div.CalcTransform(0, 0));
  ExpectPoint(Map(div, 1, 1), 8, 10);
}

TEST_F(ElementTransform, ApplyPushesOnTheSurfaceAndJoinsAncestors)
{
  Document.Parse(u"<div id=\"outer\" style=\"transform: translate(10px, 0)\"><p style=\"transform: translate(0, "
                 u"5px)\">x</p></div>",
                 heUTF16, 0);
  auto& outer = *static_cast<TElement*>(Document.FindNode(u"div"));
  auto& inner = *static_cast<TElement*>(Document.FindNode(u"p"));
  outer.OuterRect = inner.OuterRect = {0, 0, 100, 50};
  THtCanvas& surface = *Document.Surface;
  ASSERT_TRUE(outer.ApplyTransform(0, 0));
  ASSERT_TRUE(inner.ApplyTransform(0, 0));
  ExpectPoint(surface.CurrentMatrix().TransformPoint(TPointF{0, 0}), 10, 5);
  ASSERT_NE(inner.MJoint, nullptr);
  ExpectPoint(inner.MJoint->TransformPoint(TPointF{0, 0}), 10, 5);
  inner.RestoreTransform();
  ExpectPoint(surface.CurrentMatrix().TransformPoint(TPointF{0, 0}), 10, 0);
  outer.RestoreTransform();
  EXPECT_EQ(surface.CurrentMatrix().Flags, mfIdentity);

  inner.CanvasChanged();
  EXPECT_EQ(inner.MJoint, nullptr);
  EXPECT_NE(outer.MJoint, nullptr);
  Document.CanvasChanged();
  EXPECT_EQ(outer.MJoint, nullptr);
}

TEST_F(ElementTransform, BoundingRectThroughTheJointMatrix)
{
  TElement& div = Styled(u"transform: translate(10px, 20px)");
  ASSERT_TRUE(div.ApplyTransform(0, 0));
  div.RestoreTransform();
  const TRectF r = div.GetBoundingClientRect();
  EXPECT_EQ(r, (TRectF{10, 20, 110, 70}));
}

// Change notifications travel to the root and stop there.
class TNotedElement : public TElement {
public:
  void ElementChanged(TElement* Element, std::uint8_t Kind, int Param) override
  {
    Noted.push_back({Element, Kind, Param});
    TElement::ElementChanged(Element, Kind, Param);
  }
  struct TNote {
    TElement* Element;
    std::uint8_t Kind;
    int Param;
  };
  std::vector<TNote> Noted;
};

TEST(ElementBase, ChangesGoUpToTheRoot)
{
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  document.Parse(u"<div><p>x</p></div>", heUTF16, 0);
  auto* div = static_cast<TElement*>(document.FindNode(u"div"));
  auto* noted = static_cast<TNotedElement*>(div->AddChild(&CreateNodeOf<TNotedElement>));
  auto* leaf = static_cast<TElement*>(noted->AddChild(&CreateNodeOf<TElement>));
  leaf->ElementChanged(leaf, 1, 7);
  ASSERT_EQ(noted->Noted.size(), 1u);
  EXPECT_EQ(noted->Noted[0].Element, leaf);
  EXPECT_EQ(noted->Noted[0].Kind, 1);
  EXPECT_EQ(noted->Noted[0].Param, 7);
  EXPECT_EQ(leaf->Document, &document);
}

TEST(ElementBase, DocumentForgetsADeletedBody)
{
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  document.Parse(u"<p>x</p>", heUTF16, 0);
  TElement* body = document.BodyElement;
  ASSERT_NE(body, &document);
  document.DeleteChild(body);
  EXPECT_EQ(document.BodyElement, &document);
}

// The pending user size belongs to the sizing element only; applying it
// writes it as the element's own declarations, paddings added for a border
// box, and the document forgets a deleted sizing element.
TEST(ElementBase, UserSizeBecomesTheSizingElementsOwnWidthAndHeight)
{
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  document.Parse(u"<div id=a style=\"box-sizing:border-box; padding:0 10px; color:red\" align=center>x</div>"
                 u"<div id=b>y</div>",
                 heUTF16, 0);
  document.CalcSize(800, 600);
  auto& a = *static_cast<TElement*>(document.FindNodebyAttr(u"", u"id", u"a"));
  auto& b = *static_cast<TElement*>(document.FindNodebyAttr(u"", u"id", u"b"));
  document.SizingElement = &a;
  document.PendingUserWidth = 100;
  document.PendingUserHeight = 30;
  EXPECT_EQ(a.GetUserWidth(), 100);
  EXPECT_EQ(b.GetUserWidth(), 0);
  a.ApplyUserSize();
  const String style = a.GetSelfStyle();
  EXPECT_NE(style.find(u"width:120px"), String::npos) << qvx::StringToUtf8(style);
  EXPECT_NE(style.find(u"height:30px"), String::npos) << qvx::StringToUtf8(style);
  EXPECT_NE(style.find(u"color"), String::npos) << qvx::StringToUtf8(style);
  // The align attribute's declaration stays the attribute's.
  EXPECT_EQ(style.find(u"text-align"), String::npos) << qvx::StringToUtf8(style);
  document.BodyElement->DeleteChild(&a);
  EXPECT_EQ(document.SizingElement, nullptr);
}

TEST(ElementBase, DefaultsComeFromTheDocument)
{
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  document.DefaultFontName = u"Liberation Serif";
  document.DefaultTextColor = 0xFF102030;
  document.Parse(u"<p>x</p>", heUTF16, 0);
  auto* p = static_cast<TElement*>(document.FindNode(u"p"));
  EXPECT_EQ(p->DefaultFontFamily(), u"Liberation Serif");
  EXPECT_EQ(p->DefaultTextColor(), 0xFF102030u);
  EXPECT_FLOAT_EQ(p->PixelScale(), 1);
}

TEST(ElementBase, ClientPointsInDocumentCoordinates)
{
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  document.Parse(u"<div><p>x</p></div>", heUTF16, 0);
  auto* p = static_cast<TElement*>(document.FindNode(u"p"));
  p->OuterRect = {3, 4, 50, 20};
  const TPointF point = p->ClienttoDocument(TPointF{1, 2});
  EXPECT_FLOAT_EQ(point.X, p->GetRealLeft() + 4);
  EXPECT_FLOAT_EQ(point.Y, p->GetRealTop() + 6);
}

}  // namespace
}  // namespace html

namespace html {
namespace {

TEST(ElementBase, ASubtreeAdoptsTheDocumentOfItsNewParent)
{
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  document.Parse(u"<div>x</div>", heUTF16, 0);
  auto* div = static_cast<TElement*>(document.FindNode(u"div"));
  auto subtree = std::make_unique<TElement>();
  auto* child = static_cast<TElement*>(subtree->AddChild(&CreateNodeOf<TElement>));
  auto* grandchild = static_cast<TElement*>(child->AddChild(&CreateNodeOf<TElement>));
  EXPECT_EQ(grandchild->Document, nullptr);
  TElement* root = subtree.get();
  div->GetNodes().Add(std::move(subtree));
  root->SetParent(div);
  EXPECT_EQ(root->Document, &document);
  EXPECT_EQ(child->Document, &document);
  EXPECT_EQ(grandchild->Document, &document);
}

}  // namespace
}  // namespace html

namespace html {
namespace {

TEST(ElementBase, DestCanvasPointsAreScaledDevicePixels)
{
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  document.Surface->Scene.Scale = 2;
  document.FDocOffsetX = 5;
  document.FDocOffsetY = 7;
  const TPoint p = document.ClientToDestCanvas(TPoint{1, 2});
  EXPECT_EQ(p.X, 12);
  EXPECT_EQ(p.Y, 18);
}

TEST(ElementBase, FixedContainersCountOnlyWhenTheDocumentHasFixedElements)
{
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  document.Parse(u"<div style=\"position: fixed\"><p>x</p></div>", heUTF16, 0);
  auto* div = static_cast<TElement*>(document.FindNode(u"div"));
  auto* p = static_cast<TElement*>(document.FindNode(u"p"));
  ASSERT_EQ(p->ContainerNode(), div);
  EXPECT_TRUE(div->InFixedContainer());
  EXPECT_TRUE(document.HasFixedAttachment);  // style application saw the fixed box
  EXPECT_TRUE(p->InFixedContainer());
  document.HasFixedAttachment = false;
  EXPECT_FALSE(p->InFixedContainer());
}

}  // namespace
}  // namespace html
