#include "html/layout/htDetailsElement.h"

#include "html/layout/htDocument.h"

namespace html {

bool TDetailsElement::Open() const
{
  return BaseStyle()->CurrentPC.Has(pcChecked);
}

void TDetailsElement::CalcChildBoxes(TFlow* Flow)
{
  if (Open()) {
    TElement::CalcChildBoxes(Flow);
    return;
  }
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children) {
      auto* element = dynamic_cast<TElement*>(child);
      if (!element) continue;
      if (element->Tag() == u"summary" && element->BaseStyle()->FDisplay != dsNone) {
        element->CalcBoxes(Flow);
      } else {
        element->HideControls();
        if (element->IsElement()) element->BaseStyle()->FDisplay = dsNone;
      }
    }
}

void TDetailsElement::DoMouseDown(int X, int Y, bool Down, bool& Ignore, TShiftState Shift)
{
  TElement::DoMouseDown(X, Y, Down, Ignore, Shift);
  if (Down) return;
  TCSSPseudoClasses& state = BaseStyle()->CurrentPC;
  if (state.Has(pcChecked))
    state.Exclude(pcChecked);
  else
    state.Include(pcChecked);
  Document->NeedRecalc = true;
  Document->NeedRepaint = true;
}

}  // namespace html
