#pragma once
// Outlook keeps many HTML messages only as RTF that wraps the HTML: "\fromhtml"
// in the header, the markup in "{\*\htmltag<n> ...}" groups and the RTF-only
// parts fenced by "\htmlrtf" ... "\htmlrtf0". These routines get the text back
// out of such RTF, decoding "\'xx" bytes in the code page of the current font.
// The RTF is given as decoded from a message: one byte per code unit.
#include "Common/xTypes.h"

namespace qvx {

// The HTML wrapped in the RTF, after a fixed style block; non-ASCII characters
// become numeric character references.
String ExtractHtmlFromRtf(StringView rtf);

// The plain text of any RTF: paragraphs end with CR LF, destinations such as
// the font and colour tables are left out.
String ExtractTextFromRtf(StringView rtf);

}  // namespace qvx
