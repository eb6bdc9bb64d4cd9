/*
 * Formats a date and time by walking a picture text from left to right and appending the expansion
 * of each code to one result. The value is split into its parts once, and codes that stand for a
 * whole date or time run the same walk again on a picture from the format settings. Two codes
 * depend on their surroundings: m means minutes after an hour code, and h looks ahead for an am/pm
 * code. Quoted text is copied without being interpreted.
 */
#include "Common/xDateFormat.h"

#include "Common/xFormatSettings.h"
#include "Common/xHelpers.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

bool StartsWithText(StringView text, std::size_t pos, StringView prefix)
{
  return SameTextAscii(text.substr(pos, prefix.size()), prefix);
}

// Length of the am/pm code at Pos ("am/pm", "a/p" or "ampm"), 0 when there is none.
std::size_t AmPmCodeLength(StringView format, std::size_t pos)
{
  // The three codes have different lengths (5, 3 and 4), and AppendAmPm relies on that to tell
  // them apart.
  for (const StringView code : {StringView(u"am/pm"), StringView(u"a/p"), StringView(u"ampm")})
    if (StartsWithText(format, pos, code)) return code.size();
  return 0;
}

// The literal opened by the quote at Pos; Next is the position after its closing
// quote (an unclosed literal runs to the end).
StringView QuotedLiteral(StringView format, std::size_t pos, std::size_t& next)
{
  // Only the same kind of quote closes the literal, so the other kind can stand inside it. The
  // position is passed by value, which lets callers give the same variable for the position and
  // for next.
  const std::size_t close = format.find(format[pos], pos + 1);
  next = close == StringView::npos ? format.size() : close + 1;
  return format.substr(pos + 1, (close == StringView::npos ? format.size() : close) - pos - 1);
}

// True when an am/pm code follows Pos, so an hour code at Pos uses the 12-hour clock.
bool AmPmFollows(StringView format, std::size_t pos)
{
  while (pos < format.size()) {
    const char16_t c = format[pos];
    if (c == u'\'' || c == u'"') {
      // Skipping literals keeps quoted letters from counting: "h 'am/pm'" stays on the 24-hour
      // clock.
      QuotedLiteral(format, pos, pos);
    } else {
      if (AmPmCodeLength(format, pos) != 0) return true;
      ++pos;
    }
  }
  return false;
}

// One object serves one value. Nested Append calls share the parts and the result, but each has
// its own scan position and hour flag. A settings picture must not contain a code that leads back
// to itself, as each expansion is a nested call.
class TDateFormatter {
public:
  explicit TDateFormatter(TDateTime value) : FParts(DecodeDateTime(value)) {}

  void Append(StringView format);
  const String& Result() const { return FResult; }

private:
  // A single letter asks for no padding and a longer run for the full width: 7 milliseconds give
  // "7" for z but "007" for zz.
  void AppendNumber(int value, int count, int width) { FResult += IntToStrZeroPad(value, count >= 2 ? width : 0); }
  void AppendAmPm(StringView format, std::size_t pos, std::size_t length);

  const TFormatSettings& FSettings = FormatSettings();
  const TDateParts FParts;
  String FResult;
};

void TDateFormatter::AppendAmPm(StringView format, std::size_t pos, std::size_t length)
{
  const bool pm = FParts.Hour >= 12;
  if (length == 4)  // ampm
    FResult += pm ? FSettings.TimePMString : FSettings.TimeAMString;
  else if (length == 5)  // am/pm, in the letter case of the picture
    FResult += format.substr(pm ? pos + 3 : pos, 2);
  else  // a/p
    FResult += format[pm ? pos + 2 : pos];
}

void TDateFormatter::Append(StringView format)
{
  bool afterHour = false;  // the last code was h or hh: m and mm mean minutes
  std::size_t i = 0;
  while (i < format.size()) {
    const char16_t c = format[i];
    const char16_t code = AsciiUpperChar(c);
    if (c == u'\'' || c == u'"') {
      FResult += QuotedLiteral(format, i, i);
      continue;
    }
    if (code == u'A') {
      if (const std::size_t length = AmPmCodeLength(format, i)) {
        AppendAmPm(format, i, length);
        afterHour = false;
        i += length;
        continue;
      }
    }
    // Letter codes repeat: count the run of the same letter in any case.
    std::size_t count = 1;
    if (StringView(u"DMYHNSZT").find(code) != StringView::npos)
      while (i + count < format.size() && AsciiUpperChar(format[i + count]) == code) ++count;
    const int n = static_cast<int>(count);
    bool isCode = true;
    switch (code) {
      case u'D':
        if (n <= 2) AppendNumber(FParts.Day, n, 2);
        else if (n == 3) FResult += FSettings.ShortDayNames[FParts.DayOfWeek - 1];
        else if (n == 4) FResult += FSettings.LongDayNames[FParts.DayOfWeek - 1];
        else if (n == 5) Append(FSettings.ShortDateFormat);
        else Append(FSettings.LongDateFormat);
        break;
      case u'M':
        if (afterHour && n <= 2) AppendNumber(FParts.Minute, n, 2);
        else if (n <= 2) AppendNumber(FParts.Month, n, 2);
        else if (n == 3) FResult += FSettings.ShortMonthNames[FParts.Month - 1];
        else FResult += FSettings.LongMonthNames[FParts.Month - 1];
        break;
      case u'Y':
        // The count is fixed at 2 so that even a single y is padded: 2005 gives "05", while three
        // or more letters give "2005".
        if (n <= 2) AppendNumber(FParts.Year % 100, 2, 2);
        else AppendNumber(FParts.Year, 2, 4);
        break;
      case u'H': {
        int hour = FParts.Hour;
        // The 12-hour clock has no hour 0: 0 and 12 both become 12, and 13 becomes 1. Only the
        // current picture is searched, so an am/pm code inside a nested settings picture has no
        // effect here.
        if (AmPmFollows(format, i + count)) {
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        AppendNumber(hour, n, 2);
        break;
      }
      case u'N': AppendNumber(FParts.Minute, n, 2); break;
      case u'S': AppendNumber(FParts.Second, n, 2); break;
      case u'Z': AppendNumber(FParts.MSec, n, 3); break;
      case u'T': Append(n == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat); break;
      case u'C':
        Append(FSettings.ShortDateFormat);
        // At exactly midnight the time is left out and only the date is written.
        if (FParts.Hour != 0 || FParts.Minute != 0 || FParts.Second != 0 || FParts.MSec != 0) {
          FResult += u' ';
          Append(FSettings.LongTimeFormat);
        }
        break;
      default:
        isCode = false;
        if (c == u'/') FResult += FSettings.DateSeparator;
        else if (c == u':') FResult += FSettings.TimeSeparator;
        else FResult += c;
    }
    // Separators and literals leave the flag alone, so in "h:mm d/m" the mm after the colon is
    // minutes; that mm then clears it, and the last m is the month.
    if (isCode) afterHour = code == u'H';
    i += count;
  }
}

}  // namespace

String FormatDateTime(StringView format, TDateTime value)
{
  TDateFormatter formatter(value);
  // An empty picture acts as "c": the short date, plus the long time unless it is midnight.
  formatter.Append(format.empty() ? StringView(u"c") : format);
  return formatter.Result();
}

}  // namespace qvx
