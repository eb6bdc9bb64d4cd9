// Tables, side notes and text boxes as WordprocessingML: the table's
// properties, grid, rows, cells, merges and borders; the boxes' DrawingML
// shapes with their VML fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "DocXSave.h"
#include "TestDocument.h"
#include "support/RichTextTables.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXWriter.h"
#include "richtext/RVSidenote.h"
#include "richtext/RVTable.h"
#include "richtext/RVZip.h"
#include "richtext/RichTextUnits.h"
#include "support/Linearity.h"

using namespace richtext;
using richtext::testing::AddTable;
using richtext::testing::Span;
using richtext::testing::Count;
using richtext::testing::TDocXSave;
using richtext::testing::AddNote;
using richtext::testing::TTestDocument;

namespace {

// Writes the document as a bare fragment: the first flag leaves out the XML header and the
// w:document frame, the second asks for no closing paragraph after a block, the third says the
// content is not hidden. The caller owns the saving state, so it can set counters before the call
// and read them afterwards.
std::string Body(TTestDocument& Doc, TDocXSave& Save)
{
  qvx::TMemoryStream out;
  SaveOOXMLDocumentToStream(Doc.Data, out, u"", false, false, false, clNone, Save.Saving);
  return out.Data();
}

// Takes a fresh packer and saving state for each call, so bookmark and drawing numbers start over.
// A test can therefore change the document, save it again and compare the two results.
std::string Body(TTestDocument& Doc)
{
  TDocXSave save;
  return Body(Doc, save);
}

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// The elements between each Open and the matching Close, in order (not nested).
std::vector<std::string> Elements(const std::string& Xml, const std::string& Open, const std::string& Close)
{
  std::vector<std::string> out;
  for (std::size_t at = Xml.find(Open); at != std::string::npos; at = Xml.find(Open, at + 1)) {
    const std::size_t end = Xml.find(Close, at);
    // The piece keeps both its tags, so the length runs to the end of Close. For "<a>b</a>" the
    // open tag is at 0 and the close tag at 4, which gives 4 + 4 - 0 = 8 characters.
    out.push_back(Xml.substr(at, end + Close.size() - at));
  }
  return out;
}

// The closing bracket in "<w:tc>" matters: without it the search would also stop at w:tcPr, w:tcW
// and w:tcBorders. A nested table would end the outer cell at the inner cell's close tag, so the
// callers use this on flat tables.
std::vector<std::string> Cells(const std::string& Xml) { return Elements(Xml, "<w:tc>", "</w:tc>"); }

// Returns just the first such element, with both its tags. A missing Open gives an empty string,
// which callers must tell apart from a match, as the merge test does with its assertion on the
// width.
std::string Between(const std::string& Xml, const std::string& Open, const std::string& Close)
{
  const std::size_t at = Xml.find(Open);
  if (at == std::string::npos) return {};
  return Xml.substr(at, Xml.find(Close, at) + Close.size() - at);
}

void SetText(TRVTableCellData& Cell, const String& Text)
{
  // Clearing first leaves the cell with exactly one item, so a test can expect one paragraph with
  // one run in it.
  Cell.Clear();
  Cell.AddNL(Text, 0, 0);
}

// A table of plain cells: no spacing, no border, the given cell border.
TRVTableItemInfo* PlainTable(TTestDocument& Doc, int Rows, int Cols)
{
  TRVTableItemInfo* table = AddTable(Doc.Data, Rows, Cols);
  // Zero spacing makes the cells share their borders. The tests of inside borders and of the
  // table's edges rely on this; with a spacing set, w:tblCellSpacing is written and the cells
  // carry borders of their own.
  table->CellHSpacing = table->CellVSpacing = 0;
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) SetText(*table->Cells(r, c), u"x");
  return table;
}

// ---- tables

