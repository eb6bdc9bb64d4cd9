#pragma once
// The font service the canvases reach web fonts through: WOFF data of
// @font-face rules become installable sfnt files under an internal family
// name, and fonts cut out of PDF files become WOFF files. Every call works on
// its own TOTFFont, so the service holds no state and may be used from any
// thread; a font that fails a check raises EHtFontException.
#include "html/canvas/htFontCollection.h"

namespace html {

class THtFontService : public IHtFontService {
public:
  TBytes MakeWebFont(const TBytes& FontData, const THtBaseFont& BaseFont) override;
  TBytes UnpackWebFont(const TBytes& WOFFData, const String& Family) override;
};

// The font (sfnt) saved as WOFF, its family renamed when Family is not empty.
TBytes RepackFontAsWOFF(const TBytes& FontData, const String& Family);

}  // namespace html
