/*
 * Reads vCalendar and iCalendar text into a calendar's events and time zone, and writes the events
 * back as text. A stream is decoded and cut into lines, which TCalendarReader takes in order: its
 * state tells whether a line belongs to a time zone, to an event or to a text begun on the line
 * before. The version and the time zone therefore have to come before the events that depend on
 * them. Event times given in UTC or in a zone become local time; ICU is asked for the zone first,
 * and the zone described in the text serves where ICU does not know the name.
 */
#include "Converter/Mail/calendar/vCalendar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <unicode/timezone.h>

#include "Common/TextFileLines.h"
#include "Common/xHelpers.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

constexpr TDateTime kUnixEpoch = 25569.0;  // 1970-01-01 as a date-time

// A name's position is its enum value, or for categories its bit: HOLIDAY at position 3 is bit
// value 8. Reading searches these tables and writing indexes them, so the names must keep the
// order of their enums.
constexpr std::array<StringView, caVacation + 1> kCategoryNames = {
  u"APPOINTMENT", u"BUSINESS", u"EDUCATION", u"HOLIDAY",  u"MEETING",          u"MISCELLANEOUS",
  u"PERSONAL",    u"PHONE CALL", u"SICK DAY", u"SPECIAL OCCASION", u"TRAVEL", u"VACATION"};
constexpr std::array<StringView, esDelegated + 1> kStatusNames = {
  u"ACCEPTED", u"NEEDS ACTION", u"SENT", u"TENTATIVE", u"CONFIRMED", u"DECLINED", u"COMPLETED", u"DELEGATED"};
constexpr std::array<StringView, ecConfidential + 1> kClassNames = {u"PUBLIC", u"PRIVATE", u"CONFIDENTIAL"};

// The search goes on behind each match, so inserted text is not searched again. An empty "from" is
// not allowed: it would be found at the same place without end.
String ReplaceAll(StringView text, StringView from, StringView to)
{
  String out;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find(from, start)) != StringView::npos; start = pos + from.size())
    out.append(text.substr(start, pos - start)).append(to);
  return out.append(text.substr(start));
}

String UnescapeLine(StringView line)
{
  // "=3D" is decoded last. Done first, the text "=3D0A", which means a literal "=0A", would turn
  // into a line break.
  return ReplaceAll(ReplaceAll(ReplaceAll(line, u"=0D", u"\r"), u"=0A", u"\n"), u"=3D", u"=");
}

String EscapeText(StringView text)
{
  // "=" is encoded first; otherwise the "=" of a fresh "=0D" would be encoded once more.
  return ReplaceAll(ReplaceAll(ReplaceAll(text, u"=", u"=3D"), u"\r", u"=0D"), u"\n", u"=0A");
}

// The value after the first colon outside double quotes (a quoted parameter
// value may hold colons), trimmed; empty without a colon.
String ValueAfterColon(StringView line)
{
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // In DTSTART;TZID="GMT+01:00":20240305T140000 the colon within the quotes is passed over and
    // the value starts at 2024.
    if (line[i] == u'"') quoted = !quoted;
    if (line[i] == u':' && !quoted) return String(Trim(line.substr(i + 1)));
  }
  return {};
}

String WithoutSpaces(StringView line)
{
  String out;
  for (const char16_t c : line)
    if (c != u' ') out += c;
  return out;
}

// The line names the property: its name followed by parameters or the value.
bool IsProperty(StringView line, StringView name)
{
  // The character after the name must be there and be a delimiter, so a longer name that merely
  // begins with "URL" is not taken for URL.
  return line.starts_with(name) && line.size() > name.size() &&
         (line[name.size()] == u':' || line[name.size()] == u';');
}

// The TZID parameter of a property line (quoted or not); empty when none.
String TzidParameter(StringView line)
{
  const std::size_t pos = PosTextFrom(u";TZID=", line, 0);
  if (pos == String::npos) return {};
  // Skips the six characters of ";TZID=". A quoted value runs to the closing quote and may hold
  // ":" and ";", which end an unquoted one.
  StringView rest = line.substr(pos + 6);
  if (rest.starts_with(u'"')) {
    rest.remove_prefix(1);
    return String(rest.substr(0, rest.find(u'"')));
  }
  return String(rest.substr(0, rest.find_first_of(u":;")));
}

