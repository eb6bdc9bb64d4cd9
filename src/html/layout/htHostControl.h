#pragma once
// The window that shows a document (the view's panel) as the engine sees it:
// it owns the native scroll bars of boxes whose overflow scrolls. The window
// layer implements it; the engine holds no window code. A document without a
// host (conversion, printing) makes no bars.
#include <memory>

namespace html {

enum TScrollBarKind { sbHorizontal, sbVertical };

// One native scroll bar, made hidden by the host.
class IHtScrollBar {
public:
  virtual ~IHtScrollBar() = default;
  virtual int Max() const = 0;
  virtual int PageSize() const = 0;
  virtual int LargeChange() const = 0;
  // The range 0 .. Max with a page of PageSize; LargeChange is the step of a
  // click beside the thumb.
  virtual void SetRange(int Max, int PageSize, int LargeChange) = 0;
  // The bar's size in device px: a vertical bar's Width and a horizontal
  // bar's Height are its thickness.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

class IHtHostControl {
public:
  virtual ~IHtHostControl() = default;
  virtual std::unique_ptr<IHtScrollBar> CreateScrollBar(TScrollBarKind Kind) = 0;
};

}  // namespace html
