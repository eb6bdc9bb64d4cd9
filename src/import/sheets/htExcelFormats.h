#pragma once
// Number formats of the Excel formats: the built-in table the binary and the
// XML workbook readers share, and a value's display text through a format code.
#include <cstdint>
#include <span>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

struct TExcelFormatRec {
  std::uint32_t Id = 0;
  const char16_t* Format = u"";
  std::uint8_t Kind = 0;  // a TExcelCellKind; 0 for the ids without a format
};

// Ids 0..70, indexed by id.
std::span<const TExcelFormatRec> ExcelBuiltinFormats();
// The built-in code of the id (id 14 as the program's short date format);
// empty above 70 and for the ids without one.
String GetBuiltinNumberFormat(int Id);
// The Kind of a built-in id; 0 above 70.
std::uint8_t BuiltinFormatKind(int Id);
// True when the code (lower case, sections already chosen) draws a date or time.
bool IsDateCode(StringView Code);
// The cell text Text shown through the format code Code: an empty code keeps
// the text; "@" takes the text; dates and times for codes with "y", "d" or
// "m" (serial days since 1899-12-30, kept as numbers outside Excel's dates);
// numbers by picture otherwise. Text that does not read as a number other
// than 0, or a 0 not written with a leading "0", is kept.
String FormatExcelNumber(StringView Text, StringView Code);
// The number Value shown through Code as FormatExcelNumber shows it; Text is
// its plain text, kept where the code keeps or takes the text.
String FormatExcelValue(double Value, StringView Code, StringView Text);
// The text of a cell error code ("#DIV/0!" …); empty for an unknown code.
String ExcelErrorText(std::uint8_t Code);

}  // namespace html
