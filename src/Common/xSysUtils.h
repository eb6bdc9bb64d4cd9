#pragma once
// Small text routines shared by every part: trimming and number parsing.
#include <cstdint>

#include "Common/xTypes.h"

namespace qvx {

// Without leading and trailing blanks and control characters (code units <= U+0020).
StringView Trim(StringView text);
StringView TrimLeft(StringView text);
StringView TrimRight(StringView text);

// A decimal integer with an optional sign, nothing else; false when it is not one or out of range.
bool TryStrToInt(StringView text, int& value);
bool TryStrToInt64(StringView text, std::int64_t& value);
int StrToIntDef(StringView text, int fallback);
std::int64_t StrToInt64Def(StringView text, std::int64_t fallback);

// The lines of a text: CR LF, LF or CR end a line; a final line break adds no empty line.
TStringList SplitLines(StringView text);

}  // namespace qvx
