#pragma once
// HTML as a short text that shows its tables: "[" opens a table and each of
// its rows, "]" closes them, "|" parts cells, a cell's spans come first
// ("r2:" rowspan, "c3:" colspan); other tags are dropped and their text kept.
// "x[[A|B][r2:C]]y" is text x, a table of two rows, text y.
#include <cctype>
#include <string>

namespace qvx::testing {

inline std::string HtmlTableText(const std::string& Html)
{
  std::string out;
  const auto span = [](const std::string& Tag, const char* Name) {
    const std::size_t at = Tag.find(Name);
    if (at == std::string::npos) return std::string();
    std::size_t from = at + std::char_traits<char>::length(Name);
    while (from < Tag.size() && (Tag[from] == '=' || Tag[from] == '"')) ++from;
    std::size_t to = from;
    while (to < Tag.size() && std::isdigit(static_cast<unsigned char>(Tag[to]))) ++to;
    return Tag.substr(from, to - from);
  };
  for (std::size_t at = 0; at < Html.size();) {
    if (Html[at] != '<') {
      out += Html[at++];
      continue;
    }
    const std::size_t close = Html.find('>', at);
    if (close == std::string::npos) break;
    std::string tag = Html.substr(at + 1, close - at - 1);
    at = close + 1;
    for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The element's name, a closing tag's with its "/".
    const std::size_t nameEnd = tag.find_first_of(" \t\r\n/", tag.starts_with('/') ? 1 : 0);
    const std::string name = tag.substr(0, nameEnd);
    if (name == "table" || name == "tr") {
      out += '[';
    } else if (name == "/table") {
      out += ']';
    } else if (name == "/tr") {
      if (!out.empty() && out.back() == '|') out.pop_back();
      out += ']';
    } else if (name == "td" || name == "th") {
      if (const std::string r = span(tag, "rowspan"); !r.empty()) out += "r" + r + ":";
      if (const std::string c = span(tag, "colspan"); !c.empty()) out += "c" + c + ":";
    } else if (name == "/td" || name == "/th") {
      out += '|';
    }
  }
  return out;
}

}  // namespace qvx::testing
