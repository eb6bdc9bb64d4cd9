#include "richtext/RichTextUnits.h"

#include "richtext/RVItem.h"

namespace richtext {

void InitRichTextUnits() { SetTextItemClass(&RVCreateItem<TRVTextItemInfo>); }

}  // namespace richtext
