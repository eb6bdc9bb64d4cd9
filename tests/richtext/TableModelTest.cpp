// The table item: construction, spans, effective colours, heading rows, cell
// attributes, the cell's document services and hostile grids.
#include <gtest/gtest.h>

#include <climits>

#include "richtext/RVTable.h"
#include "richtext/RichTextUnits.h"
#include "TestDocument.h"
#include "support/RichTextTables.h"

using namespace richtext;
using richtext::testing::TTestDocument;
using richtext::testing::AddTable;
using richtext::testing::Span;

namespace {

// Clear comes first because a new cell already holds one empty item. Without it the text would
// land behind that item and GetItem(0) would still read as empty.
void SetText(TRVTableCellData& Cell, const String& Text, int StyleNo = 0, int ParaNo = 0)
{
  Cell.Clear();
  Cell.AddNL(Text, StyleNo, ParaNo);
}

// Colours keep red in the lowest byte and blue in the highest of the three, so 0x0000FF is red and
// 0xFF0000 is blue, the reverse of the order in an HTML colour.
constexpr TColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kGrey = 0x808080, kWhite = 0xFFFFFF;

TEST(TableModel, ANewTableHasEmptyCellsOfSpanOneAtTheTopAndDefaultColours)
{
  TTestDocument doc;
  TRVTableItemInfo table(3, 2, &doc.Data);
  EXPECT_EQ(table.StyleNo, rvsTable);
  EXPECT_EQ(table.RowCount(), 3);
  EXPECT_EQ(table.ColCount(), 2);
  // The comparison is on the whole value, so a further flag set by the constructor fails here too.
  EXPECT_EQ(table.State, rvtsModified | rvtsJustCreated);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) {
      const TRVTableCellData* cell = table.Cells(r, c);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->RowSpan, 1);
      EXPECT_EQ(cell->ColSpan, 1);
      // A cell starts with one empty item in style 0, not with an empty list, so GetItem(0) is
      // valid on a fresh cell.
      ASSERT_EQ(cell->ItemCount(), 1);
      EXPECT_EQ(cell->GetItem(0)->StyleNo, 0);
      EXPECT_TRUE(cell->GetItem(0)->ItemText.empty());
      EXPECT_EQ(cell->GetRealVAlign(), rvcTop);
      EXPECT_EQ(cell->GetTable(), &table);
    }
  // The list is read by position: entry i belongs to TRVTableColorProperty(i). A property inserted
  // in the middle of the enum shifts the later entries, so this list has to change with it.
  const TColor defaults[RVTableColorCount] = {clWindow,   clWindowText, 0xFF000014, clWindowText, 0xFF000014, clNone,
                                              clNone,     clNone,       clNone,     clNone,       clNone,     clNone,
                                              clNone,     clWindowText, clWindowText, clNone};
  for (int i = 0; i < RVTableColorCount; ++i) {
    EXPECT_EQ(table.GetColor(TRVTableColorProperty(i)), defaults[i]) << "slot " << i;
    // The static default and the colour of a new table must agree for each slot, so both are
    // checked against the same entry.
    EXPECT_EQ(TRVTableItemInfo::GetDefaultColorValue(TRVTableColorProperty(i)), defaults[i]);
  }
  EXPECT_EQ(table.Options, 31);
  EXPECT_EQ(table.PrintOptions, 3);
  EXPECT_EQ(TRVTableItemInfo(&doc.Data).RowCount(), 1);
}

TEST(TableModel, ATableWithoutRowsHasNoColumnsAndIsEmpty)
{
  TTestDocument doc;
  TRVTableItemInfo table(0, 4, &doc.Data);
  // The four columns asked for are gone because there is no row to hold them.
  EXPECT_EQ(table.ColCount(), 0);
  EXPECT_TRUE(table.Rows().Empty());
  EXPECT_FALSE(TRVTableItemInfo(1, 1, &doc.Data).Rows().Empty());
  // Rows alone don't make a grid: two rows with no cells count as empty as well.
  EXPECT_TRUE(TRVTableItemInfo(2, 0, &doc.Data).Rows().Empty());
}

