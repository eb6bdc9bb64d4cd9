#pragma once
// The window that shows a document (the view's panel) as the engine sees it:
// it owns the native scroll bars of boxes whose overflow scrolls and the
// native controls of form elements, and offers the methods that "form."
// scripts of its documents may call. The window layer implements it; the
// engine holds no window code. A document without a host (conversion,
// printing) makes no bars and no controls and calls no methods.
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;
using qvx::TRect;

class TElement;
class THtCanvasClass;
class IHtUrlResolver;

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

// A native control over an element's content box, made hidden by the host.
class IHtControl {
public:
  virtual ~IHtControl() = default;
  // Where the control lies on the host, device px; a new control has the
  // height the platform gives it.
  virtual TRect BoundsRect() const = 0;
  virtual void SetBoundsRect(const TRect& Value) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool Value) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool Value) = 0;
  virtual bool Focused() const = 0;
  virtual void SetFocus() = 0;
  // The font, its size in points.
  virtual String FontFamily() const = 0;
  virtual int FontPointSize() const = 0;
  virtual void SetFont(StringView Family, int PointSize) = 0;
  // Text colour and background, ARGB; a background of 0 keeps the platform's.
  virtual void SetColors(std::uint32_t Text, std::uint32_t Background) = 0;
  // The platform's frame around the control, or none.
  virtual void SetFrame(bool Value) = 0;
  // What the user sees and edits: an edit's or text area's text, a date as
  // yyyy-mm-dd, a time as hh:mm, a number, a drop-down's shown text.
  // Setting it runs no change handler.
  virtual String Text() const = 0;
  virtual void SetText(StringView Value) = 0;
};

// A drop-down or a list of items; the list paints each item as HTML.
class IHtItemsControl : public IHtControl {
public:
  virtual void SetItems(const std::vector<String>& Items) = 0;
  // The chosen item; -1 for none.
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int Value) = 0;
  // Items chosen in a list that allows several.
  virtual bool Selected(int Index) const = 0;
  virtual void SetSelected(int Index, bool Value) = 0;
};

// What a form control of the host shows and allows.
enum THtControlKind { hckEdit, hckDate, hckTime, hckNumber, hckMemo, hckDropDown, hckList, hckMultiList };

enum THtControlAlign { hcaLeft, hcaCenter, hcaRight };

struct THtControlOptions {
  // Edits
  bool Password = false;  // echoes "*"
  String Placeholder;     // shown while empty
  THtControlAlign Alignment = hcaLeft;
  int MaxLength = 0;  // 0: any length
  bool ReadOnly = false;
  // Numbers; a bound or decimals not given keep the platform's.
  bool FloatingPoint = false;
  std::optional<int> Decimals, Minimum, Maximum;
  // Text areas
  bool VerticalScrollBar = true;
  // Lists draw each item as an HTML document of this canvas class, its
  // resources through this resolver (the element's document's).
  const THtCanvasClass* ItemCanvasClass = nullptr;
  std::shared_ptr<IHtUrlResolver> ItemResolver;
};

// The user's doings on a control; each may be empty.
struct THtControlEvents {
  std::function<void()> OnChange;  // the user changed the value
  std::function<void()> OnEnter;   // the control took the input focus
  std::function<void()> OnExit;    // and lost it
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
  // A new hidden form control; nil from a host that has none of the kind
  // (the element then shows its value as text). A list kind answers an
  // IHtItemsControl.
  virtual std::unique_ptr<IHtControl> CreateFormControl(THtControlKind Kind, const THtControlOptions& Options,
                                                        THtControlEvents Events)
  {
    (void)Kind, (void)Options, (void)Events;
    return nullptr;
  }
};

}  // namespace html
