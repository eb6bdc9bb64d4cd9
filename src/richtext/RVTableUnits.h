#pragma once
// What the table's RTF and DOCX writers share: the layout they write from and
// their lengths in twips, sums of lengths taken in 64 bits and clamped to the
// 32-bit numbers both formats hold.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "richtext/RVTable.h"

namespace richtext {

inline std::string TableNum(std::int64_t v) { return std::to_string(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// Lays the table out when it never was, or changed since: documents keep no
// laid-out width here, so it takes the default width of 600 pixels. False for
// a table with no rows, no columns or no style sheet to write with.
bool LayOutTableForSaving(TRVTableItemInfo& Table);

// The style sheet's lengths and the laid-out pixels of one table in twips.
class TTableTwips {
public:
  explicit TTableTwips(const TRVTableItemInfo& Table)
    : Style(*Table.Rows().MainRVData()->GetRVStyle()), Ppi(std::max(1, Table.Rows().MainRVData()->GetPixelsPerInch()))
  {
  }
  std::int64_t Tw(std::int64_t v) const
  {
    return Style.GetAsTwips(static_cast<TRVStyleLength>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)));
  }
  std::int64_t PixelsToTwips(std::int64_t v) const { return RVMulDiv(v, 1440, Ppi); }

  const TRVStyle& Style;
  int Ppi;
};

}  // namespace richtext
