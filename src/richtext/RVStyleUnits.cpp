// The unit arithmetic of the style sheet: rounding and saturating helpers,
// colour and number similarity, units per inch, and the conversions of lengths
// between the style sheet's units, pixels, twips, EMU, points and CSS sizes.
#include "richtext/RVStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "richtext/RVStyleHelpers.h"

namespace richtext {

using namespace style_detail;

namespace {

int Saturate(double v)
{
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// A rounded result of a non-zero input is at least MinValue away from zero.
int AtLeast(int Result, double Input, int MinValue)
{
  if (Input != 0 && std::abs(static_cast<std::int64_t>(Result)) < MinValue) return Input < 0 ? -MinValue : MinValue;
  return Result;
}

// The platform's default system colours (0x00BBGGRR), by system colour index.
TColor SystemColor(unsigned Index)
{
  static const TColor table[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800,
    0xF0F0F0,
  };
  return Index < std::size(table) ? table[Index] : 0;
}

}  // namespace

TColor ColorToRGB(TColor C) { return (C & 0xFF000000) == 0xFF000000 ? SystemColor(C & 0xFF) : (C & 0xFFFFFF); }

int RVRoundNearest(double v) { return Saturate(std::nearbyint(v)); }

int RVRoundNearest32(double v)
{
  const float f = static_cast<float>(v);
  return Saturate(std::nearbyint(static_cast<double>(f)));
}

int RVMulDiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
  if (c == 0) return -1;
  // a × b fits in 64 bits for 32-bit inputs; round half away from zero.
  const std::int64_t n = a * b;
  std::int64_t q = n / c;
  const std::int64_t r = n % c;
  if (std::llabs(r) * 2 >= std::llabs(c)) q += ((n < 0) != (c < 0)) ? -1 : 1;
  return Saturate64(q);
}

int NumberSimilarity(std::int64_t A, std::int64_t B, int Weight)
{
  if (A + B == 0) return A == B ? Weight : 0;
  const double v = (1.0 - 2.0 * static_cast<double>(std::llabs(A - B)) / static_cast<double>(std::llabs(A + B))) * Weight;
  return Saturate(std::nearbyint(v));
}

int ColorSimilarity(TColor Color1, TColor Color2, int Weight, int BrightnessWeight)
{
  if (Color1 == clNone || Color2 == clNone) {
    if (Color1 == Color2) return BrightnessWeight + 3 * Weight;
    return 0;
  }
  const TColor c1 = ColorToRGB(Color1), c2 = ColorToRGB(Color2);
  int result = 0;
  bool bright1 = false, bright2 = false;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int b1 = static_cast<int>((c1 >> shift) & 0xFF), b2 = static_cast<int>((c2 >> shift) & 0xFF);
    result -= std::abs(b1 - b2) * Weight / 255;
    bright1 = bright1 || b1 > 64;
    bright2 = bright2 || b2 > 64;
  }
  if (bright1 == bright2) result += BrightnessWeight;
  return result;
}

int UnitsPerPixel(TRVStyleUnits Units)
{
  switch (Units) {
    case rvstuPixels: return 1;
    case rvstuTwips: return 15;
    case rvstuEMU: return 9525;
  }
  return 0;
}

long double GetUnitsPerInch(TRVUnits U, int PixelsPerInch)
{
  switch (U) {
    case rvuInches: return 1;
    case rvuCentimeters: return 2.54L;
    case rvuMillimeters: return 25.4L;
    case rvuPicas: return 6;
    case rvuPixels: return PixelsPerInch;
    case rvuPoints: return 72;
  }
  return 1;
}

void TRVUnitsRect::ConvertToUnits(TRVUnits OldUnits, TRVUnits NewUnits, int PixelsPerInch)
{
  const long double f = GetUnitsPerInch(NewUnits, PixelsPerInch) / GetUnitsPerInch(OldUnits, PixelsPerInch);
  Left *= f;
  Right *= f;
  Top *= f;
  Bottom *= f;
}

// -- conversions. Every product is formed in 64 bits or doubles and saturated.

int TRVStyle::GetAsPixels(TRVStyleLength v, int PixelsPerInch, int MinNonZeroValue) const
{
  switch (Units()) {
    case rvstuPixels: return RVMulDiv(v, PixelsPerInch, UnitsPixelsPerInch());
    case rvstuTwips: return AtLeast(RVRoundNearest32(double(PixelsPerInch) * v / 1440), v, MinNonZeroValue);
    case rvstuEMU: return AtLeast(RVRoundNearest32(double(v) / 914400 * PixelsPerInch), v, MinNonZeroValue);
  }
  return 0;
}

int TRVStyle::GetAsHTMLPixels(TRVStyleLength v) const
{
  switch (Units()) {
    case rvstuPixels: return RVMulDiv(v, 96, UnitsPixelsPerInch());
    case rvstuTwips: return AtLeast(RVRoundNearest32(double(v) / 1440 * 96), v, 1);
    case rvstuEMU: return AtLeast(RVRoundNearest32(double(v) / 914400 * 96), v, 1);
  }
  return 0;
}

