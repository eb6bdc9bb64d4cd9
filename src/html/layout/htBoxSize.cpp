// How an element's content box is sized from its style, its containing block
// and its content: explicit lengths and percentages, box-sizing, min/max
// limits, shrink-to-fit widths, narrowing beside floats, out-of-flow boxes
// sized by two opposite offsets and flex items.
#include <algorithm>

#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

// Displays and positions whose width follows their content within the room
// they are given.
bool IsShrinkToFit(const TElement& E)
{
  switch (E.Style()->FDisplay) {
    case dsInlineBlock:
    case dsTableCell:
    case dsInlineFlex:
    case dsInlineTable:
      return true;
    default:
      break;
  }
  return E.OutofFlow();
}

// A replaced element's box from its natural size W x H: where the style
// gives neither side, the natural one (zoomed); where it gives one side, the
// other follows the aspect when it is kept; then the limits.
void ApplyIntrinsicSize(TElement& E, bool HasW, bool HasH, float MinW, float MaxW, int W, int H, bool KeepAspect)
{
  const TBaseElementStyle& S = *E.Style();
  const float Scale = S.Zoom * E.Document->ContentScale;
  // Both sides count as definite from here on, which lets children resolve percentages against
  // them in CalcInnerWidth and CalcInnerHeight.
  E.SizeFlags.Include(sfDefiniteWidth);
  E.SizeFlags.Include(sfDefiniteHeight);
  if (!HasW) {
    // An auto width outside a flex container is settled by the natural size and marked fixed.
    // Otherwise a width already marked fixed is kept, and the natural one only fills in.
    if (S.Width().GetAuto() && !E.IsFlexItem()) {
      E.FInnerWidth = W * Scale;
      E.SizeFlags.Include(sfFixedWidth);
    } else if (!E.SizeFlags.Has(sfFixedWidth)) {
      E.FInnerWidth = W * Scale;
    }
  }
  if (!HasH) {
    E.FInnerHeight = H * Scale;
    if (S.Height().GetAuto()) E.SizeFlags.Include(sfFixedHeight);
  }
  // A natural 200 x 100 with a styled width of 50 gets a height of 25. The cast keeps the division
  // from being done in integers, and the test guards against a zero natural side.
  if (KeepAspect && HasW && !HasH && W != 0) E.FInnerHeight = static_cast<float>(H) / W * E.FInnerWidth;
  if (KeepAspect && HasH && !HasW && H != 0) E.FInnerWidth = static_cast<float>(W) / H * E.FInnerHeight;
  // The width limit goes first and carries the height along: 200 x 100 held to 80 wide becomes 80
  // x 40. A height limit of 20 then brings the width down to 40.
  if (E.FInnerWidth >= MaxW) {
    E.FInnerWidth = MaxW;
    if (KeepAspect && !HasH && W != 0) E.FInnerHeight = MaxW * H / W;
  }
  if (E.FInnerHeight >= E.MaxHeight()) {
    E.FInnerHeight = E.MaxHeight();
    if (KeepAspect && !HasW && H != 0) E.FInnerWidth = static_cast<float>(W) / H * E.FInnerHeight;
  }
  // Minimums come last, so they win over the maximums, and they stretch one side without touching
  // the other.
  E.FInnerWidth = std::max(E.FInnerWidth, MinW);
  E.FInnerHeight = std::max(E.FInnerHeight, E.MinHeight());
  E.ContentWidth = E.FInnerWidth;
  E.ContentHeight = E.FInnerHeight;
}

}  // namespace

bool TElement::IsFlexItem() const
{
  // The document is its own container, so it has to be ruled out here, as it can't be an item of
  // itself.
  if (IsText() || !ContainerNode() || ContainerNode() == this) return false;
  const TBaseElementStyle& S = *Style();
  return S.FDisplay != dsNone && !IsAbsoluteOrFixed(S.FPosition) && ContainerNode()->Style()->FDisplay == dsFlex;
}

// Sizes the content box first, lets a replaced element's natural size fill the sides the style
// left open, then derives the outer box. DeltaX and DeltaY are what the outer box adds to the
// content. OuterRect's left and top must already be set, as only the right and bottom move.
void TElement::CalcBoxSize(float DeltaX, float DeltaY, float MinW, float MaxW)
{
  const bool HasW = CalcInnerWidth(DeltaX, MinW, MaxW);
  const bool HasH = CalcElementHeight();
  int W = 0, H = 0;
  bool KeepAspect = false;
  if (GetIntrinsicSize(W, H, KeepAspect)) ApplyIntrinsicSize(*this, HasW, HasH, MinW, MaxW, W, H, KeepAspect);
  OuterRect.Right = OuterRect.Left + FInnerWidth + DeltaX;
  OuterRect.Bottom = OuterRect.Top + FInnerHeight + DeltaY;
  // The first line block carries a copy of the content size, which has to follow each change made
  // here.
  if (LineBlocks && !LineBlocks->Empty()) {
    THtLineBlock& B = LineBlocks->GetBlock(0);
    B.LogicalWidth = FInnerWidth;
    B.LogicalHeight = FInnerHeight;
  }
}

