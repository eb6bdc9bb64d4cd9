#include "richtext/RVColorMode.h"

#include <algorithm>
#include <cmath>

#include "richtext/RVStyle.h"

namespace richtext {

namespace {

constexpr int kHlsMax = 240, kRgbMax = 255;
constexpr TColor kWhite = 0xFFFFFF, kBlack = 0, kSilver = 0xC0C0C0, kGray = 0x808080;
constexpr TColor clScrollBar = 0xFF000000, clBtnHighlight = 0xFF000014;

int Red(TColor c) { return static_cast<int>(c & 0xFF); }
int Green(TColor c) { return static_cast<int>(c >> 8 & 0xFF); }
int Blue(TColor c) { return static_cast<int>(c >> 16 & 0xFF); }
TColor Rgb(int r, int g, int b)
{
  return static_cast<TColor>(std::clamp(r, 0, 255) | std::clamp(g, 0, 255) << 8 | std::clamp(b, 0, 255) << 16);
}

// One channel of HLSToColor on the 0-240 scale.
int HueToRgb(int n1, int n2, int hue)
{
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  if (hue < kHlsMax / 6) return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3) return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return n1;
}

}  // namespace

TColor ColorToRGBValue(TColor Color) { return ColorToRGB(Color); }

TColor ColorToRGBIf(TColor Color, bool Convert) { return Convert ? ColorToRGBValue(Color) : Color; }

int ColorToGrayLevel(TColor Color)
{
  const TColor c = ColorToRGBValue(Color);
  return static_cast<int>(std::lround(0.3 * Red(c) + 0.59 * Green(c) + 0.11 * Blue(c)));
}

TColor ColorToGray(TColor Color)
{
  if (Color == clNone) return clNone;
  const int level = std::min(ColorToGrayLevel(Color), 255);
  return Rgb(level, level, level);
}

void ColorToHLS(TColor Color, int& Hue, int& Luminance, int& Saturation)
{
  const TColor c = ColorToRGBValue(Color);
  const int r = Red(c), g = Green(c), b = Blue(c);
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  Luminance = ((hi + lo) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  if (hi == lo) {  // grey: no hue
    Saturation = 0;
    Hue = kHlsMax * 2 / 3;
    return;
  }
  const int sum = hi + lo, diff = hi - lo;
  Saturation = Luminance <= kHlsMax / 2 ? (diff * kHlsMax + sum / 2) / sum
                                        : (diff * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
  const int rd = ((hi - r) * (kHlsMax / 6) + diff / 2) / diff;
  const int gd = ((hi - g) * (kHlsMax / 6) + diff / 2) / diff;
  const int bd = ((hi - b) * (kHlsMax / 6) + diff / 2) / diff;
  if (r == hi)
    Hue = bd - gd;
  else if (g == hi)
    Hue = kHlsMax / 3 + rd - bd;
  else
    Hue = kHlsMax * 2 / 3 + gd - rd;
  if (Hue < 0) Hue += kHlsMax;
  if (Hue > kHlsMax) Hue -= kHlsMax;
}

TColor HLSToColor(int Hue, int Luminance, int Saturation)
{
  Hue = std::clamp(Hue, 0, kHlsMax);
  Luminance = std::clamp(Luminance, 0, kHlsMax);
  Saturation = std::clamp(Saturation, 0, kHlsMax);
  if (Saturation == 0) {
    const int v = Luminance * kRgbMax / kHlsMax;
    return Rgb(v, v, v);
  }
  const int m2 = Luminance <= kHlsMax / 2 ? (Luminance * (kHlsMax + Saturation) + kHlsMax / 2) / kHlsMax
                                          : Luminance + Saturation - (Luminance * Saturation + kHlsMax / 2) / kHlsMax;
  const int m1 = 2 * Luminance - m2;
  const auto channel = [&](int hue) { return (HueToRgb(m1, m2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax; };
  return Rgb(channel(Hue + kHlsMax / 3), channel(Hue), channel(Hue - kHlsMax / 3));
}

TColor ScaleColorLuminance(TColor Color, double Factor)
{
  int hue, luminance, saturation;
  ColorToHLS(Color, hue, luminance, saturation);
  const double scaled = std::clamp(luminance * Factor, 0.0, static_cast<double>(kHlsMax));
  return HLSToColor(hue, static_cast<int>(std::lround(scaled)), saturation);
}

TColor SystemColorToFixedColor(TColor Color)
{
  switch (Color) {
    case clScrollBar: case clBtnFace: return kSilver;
    case clWindow: case clBtnHighlight: return kWhite;
    case clWindowText: return kBlack;
    case clBtnShadow: return kGray;
    default: return Color;
  }
}

TColor ConvertColorByMode(TColor Color, TRVColorMode Mode)
{
  if (Color == clNone) return clNone;
  switch (Mode) {
    case rvcmColor: case rvcmVCLThemeColor: return Color;
    case rvcmPrinterColor: return SystemColorToFixedColor(Color);
    case rvcmGrayScale: return ColorToGray(SystemColorToFixedColor(Color));
    case rvcmBlackAndWhite: case rvcmBlackOnWhite: return ColorToRGBValue(Color) == kWhite ? kWhite : kBlack;
  }
  return Color;
}

TColor ConvertBackColorByMode(TColor Color, TRVColorMode Mode)
{
  if (Color != clNone && (Mode == rvcmBlackAndWhite || Mode == rvcmBlackOnWhite)) return kWhite;
  return ConvertColorByMode(Color, Mode);
}

int ScaleToByte(int Value)
{
  if (Value < 1) return 0;
  if (Value >= 100000) return 255;
  return static_cast<int>(std::lround(Value * 255.0 / 100000));
}

int ByteToScale(int B) { return static_cast<int>(std::lround(B / 255.0 * 100000)); }

}  // namespace richtext
