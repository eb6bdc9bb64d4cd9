#pragma once
// A message that declares its own charset may name Arial, Verdana or
// Helvetica for text those fonts cannot show; its style rules offer the
// Unicode family as the next choice, so an installed named font still wins.
#include "Common/xTypes.h"

namespace qvx {

// The HTML with "Arial Unicode MS" added behind the first Arial, Verdana or
// Helvetica (letters in any case, quoted or not) of every font-family list of
// its style sheets and style attributes, unless the list names it already.
// Text, comments and all other markup stay as they were, unit for unit.
// Linear in the length of the HTML.
String AddUnicodeFontFamily(StringView Html);

}  // namespace qvx