std::unique_ptr<icu::TimeZone> FindTimeZone(StringView tzid)
{
  const icu::UnicodeString id(tzid.data(), static_cast<int32_t>(tzid.size()));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  // For a name it does not know ICU returns its unknown zone, not null, hence the comparison.
  if (*zone != icu::TimeZone::getUnknown()) return zone;
  // Outlook writes Windows zone names ("W. Europe Standard Time").
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  icu::TimeZone::getIDForWindowsID(id, nullptr, canonical, status);
  // A name that is no Windows zone either leaves canonical empty without an error status, so both
  // are tested.
  if (U_FAILURE(status) || canonical.isEmpty()) return nullptr;
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(canonical));
}

// A wall-clock time of a named zone as local time; none for a zone ICU does not know.
std::optional<TDateTime> ZoneTimeToLocal(StringView tzid, TDateTime wall)
{
  const std::unique_ptr<icu::TimeZone> zone = FindTimeZone(tzid);
  if (!zone) return std::nullopt;
  std::int32_t raw = 0;
  std::int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The argument true says that the time is wall time, not UTC. Offsets come in milliseconds, raw
  // for standard time and dst for the daylight part; their sum is taken off the wall time. With
  // 3600000 in each, 14:00 is 12:00 UTC.
  zone->getOffset((wall - kUnixEpoch) * kMSecsPerDay, true, raw, dst, status);
  if (U_FAILURE(status)) return std::nullopt;
  return UtcToLocal(wall - (raw + dst) / kMSecsPerDay);
}

// The comparison is exact, so values of STATUS and CLASS are put in upper case before the call.
template <std::size_t N>
int IndexOf(const std::array<StringView, N>& names, StringView name, int fallback)
{
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<int>(i);
  return fallback;
}

// The character an iCalendar escape at text[pos] (a backslash) stands for,
// appended to out; pos is left on the escape's last character. An unknown
// escape stays as written.
void AppendUnescaped(StringView text, std::size_t& pos, String& out)
{
  const char16_t next = pos + 1 < text.size() ? text[pos + 1] : u'\0';
  switch (next) {
    case u'\\':
    case u';':
    case u',': out += next; break;
    // A line break, written as the model writes line breaks everywhere.
    case u'n':
    case u'N': out += u"\r\n"; break;
    // Only the backslash is written and pos stays on it, so the caller copies the next character
    // as plain text. A backslash at the end of the text, where next is 0, also comes here.
    default: out += u'\\'; return;
  }
  ++pos;
}

String UnescapeText(StringView text)
{
  String out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      AppendUnescaped(text, i, out);
    } else {
      out += text[i];
    }
  }
  return out;
}

// "1SU" (first Sunday), "-1SU" (last Sunday) of a month: the day, 0 when the text is not such a day.
int NthWeekdayOfMonth(int year, int month, StringView byDay)
{
  static constexpr std::array<StringView, 7> kDays = {u"SU", u"MO", u"TU", u"WE", u"TH", u"FR", u"SA"};
  // The length is tested first, since the last two characters are cut off as the weekday.
  if (byDay.size() < 2 || month < 1 || month > 12) return 0;
  const int weekday = IndexOf(kDays, byDay.substr(byDay.size() - 2), -1);  // 0 = Sunday
  const StringView ordinal = byDay.substr(0, byDay.size() - 2);
  // A weekday without a number counts as the first of the month.
  const int n = ordinal.empty() ? 1 : StrToIntDef(ordinal, 0);
  if (weekday < 0 || n == 0 || n < -5 || n > 5) return 0;
  const int days = DaysInMonth(year, month);
  if (n > 0) {
    const int firstWeekday = DecodeDateTime(EncodeDate(year, month, 1)).DayOfWeek - 1;
    // Steps from the 1st to the first such weekday, then on by whole weeks. "1SU" in March 2024:
    // the 1st is a Friday (5), so 1 + (0 - 5 + 7) % 7 = 3, the 3rd.
    const int day = 1 + (weekday - firstWeekday + 7) % 7 + 7 * (n - 1);
    return day <= days ? day : day - 7;  // a fifth that the month lacks is its last
  }
  const int lastWeekday = DecodeDateTime(EncodeDate(year, month, days)).DayOfWeek - 1;
  // The same, counted back from the last day. "-1SU" in October 2024: the 31st is a Thursday (4),
  // so 31 - (4 - 0 + 7) % 7 = 27. A fifth from the end that the month lacks becomes its first.
  const int day = days - (lastWeekday - weekday + 7) % 7 + 7 * (n + 1);
  return day >= 1 ? day : day + 7;
}

