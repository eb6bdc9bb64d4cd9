/*
 * Checks the parser for mail dates, from whole date texts down to the classifiers for single
 * tokens. Parsed dates come back in the local time zone, so the fixture fixes TZ to UTC and
 * restores the previous value after each test. With UTC set, the expected local time equals the
 * UTC time, and one test switches to Berlin to check the conversion itself. TZ belongs to the
 * whole process, so these tests can't share it with threads that use local time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Common/xUnicode.h"
#include "Converter/Mail/mime/xMailDate.h"

using namespace qvx;

namespace {

// Runs the test body with TZ set, and puts the old zone back.
class MailDate : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* old = std::getenv("TZ");
    // An unset TZ is different from an empty one, so the flag records which of the two TearDown
    // has to bring back.
    FHadZone = old != nullptr;
    // The text is copied because the pointer from getenv may become invalid once setenv changes
    // the variable.
    FOldZone = old ? old : "";
    SetZone("UTC");
  }
  void TearDown() override
  {
    if (FHadZone)
      setenv("TZ", FOldZone.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps its zone data until tzset reads TZ again.
    tzset();
  }
  static void SetZone(const char* zone)
  {
    setenv("TZ", zone, 1);
    tzset();
  }

private:
  bool FHadZone = false;
  std::string FOldZone;
};

// TDateTime counts in days, so an hour is 1/24.
constexpr double kHour = 1.0 / 24;

}  // namespace

TEST_F(MailDate, ParsesTheShapesMailersWrite)
{
  // The UTC time is the written time minus the offset: 08:12:31 -0500 gives 13:12:31, and 8:12:31
  // NST at -3.5 hours gives 11:42:31. The single letter A is the military zone one hour ahead. A
  // bad offset such as +9999 counts as 0 and keeps the date, while an impossible day or a missing
  // time yields no date.
  struct Case {
    const char16_t* text;
    TDateTime utc;  // 0: no date
    double offsetHours;
  };
  const Case cases[] = {
    {u"Tue, 15 Nov 1994 08:12:31 -0500", EncodeDateTime(1994, 11, 15, 13, 12, 31, 0), -5},
    {u"15 Nov 1994 08:12:31 +0100 (CET)", EncodeDateTime(1994, 11, 15, 7, 12, 31, 0), 1},
    {u"Tue, 15 Nov 1994 08:12:31 EST", EncodeDateTime(1994, 11, 15, 13, 12, 31, 0), -5},
    {u"Tue, 15 Nov 1994 08:12:31 est", EncodeDateTime(1994, 11, 15, 13, 12, 31, 0), -5},
    {u"Nov 15 08:12:31 1994 Z", EncodeDateTime(1994, 11, 15, 8, 12, 31, 0), 0},
    {u"15.Nov.1994 08:12:31 A", EncodeDateTime(1994, 11, 15, 7, 12, 31, 0), 1},
    {u"Mon, 5 Jan 2015 00:00:00 GMT", EncodeDate(2015, 1, 5), 0},
    {u"Wed, 1 Jan 2020 01:30:00 +0230", EncodeDateTime(2019, 12, 31, 23, 0, 0, 0), 2.5},
    {u"15-Nov-1994 8:12:31 NST", EncodeDateTime(1994, 11, 15, 11, 42, 31, 0), -3.5},
    {u"15 Nov 94 08:12:31 -0000", EncodeDateTime(1994, 11, 15, 8, 12, 31, 0), 0},  // two-digit year
    {u"15 Nov 49 08:12:31 +0000", EncodeDateTime(2049, 11, 15, 8, 12, 31, 0), 0},
    {u"15 Nov 1994 08:12:31 +9999", EncodeDateTime(1994, 11, 15, 8, 12, 31, 0), 0},  // malformed offset: 0
    {u"1994/11/15 08:12:31", 0, 0},                         // no month name
    {u"Mon, 31 Apr 2023 10:00:00 +0000", 0, 0},             // no such day
    {u"15 Nov 1994", 0, 0},                                 // no time
    {u"15 Nov 1994 08:12:31x", 0, 0},                       // more than the time
    {u"", 0, 0},
    {u"garbage", 0, 0},
  };
  for (const auto& c : cases) {
    const TMailDate d = ParseMailDate(c.text);
    // The text is narrowed character by character for the failure message, which works because the
    // cases are plain ASCII.
    EXPECT_NEAR(d.LocalDateTime, c.utc, 1e-8) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_NEAR(d.ZoneOffset, c.offsetHours * kHour, 1e-9);
  }
}

TEST_F(MailDate, ConvertsToLocalTimeByTheRulesOfThatDate)
{
  // Berlin is one hour ahead in January and two in July, so noon UTC becomes 13:00 and 14:00.
  // Using the present offset for both would fail one of them. The system needs its zone database
  // for this.
  SetZone("Europe/Berlin");
  EXPECT_NEAR(ParseMailDate(u"Mon, 15 Jan 2024 12:00:00 +0000").LocalDateTime, EncodeDateTime(2024, 1, 15, 13, 0, 0, 0),
              1e-8);
  EXPECT_NEAR(ParseMailDate(u"Mon, 15 Jul 2024 12:00:00 +0000").LocalDateTime, EncodeDateTime(2024, 7, 15, 14, 0, 0, 0),
              1e-8);
}

TEST_F(MailDate, ClassifiesTokens)
{
  // The classifiers return their value through these variables, which are reused from check to
  // check.
  int n = 0;
  TDateTime t = 0;
  EXPECT_TRUE(TEMLDate::IsDay(u"7", n));
  EXPECT_FALSE(TEMLDate::IsDay(u"123", n));
  EXPECT_TRUE(TEMLDate::IsMonth(u"DEC", n));
  EXPECT_EQ(n, 12);
  EXPECT_TRUE(TEMLDate::IsDayOfWeek(u"sat"));
  EXPECT_FALSE(TEMLDate::IsDayOfWeek(u"Sunday"));
  // Only the hour may have a single digit. The cases around 24, 60 and a third leading digit mark
  // the limits, and text before or after the time is refused.
  const struct {
    const char16_t* Text;
    bool Time;
  } times[] = {
    {u"23:59:59", true},  {u"24:00:00", false}, {u"9:05:07", true},   {u"09:05:07", true},  {u"19:30:00", true},
    {u"20:60:00", false}, {u"20:00:60", false}, {u"123:00:00", false}, {u"012:00:00", false}, {u"12:30:00x", false},
    {u"x12:30:00", false}, {u"1:2:3", false},   {u"12:30", false},    {u"12-30-00", false}, {u"", false},
  };
  for (const auto& c : times) EXPECT_EQ(TEMLDate::IsTime(c.Text, t), c.Time) << StringToUtf8(c.Text);
  ASSERT_TRUE(TEMLDate::IsTime(u"9:05:07", t));
  EXPECT_DOUBLE_EQ(t, EncodeTime(9, 5, 7, 0));
  EXPECT_TRUE(TEMLDate::IsYear(u"2023", n));
  // The year has to lie in a plausible range, not just have four digits.
  EXPECT_FALSE(TEMLDate::IsYear(u"1850", n));
  EXPECT_TRUE(TEMLDate::IsTimeZone(u"+12xy", t));  // counts as a zone, offset 0
  EXPECT_EQ(t, 0);
  EXPECT_FALSE(TEMLDate::IsTimeZone(u"CETX", t));
}
