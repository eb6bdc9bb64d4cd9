// The sheet grid and its writers: classes, spans, hidden columns, overlays,
// trailing rows and the plain text of the cells.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "import/sheets/htExcelSheet.h"

namespace {

using namespace html;

std::string Html(TExcelSheet& sheet)
{
  return qvx::StringToUtf8(sheet.GetHTML());
}

std::size_t Count(const std::string& text, const std::string& what)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The third argument is the width in pixels that new columns take, 64 throughout these tests. A
// failed ASSERT leaves only this helper, not the test that called it.
void Put(TExcelSheet& sheet, int row, int col, const char16_t* text, std::uint8_t kind = ckString)
{
  TExcelCell* cell = sheet.GetCell(row, col, 64);
  ASSERT_NE(cell, nullptr);
  cell->Text = text;
  cell->Kind = kind;
}

TEST(ExcelSheet, AnEmptySheetWritesItsHeadingAndAnEmptyTable)
{
  TExcelSheet sheet(nullptr);
  sheet.Name = u"A&B";
  // The name is escaped in the heading, and with no columns the table's style has no width.
  EXPECT_EQ(Html(sheet), "<h2 class=\"sheetname\">A&amp;B</h2><table class=\"sheettable\" id=\"sheet0\" "
                         "style=\"font-size: 11px;border-collapse: collapse; table-layout: fixed;\">"
                         "<colgroup></colgroup></table>");
}

TEST(ExcelSheet, ACellWithoutFormatTakesItsRowsClass)
{
  TExcelSheet sheet(nullptr);
  Put(sheet, 0, 0, u"a");
  Put(sheet, 1, 0, u"b");
  // Row 1 ends up with class x5, so the 0x7000 part of the flags doesn't reach the class name. The
  // cell in row 2 has a format of its own, 9, and that one is written.
  sheet.Rows[1].XFFlags = 0x7005;
  sheet.GetCell(2, 0, 64)->XF = 9;
  sheet.GetCell(2, 0, 64)->Text = u"c";
  const std::string html = Html(sheet);
  EXPECT_NE(html.find("<td class=\"x0 xp\">a</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td class=\"x5 xp\">b</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td class=\"x9 xp\">c</td>"), std::string::npos) << html;
}

TEST(ExcelSheet, OverflowAndRightAlignmentClassesFollowTheNeighbour)
{
  TExcelSheet sheet(nullptr);
  Put(sheet, 0, 0, u"1", ckNumber);
  Put(sheet, 0, 2, u"2", ckNumber);
  Put(sheet, 0, 3, u"t");
  Put(sheet, 0, 5, u"u");
  const std::string html = Html(sheet);
  // Columns 1 and 4 are empty. The number in column 0 has an empty neighbour on its right and gets
  // xpr; the number in column 2 is followed by "t" and gets only xr. The texts in columns 3 and 5
  // have nothing to their right and get xp.
  EXPECT_NE(html.find("<td class=\"x0 xpr\">1</td><td class=\"x0\"></td><td class=\"x0 xr\">2</td>"
                      "<td class=\"x0 xp\">t</td><td class=\"x0\"></td><td class=\"x0 xp\">u</td></tr>"),
            std::string::npos)
      << html;
}

TEST(ExcelSheet, AMergedRangeIsOneCellWithTheClassesOfItsEnds)
{
  TExcelSheet sheet(nullptr);
  Put(sheet, 0, 0, u"title");
  // GetCell creates the whole 2 by 3 grid, and r + c > 0 marks every cell but the top left one as
  // covered.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) sheet.GetCell(r, c, 64)->Covered = r + c > 0;
  // The first and last cells of the top row get different formats, so the merged cell must carry
  // both x1 and x3.
  sheet.GetCell(0, 0)->XF = 1;
  sheet.GetCell(0, 2)->XF = 3;
  sheet.GetCell(0, 0)->ColSpan = 3;
  sheet.GetCell(0, 0)->RowSpan = 2;
  const std::string html = Html(sheet);
  EXPECT_NE(html.find("<td class=\"x1 x3 xp\" rowspan=\"2\" colspan=\"3\">title</td></tr>"), std::string::npos)
      << html;
  // The five covered cells, row 1 included, write no td at all.
  EXPECT_EQ(Count(html, "<td"), 1u);
}

TEST(ExcelSheet, HiddenColumnsWriteNothingButCountInTheWidth)
{
  TExcelSheet sheet(nullptr);
  Put(sheet, 0, 0, u"a");
  Put(sheet, 0, 1, u"hidden");
  Put(sheet, 0, 2, u"c");
  sheet.Cols[1].Hidden = true;
  sheet.Cols[2].Width = 30.5f;
  const std::string html = Html(sheet);
  // 64 + 64 + 30.5 = 158.5: the hidden column still counts in the table's width. The colgroup
  // below leaves it out and cuts 30.5 down to 30.
  EXPECT_NE(html.find("table-layout: fixed;width:158.5px;\">"), std::string::npos) << html;
  EXPECT_NE(html.find("<colgroup><col width=\"64\"/><col width=\"30\"/></colgroup>"), std::string::npos) << html;
  EXPECT_EQ(html.find("hidden"), std::string::npos);
  EXPECT_EQ(Count(html, "<td"), 2u);
}

TEST(ExcelSheet, AnOverlayIsAtLeastSixteenPixelsHighPerRow)
{
  TExcelSheet sheet(nullptr);
  Put(sheet, 0, 0, u"");
  // Creates row 1, which must exist before its height is set through Rows[1].
  sheet.GetCell(1, 0, 64);
  sheet.Rows[0].SetHeightPixels(10);
  sheet.Rows[1].SetHeightPixels(10);
  TExcelCell& cell = *sheet.GetCell(0, 0);
  cell.Overlay = u"<img>";
  cell.OverlayColSpan = 1;
  cell.OverlayRowSpan = 2;
  const std::string html = Html(sheet);
  // Two rows of 10 pixels would give 20, but the minimum of 16 for each row makes it 32. The width
  // is that of the one column, 64.
  EXPECT_NE(html.find("<div style=\"position:absolute;width:64px;height:32px;left:0px;top:0px;\"><img></div>"),
            std::string::npos)
      << html;
}

TEST(ExcelSheet, RowsAndCellsFollowEachOtherWithoutWhiteSpace)
{
  // White space between rows or before a row's first cell would be a text
  // element of its own in every row of the preview.
  TExcelSheet sheet(nullptr);
  Put(sheet, 0, 0, u"a");
  Put(sheet, 0, 1, u"b");
  Put(sheet, 1, 0, u"c");
  sheet.GetRow(1)->Height = 600;
  const std::string html = Html(sheet);
  EXPECT_EQ(Count(html, "<tr"), 2u) << html;
  // Three cells and three matches: every td directly follows another tag.
  EXPECT_EQ(Count(html, "><td"), 3u) << html;
  EXPECT_EQ(Count(html, "</tr><tr"), 1u) << html;
  EXPECT_TRUE(html.ends_with("</tr></table>")) << html;
}

TEST(ExcelSheet, TrailingEmptyRowsAboveAThousandAreDropped)
{
  TExcelSheet sheet(nullptr);
  for (int r = 0; r < 2000; ++r) Put(sheet, r, 0, u"x");
  sheet.SetRowCount(5000);
  // Rows 0 to 1999 have content. Of the 3000 empty rows after them just one is still written,
  // hence 2001.
  EXPECT_EQ(Count(Html(sheet), "<tr "), 2001u);
}

TEST(ExcelSheet, TextIsEachCellFollowedByABlankWithoutRichText)
{
  TExcelSheet sheet(nullptr);
  Put(sheet, 0, 0, u"a");
  Put(sheet, 0, 1, u"b");
  Put(sheet, 1, 0, u"<b>rich</b>");
  sheet.GetCell(1, 0)->IsHTML = true;
  Put(sheet, 1, 1, u"c");
  // The cell marked IsHTML is passed over, and its neighbour "c" is still taken.
  EXPECT_EQ(sheet.GetText({}), u"a b c ");
  std::u16string seen;
  // The callback returns false, and the walk ends with row 0: neither the result nor what the
  // callback saw reaches the "c" of row 1.
  EXPECT_EQ(sheet.GetText([&](qvx::StringView text) {
    seen += text;
    return false;
  }),
            u"a b ");
  EXPECT_EQ(seen, u"a b ");
}

TEST(ExcelSheet, CellsAreHeldToTheFormatsLimitsAndTheWorkbooksBudget)
{
  TExcelSheet sheet(nullptr);
  // Indexes count from zero, so each maximum is itself the first index out of range.
  EXPECT_EQ(sheet.GetCell(kExcelMaxRows, 0), nullptr);
  EXPECT_EQ(sheet.GetCell(0, kExcelMaxCols), nullptr);
  EXPECT_EQ(sheet.GetCell(-1, 0), nullptr);
  sheet.SetRowCount(2000000000);
  EXPECT_EQ(sheet.RowCount, kExcelMaxRows);
  EXPECT_TRUE(sheet.Rows.empty()) << "a row count makes no rows";
  ASSERT_NE(sheet.GetCell(900000, kExcelMaxCols - 1), nullptr);
  EXPECT_EQ(sheet.GetCell(kExcelMaxRows - 1, 0), nullptr) << "the rows before it would pass the cell bound";
  auto limits = std::make_shared<TExcelLimits>();
  // Reaching column 50 of row 0 takes the 51 cells 0 to 50, which leaves at most 49 of the 100.
  // Row 1 would need 51 more, so its cell is refused with null.
  limits->CellsLeft = 100;
  TExcelSheet small(nullptr, limits);
  EXPECT_NE(small.GetCell(0, 50), nullptr);
  EXPECT_EQ(small.GetCell(1, 50), nullptr) << "the row fits, its cells do not";
  EXPECT_LE(limits->CellsLeft, 100);
}

TEST(ExcelSheet, WideFilledSheetsStopAtTheWrittenCellBound)
{
  TExcelSheet sheet(nullptr);
  // A cell in column 999 makes its row 1000 cells wide, and all of them are written, empty or not.
  for (int row = 0; row < 100; ++row) Put(sheet, row, 999, u"far");
  TFastString fs(1024);
  // The bound is spent row by row: 2500 falls to 1500, then to 500, and the third row uses up the
  // rest. That row is still written whole, which makes 3000 cells and a properly closed table.
  std::int64_t left = 2500;
  sheet.WriteHTML(fs, left);
  const std::string html = qvx::StringToUtf8(fs.AsString());
  EXPECT_EQ(Count(html, "<tr "), 3u) << "the row that spends the bound is the last";
  EXPECT_EQ(Count(html, "<td"), 3000u);
  EXPECT_TRUE(html.ends_with("</tr></table>"));
}

TEST(ExcelSheet, TheLastColumnIsTheLastWithContent)
{
  TExcelSheet sheet(nullptr);
  Put(sheet, 0, 0, u"a");
  sheet.GetCell(0, kExcelMaxCols - 1, 64)->XF = 4;  // styled, empty
  const std::string html = Html(sheet);
  // The row holds kExcelMaxCols cells, but a format alone is no content, so the table ends after
  // column 0.
  EXPECT_EQ(Count(html, "<td"), 1u) << html.substr(0, 400);
  EXPECT_TRUE(sheet.IsColumnEmpty(kExcelMaxCols - 1));
  EXPECT_FALSE(sheet.IsColumnEmpty(0));
}

}  // namespace

