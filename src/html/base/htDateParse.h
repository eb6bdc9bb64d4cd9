#pragma once
// Dates and times read at fixed positions under a mask ("yyyy-mm-dd hh:nn:ss",
// "dd-mmm-yyyy", ...). Not a general date recogniser.
#include "Common/xDateTime.h"
#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;
using qvx::TDateTime;

// Empty Text gives 0. An empty Mask picks one mask from the text's length and
// third unit; "cisco" reads the router-clock form. A text that does not fit
// raises EConvertError "Date/time string '<text>' does not match mask
// '<mask>'"; a date the calendar lacks raises "Invalid argument to date encode".
TDateTime ParseDateTimeStr(StringView Text, StringView Mask);

// The month of a lower-case Russian three-letter abbreviation; 0 when none.
int ParseMonthNameRu(StringView s);

}  // namespace html
