#pragma once
// Base64 and URL coding of the engine.
#include "Common/xTypes.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;
using qvx::TBytes;

// Standard alphabet and "=" padding. BytesToBase64 and StrToBase64 (of the
// text's UTF-8 bytes) write lines of 76 characters separated by CR LF;
// RawToBase64 writes one unbroken line of 4 * ceil(n / 3) characters.
String BytesToBase64(const TBytes& bytes);
RawByteString RawToBase64(std::string_view bytes);
String StrToBase64(StringView s);
// Characters outside the alphabet (line breaks, blanks) are skipped; decoding
// stops at the first "=".
TBytes Base64ToBytes(StringView text);

// Form-style percent encoding of the text's UTF-8 bytes: ASCII letters and
// digits and ! ( ) * - . \ _ ~ stay, a blank becomes "+", every other byte
// "%" and two lower-case hexadecimal digits.
String URLEncode(StringView s);
// "+" is a blank (unless PlusIsBlank is off: addresses of parts and files
// keep it), "%%" a "%", "%" and two hexadecimal digits that byte; the bytes
// are read as UTF-8. A "%" followed by anything else is dropped with the
// hexadecimal digits after it; a "%" at the end ends the text.
String URLDecode(StringView s, bool PlusIsBlank = true);
// Every "%" of the text starts an escape of two hexadecimal digits.
bool HasValidEscapes(StringView s);
// Resolves a reference against the address of the page it was found on, as
// RFC 3986 section 5.2 says ("//host/x" keeps the base's scheme, "x" replaces
// the base's last segment, dot segments are removed). A base without scheme
// or host (a file path) resolves the same way.
String CombineURL(StringView base, StringView reference);
// The length of the scheme and its colon ("http:") at the start of a
// reference (RFC 3986: a letter, then letters, digits, "+", "-", "."), 0 when
// there is none.
std::size_t SchemeLength(StringView s);

}  // namespace html