namespace {

using namespace html;

TEST(ExcelSheetColumns, LaterColumnEntriesWinAndWideOnesCostTheirColumns)
{
  TExcelSheet sheet(nullptr);
  sheet.EnsureCols(6, 64);
  // An entry is first column, last column, format, width and hidden. Column 3 lies in the first
  // three entries and takes the third, 30 and format 3. The range up to 99999 is cut at the last
  // existing column, 5, and the one from -5 to -1 touches no column.
  sheet.ColInfos = {{0, 5, 1, 10, false}, {2, 3, 2, 20, true}, {3, 99999, 3, 30, false}, {-5, -1, 9, 1, true}};
  sheet.ApplyColInfos();
  const float widths[] = {10, 10, 20, 30, 30, 30};
  const int xfs[] = {1, 1, 2, 3, 3, 3};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(sheet.Cols[static_cast<std::size_t>(c)].Width, widths[c]) << c;
    EXPECT_EQ(sheet.Cols[static_cast<std::size_t>(c)].XF, xfs[c]) << c;
  }
  EXPECT_TRUE(sheet.IsColumnHidden(2));
  EXPECT_FALSE(sheet.IsColumnHidden(3));
  // Columns 1 to 5 give 10 + 20 + 30 + 30 + 30 = 120, with hidden column 2 counted and the end cut
  // to the last column. A range whose end lies before its start is 0 wide.
  EXPECT_EQ(sheet.ColumnsWidth(1, 99), 120);
  EXPECT_EQ(sheet.ColumnsWidth(3, 2), 0);

  // 200,000 entries over every column: the walk skips the columns already taken.
  TExcelSheet wide(nullptr);
  wide.EnsureCols(kExcelMaxCols, 64);
  wide.ColInfos.assign(200000, TExcelColInfo{0, kExcelMaxCols - 1, 7, 5, false});
  // Only the last entry differs, so format 8 in the first and the last column shows that it won
  // over all the others.
  wide.ColInfos.back().XF = 8;
  wide.ApplyColInfos();
  EXPECT_EQ(wide.Cols.front().XF, 8);
  EXPECT_EQ(wide.Cols.back().XF, 8);
}

}  // namespace
