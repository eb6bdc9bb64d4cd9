#pragma once
// Date-time to text by a picture of format codes, with the names and separators
// of FormatSettings(). Codes are case-insensitive:
//   d dd            day 1-31, two-digit day
//   ddd dddd        short, long day name
//   ddddd dddddd    short, long date format
//   m mm            month 1-12, two-digit month; minutes right after an h or hh code
//   mmm mmmm        short, long month name
//   yy yyyy         two-digit, four-digit year
//   h hh            hour, two-digit hour (12-hour clock when an am/pm code follows)
//   n nn s ss       minute, second; one or two digits
//   z zzz           millisecond; as it is, three digits
//   t tt            short, long time format
//   am/pm a/p       "am"/"pm" or "a"/"p" in the letter case written in the picture
//   ampm            the AM and PM texts of the settings
//   c               short date format, then a blank and the long time format
//                   unless the time is exactly midnight (also an empty picture)
//   / :             date separator, time separator
//   '...' "..."     literal text
// Any other character is copied.
#include "Common/xDateTime.h"
#include "Common/xTypes.h"

namespace qvx {

String FormatDateTime(StringView format, TDateTime value);

}  // namespace qvx
