#pragma once
// Small writers the DrawingML shape, text, table and slide writers share.
#include "html/xml/htXMLNode.h"

namespace html {

// At most two decimals, "0" before the point.
String Decimals2(double Value);
// The first element of that tag below Root (depth first, Root excluded);
// null when none. Iterative, so deep nesting costs no stack.
const THtXMLNode* FindDescendant(const THtXMLNode& Root, StringView Tag);
// A typeface as a CSS string for a style attribute: in "'", its quotes and
// backslashes escaped, markup characters as entities.
String QuoteTypeface(StringView Typeface);
// The src attribute value of the first img element of Html; empty when none.
String FirstImageSource(StringView Html);
// The relationship target after its first "/" ("../diagrams/d.xml" gives
// "diagrams/d.xml").
String AfterFirstSlash(StringView Target);

}  // namespace html
