#pragma once
#include "html/layout/htElement.h"

namespace html {

// A details element: closed, only its summary shows; a click opens or closes
// it. The open state is pcChecked among the style's pseudo-classes.
class TDetailsElement : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDetailsElement>; }

  bool Open() const;
  void CalcChildBoxes(TFlow* Flow) override;
  void DoMouseDown(int X, int Y, bool Down, bool& Ignore, TShiftState Shift) override;
};

}  // namespace html
