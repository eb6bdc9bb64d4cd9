// The base script adapter ("form." calls into the host) and the element's
// immediate script events.
#include "html/layout/htScriptAdapter.h"

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htHostControl.h"

namespace html {

void THtScriptAdapter::AddScript(qvx::StringView Script, qvx::StringView Type)
{
  (void)Script, (void)Type;
}

void THtScriptAdapter::Run(TElement& Element, qvx::StringView Event, qvx::StringView Script)
{
  (void)Event;
  constexpr qvx::StringView kPrefix = u"form.";
  const IHtHostControl* host = Element.Document ? Element.Document->Control : nullptr;
  if (!host || !qvx::SameTextAscii(Script.substr(0, kPrefix.size()), kPrefix)) return;
  if (const THtHostMethod method = host->FindMethod(Script.substr(kPrefix.size()))) method(&Element);
}

void RunEventAttribute(THtScriptAdapter& Adapter, TElement& Element, qvx::StringView Event)
{
  const String script = Element.GetAttribute(u"on" + String(Event));
  if (!script.empty()) Adapter.Run(Element, Event, script);
}

void TElement::RunImmediateEvent(StringView Event)
{
  THtScriptAdapter* adapter = Document ? Document->GetScriptAdapter() : nullptr;
  // A stopped mouse event runs nothing more.
  if (!adapter || Document->Event.PropagationStopped) return;
  RunEventAttribute(*adapter, *this, Event);
}

}  // namespace html
