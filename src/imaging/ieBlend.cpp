#include "imaging/ieBlend.h"

#include <algorithm>
#include <cmath>

namespace imaging {

TIERenderOperation RenderOperationBuilt(TIERenderOperation Operation)
{
  switch (Operation) {
    case ielMul:
    case ielScreen:
    case ielOverlay:
    case ielMIN:
    case ielMAX:
    case ielColorBurn:
    case ielHardLight:
    case ielSoftLight:
    case ielExclusion:
    case ielHue:
    case ielSaturation:
    case ielColor:
    case ielLuminosity: return Operation;
    default: return ielNormal;
  }
}

namespace {

struct TColorF {
  double r, g, b;
};

double Multiply(double cb, double cs) { return cb * cs; }
double Screen(double cb, double cs) { return cb + cs - cb * cs; }
double HardLight(double cb, double cs) { return cs <= 0.5 ? Multiply(cb, 2 * cs) : Screen(cb, 2 * cs - 1); }

double ColorBurn(double cb, double cs)
{
  if (cb >= 1) return 1;
  if (cs <= 0) return 0;
  return 1 - std::min(1.0, (1 - cb) / cs);
}

double SoftLight(double cb, double cs)
{
  if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
  const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
  return cb + (2 * cs - 1) * (d - cb);
}

double Separable(TIERenderOperation op, double cb, double cs)
{
  switch (op) {
    case ielMul: return Multiply(cb, cs);
    case ielScreen: return Screen(cb, cs);
    case ielOverlay: return HardLight(cs, cb);
    case ielMIN: return std::min(cb, cs);
    case ielMAX: return std::max(cb, cs);
    case ielColorBurn: return ColorBurn(cb, cs);
    case ielHardLight: return HardLight(cb, cs);
    case ielSoftLight: return SoftLight(cb, cs);
    case ielExclusion: return cb + cs - 2 * cb * cs;
    default: return cs;
  }
}

double Lum(TColorF c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

TColorF ClipColor(TColorF c)
{
  const double l = Lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  const auto fix = [&](double& v) {
    if (n < 0) v = l + (v - l) * l / (l - n);
    if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
  };
  fix(c.r), fix(c.g), fix(c.b);
  return c;
}

TColorF SetLum(TColorF c, double l)
{
  const double d = l - Lum(c);
  return ClipColor({c.r + d, c.g + d, c.b + d});
}

double Sat(TColorF c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

TColorF SetSat(TColorF c, double s)
{
  double* v[3] = {&c.r, &c.g, &c.b};
  std::sort(v, v + 3, [](const double* a, const double* b) { return *a < *b; });
  double &cmin = *v[0], &cmid = *v[1], &cmax = *v[2];
  if (cmax > cmin) {
    cmid = (cmid - cmin) * s / (cmax - cmin);
    cmax = s;
  } else {
    cmid = cmax = 0;
  }
  cmin = 0;
  return c;
}

TColorF NonSeparable(TIERenderOperation op, TColorF cb, TColorF cs)
{
  switch (op) {
    case ielHue: return SetLum(SetSat(cs, Sat(cb)), Lum(cb));
    case ielSaturation: return SetLum(SetSat(cb, Sat(cs)), Lum(cb));
    case ielColor: return SetLum(cs, Lum(cb));
    default: return SetLum(cb, Lum(cs));  // ielLuminosity
  }
}

TColorF ToF(TRGB c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0}; }
std::uint8_t ToByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

}  // namespace

TRGB CombineColors(TIERenderOperation Operation, TRGB Source, TRGB Dest)
{
  Operation = RenderOperationBuilt(Operation);
  if (Operation == ielNormal) return Source;
  const TColorF cs = ToF(Source), cb = ToF(Dest);
  TColorF r;
  if (Operation == ielHue || Operation == ielSaturation || Operation == ielColor || Operation == ielLuminosity)
    r = NonSeparable(Operation, cb, cs);
  else
    r = {Separable(Operation, cb.r, cs.r), Separable(Operation, cb.g, cs.g), Separable(Operation, cb.b, cs.b)};
  return {ToByte(r.b), ToByte(r.g), ToByte(r.r)};
}

}  // namespace imaging
