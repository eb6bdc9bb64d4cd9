#pragma once
// Conversions the Word importers and their neighbours share: twips to CSS
// pixels, Symbol-font characters to Unicode, 8-bit text in a Windows code
// page, and Word number formats as CSS list styles. No state.
#include <cstdint>

#include "Common/xTypes.h"

namespace html {

using qvx::RawByteString;
using qvx::String;

// 1440 twips per inch, 96 px per inch; rounded to the nearest integer.
std::int64_t TwipsToPixels(std::int32_t Twips);
double TwipsToPixelsFloat(std::int32_t Twips);

// A Symbol-font character (private-use U+F020..U+F0FE, or the font's bare
// 8-bit code U+0022..U+00FE) as the Unicode character the font shows; others
// come back unchanged.
char16_t SymbolCharToUnicode(char16_t Ch);
String SymbolCharToUnicode(const String& Text);

// Count bytes from Start (-1: all to the end) decoded with the Windows code
// page; a start or count past the bytes is cut to them.
String CodePageToString(const RawByteString& Bytes, int CodePage, std::size_t Start = 0, std::int64_t Count = -1);

// The CSS list-style-type of a Word number format code.
String ListStyleType(int NumberFormat);

}  // namespace html