int TRVStyle::GetAsStandardPixels(TRVStyleLength v) const
{
  const double uppi = UnitsPixelsPerInch();
  switch (Units()) {
    case rvstuPixels: return v;
    case rvstuTwips: return AtLeast(RVRoundNearest32(uppi * v / 1440), v, 1);
    case rvstuEMU: return AtLeast(RVRoundNearest32(double(v) / 914400 * uppi), v, 1);
  }
  return 0;
}

int TRVStyle::GetAsTwipsEx(TRVStyleLength v, TRVStyleUnits AUnits) const
{
  switch (AUnits) {
    case rvstuPixels: return RVRoundNearest(double(v) / UnitsPixelsPerInch() * 1440);
    case rvstuTwips: return v;
    case rvstuEMU: return RVRoundNearest(double(v) / 635);
  }
  return 0;
}

int TRVStyle::GetAsEMUEx(TRVStyleLength v, TRVStyleUnits AUnits) const
{
  switch (AUnits) {
    case rvstuPixels: return RVRoundNearest(double(v) / UnitsPixelsPerInch() * 914400);
    case rvstuTwips: return Saturate64(std::int64_t(v) * 635);
    case rvstuEMU: return v;
  }
  return 0;
}

int TRVStyle::GetAsStandardPixelsEx(TRVStyleLength v, TRVStyleUnits AUnits, int MinNonZeroValue) const
{
  const double uppi = UnitsPixelsPerInch();
  switch (AUnits) {
    case rvstuPixels: return v;
    case rvstuTwips: return AtLeast(RVRoundNearest(uppi * v / 1440), v, MinNonZeroValue);
    case rvstuEMU: return AtLeast(RVRoundNearest(uppi * v / 914400), v, MinNonZeroValue);
  }
  return 0;
}

double TRVStyle::GetAsPoints(TRVStyleLength v) const
{
  switch (Units()) {
    case rvstuPixels: return double(v) / UnitsPixelsPerInch() * 72;
    case rvstuTwips: return double(v) / 20;
    case rvstuEMU: return double(v) / 12700;
  }
  return 0;
}

int TRVStyle::GetAsDifferentUnits(TRVStyleLength v, TRVStyleUnits AUnits) const
{
  switch (AUnits) {
    case rvstuPixels: return GetAsStandardPixels(v);
    case rvstuTwips: return GetAsTwips(v);
    case rvstuEMU: return GetAsEMU(v);
  }
  return 0;
}

int TRVStyle::GetAsDifferentUnitsEx(TRVStyleLength v, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits) const
{
  if (OldUnits == NewUnits) return v;
  if (OldUnits == rvstuPixels && NewUnits == rvstuTwips) return StandardPixelsToTwips(v);
  if (OldUnits == rvstuPixels && NewUnits == rvstuEMU) return Saturate64(std::int64_t(StandardPixelsToTwips(v)) * 635);
  if (OldUnits == rvstuTwips && NewUnits == rvstuPixels) return TwipsToStandardPixels(v);
  if (OldUnits == rvstuTwips && NewUnits == rvstuEMU) return Saturate64(std::int64_t(v) * 635);
  if (OldUnits == rvstuEMU && NewUnits == rvstuTwips) return RVRoundNearest(double(v) / 635);
  if (OldUnits == rvstuEMU && NewUnits == rvstuPixels) return TwipsToStandardPixels(RVRoundNearest(double(v) / 635));
  return 0;
}

namespace {

double UnitsPerInch(TRVUnits U, double PixelsPerInch)
{
  return static_cast<double>(GetUnitsPerInch(U, static_cast<int>(PixelsPerInch)));
}

}  // namespace

double TRVStyle::GetAsRVUnits(TRVStyleLength v, TRVUnits RVUnits) const
{
  if (Units() == rvstuPixels && RVUnits == rvuPixels) return v;
  const double upi = UnitsPerInch(RVUnits, UnitsPixelsPerInch());
  if (Units() == rvstuEMU) return upi * v / 914400;
  return upi * GetAsTwips(v) / 1440;
}

TRVStyleLength TRVStyle::StandardPixelsToUnits(int v) const
{
  switch (Units()) {
    case rvstuPixels: return v;
    case rvstuTwips: return StandardPixelsToTwips(v);
    case rvstuEMU: return StandardPixelsToEMU(v);
  }
  return 0;
}

TRVStyleLength TRVStyle::TwipsToUnitsExEx(int v, TRVStyleUnits AUnits, int AUnitsPixelsPerInch)
{
  switch (AUnits) {
    case rvstuPixels: return AtLeast(RVRoundNearest(double(v) / 1440 * AUnitsPixelsPerInch), v, 1);
    case rvstuTwips: return v;
    case rvstuEMU: return Saturate64(std::int64_t(v) * 635);
  }
  return 0;
}