TEST(DocXTables, EveryCellHoldsAParagraphAndSpansBecomeGridSpansAndMerges)
{
  TTestDocument doc;
  // Three rows of two cells come out as five w:tc elements: one spanning cell in row 0, two in row
  // 1, then the continued merge and the last cell in row 2. The indexes below, 0 to 4, follow that
  // order.
  TRVTableItemInfo* table = PlainTable(doc, 3, 2);
  Span(*table, 0, 0, 1, 2);
  Span(*table, 1, 0, 2, 1);
  // A width of its own on the merged cell makes the check below meaningful, because the continuing
  // cell has to repeat this same width.
  table->Cells(1, 0)->BestWidth = 40;
  table->Cells(2, 1)->Clear();
  const std::string xml = Body(doc);
  EXPECT_EQ(Count(xml, "<w:tbl>"), 1u);
  EXPECT_EQ(Count(xml, "<w:gridCol "), 2u);
  const std::vector<std::string> cells = Cells(xml);
  ASSERT_EQ(cells.size(), 5u) << xml;
  EXPECT_TRUE(Has(cells[0], "<w:gridSpan w:val=\"2\"/>")) << cells[0];
  EXPECT_TRUE(Has(cells[1], "<w:vMerge w:val=\"restart\"/>")) << cells[1];
  // Below the merge: an empty w:tc of the same width, continuing it.
  const std::string width = Between(cells[1], "<w:tcW ", "/>");
  ASSERT_FALSE(width.empty());
  // Searching backwards from position 0 can match only at the start, so this is a "begins with"
  // test. It also fixes the order of the cell's properties: width, merge, borders.
  EXPECT_EQ(cells[3].rfind("<w:tc><w:tcPr>" + width + "<w:vMerge/><w:tcBorders>", 0), 0u) << cells[3];
  EXPECT_TRUE(Has(cells[3], "</w:tcBorders></w:tcPr><w:p/></w:tc>"));
  // A cell whose document is empty still holds a paragraph.
  EXPECT_TRUE(Has(cells[4], "</w:tcPr><w:p/></w:tc>")) << cells[4];
  EXPECT_TRUE(Has(cells[2], "<w:t>x</w:t>"));
  EXPECT_EQ(Count(xml, "<w:tr>"), 3u);
}

TEST(DocXTables, TheAutomaticWidthIsFixedToTheLayoutUnlessAutofitIsAllowed)
{
  TTestDocument doc;
  TRVTableItemInfo* table = PlainTable(doc, 1, 2);
  std::string xml = Body(doc);
  EXPECT_TRUE(Has(xml, "<w:tblLayout w:type=\"fixed\"/>")) << xml;
  // The layout width is in pixels and the file wants twips. At 96 pixels and 1440 twips to the
  // inch, one pixel is 15 twips, hence the factor in the expected text.
  const int width = table->GetFormattingInfo().FWidth;
  ASSERT_GT(width, 0);
  EXPECT_TRUE(Has(xml, "<w:tblW w:w=\"" + std::to_string(width * 15) + "\" w:type=\"dxa\"/>")) << xml;
  // The same table with autofit allowed: the width becomes automatic and the fixed layout must go,
  // or the reader would not be free to fit the columns.
  table->Options |= rvtoRTFAllowAutofit;
  xml = Body(doc);
  EXPECT_TRUE(Has(xml, "<w:tblW w:w=\"0\" w:type=\"auto\"/>")) << xml;
  EXPECT_FALSE(Has(xml, "tblLayout"));
  // A percent width in fiftieths of a percent; a length with both borders.
  const struct {
    TRVStyleLength Best, Border;
    const char* Width;
  } cases[] = {{-80, 0, "<w:tblW w:w=\"4000\" w:type=\"pct\"/>"}, {300, 2, "<w:tblW w:w=\"4560\" w:type=\"dxa\"/>"}};
  for (const auto& c : cases) {
    // A negative best width is a percentage: 80 * 50 = 4000. A positive one is in pixels and gains
    // the border on both sides: (300 + 2 + 2) * 15 = 4560. Autofit is still allowed from above, so
    // these cases also show that an explicit width wins over it.
    table->BestWidth = c.Best;
    table->BorderWidth = c.Border;
    EXPECT_TRUE(Has(Body(doc), c.Width)) << c.Width;
  }
}

