#pragma once
// Free routines on text: trimming and integers, size and number texts, HTML
// escaping and stripping, case-insensitive search, code-page tests, URLs and
// delimited parts.
#include <cstdint>

#include "Common/xToken.h"
#include "Common/xTypes.h"

namespace qvx {

// The simple upper-case form of a UTF-16 code unit (the unit itself when that
// form lies outside the basic plane).
char16_t UpperCaseUnit(char16_t c);

// Natural order of names, as a file manager lists them: letters compare
// ignoring case, runs of digits compare as numbers ("a9" before "a10").
// Negative, zero or positive.
int CompareLogical(StringView a, StringView b);

// "1,023", "1.50 KB", "5,120.00 KB", ... (Compact uses KB from 1,024 bytes on,
// otherwise each unit starts 1,024 times higher).
String FormatFileSize(bool Compact, std::int64_t size);
// "1.5 MB" gives 1572864: digits and one decimal separator, up to a unit letter.
std::int64_t ParseFileSizeText(StringView text);
// Spaces removed, "," and "." read as the decimal separator; def when not a number.
double ParseFloatText(StringView text, double def);
// HTML character references for everything but plain letters, digits and a few
// safe signs; with KeepMarkup the quote, "&", "<" and ">" stay. Ends at a NUL.
String EscapeHTMLText(StringView text, bool KeepMarkup);
// Non-ASCII characters as decimal character references ("é" is "&#233;"); a
// surrogate pair gives one reference for its code point.
String EscapeNonAscii(StringView text);
// The text outside "<...>" with character references decoded.
String StripHTMLTags(StringView html);
// A text beginning with the quote: the quoted part with doubled quotes made
// single; otherwise the text unchanged.
String UnquoteText(StringView text, char16_t quote);
// 0-based position of the first case-insensitive occurrence of sub at or after
// start; npos when none or when text is empty. An empty sub gives start.
std::size_t PosTextFrom(StringView sub, StringView text, std::size_t start);
RawByteString TextToUTF8Bytes(StringView text);
// The text survives a round trip through the code page, and writing it in the
// fallback 8-bit code page needs the default character.
bool TextNeedsCodePage(StringView text, int codePage);
// TextNeedsCodePage with 936 (simplified Chinese); false for an empty text.
bool TextNeedsCodePage936(StringView text);
// The fallback 8-bit code page number as text ("1252").
String GetSystemAnsiCodePageText();

// The UTF-8 bytes of the text with every byte for which Keep is false written
// as "%" and two upper-case hexadecimal digits.
RawByteString PercentEncodeUtf8(StringView text, bool (*Keep)(unsigned char));
// A text percent-encoded as UTF-8 for use in a URL: ASCII letters, digits and
// "-._~" stay.
RawByteString EncodeUrl(StringView text);

// Parts of a URL; SplitURL leaves the fields of absent parts unchanged.
struct TURLParts {
  String Host;
  int Port = 0;
  String Path;
  String User;
  String Password;
};
void SplitURL(StringView url, TURLParts& parts);

// Number of parts when splitting at every character of the set (0 for an empty text).
int PartCount(StringView text, const TCharSet& delimiters);
// Part number index (0-based) of that split; empty when there is none.
String ExtractPart(StringView text, int index, const TCharSet& delimiters);

}  // namespace qvx
