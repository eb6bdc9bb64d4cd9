#pragma once
// Text files whose encoding only a byte-order mark can tell (contact cards,
// calendars); SplitLines (xSysUtils.h) cuts them into lines.
#include "Common/xSysUtils.h"
#include "Common/xTypes.h"

namespace qvx {

// UTF-8 or UTF-16 by the byte-order mark; without one, 8-bit text (UTF-8 when
// valid, else the fallback code page).
String DecodeTextFile(std::string_view bytes);

}  // namespace qvx
