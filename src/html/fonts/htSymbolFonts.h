#pragma once
// The symbol fonts' codes as Unicode characters: the one table that the
// document importers and the RTF reader turn Symbol-font text with.
#include <cstdint>

namespace html {

// The character the Symbol font shows for an 8-bit code; a code the table
// does not hold comes back as its private-use form U+F000 + code.
char16_t SymbolFontToUnicode(std::uint8_t Code);

}  // namespace html
