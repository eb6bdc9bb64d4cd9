/*
 * Parses numbers from text and formats them back without consulting a locale. The decimal parsers
 * are thin wrappers over ParseNumber, differing in their separators and in how they report
 * failure. Picture formatting runs in stages: SplitSections cuts the format, FormatFloatInvariant
 * picks a section by the value's sign, ParsePicture turns it into a TPicture, and FormatPicture
 * lays out the digits that RoundedDigits delivers. The functions share no mutable state.
 */
#include "html/base/htNumUtils.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"

namespace html {

namespace {

bool IsDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

// The number grammar shared by FastStrToFloat and StrToFloatSep; nothing when
// the text is not wholly a number.
template <class IsDecimal>
std::optional<double> ParseNumber(StringView s, IsDecimal isDecimal, char16_t group)
{
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == u' ') ++i;
  // The range from "+" to "9" also holds the comma, minus, point and slash; only the slash has to
  // be excluded by hand.
  if (i == n || s[i] < u'+' || s[i] > u'9' || s[i] == u'/') return std::nullopt;
  double sign = 1;
  if (s[i] == u'+' || s[i] == u'-') {
    if (s[i] == u'-') sign = -1;
    ++i;
  }
  bool digits = false;
  double mantissa = 0;
  for (; i < n && (IsDigit(s[i]) || (group && s[i] == group)); ++i)
    if (s[i] != group) {
      mantissa = mantissa * 10 + (s[i] - u'0');
      digits = true;
    }
  double fraction = 0;
  double divisor = 1;
  if (i < n && isDecimal(s[i]))
    for (++i; i < n && IsDigit(s[i]); ++i) {
      digits = true;
      // Decimals after the seventh are consumed but not counted, so 0.12345678 reads as 1234567 /
      // 1e7.
      if (divisor < 1e7) {
        fraction = fraction * 10 + (s[i] - u'0');
        divisor *= 10;
      }
    }
  // A lone sign or separator has no digit and is refused.
  if (!digits) return std::nullopt;
  int exponent = 0;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    const bool negative = i < n && s[i] == u'-';
    if (negative) ++i;
    // The cap stops the exponent at five digits, so a long run of digits cannot overflow the int.
    for (; i < n && IsDigit(s[i]); ++i)
      if (exponent < 10000) exponent = exponent * 10 + (s[i] - u'0');
    if (negative) exponent = -exponent;
  }
  // Anything left over fails the parse, trailing blanks included.
  if (i != n) return std::nullopt;
  // This is a successful parse with value 0, so StrToFloatSep does not raise for it.
  if (exponent > 16) return 0.0;
  // "-1.5e2" arrives with sign -1, mantissa 1, fraction 5, divisor 10 and exponent 2, giving -150.
  return sign * (mantissa + fraction / divisor) * std::pow(10.0, exponent);
}

String Ascii(const char* text)
{
  return qvx::AsciiToString(text);
}

// ---- Picture formatting ----

struct TPicture {
  // Literals before the first digit or point go to Prefix, all later ones to Suffix, even those
  // standing between digits.
  String Prefix, Suffix;
  // Places count both "0" and "#", Zeros only "0": "#,##0.0#" has 4 and 1 before the point, 2 and
  // 1 after it.
  int IntZeros = 0, IntPlaces = 0;
  bool Grouping = false, Point = false;
  int FracZeros = 0, FracPlaces = 0;
  bool Exponent = false, ExpPlus = false;
  char16_t ExpChar = u'E';
  int ExpDigits = 0;
};

// The views point into format, which must outlive them. The result has at least one section, even
// if empty, and a semicolon that is quoted or follows a backslash does not split.
std::vector<StringView> SplitSections(StringView format)
{
  std::vector<StringView> sections;
  char16_t quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'\\') {
      ++i;
    } else if (c == u';') {
      sections.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(format.substr(start));
  return sections;
}

