#include "richtext/RichTextUnits.h"

#include "richtext/RVItem.h"

// Generated from res/richtext by cmake/Resources.cmake.
namespace qvx {
void RegisterRichTextResources();
}

namespace richtext {

void InitRichTextUnits()
{
  qvx::RegisterRichTextResources();
  SetTextItemClass(&RVCreateItem<TRVTextItemInfo>);
}

}  // namespace richtext
