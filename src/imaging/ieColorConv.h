#pragma once
// Colour-space conversions of pixels and rows: the codecs' row converter,
// CMYK and RGB through the built-in profiles or by formula, CIE L*a*b*, and
// gray by the global weights.
#include <cstdint>

#include "imaging/ieSettings.h"
#include "imaging/ieTypes.h"

namespace imaging {

// (r x RedToGrayCoef + g x GreenToGrayCoef + b x BlueToGrayCoef) div 100.
std::uint8_t GrayOf(std::uint8_t r, std::uint8_t g, std::uint8_t b);
inline std::uint8_t GrayOf(TRGB c) { return GrayOf(c.r, c.g, c.b); }

TCIELab RGBToCIELab(TRGB c);
TRGB CIELabToRGB(TCIELab c);

// Whether the CMYK profile route can be used: the first call loads the
// built-in CMYK and sRGB profiles and prepares the transforms both ways; the
// answer holds for the rest of the run.
bool PrepareCMYKProfiles();

// Through the profiles when UseCMYKProfile is on and they are ready, else by
// the formulas (r = k x c div 255 ...; k = max(r, g, b) ...).
TRGB CMYKToRGB(TCMYK c);
TCMYK RGBToCMYK(TRGB c);
// Weights (one a pixel, 262144 = full) move each channel from its present
// value towards the converted one; none stores the converted values.
void CMYKRowToBGR(const TCMYK* Input, TRGB* Output, int Count, const std::int32_t* Weights = nullptr);
void BGRRowToCMYK(const TRGB* Input, TCMYK* Output, int Count);

// The row converter installed in the global settings: the profile route when
// colour management is on and the profiles fit, else the formula pairs;
// any other pair leaves the output row as it is.
void DefaultConvertColorFunction(const void* InputScanline, TIEColorSpace InputColorSpace, void* OutputScanline,
                                 TIEColorSpace OutputColorSpace, int ImageWidth, const TIEColorProfiles* Profiles);

}  // namespace imaging
