#include "richtext/RVSymbolText.h"

#include <string_view>

#include "Common/xUnicode.h"
#include "richtext/RVUni.h"

namespace richtext {

// The Symbol font's codes as HTML text, generated at build time
// (cmake/symbol_font_table.py --html).
extern const char* const kSymbolHtmlNames[256];

namespace {

void AppendCodePoint(String& out, char32_t c)
{
  if (c > 0xFFFF) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// A space of a run: "&nbsp;" before another space, and at the end when asked.
void AppendSpace(std::string& out, std::string_view codes, std::size_t i, bool nbspAtEnd, bool lineEnd)
{
  const bool last = i + 1 == codes.size();
  const bool nbsp = lineEnd && ((!last && codes[i + 1] == ' ') || (last && nbspAtEnd));
  out += nbsp ? "&nbsp;" : " ";
}

struct TPlainRange {
  unsigned char First, Last;
  std::string_view Text;
};

template <std::size_t N>
std::string PlainText(StringView text, const TPlainRange (&table)[N])
{
  std::string out;
  for (const char code : UnicodeToAnsiKeepSymbolCodes(text)) {
    const auto c = static_cast<unsigned char>(code);
    std::string_view stand = "?";
    for (const TPlainRange& r : table)
      if (c >= r.First && c <= r.Last) {
        stand = r.Text;
        break;
      }
    out += stand;
  }
  return out;
}

}  // namespace

bool GetSymbolFontKind(StringView FontName, TSymbolFont& Kind)
{
  const TSymbolFont found = html::SymbolFontByName(FontName);
  if (found == TSymbolFont::None) return false;
  Kind = found;
  return true;
}

std::string UnicodeToAnsiKeepSymbolCodes(StringView Text)
{
  std::string out;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= Text.size(); ++i) {
    if (i < Text.size() && Text[i] < 0xF000) continue;
    out += UnicodeToAnsiCP(0, Text.substr(from, i - from));
    if (i < Text.size() && Text[i] <= 0xF0FF) out += static_cast<char>(Text[i] & 0xFF);
    from = i + 1;
  }
  return out;
}

String AnsiSymbolTextToUnicode(std::string_view Codes, TSymbolFont Kind)
{
  String out;
  out.reserve(Codes.size());
  for (const char code : Codes) AppendCodePoint(out, html::SymbolCodeToUnicode(Kind, static_cast<std::uint8_t>(code)));
  return out;
}

String SymbolTextToUnicode(StringView Text, TSymbolFont Kind)
{
  return AnsiSymbolTextToUnicode(UnicodeToAnsiKeepSymbolCodes(Text), Kind);
}

String AnsiFontTextToUnicode(std::string_view Text, StringView FontName)
{
  TSymbolFont kind;
  return GetSymbolFontKind(FontName, kind) ? AnsiSymbolTextToUnicode(Text, kind) : AnsiToUnicodeCP(0, Text);
}

String FontTextToUnicode(StringView Text, StringView FontName)
{
  TSymbolFont kind;
  return GetSymbolFontKind(FontName, kind) ? SymbolTextToUnicode(Text, kind) : String(Text);
}

std::string SymbolTextToPlainText(StringView Text)
{
  static constexpr TPlainRange kTable[] = {
      {167, 170, "*"}, {183, 183, "*"}, {215, 215, "*"}, {224, 224, "*"}, {171, 171, "<->"}, {172, 172, "<-"},
      {174, 174, "->"}, {177, 177, "+/-"}, {219, 219, "<=>"}, {220, 220, "<="}, {222, 222, "=>"},
  };
  return PlainText(Text, kTable);
}

std::string WingdingsTextToPlainText(StringView Text)
{
  static constexpr TPlainRange kTable[] = {
      {74, 74, ":)"},    {75, 75, ":|"},    {76, 76, ":("},    {106, 106, "et"},  {107, 107, "&"},   {108, 110, "*"},
      {113, 119, "*"},   {122, 124, "*"},   {158, 194, "*"},   {111, 112, "[ ]"}, {120, 120, "[x]"}, {253, 253, "[x]"},
      {128, 128, "(0)"}, {129, 129, "(1)"}, {130, 130, "(2)"}, {131, 131, "(3)"}, {132, 132, "(4)"}, {133, 133, "(5)"},
      {134, 134, "(6)"}, {135, 135, "(7)"}, {136, 136, "(8)"}, {137, 137, "(9)"}, {138, 138, "(10)"},
      {139, 139, "(0)"}, {140, 140, "(1)"}, {141, 141, "(2)"}, {142, 142, "(3)"}, {143, 143, "(4)"}, {144, 144, "(5)"},
      {145, 145, "(6)"}, {146, 146, "(7)"}, {147, 147, "(8)"}, {148, 148, "(9)"}, {149, 149, "(10)"},
      {215, 215, "<-"},  {219, 219, "<-"},  {223, 223, "<-"},  {216, 216, "->"},  {220, 220, "->"},  {224, 224, "->"},
      {217, 217, "^"},   {221, 221, "^"},   {225, 225, "^"},   {233, 233, "^"},   {241, 241, "^"},   {222, 222, "v"},
      {226, 226, "v"},   {234, 234, "v"},   {242, 242, "v"},   {252, 252, "v"},   {231, 231, "=>"},  {239, 239, "=>"},
      {232, 232, "<="},  {240, 240, "<="},  {243, 243, "<=>"}, {254, 254, "[v]"},
  };
  return PlainText(Text, kTable);
}

String ConvertSymbolFontText(StringView Text, bool PlainText, StringView FontName)
{
  TSymbolFont kind;
  if (!GetSymbolFontKind(FontName, kind)) return String(Text);
  if (!PlainText) return SymbolTextToUnicode(Text, kind);
  std::string plain;
  if (kind == TSymbolFont::Symbol)
    plain = SymbolTextToPlainText(Text);
  else if (kind == TSymbolFont::Wingdings)
    plain = WingdingsTextToPlainText(Text);
  else
    return String(Text);
  return String(plain.begin(), plain.end());
}

std::string AnsiSymbolTextToHtml(std::string_view Codes, bool NbspAtEnd, bool LineEnd)
{
  std::string out;
  for (std::size_t i = 0; i < Codes.size(); ++i) {
    const auto c = static_cast<unsigned char>(Codes[i]);
    if (c < 32 || c == 255) {
      out += '?';
    } else if (c == ' ') {
      AppendSpace(out, Codes, i, NbspAtEnd, LineEnd);
    } else {
      const std::string_view name = kSymbolHtmlNames[c];
      if (name.size() > 1) {
        out += '&';
        out += name;
        out += ';';
      } else {
        out += name;
      }
    }
  }
  return out;
}

std::string AnsiSymbolFontTextToHtml(std::string_view Codes, bool NbspAtEnd, TSymbolFont Kind, bool LineEnd)
{
  std::string out;
  for (std::size_t i = 0; i < Codes.size(); ++i) {
    const char32_t ch = html::SymbolCodeToUnicode(Kind, static_cast<std::uint8_t>(Codes[i]));
    if (ch == ' ') {
      AppendSpace(out, Codes, i, NbspAtEnd, LineEnd);
    } else if (ch > 0x7F) {
      out += "&#" + std::to_string(static_cast<std::uint32_t>(ch)) + ";";
    } else {
      const std::string entity = HtmlEntityOf(static_cast<char16_t>(ch));
      out += entity.empty() || ch == '"' || ch == '\'' ? std::string(1, static_cast<char>(ch)) : entity;
    }
  }
  return out;
}

std::string SymbolTextToHtml(StringView Text, bool UTF8, bool NbspAtEnd, bool LineEnd)
{
  if (UTF8)
    return HtmlEscapeAnsi(qvx::StringToUtf8(SymbolTextToUnicode(Text, TSymbolFont::Symbol)), false, NbspAtEnd, LineEnd);
  return AnsiSymbolTextToHtml(UnicodeToAnsiKeepSymbolCodes(Text), NbspAtEnd, LineEnd);
}

std::string SymbolFontTextToHtml(StringView Text, bool UTF8, bool NbspAtEnd, TSymbolFont Kind, bool LineEnd)
{
  if (UTF8) return HtmlEscapeAnsi(qvx::StringToUtf8(SymbolTextToUnicode(Text, Kind)), false, NbspAtEnd, LineEnd);
  return AnsiSymbolFontTextToHtml(UnicodeToAnsiKeepSymbolCodes(Text), NbspAtEnd, Kind, LineEnd);
}

std::string TextToHtmlForFont(StringView Text, const THtmlTextOptions& Options, bool UTF8, StringView FontName)
{
  TSymbolFont kind;
  if (GetSymbolFontKind(FontName, kind)) {
    const bool nbspAtEnd = Options.NextFromSpace || Options.LineEnd;
    return kind == TSymbolFont::Symbol ? SymbolTextToHtml(Text, UTF8, nbspAtEnd, Options.LineEnd)
                                       : SymbolFontTextToHtml(Text, UTF8, nbspAtEnd, kind, Options.LineEnd);
  }
  return UTF8 ? TextToHtmlUTF8(Text, Options) : TextToHtmlWithCharRefs(Text, Options);
}

}  // namespace richtext
