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
      // Symbol through the glyph list: Greek, operators, the sans-serif marks
      // and the bracket pieces the list leaves in corporate use
      {TSymbolFont::Symbol, 0x61, 0x03B1},      {TSymbolFont::Symbol, 0xB7, 0x2022},
      {TSymbolFont::Symbol, 0xD7, 0x22C5},      {TSymbolFont::Symbol, 0xE2, 0x00AE},
      {TSymbolFont::Symbol, 0xE6, 0x239B},      {TSymbolFont::Symbol, 0xBD, 0x23D0},
      // Greek glyph names are Greek letters, not the signs the glyph list gives
      {TSymbolFont::Symbol, 0x44, 0x0394},      {TSymbolFont::Symbol, 0x57, 0x03A9},
      {TSymbolFont::Symbol, 0x6D, 0x03BC},
      {TSymbolFont::Wingdings, 0x6C, 0x25CF},   {TSymbolFont::Wingdings, 0x4A, 0x263A},
      {TSymbolFont::Wingdings, 0xFC, 0x2713},   {TSymbolFont::Wingdings, 0x43, 0x1F44D},
      {TSymbolFont::Wingdings, 0xFE, 0x1F5F9},  {TSymbolFont::Wingdings, 0x21, 0x1F589},
      {TSymbolFont::Wingdings2, 0x52, 0x2611},  {TSymbolFont::Wingdings2, 0x54, 0x2612},
      {TSymbolFont::Wingdings2, 0x50, 0x1F5F8}, {TSymbolFont::Wingdings2, 0x4F, 0x1F5F4},
      {TSymbolFont::Wingdings2, 0xA3, 0x25A1},  {TSymbolFont::Wingdings3, 0x21, 0x2B60},
      {TSymbolFont::Wingdings3, 0xF0, 0x1F897}, {TSymbolFont::Webdings, 0x61, 0x2714},
      {TSymbolFont::Webdings, 0x6E, 0x2B24},    {TSymbolFont::Webdings, 0x72, 0x1F5D9},
      // codes without a character keep their private-use form
      {TSymbolFont::Wingdings, 0x01, 0xF001},   {TSymbolFont::Wingdings, 0xFF, 0xF0FF},
      {TSymbolFont::Wingdings3, 0x7F, 0xF07F},  {TSymbolFont::Wingdings3, 0xF1, 0xF0F1},
      {TSymbolFont::None, 0x41, 0xF041},        {TSymbolFont::Symbol, 0x7F, 0xF07F},
      {TSymbolFont::Symbol, 0x80, 0xF080},      {TSymbolFont::Symbol, 0x60, 0xF060},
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
