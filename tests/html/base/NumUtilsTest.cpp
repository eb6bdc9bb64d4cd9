/*
 * Pins down the number parsing and formatting helpers, enum keyword lookup and the 32-bit fill.
 * Most tests walk a table of text and expected value, so a new edge case is one more row. The
 * parsers differ in how they report failure: one returns 0, one an empty optional, and one raises
 * an error that quotes the text.
 */
#include <gtest/gtest.h>

#include <array>

#include "html/base/htNumUtils.h"

using namespace html;

TEST(HtNumUtils, FastStrToFloat)
{
  struct Case {
    const char16_t* text;
    double value;
  };
  // Either a point or a comma is taken as the decimal mark. Anything left over after the number,
  // even a trailing space, turns the whole result into 0, as do 1e17 and an exponent with a plus
  // sign. Fraction digits after the seventh are cut, not rounded: 1.123456789 gives 1.1234567.
  const Case cases[] = {
      {u"1.5e2", 150},  {u"3,25", 3.25}, {u"12px", 0},   {u".5", 0.5},   {u"1e17", 0},
      {u"  -2.5", -2.5}, {u"+7", 7},     {u"1e-2", 0.01}, {u"", 0},      {u"/5", 0},
      {u"1.123456789", 1.1234567},       {u"1e+2", 0},    {u"5 ", 0},    {u"-", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(FastStrToFloat(c.text), c.value) << qvx::String(c.text).size();
}

TEST(HtNumUtils, TryFastStrToFloatTellsZeroFromNoNumber)
{
  // A real zero comes back as a value, while text that is no number gives an empty optional; the
  // plain version returns 0 for both.
  EXPECT_EQ(TryFastStrToFloat(u"0"), 0.0);
  EXPECT_EQ(TryFastStrToFloat(u"-0.0"), 0.0);
  EXPECT_EQ(TryFastStrToFloat(u"2.5"), 2.5);
  for (const char16_t* text : {u"", u"-", u"1.2.3", u"--1", u"12px"})
    EXPECT_FALSE(TryFastStrToFloat(text).has_value()) << qvx::String(text).size();
}

TEST(HtNumUtils, StrToFloatSepReadsGroupsAndRaises)
{
  // The first separator is the decimal mark and the second the group mark, which is skipped: "1
  // 234,5" reads as 1234.5.
  EXPECT_DOUBLE_EQ(StrToFloatSep(u"1 234,5", u',', u' '), 1234.5);
  EXPECT_DOUBLE_EQ(StrToFloatSep(u"-0.25", u'.', u','), -0.25);
  try {
    StrToFloatSep(u"1.2.3", u'.', u',');
    FAIL();
  } catch (const qvx::EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Invalid number 1.2.3");
  }
  EXPECT_THROW(StrToFloatSep(u"", u'.', u','), qvx::EConvertError);
}

TEST(HtNumUtils, HexAndRounding)
{
  EXPECT_EQ(HexToInt(u"0x1F"), 31);
  EXPECT_EQ(HexToInt(u"FFh"), 255);
  EXPECT_EQ(HexToInt(u""), 0);
  EXPECT_EQ(HexToInt(u"ff"), 255);
  EXPECT_EQ(HexToInt(u"1?"), 15);  // a non-digit counts -1
  EXPECT_EQ(RoundHalfAway(2.5), 3);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  EXPECT_EQ(RoundHalfAway(2.4), 2);
  EXPECT_TRUE(InRangeI(3, 3, 4));
  EXPECT_FALSE(InRangeF(4.5f, 3, 4));
}

TEST(HtNumUtils, FloatToStrDecimals)
{
  EXPECT_EQ(FloatToStrDecimals(2.0, 2), u"2");
  // 2.125 is exact in binary and so a true tie; it goes to the even digit, 2.12. A zero before the
  // point is dropped, as the next rows show.
  EXPECT_EQ(FloatToStrDecimals(2.125, 2), u"2.12");
  EXPECT_EQ(FloatToStrDecimals(-0.05, 2), u"-.05");
  EXPECT_EQ(FloatToStrDecimals(0.123456789, 9), u".123456789");
  // Nine decimals are accepted above; ten raise, even for a whole number such as 1.
  EXPECT_THROW(FloatToStrDecimals(1, 10), EIntOverflow);
}

TEST(HtNumUtils, FormatFloatInvariant)
{
  struct Case {
    const char16_t* format;
    double value;
    const char16_t* text;
  };
  // Groups are parted by a space although the pattern writes a comma. Ties round away from zero,
  // so -1234.5 gives -1 235. The percent sign is only appended, without multiplying by 100. A
  // negative section receives the value without its sign, and a result that rounds to zero loses
  // its minus.
  const Case cases[] = {
      {u"0.00", 3.14159, u"3.14"},
      {u"0.#####", 2.5, u"2.5"},
      {u"0.######", 1.0 / 3, u"0.333333"},
      {u"0.#####", 7, u"7"},
      {u"#,##0.00", 1234567.891, u"1 234 567.89"},
      {u"#,##0", -1234.5, u"-1 235"},
      {u"0.00E+00", 12345.678, u"1.23E+04"},
      {u"0.0E+0", 0.00012, u"1.2E-4"},
      {u"0%", 45, u"45%"},
      {u"\"$\"#,##0.00;(\"$\"#,##0.00)", -5, u"($5.00)"},
      {u"0.0;-0.0;\"zero\"", 0, u"zero"},
      {u"#.##", 0.5, u".5"},
      {u"000", 7, u"007"},
      {u"0.00", -0.001, u"0.00"},
      {u"", 0.25, u"0.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloatInvariant(c.format, c.value), c.text) << c.value;
}

TEST(HtNumUtils, EnumKeywordsWithPrefix)
{
  // The position in the table is the enum value. The keyword is matched without the prefix,
  // ignoring case and hyphens, so "justify-all" finds taJustifyAll at 3.
  static constexpr std::array<StringView, 4> names = {u"taLeft", u"taCenter", u"taRight", u"taJustifyAll"};
  int value = -1;
  EXPECT_TRUE(TryStrToEnumPrefixed(u"ta", u"center", names, value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(TryStrToEnumPrefixed(u"ta", u"justify-all", names, value));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(TryStrToEnumPrefixed(u"ta", u"RIGHT", names, value));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(TryStrToEnumPrefixed(u"ta", u"middle", names, value));
}

TEST(NumUtils, FillDWordStoresTheValueCountTimes)
{
  std::array<std::uint32_t, 5> buffer{};
  // Filling starts at the second element and stops before the last, so the zeros at both ends
  // reveal a write outside the range.
  FillDWord(0xFF102030u, buffer.data() + 1, 3);
  EXPECT_EQ(buffer, (std::array<std::uint32_t, 5>{0, 0xFF102030u, 0xFF102030u, 0xFF102030u, 0}));
  FillDWord(7, buffer.data(), 0);
  EXPECT_EQ(buffer[0], 0u);
}
