#pragma once
// Locale-free number parsing and formatting of the engine, the lookup of CSS
// keywords in enumeration name tables, and a 32-bit fill.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace html {

using qvx::Exception;
using qvx::String;
using qvx::StringView;

QVX_DECLARE_EXCEPTION(EIntOverflow, Exception);

// Optional blanks, an optional sign, digits with "." or "," before at most
// seven counted decimals, an optional exponent ("e" or "E", optional "-");
// 0 for anything that is not wholly such a number, and for an exponent above 16.
double FastStrToFloat(StringView s);
// The same grammar; nothing when the text is not wholly a number.
std::optional<double> TryFastStrToFloat(StringView s);
// The same grammar with the given decimal separator; group separators in the
// integer part are skipped. Raises EConvertError "Invalid number <s>".
double StrToFloatSep(StringView s, char16_t decimalSeparator, char16_t groupSeparator);
// Hexadecimal digits, optional "0x" prefix and "h"/"H" suffix; 0 for empty text.
// A unit that is no digit counts -1.
std::int32_t HexToInt(StringView s);
std::int64_t RoundHalfAway(double x);
// Picture formatting ("0" and "#" digits, "." and "," separators, "E+0"
// exponents, quoted literals, up to three ";" sections) with "." as decimal and
// a blank as group separator.
String FormatFloatInvariant(StringView format, double value);
// Fixed point with at most digits decimals, no "0" before the point (0.05 with
// 2 gives ".05"). Raises EIntOverflow when 10^digits does not fit 32 bits.
String FloatToStrDecimals(double value, int digits);

// Stores Value Count times from Buffer on.
inline void FillDWord(std::uint32_t Value, std::uint32_t* Buffer, std::size_t Count)
{
  std::fill_n(Buffer, Count, Value);
}

// Two singles count as equal when they differ by at most
// max(min(|a|, |b|) * 1e-4, 1e-4): relative, with a floor near zero.
inline bool SameSingle(float a, float b)
{
  const float scale = std::min(a < 0 ? -a : a, b < 0 ? -b : b) * 1e-4f;
  const float d = a - b;
  return (d < 0 ? -d : d) <= std::max(scale, 1e-4f);
}

inline bool InRangeI(int value, int min, int max)
{
  return min <= value && value <= max;
}
inline bool InRangeF(float value, float min, float max)
{
  return min <= value && value <= max;
}

// The keyword without hyphens, with the prefix in front, looked up among the
// names without ASCII case: "center" with prefix "ta" finds "taCenter".
// True and the name's index when found.
bool TryStrToEnumPrefixed(StringView prefix, StringView keyword, std::span<const StringView> names, int& value);

}  // namespace html
