#pragma once
// What mouse input on a document shares between the document and its
// elements: the current pointer event, the host's cursor identifiers, the
// queued script events and the resize handles.
#include "html/css/htCSSKeywords.h"
#include "html/layout/htElement.h"

namespace html {

// The host's cursor identifiers; the window layer maps them to its shapes.
using THtCursor = int;
inline constexpr THtCursor crDefault = 0, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
                           crSizeNWSE = -8, crSizeWE = -9, crHSplit = -14, crVSplit = -15, crHelp = -20,
                           crHandPoint = -21;

// The document's current pointer event. ClientX/ClientY are the host's
// viewport pixels, PageX/PageY the document point; Target collects the
// element under the pointer while a move runs down the tree.
class THtMouseEvent {
public:
  int Button = 0;  // 1 left, 2 middle, 3 right, 0 none
  int PageX = 0, ClientX = 0, PageY = 0, ClientY = 0;
  TElement* Target = nullptr;
  bool PropagationStopped = false;
  TShiftState Shift;
  void StopPropagation() { PropagationStopped = true; }
};

// Which touch handle of the selection the finger holds.
enum TTouchMarkerTracking { tmNone, tmLeft, tmRight };

// A script event queued by TElement::RunEvent: the element, the event's
// target when it was queued, the event name and the keys and buttons held.
struct THtElementEvent {
  TElement* E = nullptr;
  TElement* Target = nullptr;
  String Event;
  TShiftState Shift;
};

// The cursor of a CSS cursor value; crDefault for auto and default.
THtCursor CSSCursorToCursor(TCSSCursor Value);
// The cursor of a resize handle (1 top-left .. 8 bottom-right); crDefault
// for 0 and anything else.
THtCursor HandleCursor(int Handle);
// The resize handle of the box R under (X, Y); 0 when none. Corners win
// over the middles.
int HandleAt(const TRectF& R, int X, int Y);

}  // namespace html
