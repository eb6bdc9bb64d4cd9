/*
 * Supplies the default palette and adjusts colours given as CSS text. Most adjustments go through
 * AdjustHSL, which parses the text, changes one component on the 0..240 scale and writes the
 * colour back with its old alpha. ApplyColorTransforms chains them, feeding the text made by one
 * step into the next, so the order of the child elements affects the result. The lumMod transform
 * is the exception that works on the HSV value instead.
 */
#include "import/base/htOfficeColors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "html/base/htGraphics.h"
#include "html/dom/htColors.h"
#include "html/xml/htXMLNode.h"

namespace html {

namespace {

// Indexes 0-63 as RGB; 8-15 repeat 0-7.
constexpr std::array<std::uint32_t, 64> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

constexpr std::uint32_t kAlphaMask = 0xFF000000u;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 127.5 gives
// 128.
int RoundEven(double x)
{
  return static_cast<int>(std::nearbyint(x));
}

int Channel(double t1, double t2, double t)
{
  // Callers shift a hue of 0..1 by a third at most, so one wrap in either direction brings it back
  // into range.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  double v = t1;
  if (6 * t < 1)
    v = t1 + (t2 - t1) * 6 * t;
  else if (2 * t < 1)
    v = t2;
  else if (3 * t < 2)
    v = t1 + (t2 - t1) * (2.0 / 3.0 - t) * 6;
  return std::clamp(RoundEven(255 * v), 0, 255);
}

// One HSL component of the parsed colour changed; its alpha carried over.
String AdjustHSL(StringView Color, const std::function<void(THSLColor&)>& Change)
{
  const std::uint32_t argb = ParseCSSColor(Color);
  THSLColor hsl = ColorToHSL(argb);
  Change(hsl);
  // Back from the integer scales to fractions; hue is divided by 239, the others by 240. As
  // ColorToHSL rounds each component, even an unchanged colour can come back slightly different.
  const std::uint32_t rgb = HSLToColor(hsl.L / 240, hsl.S / 240, hsl.H / 239);
  return ColorToCSSHex((argb & kAlphaMask) | rgb);
}

// A transform's value as a factor (100000 = 1).
double Factor(const THtXMLNode& Transform)
{
  // 75000 gives 0.75; a missing "val" counts as 0.
  return Transform.GetAttrI(u"val", 0) / 100000.0;
}

// Value (0-100) times lumMod, or moved towards 100 by a lumOff beside it.
std::uint32_t ApplyLumMod(std::uint32_t ARGB, const THtXMLNode& LumMod, const THtXMLNode& Color)
{
  const THSVColor hsv = ColorToHSV(ARGB & 0xFFFFFF);
  double value = hsv.Value * Factor(LumMod);
  // A lumOff replaces the product above instead of adding to it. For value 40 and lumOff 25000 the
  // result is 100 * 0.25 + 40 * 0.75 = 55, whatever lumMod says.
  if (const THtXMLNode* off = Color.NodebyName(u"a:lumOff")) {
    const double o = Factor(*off);
    value = o < 0 ? hsv.Value * (1 + o) : 100 * o + hsv.Value * (1 - o);
  }
  // Hue is raised to at least 0 and value held to 0..100 before the conversion back.
  const std::uint32_t rgb = HSVToColor(std::max(hsv.Hue, 0.0), hsv.Saturation, std::clamp(value, 0.0, 100.0));
  return (ARGB & kAlphaMask) | (rgb & 0xFFFFFF);
}

}  // namespace

std::uint32_t DefaultPaletteColor(int Index)
{
  if (Index < 0 || Index >= static_cast<int>(kDefaultPalette.size())) return 0;
  // The alpha bits keep palette black (0xFF000000) distinct from 0, which means no colour.
  return kAlphaMask | kDefaultPalette[static_cast<std::size_t>(Index)];
}

String DefaultPaletteColorText(int Index)
{
  const std::uint32_t color = DefaultPaletteColor(Index);
  return color == 0 ? String() : ColorToCSSHex(color);
}

THSLColor ColorToHSL(std::uint32_t Color)
{
  const double r = ((Color >> 16) & 0xFF) / 255.0;
  const double g = ((Color >> 8) & 0xFF) / 255.0;
  const double b = (Color & 0xFF) / 255.0;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  double h = 0, s = 0;
  // Greys keep hue and saturation 0, which also avoids dividing by a zero difference. For
  // 0x800000, mx is 0.502 and mn 0, so s is 1, h is 0 and l is 0.251, returned as 0, 240 and 60.
  if (mx != mn) {
    const double d = mx - mn;
    s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    if (r == mx)
      h = (g - b) / d;
    else if (g == mx)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h /= 6;
    // Hue turns negative when red is largest and blue exceeds green; adding a full turn brings it
    // into 0..1.
    if (h < 0) h += 1;
  }
  return {static_cast<double>(RoundEven(239 * h)), static_cast<double>(RoundEven(240 * s)),
          static_cast<double>(RoundEven(240 * l))};
}

std::uint32_t HSLToColor(double L, double S, double H)
{
  if (S == 0) {
    const auto grey = static_cast<std::uint32_t>(std::clamp(RoundEven(255 * L), 0, 255));
    return PackRGB(grey, grey, grey);
  }
  // t2 and t1 are the highest and lowest channel levels. For L 0.5, S 1 and H 0 they are 1 and 0:
  // red, a third ahead, gets 255, while green and blue get 0.
  const double t2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
  const double t1 = 2 * L - t2;
  return PackRGB(static_cast<std::uint32_t>(Channel(t1, t2, H + 1.0 / 3.0)),
                 static_cast<std::uint32_t>(Channel(t1, t2, H)),
                 static_cast<std::uint32_t>(Channel(t1, t2, H - 1.0 / 3.0)));
}

String ApplySpreadsheetTint(StringView Color, double Tint)
{
  // From luminance 120, a tint of -0.25 gives 90 and 0.5 gives 60 + 120 = 180; 0 changes nothing.
  return AdjustHSL(Color, [Tint](THSLColor& c) {
    c.L = Tint < 0 ? c.L * (1 + Tint) : c.L * (1 - Tint) + 240 * Tint;
  });
}

String ApplyColorTint(StringView Color, double Factor)
{
  // The scale runs the other way from the spreadsheet tint: 1 keeps the colour and 0 gives white.
  // From luminance 120, a factor of 0.4 gives 48 + 144 = 192.
  return AdjustHSL(Color, [Factor](THSLColor& c) {
    c.L = Factor < 0 ? c.L * (1 + Factor) : c.L * Factor + 240 * (1 - Factor);
  });
}

String ApplyColorLumMod(StringView Color, double Factor)
{
  return AdjustHSL(Color, [Factor](THSLColor& c) { c.L = std::min(c.L * Factor, 240.0); });
}

String ApplyColorSatMod(StringView Color, double Factor)
{
  return AdjustHSL(Color, [Factor](THSLColor& c) { c.S = std::min(c.S * Factor, 240.0); });
}

String ApplyColorTransforms(StringView Value, const THtXMLNode& Color)
{
  String value(Value);
  // Checked once up front; after that each step writes a hex colour that the next one can parse.
  if (ParseCSSColor(value) == kBadColor) return value;
  for (int i = 0; i < Color.GetCount(); ++i) {
    const THtXMLNode& transform = *Color.GetNode(i);
    const String& tag = transform.Tag();
    if (tag == u"a:tint") {
      value = ApplyColorTint(value, Factor(transform));
    } else if (tag == u"a:shade") {
      value = ApplyColorLumMod(value, Factor(transform));
    } else if (tag == u"a:satMod") {
      value = ApplyColorSatMod(value, Factor(transform));
    } else if (tag == u"a:lumMod") {
      // Takes the whole colour element as well, to find a lumOff beside it. A lumOff without a
      // lumMod has no effect.
      value = ColorToCSSHex(ApplyLumMod(ParseCSSColor(value), transform, Color));
    } else if (tag == u"a:alpha") {
      // Replaces the alpha instead of scaling it: 50000 gives 127.5, rounded to 128, or 0x80.
      const double alpha = std::nearbyint(std::clamp(Factor(transform), 0.0, 1.0) * 255);
      value = ColorToCSSHex((ParseCSSColor(value) & 0xFFFFFF) | static_cast<std::uint32_t>(alpha) << 24);
    }
  }
  return value;
}

}  // namespace html
