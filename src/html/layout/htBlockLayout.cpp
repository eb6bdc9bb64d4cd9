// The two recursive passes every laid-out element goes through. The box pass
// gives each element its first width, the runs through which it takes part
// in its container's flow and the intrinsic widths of its own flow; the
// layout pass puts the element at its run, resolves its final size, lays out
// its own content and derives its outer box, baseline and overflow extent.
#include <algorithm>
#include <cmath>

#include "html/canvas/htDrawObjects.h"
#include "html/css/htBlockFloats.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htElementStyle.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTable.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

bool IsTableDisplay(TDisplayStyle D)
{
  return D == dsTable || D == dsTableRow || D == dsTableRowGroup || D == dsTableCell || D == dsInlineTable;
}

// Block 0 of the element, made on first use.
THtLineBlock& FirstBlock(TElement& E)
{
  THtLineBlocks& Blocks = E.EnsureLineBlocks();
  return Blocks.Empty() ? Blocks.CreateBlock(&E) : Blocks.GetBlock(0);
}

// Block Index (0 or 1) of an inline element, made on first use, flags emptied.
THtLineBlock& EdgeBlock(TElement& E, int Index)
{
  THtLineBlocks& Blocks = E.EnsureLineBlocks();
  while (Blocks.Count() <= Index) Blocks.CreateBlock(&E);
  THtLineBlock& B = Blocks.GetBlock(Index);
  B.Flags = {};
  return B;
}

TFlow& EnsureFlow(TElement& E)
{
  if (!E.SelfFlow) E.SelfFlow = std::make_unique<TFlow>(E);
  return *E.SelfFlow;
}

TElement* AsElement(TStyledHTMLNode* Node) { return static_cast<TElement*>(Node); }

// The font of the element's own computed style; nil for a style without one.
const THtFont* ElementFont(const TElement& E)
{
  const auto* S = dynamic_cast<const TElementStyle*>(E.Style());
  return S ? S->GetFont() : nullptr;
}

// The baseline of an inline-level block: its last text line's, never below its bottom.
float InlineBlockBaseline(const TElement& E)
{
  const THtLineBlock& B = E.LineBlocks->GetBlock(0);
  if (E.IsReplacedElement()) return B.VAlign == vaMiddle ? B.LogicalHeight / 2 : B.LogicalHeight;
  // Without content of its own the box sits on its bottom margin edge, as
  // the box pass measured it.
  if (!E.SelfFlow) {
    const float Bottom = std::max(0.0f, B.LogicalHeight - E.BorderTop - E.MarginTop);
    return B.VAlign == vaMiddle ? Bottom / 2 : Bottom;
  }
  if (E.SelfFlow && E.SelfFlow->LineCount() > 0 && E.SelfFlow->FirstBlock) {
    for (THtLineBlock* R = E.SelfFlow->LastBlock; R; R = R->PreviousBlock()) {
      if (R->Flags.Has(trfText) && !R->Flags.Has(trfBlank) && !R->Flags.Has(trfOutofFlow)) {
        const THtLineInfo& Line = E.SelfFlow->Lines[static_cast<std::size_t>(std::clamp(R->Line, 0, E.SelfFlow->LineCount() - 1))];
        return std::min(B.LogicalHeight, Line.Y + Line.Ascent + E.PaddingTop + E.BorderTop);
      }
      if (R == E.SelfFlow->FirstBlock) break;
    }
  }
  const THtFont* Font = ElementFont(E);
  return std::min(B.LogicalHeight, (Font ? Font->Ascent : 0) + E.PaddingTop + E.BorderTop);
}

}  // namespace

