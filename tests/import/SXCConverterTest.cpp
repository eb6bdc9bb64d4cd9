// OpenDocument spreadsheets as HTML tables: written rows, spans, column
// widths, row heights, and the bounds that repeats and spans keep.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "import/htSXCConverter.h"
#include "support/StoredZip.h"

namespace {

using namespace html;
using qvx::RawByteString;

constexpr char kStyles[] =
    "<office:automatic-styles>"
    "<style:style style:name=\"co1\"><style:table-column-properties style:column-width=\"0.5in\"/></style:style>"
    "<style:style style:name=\"co2\"><style:table-column-properties style:column-width=\"2.54cm\"/></style:style>"
    "<style:style style:name=\"co3\"><style:table-column-properties style:column-width=\"0.25inch\"/></style:style>"
    "<style:style style:name=\"ro1\"><style:table-row-properties style:row-height=\"0.25in\" "
    "style:use-optimal-row-height=\"false\"/></style:style>"
    "<style:style style:name=\"ro2\"><style:table-row-properties style:row-height=\"0.25in\" "
    "style:use-optimal-row-height=\"true\"/></style:style>"
    "</office:automatic-styles>";

RawByteString Spreadsheet(const std::string& table, const std::string& styles = kStyles)
{
  const std::string content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content>" + styles +
                              "<office:body><office:spreadsheet><table:table table:name=\"S\">" + table +
                              "</table:table></office:spreadsheet></office:body></office:document-content>";
  return qvx::testing::StoredZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                  {"content.xml", content},
                                  {"styles.xml", "<office:document-styles/>"}});
}

std::string Cell(const std::string& text, const std::string& attrs = "")
{
  return "<table:table-cell" + attrs + (text.empty() ? "/>" : "><text:p>" + text + "</text:p></table:table-cell>");
}

std::string Row(const std::string& cells, const std::string& attrs = "")
{
  return "<table:table-row" + attrs + ">" + cells + "</table:table-row>";
}

std::string Html(const RawByteString& file)
{
  TSXCConverter doc;
  doc.LoadFromBytes(file);
  return qvx::StringToUtf8(doc.GetHTML());
}

std::size_t Count(const std::string& text, const std::string& what)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::string kTwoColumns = "<table:table-column table:number-columns-repeated=\"2\"/>";

TEST(SXCConverter, RowsAreWrittenUpToTheLastWithText)
{
  const std::string html =
      Html(Spreadsheet(kTwoColumns + Row(Cell("")) + Row(Cell("a") + Cell("b&c")) + Row(Cell(" "))));
  EXPECT_EQ(Count(html, "<tr"), 2u);
  EXPECT_NE(html.find("<td style=\"font-size: 10px; color: gray\">1</td><td></td><td></td></tr>"), std::string::npos);
  EXPECT_NE(html.find(">2</td><td>a</td><td>b&amp;c</td></tr></table>"), std::string::npos);
  EXPECT_EQ(html.find(">3</td>"), std::string::npos);
  EXPECT_EQ(html.rfind("<style> body {font-size: 11px;} td {white-space: pre-wrap} </style> "
                       "<table style=\"border-collapse: collapse; table-layout: fixed;width:0px;\">"
                       "<colgroup><col width=\"50\"><col width=\"120\"><col width=\"120\"></colgroup>",
                       0),
            0u);
}

TEST(SXCConverter, ASpanWritesOneCellAndNoneForTheCoveredPlaces)
{
  const std::string covered = "<table:covered-table-cell/>";
  const std::string html = Html(Spreadsheet(
      "<table:table-column table:number-columns-repeated=\"3\"/>" +
      Row(Cell("big", " table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\"") + covered + Cell("x")) +
      Row(covered + covered + Cell("y"))));
  EXPECT_EQ(Count(html, "<td"), 2u /* row numbers */ + 3u);
  EXPECT_NE(html.find(">1</td><td rowspan=\"2\" colspan=\"2\">big</td><td>x</td></tr>"), std::string::npos);
  EXPECT_NE(html.find(">2</td><td>y</td></tr>"), std::string::npos);
}

