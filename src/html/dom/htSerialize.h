#pragma once
// Writing a node tree back as text: the escapes of attribute values and text
// (the node tree's writers themselves are members of THtmlNode and
// THtAttributes, defined in htSerialize.cpp).
#include <cstddef>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

// U+0000..U+0009 as "&#" digit ";", the double quote, "&", "<", ">" and U+00A0
// by name. Extra is the caller's count of added units, or -1 to count here;
// with nothing to add the text comes back unchanged.
String EscapeXMLChars(StringView s, std::ptrdiff_t Extra = -1);
// The same with U+00A0 as "&#160;".
String EscapeXMLCharsNumeric(StringView s, std::ptrdiff_t Extra = -1);
// Text: U+0000..U+0008 numeric, "&", "<", ">" and U+00A0 by name, a
// surrogate pair as "&#x" and six upper-case hexadecimal digits, other units
// from U+0100 by name where the reference table names them (letters of the
// Latin, Greek, Cyrillic, Armenian to Syriac ranges and general punctuation
// stay as they are).
String EncodeHTMLEntities(StringView s, std::ptrdiff_t Extra = -1);

}  // namespace html
