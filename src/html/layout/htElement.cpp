#include "html/layout/htElement.h"

#include <cmath>
#include <numbers>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/css/htStyleLookup.h"
#include "html/dom/htElementClasses.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htOverflowData.h"

namespace html {

TElement::TElement()
{
  CreateStyle();
}

TElement::TElement(TWithoutStyle) {}

TElement::~TElement()
{
  Flags.Include(efDestroying);
  if (Document && Document != this && !Document->Destroying) Document->ForgetElement(*this);
  LineBlocks.reset();
  SelfFlow.reset();
  delete std::exchange(Before, nullptr);
  delete std::exchange(After, nullptr);
  MJoint.reset();
  DeleteAllChildren();
}

void TElement::SetParent(THtNode* Value)
{
  TStyledHTMLNode::SetParent(Value);
  // Only answers whose walk went through this element to its old parent
  // depend on the link.
  if (const TBaseElementStyle* style = BaseStyle()) StyleLookupsChanged(*style);
  auto* parent = dynamic_cast<TElement*>(Value);
  if (parent && parent->Document && parent->Document != Document) {
    if (Document)
      Document = parent->Document;
    else
      SetDocument(*parent->Document);
  }
  Flags.Exclude(efPseudoCalculated);
  StyleChanged(true);
}

void TElement::SetDocument(THtDocument& Value)
{
  Document = &Value;
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* element = dynamic_cast<TElement*>(child)) element->SetDocument(Value);
}

THtNodeClass TElement::GetElementClass(StringView Tag, THtNode*)
{
  return TElementClasses::Global().GetElementClass(Tag);
}

bool TElement::QuirksMode()
{
  return Document ? Document->QuirksMode() : true;
}

const float* TElement::ViewportWidthRef() const
{
  return &Document->ClientWidth;
}

const float* TElement::ViewportHeightRef() const
{
  return &Document->ClientHeight;
}

TElementStyleClass TElement::StyleClass() const
{
  return &TElementStyle::Create;
}

void TElement::AfterParse()
{
  TStyledHTMLNode::AfterParse();
  if (!Document) return;
  for (const TCSSClassRec& rec : ClassHashes()) Document->DocumentClasses.insert(rec.Name);
}

String TElement::DefaultFontFamily() const
{
  return Document ? Document->DefaultFontName : TStyledHTMLNode::DefaultFontFamily();
}

THAlign TElement::DefaultTextAlign() const
{
  return Document ? Document->DefaultTextAlign : TStyledHTMLNode::DefaultTextAlign();
}

std::uint32_t TElement::DefaultTextColor() const
{
  return Document ? Document->DefaultTextColor : TStyledHTMLNode::DefaultTextColor();
}

float TElement::PixelScale() const
{
  const THtCanvas* surface = Document ? Document->Surface.get() : nullptr;
  return surface && surface->DPI > 0 ? surface->CurrentScale() * 96 / static_cast<float>(surface->DPI) : 1;
}

void TElement::ElementChanged(TElement* Element, std::uint8_t Kind, int Param)
{
  if (TElement* parent = Parent()) parent->ElementChanged(Element, Kind, Param);
}

std::int32_t TElement::GetUserWidth() const
{
  return Document && Document->SizingElement == this ? Document->PendingUserWidth : 0;
}

std::int32_t TElement::GetUserHeight() const
{
  return Document && Document->SizingElement == this ? Document->PendingUserHeight : 0;
}

