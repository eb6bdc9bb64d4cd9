#pragma once
// The HTML body of a message as a view shows it: a body that the reader
// decoded through the wrong code page (it declared none) is read again in the
// code page detected in its bytes.
#include "Common/xTypes.h"

namespace qvx {

// The body kept when it declares a charset in a meta element or the message
// header declares text/html in UTF-8 (quoted), else DecodeWithDetectedCodePage.
// Linear in the body and the headers.
String RepairBodyHTML(const String& Html, StringView Headers);
// Text that was decoded from bytes through the wrong code page, read again in
// the code page ICU detects in those bytes (markup skipped). Only text that
// converts back to the fallback code page without loss can be such text; any
// other stays.
String DecodeWithDetectedCodePage(const String& S);

}  // namespace qvx
