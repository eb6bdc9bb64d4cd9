/*
 * Adds up glyph widths, looking up each UTF-16 code unit separately.
 */
#include "html/fonts/htBaseFont.h"

namespace html {

float THtBaseFont::TextWidth(StringView Text) const
{
  float width = 0;
  for (const char16_t c : Text) width += static_cast<float>(GetWidths(UnicodetoGID(c)));
  return width;
}

}  // namespace html