TEST(SXCConverter, ColumnWidthsInInchesAndRowHeights)
{
  const std::string html = Html(Spreadsheet(
      "<table:table-column table:style-name=\"co1\"/><table:table-column table:style-name=\"co2\"/>"
      "<table:table-column table:style-name=\"co3\"/>" +
      Row(Cell("a") + Cell("b") + Cell("c"), " table:style-name=\"ro1\"") +
      Row(Cell("d"), " table:style-name=\"ro2\"")));
  EXPECT_NE(html.find("<col width=\"50\"><col width=\"48\"><col width=\"120\"><col width=\"24\"></colgroup>"),
            std::string::npos);
  EXPECT_NE(html.find("<tr style=\"height: 24px\"><td style=\"font-size: 10px; color: gray\">1<"), std::string::npos);
  EXPECT_NE(html.find("<tr><td style=\"font-size: 10px; color: gray\">2<"), std::string::npos);
}

TEST(SXCConverter, ATextDocumentOrNoContentGivesEmptyHTML)
{
  const RawByteString text = qvx::testing::StoredZip(
      {{"content.xml", "<office:document-content><office:body><office:text><text:p>Hello</text:p></office:text>"
                       "</office:body></office:document-content>"}});
  EXPECT_EQ(Html(text), "");
  EXPECT_EQ(Html(qvx::testing::StoredZip({{"mimetype", "x"}})), "");
}

TEST(SXCConverter, HostileRepeatsAndSpansStopAtTheSheetsBounds)
{
  // Two billion empty repeated cells make none; the text after them is past
  // the last column and is never placed.
  TSXCConverter repeated;
  repeated.LoadFromBytes(Spreadsheet(
      "<table:table-column table:number-columns-repeated=\"2000000000\"/>" +
      Row(Cell("a") + Cell("", " table:number-columns-repeated=\"2000000000\"") + Cell("late"))));
  EXPECT_EQ(repeated.Columns.size(), static_cast<std::size_t>(TSXCConverter::kMaxColumns));
  ASSERT_EQ(repeated.Rows.size(), 1u);
  EXPECT_EQ(repeated.Rows[0].Cells.size(), 1u);
  EXPECT_EQ(Count(qvx::StringToUtf8(repeated.GetHTML()), "<col "), 2u);

  // A billion rows spanned covers only the rows the sheet has.
  TSXCConverter spanned;
  spanned.LoadFromBytes(Spreadsheet(kTwoColumns + Row(Cell("a", " table:number-rows-spanned=\"1000000000\"")) +
                                    Row(Cell("b")) + Row(Cell("c"))));
  EXPECT_EQ(spanned.Rows.size(), 3u);
  EXPECT_EQ(spanned.Rows[0].Cells[0].RowSpan, 3);
  EXPECT_TRUE(spanned.Rows[2].Cells[0].Covered);

  // A span as wide as the sheet allows, down every row: the cell budget ends it.
  std::string rows;
  for (int i = 0; i < 100; ++i)
    rows += Row(Cell("t", " table:number-columns-spanned=\"2000000000\" table:number-rows-spanned=\"2000000000\""));
  TSXCConverter wide;
  wide.LoadFromBytes(Spreadsheet(kTwoColumns + rows));
  std::size_t cells = 0;
  for (const TSXCRow& row : wide.Rows) cells += row.Cells.size();
  EXPECT_LE(cells, static_cast<std::size_t>(TSXCConverter::kMaxCells));

  // RowLimit rows at most.
  TSXCConverter limited;
  limited.RowLimit = 2;
  limited.LoadFromBytes(Spreadsheet(kTwoColumns + Row(Cell("1")) + Row(Cell("2")) + Row(Cell("3"))));
  EXPECT_EQ(limited.Rows.size(), 2u);
}

}  // namespace
