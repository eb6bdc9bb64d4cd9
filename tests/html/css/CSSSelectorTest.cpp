/*
 * Checks the selectors and media sets that TCSSParser builds. The selector tests parse one rule
 * and follow its chains, in which each compound points by Left to the one before it, to check
 * specificity, text, fields and attribute conditions. The media tests wrap a query in an @media
 * rule and evaluate the resulting set for a medium and a width. Names are stored in lower case, so
 * the expected values are too.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/css/htCSSMedia.h"
#include "html/css/htCSSParser.h"
#include "html/css/htCSSSelector.h"

namespace html {
namespace {

// The rule of "<selectors> {x:y}"; its first selector.
std::unique_ptr<TCSSSection> ParseOneRule(StringView selectors)
{
  TCSSParser parser(String(selectors) + u" {color:red}");
  EXPECT_TRUE(parser.ParseRule());
  return parser.TakeSection();
}

struct TSpecificityCase {
  StringView Selector;
  std::uint32_t Weight;
};

TEST(CSSSelectorTest, SpecificitySumsTheChain)
{
  // An id weighs 256, a class, pseudo-class or attribute part 16, and a tag 1. So
  // input[type=submit] is 1 + 16 = 17, and the last case has four tags and two classes, 4 + 32 =
  // 36. A pseudo-element such as :after weighs as much as a class.
  static constexpr TSpecificityCase kCases[] = {
      {u"div p", 2},
      {u".footnote:after", 32},
      {u"#main", 256},
      {u"input[type=submit]", 17},
      {u"a:link:hover", 33},
      {u"*", 0},
      {u"a[x][y]", 17},                   // attribute conditions count once per compound
      {u"a:not(.x)", 1},                  // negations add nothing
      {u"a:hover:hover", 17},             // a repeated pseudo-class counts once
      {u"ul > li + li ~ p.a.b", 4 + 32},  // combinators add nothing
  };
  for (const TSpecificityCase& c : kCases) {
    const auto section = ParseOneRule(c.Selector);
    ASSERT_EQ(section->Selectors.size(), 1u) << qvx::StringToUtf8(c.Selector);
    EXPECT_EQ(section->Selectors[0]->Specificity(), c.Weight) << qvx::StringToUtf8(c.Selector);
  }
}

struct TTextCase {
  StringView Selector;
  StringView Text;
};

TEST(CSSSelectorTest, SelectorToTextWritesTheChainBack)
{
  // The text is a normal form and not a copy of the source: the id comes before the classes, and
  // spaces around combinators go. Pseudo-classes appear as their enumeration names without "pc",
  // with Unknown for one that has no member. Several attribute conditions are joined by the
  // character 0x01.
  static constexpr TTextCase kCases[] = {
      {u"div p", u"div p"},
      {u"UL>LI", u"ul>li"},
      {u"h1 + p", u"h1+p"},
      {u"h1 ~ p", u"h1~p"},
      {u"a.B#Main.c", u"a#Main.b.c"},
      {u"input[type=submit]", u"input[type=submit]"},
      {u"a[x][y=1]", u"a[x\x01y=1]"},
      {u"a:hover:link", u"a:Link:Hover"},  // enumeration order
      {u"li:first-child", u"li:FirstChild"},
      {u"p::first-line", u"p:Unknown"},
      {u"a:not(.x)", u"a:not(.x)"},
      {u"input:not([disabled])", u"input:not([disabled])"},
  };
  for (const TTextCase& c : kCases) {
    const auto section = ParseOneRule(c.Selector);
    ASSERT_EQ(section->Selectors.size(), 1u) << qvx::StringToUtf8(c.Selector);
    EXPECT_EQ(SelectorToText(*section->Selectors[0]), c.Text) << qvx::StringToUtf8(c.Selector);
  }
}

TEST(CSSSelectorTest, CompoundFieldsAndCombinators)
{
  const auto section = ParseOneRule(u"ul > li.A:nth-child(odd), div *");
  ASSERT_EQ(section->Selectors.size(), 2u);
  const TCSSSelector& li = *section->Selectors[0];
  EXPECT_EQ(li.Tag, u"li");
  EXPECT_EQ(li.Combinator, ccChild);
  ASSERT_EQ(li.Classes.size(), 1u);
  EXPECT_EQ(li.Classes[0].Name, u"a");
  // The stored hash is taken from the lower-case name, so a lookup has to lower its text before
  // hashing.
  EXPECT_EQ(li.Classes[0].Hash, RSHash(u"a", 1));
  EXPECT_TRUE(li.PseudoClasses.Has(pcNthChild));
  EXPECT_EQ(li.FirstPseudo, pcNthChild);
  // Keywords are stored as negative numbers, -1 for odd and -2 for even, which keeps them apart
  // from plain positions.
  EXPECT_EQ(li.NthArg, -1);
  // A pointer back to the owning section, so it holds for as long as that section lives.
  EXPECT_EQ(li.Section, section.get());
  ASSERT_NE(li.Left, nullptr);
  EXPECT_EQ(li.Left->Tag, u"ul");
  EXPECT_EQ(li.Left->Left, nullptr);
  // Positions count from 1, and "ul > li.A:nth-child(odd)" has 24 characters, so the range covers
  // the whole chain, not just the li.
  EXPECT_EQ(li.StartPos, 1u);
  EXPECT_EQ(li.EndPos, 24u);  // the last character of the selector
  const TCSSSelector& all = *section->Selectors[1];
  EXPECT_TRUE(all.Universal);
  EXPECT_EQ(all.Left->Tag, u"div");
}

TEST(CSSSelectorTest, NthArgumentsAndNegations)
{
  struct TNthCase {
    StringView Selector;
    int NthArg;
  };
  // A formula such as 2n+1 is not reduced to a position and gives 0.
  static constexpr TNthCase kCases[] = {
      {u"li:nth-child(2)", 2}, {u"li:nth-of-type( even )", -2}, {u"li:nth-child(2n+1)", 0}};
  // The temporary section lives to the end of the statement, long enough for NthArg to be read
  // from it.
  for (const TNthCase& c : kCases) EXPECT_EQ(ParseOneRule(c.Selector)->Selectors[0]->NthArg, c.NthArg);

  const auto negated = ParseOneRule(u"a:not(#b.c[d]:hover)");
  const TCSSSelector& a = *negated->Selectors[0];
  ASSERT_EQ(a.Negations.size(), 1u);
  EXPECT_EQ(a.Negations[0]->Id, u"b");
  EXPECT_EQ(a.Negations[0]->Classes[0].Name, u"c");
  EXPECT_EQ(a.Negations[0]->AttrText, u"d");
  EXPECT_TRUE(a.Negations[0]->PseudoClasses.Has(pcHover));
  // What stands inside :not() belongs to a selector of its own, so the hover must not show up on
  // the a itself.
  EXPECT_TRUE(a.PseudoClasses.Empty());
}

TEST(CSSSelectorTest, PseudoClassNamesMapBothWays)
{
  EXPECT_EQ(CSSPseudoClassOf(u"first-child"), pcFirstChild);
  EXPECT_EQ(CSSPseudoClassOf(u"BEFORE"), pcBefore);
  EXPECT_EQ(CSSPseudoClassOf(u"focus-within"), pcFocusWithin);
  // An unknown or empty name gives pcUnknown and is not an error, which is where the "p:Unknown"
  // text above comes from.
  EXPECT_EQ(CSSPseudoClassOf(u"first-line"), pcUnknown);
  EXPECT_EQ(CSSPseudoClassOf(u""), pcUnknown);
  EXPECT_EQ(CSSEnumName(pcNthOfType), u"pcNthOfType");
}

struct TConditionCase {
  StringView AttrText;
  StringView Name;
  StringView Value;
  TCSSConditionOp Operator;
};

TEST(CSSSelectorTest, ParseConditionsReadsEachOperator)
{
  // The first "=" divides name and value, so "a=b=c" keeps "b=c" as its value, and the character
  // before it selects the operator. Outer spaces are trimmed but inner ones stay. A bare name
  // gives coEquals with an empty value, so the operator alone does not mark a test for presence.
  static constexpr TConditionCase kCases[] = {
      {u"lang", u"lang", u"", coEquals},       {u" lang ", u"lang", u"", coEquals},   {u"a=v", u"a", u"v", coEquals},
      {u"a^=v", u"a", u"v", coBegins},         {u"a$=v", u"a", u"v", coEnds},         {u"a*=v", u"a", u"v", coContains},
      {u"a~=v", u"a", u"v", coWord},           {u"a|=en", u"a", u"en", coDashPrefix}, {u"a!=1", u"a", u"1", coNotEqual},
      {u" a ^= v w ", u"a", u"v w", coBegins}, {u"a=b=c", u"a", u"b=c", coEquals},
  };
  for (const TConditionCase& c : kCases) {
    // A fresh selector for each case, so the single condition counted below comes from this text.
    TCSSSelector s;
    s.AttrText = String(c.AttrText);
    s.ParseConditions();
    ASSERT_EQ(s.Conditions.size(), 1u);
    EXPECT_EQ(s.Conditions[0].Name, c.Name) << qvx::StringToUtf8(c.AttrText);
    EXPECT_EQ(s.Conditions[0].Value, c.Value) << qvx::StringToUtf8(c.AttrText);
    EXPECT_EQ(s.Conditions[0].Operator, c.Operator) << qvx::StringToUtf8(c.AttrText);
  }
  // Quotes are gone after the tokenizer; conditions come apart at 0x01.
  const auto section = ParseOneRule(u"legend[align='right'][x]");
  TCSSSelector& legend = *section->Selectors[0];
  legend.ParseConditions();
  ASSERT_EQ(legend.Conditions.size(), 2u);
  EXPECT_EQ(legend.Conditions[0].Value, u"right");
  EXPECT_EQ(legend.Conditions[1].Name, u"x");
}

// Leaving the test is part of the check: freeing 200000 linked compounds by nested destructor
// calls would take a stack frame or more for each. Specificity walks the same chain, and the space
// at the end of the text must not add a compound.
TEST(CSSSelectorTest, ALongChainIsFreedWithoutRecursion)
{
  String text;
  for (int i = 0; i < 200000; ++i) text += u"a ";
  const auto section = ParseOneRule(text);
  ASSERT_EQ(section->Selectors.size(), 1u);
  EXPECT_EQ(section->Selectors[0]->Specificity(), 200000u);
}

struct TMediaCase {
  StringView Query;
  TCSSMedia Medium;
  bool Applies;
};

// The media set of "@media <query> {p{color:red}}".
bool MediaApplies(StringView query, TCSSMedia medium, std::int64_t width = 800)
{
  TCSSParser parser(u"@media " + String(query) + u" {p{color:red}}");
  EXPECT_TRUE(parser.ParseRule());
  const TCSSSection* section = parser.Section();
  // Guards against a query that is silently ignored and leaves the rule with the shared default
  // set.
  EXPECT_NE(section->MediaSet, DefaultMediaSet());
  // The parser still owns the section here, so the set is evaluated before the function returns.
  // The device width is 0, which makes the width stand for it.
  return section->MediaSet->Evaluate(medium, width, 0);
}

TEST(CSSMediaTest, MediaSetsEvaluateTypesNegationAndLists)
{
  // The queries of a list are alternatives, so "not print, print" applies to print through its
  // second part. An unknown feature fails its own query, and negation can also leave nothing, as
  // in "not all". The width is 800 here, which is why max-width: 900px applies.
  static constexpr TMediaCase kCases[] = {
      {u"print", cmPrint, true},
      {u"print", cmScreen, false},
      {u"not print", cmScreen, true},
      {u"not print", cmPrint, false},
      {u"all, print", cmScreen, true},
      {u"all, print", cmPrint, true},
      {u"not all", cmScreen, false},
      {u"only screen and (color)", cmScreen, true},
      {u"not print, print", cmPrint, true},
      {u"speech", cmScreen, false},  // a type the engine does not know never applies
      {u"SCREEN", cmScreen, true},
      // A feature the engine does not know makes its query false, not the list.
      {u"(prefers-color-scheme: dark)", cmScreen, false},
      {u"(prefers-color-scheme: dark)", cmPrint, false},
      {u"screen and (hover: hover)", cmScreen, false},
      {u"(hover), print", cmPrint, true},
      {u"(hover), print", cmScreen, false},
      {u"(max-width: 900px), print", cmScreen, true},
  };
  for (const TMediaCase& c : kCases)
    EXPECT_EQ(MediaApplies(c.Query, c.Medium), c.Applies) << qvx::StringToUtf8(c.Query) << " " << int(c.Medium);
}

TEST(CSSMediaTest, WidthFeatures)
{
  // Both limits include their own value: 600 passes min-width and max-width alike, while 599 and
  // 601 fall just outside.
  EXPECT_TRUE(MediaApplies(u"(min-width: 600px)", cmScreen, 600));
  EXPECT_FALSE(MediaApplies(u"(min-width: 600px)", cmScreen, 599));
  EXPECT_TRUE(MediaApplies(u"screen and (max-width:600px)", cmScreen, 600));
  EXPECT_FALSE(MediaApplies(u"screen and (max-width:600px)", cmScreen, 601));

  TCSSMediaSet set;
  set.Media.Include(cmAll);
  set.MinDeviceWidth = 1000;
  // Set by hand because no parser fills this set; the flag goes with the limit above.
  set.HasWidth = true;
  EXPECT_TRUE(set.Evaluate(cmScreen, 1000, 0));  // a device width of 0 is the width
  // A device width that is given counts instead of the width: 999 is below 1000, although the
  // width itself would pass.
  EXPECT_FALSE(set.Evaluate(cmScreen, 1000, 999));
}

TEST(CSSMediaTest, TextAndDefaultSet)
{
  TCSSParser parser(u"@media screen and (max-width:600px) {p{color:red}}");
  parser.ParseRule();
  // The text keeps the query as it was written, with "@media" in front and the space that stood
  // before the brace.
  EXPECT_EQ(parser.Section()->MediaSet->MediaText(), u"@media screen and (max-width:600px) ");
  const TCSSMediaSet* set = DefaultMediaSet();
  // Callers can tell the default set by its address, so each call has to return the same object.
  EXPECT_EQ(set, DefaultMediaSet());
  EXPECT_TRUE(set->Media.Empty());
}

}  // namespace
}  // namespace html
