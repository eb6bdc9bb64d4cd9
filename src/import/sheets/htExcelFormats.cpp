/*
 * Turns cell values into display text, using a compile-time table of built-in codes overlaid by
 * each workbook's own. TExcelNumberFormats finds the code for an id, reads it on first use and
 * keeps the result in FParsed, so a workbook's codes have to be added before values of those ids
 * are shown. FormatExcelValue then has the code choose a section for the value, and hands dates to
 * DateSectionText and numbers to NumberSectionText. Where the code cannot be read, no section
 * applies or a date cannot be drawn, the caller's plain text comes back instead.
 */
#include "import/sheets/htExcelFormats.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "Common/xFormatSettings.h"
#include "Common/xSysUtils.h"
#include "import/sheets/htExcelSectionText.h"
#include "import/sheets/htExcelSheet.h"

namespace html {

namespace {

constexpr std::array<TExcelFormatRec, 71> kBuiltin = [] {
  std::array<TExcelFormatRec, 71> t{};
  for (std::uint32_t i = 0; i < t.size(); ++i) t[i].Id = i;
  // Runs during constant evaluation, so an id above 70 fails to compile instead of writing past
  // the array.
  const auto set = [&t](std::uint32_t id, const char16_t* format, std::uint8_t kind) {
    t[id].Format = format;
    t[id].Kind = kind;
  };
  set(1, u"0", 1);
  set(2, u"0.00", 1);
  set(3, u"#,##0", 1);
  set(4, u"#,##0.00", 1);
  set(9, u"0%", 1);
  set(10, u"0.00%", 1);
  set(11, u"0.00E+00", 1);
  set(12, u"# ?/?", 1);
  set(13, u"# ?\?/??", 1);
  set(14, u"m/d/yyyy", 4);
  set(15, u"d-mmm-yy", 4);
  set(16, u"d-mmm", 4);
  set(17, u"mmm-yy", 4);
  set(18, u"h:mm AM/PM", 5);
  set(19, u"h:mm:ss AM/PM", 5);
  set(20, u"h:mm", 5);
  set(21, u"h:mm:ss", 5);
  set(22, u"m/d/yyyy h:mm", 6);
  for (std::uint32_t id : {27u, 36u, 50u, 57u}) set(id, u"[$-404]e/m/d", 4);
  set(30, u"m/d/yy", 4);
  set(37, u"#,##0_);(#,##0)", 1);
  // 38 and 40 with their negative sections: without them negatives would show nothing.
  set(38, u"#,##0_);[Red](#,##0)", 1);
  set(39, u"#,##0.00_);(#,##0.00)", 1);
  set(40, u"#,##0.00_);[Red](#,##0.00)", 1);
  set(44, u"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"?\?_);_(@_)", 1);
  set(45, u"mm:ss", 5);
  set(46, u"[h]:mm:ss", 5);
  set(47, u"mm:ss.0", 5);
  set(48, u"##0.0E+0", 1);
  set(55, u"yyyy/mm/dd", 4);
  set(59, u"t0", 1);
  set(60, u"t0.00", 1);
  set(61, u"t#,##0", 1);
  set(62, u"t#,##0.00", 1);
  set(67, u"t0%", 1);
  set(68, u"t0.00%", 1);
  set(69, u"t# ?/?", 1);
  set(70, u"t# ?\?/??", 1);
  return t;
}();

// A section that writes its own "-" before its number draws the sign itself.
bool DrawsOwnMinus(const TFormatSection& Section)
{
  // Only text before the first digit place or General counts: "-0" draws its own minus, "0-" does
  // not.
  for (const TFormatToken& token : Section.Tokens) {
    if (token.Kind == TFormatTokenKind::Digit || token.Kind == TFormatTokenKind::General) return false;
    if (token.Kind == TFormatTokenKind::Literal && token.Text.find(u'-') != String::npos) return true;
  }
  return false;
}

}  // namespace

std::span<const TExcelFormatRec> ExcelBuiltinFormats()
{
  return kBuiltin;
}

String GetBuiltinNumberFormat(int Id)
{
  if (Id < 0 || Id >= static_cast<int>(kBuiltin.size())) return {};
  // Follows the program's settings at the time of the call, while the kind of id 14 still comes
  // from the table.
  if (Id == 14) return qvx::FormatSettings().ShortDateFormat;
  return kBuiltin[static_cast<std::size_t>(Id)].Format;
}

std::uint8_t BuiltinFormatKind(int Id)
{
  return Id < 0 || Id >= static_cast<int>(kBuiltin.size()) ? 0 : kBuiltin[static_cast<std::size_t>(Id)].Kind;
}

std::optional<double> ParseExcelNumber(StringView Text)
{
  const StringView trimmed = qvx::Trim(Text);
  if (trimmed.empty() || trimmed.size() > kMaxNumberText) return std::nullopt;
  std::string ascii;
  ascii.reserve(trimmed.size());
  for (char16_t c : trimmed) {
    // Past this check each character fits a char, so the cast below loses nothing.
    if (c > 0x7F) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  // A leading "+" is allowed; words ("inf", "nan") and hexadecimal are not.
  const std::size_t start = ascii[0] == '+' ? 1 : 0;
  // from_chars takes a "-" but no "+", so start skips the "+". lead is where a digit or point must
  // stand, which turns down "+-5" and "-+5".
  const std::size_t lead = start == 0 && ascii[0] == '-' ? 1 : start;
  if (lead >= ascii.size() || !(std::isdigit(static_cast<unsigned char>(ascii[lead])) || ascii[lead] == '.'))
    return std::nullopt;
  double value = 0;
  const char* end = ascii.data() + ascii.size();
  const auto result = std::from_chars(ascii.data() + start, end, value, std::chars_format::general);
  // Leftover characters fail the whole text, as in "12abc" or "1e", and so does a value outside
  // the range of double, such as "1e999".
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

String FormatExcelValue(double Value, const TExcelFormatCode& Code, StringView Text, const TExcelValueRules& Rules)
{
  if (!std::isfinite(Value)) return String(Text);
  bool sign = true;
  const TFormatSection* section = Code.Choose(Value, sign);
  if (!section) return String(Text);
  if (section->IsDateTime()) {
    const auto text = DateSectionText(*section, Value, Rules.Date1904);
    return text ? *text : String(Text);
  }
  // Number sections get the magnitude and a separate minus flag, so the sign is drawn once; date
  // sections above get the signed value.
  const bool minus = Value < 0 && sign && !DrawsOwnMinus(*section);
  return NumberSectionText(*section, std::fabs(Value), minus, Text, Rules.GeneralDecimals);
}

String FormatExcelValue(double Value, StringView Code, StringView Text, const TExcelValueRules& Rules)
{
  const auto code = TExcelFormatCode::Parse(Code);
  return code ? FormatExcelValue(Value, *code, Text, Rules) : String(Text);
}

std::optional<double> ExcelCellNumber(StringView Text)
{
  const auto x = ParseExcelNumber(Text);
  // A value in x means the trimmed text is not empty, so its first character exists. "0.00" passes
  // as 0, while "-0" and ".0" stay text.
  if (x && *x == 0 && qvx::Trim(Text)[0] != u'0') return std::nullopt;
  return x;
}

String FormatExcelNumber(StringView Text, StringView Code, const TExcelValueRules& Rules)
{
  if (Code.empty()) return String(Text);
  const auto x = ExcelCellNumber(Text);
  return x ? FormatExcelValue(*x, Code, Text, Rules) : String(Text);
}

void TExcelNumberFormats::AddCode(int Id, StringView Code)
{
  // emplace leaves an existing entry alone, which is what makes the first code for an id hold.
  FCodes.emplace(Id, String(Code));
}

String TExcelNumberFormats::Code(int Id) const
{
  const auto own = FCodes.find(Id);
  return own != FCodes.end() ? own->second : GetBuiltinNumberFormat(Id);
}

const TExcelFormatCode* TExcelNumberFormats::Parsed(int Id) const
{
  auto found = FParsed.find(Id);
  // A code that cannot be read is cached as an empty optional, so it is tried only once. Map
  // elements stay in place on a rehash, so the returned pointer survives later insertions. This
  // fills the cache from const methods without a lock, so threads sharing one object need their
  // own.
  if (found == FParsed.end()) found = FParsed.emplace(Id, TExcelFormatCode::Parse(Code(Id))).first;
  return found->second ? &*found->second : nullptr;
}

std::uint8_t TExcelNumberFormats::Kind(int Id) const
{
  if (!HasOwnCode(Id)) return BuiltinFormatKind(Id);
  const TExcelFormatCode* code = Parsed(Id);
  return code ? code->Kind() : 0;
}

String TExcelNumberFormats::GeneralText(double Value) const
{
  return ExcelGeneralText(Value, Rules.GeneralDecimals);
}

String TExcelNumberFormats::Show(double Value, int Id, StringView Text) const
{
  const TExcelFormatCode* code = Parsed(Id);
  return code ? FormatExcelValue(Value, *code, Text, Rules) : String(Text);
}

String ExcelBooleanText(bool Value)
{
  return Value ? u"TRUE" : u"FALSE";
}

String ExcelErrorText(std::uint8_t Code)
{
  switch (Code) {
  case 0x00: return u"#NULL!";
  case 0x07: return u"#DIV/0!";
  case 0x0F: return u"#VALUE!";
  case 0x17: return u"#REF!";
  case 0x1D: return u"#NAME?";
  case 0x24: return u"#NUM!";
  case 0x2A: return u"#N/A";
  case 0x2B: return u"#GETTING_DATA";
  default: return {};
  }
}

}  // namespace html
