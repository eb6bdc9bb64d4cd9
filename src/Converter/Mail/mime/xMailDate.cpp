/*
 * Turns the date text of a message into a local date-time and writes one back in mail form.
 * Reading cuts the text at separators and offers each token to the classifiers in a fixed order:
 * day, month, time, year and last zone, so the parts may come in nearly any order. The classifiers
 * share lookup tables that are built on first use and constant afterwards. Once the tokens are
 * used up, the collected parts are checked together, and an incomplete or impossible date gives a
 * result of zeros.
 */
#include "Converter/Mail/mime/xMailDate.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "Common/xHash.h"
#include "Common/xRegEx.h"
#include "Common/xStrUtils.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

struct TZone {
  const char16_t* Name;
  // Has to be in the five-character form OffsetFromText reads; other text would count as zone 0.
  const char16_t* Offset;
};

// The size must match the list: with fewer entries the rest would hold null names, which the
// TDateTables constructor passes to Add. An abbreviation used in several regions has one meaning
// here, such as IST for +0100 and CST for -0600.
constexpr std::array<TZone, 84> kZones{{
  {u"A", u"+0100"},     {u"ACDT", u"+1030"}, {u"ACST", u"+0930"}, {u"ADT", u"-0300"},  {u"AEDT", u"+1100"},
  {u"AEST", u"+1000"},  {u"AKDT", u"-0800"}, {u"AKST", u"-0900"}, {u"AST", u"-0400"},  {u"AWDT", u"+0900"},
  {u"AWST", u"+0800"},  {u"B", u"+0200"},    {u"BST", u"+0100"},  {u"C", u"+0300"},    {u"CDT", u"-0500"},
  {u"CEDT", u"+0200"},  {u"CEST", u"+0200"}, {u"CET", u"+0100"},  {u"CST", u"-0600"},  {u"CXT", u"+0700"},
  {u"D", u"+0400"},     {u"E", u"+0500"},    {u"EDT", u"-0400"},  {u"EEDT", u"+0300"}, {u"EEST", u"+0300"},
  {u"EET", u"+0200"},   {u"EST", u"-0500"},  {u"F", u"+0600"},    {u"G", u"+0700"},    {u"GMT", u"+0000"},
  {u"H", u"+0800"},     {u"HAA", u"-0300"},  {u"HAC", u"-0500"},  {u"HADT", u"-0900"}, {u"HAE", u"-0400"},
  {u"HAP", u"-0700"},   {u"HAR", u"-0600"},  {u"HAST", u"-1000"}, {u"HAT", u"-0230"},  {u"HAY", u"-0800"},
  {u"HNA", u"-0400"},   {u"HNC", u"-0600"},  {u"HNE", u"-0500"},  {u"HNP", u"-0800"},  {u"HNR", u"-0700"},
  {u"HNT", u"-0330"},   {u"HNY", u"-0900"},  {u"I", u"+0900"},    {u"IST", u"+0100"},  {u"K", u"+1000"},
  {u"L", u"+1100"},     {u"M", u"+1200"},    {u"MDT", u"-0600"},  {u"MEHSZ", u"+0300"}, {u"MESZ", u"+0200"},
  {u"MEZ", u"+0100"},   {u"MSD", u"+0400"},  {u"MSK", u"+0300"},  {u"MST", u"-0700"},  {u"N", u"-0100"},
  {u"NDT", u"-0230"},   {u"NFT", u"+1130"},  {u"NST", u"-0330"},  {u"O", u"-0200"},    {u"P", u"-0300"},
  {u"PDT", u"-0700"},   {u"PST", u"-0800"},  {u"Q", u"-0400"},    {u"R", u"-0500"},    {u"S", u"-0600"},
  {u"T", u"-0700"},     {u"U", u"-0800"},    {u"UT", u"+0000"},   {u"UTC", u"+0000"},  {u"V", u"-0900"},
  {u"W", u"-1000"},     {u"WDT", u"+0900"},  {u"WEDT", u"+0100"}, {u"WEST", u"+0100"}, {u"WET", u"+0000"},
  {u"WST", u"+0900"},   {u"X", u"-1100"},    {u"Y", u"-1200"},    {u"Z", u"+0000"},
}};

