/*
 * Evaluates a parsed path over a tree by recursion, taking one step of the path per call. Select
 * collects matching nodes, Visit hands them to a callback, and SelectValue leaves one string in
 * Value. They start at the front of Nodes and reach later steps through the Next link. Children
 * are filtered by Matches, which also weighs the step's conditions. A condition whose operand is
 * itself a path starts a fresh processor at the node under test and passes Current along, so that
 * the nested path keeps the outer reference node.
 */
#pragma once
// The definitions of the path evaluator, for the unit that instantiates it for
// a kind of tree (htXPath.cpp for the HTML tree, htXMLNode.cpp for the XML tree).
// That unit defines in namespace html how its tree is walked (ChildCountOf,
// ChildOf, TagIs and TextOf for its node type); the evaluator finds them by
// argument-dependent lookup.
#include <optional>

#include "html/dom/htXPath.h"

namespace html {

// Accepts an optional sign and 1 to 18 digits, nothing else. The limit keeps the value inside 64
// bits without an overflow check, so a longer number, an empty string or a lone sign counts as
// plain text.
inline std::optional<std::int64_t> DecimalInteger(StringView s)
{
  std::size_t i = s.starts_with(u'-') || s.starts_with(u'+') ? 1 : 0;
  if (i == s.size() || s.size() - i > 18) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t j = i; j < s.size(); ++j) {
    if (s[j] < u'0' || s[j] > u'9') return std::nullopt;
    value = value * 10 + (s[j] - u'0');
  }
  return s.starts_with(u'-') ? -value : value;
}

template <class TNode>
TNode* RootOf(TNode* N)
{
  while (N->Parent()) N = N->Parent();
  return N;
}

// Siblings with a tag before N (so counting starts at 0).
template <class TNode>
int TaggedIndexOf(const TNode* N)
{
  // The parent is used unchecked, so a caller must rule out the root first, as TestHolds does.
  // Among the children text, a, text, b, where text has an empty tag, b gets 1.
  const TNode* parent = N->Parent();
  int n = 0;
  for (int i = 0; i < ChildCountOf(parent); ++i) {
    const TNode* sibling = ChildOf(parent, i);
    if (sibling == N) break;
    if (!sibling->Tag().empty()) ++n;
  }
  return n;
}

template <class TNode>
TNode* LastTaggedChildOf(const TNode* N)
{
  for (int i = ChildCountOf(N) - 1; i >= 0; --i)
    if (!ChildOf(N, i)->Tag().empty()) return ChildOf(N, i);
  return nullptr;
}

template <class TNode>
String TXPathProcessor<TNode>::XPathValue(TNode* Node, StringView Path, TNode* Current)
{
  TXPathProcessor processor(Path);
  // Without a given Current the node itself takes that role; OperandValue passes the outer one on.
  processor.Current = Current ? Current : Node;
  processor.SelectValue(processor.Root ? RootOf(Node) : Node);
  return processor.Value;
}

template <class TNode>
String TXPathProcessor<TNode>::OperandValue(const String& Text, bool Literal, bool Attribute, TNode* N) const
{
  if (Literal || DecimalInteger(Text)) return Text;  // a number stands for itself
  if (Attribute) return N->GetAttribute(Text);
  if (Text == u"text()") return TextOf(N);
  return XPathValue(N, Text, Current);
}

template <class TNode>
bool TXPathProcessor<TNode>::TestHolds(const TXCondition& C, TNode* N) const
{
  if (C.ctype == ctIndex) {
    if (!N->Parent()) return false;
    // An index of -1 asks for the last tagged child; other indexes count tagged siblings from 0.
    return C.index == -1 ? LastTaggedChildOf(N->Parent()) == N : TaggedIndexOf(N) == C.index;
  }
  if (C.HasRight || C.leftstr) {
    const String left = OperandValue(C.left, C.leftstr, C.leftattr, N);
    if (!C.HasRight) return !left.empty();
    const String right = OperandValue(C.right, C.rightstr, C.rightattr, N);
    // Equality compares text, while the ordering tests compare numbers: 07 and 7 are unequal here,
    // yet <= and >= both hold between them.
    if (C.ctype == ctEQ) return left == right;
    if (C.ctype == ctNotEQ) return left != right;
    const auto l = DecimalInteger(left);
    const auto r = DecimalInteger(right);
    // An operand that is not a decimal integer, such as 1.5, fails the ordering test whichever way
    // it points.
    if (!l || !r) return false;
    switch (C.ctype) {
      case ctLess:
        return *l < *r;
      case ctLessEQ:
        return *l <= *r;
      case ctAbove:
        return *l > *r;
      default:
        return *l >= *r;
    }
  }
  if (C.leftattr) return N->HasAttribute(C.left);
  if (C.left == u"text()") return !TextOf(N).empty();
  // A bare path holds when at least one node matches it from N, so the search may stop at the
  // first.
  TXPathProcessor relative(C.left);
  relative.Current = Current;
  return !relative.Select(N, true).empty();
}

