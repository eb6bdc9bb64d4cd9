#pragma once
// The scroll-bar holder of a box whose overflow is scroll or auto: its two
// bars (on the document's host control) and how far its content is scrolled.
#include <memory>

#include "html/layout/htHostControl.h"

namespace html {

class TElement;

class TOverflowData {
public:
  // The bars come from the document's host control; without one there are
  // none, and the offsets still work.
  explicit TOverflowData(TElement& AElement);

  int HOffset() const { return FHOffset; }
  int VOffset() const { return FVOffset; }
  void SetHOffset(int Value) { FHOffset = Value; }
  void SetVOffset(int Value) { FVOffset = Value; }

  TElement& Element;  // the scrolled element, which owns the holder
  std::unique_ptr<IHtScrollBar> HBar, VBar;
  bool VVisible = false, HVisible = false;

private:
  int FHOffset = 0, FVOffset = 0;
};

}  // namespace html
