#pragma once
// The window that shows a document (the view's panel) as the engine sees it:
// it owns the native scroll bars of boxes whose overflow scrolls and offers
// the methods that "form." scripts of its documents may call. The window
// layer implements it; the engine holds no window code. A document without a
// host (conversion, printing) makes no bars and calls no methods.
#include <functional>
#include <memory>
#include <unordered_map>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;
using qvx::TRect;

class TElement;

enum TScrollBarKind { sbHorizontal, sbVertical };

// One native scroll bar, made hidden by the host.
class IHtScrollBar {
public:
  virtual ~IHtScrollBar() = default;
  // The range 0 .. Max with a page of PageSize; LargeChange is the step of a
  // click beside the thumb.
  virtual void SetRange(int Max, int PageSize, int LargeChange) = 0;
  // Where the thumb stands. Setting it does not run the bar's change handler:
  // that runs only when the user moves the thumb.
  virtual int Position() const = 0;
  virtual void SetPosition(int Value) = 0;
  // Where the bar lies on the host, in device px.
  virtual TRect BoundsRect() const = 0;
  virtual void SetBoundsRect(const TRect& Value) = 0;
  virtual void SetVisible(bool Value) = 0;
};

// A notification method the host offers to its documents' scripts; Sender
// is the element whose event ran it.
using THtHostMethod = std::function<void(TElement* Sender)>;

// The methods a host registered by name; the names are identifiers, so their
// letter case is ignored.
class THtHostMethods {
public:
  // A later method under the same name replaces the earlier one.
  void Register(StringView Name, THtHostMethod Method);
  // Empty when none is registered under Name.
  THtHostMethod Find(StringView Name) const;

private:
  std::unordered_map<String, THtHostMethod> FMethods;  // by lower-cased name
};

class IHtHostControl {
public:
  virtual ~IHtHostControl() = default;
  // A new hidden bar; OnChange runs whenever the user moves its thumb.
  virtual std::unique_ptr<IHtScrollBar> CreateScrollBar(TScrollBarKind Kind, std::function<void()> OnChange) = 0;
  // The thickness of the platform's scroll bars, device px.
  virtual int ScrollBarSize() const = 0;
  // The method registered under Name (letter case ignored); empty when the
  // host offers none by that name. Nothing else of the host is reachable
  // from a document.
  virtual THtHostMethod FindMethod(StringView Name) const = 0;
  // The mouse cursor over the host: one of the engine's cursor identifiers
  // (crDefault, crHandPoint, ... of htMouseEvent).
  virtual int Cursor() const = 0;
  virtual void SetCursor(int Value) = 0;
};

}  // namespace html
