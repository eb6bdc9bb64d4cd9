/*
 * Formats numbers, orders rectangle edges and shortens text to a pixel width, in free functions
 * that keep no state.
 */
#include "Common/xHelpers.h"

#include <algorithm>

#include "Common/xUnicode.h"

namespace qvx {

String IntToStrZeroPad(long long value, int width)
{
  String digits = IntToStr(value);
  const bool negative = value < 0;
  const auto length = static_cast<int>(digits.size());
  // The sign counts towards the width: -42 with width 5 has length 3, so two zeros go in at index
  // 1, giving "-0042".
  if (length < width) digits.insert(negative ? 1 : 0, static_cast<std::size_t>(width - length), u'0');
  return digits;
}

TRect NormalizeRect(const TRect& source)
{
  return {std::min(source.Left, source.Right), std::min(source.Top, source.Bottom),
          std::max(source.Left, source.Right), std::max(source.Top, source.Bottom)};
}

String EllipsisText(const TTextMeasure& measure, StringView text, int maxWidth, int ellipsisWidth)
{
  if (text.empty() || maxWidth <= 0) return {};
  static constexpr StringView kEllipsis = u"...";
  if (ellipsisWidth == 0) ellipsisWidth = measure(kEllipsis);

  // Largest prefix length whose width plus the ellipsis still fits.
  std::size_t lo = 0;
  std::size_t hi = text.size();
  while (lo < hi) {
    // Rounding up makes lo = mid advance each time; with lo 3 and hi 4, rounding down would give 3
    // again and never end. The search relies on longer prefixes not measuring narrower.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (measure(text.substr(0, mid)) + ellipsisWidth <= maxWidth)
      lo = mid;
    else
      hi = mid - 1;
  }
  if (lo == text.size()) return String(text);
  if (ellipsisWidth >= maxWidth) return {};
  // Never end the cut text between the two halves of a surrogate pair.
  if (lo > 0 && text[lo - 1] >= 0xD800 && text[lo - 1] <= 0xDBFF) --lo;
  String result(text.substr(0, lo));
  result += kEllipsis;
  return result;
}

}  // namespace qvx
