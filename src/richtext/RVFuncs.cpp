#include "richtext/RVFuncs.h"

#include <cstdio>
#include <vector>

#include "richtext/RVStyle.h"

namespace richtext {

namespace {

String Decimal(int N)
{
  const std::string s = std::to_string(N);
  return String(s.begin(), s.end());
}

std::vector<StringView> SplitPath(StringView Path)
{
  std::vector<StringView> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= Path.size(); ++i)
    if (i == Path.size() || Path[i] == u'/' || Path[i] == u'\\') {
      parts.push_back(Path.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

bool SameFolder(StringView a, StringView b)
{
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string ColorToHtmlAttr(TColor Color, bool Quoted)
{
  if (Color == clNone) return std::string();
  const TColor rgb = ColorToRGB(Color);
  char buf[16];
  std::snprintf(buf, sizeof buf, Quoted ? "\"#%.2x%.2x%.2x\"" : "#%.2x%.2x%.2x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buf;
}

std::string ColorToCSSColor(TColor Color)
{
  switch (Color) {
    case clBtnFace: return "buttonface";
    case clWindow: return "canvas";
    case clWindowText: return "canvastext";
    case clHighlight: return "highlight";
    case clHighlightText: return "highlighttext";
    case clGrayText: return "graytext";
    case clBtnText: return "buttontext";
    case clNone: return "transparent";
    default: return ColorToHtmlAttr(Color, false);
  }
}

std::string ColorToHexOrAuto(TColor Color, bool AutoForDefault)
{
  if (AutoForDefault && (Color == clWindowText || Color == clNone)) return "auto";
  const TColor rgb = ColorToRGB(Color);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%.2X%.2X%.2X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buf;
}

String MakeRelativePath(StringView BaseFolder, StringView Location)
{
  if (Location.find(u'?') != StringView::npos) return String(Location);
  std::vector<StringView> base = SplitPath(BaseFolder), target = SplitPath(Location);
  if (!base.empty() && base.back().empty()) base.pop_back();  // the folder's closing separator
  if (base.empty() || target.size() < 2 || !SameFolder(base[0], target[0])) return String(Location);
  std::size_t common = 0;
  while (common < base.size() && common + 1 < target.size() && SameFolder(base[common], target[common])) ++common;
  String result;
  for (std::size_t i = common; i < base.size(); ++i) result += u"../";
  for (std::size_t i = common; i < target.size(); ++i) {
    result += target[i];
    if (i + 1 < target.size()) result += u'/';
  }
  return result;
}

String IntToRoman(int N)
{
  if (N < 1 || N > 3999) return Decimal(N);
  static constexpr std::pair<int, const char16_t*> kTable[] = {{1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"},
                                                              {100, u"C"},  {90, u"XC"},  {50, u"L"},  {40, u"XL"},
                                                              {10, u"X"},   {9, u"IX"},   {5, u"V"},   {4, u"IV"},
                                                              {1, u"I"}};
  String result;
  for (const auto& [value, letters] : kTable)
    while (N >= value) {
      result += letters;
      N -= value;
    }
  return result;
}

String IntToLetters(int N)
{
  if (N <= 0) return Decimal(N);
  String result;
  for (; N > 0; N = (N - 1) / 26) result.insert(result.begin(), static_cast<char16_t>(u'A' + (N - 1) % 26));
  return result;
}

// ---------------------------------------------------------------- escaping

namespace {

// One entity per character of a fixed set, everything else as it is.
template <class Str, class View>
Str ReplaceEach(View Text, const auto& Entity)
{
  Str out;
  out.reserve(Text.size());
  for (auto ch : Text) {
    const char* e = Entity(ch);
    if (e)
      for (const char* p = e; *p; ++p) out.push_back(static_cast<typename Str::value_type>(*p));
    else
      out.push_back(ch);
  }
  return out;
}

const char* XmlEntity(char32_t Ch, bool Quotes)
{
  switch (Ch) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return Quotes ? "&quot;" : nullptr;
    case '\'': return Quotes ? "&apos;" : nullptr;
    default: return nullptr;
  }
}

String MaskInvalid(StringView Text, bool KeepBreaks)
{
  String out(Text);
  for (char16_t& ch : out) {
    const bool kept = ch == u'\t' || (KeepBreaks && (ch == u'\n' || ch == u'\r'));
    if ((ch < 32 && !kept) || ch == 0xFFFE || ch == 0xFFFF) ch = u'?';
  }
  return out;
}

}  // namespace

String MaskXmlInvalidChars(StringView Text) { return MaskInvalid(Text, false); }
String MaskXmlInvalidCharsKeepBreaks(StringView Text) { return MaskInvalid(Text, true); }

std::string XmlEscapeAnsi(std::string_view Text, bool Quotes, bool MaskTabs)
{
  return ReplaceEach<std::string>(Text, [&](char ch) -> const char* {
    if (MaskTabs && ch == '\t') return "?";
    return XmlEntity(static_cast<unsigned char>(ch), Quotes);
  });
}

String XmlEscapeUnicode(StringView Text)
{
  return MaskXmlInvalidChars(ReplaceEach<String>(Text, [](char16_t ch) { return XmlEntity(ch, true); }));
}

String HtmlEscapeUnicode(StringView Text)
{
  String out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char* e = XmlEntity(Text[i], true);
    if (!e && Text[i] == u' ' && i + 1 < Text.size() && Text[i + 1] == u' ') {
      e = "&nbsp; ";
      ++i;
    }
    if (e)
      for (const char* p = e; *p; ++p) out.push_back(static_cast<char16_t>(*p));
    else
      out.push_back(Text[i]);
  }
  return MaskXmlInvalidChars(out);
}

String GetHintAttribute(TRVSaveFormat SaveFormat, StringView Hint)
{
  if (Hint.empty()) return String();
  switch (SaveFormat) {
    case rvsfHTML: return u"title=\"" + HtmlEscapeUnicode(Hint) + u"\"";
    case rvsfRTF: {
      String hint(Hint);
      for (char16_t& ch : hint)
        if (ch == u'"') ch = u'\'';
      return u"\\o \"" + hint + u"\"";
    }
    case rvsfDocX: return u"w:tooltip=\"" + XmlEscapeUnicode(Hint) + u"\"";
    default: return String(Hint);
  }
}

}  // namespace richtext
