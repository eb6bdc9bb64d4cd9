#pragma once
// The events of a vCalendar 1.0 or iCalendar 2.0 text with their main
// properties and one time-zone description, and vCalendar 1.0 text written
// from the same model. Event times given in UTC ("Z") or with a known TZID
// are read as local times: a TZID the time-zone database knows by its rules,
// one only the text's own VTIMEZONE defines by that description's offsets;
// other times stay as written. Text values of an iCalendar text (any text not
// marked "VERSION:1.0") have their backslash escapes undone.
#include <cstdint>
#include <optional>

#include "Common/xDateTime.h"
#include "Common/xStreams.h"

namespace qvx {

enum TvCalenderVersion { vv1, vv2 };
enum TvEventStatus {
  esAccepted, esNeedsAction, esSent, esTentative, esConfirmed, esDeclined, esCompleted, esDelegated
};
enum TvEventTransp { etFree, etNotFree, etOther };
enum TvEventClass { ecPublic, ecPrivate, ecConfidential };
enum TvEventCategory {
  caAppointment, caBusiness, caEducation, caHoliday, caMeeting, caMiscellaneous, caPersonal, caPhonecall,
  caSickDay, caSpecialOccasion, caTravel, caVacation
};
// Bit i is category i.
using TvEventCategories = std::uint16_t;

struct TvTimeZoneOffset {
  int OffsetFrom = 0;  // minutes east of UTC
  int OffsetTo = 0;
  TDateTime DTStart = 0;
  String Name;
  String Recurrency;  // the RRULE value: when the offset starts each year
};

struct TvTimeZone {
  String ID;
  String URL;
  TvTimeZoneOffset Daylight;
  TvTimeZoneOffset Standard;
};

struct TvEvent {
  TDateTime DTEnd = 0;
  TDateTime DTStart = 0;
  int Priority = 0;
  TvEventStatus Status = esNeedsAction;
  String Summary;
  TvEventTransp Transp = etFree;
  TStringList Description;
  String URL;
  String UID;
  String Location;
  TvEventClass Classification = ecPublic;
  TvEventCategories Categories = 0;
  TStringList Resources;
  String AlarmMessage;
  TDateTime AlarmTime = 0;
  String Recurrency;  // the RRULE value
  TvTimeZone vTimeZone;
};

class TvCalendar {
public:
  // Replaces the events with those of the stream, read from its position.
  void LoadFromStream(TStream& stream);
  // Adds the events of the stream, read from its position.
  void InsertFromStream(TStream& stream);
  // Replaces the stream's content with the calendar as UTF-8 text.
  void SaveToStream(TStream& stream) const;

  // The model's own version.
  static String Version() { return u"1.2.0.0"; }

  std::vector<TvEvent> vEvents;
  String ProdID;    // written only
  String TimeZone;  // written only
  TvCalenderVersion vCalendarVersion = vv1;
  TvTimeZone vTimeZone;  // as read from the text
};

// "20240305T093000": date and time at fixed places, missing or non-numeric
// places count as 0; an impossible date or time gives 0.
TDateTime ParseCalDateTime(StringView text);
String FormatCalDateTime(TDateTime value);
// "+HHMM", "-HHMM" or "HHMM", seconds ("+HHMMSS") ignored, in minutes; none
// for any other text.
std::optional<int> ParseUtcOffset(StringView text);

}  // namespace qvx