// Built once, then only read: the parser runs on several threads at once.
struct TDateTables {
  // Days and Months map a name to a number from 1; Zones maps a name to its index in kZones.
  TWideStringIntegerHash Days, Months, Zones;
  TRegEx Year{u"(?:19|20)\\d{2}", roNotEmpty};

  TDateTables()
  {
    const char16_t* days[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    for (int i = 0; i < 7; ++i) Days.Add(days[i], i + 1);
    const char16_t* months[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    for (int i = 0; i < 12; ++i) Months.Add(months[i], i + 1);
    for (std::size_t i = 0; i < kZones.size(); ++i) Zones.Add(kZones[i].Name, static_cast<int>(i));
  }

  static const TDateTables& Get()
  {
    // The language lets one thread run the constructor while others wait, so no lock is needed.
    static const TDateTables tables;
    return tables;
  }
};

bool IsDigits(StringView s)
{
  // Without this test the loop would accept an empty token as a number.
  if (s.empty()) return false;
  for (const char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// "+hhmm" / "-hhmm" as a fraction of a day; 0 for anything else.
TDateTime OffsetFromText(StringView text)
{
  if (text.size() != 5 || (text[0] != u'+' && text[0] != u'-') || !IsDigits(text.substr(1))) return 0;
  const int hours = (text[1] - u'0') * 10 + (text[2] - u'0');
  const int minutes = (text[3] - u'0') * 10 + (text[4] - u'0');
  if (hours > 23 || minutes > 59) return 0;
  // For "-0230" this is (2 + 30 / 60) / 24, about 0.104, and the sign is applied afterwards.
  const TDateTime offset = (hours + minutes / 60.0) / 24.0;
  return text[0] == u'-' ? -offset : offset;
}

// A two- or three-digit year as RFC 5322 reads it: 00-49 is 20xx, 50-999 is 1900 + n.
int ExpandObsoleteYear(int year)
{
  return year < 50 ? 2000 + year : 1900 + year;
}

}  // namespace

bool TEMLDate::IsDay(StringView s, int& day)
{
  // Only the form is checked, so "45" passes; the range is left to TryEncodeDate at the end of the
  // parse.
  if (s.size() > 2 || !IsDigits(s)) return false;
  day = StrToIntDef(s, 0);
  return true;
}

bool TEMLDate::IsDayOfWeek(StringView s)
{
  return TDateTables::Get().Days.Exists(s);
}

bool TEMLDate::IsMonth(StringView s, int& month)
{
  const auto& months = TDateTables::Get().Months;
  if (!months.Exists(s)) return false;
  month = months.Get(s);
  return true;
}

bool TEMLDate::IsTime(StringView s, TDateTime& time)
{
  // H:MM:SS or HH:MM:SS: hours 0-23 (09 too), minutes and seconds 00-59.
  // Checked by hand: every date of every listed message comes here.
  const auto in = [](char16_t c, char16_t low, char16_t high) { return c >= low && c <= high; };
  const std::size_t colon = s.find(u':');
  // The length test comes before any indexing, so the reads below stay inside the token. "9:05:07"
  // has its colon at 1 and length 7, "14:07:09" at 2 and length 8; "14:07" is refused.
  if ((colon != 1 && colon != 2) || s.size() != colon + 6) return false;
  const bool validHour = colon == 1 ? in(s[0], u'0', u'9')
                                    : (in(s[0], u'0', u'1') && in(s[1], u'0', u'9')) ||
                                          (s[0] == u'2' && in(s[1], u'0', u'3'));
  if (!validHour || !in(s[colon + 1], u'0', u'5') || !in(s[colon + 2], u'0', u'9') || s[colon + 3] != u':' ||
      !in(s[colon + 4], u'0', u'5') || !in(s[colon + 5], u'0', u'9')) {
    return false;
  }
  const int hour = StrToIntDef(s.substr(0, colon), 0);
  const int minute = StrToIntDef(s.substr(colon + 1, 2), 0);
  const int second = StrToIntDef(s.substr(colon + 4, 2), 0);
  return TryEncodeTime(hour, minute, second, 0, time);
}

bool TEMLDate::IsYear(StringView s, int& year)
{
  return TDateTables::Get().Year.Search(s) && TryStrToInt(s, year);
}

bool TEMLDate::IsTimeZone(StringView s, TDateTime& offset)
{
  const auto& tables = TDateTables::Get();
  if (tables.Zones.Exists(s)) {
    offset = OffsetFromText(kZones[static_cast<std::size_t>(tables.Zones.Get(s))].Offset);
    return true;
  }
  // On false the offset is untouched, so a weekday or a remark such as "(CET)" does not reset a
  // zone already read.
  if (s.size() != 5 || (s[0] != u'+' && s[0] != u'-')) return false;
  offset = OffsetFromText(s);
  return true;
}

TMailDate ParseMailDate(StringView text)
{
  // The colon and the plus sign are left out on purpose of the cutting: "14:07:09" and "+0100"
  // must arrive as whole tokens.
  static const TSysCharSet kSeparators = [] {
    TSysCharSet set;
    for (const char c : {',', ' ', '-', '/', '.'}) set.set(static_cast<unsigned char>(c));
    return set;
  }();
  int day = 0, month = 0, year = 0;
  // An offset that no token sets stays 0, so a date without a zone is read as UTC.
  TDateTime time = 0, offset = 0;
  bool timeFound = false;

  const auto parser = CreateStringParser(text, kSeparators);
  while (!parser->Eof()) {
    // The position of the unread rest; searching from there keeps find from hitting an equal token
    // earlier in the text.
    const std::size_t before = text.size() - parser->Current().size();
    String token = parser->Next();
    if (token.empty()) break;
    const std::size_t start = text.find(token, before);
    int number = 0;
    // In "5 Mar 24" the 24 becomes 2024. In "05/03/2024" no month name has been seen, so 3
    // replaces 5 as the day, the month stays 0 and the result is empty.
    if (TEMLDate::IsDay(token, number)) {
      // A second small number after day and month is an obsolete two-digit year.
      if (day != 0 && month != 0 && year == 0)
        year = ExpandObsoleteYear(number);
      else
        day = number;
    } else if (TEMLDate::IsMonth(token, number)) {
      month = number;
    } else if (TDateTime t; TEMLDate::IsTime(token, t)) {
      time = t;
      timeFound = true;
    } else if (TEMLDate::IsYear(token, number)) {
      year = number;
    } else {
      // The cutting swallowed the sign of a western offset.
      if (start != String::npos && start > 0 && text[start - 1] == u'-') token.insert(0, 1, u'-');
      TEMLDate::IsTimeZone(token, offset);
    }
  }

  TMailDate result;
  TDateTime date = 0;
  if (!timeFound || day == 0 || month == 0 || year == 0 || !TryEncodeDate(year, month, day, date)) return result;
  // Subtracting the sender's offset gives UTC: 14:07:09 at +0100 is 13:07:09. Only then can it be
  // converted to local time.
  result.LocalDateTime = UtcToLocal(date + time - offset);
  result.ZoneOffset = offset;
  return result;
}

String FormatMailDate(TDateTime value)
{
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TDateParts p = DecodeDateTime(value);
  // The difference is a fraction of a day, so it is rounded to whole minutes to remove
  // floating-point error. A bias of -210 is written as "-0330".
  const long long bias = std::llround((value - LocalToUtc(value)) * 1440.0);
  const long long offset = bias < 0 ? -bias : bias;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %.2d:%.2d:%.2d %s%.2lld%.2lld", days[p.DayOfWeek - 1], p.Day,
                months[p.Month - 1], p.Year, p.Hour, p.Minute, p.Second, bias >= 0 ? "+" : "-", offset / 60,
                offset % 60);
  return AsciiToString(text);
}

}  // namespace qvx
