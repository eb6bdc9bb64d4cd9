#pragma once
// Date-times as the rest of the program counts them: days since 1899-12-30 with
// the time of day as the fraction (a negative value keeps its time of day as a
// positive fraction, so -1.25 is 1899-12-29 06:00).
#include <cstdint>

#include "Common/xTypes.h"

namespace qvx {

using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
constexpr double kSecsPerDay = 86400.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False (and Result untouched) for an invalid date or time.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// As above, but an invalid value raises EConvertError.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

struct TDateParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
  int DayOfWeek = 0;  // 1 = Sunday ... 7 = Saturday
};
TDateParts DecodeDateTime(TDateTime value);

// Seconds since 1970-01-01 UTC to a UTC date-time and back.
TDateTime UnixToDateTime(std::int64_t seconds);
std::int64_t DateTimeToUnix(TDateTime value);

// Windows FILETIME (100-nanosecond units since 1601-01-01) to a date-time in the
// same zone and back. False for a FILETIME beyond 9999-12-31; a date-time before
// 1601 gives 0.
bool TryFileTimeToDateTime(std::uint64_t fileTime, TDateTime& result);
std::uint64_t DateTimeToFileTime(TDateTime value);

// Conversions with the time-zone rules in force at that instant (TZ).
TDateTime UtcToLocal(TDateTime utc);
TDateTime LocalToUtc(TDateTime local);

TDateTime Now();

}  // namespace qvx
