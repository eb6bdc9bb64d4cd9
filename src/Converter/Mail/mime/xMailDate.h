#pragma once
// Tolerant reading of message dates: RFC 5322 and the many shapes mailers
// actually write (named zones, parts in another order, dots or slashes).
#include "Common/xDateTime.h"
#include "Common/xTypes.h"

namespace qvx {

struct TMailDate {
  // 0 when the text holds no complete date (day, month name, year and time).
  TDateTime LocalDateTime = 0;
  // The zone offset as a fraction of a day: positive east of Greenwich.
  TDateTime ZoneOffset = 0;
};

TMailDate ParseMailDate(StringView text);

// The RFC 5322 form of a local date-time ("Tue, 5 Mar 2024 14:07:09 +0100"),
// with the zone offset in force at that instant.
String FormatMailDate(TDateTime value);

// The token classifiers the parser is made of.
class TEMLDate {
public:
  // One or two characters forming an integer.
  static bool IsDay(StringView s, int& day);
  static bool IsDayOfWeek(StringView s);
  static bool IsMonth(StringView s, int& month);
  // The token holds h:mm:ss; false also when it holds more than the time.
  static bool IsTime(StringView s, TDateTime& time);
  // The token holds a year 19xx or 20xx; false also when it holds more than digits.
  static bool IsYear(StringView s, int& year);
  // A zone name, or "+hhmm"/"-hhmm"; a malformed offset counts as zone 0.
  static bool IsTimeZone(StringView s, TDateTime& offset);
};

}  // namespace qvx
