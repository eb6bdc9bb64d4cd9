#pragma once
// The document's script hook: what receives the scripts of a document's
// content. The layout only hands the text over; what runs it is the host's.
// Mail documents never get one (their resolver allows no scripts).
#include "Common/xTypes.h"

namespace html {

class IHtScriptAdapter {
public:
  virtual ~IHtScriptAdapter() = default;
  // The text of a script element with its "type" attribute.
  virtual void AddScript(qvx::StringView Script, qvx::StringView Type) = 0;
};

}  // namespace html
