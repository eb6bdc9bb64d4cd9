/*
 * Tests and converts rectangles and computes colours, in plain functions without shared state. The
 * intersection and point tests treat right and bottom edges as outside, so neighbours that share
 * an edge do not overlap. Colours come in two byte orders: the RGB and ARGB functions have red in
 * bits 16 to 23, while TColor has red in the low byte and may hold a system colour index instead.
 * ColorToARGB leads from the second form to the first.
 */
#include "html/base/htGraphics.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Common/xException.h"

namespace html {

int MulDiv(int a, int b, int c)
{
  QVX_ASSERT(c != 0, "MulDiv by zero");
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  // Half the divisor is added to the magnitude, so halves round away from zero: 5 * 1 / 2 gives 3
  // and -5 * 1 / 2 gives -3.
  const std::int64_t half = (c < 0 ? -c : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

bool RectsIntersect(const TRect& a, const TRect& b)
{
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool RectFIntersectsRectF(const TRectF& a, const TRectF& b)
{
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool RectFIntersectsRect(const TRectF& a, const TRect& b)
{
  return RectFIntersectsRectF(a, RectToRectF(b));
}

bool RectContainsRect(const TRect& inner, const TRect& outer)
{
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

TRect IntersectRectI(const TRect& a, const TRect& b)
{
  // Disjoint rectangles give an inverted result: 0 to 10 and 20 to 30 yield Left 20 and Right 10.
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

TRectF IntersectRectF(const TRectF& a, const TRectF& b)
{
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

bool PtInRectF(const TRectF& r, const TPoint& p)
{
  return PtFInRectF(r, {static_cast<float>(p.X), static_cast<float>(p.Y)});
}

bool PtFInRectF(const TRectF& r, const TPointF& p)
{
  return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
}

TRect RectFToRect(const TRectF& r)
{
  // Halves go to the even number in the default rounding mode: 0.5 becomes 0, 1.5 becomes 2. Each
  // edge is rounded by itself, so shared edges stay shared but a width may change.
  auto round = [](float v) { return static_cast<int>(std::nearbyint(v)); };
  return {round(r.Left), round(r.Top), round(r.Right), round(r.Bottom)};
}

TRectF RectToRectF(const TRect& r)
{
  return {static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right),
          static_cast<float>(r.Bottom)};
}

namespace {

template <class F>
std::uint32_t MapChannels(std::uint32_t color, F f)
{
  std::uint32_t result = color & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int c = static_cast<int>((color >> shift) & 0xFF);
    result |= static_cast<std::uint32_t>(std::clamp(f(c), 0, 255)) << shift;
  }
  return result;
}

}  // namespace

std::uint32_t LightenColor(std::uint32_t color, int percent)
{
  // 200 at 50 percent is 200 + 28 = 228; MulDiv rounds the 27.5 up.
  return MapChannels(color, [&](int c) { return c + MulDiv(255 - c, percent, 100); });
}

std::uint32_t DarkenColor(std::uint32_t color, int percent)
{
  // The division truncates: 55 at 50 percent loses 27 and becomes 28.
  return MapChannels(color, [&](int c) { return c - c * percent / 100; });
}

THSVColor ColorToHSV(std::uint32_t rgb)
{
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const double max = std::max({r, g, b});
  const double d = max - std::min({r, g, b});
  const double s = max == 0 ? 0 : d * 255 / max;
  double hue = -1;
  // Greys and black skip this with hue -1, which also avoids dividing by their d of 0.
  if (s != 0) {
    if (r == max) hue = (g - b) / d;
    else if (g == max) hue = (b - r) / d + 2;
    else hue = (r - g) / d + 4;
    hue *= 60;
    if (hue < 0) hue += 360;
  }
  return {hue, s * 100 / 255, max * 100 / 255};
}

std::uint32_t HSVToColor(double hue, double saturation, double value)
{
  const int v = std::min(static_cast<int>(std::nearbyint(value * 255 / 100)), 255);
  // Returning here also keeps the hue of -1 that ColorToHSV gives greys out of the sector
  // arithmetic.
  if (saturation == 0) return PackRGB(v, v, v);
  // The hue in degrees times six counts 360 steps per sector: 30 gives 180, so sector 0 and f 180.
  // At full saturation and value that makes red 255, green 128 and blue 0.
  const int h6 = static_cast<int>(std::nearbyint(hue * 6));
  const int sector = ((h6 / 360) % 6 + 6) % 6;
  const int f = ((h6 % 360) + 360) % 360;
  auto channel = [](double x) { return std::clamp(static_cast<int>(std::nearbyint(x)), 0, 255); };
  const int p = channel(v * (100 - saturation) / 100);
  const int q = channel((100 - f * saturation / 360) * v / 100);
  const int t = channel((100 - (360 - f) * saturation / 360) * v / 100);
  const int table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  return PackRGB(static_cast<std::uint32_t>(table[sector][0]), static_cast<std::uint32_t>(table[sector][1]),
                 static_cast<std::uint32_t>(table[sector][2]));
}

std::uint32_t ApplyOpacity(std::uint32_t argb, float opacity)
{
  if (std::fabs(opacity - 1.0f) <= 0.0001f) return argb;
  // The opacity scales the alpha already there: 128 at 0.5 gives 64.
  const float alpha = std::nearbyint(std::clamp(opacity, 0.0f, 1.0f) * static_cast<float>(argb >> 24));
  return (argb & 0x00FFFFFFu) | static_cast<std::uint32_t>(alpha) << 24;
}

TColor SysColorToRGB(TColor color)
{
  // The default desktop colours by system-colour index, 0x00BBGGRR.
  static constexpr std::array<TColor, 31> kSystemColors = {
      0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
      0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
      0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
      0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
  if ((color & 0x80000000u) == 0) return color;
  const std::size_t index = color & 0xFF;
  // 0x80000005 looks up entry 5, white; an index past the table gives black.
  return index < kSystemColors.size() ? kSystemColors[index] : 0;
}

std::uint32_t ColorToARGB(TColor color)
{
  // The index must be resolved before the bytes are swapped, since it is read from the low byte.
  return TColorToARGB(SysColorToRGB(color));
}

std::uint32_t TColorToARGB(TColor color)
{
  return qvx::SwapRGB(color) | 0xFF000000u;
}

}  // namespace html
