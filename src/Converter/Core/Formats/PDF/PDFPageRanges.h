#pragma once
// Page range lists such as "1-3,5" or "2-" (to the last page).
#include <optional>
#include <vector>

#include "Common/xTypes.h"

namespace qvx {

// The pages the list names, in its order, each between 1 and pageCount; none
// when an item is not a number, is out of range or runs backwards ("9-2"), or
// when the list names more than kMaxRangePages pages.
constexpr int kMaxRangePages = 100000;
std::optional<std::vector<int>> ParsePageRanges(StringView list, int pageCount);

}  // namespace qvx
