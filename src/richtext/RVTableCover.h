#pragma once
// Which main cell covers each place of a table's grid, for the table's layout
// and writers: one pass over the places instead of a walk per place.
#include <cstdint>
#include <vector>

#include "richtext/RVTable.h"

namespace richtext {

// For every place the main cell covering it and where that cell starts; built
// in one pass from the left and upper neighbours.
struct TCover {
  const TRVTableCellData* Cell = nullptr;
  int Row = 0, Col = 0;
};

class TCoverMap {
public:
  explicit TCoverMap(const TRVTableItemInfo& Table) : FCols(Table.ColCount())
  {
    const int rows = Table.RowCount();
    FPlaces.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(FCols));
    for (int r = 0; r < rows; ++r) {
      const TRVTableRow* row = Table.Rows().Get(r);
      for (int c = 0; c < FCols; ++c) {
        TCover& place = At(r, c);
        if (c < static_cast<int>(row->Count()) && row->Get(c)) {
          place = {row->Get(c), r, c};
          continue;
        }
        if (c > 0 && Covers(At(r, c - 1), r, c)) place = At(r, c - 1);
        else if (r > 0 && Covers(At(r - 1, c), r, c)) place = At(r - 1, c);
      }
    }
  }
  TCover& At(int r, int c)
  {
    return FPlaces[static_cast<std::size_t>(r) * static_cast<std::size_t>(FCols) + static_cast<std::size_t>(c)];
  }

private:
  static bool Covers(const TCover& p, int r, int c)
  {
    return p.Cell && std::int64_t{p.Row} + p.Cell->RowSpan > r && std::int64_t{p.Col} + p.Cell->ColSpan > c;
  }
  int FCols;
  std::vector<TCover> FPlaces;
};

}  // namespace richtext
