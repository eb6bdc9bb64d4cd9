/*
 * Does small geometry on rectangles, reads and writes their texts, and converts colours between
 * packed RGB and hue, lightness and saturation. No state is kept between calls. Scaling a colour's
 * lightness goes to HSL and back, and the way back raises ERangeError for a channel that does not
 * fit a byte. The gradient interpolates the RGB channels directly and hands its bands to the
 * caller's fill routine in order.
 */
#include "Common/xGraphicsUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c)
{
  // The 64-bit product cannot overflow. Half the divisor is added away from zero before the
  // truncating division: -255 * 1 / 2 becomes (-255 - 1) / 2 = -128.
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = c / 2;
  return static_cast<int>(((product < 0) != (c < 0) ? product - half : product + half) / c);
}

// The trimmed text as an int; value unchanged when it is not one.
void ReadInt(StringView text, int& value)
{
  TryStrToInt(Trim(text), value);
}

// Red sits in the low byte, green at shift 8 and blue at shift 16.
int Channel(TColor color, int shift)
{
  return static_cast<int>((color >> shift) & 0xFF);
}

// The parts must already lie in 0..255: nothing is masked, so another value would spill into the
// neighbouring channels.
TColor RGBColor(int r, int g, int b)
{
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// One channel of the HLS-to-RGB conversion; hue in degrees.
double HueToChannel(double m1, double m2, double hue)
{
  // HSLToColor shifts the hue by up to 120 degrees either way, so for a hue in 0..360 one turn
  // brings it back into range.
  if (hue > 360) hue -= 360;
  if (hue < 0) hue += 360;
  if (hue < 60) return m1 + (m2 - m1) * hue / 60;
  if (hue < 180) return m2;
  if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
  return m1;
}

int ToByte(double x)
{
  // Adding 0.5 and truncating rounds to the nearest, so 0.5 gives 128. The test below is negated
  // so that a NaN raises too.
  const double v = std::trunc(x * 255 + 0.5);
  if (!(v >= 0 && v <= 255)) throw ERangeError(u"Range check error");
  return static_cast<int>(v);
}

}  // namespace

int RectWidth(const TRect& r)
{
  return r.Right - r.Left;
}

int RectHeight(const TRect& r)
{
  return r.Bottom - r.Top;
}

TRect OffsetRectBy(const TRect& r, int dx, int dy)
{
  return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

TRect InflateRectBy(const TRect& r, int dx, int dy)
{
  return TRect{r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
}

String RectToStr(const TRect& r)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%d,%d,%d,%d]", r.Left, r.Top, r.Right, r.Bottom);
  return AsciiToString(buf);
}

TRect StrToRectDef(StringView text, const TRect& def)
{
  TRect r = def;
  if (text.size() >= 2 && StringView(u"([{").find(text.front()) != StringView::npos &&
      StringView(u")]}").find(text.back()) != StringView::npos)
    text = text.substr(1, text.size() - 2);
  int* const fields[] = {&r.Left, &r.Top, &r.Right, &r.Bottom};
  std::size_t start = 0;
  // Empty and missing fields keep the default: "[5,,7]" over 1,2,3,4 gives 5,2,7,4.
  for (int* field : fields) {
    const std::size_t comma = text.find(u',', start);
    const StringView item = text.substr(start, comma == StringView::npos ? StringView::npos : comma - start);
    ReadInt(Trim(item).substr(0, 10), *field);
    if (comma == StringView::npos) break;
    start = comma + 1;
  }
  return r;
}

TRect StrToRect(StringView text)
{
  return StrToRectDef(text, TRect{});
}

TSize StrToSizeDef(const TSize& def, StringView text)
{
  TSize size = def;
  const std::size_t x = text.find(u'x');
  if (x == StringView::npos) {
    ReadInt(text, size.cy);
    size.cx = size.cy;
    return size;
  }
  ReadInt(text.substr(0, x), size.cx);
  ReadInt(text.substr(x + 1), size.cy);
  return size;
}

TSize StrToSize(StringView text, const TSize& def)
{
  return StrToSizeDef(def, text);
}

int SignOfFloat(double value)
{
  return value > 0 ? 1 : value < 0 ? -1 : 0;
}

std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c)
{
  if (c == 0) return 0;
  return static_cast<std::int64_t>(static_cast<__int128>(a) * b / c);
}