// The value of one part ("BYMONTH") of a recurrence rule; empty when absent.
String RulePart(StringView rule, StringView name)
{
  std::size_t start = 0;
  while (start <= rule.size()) {
    std::size_t end = rule.find(u';', start);
    if (end == StringView::npos) end = rule.size();
    const StringView part = rule.substr(start, end - start);
    // The length test guards the character read after it. Requiring "=" right behind the name
    // keeps BYMONTH from matching "BYMONTHDAY=1".
    if (part.size() > name.size() && part[name.size()] == u'=' && SameTextAscii(part.substr(0, name.size()), name))
      return String(part.substr(name.size() + 1));
    start = end + 1;
  }
  return {};
}

// When an offset of a zone starts in a year, as wall time: on the day its
// yearly rule names, else on the month and day of its DTSTART; at DTSTART's time.
TDateTime OnsetInYear(const TvTimeZoneOffset& offset, int year)
{
  const TDateParts start = DecodeDateTime(offset.DTStart);
  int month = start.Month;
  int day = start.Day;
  const String byMonth = RulePart(offset.Recurrency, u"BYMONTH");
  const String byDay = RulePart(offset.Recurrency, u"BYDAY");
  // Both parts are needed to name a day; with one alone the month and day of DTSTART stand. For
  // 2024, "BYMONTH=3;BYDAY=-1SU" with a DTSTART at 02:00 gives 31 March, 02:00.
  if (!byMonth.empty() && !byDay.empty()) {
    month = StrToIntDef(byMonth, 0);
    day = NthWeekdayOfMonth(year, month, byDay);
  }
  TDateTime date = 0;
  // The day is cut to the length of the month, so 29 February becomes the 28th in a common year. A
  // month out of range or a day of 0 fails to encode, and the result 0 says that there is no
  // onset.
  if (!TryEncodeDate(year, month, std::min(day, month >= 1 && month <= 12 ? DaysInMonth(year, month) : 0), date))
    return 0;
  return date + (offset.DTStart - std::floor(offset.DTStart));
}

// The offset east of UTC, in minutes, that a zone described in the text has at a wall-clock time.
int DescribedZoneOffset(const TvTimeZone& zone, TDateTime wall)
{
  // A zone with only one of its two blocks described has that block's offset all year.
  if (zone.Daylight.DTStart == 0 && zone.Daylight.Recurrency.empty()) return zone.Standard.OffsetTo;
  if (zone.Standard.DTStart == 0 && zone.Standard.Recurrency.empty()) return zone.Daylight.OffsetTo;
  const int year = DecodeDateTime(wall).Year;
  const TDateTime daylight = OnsetInYear(zone.Daylight, year);
  const TDateTime standard = OnsetInYear(zone.Standard, year);
  if (daylight == 0 || standard == 0) return zone.Standard.OffsetTo;
  // Northern zones keep daylight time inside the year, southern ones across its turn.
  const bool inDaylight =
    daylight < standard ? wall >= daylight && wall < standard : wall >= daylight || wall < standard;
  // Example for the southern case: with standard time from 7 April and daylight time from 6
  // October, 15 January lies before the first and so is in daylight time.
  return inDaylight ? zone.Daylight.OffsetTo : zone.Standard.OffsetTo;
}

