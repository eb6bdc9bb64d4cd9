/*
 * Checks TDateTime values, which count days from 1899-12-30 with the time of day as a fraction.
 * Dates are encoded and decoded, then converted to and from Unix time, local time and Windows file
 * time. The time zone test changes the TZ variable of the whole process and restores it at its
 * end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "Common/xDateTime.h"
#include "Common/xException.h"

using namespace qvx;

TEST(DateTime, EncodesAndDecodesAroundDayZero)
{
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  const TDateParts p = DecodeDateTime(EncodeDateTime(1994, 11, 15, 8, 12, 31, 250));
  EXPECT_EQ(p.Year, 1994);
  EXPECT_EQ(p.Month, 11);
  EXPECT_EQ(p.Day, 15);
  EXPECT_EQ(p.Hour, 8);
  EXPECT_EQ(p.Minute, 12);
  EXPECT_EQ(p.Second, 31);
  EXPECT_EQ(p.MSec, 250);
  // Counting starts with Sunday as 1.
  EXPECT_EQ(p.DayOfWeek, 3);  // a Tuesday
  // Before day zero the time of day stays a positive fraction: -1.25 is 1899-12-29 06:00.
  const TDateParts before = DecodeDateTime(-1.25);
  EXPECT_EQ(before.Day, 29);
  EXPECT_EQ(before.Hour, 6);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
}

TEST(DateTime, RejectsInvalidDatesAndTimes)
{
  // Values far out of range and NaN decode to the year of day zero instead of raising.
  for (const double garbage : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(DecodeDateTime(garbage).Year, 1899);
  TDateTime d = 7;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, d));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, d));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, d));
  // The Try forms report a bad date by returning false; this form raises.
  EXPECT_THROW(EncodeDate(2023, 13, 1), EConvertError);
}

TEST(DateTime, ConvertsUnixTimesAndTimeZonesByTheRulesOfTheInstant)
{
  // 25569 is the number of days from 1899-12-30 to 1970-01-01.
  EXPECT_EQ(UnixToDateTime(0), 25569.0);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1994, 11, 15, 13, 12, 31, 0)), 784905151);

  const char* old = std::getenv("TZ");
  // Copied, since setenv may invalidate the old pointer; after that the pointer only tells whether
  // TZ was set.
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library take up the changed TZ; the same is needed after restoring it.
  tzset();
  // Winter offset +1 h, summer offset +2 h: each date uses its own rule.
  EXPECT_DOUBLE_EQ(UtcToLocal(EncodeDateTime(2024, 1, 15, 12, 0, 0, 0)), EncodeDateTime(2024, 1, 15, 13, 0, 0, 0));
  EXPECT_DOUBLE_EQ(UtcToLocal(EncodeDateTime(2024, 7, 15, 12, 0, 0, 0)), EncodeDateTime(2024, 7, 15, 14, 0, 0, 0));
  EXPECT_DOUBLE_EQ(LocalToUtc(EncodeDateTime(2024, 7, 15, 14, 0, 0, 0)), EncodeDateTime(2024, 7, 15, 12, 0, 0, 0));
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(DateTime, FileTimeConversions)
{
  TDateTime value = -1;
  ASSERT_TRUE(TryFileTimeToDateTime(116444736000000000ull, value));  // 1970-01-01
  EXPECT_EQ(value, 25569.0);
  // File times count 100-nanosecond steps from 1601: half a day is 43200 seconds times 10,000,000,
  // or 432000000000.
  EXPECT_EQ(DateTimeToFileTime(25569.5), 116444736000000000ull + 432000000000ull);
  ASSERT_TRUE(TryFileTimeToDateTime(0, value));
  EXPECT_EQ(value, EncodeDate(1601, 1, 1));
  EXPECT_FALSE(TryFileTimeToDateTime(0xFFFFFFFFFFFFFFFFull, value));
  // A date before 1601 has no file time and gives 0.
  EXPECT_EQ(DateTimeToFileTime(EncodeDate(1600, 1, 1)), 0u);
}
