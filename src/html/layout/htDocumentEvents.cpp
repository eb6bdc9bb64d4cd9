// The element event queue: handlers add events while the tree is busy, and
// the document runs them once the input handler is done with it.
#include <mutex>

#include "html/layout/htDocument.h"

namespace html {

void TElement::RunEvent(StringView Event, TShiftState Shift)
{
  if (Document) Document->AddElementEvent(*this, Event, Shift);
}

void THtDocument::AddElementEvent(TElement& Element, StringView EventName, TShiftState Shift)
{
  const std::lock_guard<std::recursive_mutex> Guard(EventsLock);
  FPendingEvents.push_back({&Element, Event.Target, String(EventName), Shift});
}

void THtDocument::ClearElementsEvents()
{
  const std::lock_guard<std::recursive_mutex> Guard(EventsLock);
  FPendingEvents.clear();
}

void THtDocument::DoOnClick(TElement& Sender, TShiftState Shift)
{
  Sender.RunEvent(u"click", Shift);
  if (Shift.Has(ssDouble)) Sender.RunEvent(u"dblclick", Shift);
}

void THtDocument::DoElementEnter(TElement& Sender)
{
  if (OnElementEnter) OnElementEnter(&Sender);
  Sender.RunEvent(u"mouseover", {});
}

void THtDocument::DoElementExit(TElement& Sender)
{
  if (OnElementExit) OnElementExit(&Sender);
  Sender.RunEvent(u"mouseout", {});
}

}  // namespace html
