/*
 * Finds the widths of a standard font by its PDF name. A fixed list leads from the name to a row,
 * and the row comes from a table read at the first lookup and kept until the program ends, so the
 * returned pointers stay valid and belong to the table.
 */
#include "import/pdf/htPDFStandardWidths.h"

#include <string_view>
#include <utility>

#include "html/fonts/htStandardWidths.h"

namespace html {

namespace {

// The resource's rows: a PDF name and kStandardCodeCount widths.
const TWidthTable& WidthRows()
{
  static const TWidthTable rows = ReadWidthTable(u"PDFIMPORTWIDTHS", kStandardCodeCount);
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
  // The comparison is exact, so a name with a subset prefix or another suffix finds no row.
  for (const auto& [name, row] : kNames)
    if (BaseFont == name) {
      const auto found = WidthRows().find(row);
      return found == WidthRows().end() ? nullptr : found->second.data();
    }
  return nullptr;
}

}  // namespace html
