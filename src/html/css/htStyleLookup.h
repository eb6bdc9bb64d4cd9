#pragma once
// Inherited lookups without walking the whole tree. While a scope is open
// (a document computing its styles, laying out or painting), a lookup of the
// nearest style that declares a property keeps the answer for every style it
// passed, so that the next lookup below stops there: a lookup costs O(1)
// amortised however deep the element lies. Without a scope every lookup walks.
#include <cstddef>
#include <cstdint>

#include "html/css/htCSSProperties.h"

namespace html {

class TBaseElementStyle;

// Where a style's kept answers are: the generation of answers that marked it
// and its place among them.
struct TStyleLookupMark {
  std::uint64_t Generation = 0;
  std::uint32_t Index = 0;
};

// The style of the style's parent element; nil at the root and without element.
const TBaseElementStyle* ParentStyleOf(const TBaseElementStyle& style);

// The nearest of style and its ancestors' that declares id or alt (or, with
// orTransitions, has started transitions); nil when none.
const TBaseElementStyle* NearestHolder(const TBaseElementStyle& style, TCSSProperty id, TCSSProperty alt,
                                       bool orTransitions);
inline const TBaseElementStyle* NearestHolder(const TBaseElementStyle& style, TCSSProperty id)
{
  return NearestHolder(style, id, id, false);
}

// To be called when a style's declared properties, transitions or element
// changed, and before it dies: the kept answers that read it are dropped.
void StyleLookupsChanged(const TBaseElementStyle& style);

// How many times this thread's kept answers took new memory.
std::size_t StyleLookupAllocations();

// Keeps the answers of NearestHolder on this thread while it lives; scopes
// nest, and the outermost drops the answers when it ends.
class TStyleLookupScope {
public:
  TStyleLookupScope();
  ~TStyleLookupScope();
  TStyleLookupScope(const TStyleLookupScope&) = delete;
  TStyleLookupScope& operator=(const TStyleLookupScope&) = delete;
};

}  // namespace html