// DTSTART or DTEND of an event: UTC and zoned times become local; dates and floating times stay.
TDateTime ReadEventTime(StringView line, const TvTimeZone& described)
{
  const String value = ValueAfterColon(line);
  const TDateTime time = ParseCalDateTime(value);
  // An unreadable time (0) and a date without "T" must not be shifted; moving a plain date by
  // hours could change its day.
  if (time == 0 || value.find(u'T') == String::npos) return time;
  if (value.ends_with(u'Z')) return UtcToLocal(time);
  const String tzid = TzidParameter(line);
  if (tzid.empty()) return time;
  if (const std::optional<TDateTime> local = ZoneTimeToLocal(tzid, time)) return *local;
  // The described zone counts only for times that name it; a time in a zone known neither to ICU
  // nor here stays as written.
  if (tzid != described.ID) return time;
  // The offset is in minutes and a day has 1440 of them: 14:00 at an offset of 120 is 12:00 UTC,
  // which then becomes local.
  return UtcToLocal(time - DescribedZoneOffset(described, time) / (kSecsPerDay / 60));
}

// Items cut at ";" (vCalendar) and, with escapes, also at "," (iCalendar);
// an empty last item is left out.
void ReadResources(StringView value, bool escapes, TStringList& resources)
{
  String item;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    // Tested before the separators, so an escaped comma stays in its item: "A\,B,C" gives "A,B"
    // and "C".
    if (escapes && c == u'\\') {
      AppendUnescaped(value, i, item);
    } else if (c == u';' || (escapes && c == u',')) {
      resources.push_back(std::move(item));
      // A moved-from string has no certain content, so it is emptied for the next item.
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) resources.push_back(std::move(item));
}

// Reads calendar lines into the calendar's events and time zone.
class TCalendarReader {
public:
  explicit TCalendarReader(TvCalendar& calendar) : FCal(calendar) {}

  void ReadLine(const String& line)
  {
    const bool folded = line.starts_with(u' ') || line.starts_with(u'\t');
    // Tested before anything else, so that continued text which looks like a property or a BEGIN
    // line is not read as one.
    if (folded || FSoftBreak) {
      ReadContinuation(line);
      return;
    }
    // Blanks are dropped to recognise block lines and the version; other values are read from the
    // line as it stands.
    const String compact = WithoutSpaces(line);
    if (compact.starts_with(u"BEGIN:VTIMEZONE")) {
      FInTimeZone = true;
    } else if (FInTimeZone) {
      ReadTimeZoneLine(compact, UnescapeLine(line));
    } else if (compact.starts_with(u"BEGIN:VEVENT")) {
      // The event gets a copy of the zone read so far. Growing the vector may move its events, so
      // FEvent is taken anew from back().
      FCal.vEvents.emplace_back().vTimeZone = FCal.vTimeZone;
      FEvent = &FCal.vEvents.back();
      FLast = lpNone;
    } else if (compact.starts_with(u"END:VEVENT")) {
      FEvent = nullptr;
    } else if (FEvent) {
      ReadEventLine(line);
    } else if (IsProperty(compact, u"VERSION")) {
      // Decides whether backslash escapes are undone in the texts that follow; values read earlier
      // are not revisited.
      FEscapes = ValueAfterColon(compact) != u"1.0";
    }
  }

private:
  // The property a continuation line would extend; only summary and description texts are
  // continued.
  enum TLastProperty { lpNone, lpSummary, lpDescription, lpOther };

  // A text value as meant: iCalendar escapes undone.
  String Text(StringView value) const { return FEscapes ? UnescapeText(value) : String(value); }