// Finds a width w by the kind of box, limits it, then takes off what box-sizing counts inside it.
// Returns whether the width was set from outside the content; CalcBoxSize passes that on, so that
// a natural size doesn't replace it.
bool TElement::CalcInnerWidth(float DeltaX, float MinW, float MaxW)
{
  const TBaseElementStyle& S = *Style();
  // A user width skips the limits and the box-sizing altogether.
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
  TElement& C = *ContainerElement();
  const bool ContainerDef = C.SizeFlags.Has(sfDefiniteWidth) || C.IsFlexItem();
  const bool OutOfFlow = IsAbsoluteOrFixed(S.FPosition);

  const TRectF CB = C.BorderRect();
  float A = OutOfFlow ? CB.Right - CB.Left : C.FInnerWidth;
  // A block beside floats gets only the room between them: 600 with 100 taken on the left and 50
  // on the right leaves 450. The strip tested is at least one pixel high, so a box not yet given a
  // height still meets the floats.
  if (!IsDocument && C.HasFloatMap() && !IsText() && IsBlockContainer() && InFlow()) {
    const float y1 = OuterRect.Top;
    const float y2 = std::max(OuterRect.Top + 1, OuterRect.Bottom);
    A -= C.GetLeft(y1, y2) + C.GetRight(y1, y2);
  }

  bool Result = true;
  float w;
  // A relative width needs a container of definite width; without one it is handled below much
  // like auto.
  if (!W.GetAuto() && (ContainerDef || !W.Relative())) {
    w = W.GetPx() - VScrollBarWidth();
    if (S.FDisplay == dsTableCell && ContainerDef) w = std::min(w, A - D);
  } else {
    Result = false;
    // Two opposite offsets fix the width: a container of 500 with left 20 and right 30 gives 450,
    // before any scroll bar.
    if (OutOfFlow && ContainerDef && !S.Left().GetAuto() && !S.Right().GetAuto()) {
      w = A - S.Left().GetPx() - S.Right().GetPx() - VScrollBarWidth();
      Result = true;
    } else if (S.FDisplay == dsTable && ContainerDef) {
      w = A - D - C.VScrollBarWidth();
    } else if (IsFlexItem()) {
      // In a column an auto item fills the container's width. In a row it keeps the width it has,
      // or starts from its widest content when that is still 0.
      const TCSSFlexDirection Dir = C.Style()->FlexDirection();
      if (!W.GetAuto())
        w = W.GetPx();
      else if (Dir == fdColumn || Dir == fdColumnReverse)
        w = A - DeltaX;
      else
        w = FInnerWidth == 0 && SelfFlow ? SelfFlow->MaxContentWidth : FInnerWidth;
    } else if (IsShrinkToFit(*this)) {
      const auto* Cell = dynamic_cast<const TTableCell*>(this);
      if (ContainerDef && Cell && SingleColumn(*Cell)) {
        w = std::max(MinContentWidth(), A - D);
      } else if (ContainerDef) {
        // Content of 50 to 300 gets 200 in a room of 200, 300 in a room of 400, and 50 in a room
        // of 30, where it overflows.
        w = std::max(std::min(MaxContentWidth(), A - D), MinContentWidth());
      } else if (OutofFlow() && !W.GetAuto()) {
        w = W.GetPx();
      } else {
        w = std::min(std::max(MinContentWidth(), A - D), MaxContentWidth());
      }
    } else if (IsDocument) {
      w = A;
    } else {
      w = Flags.Has(efVertical) ? 0 : A - D;
    }
  }
  // The minimum is applied last and wins over a smaller maximum. Both act before box-sizing, so
  // for a styled border-box width they limit the border box.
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
      // A styled 200 with borders of 2 and paddings of 10 on both sides leaves 176. An auto width
      // had DeltaX taken off already, so it is used as it is.
      FInnerWidth = W.GetAuto() ? w : w - Borders - Paddings;
      break;
    case bsPaddingbox:
      FInnerWidth = W.GetAuto() ? w - Paddings : w - Borders - Paddings;
      break;
  }
  return Result;
}

// Returns false only when the height came from ContentHeight, which must be up to date by then.
// The document keeps the height it has.
bool TElement::CalcInnerHeight()
{
  if (ContainerNode() == this) return true;
  if (GetUserHeight() != 0 && !IsReplacedElement()) {
    FInnerHeight = static_cast<float>(GetUserHeight());
    return true;
  }
  const TBaseElementStyle& S = *Style();
  TElement& C = *ContainerElement();
  const bool OutOfFlow = IsAbsoluteOrFixed(S.FPosition);
  const bool ContainerDef = C.SizeFlags.Has(sfDefiniteHeight) || S.FPosition == epFixed;
  const TMeasure H = S.Height();

  bool Result = true;
  float h;
  // A percentage needs a definite container height, but an out-of-flow box may use one regardless.
  if (!H.GetAuto() && (ContainerDef || H.FMUnit != muPercent || OutOfFlow)) {
    h = H.GetPx();
  } else if (OutOfFlow && !S.Top().GetAuto() && !S.Bottom().GetAuto()) {
    h = C.InnerDeltaY() + C.ReadInnerHeight() - S.Top().GetPx() - S.Bottom().GetPx();
  } else if (Document && this == Document->BodyElement && Parent()) {
    // The body fills its parent's height less its own edges, and returns before the limits and
    // box-sizing apply.
    FInnerHeight = Parent()->FInnerHeight - InnerDeltaY() - OuterDeltaY();
    return true;
  } else {
    h = ContentHeight;
    Result = false;
  }
  // A minimum of 150 beats a maximum of 100, as it is applied last.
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