void TElement::ApplyUserSize()
{
  const TBoxSizing Sizing = Style()->BoxSizing();
  const bool Outer = Sizing == bsBorderbox || Sizing == bsPaddingbox;
  const auto Declare = [&](StringView Name, std::int32_t Size, float Delta) {
    if (Size <= 0) return;
    if (Outer) Size += static_cast<std::int32_t>(std::lround(Delta));
    AddCSS(String(Name) + u":" + qvx::IntToStr(Size) + u"px;", true, 0);
  };
  Declare(u"width", GetUserWidth(), InnerDeltaX());
  Declare(u"height", GetUserHeight(), InnerDeltaY());
  ElementChanged(this, 1, 0);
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

TRectF TElement::GetBoundingClientRect() const
{
  const TRectF border = BorderRect();
  const float dx = GetSurfaceLeft(), dy = GetSurfaceTop();
  TRectF r{border.Left + dx, border.Top + dy, border.Right + dx, border.Bottom + dy};
  for (const TElement* element = this; element; element = element->Parent())
    if (element->MJoint) {
      r = element->MJoint->TransformRect(r);
      break;
    }
  if (Document && Document->Surface) r = Document->Surface->RootMatrix.TransformRect(r);
  return r;
}

bool TElement::InFixedContainer() const
{
  const auto fixed = [](const TStyledHTMLNode& node) {
    const TBaseElementStyle* style = node.BaseStyle();
    return style && (style->FPosition == epFixed || style->FPosition == epRunning);
  };
  if (fixed(*this)) return true;
  if (!Document || !Document->HasFixedAttachment) return false;
  for (const TStyledHTMLNode* node = this; node->ContainerNode() && node->ContainerNode() != node;) {
    node = node->ContainerNode();
    if (fixed(*node)) return true;
  }
  return false;
}

namespace {

// A length argument: percentages of the reference size, else pixels.
float LengthOf(const TMeasure& m, float reference)
{
  return m.FMUnit == muPercent ? m.FValue * reference / 100 : m.GetPx();
}

}  // namespace

void TElement::GetTransformOrigin(float& OX, float& OY, float CX, float CY, const TTransform& Transform) const
{
  const TRectF border = BorderRect();
  // The keywords stand for the edges and the centre whatever value they carry.
  const auto along = [](const TMeasure& m, TMeasureFlag start, TMeasureFlag end, float from, float to) {
    if (m.Flags.Has(start)) return from;
    if (m.Flags.Has(end)) return to;
    if (m.Flags.Has(mfCenter)) return from + (to - from) / 2;
    return from + LengthOf(m, to - from);
  };
  OX = along(Transform.OriginX, mfLeft, mfRight, border.Left, border.Right) + CX;
  OY = along(Transform.OriginY, mfTop, mfBottom, border.Top, border.Bottom) + CY;
}

bool TElement::CalcTransform(float CX, float CY)
{
  M.Reset();
  const TBaseElementStyle* style = BaseStyle();
  if (!style || !style->HasTransform()) {
    MJoint.reset();
    return true;
  }
  TTransform transform;
  style->GetTransform(transform, true);
  float ox, oy;
  GetTransformOrigin(ox, oy, CX, CY, transform);
  if (transform.Items.empty()) return true;
  const bool moved = ox != 0 || oy != 0;
  if (moved) M.Translate(-ox, -oy);
  const TRectF border = BorderRect();
  const float w = border.Right - border.Left;
  const float h = border.Bottom - border.Top;
  bool result = true;
  for (auto it = transform.Items.rbegin(); it != transform.Items.rend(); ++it) {
    const std::vector<TMeasure>& a = it->Args;
    if (a.empty()) continue;
    const auto arg = [&](std::size_t i, float fallback) { return i < a.size() ? a[i].FValue : fallback; };
    switch (it->Kind) {
      case ttTranslate:
      case ttTranslate3d:
        M.Translate(LengthOf(a[0], w), a.size() > 1 ? LengthOf(a[1], h) : 0);
        break;
      case ttTranslateX:
        M.Translate(LengthOf(a[0], w), 0);
        break;
      case ttTranslateY:
        M.Translate(0, LengthOf(a[0], h));
        break;
      case ttRotate:
        if (SameSingle(a[0].FValue, 0)) break;
        if (a.size() > 1) {
          const float px = arg(1, 0), py = arg(2, 0);
          M.Translate(-px, -py);
          M.Rotate(a[0].FValue);
          M.Translate(px, py);
        } else {
          M.Rotate(a[0].FValue);
        }
        break;
      case ttRotateX:
        if (!SameSingle(a[0].FValue, 0)) M.Scale(1, std::cos(a[0].FValue * std::numbers::pi_v<float> / 180));
        break;
      case ttScale: {
        const float sx = a[0].FValue, sy = arg(1, sx);
        if (SameSingle(sx, 0) || SameSingle(sy, 0)) result = false;
        if (!SameSingle(sx, 1) || !SameSingle(sy, 1)) M.Scale(sx, sy);
        break;
      }
      case ttScaleX:
        if (!SameSingle(a[0].FValue, 1)) M.Scale(a[0].FValue, 1);
        break;
      case ttScaleY:
        if (!SameSingle(a[0].FValue, 1)) M.Scale(1, a[0].FValue);
        break;
      case ttMatrix: {
        THtMatrixData f;
        f.Init(arg(0, 1), arg(1, 0), arg(2, 0), arg(3, 1), arg(4, 0), arg(5, 0));
        f.Multiply(M);
        M = f;
        break;
      }
      case ttNone:
      case ttTranslateZ:
      case ttSkew:
        break;
    }
  }
  if (moved) M.Translate(ox, oy);
  if (M.Data == THtMatrixData().Data) M.Reset();
  return result;
}

bool TElement::ApplyTransform(float CX, float CY)
{
  const bool painted = CalcTransform(CX, CY);
  if (M.Flags == mfIdentity) {
    MJoint.reset();
    return painted;
  }
  ResetJointMatrix();
  MJoint->MultiplyData(M);
  if (painted) {
    Document->Surface->SaveState();
    Document->Surface->MatrixTransform(M, true);
  }
  return painted;
}

TPointF TElement::InverseTransformPoint(TPointF P) const
{
  if (M.Flags == mfIdentity) return P;
  THtMatrixData inverse = M;
  return inverse.Inverse() ? inverse.TransformPoint(P) : P;
}

void TElement::HideControls()
{
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* element = dynamic_cast<TElement*>(child)) element->HideControls();
}

void TElement::RestoreTransform()
{
  if (M.Flags != mfIdentity) Document->Surface->RestoreState();
}

void TElement::CanvasChanged()
{
  MJoint.reset();
  BackgroundImage = nullptr;
  for (TStyledHTMLNode* generated : {Before, After})
    if (auto* element = dynamic_cast<TElement*>(generated)) element->CanvasChanged();
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* element = dynamic_cast<TElement*>(child)) element->CanvasChanged();
}

}  // namespace html