  // A SUMMARY or DESCRIPTION line: "=" at its end continues it on the next line.
  String TextValue(StringView line, bool continuation)
  {
    // A literal "=" is encoded as "=3D", so a bare one at the end can only mean that the text goes
    // on. It is removed before decoding, and each continued line sets the flag again for the next.
    FSoftBreak = line.ends_with(u'=');
    if (FSoftBreak) line.remove_suffix(1);
    // Decoded after trimming, so that encoded line breaks at the ends stay.
    return Text(UnescapeLine(continuation ? String(Trim(line)) : ValueAfterColon(line)));
  }

  void ReadContinuation(const String& line)
  {
    // Cleared before the early return: otherwise a dropped continuation would make the line after
    // it a continuation too.
    FSoftBreak = false;
    if (!FEvent || (FLast != lpSummary && FLast != lpDescription)) return;
    const String text = TextValue(line, true);
    if (FLast == lpSummary) {
      FEvent->Summary.append(u" ").append(text);
    } else {
      // An item is there to extend: FLast is lpDescription only after one was added to this event,
      // and BEGIN:VEVENT resets it.
      FEvent->Description.back() += text;
    }
  }

  void ReadTimeZoneLine(const String& compact, const String& line)
  {
    if (compact.starts_with(u"END:VTIMEZONE")) {
      // All three flags are cleared, so a block left open does not reach into the next zone.
      FInTimeZone = FInStandard = FInDaylight = false;
      return;
    }
    if (compact.starts_with(u"BEGIN:STANDARD")) FInStandard = true;
    if (compact.starts_with(u"END:STANDARD")) FInStandard = false;
    if (compact.starts_with(u"BEGIN:DAYLIGHT")) FInDaylight = true;
    if (compact.starts_with(u"END:DAYLIGHT")) FInDaylight = false;
    TvTimeZone& zone = FCal.vTimeZone;
    if (IsProperty(line, u"TZID")) zone.ID = ValueAfterColon(line);
    if (IsProperty(line, u"TZURL")) zone.URL = ValueAfterColon(line);
    // One set of tests serves both blocks; outside them neither offset is changed.
    for (const auto& [active, offset] : {std::pair{FInStandard, &zone.Standard}, std::pair{FInDaylight, &zone.Daylight}}) {
      if (!active) continue;
      if (IsProperty(line, u"DTSTART")) offset->DTStart = ParseCalDateTime(ValueAfterColon(line));
      // A malformed offset is ignored: the block keeps what it had.
      if (IsProperty(line, u"TZOFFSETFROM"))
        offset->OffsetFrom = ParseUtcOffset(ValueAfterColon(line)).value_or(offset->OffsetFrom);
      if (IsProperty(line, u"TZOFFSETTO"))
        offset->OffsetTo = ParseUtcOffset(ValueAfterColon(line)).value_or(offset->OffsetTo);
      if (IsProperty(line, u"TZNAME")) offset->Name = Text(ValueAfterColon(line));
      if (IsProperty(line, u"RRULE")) offset->Recurrency = ValueAfterColon(line);
    }
  }

