// DOCX tables: spans of merged cells, skipped grid columns, cell margins and
// borders inline or in a shared class, width, float, bands, and the bounds
// hostile tables meet.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXTable.h"
#include "support/StoredZip.h"

namespace {

using namespace html;
using qvx::testing::StoredZip;

// The leading space lets this follow a tag name directly when the parts are put together.
const std::string kW = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

String BodyHTML(const std::string& Body, const std::string& Styles = "")
{
  TDOCXDocument doc;
  std::vector<std::pair<std::string, std::string>> members = {
      {"word/document.xml", "<?xml version=\"1.0\"?><w:document" + kW + "><w:body>" + Body + "</w:body></w:document>"}};
  // Tests without styles load a package that has no styles part.
  if (!Styles.empty())
    members.push_back({"word/styles.xml", "<?xml version=\"1.0\"?><w:styles" + kW + ">" + Styles + "</w:styles>"});
  doc.LoadFromBytes(StoredZip(members));
  const String html = doc.GetHTML();
  const String start = u"<div class=\"docbody part\">\r\n";
  // Cuts off the body's start tag and the 6 characters of its closing "</div>", leaving just the
  // table.
  return html.substr(start.size(), html.size() - start.size() - 6);
}

std::string Cell(const std::string& Props, const std::string& Text = "")
{
  // A cell without text has no paragraph at all, not an empty one, so the expected HTML can be a
  // bare "<td></td>".
  return "<w:tc><w:tcPr>" + Props + "</w:tcPr>" +
         (Text.empty() ? "" : "<w:p><w:r><w:t>" + Text + "</w:t></w:r></w:p>") + "</w:tc>";
}

std::string Row(const std::string& Cells, const std::string& RowProps = "")
{
  // Row properties have to come before the cells; without any, the element is left out.
  return "<w:tr>" + (RowProps.empty() ? "" : "<w:trPr>" + RowProps + "</w:trPr>") + Cells + "</w:tr>";
}

// The value restart begins a merge. The element without a value, below, continues the merge from
// the row above.
const std::string kRestart = "<w:vMerge w:val=\"restart\"/>";
const std::string kContinue = "<w:vMerge/>";

TEST(DOCXTable, VerticalMergesBecomeRowSpans)
{
  // The continued cells have text of their own, x and y, to show that it is dropped with them and
  // not moved into the merged cell.
  const String html = BodyHTML("<w:tbl>" + Row(Cell(kRestart, "m") + Cell("", "a")) +
                               Row(Cell(kContinue, "x") + Cell("", "b")) + Row(Cell(kContinue, "y") + Cell("", "c")) +
                               "</w:tbl>");
  // The first cell spans its own row and the two that continue it, and the later rows write just
  // their second cell. Paragraphs inside cells get zero margins.
  EXPECT_EQ(html, u"<table id=\"_t1\" style=\"border-collapse: collapse;\"><tr><td rowspan=\"3\">"
                  u"<div class=\"docpara \" style=\"margin-bottom:0;margin-top:0;\">m</div></td><td>"
                  u"<div class=\"docpara \" style=\"margin-bottom:0;margin-top:0;\">a</div></td></tr><tr><td>"
                  u"<div class=\"docpara \" style=\"margin-bottom:0;margin-top:0;\">b</div></td></tr><tr><td>"
                  u"<div class=\"docpara \" style=\"margin-bottom:0;margin-top:0;\">c</div></td></tr></table>");
}

TEST(DOCXTable, SkippedColumnsShiftTheContinuations)
{
  // The merge starts in column 1; the next row skips one column, so its
  // continuation is its first cell; its second cell ends nothing.
  const String html = BodyHTML("<w:tbl>" + Row(Cell("") + Cell(kRestart)) +
                               Row(Cell(kContinue) + Cell(""), "<w:gridBefore w:val=\"1\"/>") +
                               Row(Cell("") + Cell("<w:gridSpan w:val=\"2\"/>")) + "</w:tbl>");
  // The skipped column is written as an empty cell, so the second row still has two: that one and
  // its own second cell. The continuation itself is gone, covered by the rowspan above.
  EXPECT_EQ(html, u"<table id=\"_t1\" style=\"border-collapse: collapse;\"><tr><td></td><td rowspan=\"2\"></td></tr>"
                  u"<tr><td></td><td></td></tr><tr><td></td><td colspan=\"2\"></td></tr></table>");
  // Columns count from 0. Two are skipped, the first cell takes column 2 and the second columns 3
  // to 5. Child 0 is the row's properties, so the cells are children 1 and 2.
  const auto row = THtXMLNode::Create(u"<w:tr><w:trPr><w:gridBefore w:val=\"2\"/></w:trPr><w:tc/><w:tc><w:tcPr>"
                                      u"<w:gridSpan w:val=\"3\"/></w:tcPr></w:tc></w:tr>");
  // A skipped column belongs to no cell.
  EXPECT_EQ(CellAtColumn(*row, 1), nullptr);
  EXPECT_EQ(CellAtColumn(*row, 2), row->GetNode(1));
  EXPECT_EQ(CellAtColumn(*row, 5), row->GetNode(2));
  // A column past the end of the row gives the last cell, not null.
  EXPECT_EQ(CellAtColumn(*row, 99), row->GetNode(2));
}

TEST(DOCXTable, TablePropertiesBecomeTableAndCellStyles)
{
  // A pct width counts fiftieths of a percent, so 2500 is 50%. Other lengths are twips, 15 to the
  // pixel: 180 gives 12px, 720 gives 48px and 144 gives 9.6px. The float distance and the indent
  // both write margin-left, and in CSS the later one, the indent, applies. Four equal cell margins
  // become one padding; otherwise each given side is written by itself.
  const struct {
    const char* Props;
    const char16_t* Table;  // the table's start tag
    const char16_t* Cell;   // the first cell's start tag
  } cases[] = {
      {"<w:tblW w:w=\"2500\" w:type=\"pct\"/>", u"<table id=\"_t1\" style=\"border-collapse: collapse;width:50%;;\">",
       u"<td>"},
      {"<w:tblpPr w:tblpXSpec=\"right\" w:leftFromText=\"180\"/><w:tblInd w:w=\"720\" w:type=\"dxa\"/>",
       u"<table id=\"_t1\" style=\"border-collapse: collapse;float:right;clear:both;margin-left:12px;"
       u"margin-left:48px;\">",
       u"<td>"},
      {"<w:tblCellMar><w:top w:w=\"144\" w:type=\"dxa\"/><w:left w:w=\"144\" w:type=\"dxa\"/><w:right w:w=\"144\" "
       "w:type=\"dxa\"/><w:bottom w:w=\"144\" w:type=\"dxa\"/></w:tblCellMar>",
       u"<table id=\"_t1\" style=\"border-collapse: collapse;\">", u"<td style=\"padding:9.6px;\">"},
      {"<w:tblCellMar><w:left w:w=\"144\" w:type=\"dxa\"/></w:tblCellMar>",
       u"<table id=\"_t1\" style=\"border-collapse: collapse;\">", u"<td style=\"padding-left:9.6px;\">"},
      {"<w:tblCellMar><w:top w:w=\"15\" w:type=\"dxa\"/><w:left w:w=\"30\" w:type=\"dxa\"/><w:right w:w=\"45\" "
       "w:type=\"dxa\"/><w:bottom w:w=\"60\" w:type=\"dxa\"/></w:tblCellMar>",
       u"<table id=\"_t1\" style=\"border-collapse: collapse;\">",
       u"<td style=\"padding-bottom:4px;padding-left:2px;padding-right:3px;padding-top:1px;\">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Props);
    const String html = BodyHTML(std::string("<w:tbl><w:tblPr>") + c.Props + "</w:tblPr>" + Row(Cell("")) + "</w:tbl>");
    // Only the start is compared, up to the first cell's start tag, so a case says nothing about
    // the rest of the table.
    EXPECT_TRUE(html.starts_with(String(c.Table) + u"<tr>" + c.Cell)) << qvx::StringToUtf8(html);
  }
}

TEST(DOCXTable, LongTablesShareTheirCellStyleInAClass)
{
  // A size of 4 eighths of a point gives 0.5pt. The four borders are equal, so they can be written
  // as one border property.
  const std::string borders =
      "<w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr>"
      "<w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol/></w:tblGrid>";
  std::string rows;
  for (int i = 0; i < 5; ++i) rows += Row(Cell(""));
  const String few = BodyHTML("<w:tbl>" + borders + rows + "</w:tbl>");
  // With five rows the style is repeated in each cell.
  EXPECT_NE(few.find(u"<td style=\"border:solid #000000 0.5pt;\">"), String::npos) << qvx::StringToUtf8(few);
  // The column elements follow the rows. The width of 1440 twips becomes 96 pixels, and a column
  // without a width gets an element without one.
  EXPECT_TRUE(few.ends_with(u"</tr><col width=\"96\"/><col/></table>"));
  // The string already holds five rows, so the second table has 25, enough for the cell style to
  // move into a class.
  for (int i = 0; i < 20; ++i) rows += Row(Cell(""));
  const String many = BodyHTML("<w:tbl>" + borders + rows + "</w:tbl>");
  EXPECT_NE(many.find(u"<tr><td class=\"f0\"></td></tr>"), String::npos) << qvx::StringToUtf8(many.substr(0, 300));
}

TEST(DOCXTable, BandsAlternateByColumnAndRow)
{
  // Column bands set a background and one row band sets bold, so the result shows which band each
  // cell took. The second row band has no style here.
  const std::string styles =
      "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:tblStylePr w:type=\"band1Vert\"><w:tcPr><w:shd "
      "w:fill=\"FF0000\"/></w:tcPr></w:tblStylePr><w:tblStylePr w:type=\"band2Vert\"><w:tcPr><w:shd "
      "w:fill=\"00FF00\"/></w:tcPr></w:tblStylePr><w:tblStylePr w:type=\"band1Horz\"><w:rPr><w:b/></w:rPr>"
      "</w:tblStylePr></w:style>";
  const String html = BodyHTML("<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr>" + Row(Cell("") + Cell("")) +
                                   Row(Cell("")) + "</w:tbl>",
                               styles);
  // The first column and the first row take band 2, the second ones band 1. That is why the first
  // cell has the band2Vert colour and the bold of band1Horz appears in the second row only.
  EXPECT_NE(html.find(u"<tr><td style=\"background-color:#00ff00;\"></td><td style=\"background-color:#ff0000;\">"
                      u"</td></tr><tr><td style=\"background-color:#00ff00;font-weight:bold;\"></td></tr>"),
            String::npos)
      << qvx::StringToUtf8(html);
  // The same style with both kinds of band turned off leaves the cell without any style. The table
  // above has no such element, and there the bands apply.
  const String off = BodyHTML("<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/><w:tblLook w:noVBand=\"1\" "
                              "w:noHBand=\"1\"/></w:tblPr>" +
                                  Row(Cell("")) + "</w:tbl>",
                              styles);
  EXPECT_NE(off.find(u"<tr><td></td></tr>"), String::npos);
}

TEST(DOCXTable, HostileSpansAndMergesStayBounded)
{
  // Both counts are far beyond any real table: one is the cell's span, the other the columns
  // skipped before it.
  const String html = BodyHTML("<w:tbl>" + Row(Cell("<w:gridSpan w:val=\"100000\"/>"), "<w:gridBefore w:val=\"2000000000\"/>") +
                               "</w:tbl>");
  // Each count is held at 1000. The skipped columns become one empty cell with a colspan, not one
  // cell for each column.
  EXPECT_EQ(html, u"<table id=\"_t1\" style=\"border-collapse: collapse;\"><tr><td colspan=\"1000\"></td>"
                  u"<td colspan=\"1000\"></td></tr></table>");
  // 5,000 rows whose first cell restarts a merge every row: each span is 1.
  std::string rows;
  // A restart ends the merge above it, so no merge in the first column grows past one row. The
  // second column continues a merge that no row starts.
  for (int i = 0; i < 5000; ++i) rows += Row(Cell(kRestart) + Cell(kContinue));
  const String merged = BodyHTML("<w:tbl>" + rows + "</w:tbl>");
  // A span of 1 is not written as an attribute, so the word must not appear at all.
  EXPECT_EQ(merged.find(u"rowspan"), String::npos);
}

}  // namespace
