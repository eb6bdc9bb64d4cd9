#pragma once
// Rectangle tests and colour arithmetic of the engine. Colours are ARGB (alpha
// in the top byte) unless named otherwise; a platform colour is 0x00BBGGRR,
// or a system colour: the top bit set and the index in the low byte.
#include <cstdint>

#include "Common/xColors.h"
#include "Common/xTypes.h"

namespace html {

using qvx::TColor;
using qvx::TPoint;
using qvx::TRect;

struct TPointF {
  float X = 0;
  float Y = 0;
  bool operator==(const TPointF&) const = default;
};

struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  bool operator==(const TRectF&) const = default;
};

// a * b / c rounded to nearest, halves away from zero (c must not be 0).
int MulDiv(int a, int b, int c);

// Each one's left below the other's right and each top below the other's bottom.
bool RectsIntersect(const TRect& a, const TRect& b);
bool RectFIntersectsRectF(const TRectF& a, const TRectF& b);
bool RectFIntersectsRect(const TRectF& a, const TRect& b);
// Inner lies within outer; edges may coincide.
bool RectContainsRect(const TRect& inner, const TRect& outer);
// The larger left and top, the smaller right and bottom (may be empty or inverted).
TRect IntersectRectI(const TRect& a, const TRect& b);
TRectF IntersectRectF(const TRectF& a, const TRectF& b);
// left <= x < right and top <= y < bottom.
bool PtInRectF(const TRectF& r, const TPoint& p);
bool PtFInRectF(const TRectF& r, const TPointF& p);
// Each edge rounded to nearest, halves to even.
TRect RectFToRect(const TRectF& r);
TRectF RectToRectF(const TRect& r);

inline std::uint32_t PackRGB(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
  return r * 65536 + g * 256 + b;
}
inline std::uint32_t MakeARGB(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
         static_cast<std::uint32_t>(g) << 8 | b;
}
// Each of the three low bytes moves percent of the way to 255 (to 0); the top byte stays.
std::uint32_t LightenColor(std::uint32_t color, int percent);
std::uint32_t DarkenColor(std::uint32_t color, int percent);

// Hue in degrees (-1 for greys), saturation and value in percent.
struct THSVColor {
  double Hue = -1;
  double Saturation = 0;
  double Value = 0;
};
THSVColor ColorToHSV(std::uint32_t rgb);  // 0x00RRGGBB
std::uint32_t HSVToColor(double hue, double saturation, double value);  // 0x00RRGGBB

// Alpha scaled by the opacity (0 to 1); unchanged for an opacity of 1.
std::uint32_t ApplyOpacity(std::uint32_t argb, float opacity);
// A system colour becomes its value in the fixed system-colour table (the
// default desktop colours); other colours are unchanged.
TColor SysColorToRGB(TColor color);
// Platform colour to ARGB with alpha 255: system colours resolved.
std::uint32_t ColorToARGB(TColor color);
// The same without resolving system colours.
std::uint32_t TColorToARGB(TColor color);

}  // namespace html
