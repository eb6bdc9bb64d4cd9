#include <gtest/gtest.h>

#include "Common/xRegEx.h"
#include "Common/xUnicode.h"

using namespace qvx;

TEST(RegEx, SearchesUtf16TextWithGroups)
{
  const TRegEx time(u"([0-9]|0[0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]");
  std::vector<TRegExGroup> groups;
  ASSERT_TRUE(time.Search(u"\u00e9t\u00e9 at 08:12:31 UTC", &groups));
  EXPECT_EQ(groups[0].Position, 7u);
  EXPECT_EQ(groups[0].Length, 8u);
  EXPECT_EQ(groups[1].Length, 2u);
  ASSERT_TRUE(time.Search(u"24:00:00", &groups));  // not anchored: 4:00:00 matches
  EXPECT_EQ(groups[0].Position, 1u);
  EXPECT_FALSE(time.Search(u"08:12:31", nullptr, 3));
  EXPECT_FALSE(time.Search(u"08:12", nullptr, 9));
}

TEST(RegEx, OptionsAndWholeMatches)
{
  EXPECT_TRUE(TRegEx(u"report.\\.pdf", roCaseless).Matches(u"Report1.PDF"));
  EXPECT_FALSE(TRegEx(u"report.\\.pdf", roCaseless).Matches(u"Report10.pdf"));
  EXPECT_FALSE(TRegEx(u"x*", roNotEmpty).Search(u"abc"));
  EXPECT_TRUE(TRegEx(u"x*").Search(u"abc"));
  EXPECT_TRUE(TRegEx(u"a.b", roDotAll).Search(u"a\nb"));
  EXPECT_FALSE(TRegEx(u"a.b").Search(u"a\nb"));
  EXPECT_TRUE(TRegEx(u"\\x{1F600}").Search(u"x\U0001F600"));
  EXPECT_FALSE(TRegEx(u"x").Search(String(1, char16_t(0xD800))));  // invalid UTF-16 never crashes
}

TEST(RegEx, BadPatternsRaiseWithThePattern)
{
  try {
    TRegEx bad(u"(unclosed");
    FAIL();
  } catch (const ERegExError& e) {
    EXPECT_NE(e.Message().find(u"(unclosed"), String::npos);
  }
}

TEST(RegEx, ASearchThatBacktracksPastTheLimitFindsNothing)
{
  // Nested repeats try every split of the a's before failing at the end.
  const TRegEx nested(u"(a+)+$");
  EXPECT_FALSE(nested.Search(String(40, u'a') + u"b"));
  EXPECT_TRUE(nested.Search(String(40, u'a')));
}

TEST(RegEx, ReplaceFillsGroupsIntoEveryMatch)
{
  struct TCase {
    const char16_t* Pattern;
    const char16_t* Subject;
    const char16_t* Replacement;
    const char16_t* Expected;
  };
  const TCase cases[] = {
      {u"(a+)", u"xaay a", u"<$1>", u"x<aa>y <a>"},
      {u"(b)|(c)", u"bc", u"[$1$2]", u"[b][c]"},        // a group that did not take part is empty
      {u"x", u"axb", u"$$1", u"a$1b"},                  // "$$" is one "$"
      {u"x", u"axb", u"cost $", u"acost $b"},           // a last "$" stays
      {u"z*", u"ab", u"-", u"-a-b-"},                   // empty matches move on by one unit
      {u"(q)", u"none", u"$1", u"none"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TRegEx(c.Pattern).Replace(c.Subject, c.Replacement), c.Expected) << StringToUtf8(c.Pattern);
}