TEST(DocXTables, InsideBordersStandForCellsThatUseTheTableColours)
{
  TTestDocument doc;
  TRVTableItemInfo* table = PlainTable(doc, 2, 2);
  table->BorderWidth = 1;
  table->BorderStyle = rvtbColor;
  table->CellBorderWidth = 1;
  table->CellBorderStyle = rvtbColor;
  // TColor keeps red in its low byte, while the file writes RRGGBB. So 0x0000FF is expected as
  // FF0000, and the green of the next line reads the same both ways.
  table->SetColor(rvtcBorderColor, 0x0000FF);
  table->SetColor(rvtcCellBorderColor, 0x00FF00);
  std::string xml = Body(doc);
  // Sizes are in eighths of a point. One pixel is 0.75 pt, which makes 6. The cells' common border
  // is written once for the whole table, and so no cell needs w:tcBorders.
  EXPECT_EQ(Count(xml, "<w:insideH w:val=\"single\" w:sz=\"6\" w:color=\"00FF00\"/>"), 1u) << xml;
  EXPECT_EQ(Count(xml, "<w:insideV w:val=\"single\" w:sz=\"6\" w:color=\"00FF00\"/>"), 1u);
  EXPECT_EQ(Count(xml, "<w:tcBorders>"), 0u);
  // The table's own sides take the cell border and the spacing into their size.
  EXPECT_TRUE(Has(xml, "<w:tblBorders><w:top w:val=\"single\" w:sz=\"24\" w:color=\"FF0000\"/>")) << xml;
  // A cell of its own colour, and one missing a side, write their borders.
  table->Cells(0, 1)->BorderColor = 0x123456;
  // Hiding one side is enough to make this cell differ from the table's inside borders, so it has
  // to spell out its own.
  table->Cells(1, 0)->VisibleBorders.Left = false;
  xml = Body(doc);
  const std::vector<std::string> cells = Cells(xml);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_FALSE(Has(cells[0], "tcBorders"));
  EXPECT_TRUE(Has(cells[1], "<w:top w:val=\"single\" w:sz=\"6\" w:color=\"563412\"/>")) << cells[1];
  // The hidden side is written as nil, not left out: an absent side would take the table's inside
  // border again. The text also pins the order, left before bottom.
  EXPECT_TRUE(Has(cells[2], "<w:left w:val=\"nil\"/><w:bottom w:val=\"single\"")) << cells[2];
  EXPECT_FALSE(Has(cells[3], "tcBorders"));
}

TEST(DocXTables, WithoutCellBordersEveryCellSaysNilOnFourSides)
{
  TTestDocument doc;
  PlainTable(doc, 2, 2);
  const std::string xml = Body(doc);
  // The whole element is compared, so both the set of sides and their order count: top, left,
  // bottom, right. Four matches mean one for each cell of the 2 x 2 table.
  const std::string nil = "<w:tcBorders><w:top w:val=\"nil\"/><w:left w:val=\"nil\"/><w:bottom w:val=\"nil\"/>"
                          "<w:right w:val=\"nil\"/></w:tcBorders>";
  EXPECT_EQ(Count(xml, nil), 4u) << xml;
  EXPECT_FALSE(Has(xml, "tblBorders"));
}

TEST(DocXTables, BorderSizesAreEighthsOfAPoint)
{
  TTestDocument doc;
  TRVTableItemInfo* table = PlainTable(doc, 1, 1);
  // A spacing of 4 pixels is 60 twips, and the value expected below is half of that, 30.
  table->CellHSpacing = table->CellVSpacing = 4;
  table->BorderWidth = 1;
  table->BorderStyle = rvtbRaised;
  table->CellBorderWidth = 1;
  table->CellBorderStyle = rvtbLowered;
  std::string xml = Body(doc);
  // Separated cells: the spacing is written and the table's sides keep their own size.
  EXPECT_TRUE(Has(xml, "<w:tblCellSpacing w:w=\"30\" w:type=\"dxa\"/>")) << xml;
  // Raised is written as outset and lowered as inset, here for the table's sides and below for the
  // cell's. Both are 1 pixel wide, so both have size 6 and neither takes the spacing into it.
  EXPECT_TRUE(Has(xml, "<w:tblBorders><w:top w:val=\"outset\" w:sz=\"6\"/><w:left w:val=\"outset\" w:sz=\"6\"/>"))
      << xml;
  EXPECT_TRUE(Has(xml, "<w:tcBorders><w:top w:val=\"inset\" w:sz=\"6\"/>")) << xml;
  // Four pixels are 3 points, or 24 eighths. The style stays inset, so only the size changes.
  table->CellBorderWidth = 4;
  EXPECT_TRUE(Has(Body(doc), "<w:top w:val=\"inset\" w:sz=\"24\"/>"));
}

