#include <gtest/gtest.h>

#include "html/fonts/htSymbolFonts.h"
#include "import/base/htWordHelpers.h"

namespace {

using namespace html;

TEST(WordHelpers, TwipsToPixels)
{
  const std::pair<std::int32_t, std::int64_t> cases[] = {{1440, 96}, {22, 1}, {7, 0}, {-15, -1}, {8, 1}, {-8, -1}};
  for (const auto& [twips, px] : cases) EXPECT_EQ(TwipsToPixels(twips), px) << twips;
  EXPECT_DOUBLE_EQ(TwipsToPixelsFloat(22), 22 / 15.0);
}

TEST(WordHelpers, SymbolCharacters)
{
  const std::pair<char16_t, char16_t> cases[] = {
      {0xF061, 0x03B1}, {0x0061, 0x03B1}, {0xF0B7, 0x2022}, {0x00A0, 0x00A0}, {0xF0A0, 0x20AC}, {u'A', 0x0391},
      // Bare codes that differ from their private-use form.
      {0xF066, 0x03C6}, {0xF06A, 0x03D5}, {0x0066, 0x03C6}, {0xF027, 0x220B}, {0x0027, 0x220D}, {0x00F0, 0x20AC}, {0xF0F0, 0xF0F0},
      {0x00F3, 0x00F3}, {0xF0F3, 0x2320},
      // Codes that keep their own character, and those outside the table.
      {0xF020, 0x0020}, {0x0030, 0x0030}, {0xF07C, 0x007C}, {0x007C, 0x007C}, {0xF090, 0xF090}, {0xF0FF, 0xF0FF},
      {0x0021, 0x0021}, {0x0410, 0x0410},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(static_cast<int>(SymbolCharToUnicode(in)), static_cast<int>(out)) << std::hex << static_cast<int>(in);
  EXPECT_EQ(SymbolCharToUnicode(String(u"ab\uF0B7")), u"\u03B1\u03B2\u2022");
}

TEST(WordHelpers, SymbolFontTable)
{
  EXPECT_EQ(SymbolFontToUnicode(0x61), 0x03B1);
  EXPECT_EQ(SymbolFontToUnicode(0xB7), 0x2022);
  EXPECT_EQ(SymbolFontToUnicode(0x20), 0x0020);
  for (const std::uint8_t code : {0x00, 0x1F, 0x7F, 0x90, 0xF0, 0xFF}) EXPECT_EQ(SymbolFontToUnicode(code), 0xF000 + code);
}

TEST(WordHelpers, CodePageText)
{
  EXPECT_EQ(CodePageToString("\xC0\xC1", 1251), u"\u0410\u0411");
  EXPECT_EQ(CodePageToString("x\xC0\xC1y", 1251, 1, 2), u"\u0410\u0411");
  EXPECT_EQ(CodePageToString("ab", 1252, 1, 100), u"b");
  EXPECT_EQ(CodePageToString("ab", 1252, 5), u"");
  EXPECT_EQ(CodePageToString("", 1252), u"");
}

TEST(WordHelpers, ListStyles)
{
  const std::pair<int, const char16_t*> cases[] = {
      {0, u"decimal"}, {57, u"decimal"}, {1, u"upper-roman"}, {2, u"lower-roman"}, {61, u"upper-alpha"},
      {60, u"lower-alpha"}, {23, u"disc"}, {255, u"none"}, {-1, u"none"},
  };
  for (const auto& [format, style] : cases) EXPECT_EQ(ListStyleType(format), style) << format;
}

}  // namespace
