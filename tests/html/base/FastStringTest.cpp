/*
 * Tests the string builders TFastString, of 16-bit units, and TFastRawString, of bytes. Text is
 * kept in a chain of chunks whose size is given to the constructor, and one append goes whole into
 * one chunk. The tests pick tiny sizes so that searching, trimming, prepending and grabbing must
 * cross chunk borders. The last test ties growth to a work budget.
 */
#include <gtest/gtest.h>

#include "Common/xWorkBudget.h"
#include "html/base/htFastString.h"

using namespace html;

TEST(FastString, FixedPointForm)
{
  struct Case {
    double value;
    int digits;
    bool zero;
    const char16_t* text;
  };
  // Trailing zeros are dropped and ties go to the even digit: 2.5 with no digits gives 2, 1.5 also
  // gives 2, and 1.05 with one digit gives 1. A value that rounds to zero loses its minus sign.
  // With -1 the text has eight decimals, and 1e300 is held at the largest 64-bit integer.
  const Case cases[] = {
      {2.5, 2, true, u"2.5"},      {0.05, 2, true, u"0.05"},   {0.05, 2, false, u".05"},
      {7.0, 3, true, u"7"},        {-0.5, 0, true, u"0"},      {-1.25, 1, true, u"-1.2"},
      {2.96, 1, true, u"3"},       {1.5, 0, true, u"2"},       {2.5, 0, true, u"2"},
      {-0.05, 2, false, u"-.05"},  {123.456, 2, true, u"123.46"}, {1.05, 1, true, u"1"},
      {-0.05, 1, true, u"0"},      {1.5, 12, true, u"1.5"},    {0.123456789, -1, true, u"0.12345679"},
      {1e300, 2, true, u"9223372036854775807"},
  };
  for (const Case& c : cases) {
    TFastString s(16);
    s.Add(c.value, c.digits, c.zero);
    EXPECT_EQ(s.ToString(), c.text) << c.value << " digits " << c.digits;
  }
}

TEST(FastString, IntegerForm)
{
  TFastString s(4);
  // INT32_MIN has no positive counterpart in 32 bits, so its digits cannot come from a plain
  // 32-bit negation.
  s.Add(-7).AddChar(u' ').Add(100).AddChar(u' ').Add(0).AddChar(u' ').Add(INT32_MIN);
  EXPECT_EQ(s.ToString(), u"-7 100 0 -2147483648");
  TFastRawString r(4);
  r.AddInt(1234567).AddInt(-42);
  EXPECT_EQ(r.ToString(), "1234567-42");
}

TEST(FastString, OneAppendNeverSplitsAcrossChunks)
{
  TFastString big(65535);
  // An append longer than the chunk size still has to be stored whole.
  big.Add(String(100000, u'x'));
  EXPECT_EQ(big.TotalLength(), 100000u);

  TFastString s(5);
  s.Add(u"abc");  // two units left in the chunk
  s.Add(u"def");  // goes wholly into a new chunk
  s.Add2Char(u'g', u'h');
  s.AddSpaces(2);
  EXPECT_EQ(s.ToString(), u"abcdefgh  ");
  EXPECT_EQ(s.TotalLength(), 10u);
  EXPECT_EQ(s.ToStringFrom(3), u"defgh  ");
  EXPECT_EQ(s.ToStringFrom(0), s.ToString());
  EXPECT_EQ(s.ToStringFrom(99), u"");
}

TEST(FastString, SearchesAcrossChunks)
{
  TFastString s(3);
  // In chunks of three a second pair does not fit, so these four pairs take four chunks.
  s.Add(u"ab").Add(u"cd").Add(u"ef").Add(u"gh");
  EXPECT_TRUE(s.StartsWith(u"abcde"));
  EXPECT_FALSE(s.StartsWith(u"abd"));
  // The empty string is not a prefix, yet it is a suffix of text that is not empty.
  EXPECT_FALSE(s.StartsWith(u""));
  EXPECT_TRUE(s.EndsWith(u"fgh"));
  EXPECT_TRUE(s.EndsWith(u""));
  EXPECT_FALSE(s.EndsWith(u"abcdefghi"));
  EXPECT_EQ(s.PosOf(u"cdefg"), 2u);  // spans three chunks
  EXPECT_EQ(s.PosOf(u"x"), String::npos);
  EXPECT_EQ(s.LastChar(), u'h');

  TFastString empty(8);
  EXPECT_FALSE(empty.StartsWith(u"a"));
  EXPECT_FALSE(empty.EndsWith(u""));
  EXPECT_EQ(empty.LastChar(), 0);
  TFastString one(8);
  one.AddChar(u'z');
  EXPECT_TRUE(one.EndsWith(u""));
}

TEST(FastString, DeleteAndTrimWorkAcrossChunks)
{
  TFastString s(4);
  s.Add(u"abcd").Add(u"ef");
  s.DeletefromEnd(1);
  EXPECT_EQ(s.ToString(), u"abcde");
  // The tail holds just e, so the other two units come from the chunk before it.
  s.DeletefromEnd(3);  // more than the tail holds
  EXPECT_EQ(s.ToString(), u"ab");
  s.DeletefromEnd(10);
  EXPECT_EQ(s.ToString(), u"");

  TFastString t(4);
  t.Add(u"ab \t").Add(u"\r\n ");
  t.TrimTrailingBlanks();
  EXPECT_EQ(t.ToString(), u"ab");
  TFastString u(4);
  u.Add(u"a\t  ").Add(u"  ");
  // Stops at the tab, which TrimTrailingBlanks above would have removed too.
  u.TrimTrailingSpaces();
  EXPECT_EQ(u.ToString(), u"a\t");
  EXPECT_EQ(u.LastChar(), u'\t');
}