TEST(TableModel, ThePaddingIsTheMeanRoundedHalfToEven)
{
  // Halves go to the even neighbour: 2 and 5 give 3.5, so 4, while 2 and 3 give 2.5, so 2.
  // Negative pairs follow the same rule: -3.5 becomes -4 and -2.5 becomes -2. The last two cases
  // have a sum outside the range of int, though their mean fits.
  struct {
    TRVStyleLength H, V, Mean;
  } const cases[] = {{2, 5, 4}, {2, 3, 2}, {1, 1, 1}, {-3, -4, -4}, {-2, -3, -2}, {INT_MAX, INT_MAX, INT_MAX},
                     {INT_MIN, INT_MIN, INT_MIN}};
  TTestDocument doc;
  TRVTableItemInfo table(1, 1, &doc.Data);
  for (const auto& c : cases) {
    table.CellHPadding = c.H;
    table.CellVPadding = c.V;
    EXPECT_EQ(table.CellPadding(), c.Mean) << c.H << " " << c.V;
  }
  table.SetCellPadding(3);
  EXPECT_EQ(table.CellHPadding, 3);
  EXPECT_EQ(table.CellVPadding, 3);
}

// Odd and even count from one. With a heading colour, row 1 is the first banded row and so odd.
// Without it row 0 is the first, which swaps the colours of the rows below.
TEST(TableModel, HeadingRowColourCoversRowZeroAndTheRowBandsStartBelowIt)
{
  TTestDocument doc;
  TRVTableItemInfo table(4, 1, &doc.Data);
  table.SetColor(rvtcHeadingRowColor, kRed);
  table.SetColor(rvtcOddRowsColor, kGreen);
  table.SetColor(rvtcEvenRowsColor, kBlue);
  EXPECT_EQ(table.GetCellColor(0, 0, false, false), kRed);
  EXPECT_EQ(table.GetCellColor(1, 0, false, false), kGreen);
  EXPECT_EQ(table.GetCellColor(2, 0, false, false), kBlue);
  EXPECT_EQ(table.GetCellColor(3, 0, false, false), kGreen);
  // Without the heading colour the bands count from row 0.
  table.SetColor(rvtcHeadingRowColor, clNone);
  EXPECT_EQ(table.GetCellColor(0, 0, false, false), kGreen);
  EXPECT_EQ(table.GetCellColor(1, 0, false, false), kBlue);
}

TEST(TableModel, TheOverrideColourWinsAndColumnBandsSkipTheFirstColumn)
{
  TTestDocument doc;
  TRVTableItemInfo table(2, 4, &doc.Data);
  table.SetColor(rvtcOddColumnsColor, kGreen);
  table.SetColor(rvtcEvenColumnsColor, kBlue);
  EXPECT_EQ(table.GetCellColor(1, 0, false, false), kGreen);
  EXPECT_EQ(table.GetCellColor(1, 1, false, false), kBlue);
  // The first-column colour takes column 0 out of the bands. Column 1 becomes the first banded
  // column and turns from blue to green, and column 2 becomes the second and is blue.
  table.SetColor(rvtcFirstColumnColor, kGrey);
  EXPECT_EQ(table.GetCellColor(1, 0, false, false), kGrey);
  EXPECT_EQ(table.GetCellColor(1, 1, false, false), kGreen);
  EXPECT_EQ(table.GetCellColor(1, 2, false, false), kBlue);
  // The cell's own colour beats the column band, which gave blue for this place just above.
  table.Cells(1, 2)->Color = kWhite;
  EXPECT_EQ(table.GetCellColor(1, 2, false, false), kWhite);
  table.SetColor(rvtcHeadingRowColor, kRed);
  // The value differs from the heading colour in a single bit, so the two can't be mistaken for
  // each other. The loop also passes column 2, whose own white must lose to the override.
  table.SetColor(rvtcCellOverrideColor, kRed ^ 1);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(table.GetCellColor(1, c, true, true), kRed ^ 1);
  // The table colour comes last, only when asked for.
  TRVTableItemInfo plain(1, 1, &doc.Data);
  plain.SetColor(rvtcColor, kGrey);
  // The third argument decides whether the table colour may serve as the fallback. The cell's
  // GetColor includes that fallback, while its GetCellColor leaves it out.
  EXPECT_EQ(plain.GetCellColor(0, 0, false, false), clNone);
  EXPECT_EQ(plain.GetCellColor(0, 0, true, false), kGrey);
  EXPECT_EQ(plain.Cells(0, 0)->GetColor(), kGrey);
  EXPECT_EQ(plain.Cells(0, 0)->GetCellColor(), clNone);
}