void TElement::CalcBoxes(TFlow* Flow)
{
  if (Flags.Has(efDestroying)) return;
  CalcSizeFlags(true);
  const TDisplayStyle D = Style()->FDisplay;
  // A single column's cells are as wide as the table's content allows.
  if (D == dsTableCell && ContainerNode()->SizeFlags.Has(sfDefiniteWidth))
    if (const auto* Cell = dynamic_cast<const TTableCell*>(this); Cell && SingleColumn(*Cell))
      SizeFlags.Include(sfDefiniteWidth);
  ContentWidth = ContentHeight = 0;
  if (D == dsNone) return;
  if (D == dsInline)
    CalcInlineBoxes(Flow);
  else
    CalcBlockBoxes(Flow);
  Flags.Exclude(efSpellChecked);
}

void TElement::CalcChildBoxes(TFlow* Flow)
{
  for (int i = 0; i < Count(); ++i) {
    TElement* Child = ChildAt(i);
    if (Child->Style() && Child->Style()->FDisplay == dsNone)
      Child->HideControls();
    else
      Child->CalcBoxes(Flow);
  }
}

void TElement::CalcBlockBoxes(TFlow* Flow)
{
  const TBaseElementStyle& S = *Style();
  if (HasFloatMap()) FloatMap().Clear();
  if (SelfFlow)
    SelfFlow->Reset();
  else if (Count() > 0 || Before || After)
    EnsureFlow(*this);

  const float DeltaX = InnerDeltaX() + OuterDeltaX();
  const float DeltaY = InnerDeltaY() + OuterDeltaY();
  const float MinW = MinWidth();
  const float MaxW = MaxWidth();
  if (IsFlexItem()) FInnerWidth = 0;
  CalcBoxSize(DeltaX, DeltaY, MinW, MaxW);

  const TStyledHTMLNode* C = ContainerNode();
  const bool ContainerFixed = C && C->SizeFlags.Has(sfFixedWidth);
  if (SizeFlags.Has(sfDefiniteWidth) && ContainerFixed && S.FDisplay != dsTableCell) SizeFlags.Include(sfFixedWidth);
  if (ContainerFixed && (S.FDisplay == dsBlock || S.FDisplay == dsListItem) && C->Style()->FDisplay != dsFlex &&
      InFlow()) {
    SizeFlags.Include(sfFixedWidth);
    SizeFlags.Include(sfDefiniteWidth);
  }

  if (Before) AsElement(Before)->CalcBoxes(AsElement(Before)->ContainerElement()->SelfFlow.get());
  if (Count() > 0) CalcChildBoxes(SelfFlow.get());
  if (After) AsElement(After)->CalcBoxes(AsElement(After)->ContainerElement()->SelfFlow.get());

  UpdateFlowWidths(MinW, MaxW);
  if ((S.FDisplay == dsInlineBlock || S.FDisplay == dsInlineFlex) && !SizeFlags.Has(sfDefiniteWidth))
    FInnerWidth = MaxContentWidth();
  OuterRect.Right = OuterRect.Left + FInnerWidth + DeltaX;

  THtLineBlock& B = FirstBlock(*this);
  B.UpdateFlags();
  B.Flags.Exclude(trfProcessed);
  B.SetXSize(CalcWidth());
  B.VAlign = S.VerticalAlign();
  if (IsFloated(S)) B.SetXSize(std::max(B.XSize(), MinContentWidth()));
  if (SizeFlags.Has(sfFixedHeight)) {
    const float Outer = IsAtomicInline(S.FDisplay) ? BorderTop + BorderBottom : OuterDeltaY();
    B.SetYSize(InnerDeltaY() + FInnerHeight + Outer);
  }
  if (IsAtomicInline(S.FDisplay)) {
    B.Start = 1;
    B.Count = 1;
    const TWhiteSpace WS = S.WhiteSpace;
    if (Wraps(WS)) {
      B.Flags.Include(trfBreakBefore);
      B.Flags.Include(trfBreakAfter);
    }
    float Ascent;
    if (IsReplacedElement() || S.FDisplay == dsInlineTable || Count() == 0) {
      Ascent = std::max(0.0f, B.LogicalHeight - BorderTop - MarginTop);
      if (B.VAlign == vaMiddle) Ascent /= 2;
    } else {
      Ascent = std::max(0.0f, B.LogicalHeight - PaddingBottom - MarginBottom - BorderBottom - MarginTop);
    }
    B.Ascent = Ascent;
  } else {
    B.Ascent = B.LogicalHeight;
  }
  if (Flow) Flow->AddBlock(B);

  if (IsSideFloat(S.Float())) {
    if (auto* BC = AsElement(BlockContainer()); BC && BC->SelfFlow) {
      float& FlowMin = BC->SelfFlow->MinWidth;
      FlowMin = std::max(FlowMin, MinContentWidth() + DeltaX);
      if (SizeFlags.Has(sfFixedWidth)) FlowMin = std::max(FlowMin, FInnerWidth + DeltaX);
    }
  }
}

