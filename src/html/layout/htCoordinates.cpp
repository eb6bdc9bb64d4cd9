// Element coordinates: layout keeps every box relative to the content origin
// of its container; these operations turn that into document and surface
// positions, paint offsets per positioning scheme, points mapped back through
// transforms, and linear positions in document order.
#include <cmath>

#include "html/base/htNumUtils.h"
#include "html/canvas/htCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htOverflowData.h"

namespace html {

namespace {

TElementPosition PositionOf(const TStyledHTMLNode& E)
{
  const TBaseElementStyle* S = E.Style();
  return S ? S->FPosition : epStatic;
}

// The container, unless the element is its own (the root) or has none.
const TStyledHTMLNode* FrameContainer(const TStyledHTMLNode& E)
{
  const TStyledHTMLNode* C = E.ContainerNode();
  return C && C != &E ? C : nullptr;
}

// The nearest ancestor with a block-like box: where an absolute box with
// both offsets of an axis auto takes that axis's origin.
const TElement* BlockAncestor(const TElement& E)
{
  for (const TElement* P = E.Parent(); P; P = P->Parent())
    if (P->IsBlockOrInlineBlock()) return P;
  return nullptr;
}

bool HorizontalOffsetSet(const TBaseElementStyle& S)
{
  return !S.Left().GetAuto() || !S.Right().GetAuto();
}

bool VerticalOffsetSet(const TBaseElementStyle& S)
{
  return !S.Top().GetAuto() || !S.Bottom().GetAuto();
}

// Where the containing block that placed an absolute box lies in the
// document: the box's offsets are taken from there.
float ContainingBlockLeft(const TElement& E)
{
  const TStyledHTMLNode* Holder = nullptr;
  const TRectF CB = E.AbsoluteContainingBlock(Holder);
  return Holder->GetRealLeft() + CB.Left;
}

float ContainingBlockTop(const TElement& E)
{
  const TStyledHTMLNode* Holder = nullptr;
  const TRectF CB = E.AbsoluteContainingBlock(Holder);
  return Holder->GetRealTop() + CB.Top;
}

// How far the content of a frame's container is scrolled.
float ScrolledX(const TStyledHTMLNode* C)
{
  const TElement* E = static_cast<const TElement*>(C);
  return E && E->OverflowData ? static_cast<float>(E->OverflowData->HOffset()) : 0.0f;
}

float ScrolledY(const TStyledHTMLNode* C)
{
  const TElement* E = static_cast<const TElement*>(C);
  return E && E->OverflowData ? static_cast<float>(E->OverflowData->VOffset()) : 0.0f;
}

TPointF ThroughInverse(const THtCustomMatrix& Matrix, TPointF P)
{
  THtCustomMatrix Inverse = Matrix;
  return Inverse.Inverse() ? Inverse.TransformPoint(P) : P;
}

}  // namespace

float TElement::GetRealLeft() const
{
  const TStyledHTMLNode* C = FrameContainer(*this);
  // Each call walks the container chain: only the branches that answer it pay for it.
  const auto Base = [&] {
    return C ? C->GetRealLeft() + C->OuterRect.Left + C->LeftDelta() - ScrolledX(C) : 0.0f;
  };
  switch (PositionOf(*this)) {
    case epAbsolute:
      if (HorizontalOffsetSet(*Style())) return C ? ContainingBlockLeft(*this) : 0.0f;
      if (const TElement* B = BlockAncestor(*this)) return B->GetRealLeft() + B->PaddingRect().Left;
      return Base();
    case epFixed:
      return Document ? -Document->FDocOffsetX : 0;
    default:
      return Base();
  }
}

float TElement::GetRealTop() const
{
  const TStyledHTMLNode* C = FrameContainer(*this);
  // Each call walks the container chain: only the branches that answer it pay for it.
  const auto Base = [&] {
    if (!C) return 0.0f;
    float Top = C->GetRealTop() + C->OuterRect.Top + C->TopDelta() - ScrolledY(C);
    // Floats sit beside the content, not in it, except in table cells.
    const bool Floated = Style() && IsSideFloat(Style()->Float());
    if (!Floated || (C->Style() && C->Style()->FDisplay == dsTableCell)) Top += C->VDelta;
    return Top;
  };
  switch (PositionOf(*this)) {
    case epAbsolute:
      if (VerticalOffsetSet(*Style())) return C ? ContainingBlockTop(*this) : 0.0f;
      if (const TElement* B = BlockAncestor(*this)) return B->GetRealTop() + B->PaddingRect().Top + B->VDelta;
      return Base();
    case epFixed:
      return Document ? -Document->FDocOffsetY : 0;
    default:
      return Base();
  }
}

// A fixed box's real position already is its surface position.
float TElement::GetSurfaceLeft() const { return GetRealLeft(); }

float TElement::GetSurfaceTop() const { return GetRealTop(); }

void TElement::OffsetToClient(float& X, float& Y, float& AX, float& AY) const
{
  (void)AX, (void)AY;
  X += OuterRect.Left + LeftDelta() - ScrolledX(this);
  Y += OuterRect.Top + TopDelta() + VDelta - ScrolledY(this);
}

void TElement::AdjustDrawInfo(THtDrawInfo& DI) const
{
  const TBaseElementStyle* S = Style();
  if (S && S->FPosition == epAbsolute) {
    const TStyledHTMLNode* C = ContainerNode();
    if (Parent() && PositionOf(*Parent()) == epRelative) C = Parent();
    const auto* CE = dynamic_cast<const TElement*>(C);
    if (CE && CE != this && CE->Style() && CE->Style()->FDisplay == dsInline) CE->AdjustDrawInfo(DI);
    if (VerticalOffsetSet(*S)) DI.CY = DI.ACY;
    if (HorizontalOffsetSet(*S)) DI.CX = DI.ACX;
  } else if (S && S->FPosition == epFixed && Document) {
    DI.CX = -Document->FDocOffsetX;
    DI.CY = -Document->FDocOffsetY;
  }
  if (IsAbsoluteContainer()) {
    DI.ACX = DI.CX + OuterRect.Left + MarginLeft + BorderLeft;
    DI.ACY = DI.CY + OuterRect.Top + MarginTop + BorderTop;
  }
}

TPointF TElement::DocumenttoClient(TPointF P) const
{
  for (const TElement* E = this; E; E = E->Parent())
    if (E->MJoint) return ThroughInverse(*E->MJoint, P);
  return P;
}

void TElement::ResetJointMatrix()
{
  MJoint.reset();
  const TElement* A = Parent();
  while (A && !A->MJoint) A = A->Parent();
  MJoint = A ? A->MJoint->Clone() : std::make_unique<THtCustomMatrix>();
}

int TElement::ControlOriginX() const
{
  const THtCanvasScene& Scene = Document->Surface->Scene;
  float Left = InnerRect().Left;
  switch (Style()->FDisplay) {
    case dsInline:
    case dsInlineBlock:
    case dsInlineFlex:
    case dsInlineTable:
      Left = Rects(0).Left + PaddingLeft();
      break;
    default:
      break;
  }
  const float X = (GetRealLeft() + Document->FDocOffsetX + Left) * Scene.Scale + static_cast<float>(Scene.ViewPort.Left);
  return static_cast<int>(std::nearbyint(X));
}

int TElement::ControlOriginY() const
{
  const THtCanvasScene& Scene = Document->Surface->Scene;
  const float Y =
      (GetRealTop() + Document->FDocOffsetY + InnerRect().Top) * Scene.Scale + static_cast<float>(Scene.ViewPort.Top);
  return static_cast<int>(std::nearbyint(Y));
}

TPoint TElement::AbsolutePosition() const
{
  const TRectF R = Rects(0);
  const float Scale = Document->Surface->Scene.Scale;
  return {static_cast<int>(RoundHalfAway((GetSurfaceLeft() + R.Left + Document->FDocOffsetX) * Scale)),
          static_cast<int>(RoundHalfAway((GetSurfaceTop() + R.Top + Document->FDocOffsetY) * Scale))};
}

int TElement::AbsoluteLinePosition() const
{
  int Sum = 0;
  for (const THtNode* N = Document; N && N != this; N = N->NextNode())
    if (const auto* E = dynamic_cast<const TElement*>(N)) Sum += E->AbsolutePositionDelta();
  return Sum;
}

int TElement::AbsoluteTagIndex() const
{
  if (!Document || Document == this) return 0;
  int Count = 0;
  for (const THtNode* N = Document->NextNode(); N; N = N->NextNode()) {
    if (!N->Tag().empty()) ++Count;
    if (N == this) break;
  }
  return Count;
}

TPoint TElement::ClientToDestCanvas(TPoint p) const
{
  const THtCanvas& surface = *Document->Surface;
  return {surface.Scale(GetRealLeft() + static_cast<float>(p.X) + Document->FDocOffsetX),
          surface.Scale(GetRealTop() + static_cast<float>(p.Y) + Document->FDocOffsetY)};
}

TPointF TElement::ClienttoDocument(TPointF P) const
{
  TPointF result{GetRealLeft() + P.X + OuterRect.Left, GetRealTop() + P.Y + OuterRect.Top};
  for (const TStyledHTMLNode* node = this; node->ContainerNode() && node->ContainerNode() != node;) {
    node = node->ContainerNode();
    if (const auto* element = dynamic_cast<const TElement*>(node); element && element->MJoint)
      return element->MJoint->TransformPoint(result);
  }
  return result;
}

TPointF THtDocument::ViewporttoDocument(TPointF P) const
{
  const float S = Surface->ScaleFactor > 0 ? Surface->ScaleFactor : 1;
  return {P.X / S - FDocOffsetX, P.Y / S - FDocOffsetY};
}

TPointF THtDocument::DocumenttoViewport(TPointF P) const
{
  const float S = Surface->ScaleFactor;
  return {(P.X + FDocOffsetX) * S, (P.Y + FDocOffsetY) * S};
}

}  // namespace html
