#pragma once
// Code pages, Unicode helpers and string primitives of the rich-text model,
// over Common's iconv code pages and ICU.
#include "richtext/RVTypes.h"

namespace richtext {

// The real code page behind a model code page: 0 (the system's ANSI code
// page) is the fallback code page, 1 (OEM) 437, 2 (Macintosh) 10000.
int RealCodePage(TRVCodePage CodePage);

// A font charset's code page (0 for the default charset and unknown ones).
TRVCodePage FontCharsetToCodePage(int Charset);
// A font charset's language id (1024 for charsets without one).
int FontCharsetToLanguage(int Charset);

// 8-bit text to UTF-16; bytes that do not decode become replacement characters.
String AnsiToUnicodeCP(TRVCodePage CodePage, std::string_view Text);
// UTF-16 to 8-bit with "?" for characters the code page lacks.
std::string UnicodeToAnsiCP(TRVCodePage CodePage, StringView Text);

bool IsHighSurrogate(char16_t C);
bool IsLowSurrogate(char16_t C);
// The code point of a surrogate pair, 0 when the two are no pair.
char32_t SurrogatesToCodePoint(char16_t High, char16_t Low);
// A code point as UTF-16 (one unit, or a surrogate pair above U+FFFF).
String CodePointToUnicode(char32_t C);

// 0-based positions: the character after or before Index, never splitting a pair.
std::size_t NextCharIndex(StringView S, std::size_t Index);
std::size_t PrevCharIndex(StringView S, std::size_t Index);

// Whether bytes are UTF-16: 0 odd length, 1 byte-order mark or a zero byte in
// the first 500 bytes, 2 no zero byte, 3 empty.
int TestStringForUnicode(std::string_view Text);

// The title case of one character (ligatures give several letters).
String TitleCaseChar(char16_t C);
String CapitalizeFirstW(StringView Text);
// Case mapping under the user's locale (ICU).
String UpperCaseW(StringView Text);
String LowerCaseW(StringView Text);
// Case-insensitive equality under the locale's rules (full case folding).
bool SameTextW(StringView A, StringView B);
// The folded form SameTextW compares; equal folded forms mean equal texts.
String FoldCaseW(StringView Text);

// The direction class of a character, as the platform's second character types.
enum TRVCharDirection {
  rvcdLeftToRight, rvcdRightToLeft, rvcdEuropeanNumber, rvcdEuropeanSeparator,
  rvcdEuropeanTerminator, rvcdArabicNumber, rvcdCommonSeparator, rvcdBlockSeparator,
  rvcdSegmentSeparator, rvcdWhiteSpace, rvcdOtherNeutral, rvcdNotApplicable
};
TRVCharDirection GetCharDirection(char32_t C);

}  // namespace richtext