TEST(TableModel, HostileBandSizesAndSpansNeitherOverflowNorLoop)
{
  TTestDocument doc;
  TRVTableItemInfo table(3, 3, &doc.Data);
  table.SetColor(rvtcOddRowsColor, kGreen);
  table.SetColor(rvtcEvenColumnsColor, kBlue);
  table.SetIntProperty(rvtiRowBandSize, INT_MAX);
  table.SetIntProperty(rvtiColBandSize, INT_MIN);
  table.SetColor(rvtcEvenRowsColor, kRed);
  // Row 2 is 2^31 + 2 rows below the headings: in the second band.
  table.SetHeadingRowCount(INT_MIN);
  // The distance from the headings is 2 + 2147483648 = 2147483650, which doesn't fit in an int.
  // Divided by the band size 2147483647 it gives band 1, the second, so the even colour applies.
  EXPECT_EQ(table.GetCellColor(2, 2, false, false), kRed);
  table.SetHeadingRowCount(0);
  // With no headings the distance is 2, far below the band size, so the row is in the first band
  // and takes the odd colour.
  EXPECT_EQ(table.GetCellColor(2, 2, false, false), kGreen);
  // The span runs far past the three rows and so crosses the end of the single heading row, which
  // brings the real count to 0. Stepping through the span itself would take about two billion
  // steps.
  table.Cells(0, 0)->RowSpan = INT_MAX;
  table.SetHeadingRowCount(1);
  EXPECT_EQ(table.GetRealHeadingRowCount(), 0);
}

TEST(TableModel, HeadingRowsNeverEndInsideAMergedCell)
{
  TTestDocument doc;
  TRVTableItemInfo table(3, 2, &doc.Data);
  // A count above the number of rows is cut to the row count, here from 5 to 3.
  table.SetHeadingRowCount(5);
  EXPECT_EQ(table.GetRealHeadingRowCount(), 3);
  table.SetHeadingRowCount(0);
  EXPECT_EQ(table.GetRealHeadingRowCount(), 0);
  // The last two arguments are rows and columns, so this merges rows 1 and 2 of column 1. Two
  // heading rows would end inside that block, and the result is then 0, not the nearest smaller
  // count that fits. One heading row ends above the block and stays.
  Span(table, 1, 1, 2, 1);
  table.SetHeadingRowCount(2);
  EXPECT_EQ(table.GetRealHeadingRowCount(), 0);
  table.SetHeadingRowCount(1);
  EXPECT_EQ(table.GetRealHeadingRowCount(), 1);
  // A place no cell covers is a broken grid, reported, not searched above row 0.
  table.Rows().Get(0)->Put(0, nullptr);
  EXPECT_THROW(table.GetRealHeadingRowCount(), EVuzuDedeError);
}

