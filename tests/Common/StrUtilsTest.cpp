#include <gtest/gtest.h>

#include "Common/xStrUtils.h"
#include "Common/xUnicode.h"

using namespace qvx;

namespace {

TStringList Parts(const std::shared_ptr<IStringParser>& parser)
{
  TStringList parts;
  for (const String& part : parser) parts.push_back(part);
  return parts;
}

}  // namespace

TEST(StringParser, YieldsTheMaximalRunsBetweenDelimiters)
{
  struct Case {
    String Text;
    TStringList Expected;
  };
  const Case cases[] = {
      {u";a;;b;", {u"a", u"b"}},
      {u";;;", {}},
      {u"", {}},
      {u"whole text", {u"whole text"}},
      {u"x", {u"x"}},
      // Characters above 255 are never delimiters, even when their low byte is ";".
      {u"a\u013Bb;c", {u"a\u013Bb", u"c"}},
      // A combining mark stays with the delimiter before it.
      {u"a;\u0301b", {u"a", u"b"}},
      {u"a\U0001F600;b", {u"a\U0001F600", u"b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parts(CreateStringParserChar(c.Text, u';')), c.Expected) << StringToUtf8(c.Text);
}

TEST(StringParser, NextAfterTheEndAnswersEmpty)
{
  const auto parser = CreateStringParserChar(u"a,b", u',');
  EXPECT_FALSE(parser->Eof());
  EXPECT_EQ(parser->Current(), u"a,b");
  EXPECT_EQ(parser->Next(), u"a");
  EXPECT_EQ(parser->Current(), u"b");
  EXPECT_EQ(parser->Next(), u"b");
  EXPECT_TRUE(parser->Eof());
  EXPECT_EQ(parser->Next(), u"");
  EXPECT_TRUE(parser->Eof());
  EXPECT_EQ(parser->Current(), u"");
}

TEST(StringParser, EnumeratorAnswersFalseOnlyAtTheEnd)
{
  auto e = CreateStringParserChar(u" a ", u' ')->GetEnumerator();
  EXPECT_EQ(e.GetCurrent(), u"");
  EXPECT_TRUE(e.MoveNext());
  EXPECT_EQ(e.GetCurrent(), u"a");
  EXPECT_FALSE(e.MoveNext());
}

TEST(StringParser, DelimiterStringsAndSetsSplitAlike)
{
  const TStringList expected{u"a", u"b", u"c", u"d"};
  EXPECT_EQ(Parts(CreateStringParserStr(u"a b,c;d", u" ,;")), expected);
  TSysCharSet set;
  set.set(' ').set(',').set(';');
  EXPECT_EQ(Parts(CreateStringParser(u"a b,c;d", set)), expected);
  // A delimiter character above 255 adds the character of its low byte.
  EXPECT_EQ(Parts(CreateStringParserStr(u"a;b", u"\u013B")), (TStringList{u"a", u"b"}));
}

TEST(StringParser, OutlivesATemporaryText)
{
  TStringList parts;
  for (const String& part : CreateStringParserChar(String(u"x;y;z"), u';')) parts.push_back(part);
  EXPECT_EQ(parts, (TStringList{u"x", u"y", u"z"}));
}
