#pragma once
// The table cell (td, th): where its grid column starts and how many columns
// it spans. The table's grid, layout and painting build on these.
#include <cstdint>

#include "html/layout/htElement.h"

namespace html {

class TTableCell : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TTableCell>; }

  std::uint16_t Col = 0;      // grid column where the cell starts
  std::uint16_t ColSpan = 1;  // 1 .. 1024
};

}  // namespace html
