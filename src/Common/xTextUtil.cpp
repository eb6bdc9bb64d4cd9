#include "Common/xTextUtil.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <mutex>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xFormatSettings.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

constexpr auto npos = String::npos;

// The simple upper-case form of every UTF-16 code unit, built once.
const std::array<char16_t, 65536>& UpperTable()
{
  static std::array<char16_t, 65536> table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (UChar32 c = 0; c < 65536; ++c) {
      const UChar32 upper = u_toupper(c);
      table[c] = static_cast<char16_t>(upper <= 0xFFFF ? upper : c);
    }
  });
  return table;
}

// Digits with the thousand separator every three places.
String GroupThousands(std::string_view digits)
{
  String out;
  const std::size_t sign = !digits.empty() && digits[0] == '-' ? 1 : 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > sign && (digits.size() - i) % 3 == 0) out += FormatSettings().ThousandSeparator;
    out += static_cast<char16_t>(digits[i]);
  }
  return out;
}

// Format ",0.00".
String FormatFixed2(double value)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  const std::string_view text(buf);
  const std::size_t dot = text.find('.');
  return GroupThousands(text.substr(0, dot)) + FormatSettings().DecimalSeparator +
         AsciiToString(text.substr(dot + 1));
}

// The whole text as a floating-point number ("." decimal, optional exponent).
bool TryParseDouble(std::string_view text, double& value)
{
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return false;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

void AppendCodePoint(String& out, std::int64_t code)
{
  if (code > 0xFFFF) {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

// The number of a character reference: decimal, or hexadecimal after "x" or "$".
bool TryParseReferenceNumber(StringView text, std::int64_t& value)
{
  if (!text.starts_with(u'x') && !text.starts_with(u'X') && !text.starts_with(u'$')) return TryStrToInt64(text, value);
  text.remove_prefix(1);
  if (text.empty() || text.size() > 8) return false;
  std::int64_t result = 0;
  for (const char16_t c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    result = result * 16 + digit;
  }
  value = result;
  return true;
}

bool IsNumberChar(char16_t c)
{
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'x' ||
         c == u'X' || c == u'$' || c == u'+' || c == u'-';
}

// Appends the text with its character references decoded.
void AppendDecodedReferences(String& out, StringView s)
{
  static constexpr struct {
    StringView Name;
    char16_t Char;
  } kNamed[] = {{u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"nbsp;", u' '}, {u"quot;", u'"'}};
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != u'&') {
      out += s[i++];
      continue;
    }
    if (i + 1 == s.size()) {
      out += u'&';
      return;
    }
    const StringView rest = s.substr(i + 1);
    if (rest[0] == u'#') {
      // A number runs up to ";" or the end; any other character makes it no reference.
      std::size_t end = 1;
      while (end < rest.size() && IsNumberChar(rest[end])) ++end;
      std::int64_t code = 0;
      if ((end == rest.size() || rest[end] == u';') && TryParseReferenceNumber(rest.substr(1, end - 1), code) && code > 0 &&
          code <= 0x10FFFF) {
        AppendCodePoint(out, code);
        i += 1 + end + (end < rest.size() ? 1 : 0);
        continue;
      }
    } else {
      const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                      [&](const auto& n) { return rest.starts_with(n.Name); });
      if (named != std::end(kNamed)) {
        out += named->Char;
        i += 1 + named->Name.size();
        continue;
      }
    }
    out += s[i];
    out += s[i + 1];
    i += 2;
  }
}

}  // namespace

char16_t UpperCaseUnit(char16_t c)
{
  return UpperTable()[c];
}

