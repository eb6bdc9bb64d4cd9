// Serial dates and times through a format section: days since 1899-12-30
// (1904-01-01 in the 1904 date system), the time rounded to the seconds the
// section shows (or to its fraction digits), names and separators from the
// program's settings, elapsed "[h]" "[m]" "[s]" counts.
#include <cmath>
#include <cstdint>

#include "Common/xDateTime.h"
#include "Common/xFormatSettings.h"
#include "Common/xHelpers.h"
#include "Common/xUnicode.h"
#include "import/sheets/htExcelSectionText.h"

namespace html {

namespace {

using K = TFormatTokenKind;

// Fractions of a second show at most this many digits.
constexpr int kMaxSecondDigits = 3;

// The "0" placeholders right after a point at At (fractions of a second).
int SecondDigitsAt(const std::vector<TFormatToken>& Tokens, std::size_t At)
{
  int n = 0;
  while (At + 1 + n < Tokens.size() && Tokens[At + 1 + n].Kind == K::Digit && Tokens[At + 1 + n].Char == u'0') ++n;
  return n;
}

String Padded(std::int64_t Value, int Count, int Width)
{
  return qvx::IntToStrZeroPad(Value, Count >= 2 ? Width : 0);
}

struct TTimeParts {
  std::int64_t Units = 0;  // the whole value in steps of the shown precision
  std::int64_t PerSecond = 1;
  qvx::TDateParts Date;
  std::int64_t Hour = 0, Minute = 0, Second = 0, Fraction = 0;
  bool TwelveHours = false;
};

class TDateWriter {
public:
  TDateWriter(const TFormatSection& Section, const TTimeParts& Parts) : FTokens(Section.Tokens), FParts(Parts) {}
  String Write();

private:
  String Code(const TFormatToken& Token) const;
  String Elapsed(const TFormatToken& Token) const;

  const std::vector<TFormatToken>& FTokens;
  const TTimeParts& FParts;
};

String TDateWriter::Code(const TFormatToken& Token) const
{
  const qvx::TFormatSettings& settings = qvx::FormatSettings();
  const qvx::TDateParts& date = FParts.Date;
  const int n = Token.Count;
  switch (Token.Char) {
  case u'y': return n <= 2 ? Padded(date.Year % 100, 2, 2) : Padded(date.Year, 2, 4);
  case u'e': return qvx::IntToStr(date.Year);
  case u'm':
    if (n <= 2) return Padded(date.Month, n, 2);
    if (n == 3) return settings.ShortMonthNames[static_cast<std::size_t>(date.Month - 1)];
    if (n == 5) return settings.LongMonthNames[static_cast<std::size_t>(date.Month - 1)].substr(0, 1);
    return settings.LongMonthNames[static_cast<std::size_t>(date.Month - 1)];
  case u'd':
    if (n <= 2) return Padded(date.Day, n, 2);
    if (n == 3) return settings.ShortDayNames[static_cast<std::size_t>(date.DayOfWeek - 1)];
    return settings.LongDayNames[static_cast<std::size_t>(date.DayOfWeek - 1)];
  case u'h': {
    std::int64_t hour = FParts.Hour;
    if (FParts.TwelveHours) hour = hour % 12 == 0 ? 12 : hour % 12;
    return Padded(hour, n, 2);
  }
  case u'n': return Padded(FParts.Minute, n, 2);
  case u's': return Padded(FParts.Second, n, 2);
  default: return {};
  }
}

String TDateWriter::Elapsed(const TFormatToken& Token) const
{
  const std::int64_t seconds = FParts.Units / FParts.PerSecond;
  const std::int64_t total = Token.Char == u'h' ? seconds / 3600 : Token.Char == u'm' ? seconds / 60 : seconds;
  String text = qvx::IntToStr(total);
  if (Token.Count >= 2 && text.size() < 2) text.insert(0, 1, u'0');
  return text;
}

String TDateWriter::Write()
{
  String out;
  for (std::size_t i = 0; i < FTokens.size(); ++i) {
    const TFormatToken& t = FTokens[i];
    switch (t.Kind) {
    case K::Date: out += Code(t); break;
    case K::Elapsed: out += Elapsed(t); break;
    case K::AmPm: {
      const bool pm = FParts.Hour >= 12;
      out += t.Text.size() == 5 ? t.Text.substr(pm ? 3 : 0, 2) : t.Text.substr(pm ? 2 : 0, 1);
      break;
    }
    case K::Slash: out += qvx::FormatSettings().DateSeparator; break;
    case K::Point: {
      out += u'.';
      const int digits = SecondDigitsAt(FTokens, i);
      if (digits > 0) {
        // The fraction's digits at the section's precision, as many as written.
        String fraction = qvx::IntToStrZeroPad(FParts.Fraction, kMaxSecondDigits);
        const std::size_t shown = static_cast<std::size_t>(std::min(digits, kMaxSecondDigits));
        out += fraction.substr(0, shown);
        out.append(static_cast<std::size_t>(digits) - shown, u'0');
        i += static_cast<std::size_t>(digits);
      }
      break;
    }
    case K::Literal: out += t.Text; break;
    case K::Exponent: out += t.Text + t.Char; break;
    case K::General:
    case K::Text: break;
    default: out += t.Char; break;
    }
  }
  return out;
}

}  // namespace

std::optional<String> DateSectionText(const TFormatSection& Section, double Value, bool Date1904)
{
  const double offset = Date1904 ? kDate1904Offset : 0;
  if (!(Value >= 0 && Value + offset <= kLastDateSerial)) return std::nullopt;
  if (Section.HasDate && Value < kFirstDateSerial) return std::nullopt;
  TTimeParts parts;
  int digits = 0;
  for (std::size_t i = 0; i < Section.Tokens.size(); ++i) {
    const TFormatToken& t = Section.Tokens[i];
    if (t.Kind == K::Point) digits = std::max(digits, std::min(SecondDigitsAt(Section.Tokens, i), kMaxSecondDigits));
    parts.TwelveHours = parts.TwelveHours || t.Kind == K::AmPm;
  }
  for (int i = 0; i < digits; ++i) parts.PerSecond *= 10;
  // Rounded to what the section shows: a time a hair below the minute is that minute.
  parts.Units = std::llround(Value * 86400.0 * static_cast<double>(parts.PerSecond));
  const std::int64_t perDay = 86400 * parts.PerSecond;
  const std::int64_t days = parts.Units / perDay;
  const std::int64_t rest = parts.Units % perDay;
  const std::int64_t second = rest / parts.PerSecond;
  parts.Hour = second / 3600;
  parts.Minute = second / 60 % 60;
  parts.Second = second % 60;
  // Scaled to milliseconds so the digits written read from the left.
  parts.Fraction = rest % parts.PerSecond;
  for (int i = digits; i < kMaxSecondDigits; ++i) parts.Fraction *= 10;
  parts.Date = qvx::DecodeDateTime(static_cast<double>(days) + offset);
  return TDateWriter(Section, parts).Write();
}

}  // namespace html
