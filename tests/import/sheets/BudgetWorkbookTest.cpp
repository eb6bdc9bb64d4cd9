// The budget workbook that openpyxl writes (tests/fixtures/office): both
// sheets, the merged title, the formatted values, the hidden column and the
// conditional format; openpyxl reading the same file is the oracle for the texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/ToolRun.h"
#include "XLSXTestPackage.h"

namespace {

using namespace html;
using namespace xlsxtest;

// Binary mode keeps the workbook's bytes unchanged where text streams would translate line ends. A
// file that doesn't open yields an empty string here, so the failure shows only in the test that
// loads it.
qvx::RawByteString Fixture()
{
  std::ifstream file(qvx::testing::FixturePath("office/budget.xlsx"), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(BudgetWorkbook, ShowsBothSheetsTheMergedTitleAndTheFormattedValues)
{
  TXLSXDocument doc;
  doc.LoadFromBytes(Fixture());
  const std::string html = Utf8(doc.GetStyledHTML());
  // The closing tag in the parts ties each text to the end of its cell, so a longer text that
  // merely contains it doesn't match.
  for (const char* part : {"<h2 class=\"sheetname\">Budget</h2>", "<h2 class=\"sheetname\">Notes</h2>",
                           "colspan=\"3\">Mill budget 2023</td>", ">1 200.50</td>", ">40.00%</td>",
                           ">2023-03-15</td>", "style=\"background-color:#FFC7CE;\">1 200.50</td>", ">80.25</td>"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  EXPECT_EQ(html.find("hidden note"), std::string::npos);
  // 80.25 was found above, so this shows that the conditional fill is decided cell by cell.
  EXPECT_EQ(html.find("style=\"background-color:#FFC7CE;\">80.25"), std::string::npos);
  // The picture anchored from B6 to C9 is the overlay of B6.
  const TExcelCell* b6 = doc.Sheets[0]->FindCell(5, 1);
  ASSERT_NE(b6, nullptr);
  // FindCell counts from zero, so (5, 1) is B6. Columns B to C make a span of 2, rows 6 to 9 a
  // span of 4.
  EXPECT_EQ(b6->OverlayColSpan, 2);
  EXPECT_EQ(b6->OverlayRowSpan, 4);
  EXPECT_NE(Utf8(b6->Overlay).find("src=\"data:image/bitmap;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_NE(html.find("src=\"data:image/bitmap;base64,"), std::string::npos);
}

TEST(BudgetWorkbook, TheTextsAreThoseOpenpyxlReads)
{
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null").ExitCode == 0,
                "python3-openpyxl");
  // Numbers are left out because the importer shows them formatted, and hidden columns because the
  // HTML doesn't write them.
  const auto oracle = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import sys, openpyxl\n"
      "book = openpyxl.load_workbook(sys.argv[1])\n"
      "for sheet in book:\n"
      "    print(sheet.title)\n"
      "    hidden = [k for k, d in sheet.column_dimensions.items() if d.hidden]\n"
      "    for row in sheet.iter_rows():\n"
      "        for cell in row:\n"
      "            if isinstance(cell.value, str) and cell.column_letter not in hidden: print(cell.value)\n' " +
      qvx::testing::Quoted(qvx::testing::FixturePath("office/budget.xlsx")));
  ASSERT_EQ(oracle.ExitCode, 0);
  TXLSXDocument doc;
  doc.SetTextOnly(true);
  doc.LoadFromBytes(Fixture());
  const std::string text = Utf8(doc.GetText({}));
  // A second document is loaded without text-only mode, so each oracle text is checked on both
  // routes.
  const std::string html = [] {
    TXLSXDocument styled;
    styled.LoadFromBytes(Fixture());
    return Utf8(styled.GetHTML());
  }();
  std::istringstream lines(oracle.Output);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_NE(html.find(">" + line + "<"), std::string::npos) << line;
    // Sheet titles are held to the HTML alone. In the plain text a blank follows every cell.
    if (line != "Budget" && line != "Notes") EXPECT_NE(text.find(line + " "), std::string::npos) << line;
  }
  // Without the count, an oracle that printed nothing would pass the loop unchecked.
  EXPECT_EQ(count, 10);
}

}  // namespace
