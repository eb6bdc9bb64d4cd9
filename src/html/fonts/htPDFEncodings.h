#pragma once
// The built-in simple-font encodings of PDF: each a character map from a code
// to its glyph name and Unicode value. They come from the resource
// PDFENCODINGS, written at build time by cmake/pdf_encodings.py (the Latin
// character set table of python3-pdfminer, the Symbol font's codes from
// fonts-urw-base35); InitFontUnits registers it. Built on first use.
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

}  // namespace html
