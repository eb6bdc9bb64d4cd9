#pragma once
// The document's script hook: what receives the scripts of a document's
// content and runs the scripts of its event attributes. The base adapter runs
// no script language: it only takes "form." + name as a call of the method
// the document's host registered under that name. A host with a script
// engine installs a descendant. Mail documents never reach an adapter (their
// resolver allows no scripts).
#include "Common/xTypes.h"

namespace html {

class TElement;

class THtScriptAdapter {
public:
  virtual ~THtScriptAdapter() = default;
  // The text of a script element with its "type" attribute; the base keeps
  // nothing.
  virtual void AddScript(qvx::StringView Script, qvx::StringView Type);
  // Runs the script of Element's event attribute "on" + Event: "form." (any
  // letter case) and a name call the host's method of that name with the
  // element as sender; anything else, and a name the host did not register,
  // does nothing.
  virtual void Run(TElement& Element, qvx::StringView Event, qvx::StringView Script);
};

// Runs Element's event attribute "on" + Event through the adapter; nothing
// when the attribute is empty or missing.
void RunEventAttribute(THtScriptAdapter& Adapter, TElement& Element, qvx::StringView Event);

}  // namespace html