TEST(TableModel, PlacesOutsideTheGridRaiseTheIndexError)
{
  TTestDocument doc;
  TRVTableItemInfo table(2, 2, &doc.Data);
  // The first pair is spelled out to give the list its element type, and the plain braces after it
  // convert to that type.
  for (auto [r, c] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0, -1}, {INT_MAX, INT_MIN}}) {
    try {
      table.Cells(r, c);
      // Reached only if no exception came. The try block is used in place of EXPECT_THROW because
      // the message is compared as well as the type.
      ADD_FAILURE() << r << " " << c;
    } catch (const EVuzuDedeError& e) {
      EXPECT_EQ(e.Message(), u"Invalid row or column index");
    }
  }
  // The table has two rows, so index 3 would leave a gap after them. In the next check a null cell
  // is itself acceptable to Put, and it is the column index 2 that must be refused.
  EXPECT_THROW(table.Rows().Insert(3, 2), EVuzuDedeError);
  EXPECT_THROW(table.Rows().Get(0)->Put(2, nullptr), EVuzuDedeError);
}

TEST(TableModel, AttributesCopyWithDividedSizesAndUnitsLeavePercentAndAutomaticWidths)
{
  TTestDocument doc;
  TRVTableItemInfo table(1, 2, &doc.Data);
  TRVTableCellData& source = *table.Cells(0, 0);
  TRVTableCellData& target = *table.Cells(0, 1);
  source.Color = kRed;
  source.VAlign = rvcBottom;
  source.Hint = u"hint";
  source.BestHeight = 90;
  SetText(source, u"content");
  // Division truncates toward zero: 100 / 3 is 33 and -7 / 2 is -3. A divisor of 0 leaves the
  // width as it was, and so does INT_MIN / -1, whose true result is too large for an int.
  struct {
    TRVStyleLength Width, Divisor, Result;
  } const cases[] = {{-60, 3, -20}, {100, 3, 33}, {-7, 2, -3}, {50, 0, 50}, {INT_MIN, -1, INT_MIN}};
  for (const auto& c : cases) {
    source.BestWidth = c.Width;
    target.AssignAttributesFrom(source, true, c.Divisor, 1);
    EXPECT_EQ(target.BestWidth, c.Result) << c.Width << " / " << c.Divisor;
  }
  EXPECT_EQ(target.Color, kRed);
  EXPECT_EQ(target.VAlign, rvcBottom);
  EXPECT_EQ(target.Hint, u"hint");
  EXPECT_EQ(target.BestHeight, 90);
  EXPECT_TRUE(target.GetItem(0)->ItemText.empty()) << "content is not copied";
  target.AssignAttributesFrom(source, false, 1, 1);
  EXPECT_EQ(target.BestHeight, 90);

  // A negative width is a percentage and 0 means automatic. Neither is a length, so a change of
  // units must not scale them.
  for (TRVStyleLength width : {-50, 0}) {
    target.BestWidth = width;
    target.ConvertToDifferentUnits(doc.Style, rvstuPixels, rvstuTwips, false);
    EXPECT_EQ(target.BestWidth, width);
  }
  target.BestWidth = 10;
  target.BestHeight = 2;
  target.ConvertToDifferentUnits(doc.Style, rvstuPixels, rvstuTwips, false);
  // One pixel is 15 twips here, so a width of 10 becomes 150 and a height of 2 becomes 30.
  EXPECT_EQ(target.BestWidth, 150);
  EXPECT_EQ(target.BestHeight, 30);
}

TEST(TableModel, HasDataLooksAtStylesOnlyWhenAsked)
{
  TTestDocument doc;
  // The added styles make sure that style number 2, used below, exists in the document.
  for (int i = 0; i < 3; ++i) doc.Style.TextStyles().Add();
  TRVTableItemInfo table(1, 1, &doc.Data);
  TRVTableCellData& cell = *table.Cells(0, 0);
  EXPECT_FALSE(cell.HasData(true));
  EXPECT_FALSE(cell.HasData(false));
  // Empty text in a style other than 0 counts as data only when styles are asked about, so the two
  // calls must differ here. Real text counts without that.
  SetText(cell, String(), 2);
  EXPECT_TRUE(cell.HasData(true));
  EXPECT_FALSE(cell.HasData(false));
  SetText(cell, u"x");
  EXPECT_TRUE(cell.HasData(false));
  cell.Clear();
  EXPECT_FALSE(cell.HasData(true));
}

