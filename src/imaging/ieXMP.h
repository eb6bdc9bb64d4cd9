#pragma once
// The XMP packet as a store: each element becomes an entry under its name
// (prefix included), holding its text when it has neither attributes nor
// child elements, else a nested store of its attributes and child elements;
// a name met again among siblings turns the entry into a list. Attribute
// values quoted with apostrophes lose their marks, but such a value holding
// a blank is cut there (the XML reader takes only double quotes). Declared
// entities are never expanded and the nesting is capped by the XML reader
// (a deeper packet gives no entries).
#include <string_view>

#include "imaging/ieDictionary.h"

namespace imaging {

// Empty when the packet is not well enough formed to yield an element.
TIEDictionary ParseXMP(std::string_view Packet);

}  // namespace imaging
