#include "html/css/htCSSMatch.h"

#include "Common/xException.h"

namespace html {

namespace {

// The pseudo-elements: a compound naming only these has no pseudo-class shape.
constexpr TCSSPseudoClasses kPseudoElements{pcBefore, pcAfter, pcMarker};

bool TagMatches(const TCSSSelector& S, const ICSSElement& E)
{
  return S.Tag.empty() || S.Universal || StringView(S.Tag) == E.Tag();
}

bool IdMatches(const TCSSSelector& S, const ICSSElement& E)
{
  return S.Id.empty() || StringView(S.Id) == E.Id();
}

bool ClassesMatch(const TCSSSelector& S, const ICSSElement& E)
{
  const std::span<const TCSSClassRec> own = E.Classes();
  if (own.size() < S.Classes.size()) return false;
  for (const TCSSClassRec& wanted : S.Classes) {
    bool found = false;
    for (const TCSSClassRec& rec : own)
      if (rec.Hash == wanted.Hash && rec.Name == wanted.Name) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

// 1-based position against an :nth argument: -1 odd, -2 even, else the number.
bool NthMatches(int position, int arg)
{
  if (arg == -1) return position % 2 == 1;
  if (arg == -2) return position % 2 == 0;
  return position == arg;
}

bool PseudoMatches(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClasses state)
{
  const bool nthChild = S.PseudoClasses.Has(pcNthChild);
  const bool nthOfType = S.PseudoClasses.Has(pcNthOfType);
  if (!nthChild && !nthOfType) return state.Contains(S.PseudoClasses);
  if (nthChild && !NthMatches(E.ChildIndex() + 1, S.NthArg)) return false;
  if (nthOfType && !NthMatches(E.TagIndex() + 1, S.NthArg)) return false;
  // With odd or even the other members are not tested.
  if (S.NthArg < 0) return true;
  TCSSPseudoClasses rest = S.PseudoClasses;
  rest.Exclude(pcNthChild);
  rest.Exclude(pcNthOfType);
  return state.Contains(rest);
}

// " " + wanted + " " occurs in " " + value + " ", without building either.
bool ContainsWord(StringView value, StringView wanted)
{
  for (std::size_t at = value.find(wanted); at != StringView::npos; at = value.find(wanted, at + 1)) {
    const std::size_t end = at + wanted.size();
    if ((at == 0 || value[at - 1] == u' ') && (end == value.size() || value[end] == u' ')) return true;
  }
  return false;
}

bool ConditionHolds(const TCSSCondition& c, const String* attribute)
{
  if (!attribute) return c.Operator == coNotEqual;
  const StringView value = *attribute;
  const StringView wanted = c.Value;
  switch (c.Operator) {
    case coEquals: return wanted.empty() || value == wanted;
    case coBegins: return !wanted.empty() && value.starts_with(wanted);
    case coEnds: return value.ends_with(wanted);
    case coContains: return value.find(wanted) != StringView::npos;
    case coWord: return ContainsWord(value, wanted);
    case coDashPrefix:
      return value.starts_with(wanted) && (value.size() == wanted.size() || value[wanted.size()] == u'-');
    case coNotEqual: return value != wanted;
  }
  return false;
}

bool ConditionsHold(const TCSSSelector& S, const ICSSElement& E)
{
  if (S.Conditions.empty()) return true;
  // Only operator 6 accepts a missing attribute, so an element without any
  // needs no lookups for the other operators.
  const bool any = E.HasAttributes();
  for (const TCSSCondition& c : S.Conditions)
    if (!ConditionHolds(c, any ? E.Attribute(c.Name) : nullptr)) return false;
  return true;
}

// Steps 1-5 of the compound test: everything but the negations.
bool MatchSimple(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClasses state)
{
  return TagMatches(S, E) && IdMatches(S, E) && ClassesMatch(S, E) && PseudoMatches(S, E, state) &&
         ConditionsHold(S, E);
}

// The fast tests, one per shape. A shape without pseudo-classes may still
// name pseudo-elements, which the state must hold as in the full test.
bool MatchUniversal(const TCSSSelector& S, const ICSSElement&, TCSSPseudoClasses state)
{
  return state.Contains(S.PseudoClasses);
}

bool MatchTag(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClasses state)
{
  return StringView(S.Tag) == E.Tag() && state.Contains(S.PseudoClasses);
}

bool MatchId(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClasses state)
{
  return StringView(S.Id) == E.Id() && state.Contains(S.PseudoClasses);
}

bool MatchClasses(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClasses state)
{
  return ClassesMatch(S, E) && state.Contains(S.PseudoClasses);
}

bool MatchTagClasses(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClasses state)
{
  return StringView(S.Tag) == E.Tag() && ClassesMatch(S, E) && state.Contains(S.PseudoClasses);
}

bool MatchConditions(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClasses state)
{
  return state.Contains(S.PseudoClasses) && ConditionsHold(S, E);
}

bool MatchPseudoConditions(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClasses state)
{
  return PseudoMatches(S, E, state) && ConditionsHold(S, E);
}

bool MatchClassesPseudo(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClasses state)
{
  return ClassesMatch(S, E) && PseudoMatches(S, E, state);
}

TCSSMatcher ChooseMatcher(const TCSSSelector& S)
{
  if (!S.Negations.empty()) return &CSSMatchCompound;
  const auto pseudo = TCSSPseudoClasses::FromBits(S.PseudoClasses.Bits() & ~kPseudoElements.Bits());
  enum : unsigned { kTag = 1, kId = 2, kClasses = 4, kConditions = 8, kPseudo = 16 };
  const unsigned shape = (!S.Tag.empty() && !S.Universal ? kTag : 0u) | (!S.Id.empty() ? kId : 0u) |
                         (!S.Classes.empty() ? kClasses : 0u) | (!S.Conditions.empty() ? kConditions : 0u) |
                         (!pseudo.Empty() ? kPseudo : 0u);
  switch (shape) {
    case 0: return &MatchUniversal;
    case kTag: return &MatchTag;
    case kId: return &MatchId;
    case kClasses: return &MatchClasses;
    case kTag | kClasses: return &MatchTagClasses;
    case kConditions: return &MatchConditions;
    case kConditions | kPseudo: return &MatchPseudoConditions;
    case kClasses | kPseudo: return &MatchClassesPseudo;
    default: return &CSSMatchCompound;
  }
}

bool Matches(const TCSSSelector& S, const ICSSElement& E, TCSSPseudoClass pseudo)
{
  QVX_ASSERT(S.Matcher, "selector matched before Prepare");
  TCSSPseudoClasses state = E.CurrentPC();
  if (pseudo != pcNone) state.Include(pseudo);
  return S.Matcher(S, E, state);
}

}  // namespace

void Prepare(TCSSSelector& Selector)
{
  for (TCSSSelector* compound = &Selector; compound; compound = compound->Left.get()) {
    if (!compound->AttrText.empty()) compound->ParseConditions();
    for (const auto& negation : compound->Negations) {
      if (!negation->AttrText.empty()) negation->ParseConditions();
      negation->Matcher = &CSSMatchCompound;
    }
    compound->Matcher = ChooseMatcher(*compound);
  }
}

bool CSSMatchCompound(const TCSSSelector& Selector, const ICSSElement& Element, TCSSPseudoClasses State)
{
  if (!MatchSimple(Selector, Element, State)) return false;
  for (const auto& negation : Selector.Negations)
    if (MatchSimple(*negation, Element, State)) return false;
  return true;
}

// The chain is walked without recursion (a selector from a mail may have any
// number of compounds) and without exponential backtracking. Retrying
// another ancestor of a descendant combinator, or another earlier sibling of a
// "~", is needed only at the nearest such combinator: a failure further left
// is final for every candidate on the right, because any other candidate
// there offers the compounds on the left a subset of the same ancestors and
// siblings. So the walk keeps two resume points, the latest descendant and the
// latest general-sibling step after it, and a failure resumes at one of them
// or ends the test:
// - a compound that does not match resumes at the nearer of the two, except
//   that a child step crossed since the sibling step skips that sibling step
//   (another sibling has the same parent);
// - a missing parent, or a descendant step out of ancestors, ends the test;
// - a missing previous sibling, or a sibling step out of siblings, resumes at
//   the descendant step.
bool TestElement(const ICSSElement& Element, const TCSSSelector& Selector, TCSSPseudoClass Pseudo)
{
  if (Pseudo != pcNone && !Selector.PseudoClasses.Has(Pseudo)) return false;

  struct TResume {
    const TCSSSelector* Compound = nullptr;  // its combinator is the step to retry
    const ICSSElement* Candidate = nullptr;  // the node its Left was tried on last
  };
  TResume descendant;
  TResume sibling;  // only after the descendant step
  bool childSinceSibling = false;

  const TCSSSelector* compound = &Selector;
  const ICSSElement* node = &Element;
  for (;;) {
    // Whether the failure may resume at the sibling step.
    bool toSibling = true;
    if (Matches(*compound, *node, Pseudo)) {
      if (!compound->Left) return true;
      const ICSSElement* next = nullptr;
      switch (compound->Combinator) {
        case ccDescendant:
          next = node->Parent();
          descendant = {compound, next};
          sibling = {};
          if (!next) return false;
          break;
        case ccChild:
          next = node->Parent();
          childSinceSibling = true;
          if (!next) return false;
          break;
        case ccAdjacent:
          next = node->PreviousElement();
          if (!next) toSibling = false;
          break;
        case ccSibling:
          next = node->PreviousElement();
          sibling = {compound, next};
          childSinceSibling = false;
          if (!next) toSibling = false;
          break;
      }
      if (next) {
        compound = compound->Left.get();
        node = next;
        continue;
      }
    }
    // Resume at a retry point: the sibling step first when allowed.
    if (toSibling && sibling.Compound && !childSinceSibling) {
      sibling.Candidate = sibling.Candidate->PreviousElement();
      if (sibling.Candidate) {
        compound = sibling.Compound->Left.get();
        node = sibling.Candidate;
        continue;
      }
    }
    if (!descendant.Compound) return false;
    descendant.Candidate = descendant.Candidate->Parent();
    if (!descendant.Candidate) return false;
    compound = descendant.Compound->Left.get();
    node = descendant.Candidate;
    sibling = {};
  }
}

}  // namespace html
