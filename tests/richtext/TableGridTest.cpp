// Changing a table's grid: merges, inserted and deleted rows and columns,
// trimming, loading hooks, heading rows and cell positions; a property run of
// random operations keeps every place covered by exactly one cell.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "richtext/RVTable.h"
#include "support/Linearity.h"
#include "TestDocument.h"
#include "support/RichTextTables.h"

using namespace richtext;
using richtext::testing::TTestDocument;
using richtext::testing::Grid;
using richtext::testing::Sound;
using richtext::testing::Span;

namespace {

void SetText(TRVTableCellData& Cell, const String& Text)
{
  Cell.Clear();
  Cell.AddNL(Text, 0, 0);
}

String Texts(const TRVTableCellData& Cell)
{
  String out;
  for (int i = 0; i < Cell.ItemCount(); ++i) out += Cell.GetItem(i)->ItemText + u";";
  return out;
}


TEST(TableGrid, MergingNothingChangesNothingButMarksTheTable)
{
  TTestDocument doc;
  TRVTableItemInfo table(2, 2, &doc.Data);
  Span(table, 0, 0, 1, 2);
  for (auto [cols, rows] : {std::pair{1, 1}, {2, 1}, {-5, 1}}) {
    table.State = 0;
    table.MergeCells(0, 0, cols, rows, true);
    EXPECT_EQ(Grid(table), "1./11");
    EXPECT_TRUE(table.State & rvtsModified);
  }
  EXPECT_THROW(table.MergeCells(0, 0, 0, 2, true), EVuzuDedeError);
  try {
    table.MergeCells(0, 1, 2, 0, true);
  } catch (const EVuzuDedeError& e) {
    EXPECT_EQ(e.Message(), u"Parameters for cell merging are not correct");
  }
  EXPECT_THROW(table.MergeCells(2, 0, 1, 2, true), EVuzuDedeError);
}

int Beeps = 0;
void CountBeep() { ++Beeps; }

// Counts the beeps while it lives.
struct TBeepCounter {
  TBeepCounter() : Previous(SetRVBeepHandler(CountBeep)) { Beeps = 0; }
  ~TBeepCounter() { SetRVBeepHandler(Previous); }
  TRVBeepHandler Previous;
};

TEST(TableGrid, AWholeTableMergesOnlyWhenRowsAndColumnsMayBeLeftEmpty)
{
  TBeepCounter beeps;
  TTestDocument doc;
  TRVTableItemInfo table(2, 2, &doc.Data);
  EXPECT_FALSE(table.CanMergeCells(0, 0, 2, 2, false));
  EXPECT_EQ(Beeps, 0);
  table.MergeCells(0, 0, 2, 2, false);
  EXPECT_EQ(Grid(table), "11/11");
  EXPECT_EQ(Beeps, 1);
  doc.Style.SetUseSound(false);
  table.MergeCells(0, 0, 2, 2, false);
  EXPECT_EQ(Beeps, 1);
  table.MergeCells(0, 0, 2, 2, true);
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(Grid(table), "1./..");
  EXPECT_EQ(table.Cells(0, 0)->RowSpan, 2);
  EXPECT_EQ(table.Cells(0, 0)->ColSpan, 2);
  EXPECT_TRUE(Sound(table));
}

TEST(TableGrid, MergedCellsKeepTheirContentInOrderAndRectanglesMayNotCutABlock)
{
  TTestDocument doc;
  TRVTableItemInfo table(2, 3, &doc.Data);
  SetText(*table.Cells(0, 0), u"a");
  SetText(*table.Cells(0, 1), u"b");
  table.MergeCells(0, 0, 2, 1, false);
  EXPECT_EQ(Texts(*table.Cells(0, 0)), u"a;b;");
  SetText(*table.Cells(1, 0), u"c");
  table.MergeCells(1, 0, 2, 1, false);
  EXPECT_EQ(Texts(*table.Cells(1, 0)), u"c;") << "an empty cell adds nothing";
  Span(table, 0, 2, 2, 1);
  EXPECT_FALSE(table.CanMergeCells(1, 0, 3, 1, true)) << "the block of (0, 2) is only half inside";
  EXPECT_TRUE(Sound(table));
}

TEST(TableGrid, TheCombinedBestWidthPrefersPercents)
{
  TTestDocument doc;
  TRVTableItemInfo table(2, 2, &doc.Data);
  struct {
    int Widths[4];
    int Result;
  } const cases[] = {{{100, 50, 120, 0}, 150}, {{100, -30, 0, 0}, -30}, {{-20, 0, -40, 0}, -40},
                     {{INT_MAX, INT_MAX, 0, 0}, INT_MAX}, {{INT_MIN, INT_MIN, 5, 0}, INT_MIN}};
  for (const auto& c : cases) {
    for (int i = 0; i < 4; ++i) table.Cells(i / 2, i % 2)->BestWidth = c.Widths[i];
    EXPECT_EQ(table.Rows().GetMergedBestWidth(0, 0, 2, 2), c.Result) << c.Result;
  }
  for (int i = 0; i < 4; ++i) table.Cells(i / 2, i % 2)->BestWidth = i == 0 ? 100 : i == 1 ? -30 : 0;
  table.MergeCells(0, 0, 2, 1, false);
  EXPECT_EQ(table.Cells(0, 0)->BestWidth, -30);
}

TEST(TableGrid, InsertedColumnsWidenTheSpansTheyCross)
{
  TTestDocument doc;
  TRVTableItemInfo table(3, 3, &doc.Data);
  Span(table, 0, 0, 1, 3);
  table.InsertCols(1, 2, -1);
  EXPECT_EQ(Grid(table), "1..../11111/11111");
  EXPECT_EQ(table.Cells(0, 0)->ColSpan, 5);
  EXPECT_TRUE(Sound(table));
  // A model column gives its attributes and its row span, its width shared out.
  TRVTableItemInfo model(2, 2, &doc.Data);
  Span(model, 0, 1, 2, 1);
  model.Cells(0, 1)->Color = 0x0000FF;
  model.Cells(0, 1)->BestWidth = 90;
  model.Rows().DoInsertCols(2, 2, 1, true);
  EXPECT_EQ(Grid(model), "1111/1...");
  EXPECT_EQ(model.Cells(0, 1)->BestWidth, 30);
  EXPECT_EQ(model.Cells(0, 2)->Color, 0x0000FF);
  EXPECT_EQ(model.Cells(0, 3)->RowSpan, 2);
  EXPECT_TRUE(Sound(model));
}

TEST(TableGrid, InsertedRowsTakeTheModelRowsAttributesButNotItsContent)
{
  TTestDocument doc;
  TRVTableItemInfo table(2, 2, &doc.Data);
  TRVTableRow& row0 = *table.Rows().Get(0);
  row0.VAlign = rvcBottom;
  row0.KeepTogether = row0.PageBreakBefore = true;
  Span(table, 0, 0, 1, 2);
  table.Cells(0, 0)->Color = 0x00FF00;
  SetText(*table.Cells(0, 0), u"content");
  table.InsertRows(1, 1, 0);
  EXPECT_EQ(Grid(table), "1./1./11");
  const TRVTableRow& added = *table.Rows().Get(1);
  EXPECT_EQ(added.VAlign, rvcBottom);
  EXPECT_TRUE(added.KeepTogether);
  EXPECT_FALSE(added.PageBreakBefore);
  EXPECT_EQ(table.Cells(1, 0)->Color, 0x00FF00);
  EXPECT_EQ(table.Cells(1, 0)->ColSpan, 2);
  EXPECT_EQ(Texts(*table.Cells(1, 0)), u";");
  EXPECT_TRUE(Sound(table));
  // Rows inserted inside a vertical span lengthen it.
  TRVTableItemInfo tall(3, 2, &doc.Data);
  Span(tall, 1, 0, 2, 1);
  tall.InsertRows(2, 2, -1);
  EXPECT_EQ(Grid(tall), "11/11/.1/.1/.1");
  EXPECT_EQ(tall.Cells(1, 0)->RowSpan, 4);
  EXPECT_TRUE(Sound(tall));
  TRVTableItemInfo empty(0, 0, &doc.Data);
  empty.InsertRows(0, 1, -1);
  EXPECT_EQ(empty.RowCount(), 1);
  EXPECT_EQ(empty.ColCount(), 0);
  EXPECT_THROW(empty.InsertRows(3, 1, -1), EVuzuDedeError);
  EXPECT_THROW(empty.InsertCols(0, 1, 0), EVuzuDedeError);
}

TEST(TableGrid, DeletedRowsAndColumnsSplitTheSpansThatGoOn)
{
  TTestDocument doc;
  TRVTableItemInfo table(4, 2, &doc.Data);
  Span(table, 1, 0, 3, 1);
  table.Cells(1, 0)->BestHeight = 30;
  SetText(*table.Cells(1, 0), u"gone");
  table.DeleteRows(0, 2, false);
  EXPECT_EQ(Grid(table), "11/.1");
  EXPECT_EQ(table.Cells(0, 0)->RowSpan, 2);
  EXPECT_EQ(table.Cells(0, 0)->BestHeight, 20);
  EXPECT_EQ(Texts(*table.Cells(0, 0)), u";");
  EXPECT_TRUE(Sound(table));

  TRVTableItemInfo wide(1, 4, &doc.Data);
  Span(wide, 0, 1, 1, 3);
  wide.Cells(0, 1)->BestWidth = 90;
  wide.DeleteCols(0, 2, true);
  EXPECT_EQ(Grid(wide), "1.");
  EXPECT_EQ(wide.Cells(0, 0)->ColSpan, 2);
  EXPECT_EQ(wide.Cells(0, 0)->BestWidth, 60);

  // A span that starts above the deleted rows loses them.
  TRVTableItemInfo tall(3, 1, &doc.Data);
  Span(tall, 0, 0, 3, 1);
  tall.Cells(0, 0)->BestHeight = 90;
  tall.DeleteRows(1, 1, true);
  EXPECT_EQ(tall.Cells(0, 0)->RowSpan, 2);
  EXPECT_EQ(tall.Cells(0, 0)->BestHeight, 60);
}

TEST(TableGrid, DeletionChecksItsRangeBeforeChangingAnything)
{
  TTestDocument doc;
  TRVTableItemInfo two(2, 2, &doc.Data);
  try {
    two.DeleteRows(0, 3, false);
    ADD_FAILURE();
  } catch (const EVuzuDedeError& e) {
    EXPECT_EQ(e.Message(), u"Invalid row or column index");
  }
  EXPECT_EQ(two.RowCount(), 2);
  for (auto [index, count] : {std::pair{-1, 1}, {2, 1}, {0, 0}, {1, INT_MIN}}) {
    EXPECT_THROW(two.DeleteRows(index, count, false), EVuzuDedeError);
    EXPECT_THROW(two.DeleteCols(index, count, false), EVuzuDedeError);
  }
  TRVTableItemInfo three(3, 1, &doc.Data);
  three.DeleteRows(1, 1000, false);
  EXPECT_EQ(three.RowCount(), 1);
  three.DeleteCols(0, 1, false);
  EXPECT_TRUE(three.Rows().Empty());
  three.DeleteRows(0, 5, false);
  three.DeleteCols(0, 5, false);
  EXPECT_EQ(three.RowCount(), 1) << "an empty grid is left alone";
}

TEST(TableGrid, EmptyRowsAndColumnsGoAndTheirSpansShrink)
{
  TTestDocument doc;
  TRVTableItemInfo column(3, 1, &doc.Data);
  Span(column, 0, 0, 3, 1);
  SetText(*column.Cells(0, 0), u"stays");
  column.DeleteEmptyRows();
  EXPECT_EQ(Grid(column), "1");
  EXPECT_EQ(column.Cells(0, 0)->RowSpan, 1);
  EXPECT_EQ(Texts(*column.Cells(0, 0)), u"stays;");

  TRVTableItemInfo table(2, 3, &doc.Data);
  Span(table, 0, 0, 1, 2);
  Span(table, 1, 0, 1, 2);
  SetText(*table.Cells(1, 0), u"kept");
  table.DeleteEmptyCols();
  EXPECT_EQ(Grid(table), "11/11");
  EXPECT_EQ(table.Cells(0, 0)->ColSpan, 1);
  EXPECT_EQ(Texts(*table.Cells(1, 0)), u"kept;");
  EXPECT_TRUE(Sound(table));

  TRVTableItemInfo none(0, 0, &doc.Data);
  none.State = 0;
  none.DeleteEmptyRows();
  none.DeleteEmptyCols();
  EXPECT_EQ(none.RowCount(), 0);
  EXPECT_EQ(none.State, 0);
}

TEST(TableGrid, HeadingRowsAndCellPositions)
{
  TTestDocument doc;
  TRVTableItemInfo table(3, 2, &doc.Data);
  table.SetHeadingRowCount(5);
  EXPECT_TRUE(table.CanUseHeadingRowCount());
  Span(table, 1, 1, 2, 1);
  table.SetHeadingRowCount(2);
  EXPECT_FALSE(table.CanUseHeadingRowCount());
  table.SetHeadingRowCount(0);
  EXPECT_FALSE(table.CanUseHeadingRowCount());

  TRVTableCellData* cell = table.Cells(1, 0);
  int row = 0, col = 0;
  ASSERT_TRUE(table.GetCellPosition(cell, row, col));
  table.InsertRows(0, 2, -1);
  ASSERT_TRUE(table.GetCellPosition(cell, row, col));
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(cell->CachedRow, 3);
  TRVTableItemInfo other(1, 1, &doc.Data);
  EXPECT_FALSE(table.GetCellPosition(other.Cells(0, 0), row, col));
  EXPECT_EQ(row, -1);
}

TEST(TableGrid, ATableBuiltByCodePassesInsertedToItsCellsAndALoadedOneDoesNot)
{
  for (const TRVLoadFormat format : {rvlfText, rvlfRTF}) {
    TTestDocument doc;
    int toCells = 0;
    doc.Owner.OnItemAction = [&](TRVItemAction Action, TCustomRVItemInfo*, const String&, TCustomRVData* RVData) {
      toCells += Action == rviaInserted && RVData != &doc.Data;
    };
    auto* table = new TRVTableItemInfo(1, 2, &doc.Data);
    toCells = 0;  // the cells' own first items are reported as they are made
    table->BeforeLoading(format);
    String text;
    table->Inserting(&doc.Data, text, false);
    doc.Data.AddItem(text, table);
    EXPECT_TRUE(table->State & rvtsInserted);
    table->Inserted(&doc.Data, doc.Data.GetItemNo(table));
    EXPECT_EQ(toCells, format == rvlfText ? 2 : 0) << format;
    EXPECT_FALSE(table->State & rvtsJustCreated);
    table->AfterLoading(format);
  }
}

TEST(TableGrid, ColumnMeasurementsComeFromTheSingleColumnCells)
{
  TTestDocument doc;
  TRVTableItemInfo table(3, 3, &doc.Data);
  const TRVTableRows& rows = table.Rows();
  table.SetCellBestWidth(40, 0, 0);
  table.SetCellBestWidth(70, 1, 0);
  table.SetCellBestWidth(-25, 0, 1);
  table.SetCellBestWidth(-15, 2, 1);
  Span(table, 1, 1, 1, 2);
  table.SetCellBestWidth(-50, 1, 1);
  EXPECT_EQ(rows.GetColBestWidth(0), 70);
  EXPECT_EQ(rows.GetColBestWidth(1), 0) << "a percent cell makes the column's best width automatic";
  EXPECT_EQ(rows.GetColPercentWidth(1, 202), 51) << "25 % of 202 is 50.5, rounded away from zero";
  EXPECT_EQ(rows.GetColPercentWidth(0, 202), 0);
  EXPECT_EQ(rows.GetColPercentWidth(1, INT_MAX), 536870912);
  EXPECT_FALSE(rows.ColEndsPercentCell(0));
  EXPECT_TRUE(rows.ColEndsPercentCell(1));
  EXPECT_TRUE(rows.ColEndsPercentCell(2)) << "the merged percent cell of row 1 ends at the last column";
  Span(table, 0, 0, 2, 1);
  EXPECT_FALSE(rows.RowEndsCellsAt(0, 1, 1)) << "row 0 lies before the range";
  EXPECT_TRUE(rows.RowEndsCellsAt(0, 0, 1));
  EXPECT_FALSE(rows.RowEndsCellsAt(1, 0, 1)) << "row 1's cells end in row 1, past the range";
  EXPECT_TRUE(rows.RowEndsCellsAt(1, 0, 2));
  TRVStyleLength height = -1;
  bool ignore = false;
  table.SetCellBestHeight(12, 2, 0);
  table.Cells(2, 0)->IgnoreContentHeight = true;
  rows.Get(2)->GetBestHeight(height, ignore);
  EXPECT_EQ(height, 12);
  EXPECT_FALSE(ignore) << "the row's other cells do not ignore their content";
  table.SetRowVAlign(rvcBottom, 2);
  table.SetRowKeepTogether(true, 2);
  EXPECT_EQ(table.Cells(2, 2)->GetRealVAlign(), rvcBottom);
  EXPECT_TRUE(table.Cells(2, 2)->KeepTogether());
}

TEST(TableGrid, RandomMergesInsertsAndDeletesKeepTheGridSound)
{
  TTestDocument doc;
  std::mt19937 random(1207);
  const auto pick = [&](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(random); };
  for (int round = 0; round < 40; ++round) {
    TRVTableItemInfo table(pick(1, 5), pick(1, 5), &doc.Data);
    for (int step = 0; step < 100; ++step) {
      const int rows = table.RowCount(), cols = table.ColCount();
      const int op = pick(0, 6), a = pick(0, std::max(rows, cols)), b = pick(-1, 4), c = pick(-1, 4), d = pick(0, 1);
      const std::string before = Grid(table);
      try {
        switch (op) {
          case 0: table.MergeCells(a, b + 1, c, d + 1 + pick(0, 2), d); break;
          case 1: if (rows < 10) table.InsertRows(std::min(a, rows), c + 2, std::min(b, rows - 1)); break;
          case 2: if (cols < 10) table.InsertCols(std::min(a, cols), c + 2, std::min(b, cols - 1)); break;
          case 3: table.DeleteRows(a, c + 2, d); break;
          case 4: table.DeleteCols(a, c + 2, d); break;
          case 5: table.DeleteEmptyRows(); break;
          default: table.DeleteEmptyCols(); break;
        }
      } catch (const EVuzuDedeError&) {
      }
      ASSERT_TRUE(Sound(table)) << "op " << op << " (" << a << " " << b << " " << c << " " << d << ") on " << before
                                << " gave " << Grid(table);
      if (table.Rows().Empty()) break;
    }
  }
}

TEST(TableGrid, DroppingEmptyRowsIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [](int n) {
        TTestDocument doc;
        TRVTableItemInfo table(n, 1, &doc.Data);
        for (int r = 0; r < n; r += 2) Span(table, r, 0, 2, 1);
        table.DeleteEmptyRows();
        ASSERT_EQ(table.RowCount(), n / 2);
      },
      2500));
}

}  // namespace

namespace {

// The document walks a table's cells in order, each found from the last.
TEST(TableGrid, WalkingTheCellsIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [](int n) {
        TTestDocument doc;
        auto* table = new TRVTableItemInfo(n, 4, &doc.Data);
        doc.Data.AddItem(String(), table);
        int items = 0;
        doc.Data.EnumItems([&](TCustomRVData*, int, bool&) { ++items; });
        ASSERT_EQ(items, 1 + 4 * n);
      },
      2500));
}

}  // namespace