void TElement::CalcInlineBoxes(TFlow* Flow)
{
  const TBaseElementStyle& S = *Style();
  const bool RTL = S.CalculatedDirection == cdRTL;
  THtLineBlock& Open = EdgeBlock(*this, 0);
  Open.Bidi = bdNeutral;
  Open.VAlign = S.VerticalAlign();
  // The opening edge takes its room in the line even without content.
  Open.LogicalWidth = MarginLeft + BorderLeft + (RTL ? FPaddingRight : FPaddingLeft);
  if (Count() > 0) {
    const auto* FirstText = dynamic_cast<const TTextElement*>(ChildAt(0));
    const THtFont* Font = FirstText && FirstText->Font ? FirstText->Font : ElementFont(*this);
    FInnerHeight = Font ? Font->LineHeight : 0;
    Open.LogicalHeight = FInnerHeight;
    const TMeasure H = S.Height();
    if (SizeFlags.Has(sfFixedHeight) && !H.GetAuto())
      Open.Ascent = H.GetPx();
    else
      Open.Ascent = (Font ? Font->Ascent : 0) + BorderTop;
  } else {
    Open.LogicalHeight = Open.Ascent = 0;
  }
  Open.Flags.Include(trfInlineStart);
  Open.Flags.Include(trfProhibitRightBreak);
  if (Flow) Flow->AddBlock(Open);

  if (Before) {
    TElement* BC = AsElement(Before)->ContainerElement();
    TFlow* BeforeFlow = nullptr;
    if (BC->Style()->FDisplay == dsInline)
      BeforeFlow = BC->ContainerElement()->SelfFlow.get();
    else
      BeforeFlow = &EnsureFlow(*BC);
    AsElement(Before)->CalcBoxes(BeforeFlow);
  }
  CalcChildBoxes(Flow);

  THtLineBlock& Close = EdgeBlock(*this, 1);
  Close.LogicalWidth = MarginRight + BorderRight + (RTL ? FPaddingLeft : FPaddingRight);
  Close.LogicalHeight = Open.LogicalHeight;
  Close.Ascent = Open.Ascent;
  Close.VAlign = Open.VAlign;
  Close.Flags.Include(trfInlineEnd);
  Close.Bidi = bdNeutral;
  if (Flow) Flow->AddBlock(Close);

  if (After) AsElement(After)->CalcBoxes(AsElement(After)->ContainerElement()->SelfFlow.get());
}