TEST(FastString, PrependGrabAndClear)
{
  TFastString s(4);
  s.Add(u"world");
  s.Prepend(u"hello ");
  // Prepending must not move the append position: this character still belongs at the end.
  s.AddChar(u'!');
  EXPECT_EQ(s.ToString(), u"hello world!");
  EXPECT_TRUE(s.StartsWith(u"hello w"));

  TFastString light(100);
  light.Add(u"xy");
  s.Grab(light);  // one lightly filled chunk: copied
  EXPECT_EQ(light.ToString(), u"xy");

  TFastString heavy(2);
  heavy.Add(u"12").Add(u"34").Add(u"5");
  s.Grab(heavy);  // several chunks: taken over
  EXPECT_EQ(heavy.TotalLength(), 0u);
  s.Add(u"6");
  EXPECT_EQ(s.ToString(), u"hello world!xy123456");
  // A builder that was emptied by Grab can be filled again.
  heavy.Add(u"again");
  EXPECT_EQ(heavy.ToString(), u"again");

  s.ClearandLeaveSpace();
  EXPECT_EQ(s.TotalLength(), 0u);
  s.Add(u"re");
  EXPECT_EQ(s.ToString(), u"re");
  s.Clear();
  EXPECT_EQ(s.ToString(), u"");
}

TEST(FastString, LastCharFollowsTheChainThroughEmptiedAndMovedChunks)
{
  TFastString s(2);
  s.Add(u"ab").Add(u"cd");
  EXPECT_EQ(s.LastChar(), u'd');
  s.DeletefromEnd(2);  // empties the tail chunk
  EXPECT_EQ(s.LastChar(), u'b');
  s.Prepend(u"x");
  EXPECT_EQ(s.LastChar(), u'b');
  TFastString other(2);
  other.Add(u"12").Add(u"3");
  // Leaves an empty chunk at the end, so after Grab the last character has to be found in an
  // earlier chunk.
  other.DeletefromEnd(1);
  s.Grab(other);  // takes over a chain whose tail is empty
  EXPECT_EQ(s.LastChar(), u'2');
  s.AddChar(u'z');
  EXPECT_EQ(s.LastChar(), u'z');
  EXPECT_EQ(s.ToString(), u"xab12z");

  // A long chain of one-unit chunks is freed without deep recursion.
  TFastString many(1);
  for (int i = 0; i < 200000; ++i) many.AddChar(u'a');
  EXPECT_EQ(many.LastChar(), u'a');
}

TEST(FastString, SavesToBufferAndStream)
{
  TFastString s(2);
  s.Add(u"a\u00E9").AddChar(u'z');
  char16_t buffer[3];
  // The buffer has room for exactly three units, so no terminator may be written.
  s.SavetoBuffer(buffer);
  EXPECT_EQ(String(buffer, 3), u"a\u00E9z");
  qvx::TMemoryStream stream;
  s.SavetoStream(stream);
  // Units are written as two bytes, low byte first, without a byte order mark. The length 6 is
  // explicit because of the zero bytes.
  EXPECT_EQ(stream.Data(), std::string("a\0\xE9\0z\0", 6));
}

TEST(FastRawString, AppendsUtf8)
{
  TFastRawString r(4);
  // The two lone surrogates arrive in separate calls and are not joined; both become U+FFFD, bytes
  // EF BF BD.
  r.AddUTF8(u"\u00E9").AddUTF8(u"\U0001F600").AddUTF8(u"a\xD800").AddUTF8(String(1, u'\xDC00') + u"b");
  EXPECT_EQ(r.ToString(), "\xC3\xA9\xF0\x9F\x98\x80" "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(r.AsBytes().size(), r.TotalLength());
  EXPECT_TRUE(r.StartsWith("\xC3\xA9"));
  // Positions count bytes: two for the first character and four for the second.
  EXPECT_EQ(r.PosOf("a"), 6u);
}

TEST(FastString, GrowthIsChargedToTheBudgetAndARefusalKeepsTheText)
{
  qvx::TWorkBudget budget(0);
  const qvx::TWorkBudgetScope scope(budget);
  TFastString text(1024);
  text.Add(u"first");
  EXPECT_EQ(budget.Used(), 0u) << "the first chunk is the writer's fixed start";
  // 5 + 1100 units overflow the first 1024 by 81, so exactly one more chunk is made.
  for (int i = 0; i < 1100; ++i) text.Add(u"x");
  EXPECT_EQ(budget.Used(), 1024 * sizeof(char16_t)) << "the next chunk, charged when it is made";
  // Uses up the rest of the budget. The second chunk has 943 units free, so 2000 more need a new
  // chunk, and that charge is refused before the text changes.
  budget.Charge(budget.Limit() - budget.Used());
  const std::size_t length = text.TotalLength();
  EXPECT_THROW(text.Add(String(2000, u'y')), qvx::EWorkBudgetExceeded);
  EXPECT_EQ(text.TotalLength(), length);
  EXPECT_TRUE(text.AsString().starts_with(u"firstx"));
}
