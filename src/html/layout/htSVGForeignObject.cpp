// HTML inside SVG: a foreignObject is laid out as a block of its own in user
// space and painted through the svg root's matrix.
#include <algorithm>
#include <iterator>

#include "html/layout/htDocument.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htSVGElement.h"

namespace html {

TSVGForeignObject::TSVGForeignObject()
{
  X.Init(Style());
  Y.Init(Style());
}

void TSVGForeignObject::ParseAttribute(StringView Param, StringView Value)
{
  static constexpr StringView kStyled[] = {u"display", u"font-size", u"opacity", u"transform", u"text-anchor"};
  if (std::find(std::begin(kStyled), std::end(kStyled), Param) != std::end(kStyled)) AddVirtualCSS2(Param, Value);
  else if (Param == u"font-family") AddVirtualCSS2(Param, u"'" + String(Value) + u"'");
  else if (Param == u"x") X.Parse(Value);
  else if (Param == u"y") Y.Parse(Value);
  TElement::ParseAttribute(Param, Value);
}

void TSVGForeignObject::AdjustStyle()
{
  // A block and the containing block of its positioned content, before the
  // fix-ups see it. Not absolute: the document's out-of-flow pass would move
  // an absolute box to its place in the HTML flow, away from its user place.
  TBaseElementStyle& S = *Style();
  S.FPosition = epRelative;
  if (IsInlineLevel(S.FDisplay)) S.FDisplay = dsBlock;
  TElement::AdjustStyle();
  S.ZIndex = 0;  // painted in the svg's own layer
}

void TSVGForeignObject::FindContainer()
{
  TStyledHTMLNode* Found = NearestSVGRoot(*this, Document);
  if (Found && Found != ContainerNode()) {
    SetContainer(Found);
    ContainerChanged();
  }
}

void TSVGForeignObject::GetTransformOrigin(float& OX, float& OY, float CX, float CY, const TTransform& Transform) const
{
  (void)CX, (void)CY;
  UserSpaceOrigin(OuterRect, Transform, OX, OY);
}

int TSVGForeignObject::NestingDepth() const
{
  int Depth = 0;
  for (const THtNode* N = THtNode::Parent(); N; N = N->Parent())
    if (dynamic_cast<const TSVGForeignObject*>(N)) ++Depth;
  return Depth;
}

void TSVGForeignObject::CalcBoxes(TFlow* Flow)
{
  (void)Flow;
  LaidOut = false;
  if (Style()->FDisplay == dsNone || NestingDepth() >= kMaxNesting) return;
  // The document's layout steps, for this box alone.
  TElement::CalcBoxes(nullptr);
  BeforeCalcLayout();
  CalcLayout();
  const TElement* C = ContainerElement();
  const float Left = UserUnitsPx(X, C, false), Top = UserUnitsPx(Y, C, true);
  OuterRect = Moved(OuterRect, Left - OuterRect.Left, Top - OuterRect.Top);
  CalcRects();
  LaidOut = true;
}

void TSVGForeignObject::Draw(TFlow* Flow, THtDrawInfo DI)
{
  if (!LaidOut) return;
  // The root's matrix already places user space: the box is drawn where its
  // own rectangle says.
  DI.CX = DI.CY = DI.ACX = DI.ACY = 0;
  TElement::Draw(Flow, DI);
}

}  // namespace html