  void ReadEventLine(const String& raw)
  {
    TvEvent& event = *FEvent;
    // SUMMARY and DESCRIPTION are handled on the raw line, because TextValue must see the "=" at
    // its end before the escapes are undone. The other properties use the decoded line below.
    if (IsProperty(raw, u"SUMMARY")) {
      event.Summary = TextValue(raw, false);
      FLast = lpSummary;
      return;
    }
    if (IsProperty(raw, u"DESCRIPTION")) {
      event.Description.push_back(TextValue(raw, false));
      FLast = lpDescription;
      return;
    }
    const String line = UnescapeLine(raw);
    const String value = ValueAfterColon(line);
    if (IsProperty(line, u"DTSTART")) {
      event.DTStart = ReadEventTime(line, FCal.vTimeZone);
    } else if (IsProperty(line, u"DTEND")) {
      event.DTEnd = ReadEventTime(line, FCal.vTimeZone);
    } else if (IsProperty(line, u"STATUS")) {
      // An unknown status is read as NEEDS ACTION, and an unknown class below as PUBLIC.
      const int status = IndexOf(kStatusNames, AsciiUpper(value), esNeedsAction);
      event.Status = static_cast<TvEventStatus>(status);
    } else if (IsProperty(line, u"PRIORITY")) {
      event.Priority = StrToIntDef(value, 0);
    } else if (IsProperty(line, u"TRANSP")) {
      const int transp = StrToIntDef(value, 0);
      event.Transp = transp == 0 ? etFree : transp == 1 ? etNotFree : etOther;
    } else if (IsProperty(line, u"URL")) {
      event.URL = value;
    } else if (IsProperty(line, u"UID")) {
      event.UID = value;
    } else if (IsProperty(line, u"LOCATION")) {
      event.Location = Text(value);
    } else if (IsProperty(line, u"CLASS")) {
      event.Classification = static_cast<TvEventClass>(IndexOf(kClassNames, AsciiUpper(value), ecPublic));
    } else if (IsProperty(line, u"CATEGORIES")) {
      const String upper = AsciiUpper(Text(value));
      // Names are looked for anywhere in the value, so the separator does not matter and several
      // bits may be set: "Meeting,Travel" sets 16 and 1024.
      for (std::size_t i = 0; i < kCategoryNames.size(); ++i)
        if (upper.find(kCategoryNames[i]) != String::npos) event.Categories |= static_cast<TvEventCategories>(1u << i);
    } else if (IsProperty(line, u"RESOURCES")) {
      ReadResources(value, FEscapes, event.Resources);
    } else if (IsProperty(line, u"RRULE")) {
      event.Recurrency = value;
    } else {
      return;  // not an event property: the last one read stays the last
    }
    FLast = lpOther;
  }

  TvCalendar& FCal;
  TvEvent* FEvent = nullptr;
  TLastProperty FLast = lpNone;
  bool FSoftBreak = false;
  bool FEscapes = true;  // until "VERSION:1.0" says vCalendar
  bool FInTimeZone = false;
  bool FInStandard = false;
  bool FInDaylight = false;
};

void WriteLine(String& text, StringView line)
{
  text.append(line).append(u"\r\n");
}

// Writes one event in the form ReadEventLine understands. Times carry neither "Z" nor a zone, so
// they are read back as floating times and stay unshifted.
void WriteEvent(String& text, const TvEvent& event)
{
  WriteLine(text, u"BEGIN:VEVENT");
  WriteLine(text, u"DTSTART:" + FormatCalDateTime(event.DTStart));
  WriteLine(text, u"DTEND:" + FormatCalDateTime(event.DTEnd));
  WriteLine(text, u"PRIORITY:" + IntToStr(event.Priority));
  WriteLine(text, u"STATUS:" + String(kStatusNames[event.Status]));
  WriteLine(text, u"CLASS:" + String(kClassNames[event.Classification]));
  WriteLine(text, u"SUMMARY:" + EscapeText(event.Summary));
  WriteLine(text, u"TRANSP:" + IntToStr(event.Transp));
  // These properties are written only when they have a value.
  for (const auto& [name, value] : {std::pair<StringView, const String*>{u"UID:", &event.UID},
                                    {u"URL:", &event.URL},
                                    {u"LOCATION:", &event.Location},
                                    {u"RRULE:", &event.Recurrency}}) {
    if (!value->empty()) WriteLine(text, String(name) + *value);
  }
  if (!event.AlarmMessage.empty() && event.AlarmTime != 0)
    WriteLine(text, u"DALARM:" + FormatCalDateTime(event.AlarmTime) + u";PT5M;2;" + EscapeText(event.AlarmMessage));
  if (event.Categories != 0) {
    String names;
    for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
      if ((event.Categories & (1u << i)) == 0) continue;
      if (!names.empty()) names += u';';
      names += kCategoryNames[i];
    }
    WriteLine(text, u"CATEGORIES:" + names);
  }
  if (!event.Resources.empty()) {
    String joined;
    for (const String& resource : event.Resources) joined.append(joined.empty() ? u"" : u";").append(resource);
    WriteLine(text, u"RESOURCES:" + joined);
  }
  for (std::size_t i = 0; i < event.Description.size(); ++i) {
    // Each item but the last ends with an encoded line break and a soft break, and the next starts
    // with a blank. Items "a" and "b" give "a=0D=0A=" after the header and then " b", which the
    // reader joins into one item holding "a", CR LF and "b".
    const String line = (i == 0 ? u"DESCRIPTION;ENCODING=QUOTED-PRINTABLE:" : u" ") + EscapeText(event.Description[i]);
    WriteLine(text, i + 1 < event.Description.size() ? line + u"=0D=0A=" : line);
  }
  WriteLine(text, u"END:VEVENT");
}

}  // namespace

