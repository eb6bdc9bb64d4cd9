#pragma once
// The scroll-bar holder of a box whose overflow is scroll or auto: the ranges
// its layout found, how far its content is scrolled, and its two bars on the
// document's host control.
#include <memory>

#include "html/layout/htHostControl.h"

namespace html {

class TElement;

// The scrollable range of one axis: offsets run from 0 to Max - PageSize.
struct TScrollRange {
  int Max = 0;
  int PageSize = 0;
  int LargeChange = 1;
  bool operator==(const TScrollRange&) const = default;
  int MaxOffset() const { return Max > PageSize ? Max - PageSize : 0; }
};

class TOverflowData {
public:
  // The bars come from the document's host control; without one there are
  // none, and the ranges and offsets still work.
  explicit TOverflowData(TElement& AElement);

  int HOffset() const { return FHOffset; }
  int VOffset() const { return FVOffset; }
  // The offset goes to 0 .. MaxOffset of its axis; a change moves the bar's
  // thumb and repaints the document.
  void SetHOffset(int Value);
  void SetVOffset(int Value);

  const TScrollRange& HRange() const { return FHRange; }
  const TScrollRange& VRange() const { return FVRange; }
  // The ranges after layout, passed on to the bars; offsets beyond the new
  // ranges come back inside them.
  void SetRanges(const TScrollRange& H, const TScrollRange& V);

  // The user moved a thumb: the bars' positions become the offsets and the
  // element's "scroll" event runs.
  void Change();
  // Shows the bars the overflow and ranges call for at the element's border
  // box on the host, hides the others; a bar moves only when its place
  // changed. On a paged document, or for a hidden element, both are hidden.
  void Updatepos();

  TElement& Element;  // the scrolled element, which owns the holder
  std::unique_ptr<IHtScrollBar> HBar, VBar;
  int ScrollBarSize = 0;                    // the bars' thickness, device px; 0 without bars
  bool VVisible = false, HVisible = false;  // the layout's: the bar takes room

private:
  // Offset := Value within Range; when that changed, the bar's thumb follows
  // and, with Repaint, the document is repainted.
  void SetOffset(int& Offset, const TScrollRange& Range, IHtScrollBar* Bar, int Value, bool Repaint);

  int FHOffset = 0, FVOffset = 0;
  TScrollRange FHRange, FVRange;
};

}  // namespace html
