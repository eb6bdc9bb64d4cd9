/*
 * Converts numbers and lengths to text and back. The writers format in a local buffer, and two of
 * them drop trailing zeros through TrimZeros. Reading a length strips the letters, parses the rest
 * as a decimal and scales it by the unit found in the original text. The Try functions leave their
 * output argument unchanged on failure, and StrToLength turns that failure into an exception.
 */
#include "Converter/Core/Formats/cmFormatText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "Common/xException.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// Only zeros behind a point go: "12.50" gives "12.5", "12.00" gives "12", but "100" stays. "-0.00"
// shrinks to "-0" and then loses its sign.
String TrimZeros(std::string text)
{
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return AsciiToString(text);
}

bool IsLetter(char16_t c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

String FloatToStrG(double Value)
{
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", Value);
  std::string text(buffer);
  // Exponent texts skip the trimming, which would eat the exponent's own zero and turn "1.5e+20"
  // into "1.5e+2".
  if (text.find('e') != std::string::npos) return AsciiToString(text);
  return TrimZeros(std::move(text));
}

String FloatToStrG(float Value)
{
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
  // to_chars writes no terminating zero, so the length comes from result.ptr.
  return AsciiToString(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

String FloatToStrFixed(double Value, int Decimals)
{
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", Decimals, Value);
  return AsciiToString(buffer);
}

String FloatToStrUpTo(double Value, int Decimals)
{
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", Decimals, Value);
  return TrimZeros(buffer);
}

bool TryReadDecimal(StringView Text, double& Value)
{
  std::string ascii;
  bool point = false;
  for (const char16_t c : Text) {
    if (c == u' ' || c == u'\t') continue;
    if (c == u',' || c == u'.') {
      // There are no thousands separators: "1,5" reads as 1.5, while "1,000.5" fails at its second
      // point.
      if (point) return false;
      point = true;
      ascii += '.';
    } else if ((c >= u'0' && c <= u'9') || ((c == u'-' || c == u'+') && ascii.empty())) {
      ascii += static_cast<char>(c);
    } else {
      return false;
    }
  }
  // from_chars accepts a leading "-" but no "+".
  if (!ascii.empty() && ascii[0] == '+') ascii.erase(0, 1);
  double number = 0;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), number);
  if (ascii.empty() || result.ec != std::errc() || result.ptr != ascii.data() + ascii.size() || !std::isfinite(number))
    return false;
  Value = number;
  return true;
}

TLengthUnit LengthUnitOfText(StringView Text)
{
  const String lower = AsciiLower(Text);
  if (lower.find(u"cm") != String::npos) return luCM;
  if (lower.find(u'm') != String::npos) return luMM;
  if (lower.find(u'i') != String::npos) return luInches;
  return luNone;
}

double InchesPerUnit(TLengthUnit Unit)
{
  switch (Unit) {
    case luMM:
      return 1 / 25.4;
    case luCM:
      return 1 / 2.54;
    case luNone:
    case luInches:
      break;
  }
  return 1;
}

bool TryReadLength(StringView Text, double& Inches)
{
  String number;
  for (const char16_t c : Text)
    if (!IsLetter(c)) number += c;
  double value = 0;
  // "25.4mm" leaves "25.4" here, which times 1 / 25.4 is 1 inch.
  if (!TryReadDecimal(number, value)) return false;
  Inches = value * InchesPerUnit(LengthUnitOfText(Text));
  return true;
}

double StrToLength(StringView Text)
{
  double inches = 0;
  if (!TryReadLength(Text, inches)) throw EConvertError(u"'" + String(Text) + u"' is not a valid length");
  return inches;
}

}  // namespace qvx