TDateTime ParseCalDateTime(StringView text)
{
  // Gives 0 when a digit is missing or wrong. In the date that makes the month or day invalid; in
  // the time it makes a plain date midnight.
  auto number = [&](std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
      if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return 0;
      value = value * 10 + (text[i] - u'0');
    }
    return value;
  };
  TDateTime date = 0;
  TDateTime time = 0;
  // Fields are read at fixed places, with the time behind the separator at position 8:
  // "20240305T143000" gives 45356 for the day plus 14.5 / 24. A date or time that cannot be
  // encoded gives 0, which callers take as no time.
  if (!TryEncodeDate(number(0, 4), number(4, 2), number(6, 2), date) ||
      !TryEncodeTime(number(9, 2), number(11, 2), number(13, 2), 0, time))
    return 0;
  return date + time;
}

// The inverse of ParseCalDateTime; anything below a second is not written.
String FormatCalDateTime(TDateTime value)
{
  const TDateParts parts = DecodeDateTime(value);
  return IntToStr(parts.Year) + IntToStrZeroPad(parts.Month, 2) + IntToStrZeroPad(parts.Day, 2) + u"T" +
         IntToStrZeroPad(parts.Hour, 2) + IntToStrZeroPad(parts.Minute, 2) + IntToStrZeroPad(parts.Second, 2);
}

std::optional<int> ParseUtcOffset(StringView text)
{
  const bool negative = text.starts_with(u'-');
  if (negative || text.starts_with(u'+')) text.remove_prefix(1);
  if (text.size() != 4 && text.size() != 6) return std::nullopt;
  for (const char16_t c : text)
    if (c < u'0' || c > u'9') return std::nullopt;
  // "-0530" gives 5 * 60 + 30 = 330 and so -330. In the six-digit form the seconds are checked as
  // digits but dropped, so "+013045" gives 90.
  const int minutes = ((text[0] - u'0') * 10 + (text[1] - u'0')) * 60 + (text[2] - u'0') * 10 + (text[3] - u'0');
  return negative ? -minutes : minutes;
}

void TvCalendar::LoadFromStream(TStream& stream)
{
  vEvents.clear();
  InsertFromStream(stream);
}

void TvCalendar::InsertFromStream(TStream& stream)
{
  // Events are added to those already there. Each call has a reader of its own, so an open event
  // or a version does not carry over from an earlier stream.
  TCalendarReader reader(*this);
  for (const String& line : SplitLines(DecodeTextFile(stream.ReadRest()))) reader.ReadLine(line);
}

void TvCalendar::SaveToStream(TStream& stream) const
{
  String text;
  WriteLine(text, u"BEGIN:VCALENDAR");
  if (!ProdID.empty()) WriteLine(text, u"PRODID:" + ProdID);
  if (!TimeZone.empty()) WriteLine(text, u"TZ:" + TimeZone);
  WriteLine(text, vCalendarVersion == vv1 ? u"VERSION:1.0" : u"VERSION:2.0");
  for (const TvEvent& event : vEvents) WriteEvent(text, event);
  WriteLine(text, u"END:VCALENDAR");
  // The text is complete before the stream is emptied; emptying it first leaves no rest of longer,
  // older content behind the new text.
  stream.SetSize(0);
  stream.SetPosition(0);
  stream.WriteBytes(StringToUtf8(text));
}

}  // namespace qvx
