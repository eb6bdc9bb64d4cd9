#pragma once
// Compound selectors: tag, id, classes, attribute conditions, pseudo-classes
// and negations of one compound, linked to the compound on their left by a
// combinator. The rightmost compound stands for the whole selector.
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "html/css/htCSSKeywords.h"
#include "html/css/htCSSToken.h"

namespace html {

// The names after ":" or "::"; pcBefore, pcAfter and pcMarker are the
// pseudo-elements. A name the engine does not know is pcUnknown, which no
// element state holds.
// clang-format off
#define HT_CSS_PSEUDO_CLASS(X)                                                                                      \
  X(pcNone) X(pcLink) X(pcHover) X(pcActive) X(pcVisited) X(pcFocus) X(pcBefore) X(pcAfter) X(pcFirstLetter)       \
  X(pcFirstChild) X(pcLastChild) X(pcOnlyChild) X(pcNthChild) X(pcNthOfType) X(pcFirstOfType) X(pcLastOfType)      \
  X(pcChecked) X(pcEmpty) X(pcTarget) X(pcValid) X(pcInvalid) X(pcSelection) X(pcOnlyOfType) X(pcMarker)          \
  X(pcFocusWithin) X(pcUnknown)
// clang-format on
HT_CSS_ENUMERATION(TCSSPseudoClass, HT_CSS_PSEUDO_CLASS)

using TCSSPseudoClasses = TEnumSet<TCSSPseudoClass, std::uint32_t>;

// The member named by text such as "first-child" (hyphens dropped, case
// ignored); pcUnknown for any other name.
TCSSPseudoClass CSSPseudoClassOf(StringView name);

// How an attribute condition tests the attribute's value (case-sensitive).
enum TCSSConditionOp : std::uint8_t {
  coEquals,      // [a] present; [a=v] equal to v
  coBegins,      // [a^=v]; an empty v never matches
  coEnds,        // [a$=v]
  coContains,    // [a*=v]
  coWord,        // [a~=v]: v is one of the blank-separated words
  coDashPrefix,  // [a|=v]: v, or v followed by "-"
  coNotEqual,    // [a!=v]; a missing attribute satisfies it
};

struct TCSSCondition {
  String Name;   // as written
  String Value;  // quotes already removed by the tokenizer
  TCSSConditionOp Operator = coEquals;
};

// A class name, trimmed and lower-cased, with the RSHash the element's class
// list carries.
struct TCSSClassRec {
  String Name;
  std::uint32_t Hash = 0;
};
using TClassesArray = std::vector<TCSSClassRec>;

// How a compound relates to the compound on its left.
enum TCSSCombinator : std::uint8_t {
  ccDescendant,  // a blank
  ccChild,       // ">"
  ccAdjacent,    // "+"
  ccSibling,     // "~"
};

class TCSSSection;
struct TCSSSelector;
// The element side of matching; the styled node implements it.
struct ICSSElement;
// The test of one compound against an element under a pseudo-class state.
using TCSSMatcher = bool (*)(const TCSSSelector&, const ICSSElement&, TCSSPseudoClasses state);

// The separator of successive attribute conditions in AttrText.
constexpr char16_t kAttrSeparator = 0x01;

struct TCSSSelector {
  TCSSSelector() = default;
  TCSSSelector(const TCSSSelector&) = delete;
  TCSSSelector& operator=(const TCSSSelector&) = delete;
  // Unlinks the chain of Left compounds one by one, so that a long chain
  // never recurses.
  ~TCSSSelector();

  std::unique_ptr<TCSSSelector> Left;  // nil for the leftmost compound
  TCSSCombinator Combinator = ccDescendant;
  String Tag;  // lower case; "*" for the universal selector
  bool Universal = false;
  String Id;
  // Raw text of the attribute conditions, separated by kAttrSeparator.
  String AttrText;
  std::vector<TCSSCondition> Conditions;  // from AttrText by ParseConditions
  TClassesArray Classes;
  TCSSPseudoClasses PseudoClasses;
  TCSSPseudoClass FirstPseudo = pcNone;  // the first one named
  int PseudoCount = 0;                   // distinct members named
  // Of :nth-child and :nth-of-type: -1 odd, -2 even, else the number.
  int NthArg = 0;
  std::vector<std::unique_ptr<TCSSSelector>> Negations;  // the compounds of :not(...)
  TCSSSection* Section = nullptr;                        // set on the rightmost compound
  std::uint32_t Weight = 0;                              // specificity or the sheet's fixed weight
  std::uint32_t Order = 0;                               // order number within the style sheets
  std::size_t StartPos = 0;                              // source range of the selector text
  std::size_t EndPos = 0;
  TCSSMatcher Matcher = nullptr;

  // Trims, lower-cases, hashes and appends a class.
  void AddClass(StringView text);
  // Adds the member the name maps to, once; argument is the first token inside
  // the parentheses of a functional pseudo-class, or nil.
  void AddPseudoClass(StringView name, const TCSSToken* argument);
  // Splits AttrText into Conditions.
  void ParseConditions();
  // The weight of the whole chain from this compound leftwards.
  std::uint32_t Specificity() const;
};

// The owning list of a rule's selectors.
using TCSSSelectors = std::vector<std::unique_ptr<TCSSSelector>>;

// The chain from its leftmost compound to this one, as text.
String SelectorToText(const TCSSSelector& selector);

}  // namespace html
