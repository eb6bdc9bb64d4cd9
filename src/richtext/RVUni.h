#pragma once
// Code pages, Unicode helpers and string primitives of the rich-text model,
// over Common's iconv code pages and ICU.
#include <memory>

#include "Common/xStreams.h"
#include "richtext/RVTypes.h"

namespace richtext {

// The real code page behind a model code page: 0 (the system's ANSI code
// page) is the fallback code page, 1 (OEM) 437, 2 (Macintosh) 10000.
int RealCodePage(TRVCodePage CodePage);

// A font charset's code page (0 for the default charset and unknown ones).
// Whether the system's ANSI code page (Common's fallback) has characters of several bytes.
bool IsMultiByteSystemCodePage();
TRVCodePage FontCharsetToCodePage(int Charset);
// A font charset's language id (1024 for charsets without one).
int FontCharsetToLanguage(int Charset);

// 8-bit text to UTF-16; bytes that do not decode become replacement characters.
String AnsiToUnicodeCP(TRVCodePage CodePage, std::string_view Text);
// UTF-16 to 8-bit with "?" for characters the code page lacks.
std::string UnicodeToAnsiCP(TRVCodePage CodePage, StringView Text);

// 8-bit text in a code page as UTF-8.
std::string AnsiToUTF8CP(TRVCodePage CodePage, std::string_view Text);
// UTF-16 little-endian bytes to text; an odd count raises EVuzuDedeError
// "Can't perform Unicode operation". UnicodeToRaw writes the same form.
String RawToUnicode(std::string_view Bytes);
std::string UnicodeToRaw(StringView Text);
// UTF-8 to UTF-16 (malformed bytes as U+FFFD).
String UTF8ToUnicode(std::string_view Text);
// UTF-8 when the flag is set, else the system's ANSI code page (code page 0).
String AnsiOrUTF8ToUnicode(std::string_view Text, bool IsUTF8);
std::string UnicodeToAnsiOrUTF8(StringView Text, bool ToUTF8);
// One byte per unit (its low byte), and one unit per byte (its value).
std::string TruncateToAnsi(StringView Text);
String WidenAnsi(std::string_view Text);
// Bytes of a symbol font as the private-use characters U+F000 + byte.
String SymbolBytesToPrivateUse(std::string_view Text);

// Byte-order marks: 0 none, 1 UTF-8 (EF BB BF), 2 FF FE, 3 FE FF.
int DetectBOM(std::string_view Buffer);
inline int DetectBOMInString(std::string_view Text) { return DetectBOM(Text); }
int BOMCodePage(int Kind);
int BOMLength(int Kind);
// Whether a stream holds UTF-16 from its position (the codes of TestStringForUnicode; 4 on an error).
int TestStreamForUnicode(qvx::TStream& Stream);
int TestFileForUnicode(const String& FileName);
// The bytes from the position to the end, and those bytes as UTF-16 (an odd
// count raises EVuzuDedeError as RawToUnicode does).
std::string ReadRawRest(qvx::TStream& Stream);
String ReadUnicodeRest(qvx::TStream& Stream);
// Exchanges the two bytes of each of Count units in place.
void SwapUnicodeByteOrder(char16_t* Buffer, std::size_t Count);
// The index after a byte-order mark: 1 after U+FEFF; 1 after U+FFFE, the rest
// swapped in place; otherwise 0.
std::size_t SkipUnicodeBOM(String& Text);
// The UTF-16 rest of Source in CodePage, answered or written to Dest.
std::string ReadUnicodeRestAsAnsi(qvx::TStream& Stream, TRVCodePage CodePage);
void CopyUnicodeStreamAsAnsi(qvx::TStream& Source, qvx::TStream& Dest, TRVCodePage CodePage);
// A new memory stream holding AnsiToUTF8CP of the text, or of the rest of Stream.
std::unique_ptr<qvx::TMemoryStream> AnsiToUTF8Stream(std::string_view Text, TRVCodePage CodePage);
std::unique_ptr<qvx::TMemoryStream> StreamAnsiToUTF8Stream(qvx::TStream& Stream, TRVCodePage CodePage);
// At least three bytes left and they are EF BB BF; the position is kept.
bool StreamStartsWithUTF8BOM(qvx::TStream& Stream);
// Consumes a UTF-8 byte-order mark at the position; otherwise the position stays.
bool SkipUTF8BOM(qvx::TStream& Stream);
// The same for a file opened for reading; false when it cannot be opened.
bool FileStartsWithUTF8BOM(const String& FileName);

unsigned MakeLangID(unsigned Primary, unsigned Sub);
unsigned MakeLCID(unsigned LangId, unsigned SortId);
unsigned PrimaryLanguageToLCID(unsigned Primary);
bool IsApostrophe(char16_t C);

// Every occurrence of From replaced by To, scanning on after each replacement.
std::string ReplaceAllA(std::string_view S, std::string_view From, std::string_view To);
String ReplaceAllW(StringView S, StringView From, StringView To);

// String primitives of the model. Positions count from 1; 0 is "not found".
// The first position of Sub at or after Offset; 0 when absent or when Offset
// leaves no room for it.
std::size_t PosExA(std::string_view Sub, std::string_view S, std::size_t Offset = 1);
std::size_t PosExW(StringView Sub, StringView S, std::size_t Offset = 1);
inline std::size_t PosA(std::string_view Sub, std::string_view S) { return PosExA(Sub, S, 1); }
inline std::size_t PosW(StringView Sub, StringView S) { return PosExW(Sub, S, 1); }
// Ordinal: the difference of the first differing byte or unit, else of the lengths.
int CompareStrA(std::string_view A, std::string_view B);
int CompareStrW(StringView A, StringView B);
// Case-insensitive under the locale's rules: CompareStrW of the folded texts.
int CompareTextW(StringView A, StringView B);
// Without the leading and trailing bytes up to 32.
std::string TrimA(std::string_view S);
// S enclosed in Quote, each Quote inside doubled.
std::string QuoteA(std::string_view S, char Quote);
String DoubleCharW(StringView S, char16_t Quote);
// The quoted text starting at Pos (doubled quotes stand for one); Pos moves past
// the closing quote or to the end. Empty, Pos unchanged, when Pos holds no quote.
std::string ExtractQuotedA(std::string_view S, std::size_t& Pos, char Quote);
// Count copies of S; empty for a count below 1.
String DupeStringW(StringView S, int Count);
// Every CR, LF and CR LF made CR LF.
String AdjustLineBreaksW(StringView S);
// Upper-case hexadecimal of the 32-bit value with at least Digits digits.
std::string IntToHexA(int Value, int Digits);
String IntToHexW(int Value, int Digits);
// Decimal text (an optional sign, then digits) to a number; Default for anything
// else, out-of-range values included.
int StrToIntDefA(std::string_view S, int Default);
int StrToIntDefW(StringView S, int Default);
long long StrToInt64DefW(StringView S, long long Default);
// A number with "." or Separator as the decimal separator, spaces around it
// allowed; Default for anything else.
double StrToFloatDefW(StringView S, double Default);
double StrToFloatDefSepW(StringView S, double Default, char16_t Separator);
// The same forms raising qvx::EConvertError with the text for invalid text.
int StrToIntA(std::string_view S);
int StrToIntW(StringView S);
double StrToFloatA(std::string_view S);
double StrToFloatW(StringView S);
// 15 significant digits, plain or with an exponent such as "1E20" or "1.5E-5".
std::string FloatToStrA(double Value);
// Count copies of C; empty for a count below 1.
std::string StringOfCharA(char C, int Count);
String StringOfCharW(char16_t C, int Count);
// The 8-bit case mapping: ASCII letters only, other bytes belong to a code page.
std::string UpperCaseA(std::string_view S);
std::string LowerCaseA(std::string_view S);

bool IsHighSurrogate(char16_t C);
bool IsLowSurrogate(char16_t C);
// The code point of a surrogate pair, 0 when the two are no pair.
char32_t SurrogatesToCodePoint(char16_t High, char16_t Low);
// A code point as UTF-16 (one unit, or a surrogate pair above U+FFFF).
String CodePointToUTF16(char32_t C);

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
