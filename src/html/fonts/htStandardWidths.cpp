/*
 * Turns a text resource into a table of widths, reading each line as a name followed by
 * blank-separated numbers.
 */
#include "html/fonts/htStandardWidths.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "Common/xResources.h"

namespace html {

TWidthTable ReadWidthTable(qvx::StringView ResourceName, std::size_t Count)
{
  TWidthTable table;
  std::string_view text = qvx::FindResource(ResourceName).value_or(std::string_view{});
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    std::vector<std::int16_t>& row = table[std::string(line.substr(0, blank))];
    // Numbers missing from a short line stay 0, and a repeated name starts its row anew.
    row.assign(Count, 0);
    const char* at = line.data() + blank;
    const char* const stop = line.data() + line.size();
    for (std::int16_t& width : row) {
      while (at < stop && *at == ' ') ++at;
      // Where no number matches, from_chars leaves width and the position alone, so the rest stay
      // 0.
      at = std::from_chars(at, stop, width).ptr;
    }
  }
  return table;
}

}  // namespace html