void TElement::UpdateFlowWidths(float MinW, float MaxW)
{
  const TBaseElementStyle& S = *Style();
  if (S.FDisplay == dsTable || S.FDisplay == dsTableRow || S.FDisplay == dsInlineTable) return;
  if (SelfFlow) SelfFlow->UpdateMinMax();
  const TMeasure W = S.Width();
  if (SizeFlags.Has(sfFixedWidth) && S.FDisplay != dsTableCell && !IsFlexItem()) {
    if (!W.Relative()) {
      if (SelfFlow) {
        SelfFlow->MaxContentWidth = std::max(MinContentWidth(), SelfFlow->MaxContentWidth);
        SelfFlow->MinWidth = std::max(FInnerWidth, SelfFlow->MinWidth);
      } else {
        ContentWidth = static_cast<float>(W.GetPxInt());
      }
    }
  } else if (SelfFlow) {
    SelfFlow->MinWidth = std::max({MinW, SelfFlow->MinWidth, MinContentWidth()});
    SelfFlow->MaxContentWidth = std::max(MinContentWidth(), SelfFlow->MaxContentWidth);
  }
  if (SelfFlow && !S.MaxWidth().Relative())
    SelfFlow->MaxContentWidth = std::min(SelfFlow->MaxContentWidth, MaxW);
}

bool TElement::CalcLayout()
{
  Flags.Exclude(efVMProcessed);
  const TBaseElementStyle& S = *Style();
  if (S.FDisplay == dsInline || S.FDisplay == dsNone) return true;
  CalcSizeFlags(false);
  const float MinW = MinWidth();
  const float MaxW = MaxWidth();
  VDelta = 0;
  if (Document && Document->Paged && SelfFlow) SelfFlow->NewPass();

  // A percentage width of a float or out-of-flow box that had no definite
  // base in the box pass shrinks to fit now.
  const bool OutOfFlowBox = IsAbsoluteOrFixed(S.FPosition);
  if (!SizeFlags.Has(sfDefiniteWidth) && (OutOfFlowBox || IsSideFloat(S.Float())) &&
      !S.Width().GetAuto() && (S.Left().GetAuto() || S.Right().GetAuto())) {
    const TElement& C = *ContainerElement();
    float W = C.FInnerWidth - OuterDeltaX() - InnerDeltaX();
    if (OutOfFlowBox) {
      if (!S.Left().GetAuto()) W -= S.Left().GetPx();
      if (!S.Right().GetAuto()) W -= S.Right().GetPx();
    }
    FInnerWidth = std::max(std::min({W, MaxContentWidth(), MaxW}), MinW);
    SizeFlags.Include(sfFixedWidth);
    SizeFlags.Include(sfDefiniteWidth);
  }

  if (!IsTableDisplay(S.FDisplay) && S.FPosition != epRunning) {
    if (LineBlocks && !LineBlocks->Empty()) {
      const THtLineBlock& B = LineBlocks->GetBlock(0);
      const float W = CalcWidth(), H = CalcHeight();
      OuterRect = TRectF{B.Left, B.Top, B.Left + W, B.Top + H};
    }
    CalcBoxSize(InnerDeltaX() + OuterDeltaX(), InnerDeltaY() + OuterDeltaY(), MinW, MaxW);
  } else if (S.FDisplay == dsTableCell && !S.Height().GetAuto()) {
    FInnerHeight = std::max(FInnerHeight, S.Height().GetPx());
  }
  return CalcContentLayout(true, true);
}

