#pragma once
// Helpers every writer of the model shares beside RVFuncs: CSS words for fonts,
// charsets, directions and opacity; 8-bit HTML escaping; picture locations and
// URLs; and the primitives of the RVF text form (hex, line-break codes, tokens).
#include <cstdint>
#include <string>
#include <string_view>

#include <memory>

#include "richtext/RVGrHandler.h"
#include "richtext/RVTypes.h"

namespace richtext {

// The CSS font-family of a font with its usual fallbacks; other names quoted.
String GetCSSFontFamily(StringView FontName);
// The HTML charset name of a font charset; empty for charsets without one.
std::string CharsetToHTMLName(int Charset);
// HTML <font size> 1 to 7 of a point size.
int HtmlFontSizeFromPoints(int Size);
std::string GetCSSDirection(TRVBiDiMode BiDiMode);
// The integer part and up to two decimals, a trailing zero dropped (0.5, 0.05).
std::string FormatOpacity(long double X);
// Opacity in thousandths of a percent (100000 opaque).
std::string ColorToRGBA(TColor Color, int Opacity);
std::string ColorToCSSWithOpacity(TColor Color, int Opacity);
String ColorToHtmlAttrW(TColor Color, bool Quoted);
// The entity of " & ' < > and U+00A0; empty for other characters.
std::string HtmlEntityOf(char16_t Ch);
// One HTML text run. PrevSpace starts as FromNewLine; a space after a space (and
// the last space when NextFromSpace or LineEnd) is &nbsp; when NbspForRuns; quotes
// are entities only with EscapeQuotes. Non-ASCII as decimal character references
// (8-bit output) or as UTF-8. IsHTMLCode writes the text as it is.
struct THtmlTextOptions {
  bool IsHTMLCode = false, NextFromSpace = false, FromNewLine = false, LineEnd = false;
  bool NbspForRuns = true, EscapeQuotes = false;
};
std::string TextToHtmlWithCharRefs(StringView Text, const THtmlTextOptions& Options);
std::string TextToHtmlUTF8(StringView Text, const THtmlTextOptions& Options);
enum TRVHTMLVersion { rvhtmlvHTML, rvhtmlvXHTML };
// For XHTML the value in double quotes unless it already begins and ends with
// one; for HTML unchanged.
String QuoteHtmlAttrValue(StringView Value, TRVHTMLVersion Version);
// & > < escaped (runs of spaces and a final space as &nbsp; when asked), tabs as "?".
std::string HtmlEscapeAnsi(std::string_view Text, bool IsHTMLCode, bool NbspAtEnd, bool NbspForRuns);

// The 1-based position of the last character of S in Delims; 0 for none.
int LastDelimiterW(StringView S, StringView Delims);
// From the last "." after the last "\" and ":"; empty otherwise.
String GetFileExtWithDot(StringView FileName);
// "C:" or "\\server\share"; empty for other paths.
String GetFileDrive(StringView FileName);
// The folder part with its final separator, and the name part.
String GetFileFolder(StringView FileName);
String GetFileNamePart(StringView FileName);
// Path without its root, cut after its last ":", "/" or "\".
String GetPathWithoutRoot(StringView Path);
// Up to and including the last "/", ":" or "\" before any "?".
String GetURLFolder(StringView Location);
// "C:" or "scheme://host"; empty otherwise.
String GetURLRoot(StringView Location);
String GetPathRoot(StringView Path);
bool IsAbsoluteFilePath(StringView Path);
// Backslashes as "/" unless the location is an absolute file path.
String BackslashesToSlashes(StringView Location);
bool IsURL(StringView S);
bool IsEmailAddress(StringView S);
// Location made absolute against BaseFolder; anchors, URLs and absolute paths unchanged.
String MakeAbsoluteLocation(StringView Location, StringView BaseFolder);

// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(std::string_view Bytes);
// The digit pairs as bytes; false (Out partly filled) on an odd length or a bad digit.
bool HexToBytes(std::string_view Hex, std::string& Out);
// Two digits per byte of the UTF-16 little-endian form.
std::string UnicodeBytesToHex(StringView S);
// Four digits per code unit.
std::string UnicodeToHex4(StringView S);
String UnicodeToHex4W(StringView S);
// One code unit per four digits; false on a length not divisible by 4 or a bad digit.
bool Hex4ToUnicode(std::string_view Hex, String& Out);
// One RVF line: zero bytes (or zero code units of UTF-16 bytes) as "?"; UTF-16 bytes
// as hex when asked; CR LF after it, or U+2029 after raw UTF-16.
void WriteRVFTextLine(std::string& Out, std::string_view S, bool Unicode, bool Hex);
// CR as code 1 and LF as code 2, and back.
std::string EncodeLineBreakCodes(std::string_view S);
std::string DecodeLineBreakCodes(std::string_view S);
// UTF-8 with the line-break codes.
std::string EncodeRVFTextLine(StringView S);
String DecodeRVFTextLine(std::string_view S, bool UTF8, TRVCodePage CodePage);
// The text in double quotes (inner quotes doubled) in the RVF line form; "0" for empty.
std::string QuotedNameOrZero(StringView S);
// A picture's bytes as RVF stores them: plain, as hex, or behind a 4-byte
// little-endian length; empty for no picture.
std::string GraphicToBytes(const TRVGraphic* Graphic);
std::string GraphicToHex(const TRVGraphic* Graphic);
void WriteStreamWithSize(std::string& Out, std::string_view Source);
// RVF's 32-bit little-endian numbers; taking one from fewer than 4 bytes
// raises EVuzuDedeError "Invalid RVF format".
void AppendRVFInt32(std::string& Out, std::int32_t Value);
std::int32_t TakeRVFInt32(std::string_view& P);
void WriteGraphicWithSize(std::string& Out, const TRVGraphic* Graphic);
// The picture of hex text (none on malformed hex or unknown bytes), and of a
// length-prefixed block at P, which it consumes; none when the length runs
// past the data (P then stays).
std::unique_ptr<TRVGraphic> CreateGraphicFromHex(std::string_view Hex);
std::unique_ptr<TRVGraphic> CreateGraphicWithSize(std::string_view& P);
// Tokens of an RVF line; each consumes what it read and one following space.
bool ReadWordToken(std::string_view& P, std::string& S);
bool ReadIntToken(std::string_view& P, int& N);
bool ReadQuotedToken(std::string_view& P, std::string& S);

}  // namespace richtext
