#pragma once
// A font as a PDF file describes it: metrics and the glyph mapping operations
// that the PDF import's font classes answer.
#include <cstdint>

#include "html/canvas/htDrawObjects.h"
#include "html/fonts/htCMap.h"

namespace html {

class THtBaseFont {
public:
  virtual ~THtBaseFont() = default;

  virtual int GlyphCount() const { return 0; }
  virtual int GetWidths(int GID) const
  {
    (void)GID;
    return 0;
  }
  virtual int UnicodetoGID(std::uint32_t Code) const
  {
    (void)Code;
    return 0;
  }
  virtual std::uint16_t GIDtoUnicode(int Code) const
  {
    (void)Code;
    return 0;
  }
  virtual int GIDtoCID(int GID) const
  {
    (void)GID;
    return 0;
  }
  // The font's ToUnicode map; null when it has none.
  virtual const THtCMap* ToUnicode() const { return nullptr; }

  // The sum of the widths of the characters' glyphs.
  float TextWidth(StringView Text) const;

  String FontName;
  String FamilyName;
  int Ascent = 0;  // font units
  int Descent = 0;
  int UnderlinePosition = 0;
  int UnderlineThickness = 0;
  int ItalicAngle = 0;
  int MissingWidth = 0;
  THtFontStyles Style;
  int FirstChar = 0;
  int LastChar = 0;
  bool IsTrueType = false;
};

}  // namespace html
