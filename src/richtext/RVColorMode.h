#pragma once
// Colours converted by colour mode for printing and previews: grey levels,
// luminance, system colours fixed to their printed values. There are no
// visual styles here: the themed mode leaves colours as they are.
#include "richtext/RVTypes.h"

namespace richtext {

enum TRVColorMode { rvcmColor, rvcmVCLThemeColor, rvcmPrinterColor, rvcmGrayScale, rvcmBlackAndWhite, rvcmBlackOnWhite };

// 0x00BBGGRR with system colours resolved; Convert false keeps the colour.
TColor ColorToRGBValue(TColor Color);
TColor ColorToRGBIf(TColor Color, bool Convert);
// round(0.3 R + 0.59 G + 0.11 B).
int ColorToGrayLevel(TColor Color);
// That grey in all three channels; clNone stays.
TColor ColorToGray(TColor Color);
// Hue, luminance and saturation on the 0-240 scale of Windows' colour dialog.
void ColorToHLS(TColor Color, int& Hue, int& Luminance, int& Saturation);
TColor HLSToColor(int Hue, int Luminance, int Saturation);
// The colour with its luminance multiplied by Factor (at most 240).
TColor ScaleColorLuminance(TColor Color, double Factor);
// Scroll bar and button face silver, window and button highlight white, window
// text black, button shadow grey; other colours unchanged.
TColor SystemColorToFixedColor(TColor Color);
// The colour as the mode shows it; clNone stays. The black-and-white modes
// keep white and make everything else black; for backgrounds always white.
TColor ConvertColorByMode(TColor Color, TRVColorMode Mode);
TColor ConvertBackColorByMode(TColor Color, TRVColorMode Mode);
// Thousandths of a percent to a byte and back (100000 is 255).
int ScaleToByte(int Value);
int ByteToScale(int B);

}  // namespace richtext
