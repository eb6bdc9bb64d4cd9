#pragma once
// Conversions the packaged-document importers share across libraries: EMU
// lengths to pixels, and the rich-text runs of a spreadsheet string as HTML.
// The word-processing importer owns them; the spreadsheet and OfficeArt code,
// which sit below it, call them from here.
#include <cstdint>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

class THtSAXXMLParser;
class TOODocument;

// A colour text from a document ("#rrggbb", bare hex digits, a colour
// name; empty is black) as "#" and six lower-case hex digits; empty when it
// does not parse, so raw attribute text never reaches a style.
String HexColorCSS(StringView Text);

// 9525 EMU per px at 96 per inch; rounded to the nearest, halves to even.
std::int64_t EMUToPixels(std::int32_t EMU);

// The content of the "si" or "is" element whose start the reader has just
// read, up to that element's end. Plain "t" text comes back unchanged and
// HasRuns stays false; with runs ("r") the answer is HTML: one span per run
// whose style carries the run's size, font, bold, italic and colour, with every
// text of the string entity-encoded (also plain text met before the first
// run). In the document's text-only mode only the "t" texts, unchanged.
// Colours are written only when they parse: "rgb" ARGB as "#" and its last
// six digits, "theme" through the document theme's index rule.
String XLSXRichTextToHTML(const TOODocument& Document, THtSAXXMLParser& Reader, bool& HasRuns);

}  // namespace html
