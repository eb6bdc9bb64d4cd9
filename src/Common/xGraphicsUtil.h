#pragma once
// Rectangles, sizes and colours: small geometry, their texts, and the HSL
// colour model of Foley and van Dam.
#include <cstdint>
#include <functional>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(ERangeError, Exception);

int RectWidth(const TRect& r);
int RectHeight(const TRect& r);
TRect OffsetRectBy(const TRect& r, int dx, int dy);
// Grows the rectangle by dx on the left and right and by dy at the top and bottom.
TRect InflateRectBy(const TRect& r, int dx, int dy);

// "[Left,Top,Right,Bottom]".
String RectToStr(const TRect& r);
// Up to four comma-separated numbers, optionally in brackets; a field that is
// missing or not a number keeps the default's value.
TRect StrToRectDef(StringView text, const TRect& def);
TRect StrToRect(StringView text);
// "width x height" (split at the first lower-case "x"), or one number for both;
// a side that is not a number keeps the default's.
TSize StrToSizeDef(const TSize& def, StringView text);
TSize StrToSize(StringView text, const TSize& def);

int SignOfFloat(double value);
// a * b / c in 64 bits, truncated; 0 when c is 0.
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c);
// A box of width x height scaled into an area and centred in it: the largest box
// inside the area, or with Crop the smallest box covering it. The box is scaled
// only when it does not fit, or always with Force.
TRect CenterFitRect(bool Crop, bool Force, std::int64_t width, std::int64_t height, std::int64_t areaWidth,
                    std::int64_t areaHeight);

// Hue, lightness and saturation in 0..1; a grey has hue -1.
struct THSLColor {
  double Hue = -1;
  double Lightness = 0;
  double Saturation = 0;
};
THSLColor ColorToHSL(TColor color);
// Raises ERangeError when a channel falls outside 0..255 (lightness or
// saturation outside 0..1).
TColor HSLToColor(const THSLColor& hsl);
// The colour with its lightness multiplied by factor, clamped to 0..1.
TColor ScaleColorLightness(TColor color, double factor);

// Fills one rectangle with one colour; the canvas provides it.
using TFillRectProc = std::function<void(const TRect&, TColor)>;
// Kinds of GradientFillRect.
enum TGradientKind {
  gkTopToBottom,  // colour 1 at the top
  gkBottomToTop,  // colour 2 at the top
  gkLeftToRight,  // colour 1 at the left
  gkRightToLeft,  // colour 2 at the left
};
// Fills the rectangle with steps bands running from one colour to the other;
// fewer than 2 steps fill it with colour1.
void GradientFillRect(const TFillRectProc& fill, const TRect& r, TColor color1, int steps, TGradientKind kind,
                      TColor color2);

}  // namespace qvx
