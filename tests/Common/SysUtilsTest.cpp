#include <gtest/gtest.h>

#include "Common/xSysUtils.h"

using namespace qvx;

TEST(SysUtils, TrimsBlanksAndControlCharacters)
{
  EXPECT_EQ(Trim(u" \t a b\r\n"), u"a b");
  EXPECT_EQ(TrimLeft(u"  a "), u"a ");
  EXPECT_EQ(TrimRight(u"  a "), u"  a");
  EXPECT_EQ(Trim(u" \x01 "), u"");
  EXPECT_EQ(Trim(u"\u00a0x"), u"\u00a0x");  // only code units up to the blank count
}

TEST(SysUtils, ParsesDecimalIntegersStrictly)
{
  struct Case { const char16_t* text; bool ok; std::int64_t value; };
  const Case cases[] = {
    {u"0", true, 0}, {u"-12", true, -12}, {u"+7", true, 7},
    {u"9223372036854775807", true, INT64_MAX}, {u"-9223372036854775808", true, INT64_MIN},
    {u"9223372036854775808", false, 0}, {u"", false, 0}, {u"-", false, 0},
    {u"1 ", false, 0}, {u"0x10", false, 0}, {u"\uff11", false, 0},
  };
  for (const auto& c : cases) {
    std::int64_t v = 0;
    EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << std::u16string(c.text).size();
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  EXPECT_EQ(StrToIntDef(u"2147483647", 1), 2147483647);
  EXPECT_EQ(StrToIntDef(u"2147483648", 1), 1);
  EXPECT_EQ(StrToInt64Def(u"x", -1), -1);
}

TEST(SysUtils, SplitsLinesAtEveryKindOfLineBreak)
{
  EXPECT_EQ(SplitLines(u"a\r\nb\nc\rd"), (TStringList{u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(SplitLines(u"a\r\n\r\nb\r\n"), (TStringList{u"a", u"", u"b"}));
  EXPECT_TRUE(SplitLines(u"").empty());
}
