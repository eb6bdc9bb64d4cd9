#pragma once
// UTF-8 / UTF-16 conversion and ASCII case helpers.
#include "Common/xTypes.h"

namespace qvx {

// Malformed UTF-8 sequences become U+FFFD, one per offending byte.
String Utf8ToString(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string StringToUtf8(StringView text);
bool IsValidUtf8(std::string_view bytes);

// Plain ASCII text (7-bit) to String and back; used for literals and protocol tokens.
String AsciiToString(std::string_view ascii);

char16_t AsciiLowerChar(char16_t c);
char16_t AsciiUpperChar(char16_t c);
String AsciiLower(StringView text);
String AsciiUpper(StringView text);
bool SameTextAscii(StringView a, StringView b);

String IntToStr(long long value);

}  // namespace qvx
