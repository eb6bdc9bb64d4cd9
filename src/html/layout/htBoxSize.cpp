// How an element's content box is sized from its style, its containing block
// and its content: explicit lengths and percentages, box-sizing, min/max
// limits, shrink-to-fit widths, narrowing beside floats, out-of-flow boxes
// sized by two opposite offsets and flex items.
#include <algorithm>

#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

bool IsOutOfFlowBox(const TBaseElementStyle& S) { return S.FPosition == epAbsolute || S.FPosition == epFixed; }

// Displays and positions whose width follows their content within the room
// they are given.
bool IsShrinkToFit(const TBaseElementStyle& S)
{
  switch (S.FDisplay) {
    case dsInlineBlock:
    case dsTableCell:
    case dsInlineFlex:
    case dsInlineTable:
      return true;
    default:
      break;
  }
  return IsOutOfFlowBox(S) || S.FPosition == epRunning || S.Float() != fNone;
}

TElement& ContainerOf(const TElement& E) { return *static_cast<TElement*>(E.ContainerNode()); }

}  // namespace

bool TElement::IsFlexItem() const
{
  if (IsText() || !ContainerNode() || ContainerNode() == this) return false;
  const TBaseElementStyle& S = *Style();
  return S.FDisplay != dsNone && !IsOutOfFlowBox(S) && ContainerNode()->Style()->FDisplay == dsFlex;
}

void TElement::CalcBoxSize(float DeltaX, float DeltaY, float MinW, float MaxW)
{
  CalcInnerWidth(DeltaX, MinW, MaxW);
  CalcElementHeight();
  OuterRect.Right = OuterRect.Left + FInnerWidth + DeltaX;
  OuterRect.Bottom = OuterRect.Top + FInnerHeight + DeltaY;
  if (LineBlocks && !LineBlocks->Empty()) {
    THtLineBlock& B = LineBlocks->GetBlock(0);
    B.LogicalWidth = FInnerWidth;
    B.LogicalHeight = FInnerHeight;
  }
}

bool TElement::CalcInnerWidth(float DeltaX, float MinW, float MaxW)
{
  const TBaseElementStyle& S = *Style();
  if (GetUserWidth() != 0 && !IsReplacedElement()) {
    FInnerWidth = static_cast<float>(GetUserWidth());
    return true;
  }
  const TMeasure W = S.Width();
  const TBoxSizing Sizing = S.BoxSizing();
  // What lies outside the width the style gives.
  float D = DeltaX;
  if (!W.GetAuto()) {
    if (Sizing == bsBorderbox)
      D = std::max(0.0f, MarginLeft + MarginRight);
    else if (Sizing == bsPaddingbox)
      D = BorderLeft + BorderRight + PaddingLeft() + PaddingRight();
  }
  const bool IsDocument = ContainerNode() == this;
  TElement& C = ContainerOf(*this);
  const bool ContainerDef = C.SizeFlags.Has(sfDefiniteWidth) || C.IsFlexItem();
  const bool OutOfFlow = IsOutOfFlowBox(S);

  const TRectF CB = C.BorderRect();
  float A = OutOfFlow ? CB.Right - CB.Left : C.FInnerWidth;
  if (!IsDocument && C.HasFloatMap() && !IsText() && IsBoxRoot(*this) && S.Float() == fNone && !OutOfFlow &&
      S.FPosition != epRunning) {
    const float y1 = OuterRect.Top;
    const float y2 = std::max(OuterRect.Top + 1, OuterRect.Bottom);
    A -= C.GetLeft(y1, y2) + C.GetRight(y1, y2);
  }

  bool Result = true;
  float w;
  if (!W.GetAuto() && (ContainerDef || !W.Relative())) {
    w = W.GetPx() - VScrollBarWidth();
    if (S.FDisplay == dsTableCell && ContainerDef) w = std::min(w, A - D);
  } else {
    Result = false;
    if (OutOfFlow && ContainerDef && !S.Left().GetAuto() && !S.Right().GetAuto()) {
      w = A - S.Left().GetPx() - S.Right().GetPx() - VScrollBarWidth();
      Result = true;
    } else if (S.FDisplay == dsTable && ContainerDef) {
      w = A - D - C.VScrollBarWidth();
    } else if (IsFlexItem()) {
      const TCSSFlexDirection Dir = C.Style()->FlexDirection();
      if (!W.GetAuto())
        w = W.GetPx();
      else if (Dir == fdColumn || Dir == fdColumnReverse)
        w = A - DeltaX;
      else
        w = FInnerWidth == 0 && SelfFlow ? SelfFlow->MaxContentWidth : FInnerWidth;
    } else if (IsShrinkToFit(S)) {
      if (ContainerDef) {
        w = std::max(std::min(MaxContentWidth(), A - D), MinContentWidth());
      } else if ((S.Float() != fNone || OutOfFlow || S.FPosition == epRunning) && !W.GetAuto()) {
        w = W.GetPx();
      } else {
        w = std::min(std::max(MinContentWidth(), A - D), MaxContentWidth());
        if (S.FDisplay == dsTableCell && !dynamic_cast<const TTableCell*>(this) && !W.GetAuto())
          w = std::max(w, static_cast<float>(W.GetPxInt()));
      }
    } else if (IsDocument) {
      w = A;
    } else {
      w = Flags.Has(efVertical) ? 0 : A - D;
    }
  }
  w = std::max(std::min(w, MaxW), MinW);

  if (IsDocument) {
    FInnerWidth = w;
    return Result;
  }
  const float Borders = BorderLeft + BorderRight;
  const float Paddings = PaddingLeft() + PaddingRight();
  switch (Sizing) {
    case bsContentbox:
      FInnerWidth = w;
      break;
    case bsBorderbox:
      FInnerWidth = W.GetAuto() ? w : w - Borders - Paddings;
      break;
    case bsPaddingbox:
      FInnerWidth = W.GetAuto() ? w - Paddings : w - Borders - Paddings;
      break;
  }
  return Result;
}

