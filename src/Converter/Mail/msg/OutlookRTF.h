#pragma once
// Outlook keeps many HTML messages only as RTF that wraps the HTML: "\fromhtml"
// in the header, the markup in "{\*\htmltag<n> ...}" groups and the RTF-only
// parts fenced by "\htmlrtf" ... "\htmlrtf0". These routines get the text back
// out of such RTF, decoding "\'xx" bytes in the code page of the current font.
// The RTF is given as decoded from a message: one byte per code unit.
#include <functional>
#include <string_view>

#include "Common/xTypes.h"

namespace qvx {

// The HTML wrapped in the RTF, after a fixed style block; non-ASCII characters
// become numeric character references.
String ExtractHtmlFromRtf(StringView rtf);

// The plain text of any RTF: paragraphs end with CR LF, destinations such as
// the font and colour tables are left out.
String ExtractTextFromRtf(StringView rtf);

// An RTF document reader plugs in here. Each function takes the RTF as bytes
// and answers the document as plain text or as HTML.
struct TRtfDocumentConverter {
  std::function<String(std::string_view rtf)> ToText;
  std::function<String(std::string_view rtf)> ToHtml;
};
// Installed at start-up, before any reader runs; an empty function leaves that
// conversion to the built-in behaviour.
void SetRtfDocumentConverter(TRtfDocumentConverter converter);

// The RTF (one byte per code unit, as decoded from a message) as plain text.
String RtfToText(StringView rtf);
// The RTF as HTML; empty while no document reader is installed.
String RtfToHtml(StringView rtf);

}  // namespace qvx
