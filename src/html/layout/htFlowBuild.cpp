// Building a flow's run chain: runs arrive in document order, white space
// that would start a line or stand before a block box is collapsed once and
// for all, and the content's min-content width (the widest piece that cannot
// be broken) and max-content width (the widest line when nothing wraps) are
// accumulated in the same pass.
#include <algorithm>

#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"

namespace html {

namespace {

bool IsAtomicOrTable(TDisplayStyle D)
{
  return IsAtomicInline(D) || D == dsTable || D == dsTableCell;
}

// The last linked run that takes part in breaking: inline markers and
// out-of-flow runs are passed over.
THtLineBlock* LastBreakingRun(THtLineBlock* From)
{
  while (From && (IsInlineMarker(*From) || From->Flags.Has(trfOutofFlow)))
    From = From->PreviousBlock();
  return From;
}

}  // namespace

bool TFlow::AddBlock(THtLineBlock& ABlock)
{
  THtLineBlock* P = LastBreakingRun(LastBlock);
  const THtTextRunFlags& Flags = ABlock.Flags;
  if (Flags.Has(trfCollapsible) &&
      (!P || P->Flags.Has(trfCollapsible) || P->Flags.Has(trfBlock) || P->Flags.Has(trfLineBreak))) {
    ABlock.LogicalWidth = 0;
    if ((!Flags.Has(trfBreakBefore) && !Flags.Has(trfBreakAfter)) || !P || P->Flags.Has(trfBreakAfter)) {
      ABlock.Flags.Include(trfHidden);
      return false;
    }
  }
  if (Flags.Has(trfBlock) && !Flags.Has(trfOutofFlow)) {
    while (P && P->Flags.Has(trfCollapsible)) {
      RunMinWidth -= P->LogicalWidth;
      LineMaxWidth -= P->LogicalWidth;
      P->Flags.Include(trfHidden);
      THtLineBlock* Before = P->PreviousBlock();
      if (P == FirstBlock) FirstBlock = P->NextBlock();
      if (P == LastBlock) LastBlock = Before;
      P->RemoveFromFlow();
      while (Before && (Before->Flags.Has(trfOutofFlow) || Before->Flags.Has(trfInlineStart)))
        Before = Before->PreviousBlock();
      P = Before;
    }
  }
  if (&ABlock != LastBlock) {
    ABlock.RemoveFromFlow();
    if (!LastBlock) {
      FirstBlock = LastBlock = &ABlock;
    } else {
      LastBlock->SetNextBlock(&ABlock);
      LastBlock = &ABlock;
    }
  }
  if (Flags.Has(trfLineBreak)) {
    MinWidth = std::max(MinWidth, RunMinWidth);
    MaxContentWidth = std::max(MaxContentWidth, LineMaxWidth);
    RunMinWidth = LineMaxWidth = FloatsWidth = 0;
  }
  TElement& E = *ABlock.E;
  const TBaseElementStyle& ES = *E.Style();
  const bool Floated = Flags.Has(trfOutofFlow) && IsFloated(ES);
  // A box's own padding, border and margin; text runs (nearly every run) never need them.
  const bool Boxed = Flags.Has(trfBlock) || Floated || (!ABlock.IsText() && IsAtomicOrTable(ES.FDisplay));
  const float G = Boxed ? E.InnerDeltaX() + E.OuterDeltaX() : 0;
  if (Flags.Has(trfBlock) && !Floated) {
    if (Flags.Has(trfOutofFlow)) return true;
    RunMinWidth = std::max(RunMinWidth, E.MinContentWidth() + G);
    MinWidth = std::max(MinWidth, RunMinWidth);
    const TBaseElementStyle& OS = *Owner->Style();
    if (OS.FDisplay == dsFlex) {
      const TCSSFlexDirection Dir = OS.FlexDirection();
      if (Dir == fdColumn || Dir == fdColumnReverse)
        LineMaxWidth = std::max(LineMaxWidth, G + E.MaxContentWidth());
      else
        LineMaxWidth += G + E.MaxContentWidth();
    } else {
      RunMinWidth = 0;
      const float M = std::max(ABlock.XSize(), G + E.MaxContentWidth());
      MaxContentWidth = std::max({MaxContentWidth, LineMaxWidth, M, FloatsWidth});
      LineMaxWidth = FloatsWidth = 0;
    }
    return true;
  }
  float U;
  float C;
  if (Flags.Has(trfTab)) {
    LineMaxWidth = std::max(RunMinWidth, CustomTabStop(&ABlock, &ABlock, LineMaxWidth));
    U = C = 0;
  } else if (!ABlock.IsText() && IsAtomicOrTable(ES.FDisplay)) {
    U = E.MinContentWidth() + G;
    C = std::max(U, E.MaxContentWidth() + G);
  } else {
    const bool BreaksAnywhere = (ES.CalculatedWordBreak == wbBreakWord || ES.CalculatedWordBreak == wbBreakAll) &&
                                Wraps(ABlock.WhiteSpace());
    U = BreaksAnywhere ? 0 : ABlock.LogicalWidth;
    C = ABlock.LogicalWidth;
    if (Floated) FloatsWidth += std::max(ABlock.LogicalWidth, E.MaxContentWidth() + G);
  }
  LineMaxWidth += C;
  if (Floated) return true;
  const TWhiteSpace OWS = Owner->Style()->WhiteSpace;
  const bool NoBreak = !Wraps(OWS) ||
                       ((!Flags.Has(trfBreakBefore) || (P && P->Flags.Has(trfProhibitRightBreak))) &&
                        (Flags.Has(trfProhibitLeftBreak) || !P || !P->Flags.Has(trfBreakAfter)));
  if (NoBreak) {
    RunMinWidth += U;
  } else {
    MinWidth = std::max(MinWidth, RunMinWidth);
    RunMinWidth = U;
  }
  return true;
}

void TFlow::UpdateMinMax()
{
  for (THtLineBlock* R = LastBlock; R && R != FirstBlock; R = R->PreviousBlock()) {
    if (R->Flags.Has(trfOutofFlow)) continue;
    if (R->Flags.Has(trfCollapsible)) {
      RunMinWidth -= R->LogicalWidth;
      LineMaxWidth -= R->LogicalWidth;
      R->Flags.Include(trfHidden);
      R->LogicalWidth = 0;
    } else if (!R->Flags.Has(trfInlineStart) && !R->Flags.Has(trfInlineEnd)) {
      break;
    }
  }
  MinWidth = std::max(MinWidth, RunMinWidth);
  LineMaxWidth = std::max(LineMaxWidth, FloatsWidth);
  MaxContentWidth = std::max(MaxContentWidth, LineMaxWidth);
  const TBaseElementStyle& S = *Owner->Style();
  const TMeasure Width = S.Width();
  if (Width.GetAuto()) return;
  const float Px = Width.GetPx();
  if (S.Float() != fNone) MaxContentWidth = std::min(MaxContentWidth, Px);
  if (Owner->IsReplacedElement() && !Width.Relative()) {
    MinWidth = std::min(MinWidth, Px);
    MaxContentWidth = std::min(MaxContentWidth, Px);
  }
}

}  // namespace html