TEST(DocXTables, AHiddenTableSideIsDrawnWhereTheEdgeCellsShowIt)
{
  TTestDocument doc;
  TRVTableItemInfo* table = PlainTable(doc, 2, 2);
  table->BorderWidth = 1;
  table->BorderStyle = rvtbColor;
  table->CellBorderWidth = 1;
  // Sides are hidden on the table and on each cell, because a visible side of an edge cell alone
  // is enough to bring the table's border back. With both off there is no w:tblBorders element at
  // all.
  table->VisibleBorders.SetAll(false);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) table->Cells(r, c)->VisibleBorders.SetAll(false);
  EXPECT_FALSE(Has(Body(doc), "<w:tblBorders>"));
  // The left cell of the second row shows its left side: the table's left
  // edge is drawn; the right cell of the first row showing its left side is inside.
  table->Cells(1, 0)->VisibleBorders.Left = true;
  std::string borders = Between(Body(doc), "<w:tblBorders>", "</w:tblBorders>");
  // Only the left side is listed. The three others are absent, not nil, and the comparison is of
  // the whole element, so an extra side would fail here.
  EXPECT_EQ(borders, "<w:tblBorders><w:left w:val=\"single\" w:sz=\"6\" w:color=\"auto\"/></w:tblBorders>");
  // Undone before the next step, so that one cell at a time shows a side and the result can be put
  // down to it.
  table->Cells(1, 0)->VisibleBorders.Left = false;
  table->Cells(0, 1)->VisibleBorders.Left = true;
  EXPECT_FALSE(Has(Body(doc), "<w:tblBorders>"));
  // This cell is in the first of two rows, so its bottom side lies inside the table and must not
  // draw the outer edge. The same side of the cell below it, set next, does.
  table->Cells(0, 1)->VisibleBorders.Bottom = true;
  EXPECT_FALSE(Has(Body(doc), "<w:tblBorders>"));
  table->Cells(1, 1)->VisibleBorders.Bottom = true;
  borders = Between(Body(doc), "<w:tblBorders>", "</w:tblBorders>");
  EXPECT_TRUE(Has(borders, "<w:bottom ")) << borders;
}

TEST(DocXTables, VerticalAlignmentComesFromTheCellOrItsRow)
{
  // Expected is null where no w:vAlign may be written. Top counts as such a case, being what
  // WordprocessingML assumes without the element. The last row shows that a cell's own top still
  // wins over its row's bottom, or "bottom" would be written.
  const struct {
    TRVCellVAlign Cell, Row;
    const char* Expected;
  } cases[] = {{rvcVDefault, rvcVDefault, nullptr},
               {rvcVDefault, rvcTop, nullptr},
               {rvcMiddle, rvcVDefault, "<w:vAlign w:val=\"center\"/>"},
               {rvcVDefault, rvcBottom, "<w:vAlign w:val=\"bottom\"/>"},
               {rvcTop, rvcBottom, nullptr}};
  for (const auto& c : cases) {
    TTestDocument doc;
    TRVTableItemInfo* table = PlainTable(doc, 1, 1);
    table->Cells(0, 0)->VAlign = c.Cell;
    table->Rows().Get(0)->VAlign = c.Row;
    const std::string xml = Body(doc);
    EXPECT_EQ(Has(xml, "vAlign"), c.Expected != nullptr) << xml;
    // The null check is needed: Has takes a std::string, and building one from a null pointer is
    // undefined.
    if (c.Expected) {
      EXPECT_TRUE(Has(xml, c.Expected)) << xml;
    }
  }
}

