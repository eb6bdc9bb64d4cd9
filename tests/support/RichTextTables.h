#pragma once
// Tables as the rich-text table tests build them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/RVTable.h"

namespace richtext::testing {

// A table of the given size appended to the document (which owns it).
inline TRVTableItemInfo* AddTable(TCustomRVData& Doc, int Rows, int Cols)
{
  auto* table = new TRVTableItemInfo(Rows, Cols, &Doc);
  Doc.AddItem(String(), table);
  return table;
}

// Cell (Row, Col) spans RowSpan x ColSpan; the places it covers become null.
inline void Span(TRVTableItemInfo& Table, int Row, int Col, int RowSpan, int ColSpan)
{
  for (int r = Row; r < Row + RowSpan; ++r)
    for (int c = Col; c < Col + ColSpan; ++c)
      if (r != Row || c != Col) Table.Rows().Get(r)->Put(c, nullptr);
  Table.Cells(Row, Col)->RowSpan = RowSpan;
  Table.Cells(Row, Col)->ColSpan = ColSpan;
}

// "1" for a cell, "." for a covered place, row by row.
inline std::string Grid(const TRVTableItemInfo& Table)
{
  std::string out;
  for (int r = 0; r < Table.RowCount(); ++r) {
    if (r) out += '/';
    for (int c = 0; c < Table.Rows().Get(r)->Count(); ++c) out += Table.Cells(r, c) ? '1' : '.';
  }
  return out;
}

// Every place covered by exactly one cell, every block inside the grid, rows of one length.
inline ::testing::AssertionResult Sound(const TRVTableItemInfo& Table)
{
  const int rows = Table.RowCount(), cols = Table.ColCount();
  std::vector<int> cover(static_cast<std::size_t>(rows * cols));
  for (int r = 0; r < rows; ++r) {
    if (Table.Rows().Get(r)->Count() != cols) return ::testing::AssertionFailure() << "row " << r << " is short";
    for (int c = 0; c < cols; ++c)
      if (const TRVTableCellData* cell = Table.Cells(r, c)) {
        if (cell->RowSpan < 1 || cell->ColSpan < 1 || r + cell->RowSpan > rows || c + cell->ColSpan > cols)
          return ::testing::AssertionFailure() << "block of " << r << "," << c << " leaves the grid";
        for (int i = r; i < r + cell->RowSpan; ++i)
          for (int k = c; k < c + cell->ColSpan; ++k) ++cover[static_cast<std::size_t>(i * cols + k)];
      }
  }
  for (std::size_t i = 0; i < cover.size(); ++i)
    if (cover[i] != 1) return ::testing::AssertionFailure() << "place " << i << " covered " << cover[i] << " times";
  return ::testing::AssertionSuccess();
}

}  // namespace richtext::testing
