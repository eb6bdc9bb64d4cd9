// The table item's destructor, its first out-of-line virtual member: the
// class's vtable is emitted here, and it names overrides of the model
// (RVTable), the grid operations (RVTableGrid) and the writers (RVTableSave).
// Kept apart so that those files use one another one way only.
#include "richtext/RVTable.h"

namespace richtext {

TRVTableItemInfo::~TRVTableItemInfo() = default;

}  // namespace richtext
