#pragma once
// The text of one format section for one value: numbers (htExcelNumberText)
// and dates and times (htExcelDateText).
#include <optional>

#include "import/sheets/htExcelFormatCode.h"

namespace html {

// Excel's dates run from 1900-01-01 (serial 1) to 9999-12-31.
constexpr double kFirstDateSerial = 1;
constexpr double kLastDateSerial = 2958465;
// Days from the 1900 date system's day 0 to the 1904 system's.
constexpr double kDate1904Offset = 1462;

// A number in General: at most Decimals decimals, trailing zeros dropped; a
// value that would show 0 that way in E notation with up to six significant
// digits; "#NUM!" for infinities and NaN.
String ExcelGeneralText(double Value, int Decimals);

// Abs (not negative) through a number section; Minus puts a "-" before a
// number that does not show as 0. Text stands for "@", GeneralDecimals is
// the decimals of "General".
String NumberSectionText(const TFormatSection& Section, double Abs, bool Minus, StringView Text, int GeneralDecimals);

// The serial Value through a date or time section, counted from 1904 when
// Date1904; nothing when the section cannot show it (negative, past the last
// date, or below 1 for a section with a date).
std::optional<String> DateSectionText(const TFormatSection& Section, double Value, bool Date1904);

}  // namespace html
