#pragma once
// Prepared text of the screen canvas: one line of text whose ranges carry
// their own colour, weight, slant, strike-out and underline, laid out once
// and drawn by THtCanvasDX::DrawTextObject.
#include <map>
#include <memory>
#include <vector>

#include "html/canvas/htCanvas.h"
#include "platform/draw/drFontDX.h"

namespace html {

class THtCanvasDX;

struct THtUnderlineRec {
  int ustart = 1;  // 1-based first character
  int ulength = 0;
  std::uint32_t ucolor = 0;
  TCSSTextDecorationStyle ustyle = tsSolid;
};

// A glyph of the laid-out line.
struct TLaidGlyph {
  std::uint32_t Glyph = 0;
  float X = 0;  // pen position from the line's start
  TPointF Offset;
  std::size_t Character = 0;  // the first character of its cluster
  const THtFontDX* Font = nullptr;
  const TFontFace* Face = nullptr;  // the font's own or a fallback face
};

class THtTextObjectDX : public THtTextObject {
public:
  // Text: the run the object shows; features: those its runs are shaped with.
  THtTextObjectDX(THtCanvasDX& owner, String text, const THtTextStyle& style, std::vector<TFontFeature> features);

  // Colours the range (1-based first character).
  void SetColor(std::uint32_t color, int firstChar, int length) override;
  // Weight, slant and strike-out of the range; an underline of the range
  // joins the last one when it touches it in the same colour.
  void SetStyle(THtFontStyles style, int firstChar, int length, std::uint32_t underlineColor,
                TCSSTextDecorationStyle underlineStyle) override;
  // A single line has no line to justify against: no alignment changes it.
  void SetAlignment(THAlign) override {}

  // The line laid out in the font's family, each range in its weight and slant.
  std::vector<TLaidGlyph> Layout(const THtFontDX& font);
  // Start and width of the characters in a layout.
  static std::pair<float, float> RangeExtent(const std::vector<TLaidGlyph>& glyphs, std::size_t first, std::size_t count,
                                             float lineWidth);

  String Text;
  std::size_t TextLength = 0;
  std::vector<THtUnderlineRec> Underlines;
  THtTextStyle TextStyle;
  std::vector<std::uint32_t> Colors;  // per character; 0: the style's colour
  std::vector<bool> Struck;            // per character

private:
  struct TRunStyle {
    int Weight = 0;  // 0: the font's
    bool Italic = false;
    bool HasItalic = false;
    bool operator==(const TRunStyle&) const = default;
  };
  const THtFontDX& FontFor(const THtFontDX& font, const TRunStyle& style);

  THtCanvasDX& FOwner;
  std::vector<TFontFeature> FFeatures;
  std::vector<TRunStyle> FStyles;  // per character
  std::map<std::pair<int, bool>, std::unique_ptr<THtFont>> FFonts;
};

}  // namespace html
