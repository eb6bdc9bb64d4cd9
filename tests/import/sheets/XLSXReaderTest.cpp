// The workbook reader: sheets through their relations, cell values through
// shared strings and number formats, rows, columns, merges and dimensions.
#include <gtest/gtest.h>

#include "Common/xWorkBudget.h"
#include "import/sheets/htExcelFormats.h"
#include "XLSXTestPackage.h"

namespace {

using namespace html;
using namespace xlsxtest;

const std::string kStyleXfs = "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\"/></cellStyleXfs>";

// One cell format per number format id, in order: format N of the list is cell format N.
std::string NumberFormatStyles(const std::vector<std::string>& ids, const std::string& custom = "")
{
  std::string xfs;
  // A cell picks its format by position through its s attribute, so with ids 10, 14, 164 a cell
  // with s="2" gets 164.
  for (const std::string& id : ids) xfs += "<xf numFmtId=\"" + id + "\" applyNumberFormat=\"1\"/>";
  return "<numFmts>" + custom + "</numFmts>" + kStyleXfs + "<cellXfs>" + xfs + "</cellXfs>";
}

// Row, col and sheet count from zero, so B2 is (1, 1). A missing sheet or cell throws, which fails
// the test instead of dereferencing null. The reference points into doc and must not outlive it.
const TExcelCell& CellAt(TXLSXDocument& doc, int row, int col, int sheet = 0)
{
  TExcelCell* cell = doc.Sheets.at(static_cast<std::size_t>(sheet))->FindCell(row, col);
  if (!cell) throw std::out_of_range("no such cell");
  return *cell;
}

TEST(XLSXReader, CellReferencesAreColumnLettersAndRowNumbers)
{
  // A row of -1 marks a text that must be refused. Letters count in base 26 from A = 1: XFD is
  // 24*676 + 6*26 + 4 = 16384, so its zero-based column is 16383.
  const struct {
    const char16_t* Text;
    int Row, Col;
  } cases[] = {{u"A1", 0, 0},   {u"Z3", 2, 25},  {u"AA10", 9, 26}, {u"XFD1048576", 1048575, 16383},
               {u"a1", -1, -1}, {u"$A$1", -1, -1}, {u"A", -1, -1}, {u"12", -1, -1}, {u"ABCD1", -1, -1},
               {u"A1x", -1, -1}};
  for (const auto& c : cases) {
    // Starting from 0 shows that a refused reference sets both results to -1 and does not just
    // leave them alone.
    int row = 0, col = 0;
    EXPECT_EQ(ParseCellRef(c.Text, row, col), c.Row >= 0) << Utf8(c.Text);
    EXPECT_EQ(row, c.Row) << Utf8(c.Text);
    EXPECT_EQ(col, c.Col) << Utf8(c.Text);
  }
  // Blanks separate the ranges, and two in a row add no entry. C3 alone becomes a range of one
  // cell, while "bad" and the half-written "D4:E" are dropped without losing their neighbours.
  const auto ranges = ParseRanges(u"A1:B2  C3 bad D4:E");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].Row2, 1);
  EXPECT_EQ(ranges[0].Col2, 1);
  EXPECT_EQ(ranges[1].Row1, 2);
  EXPECT_EQ(ranges[1].Col2, 2);
  EXPECT_EQ(LastPathSegment(u"xl/worksheets/sheet1.xml"), u"sheet1.xml");
}

TEST(XLSXReader, ASheetWithoutItsRelationFailsNamingIt)
{
  TXLSXDocument doc;
  try {
    // The package is put together by hand because Package() writes a relation for each sheet it
    // holds.
    doc.LoadFromBytes(qvx::testing::StoredZip(
        {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"rId7\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", "<Relationships/>"}}));
    // FAIL() returns from the test, so the second workbook is tried only after the first has
    // thrown.
    FAIL() << "no raise";
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"Relation for sheet rId7 not found");
  }
  TXLSXDocument none;
  try {
    none.LoadFromBytes(qvx::testing::StoredZip({{"xl/workbook.xml", "<workbook/>"}}));
    FAIL() << "no raise";
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"Sheets node not not found in XLSX");
  }
}

