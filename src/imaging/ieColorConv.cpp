#include "imaging/ieColorConv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "imaging/ieICC.h"

namespace imaging {
namespace {

struct TCMYKProfiles {
  TIEICC CMYK, SRGB;
  bool Ready = false;
};

TCMYKProfiles& SharedProfiles()
{
  static TCMYKProfiles profiles;
  return profiles;
}

bool ProfileRoute() { return IEGlobalSettings().UseCMYKProfile && PrepareCMYKProfiles(); }

std::uint8_t Clamp255(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

double LabF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

double LabFInverse(double f)
{
  const double cube = f * f * f;
  return cube > 0.008856 ? cube : (f - 16.0 / 116.0) / 7.787;
}

double Linear(std::uint8_t c)
{
  const double v = c / 255.0;
  return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

double Companded(double c) { return c > 0.0031308 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : 12.92 * c; }

std::uint8_t RoundClamp(double v) { return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

TRGB FormulaCMYKToRGB(TCMYK c)
{
  return {static_cast<std::uint8_t>(c.k * c.y / 255), static_cast<std::uint8_t>(c.k * c.m / 255),
          static_cast<std::uint8_t>(c.k * c.c / 255)};
}

TCMYK FormulaRGBToCMYK(TRGB c)
{
  const int k = std::max({c.r, c.g, c.b});
  if (k == 0) return {255, 255, 255, 0};
  return {static_cast<std::uint8_t>(c.r * 255 / k), static_cast<std::uint8_t>(c.g * 255 / k),
          static_cast<std::uint8_t>(c.b * 255 / k), static_cast<std::uint8_t>(k)};
}

TRGB YCbCrToRGB(const std::uint8_t* p)
{
  const double y = p[0], cb = p[1] - 128.0, cr = p[2] - 128.0;
  const auto channel = [](double v) { return Clamp255(std::trunc(v)); };
  return {channel(y + 1.772 * cb), channel(y - 0.34414 * cb - 0.71414 * cr), channel(y + 1.402 * cr)};
}

const TIEICC* InputProfileOf(const TIEColorProfiles& p)
{
  if (!p.DefaultICCProfile) return p.InputICCProfile;
  return p.InputICCProfile && p.InputICCProfile->IsValid() ? p.InputICCProfile : p.DefaultICCProfile;
}

bool ProfileConvert(const void* In, TIEColorSpace InCS, void* Out, TIEColorSpace OutCS, int Width,
                    const TIEColorProfiles* Profiles)
{
  if (!Profiles || !IEGlobalSettings().EnableCMS) return false;
  TIEICC* in = const_cast<TIEICC*>(InputProfileOf(*Profiles));
  TIEICC* out = Profiles->OutputICCProfile;
  if (!in || !in->IsValid() || in->IsApplied() || !out || !out->IsValid() || !in->CheckTransform(InCS)) return false;
  return in->Transform(*out, InCS, OutCS, 0, 0, In, Out, Width);
}

}  // namespace

std::uint8_t GrayOf(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
  const TIEImgKitGlobalSettings& s = IEGlobalSettings();
  return static_cast<std::uint8_t>((r * s.RedToGrayCoef + g * s.GreenToGrayCoef + b * s.BlueToGrayCoef) / 100);
}

TCIELab RGBToCIELab(TRGB c)
{
  const double r = Linear(c.r), g = Linear(c.g), b = Linear(c.b);
  const double x = (0.412453 * r + 0.35758 * g + 0.180423 * b) / 0.95047;
  const double y = 0.212671 * r + 0.71516 * g + 0.072169 * b;
  const double z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 1.088883;
  const double l = y > 0.008856 ? 116 * LabF(y) - 16 : 903.3 * y;
  const double a = 500 * (LabF(x) - LabF(y)), bb = 200 * (LabF(y) - LabF(z));
  // Truncated, kept to the low 8 bits.
  const auto low8 = [](double v) { return static_cast<std::uint8_t>(static_cast<int>(std::trunc(v)) & 0xFF); };
  return {low8(l * 2.55), static_cast<std::int8_t>(low8(a)), static_cast<std::int8_t>(low8(bb))};
}

TRGB CIELabToRGB(TCIELab c)
{
  const double l = c.l * 100.0 / 255.0;
  const double fy = (l + 16) / 116, fx = fy + c.a / 500.0, fz = fy - c.b / 200.0;
  const double x = LabFInverse(fx) * 0.95047, y = LabFInverse(fy), z = LabFInverse(fz) * 1.08883;
  const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
  const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
  const double b = 0.0557 * x - 0.204 * y + 1.057 * z;
  return {RoundClamp(Companded(b) * 255), RoundClamp(Companded(g) * 255), RoundClamp(Companded(r) * 255)};
}

bool PrepareCMYKProfiles()
{
  static std::once_flag once;
  std::call_once(once, [] {
    TCMYKProfiles& p = SharedProfiles();
    p.CMYK.Assign_CMYKProfile();
    if (!p.CMYK.IsValid()) return;
    p.SRGB.Assign_sRGBProfile();
    p.Ready = p.CMYK.InitTransform(p.SRGB, iecmsCMYK, iecmsBGR, 0, 0) &&
              p.SRGB.InitTransform(p.CMYK, iecmsBGR, iecmsCMYK, 0, 0);
  });
  return SharedProfiles().Ready;
}

TRGB CMYKToRGB(TCMYK c)
{
  TRGB out;
  CMYKRowToBGR(&c, &out, 1);
  return out;
}

TCMYK RGBToCMYK(TRGB c)
{
  TCMYK out;
  BGRRowToCMYK(&c, &out, 1);
  return out;
}

void CMYKRowToBGR(const TCMYK* Input, TRGB* Output, int Count, const std::int32_t* Weights)
{
  if (Count <= 0) return;
  const bool route = ProfileRoute();
  // Converted in runs, so that weighted rows can blend from a buffer.
  constexpr int kRun = 1024;
  TRGB converted[kRun];
  for (int start = 0; start < Count; start += kRun) {
    const int n = std::min(kRun, Count - start);
    if (route) {
      TCMYKProfiles& p = SharedProfiles();
      p.CMYK.Transform(p.SRGB, iecmsCMYK, iecmsBGR, 0, 0, Input + start, converted, n);
    } else {
      for (int i = 0; i < n; ++i) converted[i] = FormulaCMYKToRGB(Input[start + i]);
    }
    for (int i = 0; i < n; ++i) {
      TRGB& out = Output[start + i];
      if (!Weights) {
        out = converted[i];
        continue;
      }
      const std::int64_t w = Weights[start + i];
      const auto blend = [w](std::uint8_t old, std::uint8_t value) {
        return static_cast<std::uint8_t>(old + (((value - old) * w) >> 18));
      };
      out = {blend(out.b, converted[i].b), blend(out.g, converted[i].g), blend(out.r, converted[i].r)};
    }
  }
}

void BGRRowToCMYK(const TRGB* Input, TCMYK* Output, int Count)
{
  if (Count <= 0) return;
  if (ProfileRoute()) {
    TCMYKProfiles& p = SharedProfiles();
    p.SRGB.Transform(p.CMYK, iecmsBGR, iecmsCMYK, 0, 0, Input, Output, Count);
    return;
  }
  for (int i = 0; i < Count; ++i) Output[i] = FormulaRGBToCMYK(Input[i]);
}

void DefaultConvertColorFunction(const void* InputScanline, TIEColorSpace InputColorSpace, void* OutputScanline,
                                 TIEColorSpace OutputColorSpace, int ImageWidth, const TIEColorProfiles* Profiles)
{
  if (ImageWidth <= 0) return;
  if (ProfileConvert(InputScanline, InputColorSpace, OutputScanline, OutputColorSpace, ImageWidth, Profiles)) return;
  const auto* in = static_cast<const std::uint8_t*>(InputScanline);
  auto* out = static_cast<std::uint8_t*>(OutputScanline);
  const auto n = static_cast<std::size_t>(ImageWidth);
  auto* bgr = reinterpret_cast<TRGB*>(out);
  const auto* inBgr = reinterpret_cast<const TRGB*>(in);
  if (OutputColorSpace == iecmsBGR) {
    switch (InputColorSpace) {
      case iecmsRGB:
        for (std::size_t i = 0; i < n; ++i) bgr[i] = {in[3 * i + 2], in[3 * i + 1], in[3 * i]};
        return;
      case iecmsBGR: std::memmove(out, in, n * 3); return;
      case iecmsCMYK: CMYKRowToBGR(reinterpret_cast<const TCMYK*>(in), bgr, ImageWidth); return;
      case iecmsCMYK6:
        for (std::size_t i = 0; i < n; ++i) {
          const std::uint8_t* p = in + 6 * i;
          bgr[i] = CMYKToRGB({static_cast<std::uint8_t>(255 - p[0]), static_cast<std::uint8_t>(255 - p[1]),
                              static_cast<std::uint8_t>(255 - p[2]), static_cast<std::uint8_t>(255 - p[3])});
        }
        return;
      case iecmsCIELab:
        for (std::size_t i = 0; i < n; ++i)
          bgr[i] = CIELabToRGB({in[3 * i], static_cast<std::int8_t>(in[3 * i + 1]), static_cast<std::int8_t>(in[3 * i + 2])});
        return;
      case iecmsGray8:
        for (std::size_t i = 0; i < n; ++i) bgr[i] = {in[i], in[i], in[i]};
        return;
      case iecmsRGB48:  // little-endian words: the high byte is the second
        for (std::size_t i = 0; i < n; ++i) bgr[i] = {in[6 * i + 5], in[6 * i + 3], in[6 * i + 1]};
        return;
      case iecmsRGB48_SE:
        for (std::size_t i = 0; i < n; ++i) bgr[i] = {in[6 * i + 4], in[6 * i + 2], in[6 * i]};
        return;
      case iecmsYCBCR:
        for (std::size_t i = 0; i < n; ++i) bgr[i] = YCbCrToRGB(in + 3 * i);
        return;
    }
    return;
  }
  if (InputColorSpace != iecmsBGR) return;
  switch (OutputColorSpace) {
    case iecmsCMYK: BGRRowToCMYK(inBgr, reinterpret_cast<TCMYK*>(out), ImageWidth); return;
    case iecmsCIELab:
      for (std::size_t i = 0; i < n; ++i) {
        const TCIELab lab = RGBToCIELab(inBgr[i]);
        std::memcpy(out + 3 * i, &lab, 3);
      }
      return;
    case iecmsGray8:
      for (std::size_t i = 0; i < n; ++i) out[i] = GrayOf(inBgr[i]);
      return;
    default: return;
  }
}

// ---------------------------------------------------------------- the settings object
// Made here, next to the converter it names as its default: the converter reads
// the settings, so the two are one unit.

TIEImgKitGlobalSettings::TIEImgKitGlobalSettings() : ConvertColorFunction(DefaultConvertColorFunction) {}

TIEImgKitGlobalSettings& IEGlobalSettings()
{
  static TIEImgKitGlobalSettings settings;
  return settings;
}

}  // namespace imaging
