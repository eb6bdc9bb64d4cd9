// The ledger workbook that xlwt writes (tests/fixtures/office): the values
// xlrd reads back from it are the oracle for the importer's cells; its
// RC4-encrypted copies and its XLSB form come from make_office.py's own writers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Common/xUnicode.h"
#include "import/sheets/htExcelDocument.h"
#include "import/sheets/htXLSXDocument.h"
#include "support/ToolRun.h"

namespace {

using namespace html;

qvx::RawByteString Fixture(const std::string& name)
{
  // The joined name is a temporary that lives until this declaration is complete, so the pointer
  // from c_str() holds during the FixturePath call.
  std::ifstream file(qvx::testing::FixturePath(("office/" + name).c_str()), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The password has to be set before LoadFromBytes, since that call decrypts the file and raises
// when the password doesn't fit.
std::unique_ptr<TExcelDocument> OpenLedger(const std::string& name, const std::u16string& password = u"")
{
  auto doc = std::make_unique<TExcelDocument>();
  doc->Password = password;
  doc->LoadFromBytes(Fixture(name));
  return doc;
}

// Drops everything from "<" to ">", so "Paid by <span ...>the miller</span>" becomes "Paid by the
// miller". Entities stay as they are written.
std::string WithoutTags(const std::string& html)
{
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<' || c == '>')
      inTag = c == '<';
    else if (!inTag)
      text += c;
  }
  return text;
}

// Every text and number cell xlrd read, as the importer holds it.
void ExpectOracleCells(TExcelDocument& doc)
{
  std::istringstream lines(Fixture("ledger-xlrd.txt"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // A line holds sheet name, row, column, kind and value, separated by tabs. The last getline
    // has no separator, so the value runs to the end of the line.
    std::istringstream fields(line);
    std::string sheetName, row, col, kind, value;
    std::getline(fields, sheetName, '\t');
    std::getline(fields, row, '\t');
    std::getline(fields, col, '\t');
    std::getline(fields, kind, '\t');
    std::getline(fields, value);
    const TExcelSheet* sheet = nullptr;
    for (const auto& s : doc.Sheets)
      if (qvx::StringToUtf8(s->Name) == sheetName) sheet = s.get();
    // ASSERT returns from this helper only, before the null pointer is used; the calling test goes
    // on.
    ASSERT_NE(sheet, nullptr) << line;
    TExcelCell* cell = const_cast<TExcelSheet*>(sheet)->FindCell(std::stoi(row), std::stoi(col));
    ASSERT_NE(cell, nullptr) << line;
    // Texts are compared without tags because rich text is held as HTML. For numbers the stored
    // value is compared, not the shown text, so number formats play no part.
    if (kind == "s")
      EXPECT_EQ(WithoutTags(qvx::StringToUtf8(cell->Text)), value) << line;
    else
      EXPECT_DOUBLE_EQ(cell->Value, std::stod(value)) << line;
  }
  // A missing oracle file reads as empty and would skip the loop, so the number of lines is
  // checked too.
  EXPECT_EQ(count, 19);
}

TEST(LedgerWorkbook, TheCellsAreThoseXlrdReads)
{
  auto doc = OpenLedger("ledger.xls");
  EXPECT_TRUE(doc->IsBIFF8);
  ExpectOracleCells(*doc);
}

TEST(LedgerWorkbook, ShowsTheMergedTitleTheBoldHeaderAndTheFormattedValues)
{
  auto doc = OpenLedger("ledger.xls");
  const std::string html = qvx::StringToUtf8(doc->GetStyledHTML());
  // The last two parts belong to one rich text cell: an unstyled start followed by a styled span.
  for (const char* part : {"<h2 class=\"sheetname\">Ledger</h2>", "<h2 class=\"sheetname\">Notes</h2>",
                           "colspan=\"4\">Mill ledger 2023</td>", ">2023-03-15</td>", ">1200.50</td>",
                           ">40.00%</td>", ">12.50%</td>", "Paid by <span style=\"", ">the miller</span>"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  // The title's and the header's cell formats as CSS rules.
  const auto ruleOf = [&](int row, int col) {
    const int xf = doc->Sheets[0]->FindCell(row, col)->XF;
    // The class name carries the cell's format index. The brace at the end keeps .x1 from matching
    // .x10.
    const std::string name = ".sheettable .x" + std::to_string(xf) + "{";
    const std::size_t at = html.find(name);
    // The text stops before the rule's closing brace, so declarations of later rules can't satisfy
    // the checks. A missing rule gives an empty string, which fails them.
    return at == std::string::npos ? std::string() : html.substr(at, html.find('}', at) - at);
  };
  const std::string title = ruleOf(0, 0), header = ruleOf(1, 0);
  EXPECT_NE(title.find("font-weight:bold;"), std::string::npos) << title;
  EXPECT_NE(title.find("background-color:#ffff00;"), std::string::npos) << title;
  EXPECT_NE(title.find("text-align:center;"), std::string::npos) << title;
  EXPECT_NE(header.find("font-weight:bold;"), std::string::npos) << header;
  EXPECT_NE(header.find("border:solid 1px"), std::string::npos) << header;
}

TEST(LedgerWorkbook, TheDefaultPasswordOpensAndSecretNeedsItsPassword)
{
  auto open = OpenLedger("ledger-default.xls");
  // No password was given, yet the file counts as encrypted and its cells can be read.
  EXPECT_TRUE(open->Encrypted);
  ExpectOracleCells(*open);
  // Catching the exception by hand allows its message to be checked as well as its type. FAIL
  // leaves the test if nothing is raised.
  try {
    OpenLedger("ledger-secret.xls");
    FAIL() << "no raise";
  } catch (const EHtOfficeFileEncrypted& e) {
    EXPECT_STREQ(e.what(), "File is password protected");
  }
  // The temporary document lives until the whole statement ends, so the reference stays valid
  // throughout the call.
  ExpectOracleCells(*OpenLedger("ledger-secret.xls", u"secret"));
}

TEST(LedgerWorkbook, TheBinaryFormShowsTheSameTable)
{
  TXLSXDocument doc;
  doc.LoadFromBytes(Fixture("ledger.xlsb"));
  EXPECT_TRUE(doc.IsBinary);
  const std::string html = qvx::StringToUtf8(doc.GetStyledHTML());
  // The amount is expected as 1200.5 here, while the XLS form shows 1200.50, so the two tests keep
  // separate lists.
  for (const char* part : {"<h2 class=\"sheetname\">Ledger</h2>", "colspan=\"4\">Mill ledger 2023</td>", ">Flour</td>",
                           ">1200.5</td>", ">2023-03-15</td>", ".sheettable .x1{"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  const std::size_t rule = html.find(".sheettable .x1{");
  // Only the text up to the rule's closing brace is searched, so a bold font in another rule
  // doesn't count.
  EXPECT_NE(html.substr(rule, html.find('}', rule) - rule).find("font-weight:bold"), std::string::npos);
}

}  // namespace