bool TElement::CalcContentLayout(bool ResetFloats, bool UpdateSize)
{
  if (!LineBlocks || LineBlocks->Empty()) return true;
  const TBaseElementStyle& S = *Style();
  const TDisplayStyle D = S.FDisplay;
  bool Result = true;

  THtLineBlock& B = LineBlocks->GetBlock(0);
  const auto SetBlockHeight = [&] {
    B.SetYSize(D == dsInline || IsAtomicInline(D) ? InnerDeltaY() + FInnerHeight + BorderTop + BorderBottom
                                                       : CalcHeight());
  };
  B.SetXSize(CalcWidth());
  SetBlockHeight();

  if (InFlow() && SelfFlow && (D == dsInlineBlock || D == dsFlex || D == dsInlineFlex) &&
      S.OverflowX() == eoVisible && S.Width().GetAuto() && SelfFlow->MinWidth > FInnerWidth) {
    FInnerWidth = SelfFlow->MinWidth;
    OuterRect.Right = OuterRect.Left + FInnerWidth + InnerDeltaX() + OuterDeltaX();
  }

  const bool NewContext = IsBlockContainer();
  if (!IsText() && IsBlockLevel(D) && !NewContext) OffsetRects(B.Left - OuterRect.Left, B.Top - OuterRect.Top);

  if (SelfFlow && D != dsTableRow && D != dsTableRowGroup && !dynamic_cast<const TTableElement*>(this) &&
      !IsReplacedElement()) {
    ContentHeight = 0;
    CalcRects();
    if (ResetFloats) {
      if (HasFloatMap()) FloatMap().Clear();
      if (!NewContext && ContainerNode() && ContainerNode() != this && ContainerNode()->HasFloatMap())
        FloatMap().Setup();
    }
    Result = SelfFlow->CalcLines();
    if (UpdateSize) {
      const float LastLineBottom =
          SelfFlow->LineCount() > 0 ? SelfFlow->Lines.back().Y + SelfFlow->Lines.back().Height : 0;
      ContentHeight = std::max({ContentHeight, SelfFlow->UsedHeight, LastLineBottom});
      if (S.OverflowX() != eoHidden) ContentWidth = std::max(ContentWidth, static_cast<float>(SelfFlow->ContentWidth));
      if (!SizeFlags.Has(sfDefiniteHeight))
        FInnerHeight = ContentHeight;
      else if (D == dsTableCell)
        FInnerHeight = std::max(ContentHeight, S.Height().GetPx() - InnerDeltaY());
      FInnerHeight = std::max(std::min(FInnerHeight, MaxHeight()), MinHeight());
    }
  }

  OuterRect.Bottom = OuterRect.Top + FInnerHeight + InnerDeltaY() + OuterDeltaY();
  if (Flags.Has(efVertical) && !SizeFlags.Has(sfFixedWidth))
    OuterRect.Right = OuterRect.Left + FInnerWidth + InnerDeltaX() + OuterDeltaX();
  CalcRects();
  SetBlockHeight();

  if (IsAtomicInline(D)) {
    B.Ascent = InlineBlockBaseline(*this);
  } else if (D != dsTableRowGroup) {
    B.SetXSize(CalcWidth());
    if (B.Flags.Has(trfBlock)) B.Ascent = B.LogicalHeight;
  }
  if (D == dsTableCell || Flags.Has(efTableCell)) UpdateVAlign();

  const float BarWidth = VScrollBarWidth();
  UpdateScrollBars();
  if (SelfFlow && VScrollBarWidth() != BarWidth) {
    // The content box changed width: the lines are laid out once more.
    CalcRects();
    SelfFlow->CalcLines();
  }

  if (SelfFlow) {
    // From content coordinates to the margin box's, with the end edges'
    // padding, border and margin after overflowing content.
    TRectF& R = SelfFlow->ContentRect;
    R.Left = LeftDelta() + std::min(R.Left, 0.0f);
    R.Top = TopDelta() + std::min(R.Top, 0.0f);
    R.Right = std::max(CalcWidth(), LeftDelta() + R.Right + RightDelta());
    R.Bottom = std::max(CalcHeight(), TopDelta() + R.Bottom + BottomDelta());
  }
  return Result;
}

void TElement::UpdateVAlign()
{
  CalcRects();
  if (!LineBlocks || LineBlocks->Empty()) return;
  switch (LineBlocks->GetBlock(0).VAlign) {
    case vaBaseLine:
    case vaMiddle:
      VDelta = (FInnerHeight - ContentHeight) / 2;
      break;
    case vaBottom:
      VDelta = FInnerHeight - ContentHeight;
      break;
    default:
      VDelta = 0;
      break;
  }
}

int TElement::StartLine() const
{
  return LineBlocks && !LineBlocks->Empty() ? LineBlocks->GetBlock(0).Line : 0;
}

}  // namespace html
