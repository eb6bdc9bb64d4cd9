/*
 * Raises the list errors declared in the header and computes how far a full id list grows.
 */
#include "html/base/htLists.h"

namespace html {

void RaiseListIndexError(std::int64_t index)
{
  throw EStringListError(u"SListIndexError", index);
}

void RaiseSortedListError()
{
  throw EStringListError(u"SSortedListError");
}

void RaiseDuplicateError()
{
  throw EStringListError(u"SDuplicateString");
}

// From 0 the capacities run 4, 8, 12, 28, 44, 60, 76, 95.
int IDListGrowth(int capacity)
{
  if (capacity <= 8) return capacity + 4;
  if (capacity <= 64) return capacity + 16;
  return capacity + capacity / 4;
}

}  // namespace html
