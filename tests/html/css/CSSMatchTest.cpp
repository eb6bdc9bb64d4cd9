/*
 * Checks which elements a CSS selector matches, with selectors built by hand and selectors parsed
 * from text. A hand-built chain is stored from right to left: the rightmost compound is the
 * selector itself, and Left leads to the compounds before it. Prepare runs once a chain is
 * complete; only then do the tests read Matcher or pass the selector to TestElement or the tree's
 * Matching. Small cases compare with written element lists, random chains with a plain recursive
 * walk, and a fixture page with the answers of cssselect. Two tests guard the cost of deep trees,
 * very long chains and large tables.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "Common/xUnicode.h"
#include "html/css/htCSSMatch.h"
#include "html/css/htCSSQuery.h"
#include "html/dom/htNode.h"
#include "support/CSSDomElement.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using qvx::testing::TDomCSSTree;

// Builds a compound by hand, the way the parser fills one.
class TCompound {
public:
  TCompound() : FSelector(std::make_unique<TCSSSelector>()) {}

  // The building methods work on rvalues and return a reference to the same object, so a chain of
  // calls copies nothing. The result has to be moved into a named TCompound or used up before the
  // full expression ends; a reference kept to C().Tag(...) would dangle.
  TCompound&& Tag(StringView tag) &&
  {
    FSelector->Tag = String(tag);
    // The "*" stays in Tag as well. Both fields are set on each call, so a second Tag call cannot
    // leave a stale flag behind.
    FSelector->Universal = tag == u"*";
    return std::move(*this);
  }
  TCompound&& Id(StringView id) &&
  {
    FSelector->Id = String(id);
    return std::move(*this);
  }
  TCompound&& Class(StringView name) &&
  {
    FSelector->AddClass(name);
    return std::move(*this);
  }
  TCompound&& Attr(StringView text) &&
  {
    // Several attribute tests share one string: Attr(u"lang").Attr(u"title^=hello") gives lang,
    // the separator, then title^=hello. The check for empty text keeps a separator from standing
    // in front of the first test. Brackets and quotes are not part of the text.
    if (!FSelector->AttrText.empty()) FSelector->AttrText += kAttrSeparator;
    FSelector->AttrText += text;
    return std::move(*this);
  }
  TCompound&& Pseudo(StringView name, int nthArg = 0) &&
  {
    FSelector->AddPseudoClass(name, nullptr);
    // The cases below pass a position counted from 1, or -1 for odd and -2 for even. Zero leaves
    // the field alone, so in nth-child(2):hover the second call keeps the 2; a second non-zero
    // argument would overwrite the first.
    if (nthArg != 0) FSelector->NthArg = nthArg;
    return std::move(*this);
  }
  TCompound&& Not(TCompound negation) &&
  {
    // The negated compound gives up its selector without being prepared by itself; the only
    // Prepare call is the later one on the outer selector.
    FSelector->Negations.push_back(std::move(negation.FSelector));
    return std::move(*this);
  }
  // This compound on the left of right, joined by the combinator.
  TCompound&& Then(TCSSCombinator combinator, TCompound right) &&
  {
    // The combinator is stored on the right-hand compound and tells how that one relates to its
    // Left. For h1 + p, the p holds ccAdjacent and its Left is h1.
    right.Rightmost().Combinator = combinator;
    // The old chain must be hung in before FSelector is replaced, or the assignment would destroy
    // it. Only the links of right are walked, so appending one compound takes the same time
    // however long the chain already is.
    Leftmost(right.Rightmost()).Left = std::move(FSelector);
    FSelector = std::move(right.FSelector);
    return std::move(*this);
  }
  // Has to be the last call on a compound: it gives the selector away and leaves FSelector null,
  // so a further building call would dereference a null pointer.
  std::unique_ptr<TCSSSelector> Prepared() &&
  {
    Prepare(*FSelector);
    return std::move(FSelector);
  }

private:
  TCSSSelector& Rightmost() { return *FSelector; }
  static TCSSSelector& Leftmost(TCSSSelector& s)
  {
    TCSSSelector* p = &s;
    while (p->Left) p = p->Left.get();
    return *p;
  }

  // The rightmost compound; it owns the rest of the chain through Left.
  std::unique_ptr<TCSSSelector> FSelector;
};

TCompound C() { return TCompound(); }

// Every element in document order: body, div#main ...
constexpr StringView kPage =
    u"<div id=main class='box Wide'><h1>T</h1> text <p class='a b' lang=en-GB title='hello world'>x</p>"
    u"<ul><li class=x>1</li><li>2<ol><li class='x y'>n</li></ol></li><li lang=en x=1>3</li></ul>"
    u"<p lang=english title=''>y</p><input disabled><input type=text class=a>"
    u"<span class=a>s</span><span id=s2 class='a b c'></span></div>";

// Parses into the caller's node and hands the same node back, so the parse can happen inside a
// member initialiser.
const THtmlNode& Parsed(THtmlNode& root, StringView html)
{
  root.Parse(html);
  return root;
}

// Root stands before Tree because members are initialised in declaration order and the initialiser
// of Tree parses into Root; swapped, the parse would run on a node not yet constructed. The
// elements are numbered body 0, div 1, h1 2, p 3, ul 4, li 5 and 6, ol 7, li 8 inside the ol, li
// 9, p 10, input 11 and 12, span 13 and 14.
struct TPage {
  THtmlNode Root;
  TDomCSSTree Tree{Parsed(Root, kPage)};
};

// The tags of the matching elements, joined by blanks.
String MatchedTags(const TDomCSSTree& tree, const TCSSSelector& selector, TCSSPseudoClass pseudo = pcNone)
{
  String out;
  for (int index : tree.Matching(selector, pseudo)) {
    if (!out.empty()) out += u' ';
    out += tree.Elements()[static_cast<std::size_t>(index)]->Tag();
    // The number is the element's index in document order, not its id: the span with id s2 comes
    // out as span#14.
    out += u'#' + qvx::IntToStr(index);
  }
  return out;
}

// These sets are handed to the matchers as they stand, whatever the element's real position, so
// pcFirstChild is also tried on elements that are not first children.
const TCSSPseudoClasses kStates[] = {
    {}, {pcBefore}, {pcHover}, {pcAfter, pcHover}, {pcMarker, pcFirstChild}, {pcFirstChild, pcLastChild, pcHover}, {pcBefore, pcHover},
};

// Each shape with a fast test answers as the full test does, for every element
// and state; the shapes without one get the full test.
TEST(CSSMatchTest, FastTestsEqualTheFullTest)
{
  // Name only labels a failure; the selector comes from the builder calls. Fast says whether
  // Prepare is expected to choose a matcher other than CSSMatchCompound.
  struct TCase {
    const char* Name;
    std::unique_ptr<TCSSSelector> Selector;
    bool Fast;
  };
  TCase cases[] = {
      {"*", C().Tag(u"*").Prepared(), true},
      {"::before", C().Pseudo(u"before").Prepared(), true},
      {"li", C().Tag(u"li").Prepared(), true},
      {"li::after", C().Tag(u"li").Pseudo(u"after").Prepared(), true},
      {"#main", C().Id(u"main").Prepared(), true},
      {"#s2::marker", C().Id(u"s2").Pseudo(u"marker").Prepared(), true},
      {".a", C().Class(u"a").Prepared(), true},
      {".b.a", C().Class(u"b").Class(u"a").Prepared(), true},
      {"*.x", C().Tag(u"*").Class(u"x").Prepared(), true},
      {"span.a", C().Tag(u"span").Class(u"a").Prepared(), true},
      {"span.c", C().Tag(u"span").Class(u"c").Prepared(), true},
      {"p.c", C().Tag(u"p").Class(u"c").Prepared(), true},
      {"[lang]", C().Attr(u"lang").Prepared(), true},
      {"[lang|=en]", C().Attr(u"lang|=en").Prepared(), true},
      {"[x!=1]", C().Attr(u"x!=1").Prepared(), true},
      {"[lang][title^=hello]", C().Attr(u"lang").Attr(u"title^=hello").Prepared(), true},
      {"[lang]:first-child", C().Attr(u"lang").Pseudo(u"first-child").Prepared(), true},
      {"[class]:nth-child(odd)", C().Attr(u"class").Pseudo(u"nth-child", -1).Prepared(), true},
      {"[class]:nth-child(2):hover", C().Attr(u"class").Pseudo(u"nth-child", 2).Pseudo(u"hover").Prepared(), true},
      {".x:first-child", C().Class(u"x").Pseudo(u"first-child").Prepared(), true},
      {".a:nth-of-type(2)", C().Class(u"a").Pseudo(u"nth-of-type", 2).Prepared(), true},
      {".a:hover::before", C().Class(u"a").Pseudo(u"hover").Pseudo(u"before").Prepared(), true},
      {"li:first-child", C().Tag(u"li").Pseudo(u"first-child").Prepared(), false},
      {"span#s2", C().Tag(u"span").Id(u"s2").Prepared(), false},
      {"li[lang]", C().Tag(u"li").Attr(u"lang").Prepared(), false},
      {".a:not(.b)", C().Class(u"a").Not(C().Class(u"b")).Prepared(), false},
      {":hover", C().Pseudo(u"hover").Prepared(), false},
  };
  const TPage page;
  int total = 0;
  for (const TCase& c : cases) {
    const TCSSSelector& s = *c.Selector;
    // A shape that lost its fast test would still pass the comparison below, which would then call
    // the same function twice. The choice of matcher is therefore checked separately.
    EXPECT_EQ(s.Matcher != &CSSMatchCompound, c.Fast) << c.Name;
    int matched = 0;
    for (const auto& element : page.Tree.Elements())
      for (TCSSPseudoClasses state : kStates) {
        const bool full = CSSMatchCompound(s, *element, state);
        EXPECT_EQ(s.Matcher(s, *element, state), full)
            << c.Name << " on " << qvx::StringToUtf8(element->Tag()) << " state " << state.Bits();
        matched += full;
      }
    total += matched;
  }
  // Guards against agreement on nothing: if both tests answered false throughout, the comparisons
  // would still pass. There are 27 cases * 15 elements * 7 states = 2835 of them, and more than
  // 200 must be matches.
  EXPECT_GT(total, 200);
}

// Text does not count for an element's position: ol 7 is an only child although "2" stands before
// it in its li. In the last case div 1 is an only child too, but its id excludes it, while body 0
// qualifies without having a parent element.
TEST(CSSMatchTest, CompoundEdgeCases)
{
  // The case named p:not(span) gives Not an empty compound, and the expected result is no element
  // at all. The text form of that selector, further below, expects the same.
  struct TCase {
    const char* Name;
    std::unique_ptr<TCSSSelector> Selector;
    StringView Expected;
  };
  // Class names compare without regard to case. A missing attribute satisfies !=, so li 5, 6 and 8
  // match without an x, while li 9 has x=1 and fails. An empty value makes ^= match nothing, but =
  // then accepts any element having the attribute: [title=] finds p 3 with its text as well as p
  // 10. For nth-child(odd), li 5 and 9 are first and third in the ul, and li 8 is first in the ol.
  TCase cases[] = {
      {".a.b", C().Class(u"a").Class(u"b").Prepared(), u"p#3 span#14"},
      {".A", C().Class(u"A").Prepared(), u"p#3 input#12 span#13 span#14"},
      {".wide", C().Class(u"wide").Prepared(), u"div#1"},
      {"[lang|=en]", C().Attr(u"lang|=en").Prepared(), u"p#3 li#9"},
      {"[title^=]", C().Attr(u"title^=").Prepared(), u""},
      {"[title$=world]", C().Attr(u"title$=world").Prepared(), u"p#3"},
      {"[title*=\"o w\"]", C().Attr(u"title*=o w").Prepared(), u"p#3"},
      {"[title~=world]", C().Attr(u"title~=world").Prepared(), u"p#3"},
      {"[title~=worl]", C().Attr(u"title~=worl").Prepared(), u""},
      {"[title=]", C().Attr(u"title=").Prepared(), u"p#3 p#10"},
      {"li[x!=1]", C().Tag(u"li").Attr(u"x!=1").Prepared(), u"li#5 li#6 li#8"},
      {"li[x!=1][lang]", C().Tag(u"li").Attr(u"x!=1").Attr(u"lang").Prepared(), u""},
      {"li:nth-child(2)", C().Tag(u"li").Pseudo(u"nth-child", 2).Prepared(), u"li#6"},
      {"li:nth-child(odd)", C().Tag(u"li").Pseudo(u"nth-child", -1).Prepared(), u"li#5 li#8 li#9"},
      {"li:nth-child(even)", C().Tag(u"li").Pseudo(u"nth-child", -2).Prepared(), u"li#6"},
      {"span:nth-of-type(2)", C().Tag(u"span").Pseudo(u"nth-of-type", 2).Prepared(), u"span#14"},
      {"p::first-line", C().Tag(u"p").Pseudo(u"first-line").Prepared(), u""},
      {".x:first-child", C().Class(u"x").Pseudo(u"first-child").Prepared(), u"li#5 li#8"},
      {"li:last-child", C().Tag(u"li").Pseudo(u"last-child").Prepared(), u"li#8 li#9"},
      {"li:only-child", C().Tag(u"li").Pseudo(u"only-child").Prepared(), u"li#8"},
      {"li:not(.x)", C().Tag(u"li").Not(C().Class(u"x")).Prepared(), u"li#6 li#9"},
      {"input:not([disabled])", C().Tag(u"input").Not(C().Attr(u"disabled")).Prepared(), u"input#12"},
      {"p:not(span)", C().Tag(u"p").Not(C()).Prepared(), u""},
      {"*:not(#main)", C().Tag(u"*").Not(C().Id(u"main")).Pseudo(u"only-child").Prepared(), u"body#0 ol#7 li#8"},
  };
  const TPage page;
  for (const TCase& c : cases)
    EXPECT_EQ(qvx::StringToUtf8(MatchedTags(page.Tree, *c.Selector)), qvx::StringToUtf8(c.Expected)) << c.Name;
}

// Then reads from left to right: C().Tag(u"ul").Then(ccChild, C().Tag(u"li")) is ul > li. The
// expected lists name the elements matched by the last compound.
TEST(CSSMatchTest, CombinatorsFollowTheTree)
{
  struct TCase {
    const char* Name;
    std::unique_ptr<TCSSSelector> Selector;
    StringView Expected;
  };
  // In div > * li, li 8 has three ancestors to try below the div: the parent of ol 7 is li 6 and
  // that of li 6 is ul 4, so both fail, and only ul 4 has the div as its parent. In .a + .a, span
  // 13 follows input 12 and span 14 follows span 13, while input 12 follows an input without a
  // class.
  TCase cases[] = {
      // The text between h1 and p is no element.
      {"h1 + p", C().Tag(u"h1").Then(ccAdjacent, C().Tag(u"p")).Prepared(), u"p#3"},
      {"h1 + ul", C().Tag(u"h1").Then(ccAdjacent, C().Tag(u"ul")).Prepared(), u""},
      {"ul > li", C().Tag(u"ul").Then(ccChild, C().Tag(u"li")).Prepared(), u"li#5 li#6 li#9"},
      {"ul li", C().Tag(u"ul").Then(ccDescendant, C().Tag(u"li")).Prepared(), u"li#5 li#6 li#8 li#9"},
      {"h1 ~ span", C().Tag(u"h1").Then(ccSibling, C().Tag(u"span")).Prepared(), u"span#13 span#14"},
      {"p ~ p", C().Tag(u"p").Then(ccSibling, C().Tag(u"p")).Prepared(), u"p#10"},
      {"li li", C().Tag(u"li").Then(ccDescendant, C().Tag(u"li")).Prepared(), u"li#8"},
      {"div > li", C().Tag(u"div").Then(ccChild, C().Tag(u"li")).Prepared(), u""},
      // For li#8 the nearest ancestor (ol) fails on its parent: the walk goes on upwards.
      {"div > * li", C().Tag(u"div").Then(ccChild, C().Tag(u"*")).Then(ccDescendant, C().Tag(u"li")).Prepared(),
       u"li#5 li#6 li#8 li#9"},
      {"#main ul ~ p", C().Id(u"main").Then(ccDescendant, C().Tag(u"ul")).Then(ccSibling, C().Tag(u"p")).Prepared(),
       u"p#10"},
      {".a + .a", C().Class(u"a").Then(ccAdjacent, C().Class(u"a")).Prepared(), u"span#13 span#14"},
      {"body > div > ul > li", C().Tag(u"body").Then(ccChild, C().Tag(u"div")).Then(ccChild, C().Tag(u"ul")).Then(
           ccChild, C().Tag(u"li")).Prepared(),
       u"li#5 li#6 li#9"},
  };
  const TPage page;
  for (const TCase& c : cases)
    EXPECT_EQ(qvx::StringToUtf8(MatchedTags(page.Tree, *c.Selector)), qvx::StringToUtf8(c.Expected)) << c.Name;
}

// A rule for p::before answers only in the pcBefore pass, and one for plain p stays out of that
// pass, so the styles of an element and of its pseudo-elements do not mix. The chain ul ::marker
// still matches in the marker pass although its left compound names no pseudo-element; what counts
// is the rightmost one.
TEST(CSSMatchTest, PseudoElementsNeedTheirOwnPass)
{
  const TPage page;
  const auto before = C().Tag(u"p").Pseudo(u"before").Prepared();
  const auto plain = C().Tag(u"p").Prepared();
  const auto inside = C().Tag(u"ul").Then(ccDescendant, C().Pseudo(u"marker")).Prepared();
  EXPECT_EQ(qvx::StringToUtf8(MatchedTags(page.Tree, *before, pcBefore)), "p#3 p#10");
  EXPECT_EQ(qvx::StringToUtf8(MatchedTags(page.Tree, *before)), "");
  EXPECT_EQ(qvx::StringToUtf8(MatchedTags(page.Tree, *before, pcAfter)), "");
  EXPECT_EQ(qvx::StringToUtf8(MatchedTags(page.Tree, *plain, pcBefore)), "");
  EXPECT_EQ(qvx::StringToUtf8(MatchedTags(page.Tree, *inside, pcMarker)), "li#5 li#6 ol#7 li#8 li#9");
}

// The same cases from selector text, through the parser.
TEST(CSSMatchTest, SelectorTextEdgeCases)
{
  // In these cases nth-child works with a number, odd or even; 2n+1 matches nothing, although in
  // CSS it means the same as odd. Blanks around > and quotes around an attribute value make no
  // difference.
  struct TCase {
    StringView Query;
    StringView Expected;
  } const cases[] = {
      {u"h1 + p", u"p#3"},
      {u"ul > li", u"li#5 li#6 li#9"},
      {u"ul li", u"li#5 li#6 li#8 li#9"},
      {u"ul>li", u"li#5 li#6 li#9"},
      {u"h1 ~ span", u"span#13 span#14"},
      {u".a.b", u"p#3 span#14"},
      {u".A", u"p#3 input#12 span#13 span#14"},
      {u"li:nth-child(2)", u"li#6"},
      {u"li:nth-child(odd)", u"li#5 li#8 li#9"},
      {u"li:nth-child(even)", u"li#6"},
      {u"li:nth-child(2n+1)", u""},
      {u"[lang|=en]", u"p#3 li#9"},
      {u"[lang|=\"en\"]", u"p#3 li#9"},
      {u"[title^=]", u""},
      {u"[title^=hello]", u"p#3"},
      {u"li[x!=1]", u"li#5 li#6 li#8"},
      {u"p::first-line", u""},
      {u"li:not(.x)", u"li#6 li#9"},
      {u"input:not([disabled])", u"input#12"},
      {u"p:not(span)", u""},
      {u".x:first-child", u"li#5 li#8"},
      {u"#main > p:last-of-type", u"p#10"},
      {u"span:not(#s2)", u"span#13"},
  };
  const TPage page;
  for (const TCase& c : cases) {
    const TJQueryProcessor query(c.Query);
    // Must come before the rule is dereferenced. A failed assertion ends the test, so the
    // remaining selectors are then not tried.
    ASSERT_NE(query.Rule(), nullptr) << qvx::StringToUtf8(c.Query);
    // No query here contains a comma, so looking at the first selector covers the whole rule.
    ASSERT_EQ(query.Rule()->Selectors.size(), 1u);
    EXPECT_EQ(qvx::StringToUtf8(MatchedTags(page.Tree, *query.Rule()->Selectors[0])), qvx::StringToUtf8(c.Expected))
        << qvx::StringToUtf8(c.Query);
  }
}

// The chain walk straight from its definition: every candidate tried, with
// recursion; the walk under test must agree with it on any chain.
bool ReferenceChain(const TCSSSelector& s, const ICSSElement& n, TCSSPseudoClass pseudo)
{
  // The state is taken afresh from the element at each link, so an ancestor or sibling is tested
  // with its own state and not with that of the element where the walk began.
  TCSSPseudoClasses state = n.CurrentPC();
  if (pseudo != pcNone) state.Include(pseudo);
  if (!CSSMatchCompound(s, n, state)) return false;
  // Nothing is left of this compound, so the whole chain has found its place.
  if (!s.Left) return true;
  switch (s.Combinator) {
    // Child and adjacent leave a single candidate. If it fails, this branch is finished, but a
    // caller further right may still try another element.
    case ccChild: return n.Parent() && ReferenceChain(*s.Left, *n.Parent(), pseudo);
    case ccAdjacent: return n.PreviousElement() && ReferenceChain(*s.Left, *n.PreviousElement(), pseudo);
    case ccDescendant:
      // Each ancestor is tried with the entire rest of the chain, so one that fails further left
      // does not end the search. The cost multiplies with each such link, which is bearable only
      // because the random chains have at most five compounds.
      for (const ICSSElement* a = n.Parent(); a; a = a->Parent())
        if (ReferenceChain(*s.Left, *a, pseudo)) return true;
      return false;
    case ccSibling:
      for (const ICSSElement* a = n.PreviousElement(); a; a = a->PreviousElement())
        if (ReferenceChain(*s.Left, *a, pseudo)) return true;
      return false;
  }
  // Reached only when Combinator holds none of the four values above; the chain then does not
  // match.
  return false;
}

TEST(CSSMatchTest, ChainWalkAgreesWithFullBacktracking)
{
  THtmlNode root;
  root.Parse(
      u"<div class=a><p class=x><span class=a>1</span><span>2</span><b class=x>b</b></p>"
      u"<p><span class=x><b>3</b><b class=a>4</b></span><span class=a><b>5</b></span></p>"
      u"<div class=x><p class=a><span>6</span><span class=x><b>7</b></span></p><p><b>8</b></p></div></div>"
      u"<p class=a>9</p><div class=a><div class=x><span class=a>10</span><b>11</b><span><b class=x>12</b></span>"
      u"</div><p class=x><b>13</b></p></div>");
  const TDomCSSTree tree(root);
  const StringView tags[] = {u"*", u"div", u"p", u"span", u"b"};
  const StringView classes[] = {u"", u"a", u"x"};
  const TCSSCombinator combinators[] = {ccDescendant, ccChild, ccAdjacent, ccSibling};
  // The seed is fixed and the standard lays down the output of mt19937, so each run builds the
  // same chains and a failure can be repeated.
  std::mt19937 random(20261214);
  // A plain remainder keeps the choices the same everywhere, whereas the results of
  // std::uniform_int_distribution may differ between standard libraries.
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  int matches = 0;
  for (int round = 0; round < 3000; ++round) {
    TCompound chain = C().Tag(tags[pick(std::size(tags))]);
    // Gives 1 to 5 compounds. The first never has a class; the others have one in about two cases
    // of three, as the empty entry in classes means none.
    const std::size_t length = 1 + pick(5);
    for (std::size_t i = 1; i < length; ++i) {
      TCompound next = C().Tag(tags[pick(std::size(tags))]);
      if (const StringView cls = classes[pick(std::size(classes))]; !cls.empty()) next = std::move(next).Class(cls);
      // Then returns a reference to chain itself, so this is a self-move. The selector survives it
      // because the move assignment of unique_ptr first releases the source and then resets the
      // target, which puts the same pointer back.
      chain = std::move(chain).Then(combinators[pick(std::size(combinators))], std::move(next));
    }
    const auto selector = std::move(chain).Prepared();
    // element has to be a reference into the vector: the failure message works out its index by
    // subtracting the vector's data pointer from its address.
    for (const auto& element : tree.Elements()) {
      const bool expected = ReferenceChain(*selector, *element, pcNone);
      ASSERT_EQ(TestElement(*element, *selector, pcNone), expected)
          << qvx::StringToUtf8(SelectorToText(*selector)) << " on element "
          << (&element - tree.Elements().data());
      matches += expected;
    }
  }
  // Makes sure that the comparison also covers real matches, not just chains that both walks
  // reject.
  EXPECT_GT(matches, 1000);
}

// Nested divs with a span at the bottom, built without the parser's depth limit.
THtmlNode& NestedDivs(THtmlNode& root, int depth)
{
  // AddNode returns the new child, which becomes the parent of the next one, so the loop ends at
  // the deepest div and the span goes in there. For a body and depth 400 this gives body, 400
  // nested divs, span.
  THtNode* node = &root;
  for (int i = 0; i < depth; ++i) node = node->AddNode(std::make_unique<THtmlNode>(u"div"));
  node->AddNode(std::make_unique<THtmlNode>(u"span"));
  return root;
}

// "p div div ... span" has a path for every choice of ancestors; retrying them
// all would never end. A chain of any length must not exhaust the stack.
TEST(CSSMatchTest, LongChainsAndDeepTreesStayCheap)
{
  THtmlNode root(u"body");
  const TDomCSSTree tree(NestedDivs(root, 400));
  const ICSSElement& span = *tree.Elements().back();
  ASSERT_EQ(span.Tag(), u"span");

  TCompound hopeless = C().Tag(u"p");
  // The p is the leftmost compound, so a walk from the right notices its absence only after
  // placing the 40 divs. Those fit onto the span's 400 div ancestors in a vast number of ways, and
  // each of them ends in the same failure.
  for (int i = 0; i < 40; ++i) hopeless = std::move(hopeless).Then(ccDescendant, C().Tag(u"div"));
  const auto unmatched = std::move(hopeless).Then(ccDescendant, C().Tag(u"span")).Prepared();
  EXPECT_FALSE(TestElement(span, *unmatched, pcNone));

  TCompound divs = C().Tag(u"body");
  // There are as many div compounds as divs in the tree, 400, so only one placement works: each
  // compound takes its own div. Child and descendant links alternate, and the walk must get
  // through both kinds.
  for (int i = 0; i < 400; ++i) divs = std::move(divs).Then(i % 2 ? ccChild : ccDescendant, C().Tag(u"div"));
  const auto exact = std::move(divs).Then(ccChild, C().Tag(u"span")).Prepared();
  EXPECT_TRUE(TestElement(span, *exact, pcNone));

  TCompound endless = C().Tag(u"div");
  // 200001 div compounds cannot fit onto 400 divs, so the walk has to give up when the ancestors
  // run out. Destroying the chain also passes over its links, and that must not take stack for
  // each link either.
  for (int i = 0; i < 200000; ++i) endless = std::move(endless).Then(ccDescendant, C().Tag(u"div"));
  const auto tooLong = std::move(endless).Then(ccChild, C().Tag(u"span")).Prepared();
  EXPECT_FALSE(TestElement(span, *tooLong, pcNone));
}

// Table rows styled by position: the position comes from the element, not by
// counting siblings, so the work grows with the rows.
TEST(CSSMatchTest, NthChildOverALargeTableIsLinear)
{
  // The selectors are built once, outside style, so its work consists of making, parsing and
  // matching the table.
  const auto odd = C().Tag(u"tr").Pseudo(u"nth-child", -1).Prepared();
  const auto tenth = C().Tag(u"table").Then(ccDescendant, C().Tag(u"tr").Pseudo(u"nth-child", 10)).Prepared();
  const auto cell = C().Tag(u"tr").Then(ccChild, C().Tag(u"td").Pseudo(u"nth-of-type", 2)).Prepared();
  auto style = [&](int rows) {
    String html = u"<table>";
    for (int i = 0; i < rows; ++i) html += u"<tr><td>a</td><td>b</td></tr>";
    THtmlNode root;
    root.Parse(html + u"</table>");
    const TDomCSSTree tree(root);
    int matched = 0;
    for (int pass = 0; pass < 3; ++pass)
      for (const auto& element : tree.Elements())
        matched += TestElement(*element, *odd, pcNone) + TestElement(*element, *tenth, pcNone) +
                   TestElement(*element, *cell, pcNone);
    // Each pass finds (rows + 1) / 2 odd rows, one tenth row and one second cell per row. For 625
    // rows that is 313 + 1 + 625 = 939, or 2817 over the three passes. The formula needs at least
    // ten rows, as there is no tenth row otherwise.
    EXPECT_EQ(matched, 3 * ((rows + 1) / 2 + 1 + rows));
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(style, 625, 8));
}

class CSSSelectOracle : public qvx::testing::TTempFolderTest {};

// Our parser and matching against cssselect (through lxml) on a page of its own,
// for the selectors both understand alike.
TEST_F(CSSSelectOracle, MatchesCssselect)
{
  // Importing both modules is the probe: exit code 0 means that python3 and the two packages are
  // present. The redirect drops the traceback of a failed import.
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import cssselect, lxml.html' 2>/dev/null").ExitCode == 0,
                "python3-cssselect with python3-lxml");
  // The list is written with one selector per line and the answers are read back by position, so
  // an entry must not contain a line break and both loops must keep this order.
  const char* const selectors[] = {
      "li", "*", "#main", "#s2", ".x", ".a.b", "span.a", "li.x.last", "div.inner > em.b",
      "[lang]", "[lang=en]", "[lang|=en]", "[title^=hel]", "[title$=world]", "[title*=\"o w\"]", "[title~=c]",
      "[class~=b]", "[title^=\"\"]", "li[data-x!=\"2\"]", "p[lang][title]",
      "ul li", "ul > li", "ol > li", "div p", "body > p", "h1 + p", "p + p", "p ~ p", "h1 ~ span", "li + li",
      "li ~ li.x", "div.inner span em", "#main > p + ul > li", "ul li ~ li", "table tr > td.c", "div * em",
      "li:first-child", "li:last-child", "li:only-child", "td:first-child", "span:last-child", "em:only-child",
      "li:nth-child(2)", "li:nth-child(odd)", "li:nth-child(even)", "tr:nth-child(3)", "td:nth-child(2)",
      "p:first-of-type", "p:last-of-type", "span:first-of-type", "em:last-of-type", "li.x:first-child",
      "li:not(.x)", "span:not(#s2)", "input:not([disabled])", "p:not(.a)", "li:not([lang])",
      "ul > li:not(.x) + li", "div :not(.a)", "tr:nth-child(odd) td:last-child",
  };
  std::ifstream in(qvx::testing::FixturePath("css/select.html"), std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A fixture that cannot be opened reads as an empty string and is caught here.
  ASSERT_FALSE(html.empty());
  THtmlNode root;
  root.Parse(qvx::Utf8ToString(html));
  const TDomCSSTree tree(root);

  const std::string list = PathOf("selectors.txt");
  {
    // The inner block ends the stream's life, which flushes and closes the file before the script
    // reads it.
    std::ofstream out(list, std::ios::binary);
    for (const char* selector : selectors) out << selector << '\n';
  }
  const qvx::testing::TToolResult dump = qvx::testing::RunTool(
      "/usr/bin/python3 " + qvx::testing::Quoted(qvx::testing::FixturePath("css/css_select.py")) + " " +
      qvx::testing::Quoted(qvx::testing::FixturePath("css/select.html")) + " " + qvx::testing::Quoted(list));
  ASSERT_EQ(dump.ExitCode, 0);
  std::istringstream lines(dump.Output);
  int nonEmpty = 0;
  for (const char* selector : selectors) {
    std::string expected;
    // A selector without matches still takes up a line, an empty one. Reading fails only when the
    // script printed fewer lines than there are selectors.
    ASSERT_TRUE(std::getline(lines, expected)) << selector;
    const TJQueryProcessor query(qvx::Utf8ToString(selector));
    ASSERT_NE(query.Rule(), nullptr) << selector;
    std::string ours;
    for (const auto& element : tree.Elements()) {
      // Attribute n identifies an element. Elements without it are left out and the others are
      // joined by one blank in document order, so the script's line must have the same form to
      // compare equal.
      const String* n = element->Attribute(u"n");
      if (!n || !query.Matches(*element)) continue;
      if (!ours.empty()) ours += ' ';
      ours += qvx::StringToUtf8(*n);
    }
    EXPECT_EQ(ours, expected) << selector;
    nonEmpty += !expected.empty();
  }
  // More than 50 of the 60 selectors have to find something, since two empty lists would agree
  // without proving much.
  EXPECT_GT(nonEmpty, 50);
}

}  // namespace
}  // namespace html