TEST(DocXTables, RowsCellsAndTheTableCarryTheirProperties)
{
  TTestDocument doc;
  // The checkpoint is added before the table and so belongs to it. A table has no run to hold the
  // bookmark, which is why it is looked for in the first row.
  doc.Data.AddNamedCheckpoint(u"Prices");
  TRVTableItemInfo* table = PlainTable(doc, 3, 2);
  table->SetHeadingRowCount(1);
  // Inverting the flag gives a plain integer, hence the cast back. With row splitting off, the
  // rows are expected to carry w:cantSplit.
  table->PrintOptions &= static_cast<TRVTablePrintOptions>(~rvtoRowsSplit);
  // Both cells of the row ask for 20 pixels, which is 20 * 15 = 300 twips in w:trHeight.
  table->Cells(1, 0)->BestHeight = 20;
  table->Cells(1, 1)->BestHeight = 20;
  table->Rows().Get(2)->PageBreakBefore = true;
  table->Cells(0, 1)->Rotation = rvrot90;
  table->Cells(1, 1)->Color = 0x00FFFF;
  // Negative means percent here as it does for the table: 25 * 50 = 1250 fiftieths.
  table->Cells(2, 1)->BestWidth = -25;
  // Hiding the table has to reach every level: w:hidden in the row properties and w:vanish in the
  // paragraphs of its cells.
  table->Hidden = true;
  TDocXSave save;
  const std::string xml = Body(doc, save);
  const std::vector<std::string> rows = Elements(xml, "<w:tr>", "</w:tr>");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(Has(rows[0], "<w:trPr><w:tblHeader/><w:cantSplit/><w:hidden/></w:trPr>")) << rows[0];
  EXPECT_TRUE(Has(rows[1], "<w:trHeight w:val=\"300\" w:hRule=\"atLeast\"/>")) << rows[1];
  // The checkpoint's bookmark closes the first row.
  EXPECT_TRUE(Has(rows[0], "</w:tc><w:bookmarkStart w:id=\"0\" w:name=\"Prices\"/><w:bookmarkEnd w:id=\"0\"/></w:tr>"));
  // One bookmark was written with number 0, so the state now holds 1, the number for the next one.
  EXPECT_EQ(save.Saving.BookmarkIndex, 1);
  EXPECT_TRUE(Has(rows[0], "<w:textDirection w:val=\"tbRl\"/>"));
  EXPECT_TRUE(Has(rows[1], "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FFFF00\"/>")) << rows[1];
  EXPECT_TRUE(Has(rows[2], "<w:tcW w:w=\"1250\" w:type=\"pct\"/>"));
  // The page break goes before the first paragraph of the row's first cell; the text vanishes.
  EXPECT_TRUE(Has(Cells(rows[2])[0], "<w:pageBreakBefore/><w:rPr><w:vanish/></w:rPr>")) << rows[2];
  EXPECT_EQ(Count(xml, "pageBreakBefore"), 1u);
  // The row raises this flag for its first paragraph, which must lower it again. If it stayed set,
  // later paragraphs would start new pages too.
  EXPECT_FALSE(save.Saving.SavePageBreakBeforePara);
  EXPECT_TRUE(Has(xml, "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FFFFFF\"/><w:tblLayout")) << xml;
}

TEST(DocXTables, ANestedTableIsWrittenInItsCellFollowedByAParagraph)
{
  TTestDocument doc;
  TRVTableItemInfo* outer = PlainTable(doc, 1, 1);
  TRVTableCellData& cell = *outer->Cells(0, 0);
  // A cell is itself a document that items can be added to, so the same helper nests a table in
  // it.
  TRVTableItemInfo* inner = AddTable(cell, 1, 2);
  SetText(*inner->Cells(0, 1), u"inner");
  const std::string xml = Body(doc);
  EXPECT_EQ(Count(xml, "<w:tbl>"), 2u);
  // The inner table is the last thing in the outer cell, and WordprocessingML wants a cell to end
  // with a paragraph. The empty w:p after the inner table provides it.
  EXPECT_TRUE(Has(xml, "</w:tbl><w:p/></w:tc></w:tr></w:tbl>")) << xml;
  // A table without rows writes nothing.
  TTestDocument empty;
  AddTable(empty.Data, 0, 0);
  EXPECT_EQ(Body(empty), "");
}

TEST(DocXTables, WritingIsLinearInRows)
{
  // Kept outside both callbacks, because the first one builds the document for a given size and
  // the second one saves it. The size check, more than 60 bytes a row, makes sure that the rows
  // were really written.
  std::unique_ptr<TTestDocument> doc;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&doc](int n) {
        doc = std::make_unique<TTestDocument>();
        TRVTableItemInfo* table = AddTable(doc->Data, n, 3);
        table->BorderWidth = 1;
        table->CellBorderWidth = 1;
        table->CellBorderStyle = rvtbColor;
        table->SetColor(rvtcCellBorderColor, 0);
        // Empties the table's formatting info at the end of the build, so the save does not start
        // from a layout left over from building.
        table->GetFormattingInfo().Clear();
      },
      [&doc](int n) { EXPECT_GT(Body(*doc).size(), static_cast<std::size_t>(n) * 60); }, 1 << 9, 4));
}

// ---- side notes and text boxes

class DocXDrawings : public ::testing::Test {
protected:
  // Runs once, before the first test of the suite, so each drawing test finds the units set up
  // without calling this itself.
  static void SetUpTestSuite() { InitRichTextUnits(); }
};


