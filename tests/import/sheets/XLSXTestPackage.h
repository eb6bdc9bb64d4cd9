#pragma once
// Small XLSX packages built in the tests: worksheets, styles, shared strings
// and a theme, stored in a ZIP written by the test support.
#include <string>
#include <utility>
#include <vector>

#include "Common/xUnicode.h"
#include "import/sheets/htXLSXDocument.h"
#include "support/StoredZip.h"

namespace xlsxtest {

struct TWorkbook {
  std::vector<std::string> Sheets;  // the content of each "worksheet" element
  std::string Styles;               // the content of "styleSheet"; no part when empty
  std::string Strings;              // the whole shared strings part; none when empty
  std::string Theme;                // the whole theme part; none when empty
  std::string WorkbookPr;            // the workbook's "workbookPr" element; none when empty
  std::vector<std::pair<std::string, std::string>> Extra;
};

inline qvx::RawByteString Package(const TWorkbook& book)
{
  std::string sheets, rels;
  std::vector<std::pair<std::string, std::string>> members;
  for (std::size_t i = 0; i < book.Sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    members.emplace_back("xl/worksheets/sheet" + n + ".xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"main\">" + book.Sheets[i] +
                             "</worksheet>");
  }
  members.emplace_back("xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns:r=\"rel\">" + book.WorkbookPr + "<sheets>" + sheets +
                                              "</sheets></workbook>");
  members.emplace_back("xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>");
  if (!book.Styles.empty()) members.emplace_back("xl/styles.xml", "<styleSheet>" + book.Styles + "</styleSheet>");
  if (!book.Strings.empty()) members.emplace_back("xl/sharedStrings.xml", book.Strings);
  if (!book.Theme.empty()) members.emplace_back("xl/theme/theme1.xml", book.Theme);
  for (const auto& extra : book.Extra) members.push_back(extra);
  return qvx::testing::StoredZip(members);
}

inline std::string Data(const std::string& rows)
{
  return "<sheetData>" + rows + "</sheetData>";
}

// Loads the workbook; text-only mode when asked.
inline void Load(html::TXLSXDocument& doc, const TWorkbook& book, bool textOnly = false)
{
  doc.SetTextOnly(textOnly);
  doc.LoadFromBytes(Package(book));
}

inline std::string Utf8(const qvx::String& text)
{
  return qvx::StringToUtf8(text);
}

}  // namespace xlsxtest
