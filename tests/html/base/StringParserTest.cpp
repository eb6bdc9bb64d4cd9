/*
 * Drives the text parser through its readers for words, parameters, lines, word-break pieces,
 * integers and floating-point numbers, then checks the character class helpers. Each reader moves
 * a shared position forward, so consecutive expectations on one parser depend on what the previous
 * call consumed. Reads are lenient by default; setting RaiseException makes malformed numbers
 * raise instead.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Common/xUnicode.h"
#include "html/base/htStringParser.h"

using namespace html;

TEST(StringParser, EmptyTextIsSafe)
{
  // A parser without text must still answer each call: the current character is 0, skipping does
  // not move, and readers return 0 or an empty string.
  TStringParser p;
  EXPECT_TRUE(p.Empty());
  EXPECT_EQ(p.Current(), 0);
  EXPECT_EQ(p.Next(), 0);
  p.Skip(5);
  EXPECT_EQ(p.Offset(), 0u);
  EXPECT_EQ(p.ReadInt(), 0);
  EXPECT_EQ(p.ReadWord(), u"");
}

TEST(StringParser, SkipStopsAtBothEnds)
{
  TStringParser p(u"abc");
  p.Skip(10);
  EXPECT_TRUE(p.Empty());
  p.Skip(-10);
  EXPECT_TRUE(p.First());
  EXPECT_EQ(p.CharPos(u'c'), 2u);
  EXPECT_EQ(p.CharPos(u'x'), String::npos);
}

TEST(StringParser, WordsParametersAndLines)
{
  TStringParser p(u"  rgb(1, 2 ,x) tail");
  // The word ends at the parenthesis. Each ReadParam then drops blanks before a value but keeps
  // those after it, hence "2 " with its space. Once the closing parenthesis has been consumed the
  // next call returns false, and the tail starts right behind it.
  EXPECT_EQ(p.ReadWord(), u"rgb");
  String v;
  ASSERT_TRUE(p.ReadParam(v));
  EXPECT_EQ(v, u"1");
  ASSERT_TRUE(p.ReadParam(v));
  EXPECT_EQ(v, u"2 ");
  ASSERT_TRUE(p.ReadParam(v));
  EXPECT_EQ(v, u"x");
  EXPECT_FALSE(p.ReadParam(v));
  EXPECT_EQ(p.Tail(), u" tail");

  TStringParser lines(u"one\r\ntwo\nthree");
  // A carriage return and line feed together count as one line end, so no empty line appears
  // between "one" and "two".
  EXPECT_EQ(lines.ReadLn(), u"one");
  EXPECT_EQ(lines.ReadLn(), u"two");
  EXPECT_EQ(lines.Line(), 2);
  EXPECT_EQ(lines.ReadLn(), u"three");
  EXPECT_TRUE(lines.Empty());
}

TEST(StringParser, ReadtoCharKeepsLeadingSeparatorsAndTrims)
{
  TStringParser p(u";;a b  ;c");
  // Separators at the very start belong to the text; only one after other content ends it. The
  // flag decides whether that separator is consumed, leaving the position on c here and on the
  // semicolon in the next case.
  EXPECT_EQ(p.ReadtoChar(u';', true), u";;a b");
  EXPECT_EQ(p.Current(), u'c');
  TStringParser q(u"ab;c");
  EXPECT_EQ(q.ReadtoChar(u';', false), u"ab");
  EXPECT_EQ(q.Current(), u';');
  TStringParser r(u"  key: value");
  EXPECT_EQ(r.ReadtoChars(u":"), u"key");
}

TEST(StringParser, StartsWithFoldsTheText)
{
  TStringParser p(u"DOCTYPE html");
  // Only the parsed text is folded to lower case, so the argument must already be lower case to
  // match.
  EXPECT_TRUE(p.StartsWith(u"doctype"));
  EXPECT_FALSE(p.StartsWith(u"DOCTYPE"));
}

TEST(StringParser, WordBreakPieces)
{
  TStringParser p(u"good-bye world");
  // The break falls before the hyphen or space, which then opens the next piece; joining the
  // pieces restores the text.
  EXPECT_EQ(p.ReadtoWordBreak(), u"good");
  EXPECT_EQ(p.ReadtoWordBreak(), u"-bye");
  EXPECT_EQ(p.ReadtoWordBreak(), u" world");
  // A CJK unit followed by closing punctuation keeps it.
  TStringParser cjk(u"ab\u4E00\u3002cd\u4E8C");
  EXPECT_EQ(cjk.ReadtoWordBreak(), u"ab\u4E00\u3002cd");
  EXPECT_EQ(cjk.ReadtoWordBreak(), u"\u4E8C");
}

TEST(StringParser, IntegerReaders)
{
  TStringParser p(u" 12, -7 ,+3 x");
  // Blanks and commas before a number are skipped, which lets repeated calls walk through a list.
  EXPECT_EQ(p.ReadInt(), 12);
  EXPECT_EQ(p.ReadInt(), -7);
  EXPECT_EQ(p.ReadInt(), 3);
  // Digits stop once the value passes 214,748,363; the rest stays unread.
  TStringParser big(u"99999999999");
  // Eight nines make 99,999,999, still under the bound, so a ninth digit is taken; after that the
  // value is past it and two digits remain.
  EXPECT_EQ(big.ReadInt(), 999999999);
  EXPECT_EQ(big.Tail(), u"99");
  TStringParser one(u"42");
  EXPECT_EQ(one.ReadInt1(), 4);
  TStringParser hex(u"1aF,");
  EXPECT_EQ(hex.ReadHex(), 0x1AF);
  TStringParser bin(u" -101");
  // The sign applies to binary digits too: 101 is 5, so the result is -5.
  EXPECT_EQ(bin.ReadBin(), -5);
}

TEST(StringParser, NumberReaders)
{
  struct TCase {
    const char16_t* Text;
    double Num;
    double NumEx;
  } const cases[] = {
      {u"1.5", 1.5, 1.5},
      {u"-0.25", -0.25, -0.25},
      {u"1.5e3", 1.5, 1500},
      {u"1e400", 1, 1},            // exponent ignored
      {u"0.123456789", 0.1234567, 0.1234567},  // seven fraction digits count
      {u", 7", 7, 7},
  };
  // Each row is read by two fresh parsers, since the first read would leave nothing for the
  // second. ReadNum stops short of the exponent, while ReadNumEx applies it: 1.5e3 gives 1.5 and
  // 1500.
  for (const TCase& c : cases) {
    TStringParser a(c.Text);
    EXPECT_DOUBLE_EQ(a.ReadNum(), c.Num) << qvx::StringToUtf8(c.Text);
    TStringParser b(c.Text);
    EXPECT_DOUBLE_EQ(b.ReadNumEx(), c.NumEx);
  }
}

TEST(StringParser, StrictNumbersRaise)
{
  // Strict mode refuses empty text, a sign without digits, a leading zero before another digit,
  // and a point with no digit after it.
  for (const char16_t* text : {u"", u"-x", u"01", u"1."}) {
    TStringParser p(text);
    p.RaiseException = true;
    EXPECT_THROW(p.ReadNumEx(), qvx::EConvertError) << qvx::StringToUtf8(text);
  }
  TStringParser sign(u"+");
  sign.RaiseException = true;
  EXPECT_THROW(sign.ReadInt(), qvx::EConvertError);
  TStringParser ok(u"1e40");
  ok.RaiseException = true;
  EXPECT_DOUBLE_EQ(ok.ReadNumEx(), 1e40);
}

TEST(StringParser, IntOrFloat)
{
  std::int64_t i = 0;
  double f = 0;
  TStringParser a(u"-9223372036854775808");
  // The result tells which output was filled: true for the integer, false for the float. The
  // lowest 64-bit value still fits, while 2^63 below is one too large and arrives as a float.
  ASSERT_TRUE(a.ReadIntOrFloat(i, f));
  EXPECT_EQ(i, std::numeric_limits<std::int64_t>::min());
  TStringParser b(u"9223372036854775808");
  ASSERT_FALSE(b.ReadIntOrFloat(i, f));
  EXPECT_DOUBLE_EQ(f, 9223372036854775808.0);
  TStringParser c(u"1..2");
  ASSERT_TRUE(c.ReadIntOrFloat(i, f));
  EXPECT_EQ(i, 1);
  // A point not followed by a digit is no part of the number, so both points stay unread.
  EXPECT_EQ(c.Tail(), u"..2");
  TStringParser d(u"2.5E2");
  ASSERT_FALSE(d.ReadIntOrFloat(i, f));
  EXPECT_DOUBLE_EQ(f, 250);
}

TEST(StringParser, CharacterClasses)
{
  EXPECT_TRUE(HasCJKIdeographs(u"ab\u4E2D"));
  // U+3042 is a hiragana letter; kana do not count as ideographs.
  EXPECT_FALSE(HasCJKIdeographs(u"ab\u3042"));
  EXPECT_EQ(GetCharBidi(u'7'), bdWeakLRT);
  EXPECT_EQ(GetCharBidi(u'q'), bdLTR);
  EXPECT_EQ(GetCharBidi(u'.'), bdNeutral);
  EXPECT_EQ(GetCharBidi(u'\u05D0'), bdRTL);
  EXPECT_EQ(GetCharBidi(u'\uFE70'), bdRTL);
  EXPECT_EQ(GetCharBidi(u'\u2014'), bdNeutral);
  EXPECT_EQ(GetCharBidi(u'\u00E9'), bdLTR);
  EXPECT_TRUE(IsArabicMark(u'\u064B'));
  EXPECT_FALSE(IsArabicMark(u'\u0654'));
}
