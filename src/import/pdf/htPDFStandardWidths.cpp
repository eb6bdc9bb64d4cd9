#include "import/pdf/htPDFStandardWidths.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "Common/xResources.h"

namespace html {

namespace {

using TWidthRow = std::array<std::int16_t, kStandardCodeCount>;

// The resource's lines: a PDF name and kStandardCodeCount widths. A short
// line leaves its last widths 0.
const std::map<std::string, TWidthRow, std::less<>>& WidthRows()
{
  static const auto rows = [] {
    std::map<std::string, TWidthRow, std::less<>> table;
    std::string_view text = qvx::FindResource(u"PDFIMPORTWIDTHS").value_or(std::string_view{});
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(std::min(end + 1, text.size()));
      const std::size_t blank = line.find(' ');
      if (blank == std::string_view::npos) continue;
      TWidthRow& row = table[std::string(line.substr(0, blank))];
      row.fill(0);
      const char* at = line.data() + blank;
      const char* const stop = line.data() + line.size();
      for (std::int16_t& width : row) {
        while (at < stop && *at == ' ') ++at;
        at = std::from_chars(at, stop, width).ptr;
      }
    }
    return table;
  }();
  return rows;
}

}  // namespace

const std::int16_t* StandardFontWidths(qvx::StringView BaseFont)
{
  // The oblique and Arial names share the upright rows.
  static constexpr std::pair<const char16_t*, std::string_view> kNames[] = {
      {u"Helvetica", "Helvetica"},
      {u"Arial", "Helvetica"},
      {u"Helvetica-Oblique", "Helvetica"},
      {u"Helvetica-Bold", "Helvetica-Bold"},
      {u"Helvetica-BoldOblique", "Helvetica-Bold"},
      {u"Times", "Times-Roman"},
      {u"Times-Roman", "Times-Roman"},
      {u"Times-Bold", "Times-Bold"},
      {u"Times-Oblique", "Times-Italic"},
      {u"Times-Italic", "Times-Italic"},
      {u"Times-BoldOblique", "Times-BoldItalic"},
      {u"Times-BoldItalic", "Times-BoldItalic"}};
  for (const auto& [name, row] : kNames)
    if (BaseFont == name) {
      const auto found = WidthRows().find(row);
      return found == WidthRows().end() ? nullptr : found->second.data();
    }
  return nullptr;
}

}  // namespace html