TEST(TableModel, ACellAnswersItsTableAndPlaceAndTakesNoPageBreaks)
{
  TTestDocument doc;
  doc.Data.AddNL(u"before", 0, 0);
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 3);
  // The paragraph "before" is item 0, so the table is item 1. GetParentInfo must report the same
  // number to the cell and fill in the row and column besides.
  EXPECT_EQ(table->GetMyItemNo(), 1);
  TRVTableCellData* cell = table->Cells(1, 2);
  std::unique_ptr<TRVStoreSubRVData> location;
  EXPECT_EQ(cell->GetParentInfo(location), 1);
  const auto* place = dynamic_cast<const TRVTableStoreSubRVData*>(location.get());
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->Row, 1);
  EXPECT_EQ(place->Col, 2);
  // Places are ordered by row first and then by column: 1, 2 comes after 0, 2 and before 1, 3.
  EXPECT_GT(place->Compare(TRVTableStoreSubRVData(0, 2)), 0);
  EXPECT_LT(place->Compare(TRVTableStoreSubRVData(1, 3)), 0);
  EXPECT_EQ(place->Duplicate()->Compare(*place), 0);
  EXPECT_FALSE(cell->CanHavePageBreaks());
  EXPECT_EQ(cell->GetRVStyle(), &doc.Style);
  EXPECT_EQ(cell->GetAbsoluteRootData(), &doc.Data);
  // The flag is set on the row and read through the cell.
  table->Rows().Get(1)->KeepTogether = true;
  EXPECT_TRUE(cell->KeepTogether());
  // Outside any document the cell has no print-field list.
  TRVTableItemInfo loose(1, 1, &doc.Data);
  // Being built with a document's data doesn't insert the table. It was never added as an item, so
  // it has no item number.
  EXPECT_EQ(loose.GetMyItemNo(), -1);
  EXPECT_EQ(loose.Cells(0, 0)->GetPrintFieldList(true), nullptr);
}

TEST(TableModel, TheDocumentWalksTheCellsInOrderPastCoveredPlaces)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 3);
  Span(*table, 0, 0, 1, 2);
  // There are five texts for six places. Place 0, 1 is covered by the merged first cell, where
  // Cells returns null, so "b" is left out and the letters still match their places.
  const char16_t* texts[] = {u"a", u"c", u"d", u"e", u"f"};
  int k = 0;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      if (TRVTableCellData* cell = table->Cells(r, c)) SetText(*cell, texts[k++]);
  ASSERT_EQ(table->SubRVDataCount(), 5);
  String seen;
  doc.Data.EnumItems([&](TCustomRVData* RVData, int ItemNo, bool&) { seen += RVData->GetItem(ItemNo)->ItemText + u","; });
  // The leading comma comes from the table item itself, which is visited before its cells and has
  // no text.
  EXPECT_EQ(seen, u",a,c,d,e,f,");
  // An item inside a cell is answered with the number of the top-level item that contains it, here
  // the table at 0.
  EXPECT_EQ(doc.Data.FindItemOrContainerFrom(0, table->Cells(1, 2)->GetItem(0)), 0);
  EXPECT_THROW(table->SubRVData(5), EVuzuDedeError);
  // The walk numbers existing cells only: 0, 0 is 0, then 0, 2 is 1, 1, 0 is 2 and 1, 1 is 3.
  EXPECT_EQ(table->SubRVData(3), table->Cells(1, 1)) << "a jump back starts the walk again";
}