namespace {

bool IsDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Compares the digit runs starting at i and j by value (leading zeros skipped,
// then length, then digits) and moves both past their runs.
int CompareDigitRuns(StringView a, std::size_t& i, StringView b, std::size_t& j)
{
  while (i < a.size() && a[i] == u'0') ++i;
  while (j < b.size() && b[j] == u'0') ++j;
  const std::size_t startA = i, startB = j;
  while (i < a.size() && IsDigitUnit(a[i])) ++i;
  while (j < b.size() && IsDigitUnit(b[j])) ++j;
  const std::size_t lenA = i - startA, lenB = j - startB;
  if (lenA != lenB) return lenA < lenB ? -1 : 1;
  const int order = a.substr(startA, lenA).compare(b.substr(startB, lenB));
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

int CompareLogical(StringView a, StringView b)
{
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigitUnit(a[i]) && IsDigitUnit(b[j])) {
      if (const int order = CompareDigitRuns(a, i, b, j)) return order;
      continue;
    }
    const char16_t ca = UpperCaseUnit(a[i]), cb = UpperCaseUnit(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

String FormatFileSize(bool Compact, std::int64_t size)
{
  constexpr std::int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
  const std::int64_t scale = Compact ? 1 : 1024;
  if (size < KB * scale) return GroupThousands(std::to_string(size));
  if (size < MB * scale) return FormatFixed2(static_cast<double>(size) / KB) + u" KB";
  if (size < GB * scale) return FormatFixed2(static_cast<double>(size) / MB) + u" MB";
  return FormatFixed2(static_cast<double>(size) / GB) + u" GB";
}

std::int64_t ParseFileSizeText(StringView text)
{
  const TFormatSettings& settings = FormatSettings();
  const auto isDecimal = [&](char16_t c) {
    return c == u'.' || (c == u',' && settings.ThousandSeparator != u',') || c == settings.DecimalSeparator;
  };
  std::string number;
  bool hadDecimal = false;
  double multiplier = 1;
  for (const char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      number += static_cast<char>(c);
    } else if (isDecimal(c)) {
      if (!hadDecimal) number += '.';
      hadDecimal = true;
    } else {
      const char16_t u = AsciiUpperChar(c);
      if (u == u'K' || u == u'M' || u == u'G' || u == u'B') {
        multiplier = u == u'K' ? 1024.0 : u == u'M' ? 1048576.0 : u == u'G' ? 1073741824.0 : 1.0;
        break;
      }
    }
  }
  double value = 0;
  if (!TryParseDouble(number, value)) return 0;
  const double bytes = value * multiplier;
  // Sizes beyond the 64-bit range saturate rather than overflow.
  if (bytes >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(bytes);
}

double ParseFloatText(StringView text, double def)
{
  std::string number;
  for (const char16_t c : text) {
    if (c == u' ') continue;
    if (c > 127) return def;
    number += c == u',' || c == u'.' ? '.' : static_cast<char>(c);
  }
  double value = def;
  return TryParseDouble(number, value) ? value : def;
}

String EscapeHTMLText(StringView text, bool KeepMarkup)
{
  String out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c == 0) break;
    if (c == u' ' || (c >= u'/' && c <= u'9') || c == u';' || c == u'=' || (c >= u'A' && c <= u'Z') ||
        (c >= u'a' && c <= u'z')) {
      out += c;
    } else if (c == u'"' || c == u'&' || c == u'<' || c == u'>') {
      if (KeepMarkup)
        out += c;
      else
        out += c == u'"' ? u"&quot;" : c == u'&' ? u"&amp;" : c == u'<' ? u"&lt;" : u"&gt;";
    } else if (c != 1) {
      out += u"&#" + IntToStr(c) + u";";
    }
  }
  return out;
}

String EscapeNonAscii(StringView text)
{
  String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 128) {
      out.push_back(static_cast<char16_t>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // Written digit by digit: a CJK body is thousands of these.
    char16_t digits[7];  // U+10FFFF has seven
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char16_t>(u'0' + c % 10);
      c /= 10;
    } while (c != 0);
    out.append(u"&#");
    while (count > 0) out.push_back(digits[--count]);
    out.push_back(u';');
  }
  return out;
}

String StripHTMLTags(StringView html)
{
  // The parts between "<" and ">" alternate: even parts lie outside tags.
  String out;
  std::size_t partStart = 0;
  bool outside = true;
  for (std::size_t i = 0; i <= html.size(); ++i) {
    if (i < html.size() && html[i] != u'<' && html[i] != u'>') continue;
    if (outside) AppendDecodedReferences(out, html.substr(partStart, i - partStart));
    outside = !outside;
    partStart = i + 1;
  }
  return out;
}

String UnquoteText(StringView text, char16_t quote)
{
  if (text.empty() || text[0] != quote) return String(text);
  String out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] != quote) {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == quote) {
      out += quote;
      ++i;
    } else {
      break;
    }
  }
  return out;
}

