// The text element's constructor and destructor, the first of its virtuals:
// its vtable is made here, so that this file reaches the files of its
// overrides (measuring, positions, painting) and none of them needs it.
#include "html/layout/htLineBlock.h"
#include "html/layout/htTextElement.h"

namespace html {

TTextElement::TTextElement() : TElement(TWithoutStyle{})
{
  EnsureLineBlocks();
}

TTextElement::~TTextElement() = default;

// ---- node overrides ----

TBaseElementStyle* TTextElement::Style() const
{
  const TStyledHTMLNode* parent = StyledParent();
  return parent ? parent->Style() : nullptr;
}

}  // namespace html
