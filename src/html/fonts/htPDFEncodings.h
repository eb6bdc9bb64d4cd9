#pragma once
// The built-in simple-font encodings of PDF: each a character map from a code
// to its glyph name and Unicode value. They come from the resource
// PDFENCODINGS, written at build time by cmake/pdf_encodings.py (the Latin
// character set table of python3-pdfminer, the Symbol font's codes from
// fonts-urw-base35); InitFontUnits registers it and builds them, read-only
// afterwards. The same resource carries three single-byte tables.
#include "html/fonts/htCMap.h"

namespace html {

class TPDFEncoding {
public:
  static const THtCMap& StandardEncoding();
  // Codes 127 to 160 that the Latin table leaves out map to "bullet".
  static const THtCMap& WinAnsiEncoding();
  static const THtCMap& MacRomanEncoding();
  static const THtCMap& PDFDocEncoding();
  static const THtCMap& SymbolEncoding();
};

// PDFDocEncoding as a code table: all 256 codes, value = Unicode, no glyph names
// (codes 22 and 23 both give U+0017, as python3-pdfminer has it).
const THtCMap& PDFDocEncodingTable();
// The ISO Latin list: record n is line n, value = Unicode, text = glyph name.
const THtCMap& ISOEncodingTable();
// The ZapfDingbats font's codes 32 to 255 it uses (202 of them), value = Unicode
// (the Adobe mapping, which puts the bracket ornaments 0x80-0x8D in the private
// use area), no glyph names.
const THtCMap& ZapfDingbatsTable();

}  // namespace html