TRect CenterFitRect(bool Crop, bool Force, std::int64_t width, std::int64_t height, std::int64_t areaWidth,
                    std::int64_t areaHeight)
{
  std::int64_t w = width;
  std::int64_t h = height;
  if (width > areaWidth || height > areaHeight || Force) {
    // width / areaWidth > height / areaHeight without dividing by a zero side.
    const bool wider = static_cast<double>(width) * static_cast<double>(areaHeight) >
                       static_cast<double>(height) * static_cast<double>(areaWidth);
    // A relatively wider box takes the area's height when cropping and its width when fitting. For
    // 200 x 100 in 100 x 100, fitting gives 100 x 50 at top 25, cropping gives 200 x 100 at left
    // -50.
    if (Crop == wider) {
      h = areaHeight;
      w = MulDiv64(width, areaHeight, height);
    } else {
      w = areaWidth;
      h = MulDiv64(height, areaWidth, width);
    }
    if (w < 2) w = 1;
    if (h < 2) h = 1;
  }
  const std::int64_t left = areaWidth / 2 - w / 2;
  const std::int64_t top = areaHeight / 2 - h / 2;
  return TRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + w), static_cast<int>(top + h)};
}

THSLColor ColorToHSL(TColor color)
{
  const double r = Channel(color, 0) / 255.0;
  const double g = Channel(color, 8) / 255.0;
  const double b = Channel(color, 16) / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  THSLColor hsl;
  hsl.Lightness = (max + min) / 2;
  if (max == min) return hsl;  // a grey: hue -1, saturation 0
  // From here the channels differ, so neither delta nor the divisor of the saturation can be 0.
  const double delta = max - min;
  hsl.Saturation = hsl.Lightness <= 0.5 ? delta / (max + min) : delta / (2 - max - min);
  double hue = r == max ? (g - b) / delta : g == max ? 2 + (b - r) / delta : 4 + (r - g) / delta;
  hue *= 60;
  // Magenta gives (0 - 1) / 1 = -1, thus -60 degrees, which becomes 300 and is stored as 0.8333.
  if (hue < 0) hue += 360;
  hsl.Hue = hue / 360;
  return hsl;
}

TColor HSLToColor(const THSLColor& hsl)
{
  const double l = hsl.Lightness;
  const double s = hsl.Saturation;
  if (hsl.Hue == -1 || s == 0) {
    const int grey = ToByte(l);
    return RGBColor(grey, grey, grey);
  }
  // m2 is the largest channel and m1 the smallest; their mean is the lightness.
  const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  const double m1 = 2 * l - m2;
  const double hue = hsl.Hue * 360;
  return RGBColor(ToByte(HueToChannel(m1, m2, hue + 120)), ToByte(HueToChannel(m1, m2, hue)),
                  ToByte(HueToChannel(m1, m2, hue - 120)));
}

TColor ScaleColorLightness(TColor color, double factor)
{
  THSLColor hsl = ColorToHSL(color);
  // Without the clamp, a factor lifting the lightness well above 1 would make HSLToColor raise; at
  // 1 the colour is white.
  hsl.Lightness = std::clamp(hsl.Lightness * factor, 0.0, 1.0);
  return HSLToColor(hsl);
}

void GradientFillRect(const TFillRectProc& fill, const TRect& r, TColor color1, int steps, TGradientKind kind,
                      TColor color2)
{
  if (RectWidth(r) <= 0 || RectHeight(r) <= 0) return;
  if (steps < 2) {
    fill(r, color1);
    return;
  }
  const bool reversed = kind == gkBottomToTop || kind == gkRightToLeft;
  const bool horizontal = kind == gkLeftToRight || kind == gkRightToLeft;
  const TColor from = reversed ? color2 : color1;
  const TColor to = reversed ? color1 : color2;
  const int extent = horizontal ? RectWidth(r) : RectHeight(r);
  // At least 2 bands keep the divisor bands - 1 above 0. An extent of 1 then gives a band size of
  // 0, and only the remainder below is painted.
  const int bands = std::max(2, std::min(steps, extent));
  const int band = extent / bands;
  // The band from offset to offset + size along the gradient.
  const auto bandRect = [&](int offset, int size) {
    return horizontal ? TRect{r.Left + offset, r.Top, r.Left + offset + size, r.Bottom}
                      : TRect{r.Left, r.Top + offset, r.Right, r.Top + offset + size};
  };
  if (band > 0) {
    for (int i = 0; i < bands; ++i) {
      int rgb[3];
      for (int c = 0; c < 3; ++c) {
        const int start = Channel(from, 8 * c);
        rgb[c] = start + MulDivRound(i, Channel(to, 8 * c) - start, bands - 1);
      }
      fill(bandRect(i * band, band), RGBColor(rgb[0], rgb[1], rgb[2]));
    }
  }
  // Whole division can leave a strip at the end: an extent of 10 in 4 bands paints 4 times 2, and
  // the last 2 take the end colour.
  const int rest = extent % bands;
  if (rest > 0) fill(bandRect(extent - rest, rest), to);
}

}  // namespace qvx