std::size_t PosTextFrom(StringView sub, StringView text, std::size_t start)
{
  if (text.empty() || start > text.size()) return npos;
  if (sub.empty()) return start;
  if (sub.size() > text.size() - start) return npos;
  const auto& up = UpperTable();
  String needle(sub);
  for (char16_t& c : needle) c = up[c];
  const std::size_t last = text.size() - needle.size();
  for (std::size_t p = start; p <= last; ++p) {
    std::size_t k = 0;
    while (k < needle.size() && up[text[p + k]] == needle[k]) ++k;
    if (k == needle.size()) return p;
  }
  return npos;
}

RawByteString TextToUTF8Bytes(StringView text)
{
  return StringToUtf8(text);
}

bool TextNeedsCodePage(StringView text, int codePage)
{
  if (DecodeText(EncodeText(text, codePage), codePage) != text) return false;
  bool usedDefaultChar = false;
  EncodeText(text, FallbackCodePage(), &usedDefaultChar);
  return usedDefaultChar;
}

bool TextNeedsCodePage936(StringView text)
{
  return !text.empty() && TextNeedsCodePage(text, 936);
}

String GetSystemAnsiCodePageText()
{
  return IntToStr(FallbackCodePage());
}

RawByteString PercentEncodeUtf8(StringView text, bool (*Keep)(unsigned char))
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  RawByteString encoded;
  for (const unsigned char c : StringToUtf8(text)) {
    if (Keep(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

RawByteString EncodeUrl(StringView text)
{
  return PercentEncodeUtf8(text, [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
  });
}

void SplitURL(StringView url, TURLParts& parts)
{
  StringView rest = url;
  const std::size_t scheme = rest.find(u"://");
  if (scheme != npos) rest.remove_prefix(scheme + 3);
  // The authority ends where the path, query or fragment begins; a "@" after it
  // belongs to them, not to the user part.
  const std::size_t authorityEnd = rest.find_first_of(u"/?#");
  StringView authority = rest.substr(0, authorityEnd);
  if (authorityEnd != npos) parts.Path = rest.substr(authorityEnd);
  const std::size_t at = authority.rfind(u'@');
  if (at != npos) {
    const StringView user = authority.substr(0, at);
    const std::size_t colon = user.find(u':');
    parts.User = user.substr(0, colon);
    if (colon != npos) parts.Password = user.substr(colon + 1);
    authority.remove_prefix(at + 1);
  }
  const std::size_t colon = authority.find(u':');
  parts.Host = authority.substr(0, colon);
  if (colon != npos) {
    int port = 0;
    parts.Port = TryStrToInt(authority.substr(colon + 1), port) && port >= 0 && port <= 65535 ? port : 0;
  }
}

int PartCount(StringView text, const TCharSet& delimiters)
{
  if (text.empty()) return 0;
  return 1 + static_cast<int>(std::count_if(text.begin(), text.end(), [&](char16_t c) { return InCharSet(c, delimiters); }));
}

String ExtractPart(StringView text, int index, const TCharSet& delimiters)
{
  if (index < 0) return {};
  std::size_t start = 0;
  for (int part = 0; start <= text.size() && !text.empty(); ++part) {
    std::size_t end = start;
    while (end < text.size() && !InCharSet(text[end], delimiters)) ++end;
    if (part == index) return String(text.substr(start, end - start));
    start = end + 1;
  }
  return {};
}

}  // namespace qvx
