#include <gtest/gtest.h>

#include "html/fonts/htSymbolFonts.h"

using namespace html;

TEST(SymbolFonts, TablesByFont)
{
  struct Case {
    TSymbolFont font;
    std::uint8_t code;
    char32_t expected;
  };
  const Case cases[] = {
      {TSymbolFont::Symbol, 0x61, 0x03B1},     {TSymbolFont::Symbol, 0xB7, 0x2022},
      {TSymbolFont::Wingdings, 0x6C, 0x25CF},  {TSymbolFont::Wingdings, 0x4A, 0x263A},
      {TSymbolFont::Wingdings, 0xFC, 0x2714},  {TSymbolFont::Wingdings, 0x43, 0x1F44D},
      {TSymbolFont::Wingdings2, 0x52, 0x2611}, {TSymbolFont::Webdings, 0x61, 0x2714},
      // codes no table holds keep their private-use form
      {TSymbolFont::Wingdings, 0x01, 0xF001},  {TSymbolFont::Wingdings3, 0x70, 0xF070},
      {TSymbolFont::None, 0x41, 0xF041},       {TSymbolFont::Symbol, 0x7F, 0xF07F},
  };
  for (const Case& c : cases) EXPECT_EQ(SymbolCodeToUnicode(c.font, c.code), c.expected) << int(c.code);
}

TEST(SymbolFonts, ByName)
{
  EXPECT_EQ(SymbolFontByName(u"wingdings"), TSymbolFont::Wingdings);
  EXPECT_EQ(SymbolFontByName(u"Wingdings 2"), TSymbolFont::Wingdings2);
  EXPECT_EQ(SymbolFontByName(u"SYMBOL"), TSymbolFont::Symbol);
  EXPECT_EQ(SymbolFontByName(u"Arial"), TSymbolFont::None);
}
