/*
 * Trims text, parses decimal integers and splits lines. The trimming functions return views into
 * the caller's text, so that text must outlive them. The other number parsers rest on the 64-bit
 * one and add a range check or a fallback.
 */
#include "Common/xSysUtils.h"

#include <limits>

namespace qvx {

StringView TrimLeft(StringView text)
{
  std::size_t first = 0;
  while (first < text.size() && text[first] <= u' ') ++first;
  return text.substr(first);
}

StringView TrimRight(StringView text)
{
  std::size_t last = text.size();
  while (last > 0 && text[last - 1] <= u' ') --last;
  return text.substr(0, last);
}

StringView Trim(StringView text)
{
  return TrimRight(TrimLeft(text));
}

bool TryStrToInt64(StringView text, std::int64_t& value)
{
  const bool negative = text.starts_with(u'-');
  // Skips one sign at most; an empty text or a lone sign then fails on the next line.
  std::size_t i = negative || text.starts_with(u'+') ? 1 : 0;
  if (i == text.size()) return false;
  // Accumulate negatively so that the minimum value parses too.
  std::int64_t result = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    const int digit = text[i] - u'0';
    // Tests before multiplying, so nothing overflows. Division rounds toward zero, which makes the
    // bound exact: after -922337203685477580 the digit 8 still fits and 9 is refused.
    if (result < (kMin + digit) / 10) return false;
    result = result * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus is out of
    // range.
    if (result == kMin) return false;
    result = -result;
  }
  // Written only on success; a failed parse leaves the caller's value as it was.
  value = result;
  return true;
}

bool TryStrToInt(StringView text, int& value)
{
  std::int64_t wide;
  if (!TryStrToInt64(text, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(wide);
  return true;
}

int StrToIntDef(StringView text, int fallback)
{
  int value;
  return TryStrToInt(text, value) ? value : fallback;
}

std::int64_t StrToInt64Def(StringView text, std::int64_t fallback)
{
  std::int64_t value;
  return TryStrToInt64(text, value) ? value : fallback;
}

TStringList SplitLines(StringView text)
{
  TStringList lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == StringView::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    // Takes CR LF as one break, so "a\r\n\nb" gives "a", an empty line and "b".
    if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  return lines;
}

}  // namespace qvx
