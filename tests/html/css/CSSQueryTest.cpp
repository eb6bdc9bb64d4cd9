/*
 * Checks TJQueryProcessor, which compiles selector text into one rule when it is constructed and
 * then tests elements against it. Rule() is null for text that holds no selector, and Matches must
 * then answer false. The elements come from a TDomCSSTree built over a parsed THtmlNode.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/css/htCSSQuery.h"
#include "html/dom/htNode.h"
#include "support/CSSDomElement.h"

namespace html {
namespace {

using qvx::testing::TDomCSSTree;

TEST(CSSQueryTest, AQueryCompilesIntoOneRule)
{
  const TJQueryProcessor query(u"div.note > p");
  ASSERT_NE(query.Rule(), nullptr);
  ASSERT_EQ(query.Rule()->Selectors.size(), 1u);
  // A selector is held by its rightmost compound, and Left leads to the one before it. The
  // combinator sits on the right-hand side, so ccChild is found on p, not on div.
  const TCSSSelector& subject = *query.Rule()->Selectors[0];
  EXPECT_EQ(subject.Tag, u"p");
  EXPECT_EQ(subject.Combinator, ccChild);
  ASSERT_NE(subject.Left, nullptr);
  EXPECT_EQ(subject.Left->Tag, u"div");
  ASSERT_EQ(subject.Left->Classes.size(), 1u);
  EXPECT_EQ(subject.Left->Classes[0].Name, u"note");
  EXPECT_NE(subject.Matcher, nullptr);
  EXPECT_NE(subject.Left->Matcher, nullptr);

  const TJQueryProcessor list(u"a, b");
  ASSERT_NE(list.Rule(), nullptr);
  ASSERT_EQ(list.Rule()->Selectors.size(), 2u);
  EXPECT_EQ(list.Rule()->Selectors[0]->Tag, u"a");
  EXPECT_EQ(list.Rule()->Selectors[1]->Tag, u"b");
}

TEST(CSSQueryTest, TextThatIsNoSelectorGivesNoRule)
{
  THtmlNode root;
  root.Parse(u"<p class=a>x</p>");
  const TDomCSSTree tree(root);
  for (StringView text : {u"", u"   ", u";", u"}", u"{", u"{color:red}", u"@import 'x';"}) {
    const TJQueryProcessor query(text);
    EXPECT_EQ(query.Rule(), nullptr) << qvx::StringToUtf8(text);
    for (const auto& element : tree.Elements()) EXPECT_FALSE(query.Matches(*element));
  }
}

// One compiled query serves every element, and matching leaves it as compiled.
TEST(CSSQueryTest, ACompiledQueryIsMatchedManyTimes)
{
  String html;
  // Each row gives two matches: its first p through the first selector and its span through ".x +
  // span". The span is a third child, so span:first-child adds nothing, and 50 rows give 100.
  for (int i = 0; i < 50; ++i) html += u"<div class=row><p lang=en-US>a</p><p class=x>b</p><span>c</span></div>";
  THtmlNode root;
  root.Parse(html);
  const TDomCSSTree tree(root);
  const TJQueryProcessor query(u"div.row > p[lang|=en], div span:first-child, .x + span");
  ASSERT_NE(query.Rule(), nullptr);
  const TCSSSection* rule = query.Rule();
  std::vector<TCSSMatcher> matchers;
  for (const auto& selector : rule->Selectors) matchers.push_back(selector->Matcher);
  for (int pass = 0; pass < 3; ++pass) {
    int matched = 0;
    // Matches counts as 0 or 1, however many selectors of the list fit.
    for (const auto& element : tree.Elements()) matched += query.Matches(*element);
    EXPECT_EQ(matched, 100) << pass;  // the first p and the span of each row
  }
  EXPECT_EQ(query.Rule(), rule);
  for (std::size_t i = 0; i < matchers.size(); ++i) EXPECT_EQ(rule->Selectors[i]->Matcher, matchers[i]);
  // Three passes must not have appended the condition again.
  ASSERT_EQ(rule->Selectors[0]->Conditions.size(), 1u);
  EXPECT_EQ(rule->Selectors[0]->Conditions[0].Operator, coDashPrefix);
}

TEST(CSSQueryTest, AQueryInsideMediaKeepsItsSet)
{
  // The block is left open on purpose: the rule has to come out without a body or closing braces.
  const TJQueryProcessor query(u"@media print { p");
  ASSERT_NE(query.Rule(), nullptr);
  ASSERT_NE(query.Rule()->MediaSet, nullptr);
  EXPECT_EQ(query.Rule()->Selectors[0]->Tag, u"p");
  EXPECT_TRUE(query.Rule()->MediaSet->Media.Has(cmPrint));  // read after the parser is gone
}

}  // namespace
}  // namespace html