// Folds the tests strictly from left to right, with no precedence: a or b and c means (a or b) and
// c. A step without conditions holds.
template <class TNode>
bool TXPathProcessor<TNode>::ConditionsHold(const TXPathNode& S, TNode* N) const
{
  bool result = true;
  for (const TXCondition& condition : S.Conditions) {
    const bool test = TestHolds(condition, N);
    switch (condition.Op) {
      case boAnd:
        result = result && test;
        break;
      case boOr:
        result = result || test;
        break;
      case boNot:
        result = result && !test;
        break;
    }
  }
  return result;
}

template <class TNode>
bool TXPathProcessor<TNode>::Matches(const TXPathNode& S, TNode* C) const
{
  // The tag is checked first, so conditions, which may walk the tree, run just for nodes that fit
  // by name.
  return (S.Kind == xkAsterisk || TagIs(C, S.Tag)) && ConditionsHold(S, C);
}

template <class TNode>
std::vector<TNode*> TXPathProcessor<TNode>::Select(TNode* Start, bool FirstOnly)
{
  std::vector<TNode*> result;
  if (!Nodes.empty()) MatchList(Nodes.front(), Start, result, FirstOnly);
  return result;
}

template <class TNode>
void TXPathProcessor<TNode>::SelectValue(TNode* Start)
{
  if (!Nodes.empty()) MatchValue(Nodes.front(), Start);
}

template <class TNode>
void TXPathProcessor<TNode>::Visit(TNode* Start, const TNodeProc& Proc)
{
  if (!Nodes.empty()) MatchVisit(Nodes.front(), Start, Proc);
}

// Returns false to end the whole search and true to let the callers go on with their siblings.
// With S.All the same step is tried again below each child, so a match comes before its own
// descendants. Nodes are appended without looking for duplicates: a parent step reached from two
// children adds that parent twice.
template <class TNode>
bool TXPathProcessor<TNode>::MatchList(const TXPathNode& S, TNode* N, std::vector<TNode*>& Result, bool FirstOnly)
{
  if (S.Kind == xkAttr) {
    if (N->HasAttribute(S.Tag)) Result.push_back(N);
    return !(FirstOnly && !Result.empty());
  }
  if (S.Kind == xkParent || S.Kind == xkCurrent) {
    TNode* target = S.Kind == xkParent ? N->Parent() : Current;
    // A missing target ends this branch alone; other branches may still match.
    if (!target) return true;
    if (S.Next) return MatchList(*S.Next, target, Result, FirstOnly);
    Result.push_back(target);
    return !FirstOnly;
  }
  for (int i = 0; i < ChildCountOf(N); ++i) {
    TNode* child = ChildOf(N, i);
    if (Matches(S, child)) {
      if (S.Next) {
        if (!MatchList(*S.Next, child, Result, FirstOnly)) return false;
      } else {
        Result.push_back(child);
        if (FirstOnly) return false;
      }
    }
    if (S.All && !MatchList(S, child, Result, FirstOnly)) return false;
  }
  return true;
}

template <class TNode>
void TXPathProcessor<TNode>::MatchValue(const TXPathNode& S, TNode* N)
{
  if (S.Kind == xkAttr) {
    Value = N->GetAttribute(S.Tag);
    return;
  }
  if (S.Kind == xkParent || S.Kind == xkCurrent) {
    TNode* target = S.Kind == xkParent ? N->Parent() : Current;
    if (!target) return;
    if (S.Next) MatchValue(*S.Next, target);
    else Value = TextOf(target);
    return;
  }
  for (int i = 0; i < ChildCountOf(N); ++i) {
    TNode* child = ChildOf(N, i);
    if (Matches(S, child)) {
      if (S.Next) {
        MatchValue(*S.Next, child);
      } else {
        Value = TextOf(child);
        if (S.All) MatchValue(S, child);  // a deeper match replaces it
        return;
      }
    }
    if (S.All) MatchValue(S, child);
    // Text found below ends the search. An empty result lets the next sibling try: for a/b, when
    // the b of the first a has no text, the second a is searched.
    if (!Value.empty()) return;
  }
}

// Returns false as soon as the callback clears its flag, and each level passes that up, so no
// further node is visited.
template <class TNode>
bool TXPathProcessor<TNode>::MatchVisit(const TXPathNode& S, TNode* N, const TNodeProc& Proc)
{
  if (S.Kind == xkAttr) return true;
  if (S.Kind == xkParent) {
    TNode* target = N->Parent();
    if (!target) return true;
    if (S.Next) return MatchVisit(*S.Next, target, Proc);
    bool goOn = true;
    Proc(target, goOn);
    return goOn;
  }
  for (int i = 0; i < ChildCountOf(N); ++i) {
    TNode* child = ChildOf(N, i);
    if (S.All && !MatchVisit(S, child, Proc)) return false;  // descendants first
    if (Matches(S, child)) {
      if (S.Next) {
        if (!MatchVisit(*S.Next, child, Proc)) return false;
      } else {
        bool goOn = true;
        Proc(child, goOn);
        if (!goOn) return false;
      }
    }
  }
  return true;
}

}  // namespace html
