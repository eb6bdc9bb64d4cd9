/*
 * Checks the calendar reader and writer by passing text through memory streams in both directions.
 * Read parses text into a new TvCalendar whose events and time zone the tests inspect, and Written
 * turns a calendar into text for an exact comparison. Times given in UTC or in a known zone are
 * expected in local time, so the expected values go through UtcToLocal and hold in whatever zone
 * the machine runs. Malformed dates and offsets must yield a default and leave the rest of the
 * calendar readable.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Mail/calendar/vCalendar.h"

namespace qvx {
namespace {

// The VCALENDAR wrapper is optional: a bare VEVENT also yields an event, which the encoding test
// uses.
TvCalendar Read(const RawByteString& text)
{
  TvCalendar calendar;
  TMemoryStream stream(text);
  calendar.LoadFromStream(stream);
  return calendar;
}

RawByteString Written(const TvCalendar& calendar)
{
  // The stream is not empty at the start, so a save that appended to the old content would fail
  // the exact comparisons.
  TMemoryStream stream("old content that is longer than the calendar text written over it ...............");
  calendar.SaveToStream(stream);
  return stream.Data();
}

TEST(vCalendar, ReadsEventTimes)
{
  const TDateTime wall = EncodeDateTime(2024, 3, 5, 9, 30, 0, 0);
  // A time without a zone, or with one that cannot be found, keeps its clock reading; the others
  // are converted to local time. TDateTime counts days, so an hour is 1.0 / 24: 09:30 in Berlin is
  // 08:30 UTC in March, and 07:30 UTC in July. An impossible date such as month 13 gives 0, and
  // the event is still kept.
  struct Case {
    const char* line;
    TDateTime expected;
  } cases[] = {
    {"DTSTART:20240305T093000", wall},
    {"DTSTART;VALUE=DATE:20240305", EncodeDate(2024, 3, 5)},
    {"DTSTART:20240305T093000Z", UtcToLocal(wall)},
    // Berlin is one hour ahead of UTC in March, two in July.
    {"DTSTART;TZID=\"Europe/Berlin\":20240305T093000", UtcToLocal(wall - 1.0 / 24)},
    {"DTSTART;TZID=Europe/Berlin:20240705T093000", UtcToLocal(EncodeDateTime(2024, 7, 5, 7, 30, 0, 0))},
    {"DTSTART;TZID=W. Europe Standard Time:20240305T093000", UtcToLocal(wall - 1.0 / 24)},
    {"DTSTART;TZID=Nowhere/Special:20240305T093000", wall},
    {"DTSTART:20241305T093000", 0},
    {"DTSTART:garbage", 0},
  };
  for (const Case& c : cases) {
    const TvCalendar calendar =
      Read(RawByteString("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n") + c.line + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(calendar.vEvents.size(), 1u) << c.line;
    // Subtracting 1.0 / 24 is not exact in floating point, so a difference of 1e-7 days, under 9
    // milliseconds, is allowed.
    EXPECT_NEAR(calendar.vEvents[0].DTStart, c.expected, 1e-7) << c.line;
  }
}

TEST(vCalendar, ReadsEventPropertiesAndTheTimeZone)
{
  const TvCalendar calendar = Read(
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
    "END:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:-0330\r\nEND:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\n"
    "SUMMARY;LANGUAGE=en:Planning\r\n"
    " meeting\r\n"
    "X-UNKNOWN:skipped\r\n"
    " still the summary\r\n"
    "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:first=0D=0A=\r\n"
    "second=3Dthird\r\n"
    "LOCATION:Room \"A\": 5\r\n"
    "STATUS:tentative\r\n"
    "PRIORITY:3\r\n"
    "TRANSP:OPAQUE\r\n"
    "CLASS:private\r\n"
    "CATEGORIES:MEETING,phone call\r\n"
    "RESOURCES:beamer;;chairs;\r\n"
    "RRULE:FREQ=WEEKLY\r\n"
    "UID:uid-1\r\n"
    " folded uid tail\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nSTATUS:NEEDS-ACTION\r\nTRANSP:1\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n");
  EXPECT_EQ(calendar.vTimeZone.ID, u"Europe/Berlin");
  // Offsets are held in minutes: +0200 is 120, and -0330 is -(3 * 60 + 30) = -210, with the sign
  // applied to the minutes as well.
  EXPECT_EQ(calendar.vTimeZone.Standard.OffsetFrom, 120);
  EXPECT_EQ(calendar.vTimeZone.Standard.OffsetTo, 60);
  EXPECT_EQ(calendar.vTimeZone.Standard.Name, u"CET");
  EXPECT_DOUBLE_EQ(calendar.vTimeZone.Standard.DTStart, EncodeDateTime(1970, 10, 25, 3, 0, 0, 0));
  EXPECT_EQ(calendar.vTimeZone.Daylight.OffsetTo, -210);

  ASSERT_EQ(calendar.vEvents.size(), 2u);
  const TvEvent& event = calendar.vEvents[0];
  // The event carries the zone too, which was read before the event began.
  EXPECT_EQ(event.vTimeZone.ID, u"Europe/Berlin");
  // The blank that opens a folded line stays in the text, so "Planning" and " meeting" join with
  // one space.
  EXPECT_EQ(event.Summary, u"Planning meeting still the summary");
  // =0D=0A decodes to a line break and =3D to an equals sign, while the lone = at the line end
  // only joins the next line. The result is one list entry with a break inside it, not two
  // entries.
  EXPECT_EQ(event.Description, (TStringList{u"first\r\nsecond=third"}));
  EXPECT_EQ(event.Location, u"Room \"A\": 5");
  EXPECT_EQ(event.Status, esTentative);
  EXPECT_EQ(event.Priority, 3);
  EXPECT_EQ(event.Transp, etFree);
  EXPECT_EQ(event.Classification, ecPrivate);
  // Categories form a bit set with one bit for each enum value, and names match whatever their
  // case.
  EXPECT_EQ(event.Categories, (1u << caMeeting) | (1u << caPhonecall));
  // The empty entry between two semicolons is kept, but a semicolon at the end adds none.
  EXPECT_EQ(event.Resources, (TStringList{u"beamer", u"", u"chairs"}));
  EXPECT_EQ(event.Recurrency, u"FREQ=WEEKLY");
  EXPECT_EQ(event.UID, u"uid-1");
  // The reader takes the hyphenated spelling, while the writer puts a blank there for a version
  // 1.0 calendar.
  EXPECT_EQ(calendar.vEvents[1].Status, esNeedsAction);
  EXPECT_EQ(calendar.vEvents[1].Transp, etNotFree);
}

TEST(vCalendar, UndoesTextEscapesOfICalendar)
{
  // The same event is read under both versions, so the VERSION line alone decides how its
  // backslashes and commas are taken.
  const RawByteString event =
    "BEGIN:VEVENT\r\n"
    "SUMMARY:Plan\\, review\\; sign\\\\off\r\n"
    "DESCRIPTION:Line one\\nLine two\\NLine three \\x kept\r\n"
    "LOCATION:Room 5\\, floor 2\r\n"
    "CATEGORIES:PHONE CALL\\,MEETING\r\n"
    "RESOURCES:beamer\\, large,chairs;table\r\n"
    "END:VEVENT\r\n";
  const TvCalendar ical = Read("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + event + "END:VCALENDAR\r\n");
  ASSERT_EQ(ical.vEvents.size(), 1u);
  EXPECT_EQ(ical.vEvents[0].Summary, u"Plan, review; sign\\off");
  // Both \n and \N become CR LF; an unknown escape such as \x keeps its backslash.
  EXPECT_EQ(ical.vEvents[0].Description, (TStringList{u"Line one\r\nLine two\r\nLine three \\x kept"}));
  EXPECT_EQ(ical.vEvents[0].Location, u"Room 5, floor 2");
  EXPECT_EQ(ical.vEvents[0].Categories, (1u << caMeeting) | (1u << caPhonecall));
  // Under 2.0 a comma separates entries as a semicolon does, unless it is escaped, which gives
  // three entries. Under 1.0 only the semicolon separates, so the same line gives two.
  EXPECT_EQ(ical.vEvents[0].Resources, (TStringList{u"beamer, large", u"chairs", u"table"}));

  // vCalendar 1.0 has no such escapes: its text stays as written.
  const TvCalendar vcal = Read("BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + event + "END:VCALENDAR\r\n");
  ASSERT_EQ(vcal.vEvents.size(), 1u);
  EXPECT_EQ(vcal.vEvents[0].Summary, u"Plan\\, review\\; sign\\\\off");
  EXPECT_EQ(vcal.vEvents[0].Resources, (TStringList{u"beamer\\, large,chairs", u"table"}));
}

// Outlook names zones by their offsets; only the file's own VTIMEZONE defines them.
TEST(vCalendar, ReadsTimesOfAZoneOnlyTheFileDefines)
{
  const RawByteString zone =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:GMT -0800 (Standard) / GMT -0700 (Daylight)\r\n"
    "BEGIN:STANDARD\r\nDTSTART:16011104T020000\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\n"
    "TZOFFSETFROM:-0700\r\nTZOFFSETTO:-0800\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:16010311T020000\r\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\n"
    "TZOFFSETFROM:-0800\r\nTZOFFSETTO:-0700\r\nEND:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n";
  const struct {
    const char* start;
    TDateTime utc;
  } cases[] = {
    // Standard time in winter, daylight time from the second Sunday of March
    // (10 March 2024) to the first Sunday of November (3 November 2024).
    {"20240115T090000", EncodeDateTime(2024, 1, 15, 17, 0, 0, 0)},
    {"20240309T090000", EncodeDateTime(2024, 3, 9, 17, 0, 0, 0)},
    {"20240311T090000", EncodeDateTime(2024, 3, 11, 16, 0, 0, 0)},
    {"20240705T093000", EncodeDateTime(2024, 7, 5, 16, 30, 0, 0)},
    {"20241104T090000", EncodeDateTime(2024, 11, 4, 17, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    // DTSTART quotes the zone name and DTEND leaves it bare. Both must match the TZID in full,
    // although it holds blanks, slashes and parentheses.
    const TvCalendar calendar =
      Read(zone + "BEGIN:VEVENT\r\nDTSTART;TZID=\"GMT -0800 (Standard) / GMT -0700 (Daylight)\":" + c.start +
           "\r\nDTEND;TZID=GMT -0800 (Standard) / GMT -0700 (Daylight):" + c.start + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(calendar.vEvents.size(), 1u) << c.start;
    // 09:00 on 9 March still lies at -0800 and is 17:00 UTC; on 11 March it lies at -0700 and is
    // 16:00 UTC.
    EXPECT_NEAR(calendar.vEvents[0].DTStart, UtcToLocal(c.utc), 1e-7) << c.start;
    EXPECT_NEAR(calendar.vEvents[0].DTEnd, UtcToLocal(c.utc), 1e-7) << c.start;
  }
  // A zone with one offset only.
  const TvCalendar fixed = Read(
    "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Custom Plus Five\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
    "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nDTSTART;TZID=Custom Plus Five:20240705T093000\r\n"
    "DTEND;TZID=Another Unknown:20240705T093000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  ASSERT_EQ(fixed.vEvents.size(), 1u);
  // Without a DAYLIGHT block the single offset holds in July too: 09:30 less five hours is 04:30
  // UTC.
  EXPECT_NEAR(fixed.vEvents[0].DTStart, UtcToLocal(EncodeDateTime(2024, 7, 5, 4, 30, 0, 0)), 1e-7);
  // A zone neither the database nor the file defines stays as written.
  EXPECT_NEAR(fixed.vEvents[0].DTEnd, EncodeDateTime(2024, 7, 5, 9, 30, 0, 0), 1e-7);
}

TEST(vCalendar, ReadsTextThatIsNotUtf8)
{
  // A lone byte E9 is not valid UTF-8, so the reader has to fall back to another decoding, in
  // which it is the accented letter.
  const TvCalendar calendar = Read("BEGIN:VEVENT\r\nSUMMARY:Caf\xE9\r\nEND:VEVENT\r\n");
  ASSERT_EQ(calendar.vEvents.size(), 1u);
  EXPECT_EQ(calendar.vEvents[0].Summary, u"Caf\u00e9");
  // The literal is split after the byte order mark because the B of BEGIN would otherwise be read
  // as one more hex digit of \xBF. The mark must not become part of the first line, and bare LF
  // line ends must work too.
  EXPECT_EQ(Read("\xEF\xBB\xBF" "BEGIN:VEVENT\nSUMMARY:Caf\xC3\xA9\nEND:VEVENT\n").vEvents[0].Summary, u"Caf\u00e9");
}

TEST(vCalendar, WritesDefaultsAndQuotedPrintableDescriptions)
{
  TvCalendar calendar;
  calendar.vEvents.emplace_back();
  // An unset time is 0, which is 30 December 1899, and is written as that date instead of being
  // left out. The empty summary is written as well, but an empty location, description, category
  // or resource list gets no line.
  EXPECT_EQ(Written(calendar),
            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n"
            "DTSTART:18991230T000000\r\nDTEND:18991230T000000\r\n"
            "PRIORITY:0\r\nSTATUS:NEEDS ACTION\r\nCLASS:PUBLIC\r\nSUMMARY:\r\nTRANSP:0\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n");

  // This reference points into the vector, so no event may be added to the calendar while it is in
  // use.
  TvEvent& event = calendar.vEvents[0];
  event.DTStart = EncodeDateTime(2024, 3, 5, 9, 30, 0, 0);
  event.DTEnd = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
  event.Summary = u"a=b\r\nc \u00e9";
  event.Description = {u"a", u"b=c"};
  event.Location = u"Room 5";
  event.Categories = (1u << caBusiness) | (1u << caVacation);
  event.Resources = {u"beamer", u"chairs"};
  event.AlarmMessage = u"Go";
  event.AlarmTime = EncodeDateTime(2024, 3, 5, 9, 25, 0, 0);
  event.Status = esConfirmed;
  event.Classification = ecConfidential;
  event.Transp = etOther;
  calendar.ProdID = u"Nestwick";
  calendar.vCalendarVersion = vv2;
  const RawByteString text = Written(calendar);
  EXPECT_EQ(text,
            "BEGIN:VCALENDAR\r\nPRODID:Nestwick\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
            "DTSTART:20240305T093000\r\nDTEND:20240305T100000\r\n"
            "PRIORITY:0\r\nSTATUS:CONFIRMED\r\nCLASS:CONFIDENTIAL\r\n"
            "SUMMARY:a=3Db=0D=0Ac \xC3\xA9\r\nTRANSP:2\r\nLOCATION:Room 5\r\n"
            "DALARM:20240305T092500;PT5M;2;Go\r\n"
            "CATEGORIES:BUSINESS;VACATION\r\nRESOURCES:beamer;chairs\r\n"
            "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=0D=0A=\r\n b=3Dc\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n");

  // What the writer writes, the reader reads back.
  const TvCalendar back = Read(text);
  ASSERT_EQ(back.vEvents.size(), 1u);
  EXPECT_EQ(back.vEvents[0].Summary, event.Summary);
  // The two entries were joined by a line break on writing and come back as one entry, so the
  // comparison is with that text and not with event.Description.
  EXPECT_EQ(back.vEvents[0].Description, (TStringList{u"a\r\nb=c"}));
  // Times are written without a zone and therefore read back unchanged, with no conversion to
  // local time.
  EXPECT_DOUBLE_EQ(back.vEvents[0].DTEnd, event.DTEnd);
  EXPECT_EQ(back.vEvents[0].Categories, event.Categories);
}

TEST(vCalendar, DateAndOffsetTexts)
{
  EXPECT_EQ(FormatCalDateTime(EncodeDateTime(2024, 3, 5, 9, 30, 0, 0)), u"20240305T093000");
  EXPECT_DOUBLE_EQ(ParseCalDateTime(u"20240305T0930"), EncodeDateTime(2024, 3, 5, 9, 30, 0, 0));
  // Hour 25 makes the whole result 0; the valid date in front is not kept.
  EXPECT_EQ(ParseCalDateTime(u"20240305T256000"), 0);
  EXPECT_EQ(ParseUtcOffset(u"+0100"), 60);
  EXPECT_EQ(ParseUtcOffset(u"-0330"), -210);
  // The sign may be missing and then counts as plus: 5 * 60 + 45 = 345. Seconds, as in the next
  // case, are accepted but dropped.
  EXPECT_EQ(ParseUtcOffset(u"0545"), 345);
  EXPECT_EQ(ParseUtcOffset(u"+013015"), 90);
  // These give nullopt and not 0, because 0 is a valid offset. They cover a sign alone, digit
  // counts other than four or six, and characters that are not digits.
  for (const StringView bad : {u"", u"+", u"-", u"+1", u"-7", u"+100", u"+1a00", u"+01000", u"+0100Z"})
    EXPECT_EQ(ParseUtcOffset(bad), std::nullopt) << StringToUtf8(bad);
}

// A malformed offset is ignored for its block; the rest of the calendar reads.
TEST(vCalendar, MalformedZoneOffsetsAreIgnored)
{
  for (const char* bad : {"", "+", "-", "+1", "-7", "1"}) {
    for (const char* block : {"STANDARD", "DAYLIGHT"}) {
      // OffsetFrom gets a good value first and the bad one afterwards, so 120 shows that a
      // malformed line leaves the earlier value alone. OffsetTo sees only the bad value and keeps
      // its default of 0.
      const std::string blockLines = std::string("BEGIN:") + block + "\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:" + bad +
                                     "\r\nTZOFFSETFROM:" + bad + "\r\nEND:" + block + "\r\n";
      const TvCalendar calendar = Read("BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Z\r\n" + blockLines +
                                       "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nSUMMARY:kept\r\nEND:VEVENT\r\n"
                                       "END:VCALENDAR\r\n");
      const TvTimeZoneOffset& offset =
        std::string(block) == "STANDARD" ? calendar.vTimeZone.Standard : calendar.vTimeZone.Daylight;
      EXPECT_EQ(offset.OffsetFrom, 120) << block << " " << bad;
      EXPECT_EQ(offset.OffsetTo, 0) << block << " " << bad;
      // The event follows the broken block, so finding it shows that reading went on past the bad
      // lines.
      ASSERT_EQ(calendar.vEvents.size(), 1u) << block << " " << bad;
      EXPECT_EQ(calendar.vEvents[0].Summary, u"kept");
    }
  }
}

}  // namespace
}  // namespace qvx
