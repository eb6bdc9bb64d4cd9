#pragma once
// Number formats of the Excel formats: the built-in table the binary and the
// XML workbook readers share, spreadsheet values read exactly, and a value's
// display text through a format code (htExcelFormatCode).
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "Common/xTypes.h"
#include "import/sheets/htExcelFormatCode.h"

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
// Spreadsheet value text read as a number, exactly (the nearest double):
// blanks around, an optional sign, digits with an optional "." and an
// optional exponent. Nothing for anything else and for text longer than
// kMaxNumberText characters.
constexpr std::size_t kMaxNumberText = 400;
std::optional<double> ParseExcelNumber(StringView Text);

// How a workbook shows values beside its format codes: the decimals of
// "General" and whether its serial dates count from 1904-01-01.
struct TExcelValueRules {
  int GeneralDecimals = 6;
  bool Date1904 = false;
};

// The number Value shown through a format code; Text (its plain text) is
// kept where the code asks for the text ("@") or cannot show the value (a
// date outside Excel's dates, a section that does not apply).
String FormatExcelValue(double Value, const TExcelFormatCode& Code, StringView Text, const TExcelValueRules& Rules);
// The same for a code not yet read; an empty code, or one too long to read, keeps Text.
String FormatExcelValue(double Value, StringView Code, StringView Text, const TExcelValueRules& Rules = {});
// The number a cell's text shows through a format: nothing when the text
// does not read as one, or is a 0 not written with a leading "0".
std::optional<double> ExcelCellNumber(StringView Text);
// The cell text Text shown through Code when ExcelCellNumber reads it; kept otherwise.
String FormatExcelNumber(StringView Text, StringView Code, const TExcelValueRules& Rules = {5, false});

// The number formats of one workbook: its own codes by id over the built-in
// ones, each read once, and its value rules.
class TExcelNumberFormats {
public:
  TExcelValueRules Rules;

  // The workbook's own code for Id; the first one given for an id holds.
  void AddCode(int Id, StringView Code);
  // Its own code, else the built-in one; empty for neither.
  String Code(int Id) const;
  bool HasOwnCode(int Id) const { return FCodes.count(Id) != 0; }
  // The cell kind values of format Id take: the built-in table's for a
  // built-in id, the code's (date, time, date and time, number) for the
  // workbook's own; 0 for an id without a code.
  std::uint8_t Kind(int Id) const;
  // The number through format Id; Text where the code keeps the text.
  String Show(double Value, int Id, StringView Text) const;
  // The number through format Id, its General text kept where the code keeps the text.
  String Show(double Value, int Id) const { return Show(Value, Id, GeneralText(Value)); }
  String GeneralText(double Value) const;

private:
  const TExcelFormatCode* Parsed(int Id) const;

  std::unordered_map<int, String> FCodes;
  mutable std::unordered_map<int, std::optional<TExcelFormatCode>> FParsed;
};

// The text of a cell error code ("#DIV/0!" …); empty for an unknown code.
String ExcelErrorText(std::uint8_t Code);
// "TRUE" or "FALSE".
String ExcelBooleanText(bool Value);

}  // namespace html
