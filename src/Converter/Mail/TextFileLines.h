#pragma once
// Text files whose encoding only a byte-order mark can tell (contact cards,
// calendars), as lines of text.
#include "xTypes.h"

namespace qvx {

// UTF-8 or UTF-16 by the byte-order mark; without one, 8-bit text (UTF-8 when
// valid, else the fallback code page).
String DecodeTextFile(std::string_view bytes);
// The lines of a text broken at CR LF, LF or CR; a final line break adds no empty line.
TStringList SplitTextLines(StringView text);

}  // namespace qvx
