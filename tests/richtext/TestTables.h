#pragma once
// Tables as the rich-text table tests build them.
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

}  // namespace richtext::testing