TEST(XLSXReader, PlainValuesBecomeNumbersWhenTheyReadAsOne)
{
  TWorkbook book;
  book.Strings = "<sst uniqueCount=\"4000000000\"><si><t>3.50</t></si><si><t>word</t></si></sst>";
  // E2 to G2 and I2 hold indexes into the shared strings, not values. Index 7 is past the two
  // items and "x" is no index; both must give an empty string cell and let the load go on. E2
  // points at the text 3.50, which becomes a number just as the plain value in C2 does.
  book.Sheets = {Data("<row r=\"2\"><c r=\"B2\"><v>42</v></c><c r=\"C2\"><v>3.50</v></c><c r=\"D2\"><v>1e3</v></c>"
                      "<c r=\"E2\" t=\"s\"><v>0</v></c><c r=\"F2\" t=\"s\"><v>1</v></c><c r=\"G2\" t=\"s\"><v>7</v></c>"
                      "<c r=\"H2\" t=\"b\"><v>1</v></c><c r=\"I2\" t=\"s\"><v>x</v></c></row>")};
  TXLSXDocument doc;
  Load(doc, book);
  EXPECT_EQ(doc.SharedStrings.size(), 2u) << "the table holds the items read, not the count announced";
  const struct {
    int Col;
    const char16_t* Text;
    std::uint8_t Kind;
  } cases[] = {{1, u"42", ckNumber},   {2, u"3.5", ckNumber}, {3, u"1000", ckNumber}, {4, u"3.5", ckNumber},
               {5, u"word", ckString}, {6, u"", ckString},    {7, u"TRUE", ckBoolean}, {8, u"", ckString}};
  for (const auto& c : cases) {
    EXPECT_EQ(CellAt(doc, 1, c.Col).Text, c.Text) << c.Col;
    EXPECT_EQ(CellAt(doc, 1, c.Col).Kind, c.Kind) << c.Col;
  }
  // The number is kept beside its display text: 1e3 is shown as 1000 and compares as 1000.
  EXPECT_EQ(CellAt(doc, 1, 3).Value, 1000);
}

TEST(XLSXReader, RichStringsAreHTMLAndTextOnlyKeepsEverySharedString)
{
  TWorkbook book;
  book.Strings = "<sst><si><r><rPr><b/></rPr><t>bold</t></r></si><si><t>plain</t></si></sst>";
  // B1 and C1 share string 1, so the text output below has to contain "plain" twice.
  book.Sheets = {Data("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                      "<c r=\"C1\" t=\"s\"><v>1</v></c><c r=\"D1\" t=\"inlineStr\"><is><t>in</t></is></c></row>")};
  TXLSXDocument doc;
  Load(doc, book);
  EXPECT_TRUE(CellAt(doc, 0, 0).IsHTML);
  // The search looks for the word alone, which leaves the markup around it free to change.
  EXPECT_NE(CellAt(doc, 0, 0).Text.find(u"bold"), String::npos);
  EXPECT_EQ(CellAt(doc, 0, 3).Text, u"in");
  TXLSXDocument text;
  Load(text, book, true);
  // Each cell's text is followed by one space, and the sheet ends with a line break.
  EXPECT_EQ(text.GetText({}), u"bold plain plain in \r\n");
}

TEST(XLSXReader, NumberFormatsShapeTheDisplayText)
{
  // The sections of a code are split by semicolons: positive, negative, zero. With format 164 the
  // value -5 takes the second section, whose brackets stand in for the minus sign, and 0 takes the
  // third and shows just the dash.
  const std::string custom = "<numFmt numFmtId=\"164\" formatCode=\"0.00;\\(0.00\\);&quot;-&quot;\"/>"
                             "<numFmt numFmtId=\"165\" formatCode=\"&quot;Nr &quot;@\"/>";
  TWorkbook book;
  book.Styles = NumberFormatStyles({"10", "14", "164", "49", "165"}, custom);
  // The s values are positions in the id list above: 0 is id 10, 1 is 14, 2 is 164, 3 is 49 and 4
  // is 165. H1 puts a word under a percent format, and it must come through unchanged.
  book.Sheets = {Data("<row r=\"1\"><c r=\"A1\" s=\"0\"><v>0.125</v></c><c r=\"B1\" s=\"1\"><v>45000</v></c>"
                      "<c r=\"C1\" s=\"2\"><v>0</v></c><c r=\"D1\" s=\"2\"><v>-5</v></c><c r=\"E1\" s=\"3\"><v>007</v></c>"
                      "<c r=\"F1\" s=\"4\"><v>12</v></c><c r=\"G1\" s=\"1\"><v>99999999</v></c>"
                      "<c r=\"H1\" s=\"0\"><v>abc</v></c></row>")};
  TXLSXDocument doc;
  Load(doc, book);
  EXPECT_EQ(CellAt(doc, 0, 0).Text, u"12.50%");
  EXPECT_EQ(CellAt(doc, 0, 1).Text, u"2023-03-15");
  EXPECT_EQ(CellAt(doc, 0, 1).Kind, ckDate);
  EXPECT_EQ(CellAt(doc, 0, 2).Text, u"-");
  EXPECT_EQ(CellAt(doc, 0, 3).Text, u"(5.00)") << "the second section draws the sign";
  EXPECT_EQ(CellAt(doc, 0, 4).Text, u"007") << "id 49 has no code";
  EXPECT_EQ(CellAt(doc, 0, 5).Text, u"Nr 12") << "quoted text as written";
  EXPECT_EQ(CellAt(doc, 0, 6).Text, u"99999999") << "past Excel's last date the number stays";
  EXPECT_EQ(CellAt(doc, 0, 7).Text, u"abc");
}

