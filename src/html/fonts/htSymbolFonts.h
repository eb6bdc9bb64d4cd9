#pragma once
// The symbol fonts' codes as Unicode characters: the one table that the
// document importers and the RTF reader turn Symbol-font text with.
#include <cstdint>
#include <string_view>

namespace html {

// The character the Symbol font shows for an 8-bit code; a code without one
// comes back as its private-use form U+F000 + code.
char16_t SymbolFontToUnicode(std::uint8_t Code);

// The symbol fonts with a table here.
enum class TSymbolFont { None, Symbol, Wingdings, Wingdings2, Wingdings3, Webdings };

// The symbol font a face name names (compared without regard to case), None for others.
TSymbolFont SymbolFontByName(std::u16string_view Name);

// The character a symbol font shows for an 8-bit code: Symbol through its
// glyph names, Wingdings, Wingdings 2 and 3 and Webdings after the
// correspondences the Unicode standard published when it took these symbols
// in (7.0). A code without a character and any code of None come back as
// U+F000 + code.
char32_t SymbolCodeToUnicode(TSymbolFont Font, std::uint8_t Code);

}  // namespace html
