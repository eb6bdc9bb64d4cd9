/*
 * Runs ParseDateTimeStr over tables of text and mask, first those that give a date value and then
 * those that raise EConvertError with an exact message. ParseMonthNameRu is checked on its own
 * with the twelve month abbreviations.
 */
#include <gtest/gtest.h>

#include "Common/xException.h"
#include "html/base/htDateParse.h"

using namespace html;
using qvx::EncodeDate;
using qvx::EncodeDateTime;

TEST(ParseDateTimeStr, ReadsTextsUnderTheirMasks)
{
  struct Case {
    const char16_t* text;
    const char16_t* mask;
    TDateTime value;
  };
  // An empty mask leaves the format to be worked out from the text. Two-digit years fall in
  // different centuries, 24 giving 2024 and 60 giving 1960. A time without a date lands on
  // 1899-12-30, day zero of TDateTime. With a pm mask 02:30 pm becomes 14:30, while 12:30 pm
  // stays. Under the cisco mask the fraction is dropped and the zone name does not shift the time.
  const Case cases[] = {
      {u"2024-03-05", u"", EncodeDate(2024, 3, 5)},
      {u"03/05/2024", u"", EncodeDate(2024, 3, 5)},
      {u"05.03.2024", u"", EncodeDate(2024, 3, 5)},
      {u"05.03.2024 14:30", u"", EncodeDateTime(2024, 3, 5, 14, 30, 0, 0)},
      {u"05.03.2024 9:30", u"", EncodeDateTime(2024, 3, 5, 9, 30, 0, 0)},
      {u"05.03.24", u"", EncodeDate(2024, 3, 5)},
      {u"05.03.60", u"", EncodeDate(1960, 3, 5)},
      {u"05-Mar-2024", u"", EncodeDate(2024, 3, 5)},
      {u"05-mar-2024", u"", EncodeDate(2024, 3, 5)},
      {u"05-Jun-24", u"", EncodeDate(2024, 6, 5)},
      {u"2024-03-05 10:20:30", u"", EncodeDateTime(2024, 3, 5, 10, 20, 30, 0)},
      {u"05-Jul-2024 10:20:30", u"", EncodeDateTime(2024, 7, 5, 10, 20, 30, 0)},
      {u"05 \u043C\u0430\u0440 2024", u"dd mmm yyyy", EncodeDate(2024, 3, 5)},
      {u"5 \u0434\u0435\u043A\u0430\u0431\u0440\u044F 2024", u"d mmmm yyyy", EncodeDate(2024, 12, 5)},
      {u"5 February 2024", u"d mmmm yyyy", EncodeDate(2024, 2, 5)},
      {u"September 9 2024", u"MMM d yyyy", EncodeDate(2024, 9, 9)},
      {u"07:05:09", u"hh:nn:ss", EncodeDateTime(1899, 12, 30, 7, 5, 9, 0)},
      {u"02:30 pm", u"hh:nn pm", EncodeDateTime(1899, 12, 30, 14, 30, 0, 0)},
      {u"02:30 am", u"hh:nn pm", EncodeDateTime(1899, 12, 30, 2, 30, 0, 0)},
      {u"12:30 pm", u"hh:nn pm", EncodeDateTime(1899, 12, 30, 12, 30, 0, 0)},
      {u"2024-03-05T10:20:30Z", u"yyyy-mm-ddThh:nn:ssZ", EncodeDateTime(2024, 3, 5, 10, 20, 30, 0)},
      {u"5.3.2024", u"d.m.yyyy", EncodeDate(2024, 3, 5)},
      {u"12.11.2024", u"d.m.yyyy", EncodeDate(2024, 11, 12)},
      {u"", u"yyyy-mm-dd", 0},
      {u"05.03.202", u"", 0},  // a dotted date of no known length
      {u"clock=*10:20:30.123 UTC Tue Mar 5 2024", u"cisco", EncodeDateTime(2024, 3, 5, 10, 20, 30, 0)},
      {u"10:20:30.000 CET Fri Nov 15 2024", u"cisco", EncodeDateTime(2024, 11, 15, 10, 20, 30, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qvx::String(c.text).size());
    // The values count days, so 1e-9 is under 0.1 milliseconds. A fraction of .123 seconds that
    // was kept would fail here.
    EXPECT_NEAR(ParseDateTimeStr(c.text, c.mask), c.value, 1e-9);
  }
}

TEST(ParseDateTimeStr, RaisesForTextsThatDoNotFit)
{
  struct Case {
    const char16_t* text;
    const char16_t* mask;
    const char16_t* message;
  };
  // With an empty mask the message names the mask that was worked out. The month name MAR is
  // refused here, though Mar and mar are accepted above. February 30 fits its mask and fails
  // later, when the date is encoded, so its message differs.
  const Case cases[] = {
      {u"05-MAR-2024", u"", u"Date/time string '05-MAR-2024' does not match mask 'dd-mmm-yyyy'"},
      {u"25:00:00", u"hh:nn:ss", u"Date/time string '25:00:00' does not match mask 'hh:nn:ss'"},
      {u"12:-5:00", u"hh:nn:ss", u"Date/time string '12:-5:00' does not match mask 'hh:nn:ss'"},
      {u"ab-03-05", u"yy-mm-dd", u"Date/time string 'ab-03-05' does not match mask 'yy-mm-dd'"},
      {u"2024-13-05", u"", u"Date/time string '2024-13-05' does not match mask 'yyyy-mm-dd'"},
      {u"2024-02-30", u"yyyy-mm-dd", u"Invalid argument to date encode"},
      {u"05.03.2", u"dd.mm.yyyy", u"Date/time string '05.03.2' does not match mask 'dd.mm.yyyy'"},
  };
  for (const Case& c : cases) {
    try {
      ParseDateTimeStr(c.text, c.mask);
      // ADD_FAILURE does not leave the function, so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const qvx::EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(ParseMonthNameRu, KnowsTheAbbreviations)
{
  const char16_t* names[] = {u"\u044F\u043D\u0432", u"\u0444\u0435\u0432", u"\u043C\u0430\u0440",
                             u"\u0430\u043F\u0440", u"\u043C\u0430\u0439", u"\u0438\u044E\u043D",
                             u"\u0438\u044E\u043B", u"\u0430\u0432\u0433", u"\u0441\u0435\u043D",
                             u"\u043E\u043A\u0442", u"\u043D\u043E\u044F", u"\u0434\u0435\u043A"};
  // Months count from 1, which leaves 0 free to mean an unknown name.
  for (int month = 1; month <= 12; ++month) EXPECT_EQ(ParseMonthNameRu(names[month - 1]), month);
  EXPECT_EQ(ParseMonthNameRu(u"xyz"), 0);
}
