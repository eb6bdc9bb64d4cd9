#pragma once
// Conversions the Word importers and their neighbours share: twips to CSS
// pixels, Symbol-font characters to Unicode, 8-bit text in a Windows code
// page, and Word number formats as CSS list styles. No state.
#include <algorithm>
#include <cstdint>

#include "Common/xTypes.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;

// The largest length a Word-family document may give, 22 inches (Word's
// largest page side), and the largest font size, 1,638 pt (Word's own
// limit). A value past them, taken as given, lays out thousands of pages or
// pushes a table's text out of its cells. Both clamps keep the sign.
constexpr std::int32_t kMaxWordLengthTw = 31680;
constexpr std::int32_t kMaxWordFontSizeHalfPt = 3276;
constexpr std::int32_t ClampedWordLength(std::int64_t Twips)
{
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(Twips, -kMaxWordLengthTw, kMaxWordLengthTw));
}
constexpr std::int32_t ClampedWordFontSize(std::int64_t HalfPoints)
{
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(HalfPoints, -kMaxWordFontSizeHalfPt, kMaxWordFontSizeHalfPt));
}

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

// Running text as a reader sees it: the non-breaking hyphen (U+001E) becomes
// U+2011, the optional hyphen (U+001F) U+00AD, and the other characters below
// U+0020 but tab, line feed and carriage return are dropped.
String WordVisibleText(StringView Text);

// The CSS list-style-type of a Word number format code.
String ListStyleType(int NumberFormat);

}  // namespace html
