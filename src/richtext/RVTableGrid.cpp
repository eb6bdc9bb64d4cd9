// Changing a table's grid: merging cells, inserting and deleting rows and
// columns, dropping the rows and columns in which no cell starts, and the
// best-width measurements of the layout. Every operation keeps each place
// covered by exactly one cell; spans and sizes compute in 64 bits.
#include <algorithm>
#include <cmath>
#include <limits>

#include "richtext/RVTable.h"

namespace richtext {

namespace {

void CheckIndex(bool Valid)
{
  if (!Valid) throw EVuzuDedeError(u"Invalid row or column index");
}

// Saturates instead of wrapping: spans and sizes are summed or multiplied in 64 bits and come back
// through here, so an extreme sum stays at the int limit rather than changing its sign.
int Clamp32(std::int64_t Value)
{
  return static_cast<int>(
      std::clamp<std::int64_t>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Value x Numerator / Denominator, truncated toward zero (a percent stays negative).
int Scaled(int Value, int Numerator, int Denominator)
{
  if (Denominator == 0) return Value;
  // The product of two ints fits in 64 bits, so the division can come last: 100 x 3 / 4 = 75, and
  // -50 x 1 / 3 = -16.
  return Clamp32(std::int64_t{Value} * Numerator / Denominator);
}

// Rows or columns seen as one axis: "along" the rows (columns) being removed,
// "across" the other way.
struct TRowAxis {
  static int AcrossCount(const TRVTableRows& Rows) { return Rows.Count() ? Rows.Get(0)->Count() : 0; }
  static TRVTableCellData* Main(const TRVTableRows& Rows, int Along, int Across, int& MAlong, int& MAcross)
  {
    return Rows.GetMainCell(Along, Across, MAlong, MAcross);
  }
  static int& Span(TRVTableCellData& Cell) { return Cell.RowSpan; }
  static TRVStyleLength& Best(TRVTableCellData& Cell) { return Cell.BestHeight; }
  static void Put(TRVTableRows& Rows, int Along, int Across, std::unique_ptr<TRVTableCellData> Cell)
  {
    Rows.Get(Along)->Put(Across, std::move(Cell));
  }
};

// Same interface as TRowAxis with the two directions swapped: Along is a column here, so
// GetMainCell gets its indexes and its out parameters in exchanged order. SplitAndShorten can then
// be written once for both.
struct TColAxis {
  static int AcrossCount(const TRVTableRows& Rows) { return Rows.Count(); }
  static TRVTableCellData* Main(const TRVTableRows& Rows, int Along, int Across, int& MAlong, int& MAcross)
  {
    return Rows.GetMainCell(Across, Along, MAcross, MAlong);
  }
  static int& Span(TRVTableCellData& Cell) { return Cell.ColSpan; }
  static TRVStyleLength& Best(TRVTableCellData& Cell) { return Cell.BestWidth; }
  static void Put(TRVTableRows& Rows, int Along, int Across, std::unique_ptr<TRVTableCellData> Cell)
  {
    Rows.Get(Across)->Put(Along, std::move(Cell));
  }
};

// The first rows of a merge that its top-left cell already covers across the
// whole width: they hold no other cell, so a block grown by rows visits only
// the new ones (a long vertical merge costs its rows, not their square).
int RowsCoveredByTopLeft(const TRVTableCellData& TopLeft, int ColSpan, int RowSpan)
{
  // A top-left cell of another width gives 0, as other cells may then stand beside it. For a
  // one-column merge of 10 rows grown to 11 the result is 10, so just the last row is left to
  // visit.
  return TopLeft.ColSpan == ColSpan ? std::min(TopLeft.RowSpan, RowSpan) : 0;
}

}  // namespace

// ---------------------------------------------------------------- merging

bool TRVTableRows::NormaliseMerge(int TopRow, int LeftCol, int& ColSpan, int& RowSpan) const
{
  CheckIndex(TopRow >= 0 && TopRow < Count() && LeftCol >= 0 && LeftCol < Get(TopRow)->Count());
  // Spans that run past the table are cut to its edge, not rejected, and the caller sees the cut
  // values through the references. In a table of 5 rows, TopRow 3 with RowSpan 4 becomes RowSpan
  // 2.
  if (std::int64_t{TopRow} + RowSpan > Count()) RowSpan = Count() - TopRow;
  if (std::int64_t{LeftCol} + ColSpan > Get(TopRow)->Count()) ColSpan = Get(TopRow)->Count() - LeftCol;
  // The order of the two tests matters: when both spans are 1 or less there is quietly nothing to
  // merge, while a span of 0 or less beside a larger one throws.
  if (RowSpan <= 1 && ColSpan <= 1) return false;
  if (RowSpan <= 0 || ColSpan <= 0) throw EVuzuDedeError(u"Parameters for cell merging are not correct");
  const TRVTableCellData* cell = Get(TopRow)->Get(LeftCol);
  return cell && (cell->RowSpan < RowSpan || cell->ColSpan < ColSpan);
}

bool TRVTableRows::CanMergeCells(int TopRow, int LeftCol, int ColSpan, int RowSpan, bool AllowMergeRC) const
{
  if (!NormaliseMerge(TopRow, LeftCol, ColSpan, RowSpan)) return false;
  const TRVTableCellData* topLeft = Get(TopRow)->Get(LeftCol);
  bool other = false;
  for (int r = TopRow + RowsCoveredByTopLeft(*topLeft, ColSpan, RowSpan); r < TopRow + RowSpan; ++r)
    for (int c = LeftCol; c < LeftCol + ColSpan; ++c) {
      int mr = 0, mc = 0;
      const TRVTableCellData* cell = GetMainCell(r, c, mr, mc);
      // Each cell met must lie wholly inside the block; one that starts outside or sticks out past
      // the edge would be cut in two by the merge.
      if (mr < TopRow || mc < LeftCol || std::int64_t{mr} + cell->RowSpan > std::int64_t{TopRow} + RowSpan ||
          std::int64_t{mc} + cell->ColSpan > std::int64_t{LeftCol} + ColSpan)
        return false;
      other = other || cell != topLeft;
    }
  if (AllowMergeRC || !other) return other;
  // Every column and row after the first must keep a cell that starts in it.
  const auto rowHasCellOutside = [&](int Row) {
    const TRVTableRow* row = Get(Row);
    for (int c = 0; c < row->Count(); ++c)
      if ((c < LeftCol || c >= LeftCol + ColSpan) && row->Get(c)) return true;
    return false;
  };
  const auto colHasCellOutside = [&](int Col) {
    for (int r = 0; r < Count(); ++r)
      if ((r < TopRow || r >= TopRow + RowSpan) && Col < Get(r)->Count() && Get(r)->Get(Col)) return true;
    return false;
  };
  // Merging the top row of a plain 2 x 2 table passes, since a cell of the lower row still starts
  // in column 1; merging the whole table fails, as column 1 would have none.
  for (int c = LeftCol + 1; c < LeftCol + ColSpan; ++c)
    if (!colHasCellOutside(c)) return false;
  for (int r = TopRow + 1; r < TopRow + RowSpan; ++r)
    if (!rowHasCellOutside(r)) return false;
  return true;
}

bool TRVTableRows::MergeCells(int TopRow, int LeftCol, int ColSpan, int RowSpan, bool AllowMergeRC,
                              bool ChangeBestWidth)
{
  Touch();
  if (!NormaliseMerge(TopRow, LeftCol, ColSpan, RowSpan)) return false;
  if (!CanMergeCells(TopRow, LeftCol, ColSpan, RowSpan, AllowMergeRC)) {
    if (FMainRVData) FMainRVData->Beep();
    return false;
  }
  TRVTableCellData* merged = Get(TopRow)->Get(LeftCol);
  // Measured first, because the widths come from cells that the loop below removes.
  // GetMergedBestWidth takes the row count before the column count, the reverse of this method's
  // order.
  if (ChangeBestWidth) merged->BestWidth = GetMergedBestWidth(TopRow, LeftCol, RowSpan, ColSpan);
  for (int r = TopRow + RowsCoveredByTopLeft(*merged, ColSpan, RowSpan); r < TopRow + RowSpan; ++r)
    for (int c = LeftCol; c < LeftCol + ColSpan; ++c) {
      TRVTableCellData* cell = Get(r)->Get(c);
      if (!cell || cell == merged) continue;
      // The contents must be drained before the Put that drops the cell. Walking by rows and then
      // by columns takes the cells in reading order.
      if (cell->HasData(false)) merged->DrainFrom(cell);
      Get(r)->Put(c, nullptr);
    }
  merged->RowSpan = RowSpan;
  merged->ColSpan = ColSpan;
  return true;
}

TRVStyleLength TRVTableRows::GetMergedBestWidth(int TopRow, int LeftCol, int RowCount, int ColCount) const
{
  std::int64_t result = 0;
  for (int r = TopRow; r < TopRow + RowCount && r < Count(); ++r) {
    std::int64_t sum = 0;
    const TRVTableRow* row = Get(r);
    for (int c = LeftCol; c < LeftCol + ColCount && c < row->Count(); ++c) {
      const TRVTableCellData* cell = row->Get(c);
      if (!cell || cell->BestWidth == 0) continue;
      if (cell->BestWidth > 0) {
        if (sum >= 0) sum += cell->BestWidth;
      } else {
        // A percentage discards the lengths before it, and lengths after it are ignored: 100, -30,
        // 50 gives -30 for the row.
        sum = (sum > 0 ? 0 : sum) + cell->BestWidth;
      }
    }
    // A row with a percentage beats rows with lengths, and among percentages the larger share
    // wins: 120, -40, -60 gives -60.
    if (result >= 0 ? (sum < 0 || sum > result) : sum < result) result = sum;
  }
  return Clamp32(result);
}

// ---------------------------------------------------------------- inserting

void TRVTableRows::DoInsertCols(int Index, int Count, int CopyIndex, bool DivideSize)
{
  Touch();
  const int cols = TRowAxis::AcrossCount(*this), rows = this->Count();
  CheckIndex(Index >= 0 && Index <= cols && CopyIndex >= -1 && CopyIndex < cols && Count >= 0);
  if (Count == 0) return;
  std::vector<bool> marked(static_cast<std::size_t>(rows));
  if (Index < cols)
    for (int r = rows - 1; r >= 0;) {
      int mr = 0, mc = 0;
      TRVTableCellData* cell = GetMainCell(r, Index, mr, mc);
      // The cell starts left of the insertion point and goes on past it, so it grows over the new
      // columns, and its rows are marked to receive empty places instead of cells. This happens
      // before any row is shifted, while the positions from GetMainCell still hold.
      if (mc < Index) {
        cell->ColSpan = Clamp32(std::int64_t{cell->ColSpan} + Count);
        for (int k = mr; k < std::min<std::int64_t>(std::int64_t{mr} + cell->RowSpan, rows); ++k)
          marked[static_cast<std::size_t>(k)] = true;
      }
      r = mr - 1;
    }
  const auto insertNulls = [&](int Row) {
    auto& places = Get(Row)->FItems;
    std::vector<std::unique_ptr<TRVItemFormattedData>> nulls(static_cast<std::size_t>(Count));
    places.insert(places.begin() + Index, std::make_move_iterator(nulls.begin()), std::make_move_iterator(nulls.end()));
  };
  for (int r = 0; r < rows; ++r) {
    if (marked[static_cast<std::size_t>(r)]) {
      insertNulls(r);
      continue;
    }
    // The template is the cell of this row over the model column.
    TRVTableCellData* model = nullptr;
    if (CopyIndex >= 0) {
      const TRVTableRow* row = Get(r);
      int c = CopyIndex;
      while (c > 0 && !row->Get(c)) --c;
      TRVTableCellData* cell = row->Get(c);
      // A cell found to the left is the model just if it reaches CopyIndex; otherwise that place
      // is covered from a row above, and the new cells get no attributes copied.
      if (cell && std::int64_t{c} + cell->ColSpan > CopyIndex) model = cell;
    }
    // The model shares its width with the new columns: 300 over a span of 2 becomes 300 x 2 / 3 =
    // 200 when one column is added. The new cells are then assigned from the reduced value, with
    // the model's span passed as the divisor.
    if (model && DivideSize)
      model->BestWidth = Scaled(model->BestWidth, model->ColSpan, Clamp32(std::int64_t{Count} + model->ColSpan));
    TRVTableRow* row = Get(r);
    const int span = model ? std::clamp(model->RowSpan, 1, rows - r) : 1;
    for (int k = 0; k < Count; ++k) {
      TRVTableCellData* cell = row->Insert(Index + k);
      if (!model) continue;
      cell->AssignAttributesFrom(*model, true, model->ColSpan, 1);
      cell->RowSpan = span;
    }
    // New cells as tall as the model cover the following rows, which therefore get empty places
    // and are stepped over in the outer loop through ++r.
    for (int skip = 1; skip < span; ++skip) insertNulls(++r);
  }
}

void TRVTableRows::DoInsertRows(int Index, int Count, int CopyIndex, bool DivideSize)
{
  Touch();
  const int rows = this->Count(), cols = TRowAxis::AcrossCount(*this);
  CheckIndex(Index >= 0 && Index <= rows && CopyIndex >= -1 && CopyIndex < rows && Count >= 0);
  if (Count == 0) return;
  std::vector<bool> marked(static_cast<std::size_t>(cols));
  if (Index < rows)
    for (int c = cols - 1; c >= 0;) {
      int mr = 0, mc = 0;
      TRVTableCellData* cell = GetMainCell(Index, c, mr, mc);
      if (mr < Index) {
        cell->RowSpan = Clamp32(std::int64_t{cell->RowSpan} + Count);
        for (int k = mc; k < std::min<std::int64_t>(std::int64_t{mc} + cell->ColSpan, cols); ++k)
          marked[static_cast<std::size_t>(k)] = true;
      }
      c = mc - 1;
    }
  // The new rows push the model row down, so its index is corrected before they are inserted: with
  // Index 1, Count 2 and CopyIndex 1 the model is then in row 3.
  if (CopyIndex >= Index) CopyIndex += Count;
  for (int k = 0; k < Count; ++k) Insert(Index + k, cols);
  if (CopyIndex >= 0)
    for (int k = 0; k < Count; ++k) {
      Get(Index + k)->VAlign = Get(CopyIndex)->VAlign;
      Get(Index + k)->KeepTogether = Get(CopyIndex)->KeepTogether;
    }
  for (int c = 0; c < cols;) {
    if (marked[static_cast<std::size_t>(c)]) {
      // Insert has put cells in the new rows; under a cell that crosses the insertion line they
      // are removed, or a place would have two owners.
      for (int k = 0; k < Count; ++k) Get(Index + k)->Put(c, nullptr);
      ++c;
      continue;
    }
    // The template starts in this column and covers the model row.
    TRVTableCellData* model = nullptr;
    if (CopyIndex >= 0) {
      int r = CopyIndex;
      while (r > 0 && !Get(r)->Get(c)) --r;
      TRVTableCellData* cell = Get(r)->Get(c);
      if (cell && std::int64_t{r} + cell->RowSpan > CopyIndex) model = cell;
    }
    if (!model) {
      ++c;
      continue;
    }
    // Heights divide as widths do in DoInsertCols: 90 with a span of 1 and two new rows leaves 30,
    // and the new cells are assigned from that.
    if (DivideSize)
      model->BestHeight = Scaled(model->BestHeight, model->RowSpan, Clamp32(std::int64_t{Count} + model->RowSpan));
    const int span = std::clamp(model->ColSpan, 1, cols - c);
    for (int k = 0; k < Count; ++k) {
      TRVTableRow* row = Get(Index + k);
      TRVTableCellData* cell = row->Get(c);
      cell->AssignAttributesFrom(*model, true, 1, model->RowSpan);
      cell->ColSpan = span;
      for (int s = 1; s < span; ++s) row->Put(c + s, nullptr);
    }
    c += span;
  }
}

// ---------------------------------------------------------------- deleting

// Steps shared by row and column deletion: cells that start inside the block
// and go on past it are split at its end; cells that start before it lose the
// rows (columns) inside it.
template <class TAxis>
void TRVTableRows::SplitAndShorten(int Index, int Count, bool DivideSize)
{
  // The callers have already cut Count so that the last line lies in the table. Nothing is removed
  // here: they erase the rows or columns afterwards.
  const int last = Index + Count - 1, after = Index + Count, across = TAxis::AcrossCount(*this);
  for (int a = across - 1; a >= 0;) {
    int mAlong = 0, mAcross = 0;
    TRVTableCellData* cell = TAxis::Main(*this, last, a, mAlong, mAcross);
    const int oldSpan = TAxis::Span(*cell);
    // First pass, over the last line of the block. When rows 2 and 3 go and a cell covers rows 3
    // to 6, after is 4 and newSpan is 3 + 4 - 4 = 3; the old cell keeps a span of 1 inside the
    // block and is erased with it.
    if (mAlong >= Index && std::int64_t{mAlong} + oldSpan - 1 > last) {
      auto lower = std::make_unique<TRVTableCellData>(nullptr);
      lower->AssignAttributesFrom(*cell, true, 1, 1);
      lower->RowSpan = cell->RowSpan;
      lower->ColSpan = cell->ColSpan;
      const int newSpan = Clamp32(std::int64_t{mAlong} + oldSpan - after);
      TAxis::Span(*lower) = newSpan;
      const TRVStyleLength best = TAxis::Best(*cell);
      // The surviving part takes its share of the size whatever DivideSize says: 100 with 3 of 4
      // rows left gives 75. best is read beforehand because the next line may change the old
      // cell's value.
      TAxis::Best(*lower) = Scaled(best, newSpan, oldSpan);
      if (DivideSize) TAxis::Best(*cell) = Scaled(best, oldSpan - newSpan, oldSpan);
      TAxis::Span(*cell) = oldSpan - newSpan;
      TAxis::Put(*this, after, mAcross, std::move(lower));
    }
    a = mAcross - 1;
  }
  for (int a = across - 1; a >= 0;) {
    int mAlong = 0, mAcross = 0;
    TRVTableCellData* cell = TAxis::Main(*this, Index, a, mAlong, mAcross);
    if (mAlong < Index) {
      const int oldSpan = TAxis::Span(*cell);
      // Second pass: a cell that reaches past the block loses Count, and one that ends inside it
      // keeps what lies before Index. When rows 2 and 3 go, a cell in row 1 with a span of 5 gets
      // 3, and one with a span of 2 gets 1.
      const int newSpan = std::int64_t{mAlong} + oldSpan - 1 > last ? oldSpan - Count : Index - mAlong;
      if (DivideSize) TAxis::Best(*cell) = Scaled(TAxis::Best(*cell), newSpan, oldSpan);
      TAxis::Span(*cell) = newSpan;
    }
    a = mAcross - 1;
  }
}

void TRVTableRows::DoDeleteRows(int Index, int Count, bool DivideSize)
{
  Touch();
  const int rows = this->Count();
  // A Count that is too large is cut to the table's end when Index is above 0, but throws from
  // Index 0. The cut must come before SplitAndShorten, which looks up the block's last row.
  CheckIndex(Index >= 0 && Index < rows && Count > 0 && (Index > 0 || Count <= rows));
  Count = std::min(Count, rows - Index);
  SplitAndShorten<TRowAxis>(Index, Count, DivideSize);
  FRows.erase(FRows.begin() + Index, FRows.begin() + Index + Count);
}

void TRVTableRows::DoDeleteCols(int Index, int Count, bool DivideSize)
{
  Touch();
  const int cols = TRowAxis::AcrossCount(*this);
  CheckIndex(Index >= 0 && Index < cols && Count > 0 && (Index > 0 || Count <= cols));
  Count = std::min(Count, cols - Index);
  SplitAndShorten<TColAxis>(Index, Count, DivideSize);
  for (auto& row : FRows) {
    auto& places = row->FItems;
    const int end = std::min<int>(Index + Count, static_cast<int>(places.size()));
    if (Index < end) places.erase(places.begin() + Index, places.begin() + end);
  }
}

int TRVTableRows::DeleteEmptyRows()
{
  Touch();
  if (Empty()) return 0;
  const int rows = Count();
  // before[i]: empty rows among rows 0 .. i-1.
  std::vector<int> before(static_cast<std::size_t>(rows) + 1);
  for (int r = 0; r < rows; ++r) {
    const auto& places = Get(r)->FItems;
    const bool empty = std::none_of(places.begin(), places.end(), [](const auto& p) { return p != nullptr; });
    before[static_cast<std::size_t>(r) + 1] = before[static_cast<std::size_t>(r)] + empty;
  }
  const int removed = before.back();
  if (removed == 0) return 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < Get(r)->Count(); ++c)
      if (TRVTableCellData* cell = Get(r)->Get(c)) {
        const int end = Clamp32(std::min<std::int64_t>(std::int64_t{r} + cell->RowSpan, rows));
        // Subtracts the vanishing rows inside the span. With rows 1 and 2 of 4 empty, before is 0,
        // 0, 1, 2, 2, and a cell in row 0 with a span of 4 gets 4 - (2 - 0) = 2. This has to
        // precede the erase, as before is indexed by the old row numbers.
        cell->RowSpan = std::max(1, cell->RowSpan - (before[static_cast<std::size_t>(end)] - before[static_cast<std::size_t>(r)]));
      }
  int r = 0;
  // The counter is kept outside and captured by reference, because the algorithm may copy its
  // predicate and the copies must share one count of old row numbers.
  std::erase_if(FRows, [&](const std::unique_ptr<TRVTableRow>&) {
    const bool empty = before[static_cast<std::size_t>(r) + 1] != before[static_cast<std::size_t>(r)];
    ++r;
    return empty;
  });
  return removed;
}

int TRVTableRows::DeleteEmptyCols()
{
  Touch();
  if (Empty()) return 0;
  int cols = 0;
  for (const auto& row : FRows) cols = std::max(cols, row->Count());
  std::vector<bool> used(static_cast<std::size_t>(cols));
  for (const auto& row : FRows)
    for (int c = 0; c < row->Count(); ++c) used[static_cast<std::size_t>(c)] = used[static_cast<std::size_t>(c)] || row->Get(c);
  // before[i]: empty columns among columns 0 .. i-1.
  std::vector<int> before(static_cast<std::size_t>(cols) + 1);
  for (int c = 0; c < cols; ++c)
    before[static_cast<std::size_t>(c) + 1] = before[static_cast<std::size_t>(c)] + !used[static_cast<std::size_t>(c)];
  const int removed = before.back();
  if (removed == 0) return 0;
  for (const auto& row : FRows) {
    for (int c = 0; c < row->Count(); ++c)
      if (TRVTableCellData* cell = row->Get(c)) {
        const int end = Clamp32(std::min<std::int64_t>(std::int64_t{c} + cell->ColSpan, cols));
        cell->ColSpan = std::max(1, cell->ColSpan - (before[static_cast<std::size_t>(end)] - before[static_cast<std::size_t>(c)]));
      }
    int c = 0;
    std::erase_if(row->FItems, [&](const auto&) { return !used[static_cast<std::size_t>(c++)]; });
  }
  return removed;
}

// ---------------------------------------------------------------- measurements

TRVStyleLength TRVTableRows::GetColBestWidth(int Col) const
{
  TRVStyleLength best = 0;
  for (const auto& row : FRows) {
    const TRVTableCellData* cell = Col < row->Count() ? row->Get(Col) : nullptr;
    if (!cell || cell->ColSpan != 1) continue;
    // One percentage cell makes the column's fixed width 0, and GetColPercentWidth measures such
    // cells instead. Cells over several columns are passed over, as their width belongs to no
    // single column.
    if (cell->BestWidth < 0) return 0;
    best = std::max(best, cell->BestWidth);
  }
  return best;
}

int TRVTableRows::GetColPercentWidth(int Col, int TableWidth) const
{
  int best = 0;
  for (const auto& row : FRows) {
    const TRVTableCellData* cell = Col < row->Count() ? row->Get(Col) : nullptr;
    if (!cell || cell->ColSpan != 1 || cell->BestWidth >= 0) continue;
    const double width = std::round(-static_cast<double>(cell->BestWidth) * TableWidth / 100.0);
    // For a BestWidth of -25 and a TableWidth of 400 the width is 100. The clamp works on the
    // double, since converting an out-of-range double to an integer is undefined.
    best = std::max(best, Clamp32(static_cast<std::int64_t>(std::clamp(width, -9e18, 9e18))));
  }
  return best;
}

bool TRVTableRows::ColEndsPercentCell(int Col) const
{
  // A percent cell (alone in its column or merged) whose block ends at this column.
  for (int r = 0; r < Count(); ++r) {
    const TRVTableRow* row = Get(r);
    if (Col < 0 || Col >= row->Count()) continue;
    int mr = 0, mc = 0;
    const TRVTableCellData* main = GetMainCell(r, Col, mr, mc);
    if (main->BestWidth >= 0) continue;
    // The block ends at the table's edge or where a new cell starts. An empty place to the right
    // needs the lookup below: it may belong to the same cell or to one from a row above.
    if (Col + 1 == row->Count() || row->Get(Col + 1)) return true;
    int nr = 0, nc = 0;
    if (GetMainCell(r, Col + 1, nr, nc) != main) return true;
  }
  return false;
}

// With FirstRow 2 and Count 3 the range ends at row 4: a cell in row 3 with a span of 2 ends there
// and counts, while one with a span of 3 does not.
bool TRVTableRows::RowEndsCellsAt(int Row, int FirstRow, int Count) const
{
  if (Row < FirstRow) return false;
  const TRVTableRow* row = Get(Row);
  for (int c = 0; c < row->Count(); ++c)
    if (const TRVTableCellData* cell = row->Get(c))
      if (std::int64_t{Row} + cell->RowSpan - 1 <= std::int64_t{FirstRow} + Count - 1) return true;
  return false;
}

// ---------------------------------------------------------------- the table's operations

bool TRVTableItemInfo::CanMergeCells(int TopRow, int LeftCol, int ColSpan, int RowSpan, bool AllowMergeRC) const
{
  return FRows->CanMergeCells(TopRow, LeftCol, ColSpan, RowSpan, AllowMergeRC);
}

void TRVTableItemInfo::MergeCells(int TopRow, int LeftCol, int ColSpan, int RowSpan, bool AllowMergeRC)
{
  FRows->MergeCells(TopRow, LeftCol, ColSpan, RowSpan, AllowMergeRC, true);
  Changed();
}

void TRVTableItemInfo::InsertRows(int Index, int Count, int CopyIndex, bool)
{
  // Tested here as well as in DoInsertRows, which calls Touch before its own test, so a bad index
  // throws before that. A CopyIndex of -1 means no model row, and the false passed on leaves the
  // model's height undivided.
  CheckIndex(Index >= 0 && Index <= RowCount() && CopyIndex >= -1 && CopyIndex < RowCount());
  FRows->DoInsertRows(Index, Count, CopyIndex, false);
  Changed();
}

void TRVTableItemInfo::InsertCols(int Index, int Count, int CopyIndex, bool)
{
  CheckIndex(Index >= 0 && Index <= ColCount() && CopyIndex >= -1 && CopyIndex < ColCount());
  FRows->DoInsertCols(Index, Count, CopyIndex, false);
  Changed();
}

void TRVTableItemInfo::DeleteRows(int Index, int Count, bool DecreaseHeight, bool)
{
  // An empty table has no valid index, so without this test DoDeleteRows would throw instead of
  // doing nothing.
  if (FRows->Empty()) return;
  FRows->DoDeleteRows(Index, Count, DecreaseHeight);
  Changed();
}

void TRVTableItemInfo::DeleteCols(int Index, int Count, bool DecreaseWidth, bool)
{
  if (FRows->Empty()) return;
  FRows->DoDeleteCols(Index, Count, DecreaseWidth);
  Changed();
}

void TRVTableItemInfo::DeleteEmptyRows()
{
  if (FRows->DeleteEmptyRows() > 0) Changed();
}

void TRVTableItemInfo::DeleteEmptyCols()
{
  if (FRows->DeleteEmptyCols() > 0) Changed();
}

void TRVTableItemInfo::SetCellBestWidth(TRVStyleLength Value, int Row, int Col)
{
  Cells(Row, Col)->BestWidth = Value;
  Changed();
}

void TRVTableItemInfo::SetCellBestHeight(TRVStyleLength Value, int Row, int Col)
{
  Cells(Row, Col)->BestHeight = Value;
  Changed();
}

void TRVTableItemInfo::SetRowVAlign(TRVCellVAlign Value, int Row) { FRows->Get(Row)->VAlign = Value; }

void TRVTableItemInfo::SetRowKeepTogether(bool Value, int Row) { FRows->Get(Row)->KeepTogether = Value; }

void TRVTableItemInfo::AssignCellAttributes(int Row, int Col, const TRVTableCellData& Source, bool IncludeSize,
                                            int DivColSpan, int DivRowSpan)
{
  Cells(Row, Col)->AssignAttributesFrom(Source, IncludeSize, DivColSpan, DivRowSpan);
  Changed();
}

// ---------------------------------------------------------------- loading and insertion

void TRVTableItemInfo::BeforeLoading(TRVLoadFormat FileFormat)
{
  // For these three formats the flag survives, and Inserted can later announce the cells' items.
  // Clearing it for the others makes Inserted return early, so their items are not announced
  // there.
  if (FileFormat != rvlfText && FileFormat != rvlfMarkdown && FileFormat != rvlfURL) State &= ~rvtsJustCreated;
}

void TRVTableItemInfo::AfterLoadingEx(TRVLoadFormat FileFormat, int FirstRow, int Count)
{
  // The sum is taken in 64 bits and cut to the table, so a very large Count cannot overflow; a
  // negative FirstRow starts at row 0.
  const int end = Clamp32(std::min<std::int64_t>(std::int64_t{FirstRow} + Count, RowCount()));
  for (int r = std::max(FirstRow, 0); r < end; ++r) {
    const TRVTableRow* row = FRows->Get(r);
    for (int c = 0; c < row->Count(); ++c)
      if (TRVTableCellData* cell = row->Get(c))
        for (int i = 0; i < cell->ItemCount(); ++i) {
          cell->DoOnAddSpecialItem(i);
          cell->GetItem(i)->AfterLoading(FileFormat);
        }
  }
}

void TRVTableItemInfo::Inserting(TCustomRVData* ARVData, String& AText, bool Safe)
{
  // A null ARVData takes the table out of its document: the rows get a null main document and the
  // inserted flag is cleared.
  FRows->SetMainRVData(ARVData);
  if (ARVData)
    State |= rvtsInserted;
  else
    State &= ~rvtsInserted;
  // No document here belongs to an editor.
  State &= ~rvtsEditMode;
  for (int r = 0; r < RowCount(); ++r) {
    TRVTableRow* row = FRows->Get(r);
    for (int c = 0; c < row->Count(); ++c)
      if (TRVTableCellData* cell = row->Get(c)) {
        // A cell's document must hold at least one item, so an empty one gets an empty text before
        // its own Inserting runs.
        if (cell->ItemCount() == 0) cell->AddNLW(String(), 0, 0);
        cell->SetOwnerRow(row);
        cell->TCustomRVData::Inserting(cell, Safe);
      }
  }
  TRVFullLineItemInfo::Inserting(ARVData, AText, Safe);
}

void TRVTableItemInfo::Inserted(TCustomRVData* ARVData, int ItemNo)
{
  TRVFullLineItemInfo::Inserted(ARVData, ItemNo);
  if (!(State & rvtsJustCreated)) return;
  if (ARVData && !(ARVData->GetFlags() & rvflRoot)) {
    std::unique_ptr<TRVStoreSubRVData> location;
    // Returns with rvtsJustCreated still set, so that a later call, when the parent can be found,
    // still makes the announcements.
    if (ARVData->GetParentInfo(location) < 0) return;
  }
  try {
    for (int r = 0; r < RowCount(); ++r) {
      const TRVTableRow* row = FRows->Get(r);
      for (int c = 0; c < row->Count(); ++c)
        if (TRVTableCellData* cell = row->Get(c))
          for (int i = 0; i < cell->ItemCount(); ++i) {
            cell->DoOnAddSpecialItem(i);
            cell->GetItem(i)->Inserted(cell, i);
          }
    }
  } catch (...) {
    // An exception must not leave the flag on, or the next Inserted would announce again the items
    // already handled.
    State &= ~rvtsJustCreated;
    throw;
  }
  State &= ~rvtsJustCreated;
}

}  // namespace richtext
