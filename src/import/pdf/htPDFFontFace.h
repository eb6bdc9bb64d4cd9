#pragma once
// A PDF font's embedded TrueType or OpenType program as a web font: a
// character map from the very characters the page text shows to the
// program's glyphs, the glyphs the text used (and their components) kept,
// written as an "@font-face" rule with a WOFF data URL.
#include <unordered_map>

#include "html/base/htFastString.h"
#include "import/pdf/htPDFFont.h"

namespace html {

// Appends the font's rule and "\r\n"; false (nothing appended) when the font
// has no program of these kinds or the program is refused.
bool WritePDFFontFace(const TPDFFont& Font, TFastString& Out);

// The faces of a document's fonts. The style sheet is built again as pages
// are written; a font's face is built again only when its text used more codes.
class TPDFFontFaces {
public:
  void Write(const TPDFFontCache& Fonts, TFastString& Out);

private:
  struct TFace {
    std::size_t UsedCodes = 0;
    String Rule;
  };
  std::unordered_map<const TPDFFont*, TFace> FFaces;
};

}  // namespace html
