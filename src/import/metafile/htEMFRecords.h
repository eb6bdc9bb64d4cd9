#pragma once
// What the parts of the metafile player share inside the library: rounding,
// numbers and font names as the SVG output writes them.
#include <cstdint>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

// Nearest integer, halves to even, held to 32 bits; not a number gives 0.
std::int32_t RoundClamped(double Value);
// At most Digits decimals with a decimal point; not a number gives "0".
String MetaNum(double Value, int Digits);
// Path data without the blank the writer leaves after its last command.
String MetaPathData(const String& Data);
// A font family for a single-quoted CSS string inside a double-quoted attribute.
String MetaFontFamily(StringView Family);

}  // namespace html