TEST_F(DocXDrawings, ABoxBehindTheTextSaysSoInBothForms)
{
  TTestDocument doc;
  auto* box = AddNote<TRVTextBoxItemInfo>(doc, u"boxed");
  std::string xml = Body(doc);
  EXPECT_TRUE(Has(xml, "behindDoc=\"0\"")) << xml;
  EXPECT_TRUE(Has(xml, "z-index:251659264;"));
  // The second save differs in this one property. DrawingML says it with a flag, whereas VML has
  // only the sign of the z-index, negative being behind the text.
  box->BoxPosition.PositionInText = rvpitBelowText;
  xml = Body(doc);
  EXPECT_TRUE(Has(xml, "behindDoc=\"1\"")) << xml;
  EXPECT_TRUE(Has(xml, "z-index:-251659264;"));
  // The box's text is in both forms, the run holds the two.
  EXPECT_EQ(Count(xml, "<w:t>boxed</w:t>"), 2u);
  EXPECT_EQ(xml.rfind("<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor ", 0), 0u)
      << xml;
  EXPECT_TRUE(Has(xml, "</v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>"));
}

TEST_F(DocXDrawings, PositionsSizesAndTheirPercentForms)
{
  const struct {
    TRVHorizontalAnchor HAnchor;
    TRVFloatPositionKind HKind;
    // The unit depends on HKind. For a percent position it is thousandths of a percent: 25000 is
    // 25%, which VML writes as 250 tenths. For an absolute one it is pixels: 96 make an inch,
    // which is 914400 EMU or 72 pt.
    int HOffset;
    std::vector<std::string> Expected, Absent;
  } cases[] = {
      // Percent against the character: a zero offset (an empty position breaks the schema), absolute for VML.
      {rvhanCharacter,
       rvfpkPercentPosition,
       50000,
       {"<wp:positionH relativeFrom=\"character\"><wp:posOffset>0</wp:posOffset></wp:positionH>", "mso-position-horizontal:absolute;",
        "mso-position-horizontal-relative:char;"},
       {"pctPosHOffset", "mso-left-percent"}},
      // Percent against the page: the wp14 form with a zero fallback.
      {rvhanPage,
       rvfpkPercentPosition,
       25000,
       {"<mc:AlternateContent><mc:Choice Requires=\"wp14\"><wp:positionH relativeFrom=\"page\"><wp14:pctPosHOffset>"
        "25000</wp14:pctPosHOffset></wp:positionH></mc:Choice><mc:Fallback><wp:positionH relativeFrom=\"page\">"
        "<wp:posOffset>0</wp:posOffset></wp:positionH></mc:Fallback></mc:AlternateContent>",
        "mso-left-percent:250;mso-position-horizontal-relative:page;"},
       {"mso-position-horizontal:"}},
      {rvhanMainTextArea,
       rvfpkAbsPosition,
       96,
       {"<wp:positionH relativeFrom=\"margin\"><wp:posOffset>914400</wp:posOffset></wp:positionH>",
        "margin-left:72pt;", "mso-position-horizontal:absolute;"},
       {}},
      {rvhanOuterMargin,
       rvfpkAlignment,
       0,
       {"<wp:positionH relativeFrom=\"outsideMargin\"><wp:align>left</wp:align></wp:positionH>",
        "mso-position-horizontal:left;mso-position-horizontal-relative:outer-margin-area;"},
       {}},
  };
  for (const auto& c : cases) {
    // A new document for each case, so that no anchor or offset carries over from the case before.
    TTestDocument doc;
    auto* box = AddNote<TRVTextBoxItemInfo>(doc, u"x");
    box->BoxPosition.HorizontalAnchor = c.HAnchor;
    box->BoxPosition.HorizontalPositionKind = c.HKind;
    box->BoxPosition.HorizontalOffset = c.HOffset;
    const std::string xml = Body(doc);
    for (const std::string& e : c.Expected) EXPECT_TRUE(Has(xml, e)) << e << "\n" << xml;
    // The page case bans "mso-position-horizontal:" with its colon. The colon keeps the ban from
    // also hitting "mso-position-horizontal-relative:", which that same case requires.
    for (const std::string& a : c.Absent) EXPECT_FALSE(Has(xml, a)) << a;
  }
  // Vertical: a percent against the paragraph is a zero offset; an aligned
  // paragraph anchor counts as the line. Relative sizes and automatic height.
  TTestDocument doc;
  auto* box = AddNote<TRVTextBoxItemInfo>(doc, u"x");
  box->BoxPosition.VerticalAnchor = rvvanParagraph;
  box->BoxPosition.VerticalPositionKind = rvfpkPercentPosition;
  box->BoxProperties.WidthType = rvbwtRelMainTextArea;
  // 40000 thousandths are 40%: wp14:pctWidth keeps the number as it is, VML writes 400 tenths.
  box->BoxProperties.Width = 40000;
  std::string xml = Body(doc);
  EXPECT_TRUE(Has(xml, "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"));
  EXPECT_TRUE(Has(xml, "mso-position-vertical:absolute;mso-position-vertical-relative:text;")) << xml;
  // A relative width still needs an absolute one beside it for readers that ignore the percentage.
  // Here it is 100 pixels: 100 * 9525 = 952500 EMU, and 75 pt in the VML style.
  EXPECT_TRUE(Has(xml, "<wp:extent cx=\"952500\" cy=\"952500\"/>"));
  EXPECT_TRUE(Has(xml, "<wp14:sizeRelH relativeFrom=\"margin\"><wp14:pctWidth>40000</wp14:pctWidth></wp14:sizeRelH>"));
  EXPECT_TRUE(Has(xml, "width:75pt;height:75pt;"));
  EXPECT_TRUE(Has(xml, "mso-width-percent:400;mso-height-percent:0;mso-width-relative:margin;mso-wrap"));
  EXPECT_TRUE(Has(xml, "<a:spAutoFit/></wps:bodyPr>"));
  // The insets are pixels turned into points: 10 * 0.75 = 7.5 at left and right, 5 * 0.75 = 3.75
  // at top and bottom.
  EXPECT_TRUE(Has(xml, "<v:textbox style=\"mso-fit-shape-to-text:t\" inset=\"7.5pt,3.75pt,7.5pt,3.75pt\">")) << xml;
  box->BoxPosition.VerticalPositionKind = rvfpkAlignment;
  box->BoxPosition.VerticalAlignment = rvfpvalBottom;
  xml = Body(doc);
  EXPECT_TRUE(Has(xml, "<wp:positionV relativeFrom=\"line\"><wp:align>bottom</wp:align></wp:positionV>"));
  EXPECT_TRUE(Has(xml, "mso-position-vertical:bottom;mso-position-vertical-relative:line;"));
}