TRVStyleLength TRVStyle::EMUToUnitsExEx(int v, TRVStyleUnits AUnits, int AUnitsPixelsPerInch)
{
  switch (AUnits) {
    case rvstuPixels: return AtLeast(RVRoundNearest(double(v) / 914400 * AUnitsPixelsPerInch), v, 1);
    case rvstuTwips: return RVRoundNearest(double(v) / 635);
    case rvstuEMU: return v;
  }
  return 0;
}

TRVStyleLength TRVStyle::TwipsToUnitsEx(int v, TRVStyleUnits AUnits) const
{
  return TwipsToUnitsExEx(v, AUnits, UnitsPixelsPerInch());
}

TRVStyleLength TRVStyle::EMUToUnitsEx(int v, TRVStyleUnits AUnits) const
{
  return EMUToUnitsExEx(v, AUnits, UnitsPixelsPerInch());
}

TRVStyleLength TRVStyle::PixelsToUnitsEx(int v, int PixelsPerInch, TRVStyleUnits AUnits) const
{
  if (PixelsPerInch == 0) return 0;
  switch (AUnits) {
    case rvstuPixels: return RVRoundNearest(double(v) / PixelsPerInch * UnitsPixelsPerInch());
    case rvstuTwips: return RVRoundNearest(double(v) / PixelsPerInch * 1440);
    case rvstuEMU: return RVRoundNearest(double(v) / PixelsPerInch * 914400);
  }
  return 0;
}

TRVStyleLength TRVStyle::DifferentUnitsToUnits(int v, TRVStyleUnits AUnits) const
{
  switch (AUnits) {
    case rvstuPixels: return StandardPixelsToUnits(v);
    case rvstuTwips: return TwipsToUnits(v);
    case rvstuEMU: return EMUToUnits(v);
  }
  return 0;
}

TRVStyleLength TRVStyle::RVUnitsToUnits(TRVUnits RVUnits, int ARVUnitsPixelsPerInch, double Value) const
{
  const int ppi = ARVUnitsPixelsPerInch < 1 ? UnitsPixelsPerInch() : ARVUnitsPixelsPerInch;
  if (Units() == rvstuPixels && RVUnits == rvuPixels) return RVRoundNearest(double(UnitsPixelsPerInch()) * Value / ppi);
  const double upi = UnitsPerInch(RVUnits, ppi);
  if (Units() == rvstuEMU) return RVRoundNearest(Value * 914400 / upi);
  return TwipsToUnitsEx(RVRoundNearest(Value * 1440 / upi), Units());
}

int TRVStyle::StandardPixelsToPixels(int v, int PixelsPerInch) const
{
  return RVRoundNearest32(double(v) / UnitsPixelsPerInch() * PixelsPerInch);
}

int TRVStyle::PixelsToStandardPixels(int v, int PixelsPerInch) const
{
  if (PixelsPerInch == 0) return 0;
  return RVRoundNearest(double(UnitsPixelsPerInch()) * v / PixelsPerInch);
}

int TRVStyle::StandardPixelsToTwips(int v) const { return RVRoundNearest(double(v) / UnitsPixelsPerInch() * 1440); }
int TRVStyle::StandardPixelsToEMU(int v) const { return RVRoundNearest(double(v) / UnitsPixelsPerInch() * 914400); }

int TRVStyle::TwipsToStandardPixels(int v) const
{
  return AtLeast(RVRoundNearest(double(UnitsPixelsPerInch()) * v / 1440), v, 1);
}

int TRVStyle::EMUToStandardPixels(int v) const
{
  return AtLeast(RVRoundNearest(double(UnitsPixelsPerInch()) * v / 914400), v, 1);
}

std::string TRVStyle::GetCSSSizeInPoints(TRVStyleLength v) const
{
  const double p = GetAsPoints(v);
  const double a = std::fabs(p);
  double whole = std::floor(a);
  long long hundredths = std::llround((a - whole) * 100);
  if (hundredths >= 100) {
    whole += 1;
    hundredths -= 100;
  }
  std::string s = p < 0 ? "-" : "";
  s += std::to_string(static_cast<long long>(whole));
  if (hundredths != 0) {
    s += '.';
    s += static_cast<char>('0' + hundredths / 10);
    if (hundredths % 10 != 0) s += static_cast<char>('0' + hundredths % 10);
  }
  return s + "pt";
}

std::string TRVStyle::GetCSSSize(TRVStyleLength v) const
{
  if (Units() == rvstuPixels) return std::to_string(GetAsHTMLPixels(v)) + "px";
  return GetCSSSizeInPoints(v);
}

String TRVStyle::GetCSSSizeW(TRVStyleLength v) const
{
  const std::string s = GetCSSSize(v);
  return String(s.begin(), s.end());
}

}  // namespace richtext
