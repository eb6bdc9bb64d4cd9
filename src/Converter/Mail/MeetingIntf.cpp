/*
 * Formats a start and an end as one text, leaving out a bound that is 0.
 */
#include "Converter/Mail/MeetingIntf.h"

#include <cmath>

#include "Common/xDateFormat.h"

namespace qvx {

String MeetingTimeRangeText(TDateTime start, TDateTime end)
{
  String result = start != 0 ? FormatDateTime(u"c", start) : String();
  if (end != 0) {
    // The whole part is the day, so 45000.4 to 45000.6 shows only a time for the end.
    const bool sameDay = std::trunc(start) == std::trunc(end);
    result += u" - " + FormatDateTime(sameDay ? u"tt" : u"c", end);
  }
  return result;
}

}  // namespace qvx
