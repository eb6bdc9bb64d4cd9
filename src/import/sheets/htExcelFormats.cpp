#include "import/sheets/htExcelFormats.h"

#include <array>
#include <vector>

#include "Common/xDateFormat.h"
#include "Common/xFormatSettings.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"

namespace html {

namespace {

constexpr std::array<TExcelFormatRec, 71> kBuiltin = [] {
  std::array<TExcelFormatRec, 71> t{};
  for (std::uint32_t i = 0; i < t.size(); ++i) t[i].Id = i;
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
  set(38, u"#,##0_);[Red]", 1);
  set(39, u"#,##0.00_);(#,##0.00)", 1);
  set(40, u"#,##0.00_);[Red]", 1);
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

// Excel's dates run from 1900-01-01 (serial 1) to 9999-12-31.
constexpr double kFirstDateSerial = 1;
constexpr double kLastDateSerial = 2958465;

std::vector<String> SplitSections(StringView Code)
{
  std::vector<String> sections(1);
  for (char16_t c : Code) {
    if (c == u';')
      sections.emplace_back();
    else
      sections.back() += c;
  }
  return sections;
}

void ReplaceAll(String& Text, StringView What, StringView With)
{
  for (std::size_t at = Text.find(What); at != String::npos; at = Text.find(What, at + With.size()))
    Text.replace(at, What.size(), With);
}

// "?" as "#", lower case, the dollar locale tag as "$ ", and every "*"
// (fill) and "_" (space of a character's width) dropped with its character.
String SimplifyCode(StringView Section)
{
  String code;
  for (char16_t c : Section) code += c == u'?' ? u'#' : qvx::AsciiLowerChar(c);
  ReplaceAll(code, u"[$$-409]", u"$ ");
  String out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] == u'*' || code[i] == u'_')
      ++i;
    else
      out += code[i];
  }
  return out;
}

}  // namespace

std::span<const TExcelFormatRec> ExcelBuiltinFormats()
{
  return kBuiltin;
}

String GetBuiltinNumberFormat(int Id)
{
  if (Id < 0 || Id >= static_cast<int>(kBuiltin.size())) return {};
  if (Id == 14) return qvx::FormatSettings().ShortDateFormat;
  return kBuiltin[static_cast<std::size_t>(Id)].Format;
}

std::uint8_t BuiltinFormatKind(int Id)
{
  return Id < 0 || Id >= static_cast<int>(kBuiltin.size()) ? 0 : kBuiltin[static_cast<std::size_t>(Id)].Kind;
}

bool IsDateCode(StringView Code)
{
  return Code.find_first_of(u"ydm") != StringView::npos;
}

String FormatExcelNumber(StringView Text, StringView Code)
{
  if (Code.empty()) return String(Text);
  if (Text.empty()) return {};
  const double x = FastStrToFloat(Text);
  if (x == 0) {
    const StringView trimmed = qvx::Trim(Text);
    if (trimmed.empty() || trimmed[0] != u'0') return String(Text);
  }
  return FormatExcelValue(x, Code, Text);
}

String FormatExcelValue(double Value, StringView Code, StringView Text)
{
  String code;
  for (char16_t c : Code)
    if (c != u'\\') code += c;
  if (code.empty()) return String(Text);
  double x = Value;
  if (code.find(u'%') != String::npos) x *= 100;
  const std::vector<String> sections = SplitSections(code);
  std::size_t pick = 0;
  if (sections.size() < 3)
    pick = x >= 0 || sections.size() < 2 ? 0 : 1;
  else
    pick = x > 0 ? 0 : x < 0 ? 1 : 2;
  const String chosen = SimplifyCode(sections[pick]);
  if (chosen.find(u'@') != String::npos) {
    String out = chosen;
    ReplaceAll(out, u"@", Text);
    return out;
  }
  if (IsDateCode(chosen)) {
    if (x < kFirstDateSerial || x > kLastDateSerial) return String(Text);
    return qvx::FormatDateTime(chosen, x);
  }
  return FormatFloatInvariant(chosen, x);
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
