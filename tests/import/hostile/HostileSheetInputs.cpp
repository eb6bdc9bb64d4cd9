/*
 * Builds small XLSX packages whose parts expand to very many rows or strings, and imports them
 * through the converter registry. Workbook writes the workbook part and its relations, then adds
 * the deflated sheets and, when given, the styles and shared strings. The rows put the load in
 * different places: cells, formatted text, empty rows, the string table and wide ranges. Where a
 * read is cut short, the checks look for a true beginning of the sheet and for fewer rows than the
 * file has.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "HostileInputs.h"
#include "support/OOXMLParts.h"
#include "support/StoredZip.h"

namespace qvx::hostile {

namespace {

using testing::TRepeatedMember;

// Head and tail enclose the repeated row, so the sheet is well-formed XML whatever the count.
constexpr char kSheetHead[] =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
constexpr char kSheetTail[] = "</sheetData></worksheet>";

// A workbook whose sheets are the members given (named xl/worksheets/sheetN.xml
// in order), each deflated once and stored Copies times under its own name,
// with shared strings and a styles part when given.
RawByteString Workbook(const TRepeatedMember& Sheet, int Copies, const TRepeatedMember* Strings = nullptr,
                       const std::string& Styles = "")
{
  std::string sheets, targets;
  std::vector<std::pair<std::string, std::string>> relations;
  // Numbering starts at 1 and is shared by the sheet's name, its sheetId, its r:id and its target.
  // The relations are appended in the same order, and the loop that adds the sheets must use the
  // same numbers, or a target would name no part.
  for (int i = 1; i <= Copies; ++i) {
    const std::string n = std::to_string(i);
    sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    relations.emplace_back("worksheet", "worksheets/sheet" + n + ".xml");
  }
  testing::TZipWriter zip;
  // The member is not compressed, so the bytes passed are the data itself and the checksum and
  // size are taken straight from it.
  const auto stored = [&zip](const std::string& Name, const std::string& Data) {
    zip.Add(Name, testing::TZipWriter::kStored, testing::ZipCrc(0, Data), static_cast<std::uint32_t>(Data.size()), Data);
  };
  stored("xl/workbook.xml", testing::kXmlDeclaration +
                                ("<workbook xmlns:r=\"" + std::string(testing::kOfficeRelationships) + "\"><sheets>") +
                                sheets + "</sheets></workbook>");
  stored("xl/_rels/workbook.xml.rels", testing::Relationships(relations));
  if (!Styles.empty()) stored("xl/styles.xml", testing::kXmlDeclaration + Styles);
  const testing::TDeflatedMember sheet = testing::DeflateRepeated(Sheet);
  for (int i = 1; i <= Copies; ++i) testing::AddDeflated(zip, "xl/worksheets/sheet" + std::to_string(i) + ".xml", sheet);
  // Strings may be null, and then the package has no shared strings part.
  if (Strings) testing::AddDeflated(zip, "xl/sharedStrings.xml", testing::DeflateRepeated(*Strings));
  return zip.Finish();
}

THostileRun AsXLSX(const RawByteString& Bytes)
{
  return ImportAsHTML(Bytes, u"XLSX");
}

}  // namespace

std::vector<THostileInput> HostileSheetInputs()
{
  // The repeat counts set the expanded size. In the row of empty rows, `<row/>` is 6 characters,
  // so 400,000,000 / 6 gives 66,666,666 rows in each of the 8 sheets.
  return {
      {"XLSX_200000_rows_of_5_numbers", THostileOutcome::Shortened,
       [] {
         // One row is 88 characters, so 200,000 of them expand to 17.6 MB.
         return Workbook({"", kSheetHead, "<row><c><v>7</v></c><c><v>8</v></c><c><v>9</v></c><c><v>10</v></c><c><v>11</v></c></row>",
                          200000, kSheetTail},
                         1);
       },
       AsXLSX,
       [](const THostileRun& Run) {
         // The first rows, whole, in the order of the file.
         EXPECT_GE(Count(Run.Html, u"<tr"), 1000u);
         EXPECT_LT(Count(Run.Html, u"<tr"), 200000u);
         // Five cells to every row shows that the cut fell between rows and not inside one.
         EXPECT_EQ(Count(Run.Html, u"<td"), 5 * Count(Run.Html, u"<tr"));
         EXPECT_NE(Run.Html.find(u">7</td>"), String::npos);
       }},
      {"XLSX_200000_rows_under_a_255_character_format_code", THostileOutcome::Shortened,
       [] {
         // Every cell shows its number and 250 written characters.
         const std::string code = "0&quot;" + std::string(250, 'x') + "&quot;";
         // The cell's s="0" picks the first entry of cellXfs, whose numFmtId 164 leads to this
         // code. The quotes are written as &quot; because the code stands in an XML attribute.
         const std::string styles =
             "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"" + code +
             "\"/></numFmts><cellStyleXfs><xf numFmtId=\"0\"/></cellStyleXfs><cellXfs><xf numFmtId=\"164\" "
             "applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
         return Workbook({"", kSheetHead, "<row><c s=\"0\"><v>7</v></c></row>", 200000, kSheetTail}, 1, nullptr, styles);
       },
       AsXLSX,
       [](const THostileRun& Run) {
         // The 7 comes from the format's 0 and the x's from its quoted text, so the format was
         // applied in full and not dropped to save work.
         EXPECT_NE(Run.Html.find(u">7" + String(250, u'x') + u"</td>"), String::npos);
         EXPECT_LT(Count(Run.Html, u"<tr"), 200000u);
       }},
      {"XLSX_8_sheets_of_400_MB_empty_rows", THostileOutcome::TooLarge,
       [] { return Workbook({"", kSheetHead, "<row/>", 400'000'000 / 6, kSheetTail}, 8); }, AsXLSX},
      {"XLSX_10_million_shared_strings", THostileOutcome::TooLarge,
       [] {
         // Each item is 17 characters, about 170 MB in all, while the sheet has a single cell
         // pointing at string 0. The load is thus in the string table and not in the cells.
         const TRepeatedMember strings{"", "<sst>", "<si><t>a</t></si>", 10'000'000, "</sst>"};
         return Workbook({"", kSheetHead, "<row><c t=\"s\"><v>0</v></c></row>", 1, kSheetTail}, 1, &strings);
       },
       AsXLSX},
      {"XLSX_ranges_over_the_whole_sheet", THostileOutcome::Whole,
       [] { return Fixture("regress/xlsx/ranges-whole-sheet.xlsx"); }, AsXLSX,
       [](const THostileRun& Run) {
         // Row 900's far cell makes the cells before it; no other row is filled out to it.
         EXPECT_LT(Count(Run.Html, u"<td"), 20000u);
         EXPECT_NE(Run.Html.find(u">x</td>"), String::npos);
       }},
  };
}

}  // namespace qvx::hostile
