// What the block layout asks of an element before it sizes it: its
// intrinsic widths, and the re-arming of the element and its subtree before
// each layout pass; and two style hooks: z-index registration and the reset.
#include <algorithm>
#include <utility>

#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"

namespace html {

float TElement::MaxContentWidth()
{
  if (SelfFlow && !Flags.Has(efVertical)) return SelfFlow->MaxContentWidth;
  return ContentWidth;
}

float TElement::MinContentWidth()
{
  const bool FlowWidth = SelfFlow && !Flags.Has(efVertical);
  const TBaseElementStyle& S = *Style();
  if (S.FDisplay == dsTableCell) return FlowWidth ? SelfFlow->MinWidth : 0;
  const TMeasure W = S.Width();
  if (W.Relative()) {
    if (FlowWidth) return SelfFlow->MinWidth;
    if (SizeFlags.Has(sfFixedWidth)) return IsReplacedElement() ? ContentWidth : FInnerWidth;
    return 0;
  }
  const float Px = W.GetPx();
  return FlowWidth ? std::max(Px, SelfFlow->MinWidth) : Px;
}

void TElement::BeforeCalcLayout()
{
  StartPage = -1;
  Flags.Exclude(efPBBeforeProcessed);
  Flags.Exclude(efPBAfterProcessed);
  const TBaseElementStyle& S = *Style();
  const TDisplayStyle D = S.FDisplay;
  if (S.GeneralProps.Has(cgMargin) && D != dsTableRow && D != dsTableRowGroup && D != dsTableCell) {
    if (D != dsInline) {
      MarginTop = S.MarginTopPx();
      MarginBottom = S.MarginBottomPx();
    }
    MarginRight = S.MarginRightPx();
    MarginLeft = S.MarginLeftPx();
    if (Flags.Has(efVertical)) {
      std::swap(MarginTop, MarginLeft);
      std::swap(MarginBottom, MarginRight);
    }
  } else {
    MarginTop = MarginRight = MarginBottom = MarginLeft = 0;
  }
  if (SelfFlow) SelfFlow->Rearm();
  if (LineBlocks && LineBlocks->First()) LineBlocks->First()->Flags.Exclude(trfProcessed);
  const auto Rearm = [](TStyledHTMLNode* Node) {
    if (Node && Node->Style() && Node->Style()->FDisplay != dsNone)
      static_cast<TElement*>(Node)->BeforeCalcLayout();
  };
  Rearm(Before);
  for (int i = 0; i < Count(); ++i) Rearm(static_cast<TElement*>(GetNode(i)));
  Rearm(After);
}

void TElement::AddZIndex(std::int32_t Value)
{
  const auto At = std::lower_bound(ZIndexes.begin(), ZIndexes.end(), Value);
  if (At == ZIndexes.end() || *At != Value) ZIndexes.insert(At, Value);
}

void TElement::ResetStyle(bool ResetLast)
{
  TStyledHTMLNode::ResetStyle(ResetLast);
  const TElement* Body = Document ? Document->BodyElement : nullptr;
  if (Body && Body != this && Body->Style()) Style()->CalculatedTextStyle = Body->Style()->CalculatedTextStyle;
}

}  // namespace html
