#pragma once
// Binary Word property lists as CSS: paragraph, character, frame and table-row
// declarations, and the colour, shading, border and tab-stop texts they use.
#include <cstdint>

#include "Common/xTypes.h"
#include "html/css/htCSSStyleSet.h"
#include "import/htWordProperties.h"
#include "import/htWordSection.h"
#include "import/htWordTables.h"

namespace html {

// The 16 colours of an ico index as "#rrggbb"; empty for 0 and unknown indexes.
String WordIcoColor(int Ico);
// A COLORREF (red, green, blue, flag bytes, red lowest); empty when the flag
// byte is 0xFF or the colour is black.
String WordColorRef(std::uint32_t Value);
// The colour of a 10-byte SHD: the foreground, else the background.
String WordShadingColor(const RawByteString& Shd);
// A 4-byte BRC80: "double #ff0000 0.25pt" for paragraphs; tables write the
// width with one decimal and leave out a missing colour. Empty for no border.
String WordBorder80(const RawByteString& Brc, bool ForTable);
// An 8-byte BRC.
String WordBorder(const RawByteString& Brc);
// The added stops of a tab-change operand: "right 96px center 192px".
String WordTabStops(const TWordProperty& Prop);

// Paragraph properties as declaration text; InCell writes margins as paddings
// and no negative padding.
String ParagraphCSS(const TWordPropertyList& List, bool InCell);

// What the character conversion looks up: fonts and character styles.
struct TWordCSSContext {
  const TWordFonts& Fonts;
  const TWordStyleSheet& Sheet;
};
// Character properties into Style (an empty value removes a pair). A
// character style applied inside a list is applied once per conversion.
void CharacterCSS(const TWordPropertyList& List, TCSSStyleSet& Style, const TWordCSSContext& Context);

// What a frame is placed against: the first section's page and whether the
// paragraph stands in a footer.
struct TWordFrameContext {
  TWordSection Page;
  bool InFooter = false;
};
String FrameCSS(const TWordPropertyList& List, const TWordFrameContext& Context);

// Table-row properties as "name:value;" pairs in order of first setting.
String RowCSS(const TWordPropertyList& List);

}  // namespace html