TEST(TableModel, PropertiesCopyWithoutRowsAndTheBackgroundRecordComesAndGoes)
{
  TTestDocument doc;
  TRVTableItemInfo source(2, 2, &doc.Data);
  source.SetColor(rvtcOddRowsColor, kGreen);
  source.SetHeadingRowCount(1);
  source.BorderWidth = 3;
  source.TextColSeparator = u"\t";
  source.VisibleBorders.Top = false;
  source.SetBackgroundStyle(rvbsTiled);
  TRVTableItemInfo target(1, 1, &doc.Data);
  target.AssignProperties(source);
  EXPECT_EQ(target.GetColor(rvtcOddRowsColor), kGreen);
  EXPECT_EQ(target.HeadingRowCount(), 1);
  EXPECT_EQ(target.BorderWidth, 3);
  EXPECT_EQ(target.TextColSeparator, u"\t");
  EXPECT_EQ(target.BackgroundStyle(), rvbsTiled);
  // The source hid its top border, yet the target still shows its own: this setting isn't among
  // the properties that AssignProperties copies.
  EXPECT_TRUE(target.VisibleBorders.Top);
  EXPECT_EQ(target.RowCount(), 1);
  target.SetBackgroundStyle(rvbsColor);
  // With a plain colour style there is no picture, so callers of BackgroundImage must expect null.
  EXPECT_EQ(target.BackgroundImage(), nullptr);
  EXPECT_FALSE(target.BackgroundVisible());
  String name;
  // The extra string property and the BackgroundImageFileName field are two ways to the same
  // value, so a write through one is seen through the other.
  EXPECT_TRUE(target.SetExtraStrProperty(rvespImageFileName, u"back.png"));
  EXPECT_TRUE(target.GetExtraStrProperty(rvespImageFileName, name));
  EXPECT_EQ(name, u"back.png");
  EXPECT_EQ(target.BackgroundImageFileName, u"back.png");
}

TEST(TableModel, TheTableUnitsConvertItsLengthsButNotPercentWidths)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 1);
  table->BestWidth = -50;
  table->BorderWidth = 1;
  table->Cells(0, 0)->BestWidth = 4;
  // Converting the document must reach the table item and go on into its cells: the cell width
  // goes from 4 to 60 and the border from 1 to 15. The table's -50 is a percentage and stays.
  doc.Data.ConvertToDifferentUnits(rvstuPixels, rvstuTwips, true);
  EXPECT_EQ(table->BestWidth, -50);
  EXPECT_EQ(table->BorderWidth, 15);
  EXPECT_EQ(table->CellHSpacing, 30);
  EXPECT_EQ(table->Cells(0, 0)->BestWidth, 60);
}

TEST(TableModel, TheRegistryMakesTablesOfKindMinusSixty)
{
  InitRichTextUnits();
  TTestDocument doc;
  // The caller owns the new item, so it goes straight into a unique_ptr. The cast then checks that
  // the base pointer really refers to a table.
  std::unique_ptr<TCustomRVItemInfo> item(CreateItemByStyleNo(rvsTable, &doc.Data));
  auto* table = dynamic_cast<TRVTableItemInfo*>(item.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->RowCount(), 1);
  EXPECT_EQ(table->ColCount(), 1);
}

// Tables inside cells, 64 deep, are freed with their document.
TEST(TableModel, TablesNestedSixtyFourDeepAreFreedWithTheirDocument)
{
  // The document is held by pointer so that the test can destroy it at a chosen moment, with the
  // whole nest still in place.
  auto doc = std::make_unique<TTestDocument>();
  TCustomRVData* holder = &doc->Data;
  for (int depth = 0; depth < 64; ++depth) {
    TRVTableItemInfo* table = AddTable(*holder, 1, 2);
    holder = table->Cells(0, 1);
  }
  // The cast is valid because the loop has left holder pointing at a table cell, no longer at the
  // document.
  SetText(*static_cast<TRVTableCellData*>(holder), u"deepest");
  EXPECT_EQ(holder->GetAbsoluteRootData(), &doc->Data);
  // Nothing is compared afterwards: the test passes if the teardown of all 64 levels completes.
  doc.reset();
}

}  // namespace
