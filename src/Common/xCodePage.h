#pragma once
// Code pages: Windows code-page numbers and MIME charset names, converted
// through iconv with one alias table.
#include "Common/xTypes.h"

namespace qvx {

constexpr int CP_UTF16LE = 1200;
constexpr int CP_UTF16BE = 1201;
constexpr int CP_WINDOWS1252 = 1252;
constexpr int CP_USASCII = 20127;
constexpr int CP_LATIN1 = 28591;
constexpr int CP_UTF7 = 65000;
constexpr int CP_UTF8 = 65001;

// The code page of a charset name (case and "_"/"-" insensitive); 0 when unknown.
int CharsetToCodePage(std::string_view charset);
int CharsetToCodePage(StringView charset);
// The preferred MIME name of a code page; empty when the table has none.
std::string CodePageToCharset(int codePage);
bool IsKnownCodePage(int codePage);

// Bytes in a code page to text. An unknown code page reads as the fallback code
// page; bytes that do not decode become U+FFFD (never an error).
String DecodeText(std::string_view bytes, int codePage);
// Text to bytes in a code page; characters the code page lacks become "?" and set
// *usedDefaultChar. An unknown code page writes the fallback code page.
std::string EncodeText(StringView text, int codePage, bool* usedDefaultChar = nullptr);

// The code page of 8-bit text that declares none (default Windows-1252).
int FallbackCodePage();
void SetFallbackCodePage(int codePage);
// The Windows code page a POSIX locale name ("ru_RU.UTF-8", "sr_RS@latin")
// stands for by its language (and, for Chinese, its territory); 1252 for C,
// POSIX, an empty name and languages written in Western script.
int LocaleCodePage(std::string_view locale);
// Sets the fallback code page from the locale the environment names: LC_ALL,
// else LC_CTYPE, else LANG. Programs call it once at start-up.
void SetFallbackCodePageFromEnvironment();

// UTF-16 without a byte-order mark told by its zero bytes: CP_UTF16LE when
// almost all zero bytes sit on odd offsets (the high bytes of Latin text),
// CP_UTF16BE when on even offsets, else 0. 8-bit text with a few NULs, or with
// NULs on both parities, is no UTF-16.
int DetectUTF16ByZeros(std::string_view bytes);

// 8-bit text without a declared charset: UTF-8 when the bytes are valid UTF-8,
// else the fallback code page.
String AnsiToString(std::string_view bytes);
// Text the program writes for itself is UTF-8.
std::string StringToAnsi(StringView text);

}  // namespace qvx