TPicture ParsePicture(StringView section)
{
  TPicture p;
  bool started = false;
  auto literal = [&](StringView text) { (started ? p.Suffix : p.Prefix) += text; };
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char16_t c = section[i];
    if (c == u'"' || c == u'\'') {
      // Without a closing quote the literal runs to the end of the section.
      const std::size_t end = std::min(section.find(c, i + 1), section.size());
      literal(section.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == u'\\' && i + 1 < section.size()) {
      literal(section.substr(++i, 1));
    } else if ((c == u'0' || c == u'#') && !p.Exponent) {
      started = true;
      (p.Point ? p.FracPlaces : p.IntPlaces)++;
      if (c == u'0') (p.Point ? p.FracZeros : p.IntZeros)++;
    } else if (c == u'.' && !p.Point && !p.Exponent) {
      started = true;
      p.Point = true;
    } else if (c == u',' && !p.Point && !p.Exponent) {
      p.Grouping = true;
    } else if ((c == u'E' || c == u'e') && started && !p.Exponent && i + 1 < section.size() &&
               (section[i + 1] == u'+' || section[i + 1] == u'-')) {
      // Only an E after a digit or point and directly before a sign starts an exponent; elsewhere
      // it is a literal.
      p.Exponent = true;
      p.ExpChar = c;
      p.ExpPlus = section[++i] == u'+';
      while (i + 1 < section.size() && (section[i + 1] == u'0' || section[i + 1] == u'#')) {
        ++p.ExpDigits;
        ++i;
      }
    } else {
      literal(section.substr(i, 1));
    }
  }
  return p;
}

// The integer and fraction digits of a non-negative value rounded (halves away
// from zero) to the given decimals.
void RoundedDigits(double a, int decimals, std::string& intDigits, std::string& fracDigits)
{
  const double scaled = a * std::pow(10.0, decimals);
  // Below 1e15 a double still represents halves and the rounded value fits 64 bits, so integer
  // division can split the digits.
  if (scaled < 1e15) {
    auto r = static_cast<std::uint64_t>(std::floor(scaled + 0.5));
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    intDigits = std::to_string(r / scale);
    const std::string frac = std::to_string(r % scale);
    // The remainder loses its leading zeros: 3.05 with two decimals splits 305 into 3 and 5, and
    // padding restores "05".
    fracDigits = std::string(static_cast<std::size_t>(decimals) - (decimals ? frac.size() : 0), '0') +
                 (decimals ? frac : "");
    return;
  }
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, a);
  const std::string text = buffer;
  const std::size_t point = text.find('.');
  intDigits = text.substr(0, point);
  fracDigits = point == std::string::npos ? "" : text.substr(point + 1);
}

String FormatPicture(const TPicture& p, double a, bool minus)
{
  int exponent = 0;
  // Zero is left out because it has no logarithm; its exponent stays 0.
  if (p.Exponent && a != 0) {
    const int intWidth = std::max(p.IntPlaces, 1);
    exponent = static_cast<int>(std::floor(std::log10(a))) - (intWidth - 1);
    a /= std::pow(10.0, exponent);
    // Rounding may add an integer digit: 9.996 with "0.00E+00" would become 10.00, so it is scaled
    // to 0.9996 with exponent 1 and prints as "1.00E+01".
    if (a * std::pow(10.0, p.FracPlaces) + 0.5 >= std::pow(10.0, intWidth + p.FracPlaces)) {
      a /= 10;
      ++exponent;
    }
  }
  std::string intDigits, fracDigits;
  // Rounding uses all fraction places; trailing zeros are then trimmed down to the required ones.
  // If none remain, the point is dropped too.
  RoundedDigits(a, p.FracPlaces, intDigits, fracDigits);
  while (static_cast<int>(fracDigits.size()) > p.FracZeros && fracDigits.back() == '0') fracDigits.pop_back();
  // With no required integer digit, 0.5 under "#.##" prints as ".5".
  if (intDigits == "0" && p.IntZeros == 0) intDigits.clear();
  if (static_cast<int>(intDigits.size()) < p.IntZeros)
    intDigits.insert(0, static_cast<std::size_t>(p.IntZeros) - intDigits.size(), '0');
  // Working from the right keeps the remaining positions valid: 1234567 becomes "1234 567", then
  // "1 234 567". Padding zeros are grouped as well.
  if (p.Grouping)
    for (std::size_t i = intDigits.size(); i > 3; i -= 3) intDigits.insert(i - 3, 1, ' ');

  // Tested on the rounded digits, so -0.001 under "0.00" prints without a minus.
  const bool zero = intDigits.find_first_not_of("0 ") == std::string::npos &&
                    fracDigits.find_first_not_of('0') == std::string::npos;
  String result = p.Prefix;
  if (minus && !zero) result += u'-';
  result += Ascii(intDigits.c_str());
  if (!fracDigits.empty()) result += u'.' + Ascii(fracDigits.c_str());
  if (p.Exponent) {
    result += p.ExpChar;
    if (exponent < 0) result += u'-';
    else if (p.ExpPlus) result += u'+';
    std::string digits = std::to_string(std::abs(exponent));
    if (static_cast<int>(digits.size()) < p.ExpDigits)
      digits.insert(0, static_cast<std::size_t>(p.ExpDigits) - digits.size(), '0');
    result += Ascii(digits.c_str());
  }
  return result + p.Suffix;
}

}  // namespace