bool TElement::CalcInnerHeight()
{
  if (ContainerNode() == this) return true;
  if (GetUserHeight() != 0 && !IsReplacedElement()) {
    FInnerHeight = static_cast<float>(GetUserHeight());
    return true;
  }
  const TBaseElementStyle& S = *Style();
  TElement& C = ContainerOf(*this);
  const bool OutOfFlow = IsOutOfFlowBox(S);
  const bool ContainerDef = C.SizeFlags.Has(sfDefiniteHeight) || S.FPosition == epFixed;
  const TMeasure H = S.Height();

  bool Result = true;
  float h;
  if (!H.GetAuto() && (ContainerDef || H.FMUnit != muPercent || OutOfFlow)) {
    h = H.GetPx();
  } else if (OutOfFlow && !S.Top().GetAuto() && !S.Bottom().GetAuto()) {
    h = C.InnerDeltaY() + C.FInnerHeight - S.Top().GetPx() - S.Bottom().GetPx();
  } else if (Document && this == Document->BodyElement && Parent()) {
    FInnerHeight = Parent()->FInnerHeight - InnerDeltaY() - OuterDeltaY();
    return true;
  } else {
    h = ContentHeight;
    Result = false;
  }
  h = std::max(std::min(h, MaxHeight()), MinHeight());

  // A height taken from the content is already a content height: only a
  // length of the style is measured by the box-sizing.
  const bool Styled = !H.GetAuto();
  switch (S.BoxSizing()) {
    case bsContentbox:
      FInnerHeight = h;
      break;
    case bsBorderbox:
      if (Styled) {
        if (S.GeneralProps.Has(cgBorder)) h -= BorderTop + BorderBottom;
        if (S.GeneralProps.Has(cgPadding)) h -= PaddingTop + PaddingBottom;
      }
      FInnerHeight = h;
      break;
    case bsPaddingbox:
      FInnerHeight = Styled ? h - PaddingTop - PaddingBottom : h;
      break;
  }
  return Result;
}

}  // namespace html
