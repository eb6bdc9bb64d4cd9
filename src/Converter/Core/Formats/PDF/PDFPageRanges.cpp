#include "Converter/Core/Formats/PDF/PDFPageRanges.h"

namespace qvx {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

StringView Trimmed(StringView text)
{
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A page number from 1 to pageCount; none for anything else.
std::optional<int> PageNumber(StringView text, int pageCount)
{
  text = Trimmed(text);
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  if (value < 1 || value > pageCount) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<int>> ParsePageRanges(StringView list, int pageCount)
{
  std::vector<int> pages;
  if (Trimmed(list).empty()) return std::nullopt;
  while (true) {
    const std::size_t comma = list.find(u',');
    const StringView item = list.substr(0, comma);
    const std::size_t dash = item.find(u'-');
    const std::optional<int> first = PageNumber(item.substr(0, dash), pageCount);
    std::optional<int> last = first;
    if (dash != StringView::npos)
      last = Trimmed(item.substr(dash + 1)).empty() ? std::optional<int>(pageCount)
                                                     : PageNumber(item.substr(dash + 1), pageCount);
    if (!first || !last || *last < *first) return std::nullopt;
    if (pages.size() + static_cast<std::size_t>(*last - *first + 1) > kMaxRangePages) return std::nullopt;
    for (int page = *first; page <= *last; ++page) pages.push_back(page);
    if (comma == StringView::npos) break;
    list.remove_prefix(comma + 1);
  }
  return pages;
}

}  // namespace qvx
