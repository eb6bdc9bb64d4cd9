/*
 * Reads a date or time by walking a text and a mask side by side. ParseDateTimeStr settles the
 * mask: the caller's own, one that AutomaticMask picks from the shape of the text, or a fixed one
 * for text rearranged by RouterClockText. TMaskReader keeps a position in each string; Step
 * handles the mask field at hand, stores its number and moves both positions. Once either string
 * runs out, Parse checks the ranges and joins the parts into one value. Positions and fields are
 * not reset, so a reader serves a single Parse.
 */
#include "html/base/htDateParse.h"

#include <optional>

#include "Common/xException.h"

namespace html {

namespace {

bool IsDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

// Reading past the end gives 0, which is neither a digit nor a name letter, so look-ahead needs no
// length checks.
char16_t At(StringView s, std::size_t i)
{
  return i < s.size() ? s[i] : 0;
}

StringView TrimBlanks(StringView s)
{
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

// An optional sign and decimal digits, nothing else.
std::optional<int> ParseInt(StringView s)
{
  bool negative = false;
  if (!s.empty() && (s[0] == u'-' || s[0] == u'+')) {
    negative = s[0] == u'-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Number passes at most 4 units, so the value cannot overflow.
  int value = 0;
  for (char16_t c : s) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return negative ? -value : value;
}

// English month by its first letters (the first compared without case, the
// others as lower case); 0 when unknown.
int ParseMonthNameEn(StringView s)
{
  // Setting bit 0x20 turns an ASCII capital into its small letter.
  const char16_t l1 = static_cast<char16_t>(At(s, 0) | 0x20), l2 = At(s, 1), l3 = At(s, 2);
  switch (l1) {
    case u'a': return l2 == u'p' ? 4 : l2 == u'u' ? 8 : 0;
    case u'd': return l2 == u'e' ? 12 : 0;
    case u'f': return l2 == u'e' ? 2 : 0;
    // January is settled by its second letter, while June and July differ only in the third.
    case u'j': return l2 == u'a' ? 1 : l3 == u'n' ? 6 : l3 == u'l' ? 7 : 0;
    case u'm': return l3 == u'r' ? 3 : l3 == u'y' ? 5 : 0;
    case u'n': return l2 == u'o' ? 11 : 0;
    case u'o': return l2 == u'c' ? 10 : 0;
    case u's': return l2 == u'e' ? 9 : 0;
    default: return 0;
  }
}

// Length of the full English name of a month.
int MonthNameLength(int month)
{
  // Entry 0 only fills the place of the missing month 0, so months index the table directly.
  static constexpr int kLengths[13] = {0, 7, 8, 5, 5, 3, 4, 4, 6, 9, 7, 8, 8};
  return kLengths[month];
}

// Everything above 0x80 counts as a letter, which lets a Cyrillic month name be skipped as a
// whole.
bool IsNameLetter(char16_t c)
{
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0x80;
}

class TMaskReader {
public:
  TMaskReader(StringView text, StringView mask) : FText(text), FMask(mask) {}

  // The walk stops when either string ends. "10:20" under "hh:nn:ss" gives 10:20:00, and text
  // beyond the mask is ignored; a date cut short before its month or day leaves a 0 that the range
  // check refuses.
  TDateTime Parse()
  {
    while (FQ < FMask.size() && FP < FText.size()) Step();
    TDateTime result = 0;
    if (FHasDate) {
      // Only the outer limits are tested here, so 30 February passes and is left to TryEncodeDate.
      if (FMonth < 1 || FMonth > 12 || FDay < 1 || FDay > 31 || FYear > 9999) Fail();
      if (!qvx::TryEncodeDate(FYear, FMonth, FDay, result)) throw qvx::EConvertError(u"Invalid argument to date encode");
    }
    if (FHasTime) {
      // The afternoon mark is applied after the walk, so it may stand before or after the hour: 3
      // becomes 15, and 12 stays 12.
      if (FAfternoon && FHour < 12) FHour += 12;
      if (FHour < 0 || FHour > 23 || FMinute > 59 || FSecond > 59) Fail();
      // The time is a fraction of a day: 18:00:00 is 64800 / 86400 = 0.75.
      result += (FHour * 3600 + FMinute * 60 + FSecond) / 86400.0;
    }
    return result;
  }

private:
  [[noreturn]] void Fail() const
  {
    throw qvx::EConvertError(u"Date/time string '" + String(FText) + u"' does not match mask '" + String(FMask) +
                             u"'");
  }

  std::size_t Run(char16_t letter) const
  {
    std::size_t n = 0;
    while (At(FMask, FQ + n) == letter) ++n;
    return n;
  }

  // Takes a fixed width from the text whatever the digits fill, so " 5" read with trim gives 5 and
  // still moves two units. Near the end the part may be shorter and FP may pass the end, which
  // stops the loop in Parse.
  int Number(std::size_t units, bool trim, bool nonNegative)
  {
    StringView part = FText.substr(FP, units);
    if (trim) part = TrimBlanks(part);
    const std::optional<int> value = ParseInt(part);
    if (!value || (nonNegative && *value < 0)) Fail();
    FP += units;
    return *value;
  }

  // "d", "h" and a single "m": one digit when the next text unit is no digit.
  int OneOrTwoDigits(char16_t letter)
  {
    // A single letter adapts to the text: "d" takes one unit from "5 2024" but two from "15 2024".
    // A doubled letter always takes two.
    const bool doubled = At(FMask, FQ + 1) == letter;
    if (!doubled && !IsDigit(At(FText, FP + 1))) {
      FQ += 1;
      return Number(1, false, false);
    }
    FQ += doubled ? 2 : 1;
    return Number(2, true, false);
  }

  int TwoDigitYear(int year) const
  {
    if (year >= 0 && year <= 59) return year + 2000;
    if (year >= 60 && year <= 99) return year + 1900;
    return year;
  }

  void ReadYear()
  {
    FHasDate = true;
    if (Run(u'y') < 3) {
      FQ += 2;
      FYear = TwoDigitYear(Number(2, true, false));
      return;
    }
    FQ += 4;
    const std::size_t left = FText.size() - FP;
    // A four-letter year also accepts a two-digit one when its third unit is no digit: "24 10:05"
    // gives 2024 and moves the text by 2 while the mask moves by 4.
    if (left == 3 || (left >= 4 && !IsDigit(FText[FP + 2]))) {
      FYear = TwoDigitYear(Number(2, true, false));
      return;
    }
    if (left < 4) Fail();
    FYear = Number(4, true, true);
  }

  void ReadMonthAbbreviation(bool skipLetters)
  {
    FHasDate = true;
    const StringView word = FText.substr(FP);
    const int month = At(word, 0) > 0x80 ? ParseMonthNameRu(word) : ParseMonthNameEn(word);
    // An unknown name leaves FMonth as it was, normally 0, which Parse then refuses.
    if (month) FMonth = month;
    if (skipLetters) {
      while (FP < FText.size() && IsNameLetter(FText[FP])) ++FP;
      FQ += 4;
    } else {
      FP += 3;
      FQ += 3;
    }
  }

  void Step()
  {
    switch (FMask[FQ]) {
      case u'd':
        FHasDate = true;
        FDay = OneOrTwoDigits(u'd');
        return;
      case u'm': {
        const std::size_t run = Run(u'm');
        if (run >= 3) return ReadMonthAbbreviation(run >= 4);
        FHasDate = true;
        if (run == 1 && !IsDigit(At(FText, FP + 1))) {
          FQ += 1;
          FMonth = Number(1, false, false);
          return;
        }
        FQ += run;
        FMonth = Number(2, true, true);
        return;
      }
      case u'M':
        if (FMask.substr(FQ, 3) == u"MMM") {
          FHasDate = true;
          const int month = ParseMonthNameEn(FText.substr(FP));
          if (month) {
            FMonth = month;
            // The text moves by the length of the full name, 5 units for "March", although the
            // month is recognised from its first letters.
            FP += static_cast<std::size_t>(MonthNameLength(month));
          }
          FQ += 3;
          return;
        }
        break;
      case u'y':
        return ReadYear();
      case u'h':
        FHasTime = true;
        FHour = OneOrTwoDigits(u'h');
        return;
      case u'n':
        FHasTime = true;
        FQ += 2;
        FMinute = Number(2, true, true);
        return;
      case u's':
        FHasTime = true;
        FQ += 2;
        // Seconds are read without trimming, so " 5" is refused here where the minutes would
        // accept it.
        FSecond = Number(2, false, true);
        return;
      case u'p':
        FAfternoon = FText[FP] == u'p';
        FQ += 2;
        FP += 2;
        return;
      default:
        break;
    }
    // Anything else is a separator, skipped unchecked.
    ++FQ;
    ++FP;
  }

  StringView FText;
  StringView FMask;
  std::size_t FP = 0;
  std::size_t FQ = 0;
  int FDay = 0, FMonth = 0, FYear = 0;
  int FHour = 0, FMinute = 0, FSecond = 0;
  bool FHasDate = false, FHasTime = false, FAfternoon = false;
};

// The mask an empty Mask stands for; empty when the text has no known shape.
StringView AutomaticMask(StringView text)
{
  const std::size_t length = text.size();
  const char16_t third = At(text, 2);
  if (length < 12) {
    // Length tells the two year forms apart: "05.03.2024" has 10 units and "05.03.24" has 8.
    if (third == u'.') return length == 10 ? u"dd.mm.yyyy" : length == 8 ? u"dd.mm.yy" : u"";
    if (length == 10) return third == u'/' ? u"mm/dd/yyyy" : u"yyyy-mm-dd";
    return length == 11 ? u"dd-mmm-yyyy" : u"dd-mmm-yy";
  }
  if (third == u'-') return u"dd-mmm-yyyy hh:nn:ss";
  if (third != u'.') return u"yyyy-mm-dd hh:nn:ss";
  switch (length) {
    case 19: return u"dd.mm.yyyy hh:nn:ss";
    // An odd-looking length comes from a one-digit hour, as in "05.03.2024 9:05:00" with its 18
    // units.
    case 18: return u"dd.mm.yyyy h:nn:ss";
    case 16: return u"dd.mm.yyyy hh:nn";
    case 15: return u"dd.mm.yyyy h:nn";
    case 14: return u"dd.mm.yy hh:nn";
    case 13: return u"dd.mm.yy h:nn";
    default: return u"";
  }
}

// "... = *hh:nn:ss.zzz UTC Tue Mar 5 2024": the first 8 units and the last 11.
String RouterClockText(StringView text)
{
  const std::size_t equals = text.find(u'=');
  if (equals != StringView::npos) text.remove_prefix(equals + 1);
  if (text.starts_with(u'*')) text.remove_prefix(1);
  // Eleven units fit "Mar 15 2024" exactly; with a one-digit day they also take in the blank
  // before the month, which is why the tail is trimmed.
  const StringView tail = text.size() > 11 ? text.substr(text.size() - 11) : text;
  return String(text.substr(0, 8)) + u' ' + String(TrimBlanks(tail));
}

}  // namespace

int ParseMonthNameRu(StringView s)
{
  const char16_t l1 = At(s, 0), l2 = At(s, 1), l3 = At(s, 2);
  switch (l1) {
    case u'я': return 1;
    case u'ф': return l2 == u'е' ? 2 : 0;
    // March and May share two letters, so the third decides; May is accepted in both the
    // nominative and the genitive form.
    case u'м': return l3 == u'р' ? 3 : (l3 == u'й' || l3 == u'я') ? 5 : 0;
    case u'а': return l2 == u'п' ? 4 : l2 == u'в' ? 8 : 0;
    case u'и': return l3 == u'н' ? 6 : l3 == u'л' ? 7 : 0;
    case u'с': return l2 == u'е' ? 9 : 0;
    case u'о': return l2 == u'к' ? 10 : 0;
    case u'н': return l2 == u'о' ? 11 : 0;
    case u'д': return l2 == u'е' ? 12 : 0;
    default: return 0;
  }
}

TDateTime ParseDateTimeStr(StringView Text, StringView Mask)
{
  if (Text.empty()) return 0;
  if (Mask == u"cisco") {
    // The reader holds only views, so this string has to live until Parse returns.
    const String text = RouterClockText(Text);
    return TMaskReader(text, u"hh:nn:ss mmm d yyyy").Parse();
  }
  if (Mask.empty()) {
    const StringView mask = AutomaticMask(Text);
    // A text of unknown shape gives 0 here instead of an exception.
    return mask.empty() ? 0 : TMaskReader(Text, mask).Parse();
  }
  return TMaskReader(Text, Mask).Parse();
}

}  // namespace html
