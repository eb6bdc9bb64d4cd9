/*
 * Converts day-count date-times to and from calendar parts, Unix seconds and FILETIME units. A
 * value is read through ToMSecs, which turns the double into whole milliseconds since 1899-12-30,
 * so the steps after it are exact integer arithmetic; FromMSecs packs such a count into a double.
 * Calendar dates are computed as days from 1970-01-01 and shifted by kUnixEpochDays. The
 * local-time functions take their zone rules from the C library and return the value unchanged
 * when it reports failure.
 */
#include "Common/xDateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "Common/xException.h"

namespace qvx {

namespace {

// Day 0 of TDateTime (1899-12-30) counted from 1970-01-01.
constexpr std::int64_t kUnixEpochDays = 25569;

// Counts years from March, so that the leap day falls at the end of the year and one formula
// covers the month lengths, then splits off eras of 400 years, 146097 days each. For 1970-01-01 y
// becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
  z += 719468;
  // Subtracting 146096 first makes the truncating division round down for a negative z, so doe
  // stays within 0..146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The range of dates the program can hold: 0001-01-01 to 9999-12-31 23:59:59.999.
constexpr double kMinDateTime = -693593.0;
constexpr double kMaxDateTime = 2958466.0;

// A date-time as milliseconds since 1899-12-30 00:00, with the negative-value rule.
// A value outside the range (or not a number) counts as day 0: dates come from
// untrusted mail, and a garbage value must not overflow the arithmetic.
std::int64_t ToMSecs(TDateTime value)
{
  // Written as a negated range test because every comparison with NaN is false. The lower bound is
  // one day below kMinDateTime since a time of day makes a negative value smaller: -693593.75 is
  // 0001-01-01 18:00.
  if (!(value > kMinDateTime - 1 && value < kMaxDateTime)) return 0;
  const double day = std::trunc(value);
  // The fraction counts forward from midnight even for a negative day: -1.25 gives day -1 and
  // 0.25, so -86400000 + 21600000 = -64800000.
  const double frac = std::fabs(value - day);
  return static_cast<std::int64_t>(day) * 86400000 + std::llround(frac * kMSecsPerDay);
}

TDateTime FromMSecs(std::int64_t ms)
{
  std::int64_t day = ms / 86400000;
  std::int64_t rest = ms % 86400000;
  if (rest < 0) {
    --day;
    rest += 86400000;
  }
  // Before day 0 the time of day is added as a positive fraction to a negative day.
  if (day < 0 && rest > 0) return static_cast<double>(day + 1) - static_cast<double>(rest) / kMSecsPerDay;
  return static_cast<double>(day) + static_cast<double>(rest) / kMSecsPerDay;
}

}  // namespace

bool IsLeapYear(int year)
{
  return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kUnixEpochDays);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result)
{
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError(u"Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, msec, result)) throw EConvertError(u"Invalid argument to time encode");
  return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, minute, second, msec);
  // The time moves a negative date away from zero: day -1 at 06:00 is -1 - 0.25 = -1.25.
  return date >= 0 ? date + time : date - time;
}

TDateParts DecodeDateTime(TDateTime value)
{
  const std::int64_t ms = ToMSecs(value);
  std::int64_t days = ms / 86400000;
  std::int64_t rest = ms % 86400000;
  // Division truncates toward zero, so a negative count is moved to the day before to make rest
  // the time since midnight: -64800000 becomes day -1 with 21600000 ms, or 06:00.
  if (rest < 0) {
    --days;
    rest += 86400000;
  }
  TDateParts p;
  CivilFromDays(days - kUnixEpochDays, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(rest / 3600000);
  p.Minute = static_cast<int>(rest / 60000 % 60);
  p.Second = static_cast<int>(rest / 1000 % 60);
  p.MSec = static_cast<int>(rest % 1000);
  // 1899-12-30 was a Saturday.
  p.DayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
  return p;
}

TDateTime UnixToDateTime(std::int64_t seconds)
{
  return FromMSecs((seconds + kUnixEpochDays * 86400) * 1000);
}

namespace {
constexpr std::int64_t kFileTimeEpochDays = 109205;  // 1601-01-01 to 1899-12-30
constexpr std::int64_t kFileTimeUnitsPerMSec = 10000;
constexpr std::int64_t kMaxDateTimeDays = 2958466;  // 10000-01-01
}  // namespace

bool TryFileTimeToDateTime(std::uint64_t fileTime, TDateTime& result)
{
  const std::uint64_t ms = fileTime / kFileTimeUnitsPerMSec;
  if (ms >= static_cast<std::uint64_t>(kFileTimeEpochDays + kMaxDateTimeDays) * 86400000) return false;
  result = FromMSecs(static_cast<std::int64_t>(ms) - kFileTimeEpochDays * 86400000);
  return true;
}

std::uint64_t DateTimeToFileTime(TDateTime value)
{
  const std::int64_t ms = ToMSecs(value) + kFileTimeEpochDays * 86400000;
  return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms) * kFileTimeUnitsPerMSec;
}

std::int64_t DateTimeToUnix(TDateTime value)
{
  const std::int64_t ms = ToMSecs(value) - kUnixEpochDays * 86400000;
  // Rounds down before 1970 as well: -1 ms gives -1 second, where plain division would give 0.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

TDateTime UtcToLocal(TDateTime utc)
{
  const std::int64_t ms = ToMSecs(utc);
  const std::time_t t = static_cast<std::time_t>(DateTimeToUnix(utc));
  std::tm local{};
  if (!localtime_r(&t, &local)) return utc;
  // Only the zone offset comes from the library; adding it to ms keeps the milliseconds, which
  // std::tm cannot hold.
  return FromMSecs(ms + static_cast<std::int64_t>(local.tm_gmtoff) * 1000);
}

TDateTime LocalToUtc(TDateTime local)
{
  const TDateParts p = DecodeDateTime(local);
  std::tm tm{};
  tm.tm_year = p.Year - 1900;
  tm.tm_mon = p.Month - 1;
  tm.tm_mday = p.Day;
  tm.tm_hour = p.Hour;
  tm.tm_min = p.Minute;
  tm.tm_sec = p.Second;
  // A negative value lets mktime work out whether summer time applies; 0 would have the fields
  // read as standard time.
  tm.tm_isdst = -1;
  const std::time_t t = mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return local;
  return FromMSecs((static_cast<std::int64_t>(t) + kUnixEpochDays * 86400) * 1000 + p.MSec);
}

TDateTime Now()
{
  const auto now = std::chrono::system_clock::now();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return UtcToLocal(FromMSecs(ms + kUnixEpochDays * 86400000));
}

}  // namespace qvx
