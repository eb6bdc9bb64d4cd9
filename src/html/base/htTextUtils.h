#pragma once
// Small, hot text routines of the engine: prefix and suffix tests, unit scans,
// tokens, replacement, byte/unit widening and whole-file text.
#include <cstddef>
#include <initializer_list>

#include "Common/xTypes.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;
using qvx::TBytes;

// Exact; false for an empty prefix or one longer than s.
bool StrBeginsWith(StringView s, StringView prefix);
bool RawStrBeginsWith(std::string_view s, std::string_view prefix);
// Exact; true for an empty suffix, false for one longer than s.
bool StrEndsWith(StringView s, StringView suffix);
// 0-based index of c among the first count units; npos when absent or buffer is nil.
std::size_t ScanWideChar(const char16_t* buffer, char16_t c, std::size_t count);
// 0-based index of c in s at or after start; npos when absent.
std::size_t PosCharFrom(char16_t c, StringView s, std::size_t start);
bool StrInArray(StringView s, std::initializer_list<StringView> values);
// Empty, or only units below 33.
bool IsBlank(StringView s);
// Without leading and trailing characters up to U+0020.
StringView TrimmedBlanks(StringView s);
// Cuts the first word (up to a character up to U+0020) off the line, which
// keeps what follows it, trimmed.
StringView CutWord(StringView& line);
// Nil, empty, or only tab, LF, CR, blank and U+00A0 up to the terminating zero.
bool IsWhiteSpacePChar(const char16_t* p);
// Skips leading delimiters, takes the run of non-delimiters as the token and
// removes it and the delimiter that ends it from source.
void CutToken(String& source, StringView delimiters, String& token);
// target becomes value when empty, else target + separator + value.
void AppendDelimited(String& target, StringView value, StringView separator);

void ReplaceWideChar(String& s, char16_t oldChar, char16_t newChar);
// Every occurrence, left to right without overlap; s itself for an empty
// pattern or one longer than s.
String FastStringReplace(StringView s, StringView pattern, StringView replacement);

// Each byte becomes one unit; count -1 means to the end.
String BytesToWideStr(const TBytes& bytes, std::size_t offset, std::ptrdiff_t count);
// The low byte of each unit.
TBytes WideStrToBytes(StringView s);
TBytes StrToUTF8Bytes(StringView s);

// File errors propagate (qvx stream errors).
RawByteString FileToRawString(const String& fileName);
// Decides the encoding by the first bytes: FF FE little-endian UTF-16, FE FF
// big-endian UTF-16, a first unit with a zero high byte UTF-16LE without a
// mark, EF BB a UTF-8 mark; anything else is 8-bit text (UTF-8 when valid,
// else the fallback code page).
String LoadTextFile(const String& fileName);
// FF FE, then the text as UTF-16LE.
void SaveUnicodeStringToFile(StringView s, const String& fileName);
void SaveRawStringToFile(std::string_view bytes, const String& fileName);

}  // namespace html
