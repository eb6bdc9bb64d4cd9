/*
 * Checks FormatDateTime by running tables of format strings against fixed moments. The cases cover
 * single codes first, then those whose meaning depends on their neighbours: "m" after an hour and
 * hours before an am/pm code. The rest cover literals and the combined format "c".
 */
#include <gtest/gtest.h>

#include "Common/xDateFormat.h"
#include "Common/xUnicode.h"

using namespace qvx;

namespace {

struct TFormatCase {
  const char16_t* Format;
  const char16_t* Expected;
};

// Formats one moment with each case and names the failing format; a mismatch does not stop the
// remaining cases.
void ExpectFormats(TDateTime value, std::initializer_list<TFormatCase> cases)
{
  for (const TFormatCase& c : cases)
    EXPECT_EQ(StringToUtf8(FormatDateTime(c.Format, value)), StringToUtf8(c.Expected))
        << "format \"" << StringToUtf8(c.Format) << "\"";
}

}  // namespace

// Single-digit parts show which codes pad with zeros. An empty format acts like "c", upper-case
// codes work like lower-case ones, and "/" prints the date separator, here "-".
TEST(DateFormat, FormatsEveryCode)
{
  // Tuesday, 5 March 2024, 14:07:09.045
  ExpectFormats(EncodeDateTime(2024, 3, 5, 14, 7, 9, 45), {
      {u"d", u"5"},
      {u"dd", u"05"},
      {u"ddd", u"Tue"},
      {u"dddd", u"Tuesday"},
      {u"ddddd", u"2024-03-05"},
      {u"dddddd", u"Tuesday, March 5, 2024"},
      {u"m", u"3"},
      {u"mm", u"03"},
      {u"mmm", u"Mar"},
      {u"mmmm", u"March"},
      {u"yy", u"24"},
      {u"yyyy", u"2024"},
      {u"h", u"14"},
      {u"hh", u"14"},
      {u"n", u"7"},
      {u"nn", u"07"},
      {u"s", u"9"},
      {u"ss", u"09"},
      {u"z", u"45"},
      {u"zzz", u"045"},
      {u"t", u"14:07"},
      {u"tt", u"14:07:09"},
      {u"c", u"2024-03-05 14:07:09"},
      {u"", u"2024-03-05 14:07:09"},
      {u"mm/dd/yyyy", u"03-05-2024"},
      {u"YYYY-MM-DD", u"2024-03-05"},
      {u"ddd mmm dd hh:nn:ss yyyy", u"Tue Mar 05 14:07:09 2024"},
  });
}

// In "yyyymmddhhmmss" the first "mm" follows the year and gives month 03, the second follows the
// hour and gives minute 07.
TEST(DateFormat, MonthCodeRightAfterAnHourMeansMinutes)
{
  ExpectFormats(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), {
      {u"hh:mm", u"14:07"},
      {u"h:m", u"14:7"},
      {u"hhmm", u"1407"},
      {u"yyyymmddhhmmss", u"20240305140709"},
      {u"hh'h'mm", u"14h07"},    // a literal between keeps the hour as the last code
      {u"hh dd mm", u"14 05 03"},  // another code between: the month again
      {u"h mmm", u"14 Mar"},     // names are always months
  });
}

// An hour code depends on what comes later: 14 prints as 02 if an am/pm code follows it, otherwise
// as 14.
TEST(DateFormat, TwelveHourClockAndAmPmTexts)
{
  ExpectFormats(EncodeDateTime(2024, 3, 5, 14, 7, 0, 0), {
      {u"hh:nn am/pm", u"02:07 pm"},
      {u"h AM/PM", u"2 PM"},
      {u"h Am/Pm", u"2 Pm"},
      {u"h a/p", u"2 p"},
      {u"h A/P", u"2 P"},
      {u"h ampm", u"2 PM"},
      {u"hh am/pm hh", u"02 pm 14"},    // only an hour before the am/pm code uses 12 hours
      {u"hh 'am/pm'", u"14 am/pm"},     // quoted: no code
  });
  // On the 12-hour clock the hour after midnight is 12 am, not 0; noon below is 12 pm.
  ExpectFormats(EncodeDateTime(2024, 3, 5, 0, 30, 0, 0), {{u"h:nn am/pm", u"12:30 am"}, {u"hh", u"00"}});
  ExpectFormats(EncodeDateTime(2024, 3, 5, 12, 30, 0, 0), {{u"h:nn a/p", u"12:30 p"}, {u"h ampm", u"12 PM"}});
}

// A doubled quote is no escape: 'it''s' reads as two adjoining literals and gives "its".
TEST(DateFormat, LiteralsAndOtherCharacters)
{
  ExpectFormats(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), {
      {u"'yyyy' \"mm\" yyyy", u"yyyy mm 2024"},
      {u"yyyy-mm-dd'T'hh:nn:ss", u"2024-03-05T14:07:09"},
      {u"x#_,.", u"x#_,."},
      {u"'it''s'", u"its"},
      {u"yyyy 'open", u"2024 open"},  // an unclosed literal runs to the end
      {u"\"a'b\"", u"a'b"},
  });
}

TEST(DateFormat, CombinedFormatLeavesOutMidnightAndKeepsDayZero)
{
  ExpectFormats(EncodeDate(2024, 3, 5), {{u"c", u"2024-03-05"}});
  // 0.5 is noon on day zero, and "c" still prints that date.
  ExpectFormats(0.5, {{u"c", u"1899-12-30 12:00:00"}, {u"ddd", u"Sat"}});
  ExpectFormats(EncodeDateTime(1, 1, 1, 0, 0, 0, 0), {{u"yyyy yy", u"0001 01"}});
}
