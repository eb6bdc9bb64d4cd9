#pragma once
// Colour and unit helpers the office importers share: the default palette of
// the binary Excel format, an HSL model on the 0..240 scale Office uses, and
// the tint, luminance and saturation adjustments of SpreadsheetML and
// DrawingML. Adjustments take and give CSS colour text, so callers chain them
// with the colour texts they already hold. Packing red, green and blue into a
// colour value is PackRGB (html/base/htGraphics.h).
#include <cstdint>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

class THtXMLNode;

// Hue 0..239, saturation and luminance 0..240.
struct THSLColor {
  double H = 0;
  double S = 0;
  double L = 0;
};

// Opaque ARGB of the default 64-colour palette; 0 (no colour) from 64 on and
// for negative indexes.
std::uint32_t DefaultPaletteColor(int Index);
// "#rrggbb" of the palette colour; empty for no colour.
String DefaultPaletteColorText(int Index);

// HSL of the red, green and blue bytes, each component rounded to an integer.
THSLColor ColorToHSL(std::uint32_t Color);
// Red, green and blue (alpha 0) from fractions 0..1 of luminance, saturation and hue.
std::uint32_t HSLToColor(double L, double S, double H);

// SpreadsheetML tint, -1..1: darker below 0, lighter above.
String ApplySpreadsheetTint(StringView Color, double Tint);
// DrawingML tint: the share of the colour that stays.
String ApplyColorTint(StringView Color, double Factor);
// Luminance times Factor, at most 240.
String ApplyColorLumMod(StringView Color, double Factor);
// Saturation times Factor, at most 240.
String ApplyColorSatMod(StringView Color, double Factor);
// The transforms among the children of the DrawingML colour element Color
// applied to the colour text Value one after another, in document order:
// tint, shade, satMod, lumMod (with the lumOff beside it) and alpha; other
// children do nothing. Text that is no colour comes back as it is.
String ApplyColorTransforms(StringView Value, const THtXMLNode& Color);

// EMU (914,400 per inch) in pixels at 96 per inch, not rounded.
inline float EMUToPixelsF(double Emu)
{
  return static_cast<float>(Emu / 9525.0);
}

}  // namespace html