TEST_F(DocXDrawings, FillOpacityAndLines)
{
  TTestDocument doc;
  auto* box = AddNote<TRVTextBoxItemInfo>(doc, u"x");
  box->BoxProperties.Background.Color = 0x0000FF;
  box->BoxProperties.Background.Opacity = 50000;
  box->BoxProperties.Border.Style = rvbDouble;
  box->BoxProperties.Border.Color = 0xFF0000;
  std::string xml = Body(doc);
  EXPECT_TRUE(Has(xml, "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>"))
      << xml;
  // The double line takes 3 pixels in all: 3 * 9525 = 28575 EMU here and 2.25 pt in the VML below.
  EXPECT_TRUE(Has(xml, "<a:ln w=\"28575\" cmpd=\"dbl\"><a:solidFill><a:srgbClr val=\"0000FF\"/>")) << xml;
  EXPECT_TRUE(Has(xml, "fillcolor=\"#ff0000\" strokecolor=\"#0000ff\" strokeweight=\"2.25pt\"><v:stroke "
                       "linestyle=\"thinThin\"/>"))
      << xml;
  box->BoxProperties.Background.Color = clNone;
  box->BoxProperties.Border.Style = rvbNone;
  xml = Body(doc);
  // Having no fill and no line must be stated. VML shapes are filled and stroked unless told
  // otherwise, so leaving the attributes out would draw both.
  EXPECT_TRUE(Has(xml, "<a:noFill/><a:ln><a:noFill/></a:ln></wps:spPr>")) << xml;
  EXPECT_TRUE(Has(xml, " filled=\"f\" stroked=\"f\">"));
  box->BoxPosition.RelativeToCell = false;
  xml = Body(doc);
  EXPECT_TRUE(Has(xml, "layoutInCell=\"0\""));
  EXPECT_TRUE(Has(xml, "\" o:allowincell=\"f\" filled"));
}