double FastStrToFloat(StringView s)
{
  return TryFastStrToFloat(s).value_or(0.0);
}

std::optional<double> TryFastStrToFloat(StringView s)
{
  // Group 0 switches off separator skipping, which leaves the comma free as a decimal sign:
  // "1,234" reads as 1.234.
  return ParseNumber(s, [](char16_t c) { return c == u'.' || c == u','; }, 0);
}

double StrToFloatSep(StringView s, char16_t decimalSeparator, char16_t groupSeparator)
{
  // Group separators are skipped wherever they stand before the decimal separator; groups of three
  // are not enforced.
  const auto value = ParseNumber(s, [&](char16_t c) { return c == decimalSeparator; }, groupSeparator);
  if (!value) throw qvx::EConvertError(u"Invalid number " + String(s));
  return *value;
}

std::int32_t HexToInt(StringView s)
{
  static constexpr StringView kDigits = u"0123456789abcdefghijklmnopqrstuvwxyz";
  if (s.starts_with(u"0x")) s.remove_prefix(2);
  if (s.ends_with(u'h') || s.ends_with(u'H')) s.remove_suffix(1);
  std::uint32_t value = 0;
  std::uint32_t weight = 1;
  // Runs from the last digit: "1F" adds 15 * 1, then 1 * 16. Unsigned arithmetic wraps, so
  // "FFFFFFFF" gives -1, and beyond eight digits the weight is 0.
  for (std::size_t i = s.size(); i-- > 0; weight *= 16) {
    const std::size_t digit = kDigits.find(qvx::AsciiLowerChar(s[i]));
    value += (digit == StringView::npos ? 0xFFFFFFFFu : static_cast<std::uint32_t>(digit)) * weight;
  }
  return static_cast<std::int32_t>(value);
}

std::int64_t RoundHalfAway(double x)
{
  const double r = std::trunc(x < 0 ? x - 0.5 : x + 0.5);
  // The negated test also catches NaN, which gives 0; values out of range saturate, since casting
  // them would be undefined.
  if (!(r > -9.2e18 && r < 9.2e18)) return std::isnan(r) ? 0 : (r < 0 ? INT64_MIN : INT64_MAX);
  return static_cast<std::int64_t>(r);
}

String FormatFloatInvariant(StringView format, double value)
{
  if (format.empty()) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return Ascii(buffer);
  }
  const std::vector<StringView> sections = SplitSections(format);
  // The negative section gets the magnitude and no minus, so "0;(0)" shows -5 as "(5)". An empty
  // section falls back to the first, which adds the sign.
  if (value < 0 && sections.size() >= 2 && !sections[1].empty())
    return FormatPicture(ParsePicture(sections[1]), -value, false);
  if (value == 0 && sections.size() >= 3 && !sections[2].empty())
    return FormatPicture(ParsePicture(sections[2]), 0, false);
  return FormatPicture(ParsePicture(sections[0]), std::fabs(value), value < 0);
}

String FloatToStrDecimals(double value, int digits)
{
  // 10^9 is the largest power of ten that fits 32 bits. Negative digits are treated as 0 below.
  if (digits > 9) throw EIntOverflow(u"Integer overflow");
  char16_t text[kFixedPointCapacity];
  return String(text, FormatFixedPoint(value, std::max(digits, 0), false, text));
}

bool TryStrToEnumPrefixed(StringView prefix, StringView keyword, std::span<const StringView> names, int& value)
{
  String name(prefix);
  for (char16_t c : keyword)
    if (c != u'-') name += c;
  // The first matching name wins; value is left untouched when none matches.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (qvx::SameTextAscii(names[i], name)) {
      value = static_cast<int>(i);
      return true;
    }
  return false;
}

}  // namespace html
