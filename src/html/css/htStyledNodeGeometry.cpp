// The box metrics of the styled node: margins, borders and paddings in CSS
// pixels from the computed style, the boxes inside the outer rectangle, the
// size flags that tell the layout which extents are known before it lays a box
// out, and the containing-block and flow tests with the step to the styled
// parent they climb by. These reads sit on the layout's
// innermost loops: they test the declared-property bits and stored fields
// first and resolve lengths only where they must.
#include <algorithm>
#include <cmath>
#include <utility>

#include "html/css/htStyledNode.h"

namespace html {

namespace {

constexpr float kNoMaximum = 1073741824.0f;  // 2^30: no maximum size

bool IsPercent(const TMeasure& m)
{
  return m.FMUnit == muPercent;
}

// Equal within a relative tolerance of 1e-4, and never closer than 1e-4.
bool SameSize(float a, float b)
{
  const float tolerance = std::max(std::max(std::fabs(a), std::fabs(b)) * 1e-4f, 1e-4f);
  return std::fabs(a - b) <= tolerance;
}

float SnapToZero(float width)
{
  return SameSize(width, 0) ? 0 : width;
}

template <class... T>
bool OneOf(TDisplayStyle d, T... displays)
{
  return ((d == displays) || ...);
}

}  // namespace

// ---------------------------------------------------------------- boxes and deltas

TRectF TStyledHTMLNode::BorderRect() const
{
  return {OuterRect.Left + MarginLeft, OuterRect.Top + MarginTop, OuterRect.Right - MarginRight,
          OuterRect.Bottom - MarginBottom};
}

TRectF TStyledHTMLNode::PaddingRect() const
{
  const TRectF r = BorderRect();
  return {r.Left + BorderLeft, r.Top + BorderTop, r.Right - BorderRight, r.Bottom - BorderBottom};
}

TRectF TStyledHTMLNode::InnerRect() const
{
  return {OuterRect.Left + MarginLeft + BorderLeft + PaddingLeft(), OuterRect.Top + MarginTop + BorderTop + PaddingTop,
          OuterRect.Right - VScrollBarWidth() - MarginRight - PaddingRight() - BorderRight,
          OuterRect.Bottom - HScrollBarHeight() - MarginBottom - BorderBottom - PaddingBottom};
}

float TStyledHTMLNode::InnerDeltaX() const
{
  if (Flags.Has(efText)) return 0;
  const bool padding = FStyle && FStyle->GeneralProps.Has(cgPadding);
  return VScrollBarWidth() + (padding ? PaddingLeft() + PaddingRight() : 0);
}

float TStyledHTMLNode::InnerDeltaY() const
{
  if (Flags.Has(efText)) return 0;
  const bool padding = FStyle && FStyle->GeneralProps.Has(cgPadding);
  return HScrollBarHeight() + (padding ? PaddingTop + PaddingBottom : 0);
}

float TStyledHTMLNode::OuterDeltaX() const
{
  if (Flags.Has(efText) || !FStyle) return 0;
  return (FStyle->GeneralProps.Has(cgMargin) ? MarginLeft + MarginRight : 0) +
         (FStyle->GeneralProps.Has(cgBorder) ? BorderLeft + BorderRight : 0);
}

float TStyledHTMLNode::OuterDeltaY() const
{
  if (Flags.Has(efText) || !FStyle || FStyle->FDisplay == dsInline) return 0;
  return (FStyle->GeneralProps.Has(cgMargin) ? MarginTop + MarginBottom : 0) +
         (FStyle->GeneralProps.Has(cgBorder) ? BorderTop + BorderBottom : 0);
}

float TStyledHTMLNode::LeftDelta() const
{
  return PaddingLeft() + MarginLeft + BorderLeft;
}

float TStyledHTMLNode::TopDelta() const
{
  return PaddingTop + MarginTop + BorderTop;
}

float TStyledHTMLNode::RightDelta() const
{
  return VScrollBarWidth() + PaddingRight() + MarginRight + BorderRight;
}

float TStyledHTMLNode::BottomDelta() const
{
  return HScrollBarHeight() + PaddingBottom + MarginBottom + BorderBottom;
}

float TStyledHTMLNode::PaddingLeft() const
{
  return FStyle && FStyle->CalculatedDirection == cdRTL ? FPaddingRight : FPaddingLeft;
}

float TStyledHTMLNode::PaddingRight() const
{
  return FStyle && FStyle->CalculatedDirection == cdRTL ? FPaddingLeft : FPaddingRight;
}

float TStyledHTMLNode::NodeBorderWidth(int side) const
{
  const float widths[] = {BorderTop, BorderRight, BorderBottom, BorderLeft};
  return widths[side & 3];
}

float TStyledHTMLNode::NodePadding(int side) const
{
  const float paddings[] = {PaddingTop, PaddingRight(), PaddingBottom, PaddingLeft()};
  return paddings[side & 3];
}

void TStyledHTMLNode::OffsetRects(float dx, float dy)
{
  OuterRect = {OuterRect.Left + dx, OuterRect.Top + dy, OuterRect.Right + dx, OuterRect.Bottom + dy};
}

void TStyledHTMLNode::RTLInc(float& X, float Value) const
{
  if (FStyle && FStyle->CalculatedDirection == cdRTL) X -= Value;
  else X += Value;
}

// ---------------------------------------------------------------- minimum and maximum sizes

float TStyledHTMLNode::MinWidth() const
{
  float result = FStyle->HasProp(cspMinWidth) ? static_cast<float>(FStyle->MinWidth().GetPxInt()) : 0;
  if (FStyle->FDisplay == dsTable && SizeFlags.Has(sfFixedWidth))
    result = std::max(result, static_cast<float>(FStyle->Width().GetPxInt()));
  return result;
}

float TStyledHTMLNode::MaxWidth() const
{
  if (!FStyle->HasProp(cspMaxWidth)) return kNoMaximum;
  const TMeasure max = FStyle->MaxWidth();
  if (max.GetAuto()) return kNoMaximum;
  const bool definiteBase = FContainer && FContainer->SizeFlags.Has(sfDefiniteWidth);
  if (max.Relative() && !definiteBase) return kNoMaximum;
  return static_cast<float>(max.GetPxInt());
}

float TStyledHTMLNode::MinHeight() const
{
  return FStyle->HasProp(cspMinHeight) ? static_cast<float>(FStyle->MinHeight().GetPxInt()) : 0;
}

float TStyledHTMLNode::MaxHeight() const
{
  if (!FStyle->HasProp(cspMaxHeight)) return kNoMaximum;
  const TMeasure max = FStyle->MaxHeight();
  return max.GetAuto() ? kNoMaximum : static_cast<float>(max.GetPxInt());
}

int TStyledHTMLNode::StyleHeight() const
{
  return FStyle->Height().GetPxInt();
}

// ---------------------------------------------------------------- relative sizes and columns

bool TStyledHTMLNode::RelativeWidth() const
{
  if (!Parent()) return false;
  const bool ownContainer = !FContainer || FContainer == this;
  if (FStyle->HasProp(cspWidth)) {
    const TMeasure width = FStyle->Width();
    if (!width.GetAuto()) return width.Relative() && !ownContainer && FContainer->RelativeWidth();
  }
  if (OutofFlow() || OneOf(FStyle->FDisplay, dsInlineBlock, dsInlineFlex, dsInlineTable)) return true;
  return !ownContainer && FContainer->RelativeWidth();
}

bool TStyledHTMLNode::RelativeHeight() const
{
  if (!Parent()) return false;
  if (!FStyle->HasProp(cspHeight)) return true;
  const TMeasure height = FStyle->Height();
  if (height.GetAuto()) return true;
  if (!IsPercent(height)) return false;
  return FContainer && FContainer != this && FContainer->RelativeHeight();
}

int TStyledHTMLNode::ColumnCount() const
{
  const int count = FStyle->ColumnCount();
  if (count > 1) return count;
  const TMeasure width = FStyle->ColumnWidth();
  if (width.GetAuto()) return 1;
  const float gap = FStyle->ColumnGap().GetPx();
  const float step = width.GetPx() + gap;
  // A column narrower than the box still makes one column.
  if (step <= 0) return 1;
  return std::max(1, static_cast<int>((FInnerWidth + gap) / step));
}

// ---------------------------------------------------------------- metrics from the style

void TStyledHTMLNode::CalcFixedMetrics()
{
  const TBaseElementStyle& s = *FStyle;
  if (s.GeneralProps.Has(cgMargin) && !s.RelativeProps.Has(cgMargin) &&
      !OneOf(s.FDisplay, dsTableRow, dsTableRowGroup, dsTableCell)) {
    MarginRight = s.MarginRightPx();
    MarginLeft = s.MarginLeftPx();
  }
  if (s.GeneralProps.Has(cgPadding) && !s.RelativeProps.Has(cgPadding)) {
    PaddingTop = s.PaddingTopPx();
    FPaddingRight = s.PaddingRightPx();
    PaddingBottom = s.PaddingBottomPx();
    FPaddingLeft = s.PaddingLeftPx();
  } else {
    PaddingTop = FPaddingRight = PaddingBottom = FPaddingLeft = 0;
  }
  if (s.GeneralProps.Has(cgBorder) && !s.RelativeProps.Has(cgBorder)) {
    BorderTop = SnapToZero(s.BorderTopWidthPx());
    BorderRight = SnapToZero(s.BorderRightWidthPx());
    BorderBottom = SnapToZero(s.BorderBottomWidthPx());
    BorderLeft = SnapToZero(s.BorderLeftWidthPx());
  } else {
    BorderTop = BorderRight = BorderBottom = BorderLeft = 0;
  }
  if (!Flags.Has(efVertical)) return;
  std::swap(MarginTop, MarginLeft);
  std::swap(MarginBottom, MarginRight);
  std::swap(PaddingTop, FPaddingLeft);
  std::swap(PaddingBottom, FPaddingRight);
  std::swap(BorderTop, BorderLeft);
  std::swap(BorderBottom, BorderRight);
}

void TStyledHTMLNode::CalcRelativePaddings()
{
  const TBaseElementStyle& s = *FStyle;
  const bool vertical = Flags.Has(efVertical);
  if (s.RelativeProps.Has(cgPadding)) {
    PaddingTop = s.PaddingTopPx();
    FPaddingRight = s.PaddingRightPx();
    PaddingBottom = s.PaddingBottomPx();
    FPaddingLeft = s.PaddingLeftPx();
    if (vertical) {
      std::swap(PaddingTop, FPaddingLeft);
      std::swap(PaddingBottom, FPaddingRight);
    }
  }
  if (s.RelativeProps.Has(cgBorder)) {
    BorderTop = s.BorderTopWidthPx();
    BorderRight = s.BorderRightWidthPx();
    BorderBottom = s.BorderBottomWidthPx();
    BorderLeft = s.BorderLeftWidthPx();
    if (vertical) {
      std::swap(BorderTop, BorderLeft);
      std::swap(BorderBottom, BorderRight);
    }
  }
}

void TStyledHTMLNode::CalcRects()
{
  FInnerWidth = CalcWidth() - VScrollBarWidth();
  FInnerHeight = CalcHeight() - HScrollBarHeight();
  const TCSSGeneralProperties groups = FStyle ? FStyle->GeneralProps : TCSSGeneralProperties();
  if (FStyle && FStyle->FDisplay != dsTableCell && groups.Has(cgMargin)) {
    FInnerWidth -= MarginLeft + MarginRight;
    FInnerHeight -= MarginTop + MarginBottom;
  }
  if (groups.Has(cgPadding)) {
    FInnerWidth -= PaddingLeft() + PaddingRight();
    FInnerHeight -= PaddingTop + PaddingBottom;
  }
  if (groups.Has(cgBorder)) {
    FInnerWidth -= BorderLeft + BorderRight;
    FInnerHeight -= BorderTop + BorderBottom;
  }
}

// ---------------------------------------------------------------- size flags

namespace {

// Whether the box's extra extent on one axis (two margins, two paddings) is
// fixed: nothing in it depends on the container, or nothing of it is
// declared, or no side is auto or a percentage. Auto margins (centring)
// depend on the container's width.
bool FixedDelta(const TMeasure& margin1, const TMeasure& margin2, const TMeasure& padding1, const TMeasure& padding2,
                bool declared)
{
  const bool relative = margin1.Relative() || margin2.Relative() || padding1.Relative() || padding2.Relative();
  if (!relative || !declared) return true;
  return !margin1.GetAuto() && !margin2.GetAuto() && !IsPercent(margin1) && !IsPercent(margin2) &&
         !IsPercent(padding1) && !IsPercent(padding2);
}

// Adds the fixed and definite flags of a length by its unit: any unit but a
// percentage is fixed; a percentage is definite under a definite base.
void AddByUnit(TCSSSizeFlags& flags, const TMeasure& m, bool definiteBase, TCSSSizeFlag fixed, TCSSSizeFlag definite)
{
  if (!IsPercent(m)) {
    flags.Include(fixed);
    flags.Include(definite);
  } else if (definiteBase) {
    flags.Include(definite);
  }
}

}  // namespace

void TStyledHTMLNode::CalcSizeFlags(bool Reset)
{
  if (!FStyle || FStyle->FDisplay == dsNone) return;
  const TBaseElementStyle& s = *FStyle;
  CalcRelativePaddings();
  const bool ownContainer = !FContainer || FContainer == this;
  if (Reset) SizeFlags = ownContainer ? TCSSSizeFlags{sfFixedWidth, sfDefiniteWidth} : TCSSSizeFlags();
  if (GetUserWidth() != 0) SizeFlags.Include({sfFixedWidth, sfDefiniteWidth});
  const TCSSSizeFlags container = ownContainer ? SizeFlags : FContainer->SizeFlags;
  const bool cdw = container.Has(sfDefiniteWidth);
  const TDisplayStyle display = s.FDisplay == dsInline && IsReplacedElement() ? dsInlineBlock : s.FDisplay;
  const TElementPosition position = s.FPosition;

  if (display == dsTableRow || display == dsTableRowGroup) {
    SizeFlags = container;
    return;
  }
  if (display == dsInline) {
    SizeFlags.Include({sfFixedWidth, sfDefiniteWidth});
    bool percent = s.GeneralProps.Has(cgMargin) && (IsPercent(s.MarginRight()) || IsPercent(s.MarginLeft()));
    if (!percent)
      percent = s.GeneralProps.Has(cgPadding) && s.RelativeProps.Has(cgPadding) &&
                (IsPercent(s.PaddingRight()) || IsPercent(s.PaddingLeft()));
    if (!percent) SizeFlags.Include({sfFixedOuterDelta, sfDefiniteOuterDelta});
    else if (cdw) SizeFlags.Include(sfDefiniteOuterDelta);
  } else {
    const TMeasure minWidth = s.MinWidth();
    const TMeasure maxWidth = s.MaxWidth();
    const bool hasMin = s.HasProp(cspMinWidth) && !minWidth.GetAuto();
    const bool hasMax = s.HasProp(cspMaxWidth) && !maxWidth.GetAuto();
    const TMeasure width = s.Width();
    if (s.HasProp(cspWidth) && !width.GetAuto()) {
      if (!width.Relative() && display != dsTableCell) SizeFlags.Include({sfFixedWidth, sfDefiniteWidth});
      else if (cdw) SizeFlags.Include(sfDefiniteWidth);
    } else if (hasMin && hasMax && minWidth.FMUnit == maxWidth.FMUnit && SameSize(minWidth.FValue, maxWidth.FValue)) {
      AddByUnit(SizeFlags, minWidth, cdw, sfFixedWidth, sfDefiniteWidth);
    }
    const bool staticFlow = position == epStatic || position == epRelative;
    const TStyledHTMLNode* box = ownContainer ? this : FContainer;
    const bool flexContainer = box->FStyle && box->FStyle->FDisplay == dsFlex;
    if (cdw && OneOf(display, dsBlock, dsListItem, dsFlex) && !IsFloated(s) && staticFlow && !flexContainer) {
      SizeFlags.Include(sfDefiniteWidth);
      if (container.Has(sfFixedWidth)) SizeFlags.Include(sfFixedWidth);
    } else if (cdw && (position == epAbsolute || position == epFixed) && !s.Left().GetAuto() &&
               !s.Right().GetAuto()) {
      SizeFlags.Include(sfDefiniteWidth);
    } else if (position == epRunning) {
      SizeFlags = {sfFixedWidth, sfDefiniteWidth};
    }
    if (hasMin) AddByUnit(SizeFlags, minWidth, cdw, sfFixedMinWidth, sfDefiniteMinWidth);
    if (hasMax) AddByUnit(SizeFlags, maxWidth, cdw, sfFixedMaxWidth, sfDefiniteMaxWidth);
    const bool declared = s.HasProp(cspMarginLeft) || s.HasProp(cspMarginRight) || s.HasProp(cspPaddingLeft) ||
                          s.HasProp(cspPaddingRight);
    if (FixedDelta(s.MarginLeft(), s.MarginRight(), s.PaddingLeft(), s.PaddingRight(), declared))
      SizeFlags.Include({sfFixedOuterDelta, sfDefiniteOuterDelta});
    else if (cdw)
      SizeFlags.Include(sfDefiniteOuterDelta);
  }

  const bool cdh = container.Has(sfDefiniteHeight) || ownContainer;
  if (display == dsInline) {
    SizeFlags.Include({sfFixedHeight, sfDefiniteHeight, sfFixedMinHeight, sfDefiniteMinHeight, sfFixedMaxHeight,
                       sfDefiniteMaxHeight});
    bool percent = s.GeneralProps.Has(cgMargin) && (IsPercent(s.MarginTop()) || IsPercent(s.MarginBottom()));
    if (!percent)
      percent = s.GeneralProps.Has(cgPadding) && (IsPercent(s.PaddingTop()) || IsPercent(s.PaddingBottom()));
    if (!percent) SizeFlags.Include({sfFixedOuterVDelta, sfDefiniteOuterVDelta});
    else if (cdh) SizeFlags.Include(sfDefiniteOuterVDelta);
    return;
  }
  const TMeasure height = s.Height();
  if (s.HasProp(cspHeight) && !height.GetAuto()) AddByUnit(SizeFlags, height, cdh, sfFixedHeight, sfDefiniteHeight);
  const TMeasure minHeight = s.MinHeight();
  const TMeasure maxHeight = s.MaxHeight();
  const bool hasMinHeight = s.HasProp(cspMinHeight) && !minHeight.GetAuto();
  const bool hasMaxHeight = s.HasProp(cspMaxHeight) && !maxHeight.GetAuto();
  if (hasMinHeight && hasMaxHeight && minHeight.FMUnit == maxHeight.FMUnit &&
      SameSize(minHeight.FValue, maxHeight.FValue))
    AddByUnit(SizeFlags, minHeight, cdh, sfFixedHeight, sfDefiniteHeight);
  if (cdh && (position == epAbsolute || position == epFixed) && !s.Top().GetAuto() && !s.Bottom().GetAuto())
    SizeFlags.Include(sfDefiniteHeight);
  if (hasMinHeight) AddByUnit(SizeFlags, minHeight, cdh, sfFixedMinHeight, sfDefiniteMinHeight);
  if (hasMaxHeight) AddByUnit(SizeFlags, maxHeight, cdh, sfFixedMaxHeight, sfDefiniteMaxHeight);
  const bool declared = s.HasProp(cspMarginTop) || s.HasProp(cspMarginBottom) || s.HasProp(cspPaddingTop) ||
                        s.HasProp(cspPaddingBottom);
  if (FixedDelta(s.MarginTop(), s.MarginBottom(), s.PaddingTop(), s.PaddingBottom(), declared))
    SizeFlags.Include({sfFixedOuterVDelta, sfDefiniteOuterVDelta});
  else if (cdh)
    SizeFlags.Include(sfDefiniteOuterVDelta);
}

void TStyledHTMLNode::GrowtoContainer()
{
  const bool hadFixedWidth = SizeFlags.Has(sfFixedWidth);
  SizeFlags.Include(sfGrowToContainer);
  if (FContainer && FContainer != this && !hadFixedWidth) FContainer->GrowtoContainer();
}

// ---------------------------------------------------------------- containers and flow

TStyledHTMLNode* TStyledHTMLNode::StyledParent() const
{
  THtNode* parent = Parent();
  return parent && parent->IsStyledNode() ? static_cast<TStyledHTMLNode*>(parent) : nullptr;
}

bool TStyledHTMLNode::IsRoot() const
{
  return FContainer == this || !StyledParent();
}

TStyledHTMLNode* TStyledHTMLNode::BlockContainer() const
{
  for (TStyledHTMLNode* node = FContainer; node; node = node->FContainer) {
    if (node->IsBlockContainer()) return node;
    if (node->FContainer == node) break;
  }
  return nullptr;
}

TStyledHTMLNode* TStyledHTMLNode::NearestBlockParent() const
{
  for (TStyledHTMLNode* node = StyledParent(); node; node = node->StyledParent())
    if (node->FStyle && node->FStyle->FDisplay != dsInline) return node;
  return nullptr;
}

TStyledHTMLNode* TStyledHTMLNode::PositionedAncestor() const
{
  TStyledHTMLNode* top = const_cast<TStyledHTMLNode*>(this);
  for (TStyledHTMLNode* node = StyledParent(); node; node = node->StyledParent()) {
    top = node;
    const TBaseElementStyle* s = node->FStyle.get();
    if (s && (s->FPosition != epStatic || IsFloated(*s))) return node;
  }
  return top;
}

bool TStyledHTMLNode::InFixedOrRunning() const
{
  for (const TStyledHTMLNode* node = this; node; node = node->FContainer) {
    const TElementPosition p = node->FStyle ? node->FStyle->FPosition : epStatic;
    if (p == epFixed || p == epRunning) return true;
    if (node->FContainer == node) break;
  }
  return false;
}

bool TStyledHTMLNode::InAbsoluteContext() const
{
  for (const TStyledHTMLNode* node = this; node; node = node->FContainer) {
    if (node->FStyle && IsOutOfFlowPosition(node->FStyle->FPosition)) return true;
    if (node->FContainer == node) break;
  }
  return false;
}

bool TStyledHTMLNode::IsBlockContainer() const
{
  if (IsText()) return false;
  if (IsRoot() || Tag() == u"body") return true;
  if (!FStyle) return false;
  const TBaseElementStyle& s = *FStyle;
  return OneOf(s.FDisplay, dsInlineBlock, dsTable, dsTableRow, dsTableCell, dsFlex, dsInlineFlex, dsInlineTable) ||
         IsOutOfFlowPosition(s.FPosition) || IsFloated(s) || s.OverflowX() != eoVisible || s.OverflowY() != eoVisible;
}

bool TStyledHTMLNode::IsAbsoluteContainer() const
{
  if (IsText()) return false;
  if (IsRoot()) return true;
  if (!FStyle) return false;
  return FStyle->FPosition != epStatic || IsFloated(*FStyle) || FStyle->HasTransform();
}

bool TStyledHTMLNode::OutofFlow() const
{
  return FStyle && (IsOutOfFlowPosition(FStyle->FPosition) || IsFloated(*FStyle));
}

bool TStyledHTMLNode::InFlow() const
{
  return !OutofFlow();
}

bool TStyledHTMLNode::IsBlock() const
{
  return !IsText() && FStyle && IsBlockLevel(FStyle->FDisplay);
}

bool TStyledHTMLNode::IsBlockOrInlineBlock() const
{
  return !IsText() && FStyle && !OneOf(FStyle->FDisplay, dsInline, dsNone, dsInlineFlex);
}

bool TStyledHTMLNode::HasCollapsibleMargin(int Side) const
{
  if (IsText() || !FStyle || !OneOf(FStyle->FDisplay, dsBlock, dsTableRow, dsTableRowGroup, dsListItem) || !InFlow())
    return false;
  const TBaseElementStyle& s = *FStyle;
  if (Side == 0) return s.BorderTopStyle() == lsNone && !s.MarginTop().GetAuto() && PaddingTop == 0;
  if (Side == 2) return s.BorderBottomStyle() == lsNone && !s.MarginBottom().GetAuto() && PaddingBottom == 0;
  return true;
}

bool TStyledHTMLNode::HasNonAutoMargin(int Side) const
{
  if (IsText() || !FStyle || !OneOf(FStyle->FDisplay, dsBlock, dsTableRow, dsTableRowGroup, dsListItem, dsFlex) ||
      !InFlow())
    return false;
  const TBaseElementStyle& s = *FStyle;
  switch (Side) {
    case 0:
      return !s.MarginTop().GetAuto();
    case 1:
      return !s.MarginRight().GetAuto();
    case 2:
      return !s.MarginBottom().GetAuto();
    default:
      return !s.MarginLeft().GetAuto();
  }
}

}  // namespace html
