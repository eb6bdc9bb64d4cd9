#pragma once
// A spreadsheet number-format code read once into sections of tokens, the
// one reading the XLS, XLSX and XLSB readers and the style mapping share.
// Sections split at ";" outside quotes; quoted and "\"-escaped text is kept
// as written; keywords ("General", "AM/PM") are read in any case; colours and
// conditions choose a section and print nothing; "[$sym-lcid]" prints sym.
#include <cstdint>
#include <optional>
#include <vector>

#include "Common/xTypes.h"
#include "import/sheets/htCellCondition.h"

namespace html {

using qvx::String;
using qvx::StringView;

// Codes longer than this are not read (a format code holds at most 255
// characters), so the work one value costs stays small.
constexpr std::size_t kMaxFormatCodeLength = 255;

enum class TFormatTokenKind : std::uint8_t {
  Literal,   // Text as written
  Digit,     // Char "0", "#" or "?"
  Point,     // "."
  Comma,     // ",": thousands or, after the last digit, scaling
  Percent,   // "%"
  Exponent,  // "E+" / "E-": Char "+" or "-", Text the letter as written
  Slash,     // "/": a fraction bar, or the date separator in dates
  Text,      // "@"
  General,   // "General"
  Date,      // Char one of y m d h s e, "n" for minutes; Count letters
  Elapsed,   // "[h]", "[mm]" …: Char h, m or s; Count letters
  AmPm,      // "AM/PM" or "A/P": Text as written
};

struct TFormatToken {
  TFormatTokenKind Kind = TFormatTokenKind::Literal;
  char16_t Char = 0;
  int Count = 1;
  String Text;
};

struct TFormatSection {
  std::vector<TFormatToken> Tokens;
  std::optional<TCellCondition> Condition;
  bool HasDate = false;  // a year, month or day code
  bool HasTime = false;  // an hour, minute, second, elapsed or AM/PM code
  bool HasText = false;  // "@"
  bool IsDateTime() const { return HasDate || HasTime; }
};

class TExcelFormatCode {
public:
  // Nothing for an empty code and one longer than kMaxFormatCodeLength.
  static std::optional<TExcelFormatCode> Parse(StringView Code);

  // The section that shows Value; Signed is false when that section draws
  // the sign itself (the negative section), true when a minus goes before a
  // negative value. Null when no section applies.
  const TFormatSection* Choose(double Value, bool& Signed) const;
  // The cell kind the first section shows: date, time, date and time, or number.
  std::uint8_t Kind() const;

  std::vector<TFormatSection> Sections;
};

// True when the code (any case) draws a date or time in its first section.
bool IsDateCode(StringView Code);

}  // namespace html