TEST_F(DocXDrawings, ShapesAreNumberedAcrossThePackageAndBoxesInBoxesDropped)
{
  TTestDocument doc;
  auto* outer = AddNote<TRVTextBoxItemInfo>(doc, u"outer");
  // A box and a side note inside a box. Neither may be written: the checks below find two anchors
  // for the two outer boxes, and no bookmark, which a side note would have brought with it.
  outer->Document().AddItem(u"", new TRVTextBoxItemInfo(&outer->Document()));
  outer->Document().AddItem(u"", new TRVSidenoteItemInfo(&outer->Document()));
  AddNote<TRVTextBoxItemInfo>(doc, u"second");
  TDocXSave save;
  const std::string xml = Body(doc, save);
  EXPECT_TRUE(Has(xml, "<wp:docPr id=\"1\" name=\"TextBox 1\"/>"));
  // The second outer box gets number 2, so the dropped inner ones used up no number.
  EXPECT_TRUE(Has(xml, "<wp:docPr id=\"2\" name=\"TextBox 2\"/>"));
  EXPECT_TRUE(Has(xml, "<v:shape id=\"TextBox 2\" "));
  EXPECT_EQ(Count(xml, "<wp:anchor "), 2u) << xml;
  EXPECT_FALSE(Has(xml, "bookmarkStart"));
  EXPECT_EQ(save.Saving.DrawingIndex, 2);
  // The flag has to be down again after the last box. Left up, it would make the next box look
  // nested, and that box would be dropped.
  EXPECT_FALSE(save.Saving.CurInTextBox);
  // Outside the body, headers and footers nothing is written; a header holds boxes.
  for (const auto& [part, written] : {std::pair{rvdocxpFootnotes, false}, {rvdocxpNumbering, false},
                                      {rvdocxpHeader, true}, {rvdocxpFooterEven, true}}) {
    TDocXSave other;
    // Set before the save, since the part being written decides whether boxes are allowed in it.
    other.Saving.CurPart = part;
    EXPECT_EQ(Has(Body(doc, other), "<wp:anchor "), written) << part;
  }
}

TEST_F(DocXDrawings, ASideNoteIsABookmarkedSequenceFieldBeforeItsDrawing)
{
  TTestDocument doc;
  doc.Data.AddNL(u"text", 0, 0);
  auto* first = AddNote<TRVSidenoteItemInfo>(doc, u"first");
  // Keeps the note in the paragraph of the text before it, so both notes and the text share one
  // w:p.
  first->SetSameAsPrev(true);
  auto* second = AddNote<TRVSidenoteItemInfo>(doc, u"second");
  second->SetSameAsPrev(true);
  second->Hidden = true;
  TRVSeqList list;
  list.Collect(doc.Data);
  // Counters must be worked out before the save: the field's stored result, "a" for the first
  // note, is the text that they give.
  list.RecalcCounters(0, &doc.Style, true);
  TDocXSave save;
  // Starting at 4 shows that bookmark ids go on from the state, 4 and 5 with 6 left for the next,
  // while the _sidenote names count from 0 on their own.
  save.Saving.BookmarkIndex = 4;
  const std::string xml = Body(doc, save);
  EXPECT_TRUE(Has(xml, "<w:bookmarkStart w:id=\"4\" w:name=\"_sidenote0\"/><w:fldSimple w:instr=\" SEQ @Sidenote@"))
      << xml;
  EXPECT_TRUE(Has(xml, "<w:t>a</w:t></w:r></w:fldSimple><w:bookmarkEnd w:id=\"4\"/><w:r><mc:AlternateContent>"))
      << xml;
  EXPECT_TRUE(Has(xml, "<w:bookmarkStart w:id=\"5\" w:name=\"_sidenote1\"/>"));
  EXPECT_TRUE(Has(xml, "<w:bookmarkEnd w:id=\"5\"/><w:r><w:rPr><w:vanish/></w:rPr><mc:AlternateContent>")) << xml;
  EXPECT_EQ(save.Saving.BookmarkIndex, 6);
  // The hidden note's text vanishes too.
  const std::string hidden = xml.substr(xml.find("<w:bookmarkEnd w:id=\"5\"/>"));
  EXPECT_TRUE(Has(hidden, "<w:vanish/></w:rPr><w:t>second</w:t>")) << hidden;
}

TEST_F(DocXDrawings, WritingIsLinearInSideNotes)
{
  std::unique_ptr<TTestDocument> doc;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&doc](int n) {
        doc = std::make_unique<TTestDocument>();
        for (int i = 0; i < n; ++i) AddNote<TRVSidenoteItemInfo>(*doc, u"note");
      },
      [&doc](int n) {
        TDocXSave save;
        // Names count from 0, so the last of n notes ends in n - 1: for 128 notes that is
        // _sidenote127. The closing quote is part of the search, so a longer number cannot match
        // by its first digits.
        EXPECT_TRUE(Has(Body(*doc, save), "w:name=\"_sidenote" + std::to_string(n - 1) + "\""));
        EXPECT_EQ(save.Saving.DrawingIndex, n);
      },
      1 << 7, 4));
}

}  // namespace