TEST(XLSXReader, FormatCodesTable)
{
  // Text that is empty or no number passes through untouched. The thousands separator comes out as
  // a space, a colour in square brackets is dropped, and so is an underscore with the character
  // after it. For h:mm the fraction of the day counts: 0.5 of 24 hours is 12:00.
  const struct {
    const char16_t *Text, *Code, *Out;
  } cases[] = {{u"1234.5", u"#,##0.00", u"1 234.50"}, {u"0.5", u"0%", u"50%"},    {u"", u"0.00", u""},
               {u"x", u"0.00", u"x"},                 {u"0", u"0.00", u"0.00"},   {u"-1", u"0;[Red]0", u"1"},
               {u"2", u"", u"2"},                      {u"3", u"0_)", u"3"},       {u"45000.5", u"h:mm", u"12:00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatExcelNumber(c.Text, c.Code), c.Out) << Utf8(c.Code);
  EXPECT_EQ(ExcelBuiltinFormats().size(), 71u);
  EXPECT_EQ(GetBuiltinNumberFormat(14), u"yyyy-mm-dd");
  // An id equal to the table's size must give an empty code, not a read past the end.
  EXPECT_EQ(GetBuiltinNumberFormat(71), u"");
  EXPECT_EQ(BuiltinFormatKind(22), ckDateTime);
}

TEST(XLSXReader, HiddenRowsAreLeftOutAndRowsAndCellsWithoutNumbersFollowOn)
{
  TWorkbook book;
  // A cell without a reference takes the column after the one before it, and a row without a
  // number the row after the last. The second row therefore becomes row 2, and the cell after C2
  // becomes D2, which is (1, 3) below.
  book.Sheets = {Data("<row r=\"1\"><c><v>a</v></c><c><v>b</v></c></row><row><c r=\"C2\"><v>c</v></c><c><v>d</v></c></row>"
                      "<row r=\"3\" hidden=\"1\"><c r=\"A3\"><v>hidden</v></c></row>")};
  TXLSXDocument doc;
  Load(doc, book);
  const TExcelSheet& sheet = *doc.Sheets[0];
  EXPECT_EQ(sheet.RowCount, 2);
  EXPECT_EQ(CellAt(doc, 0, 1).Text, u"b");
  EXPECT_EQ(CellAt(doc, 1, 3).Text, u"d");
  // The two extra spaces stand for the empty cells A2 and B2. The rows of a sheet run on without a
  // break; the line break comes once, at the sheet's end. The literal is split because "c" is a
  // hex digit and would otherwise become part of the \x20 escape.
  EXPECT_EQ(doc.GetText({}), u"a b \x20\x20" u"c d \r\n");
}

TEST(XLSXReader, ColumnsRowHeightsAndDefaultsComeFromTheSheet)
{
  TWorkbook book;
  // Heights are in points and come out as pixels at 96 to 72: 15 gives 20 and 30 gives 40. A
  // column width of 10 gives 70 pixels.
  book.Sheets = {"<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"2\" width=\"10\" style=\"3\"/>"
                 "<col min=\"3\" max=\"3\" width=\"5\" hidden=\"true\"/></cols>" +
                 Data("<row r=\"1\" customHeight=\"1\" ht=\"30\"><c r=\"D1\"><v>x</v></c></row>")};
  TXLSXDocument doc;
  Load(doc, book);
  const TExcelSheet& sheet = *doc.Sheets[0];
  EXPECT_EQ(sheet.DefaultRowHeight, 20);
  EXPECT_EQ(sheet.Rows[0].GetHeightPixels(), 40);
  // The cols element describes three columns. The cell in D1 adds the fourth, which takes the
  // default width of 64 pixels.
  ASSERT_EQ(sheet.Cols.size(), 4u);
  EXPECT_EQ(sheet.Cols[0].Width, 70);
  EXPECT_EQ(sheet.Cols[1].XF, 3);
  EXPECT_TRUE(sheet.Cols[2].Hidden);
  EXPECT_EQ(sheet.Cols[3].Width, 64);
  EXPECT_EQ(sheet.Name, u"Sheet1");
}

TEST(XLSXReader, MergedRangesSpanFromTheirTopLeftCell)
{
  TWorkbook book;
  // A1:C2 reaches past the cells given, since C1, B2 and C2 are not in the data. A5:B6 starts
  // below the last row and "x" is no range; neither may stop the load.
  book.Sheets = {Data("<row r=\"1\"><c r=\"A1\"><v>t</v></c><c r=\"B1\"/></row><row r=\"2\"><c r=\"A2\"/></row>") +
                 "<mergeCells><mergeCell ref=\"A1:C2\"/><mergeCell ref=\"A5:B6\"/><mergeCell ref=\"x\"/></mergeCells>"};
  TXLSXDocument doc;
  Load(doc, book);
  EXPECT_EQ(CellAt(doc, 0, 0).ColSpan, 3);
  EXPECT_EQ(CellAt(doc, 0, 0).RowSpan, 2);
  EXPECT_TRUE(CellAt(doc, 0, 1).Covered);
  // C2 was not in the file: the merge had to create it to mark it as covered.
  EXPECT_TRUE(CellAt(doc, 1, 2).Covered);
  EXPECT_FALSE(CellAt(doc, 0, 0).Covered);
  EXPECT_NE(Utf8(doc.GetHTML()).find("rowspan=\"2\" colspan=\"3\">t</td>"), std::string::npos);
}

TEST(XLSXReader, ADimensionSetsTheRowsUpToThePartLimit)
{
  TWorkbook book;
  book.Sheets = {"<dimension ref=\"A1:C20000\"/>"};
  TXLSXDocument doc;
  // The limit has to be set before loading, because it is applied while the sheet is read.
  doc.RowLimit = 500;
  Load(doc, book);
  EXPECT_EQ(doc.Sheets[0]->RowCount, 500);
  EXPECT_EQ(doc.Sheets[0]->Cols.size(), 3u);
  // The dimension sets the row count without making any row objects; those come from row elements,
  // and this sheet has none.
  EXPECT_TRUE(doc.Sheets[0]->Rows.empty());
}

TEST(XLSXReader, ABinaryWorkbookGoesToTheBinaryReader)
{
  TWorkbook book;
  // Package() writes xl/workbook.xml as well, so the binary member has to win when both are there.
  book.Extra = {{"xl/workbook.bin", "\x83\x01"}};
  TXLSXDocument doc;
  Load(doc, book);
  EXPECT_TRUE(doc.IsBinary);
  EXPECT_EQ(doc.GetPartCount(), 0) << "the XML sheets are not read";
}

TEST(XLSXReader, TheDocumentWritesEachSheetAsAPart)
{
  TWorkbook book;
  book.Sheets = {Data("<row r=\"1\"><c r=\"A1\"><v>one</v></c></row>"), Data("<row r=\"1\"><c r=\"A1\"><v>two</v></c></row>")};
  TXLSXDocument doc;
  Load(doc, book);
  ASSERT_EQ(doc.GetPartCount(), 2);
  // Comparing addresses shows that the part is the sheet itself and not a copy.
  EXPECT_EQ(&doc.GetPart(1), doc.Sheets[1].get());
  EXPECT_EQ(doc.Sheets[1]->Index, 1);
  const std::string html = Utf8(doc.GetHTML());
  // A position of 0 means that nothing is written ahead of the first sheet. Table ids count from
  // zero while the default names count from one, so Sheet1 goes with sheet0.
  EXPECT_EQ(html.find("<div class=\"part sheet\"><h2 class=\"sheetname\">Sheet1</h2><table class=\"sheettable\" id=\"sheet0\""),
            0u)
      << html;
  EXPECT_NE(html.find("</table></div><div class=\"part sheet\"><h2 class=\"sheetname\">Sheet2</h2>"), std::string::npos);
  EXPECT_EQ(doc.GetText({}), u"one \r\ntwo \r\n");
}

}  // namespace

namespace {

using namespace html;
using namespace xlsxtest;

std::size_t Rows(const std::string& html)
{
  std::size_t n = 0;
  // The trailing space matches rows that carry an attribute; a bare tr tag would not be counted.
  for (std::size_t at = html.find("<tr "); at != std::string::npos; at = html.find("<tr ", at + 1)) ++n;
  return n;
}

TEST(XLSXHostile, NumbersFromTheFileSizeNoArrays)
{
  TWorkbook book;
  // The first sheet claims the format's full size and holds nothing. In the second, 4000000000
  // does not fit a signed 32-bit integer, row 2000000000 lies past the last row, 1048576, and ZZZZ
  // lies past the last column, XFD. Its rule names a format although the workbook has no styles
  // part.
  book.Sheets = {"<dimension ref=\"A1:XFD1048576\"/>",
                 "<dimension ref=\"A1:A4000000000\"/>" +
                     Data("<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>"
                          "<row r=\"1\"><c r=\"A1\"><v>a</v></c><c r=\"ZZZZ1\"><v>b</v></c></row>") +
                     "<mergeCells><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>"
                     "<conditionalFormatting sqref=\"A1:XFD1048576\"><cfRule type=\"cellIs\" dxfId=\"0\" "
                     "operator=\"equal\"><formula>\"a\"</formula></cfRule></conditionalFormatting>"};
  TXLSXDocument doc;
  Load(doc, book);
  const TExcelSheet& whole = *doc.Sheets[0];
  EXPECT_EQ(whole.RowCount, kExcelMaxRows);
  EXPECT_EQ(whole.Cols.size(), static_cast<std::size_t>(kExcelMaxCols));
  EXPECT_TRUE(whole.Rows.empty());
  EXPECT_EQ(Rows(Utf8(doc.Sheets[0]->GetHTML())), 1002u) << "empty rows above 1000 are dropped";
  const TExcelSheet& far = *doc.Sheets[1];
  EXPECT_EQ(far.RowCount, 1) << "rows past the format's last are not read";
  ASSERT_EQ(far.Rows.size(), 1u);
  // Widening is bounded by the format's 16384 columns, while the row span is cut to the one row
  // that exists.
  EXPECT_EQ(far.Rows[0].Cells[0].ColSpan, kExcelMaxCols) << "the merge widens its row up to the last column";
  EXPECT_EQ(far.Rows[0].Cells[0].RowSpan, 1);
  EXPECT_EQ(far.Rows[0].Cells.size(), static_cast<std::size_t>(kExcelMaxCols));
}

TEST(XLSXHostile, RangesOverTheWholeSheetVisitABoundedNumberOfCells)
{
  std::string merges, rules;
  // Each range covers 16384 * 1048576 positions, about 17 billion, and there are 400 merges and
  // 400 rules. The test ends in reasonable time only if the work follows the cells in use and not
  // the size of the ranges.
  for (int i = 0; i < 400; ++i) {
    merges += "<mergeCell ref=\"A1:XFD1048576\"/>";
    rules += "<cfRule type=\"cellIs\" dxfId=\"0\" operator=\"equal\"><formula>1</formula></cfRule>";
  }
  TWorkbook book;
  book.Styles = "<dxfs><dxf><font><b/></font></dxf></dxfs>";
  // A value in the last column makes the row as wide as a row can be, yet there is still just one
  // row to visit.
  book.Sheets = {Data("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\"><v>2</v></c></row>") + "<mergeCells>" +
                 merges + "</mergeCells><conditionalFormatting sqref=\"A1:XFD1048576\">" + rules +
                 "</conditionalFormatting>"};
  TXLSXDocument doc;
  Load(doc, book);
  const TExcelSheet& sheet = *doc.Sheets[0];
  EXPECT_EQ(sheet.Rows[0].Cells[0].ColSpan, kExcelMaxCols);
  EXPECT_EQ(sheet.RowCount, 1);
}

// The number of td elements of each row of the HTML, in order.
std::vector<std::size_t> CellsPerRow(const std::string& html)
{
  std::vector<std::size_t> rows;
  for (std::size_t at = html.find("<tr "); at != std::string::npos; at = html.find("<tr ", at + 1)) {
    const std::size_t end = html.find("</tr>", at);
    std::size_t n = 0;
    // npos is the largest value, so the loop also stops when no td is left or when the closing tr
    // tag is missing.
    for (std::size_t td = html.find("<td", at); td < end; td = html.find("<td", td + 1)) ++n;
    rows.push_back(n);
  }
  return rows;
}

// A row ends with its last cell in use: a far cell in one row makes the cells
// before it in that row, and no filler cells in the others.
TEST(XLSXReader, RowsEndWithTheirLastCellInUse)
{
  TWorkbook book;
  // E2 needs four filler cells before it, which makes five. B3 has no value, but its style counts
  // as use, so row 3 has two cells.
  book.Sheets = {Data("<row r=\"1\"><c r=\"A1\"><v>a</v></c></row><row r=\"2\"><c r=\"E2\"><v>e</v></c></row>"
                      "<row r=\"3\"><c r=\"B3\" s=\"0\"/></row>")};
  TXLSXDocument doc;
  Load(doc, book);
  EXPECT_EQ(CellsPerRow(Utf8(doc.Sheets[0]->GetHTML())), (std::vector<std::size_t>{1, 5, 2}));
}

// The rows of a sheet of 20,000 rows, under a budget that pays for a few
// thousand: the reading stops at a row, keeps the first ones, leaves room to
// write them, and marks the budget shortened.
TEST(XLSXReader, ReadingStopsAtTheBudgetWithTheFirstRows)
{
  std::string rows;
  for (int r = 1; r <= 20000; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><v>2</v></c></row>";
  }
  TWorkbook book;
  // The second sheet is there to show that reading does not go on to it once the budget has cut
  // the first.
  book.Sheets = {Data(rows), Data("<row r=\"1\"><c r=\"A1\"><v>second</v></c></row>")};
  qvx::TWorkBudget budget(0);
  // Charging all but 6 MiB (6 << 20 = 6291456 units) up front keeps the test independent of the
  // actual limit.
  budget.Charge(budget.Limit() - (std::uint64_t{6} << 20));
  // The scope has a name so that it lasts to the end of the test and covers both the load and the
  // writing of the HTML.
  const qvx::TWorkBudgetScope scope(budget);
  TXLSXDocument doc;
  Load(doc, book);
  EXPECT_TRUE(budget.Shortened());
  ASSERT_EQ(doc.Sheets.size(), 1u) << "the sheets after the cut are not read";
  const TExcelSheet& sheet = *doc.Sheets[0];
  EXPECT_GT(sheet.RowCount, 500);
  EXPECT_LT(sheet.RowCount, 20000);
  // Column A holds the row's own number, so the first, middle and last rows together show that the
  // kept rows are the leading ones, and column B that the last one was read whole.
  for (int r : {0, sheet.RowCount / 2, sheet.RowCount - 1}) {
    EXPECT_EQ(Utf8(CellAt(doc, r, 0).Text), std::to_string(r + 1));
    EXPECT_EQ(Utf8(CellAt(doc, r, 1).Text), "2");
  }
  const std::vector<std::size_t> written = CellsPerRow(Utf8(doc.GetHTML()));
  // Every kept row must reach the output, so reading has to stop early enough to leave budget for
  // writing.
  EXPECT_EQ(written.size(), static_cast<std::size_t>(sheet.RowCount));
  EXPECT_LE(budget.Used(), budget.Limit());
}

// Rows that keep nothing, read until the budget runs short: nothing to show,
// so the workbook is too large.
TEST(XLSXReader, EmptyRowsPastTheBudgetAreTooLarge)
{
  std::string rows;
  for (int r = 0; r < 300000; ++r) rows += "<row/>";
  TWorkbook book;
  book.Sheets = {Data(rows)};
  qvx::TWorkBudget budget(0);
  // This leaves 4194304 units for 300000 rows, about 14 for each.
  budget.Charge(budget.Limit() - (std::uint64_t{4} << 20));
  const qvx::TWorkBudgetScope scope(budget);
  TXLSXDocument doc;
  // Unlike the test above, no row with content has been kept when the budget runs short, so the
  // load throws instead of returning a shortened sheet.
  EXPECT_THROW(Load(doc, book), qvx::EWorkBudgetExceeded);
}

}  // namespace
