/*
 * Reads a path into a chain of steps and runs it over a node tree. The constructor cuts the path
 * at its slashes and parses the predicates; Select and Visit then feed a node set through Step
 * once for each step, while SelectValue does so up to the last step and lets MatchValue find the
 * text. Predicates may hold paths themselves, which are run by further processors that inherit
 * Current. Current must be set between construction and the run, and the tree must not change
 * while nodes are being collected.
 */
#include "html/dom/htXPath.h"

#include <optional>
#include <unordered_set>

#include "Common/xUnicode.h"

namespace html {

namespace {

// An optional sign and 1 to 18 digits; anything else, a lone sign included, is no number. Eighteen
// digits always fit into 64 bits, so the sum needs no overflow check.
std::optional<std::int64_t> DecimalInteger(StringView s)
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

bool IsQuote(char16_t c)
{
  return c == u'\'' || c == u'"';
}

void SkipBlanks(StringView s, std::size_t& pos)
{
  while (pos < s.size() && s[pos] <= 32) ++pos;
}

// Up to a blank, "!", "<", "=" or ">" outside quotes and brackets.
StringView ReadOperand(StringView s, std::size_t& pos)
{
  const std::size_t start = pos;
  // Quotes hide everything up to their partner, and brackets hide the operators of a nested
  // predicate. "b[x=1]>2" therefore gives the operand "b[x=1]" and leaves pos on the ">".
  char16_t quote = 0;
  int depth = 0;
  for (; pos < s.size(); ++pos) {
    const char16_t c = s[pos];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (IsQuote(c)) {
      quote = c;
    } else if (c == u'[') {
      ++depth;
    } else if (c == u']') {
      --depth;
    } else if (depth <= 0 && (c <= 32 || c == u'!' || c == u'<' || c == u'=' || c == u'>')) {
      break;
    }
  }
  return s.substr(start, pos - start);
}

void SetOperand(StringView text, String& operand, bool& literal, bool& attribute)
{
  if (!text.empty() && IsQuote(text.front())) {
    literal = true;
    // Drops the first and the last unit, the quotes; a lone quote gives an empty literal.
    operand = String(text.size() >= 2 ? text.substr(1, text.size() - 2) : StringView());
  } else if (text.starts_with(u'@')) {
    attribute = true;
    operand = String(text.substr(1));
  } else {
    operand = String(text);
  }
}

// Moves pos only on a match. The comparison respects case, and callers pass the joining words with
// their trailing blank so that a name such as "order" is not taken for "or".
bool ReadKeyword(StringView s, std::size_t& pos, StringView keyword)
{
  if (s.substr(pos).starts_with(keyword)) {
    pos += keyword.size();
    return true;
  }
  return false;
}

}  // namespace

// Root is only recorded here; the caller chooses the start node by it. In "//a" the first slash
// sets Root, and the second is left for ExtractPathPart, which turns it into All.
TXPathProcessor::TXPathProcessor(StringView Path)
{
  std::size_t pos = 0;
  if (Path.starts_with(u'/')) {
    Root = true;
    pos = 1;
  }
  if (Path.substr(pos).starts_with(u"./")) pos += 2;
  while (pos < Path.size()) ExtractPathPart(Path, pos);
  // Linked only after the last step is in place, because a growing vector moves its elements and
  // would leave earlier pointers dangling. Nodes must not grow after this either.
  for (std::size_t i = 0; i + 1 < Nodes.size(); ++i) Nodes[i].Next = &Nodes[i + 1];
}

void TXPathProcessor::ExtractPathPart(StringView Path, std::size_t& Pos)
{
  TXPathNode node;
  // The separator before was consumed with the previous step, so a slash here is the second one of
  // "//".
  if (Path[Pos] == u'/') {
    node.All = true;
    ++Pos;
  }
  const std::size_t start = Pos;
  std::size_t bracket = StringView::npos;
  char16_t quote = 0;
  int depth = 0;
  for (; Pos < Path.size(); ++Pos) {
    const char16_t c = Path[Pos];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (IsQuote(c)) {
      quote = c;
    } else if (c == u'[') {
      if (bracket == StringView::npos) bracket = Pos;
      ++depth;
    } else if (c == u']') {
      --depth;
    } else if (c == u'/' && depth <= 0) {
      // A slash inside quotes or a predicate belongs to the condition and does not end the step.
      break;
    }
  }
  const std::size_t end = Pos;
  if (Pos < Path.size()) ++Pos;  // the separator
  StringView tag = Path.substr(start, end - start);
  if (bracket != StringView::npos) {
    tag = Path.substr(start, bracket - start);
    // The length leaves out both brackets. In "item[2]/name" bracket is 4 and end is 7, so one
    // unit, "2", goes to ParseConditions and the tag is "item".
    const std::size_t length = end - bracket >= 2 ? end - bracket - 2 : 0;
    ParseConditions(Path.substr(bracket + 1, length), node);
  }
  if (tag == u"*") {
    node.Kind = xkAsterisk;
  } else if (tag == u"..") {
    node.Kind = xkParent;
  } else if (qvx::SameTextAscii(tag, u"current")) {
    node.Kind = xkCurrent;
  } else if (tag == u"text()") {
    // Stays a step of kind xkTag with an empty tag, which Matches treats as text.
    tag = StringView();
  } else if (tag.starts_with(u'@')) {
    node.Kind = xkAttr;
    tag.remove_prefix(1);
  }
  node.Tag = String(tag);
  Nodes.push_back(std::move(node));
}

void TXPathProcessor::ParseConditions(StringView s, TXPathNode& PN)
{
  // A predicate that is nothing but a number is an index. One that merely starts with a digit, or
  // is too large for 32 bits, falls through to the general tests below.
  if (!s.empty() && s[0] >= u'0' && s[0] <= u'9') {
    if (const auto n = DecimalInteger(s); n && *n <= INT32_MAX) {
      TXCondition condition;
      condition.ctype = ctIndex;
      condition.index = static_cast<std::int32_t>(*n);
      PN.Conditions.push_back(condition);
      return;
    }
  }
  if (qvx::SameTextAscii(s, u"last()")) {
    TXCondition condition;
    condition.ctype = ctIndex;
    condition.index = -1;
    PN.Conditions.push_back(condition);
    return;
  }
  std::size_t pos = 0;
  for (SkipBlanks(s, pos); pos < s.size(); SkipBlanks(s, pos)) {
    const std::size_t before = pos;
    TXCondition condition;
    if (ReadKeyword(s, pos, u"and ")) {
      SkipBlanks(s, pos);
      // "and not" is stored as boNot alone, since ConditionsHold already joins a boNot test with
      // "and".
      if (ReadKeyword(s, pos, u"not ")) condition.Op = boNot;
    } else if (ReadKeyword(s, pos, u"or ")) {
      condition.Op = boOr;
    } else if (ReadKeyword(s, pos, u"not ")) {
      condition.Op = boNot;
    }
    SkipBlanks(s, pos);
    SetOperand(ReadOperand(s, pos), condition.left, condition.leftstr, condition.leftattr);
    SkipBlanks(s, pos);
    // The operators of two units stand first; otherwise "<=" would match as "<" and leave "=" to
    // the right operand.
    static constexpr struct {
      StringView Text;
      TXConditionType Type;
    } kOperators[] = {{u"!=", ctNotEQ}, {u"<=", ctLessEQ}, {u">=", ctAboveEQ},
                      {u"<", ctLess},   {u">", ctAbove},    {u"=", ctEQ}};
    for (const auto& op : kOperators)
      if (ReadKeyword(s, pos, op.Text)) {
        condition.ctype = op.Type;
        condition.HasRight = true;
        SkipBlanks(s, pos);
        SetOperand(ReadOperand(s, pos), condition.right, condition.rightstr, condition.rightattr);
        break;
      }
    PN.Conditions.push_back(std::move(condition));
    // Keeps the loop finite: on a lone "!" ReadOperand stops at once and no operator matches, so
    // nothing else would move pos.
    if (pos == before) ++pos;  // a stray unit
  }
}

namespace {

enum TWalkOrder { woDocument, woDescendantsFirst };

THtNode* LeftmostLeaf(THtNode* N)
{
  while (N->Count() > 0) N = N->GetNode(0);
  return N;
}

// Visits the tree of Root in the given order until Visit answers false.
template <class TVisit>
void WalkTree(THtNode* Root, TWalkOrder Order, TVisit&& Visit)
{
  if (Order == woDocument) {
    for (THtNode* n = Root; n && Visit(n); n = n->NextNode()) {
    }
    return;
  }
  // Starts at the deepest first child and climbs to a parent only after its last child, so each
  // node comes after all its descendants and Root comes last.
  for (THtNode* n = LeftmostLeaf(Root); Visit(n) && n != Root;)
    n = n->NextSibling() ? LeftmostLeaf(n->NextSibling()) : n->Parent();
}

// Puts the nodes in the order given, each once. One walk over each tree that
// holds them, ending at the last of them.
void Arrange(std::vector<THtNode*>& Nodes, TWalkOrder Order)
{
  if (Nodes.size() < 2) return;
  // The set serves two ends: it folds duplicates into one entry, and its running empty ends the
  // walk early. It must be filled before the vector is moved from.
  std::unordered_set<const THtNode*> pending(Nodes.begin(), Nodes.end());
  const std::vector<THtNode*> given = std::move(Nodes);
  Nodes.clear();
  for (THtNode* node : given) {
    if (!pending.contains(node)) continue;  // placed by the walk of its tree
    WalkTree(node->Root(), Order, [&](THtNode* n) {
      if (pending.erase(n) > 0) Nodes.push_back(n);
      return !pending.empty();
    });
  }
}

}  // namespace

String TXPathProcessor::XPathValue(THtNode* Node, StringView Path, THtNode* Current)
{
  TXPathProcessor processor(Path);
  processor.Current = Current ? Current : Node;
  processor.SelectValue(processor.Root ? Node->Root() : Node);
  return processor.Value;
}

// An operand is tried as a literal or number, then as an attribute, then as the node's own text,
// and last as a path run from N. Passing Current on keeps "current" bound to the outer query's
// node inside nested paths.
String TXPathProcessor::OperandValue(const String& Text, bool Literal, bool Attribute, THtNode* N) const
{
  if (Literal || DecimalInteger(Text)) return Text;  // a number stands for itself
  if (Attribute) return N->GetAttribute(Text);
  if (Text == u"text()") return N->TextContent();
  return XPathValue(N, Text, Current);
}

bool TXPathProcessor::TestHolds(const TXCondition& C, THtNode* N) const
{
  if (C.ctype == ctIndex) {
    if (!N->Parent()) return false;
    // The node is asked for its own place under its parent; the matches of the step are not
    // counted.
    return C.index == -1 ? N->Parent()->LastChildTag() == N : N->ChildIndex() == C.index;
  }
  if (C.HasRight || C.leftstr) {
    const String left = OperandValue(C.left, C.leftstr, C.leftattr, N);
    if (!C.HasRight) return !left.empty();
    const String right = OperandValue(C.right, C.rightstr, C.rightattr, N);
    // Equality compares text, so "01" and "1" differ. The ordering operators need integers on both
    // sides, which makes "10" greater than "9"; if either side is no integer the test fails.
    if (C.ctype == ctEQ) return left == right;
    if (C.ctype == ctNotEQ) return left != right;
    const auto l = DecimalInteger(left);
    const auto r = DecimalInteger(right);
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
  if (C.left == u"text()") return !N->TextContent().empty();
  // A bare path tests for existence: one match is enough, whatever its text.
  TXPathProcessor relative(C.left);
  relative.Current = Current;
  return !relative.Select(N, true).empty();
}

// The tests are joined strictly from left to right without precedence: "a or b and c" means (a or
// b) and c. The start value true makes the first test, joined by the default boAnd, count as it
// is, and a step without conditions always holds.
bool TXPathProcessor::ConditionsHold(const TXPathNode& S, THtNode* N) const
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

bool TXPathProcessor::Matches(const TXPathNode& S, THtNode* C) const
{
  // "text()" (the empty tag) stands for text and CDATA, not for comments and
  // instructions, which have no tag in the XML tree either.
  const bool tagged = S.Kind == xkAsterisk ||
                      (C->Tag() == S.Tag && (!S.Tag.empty() || (C->TagType != htComment && C->TagType != htDirective)));
  return tagged && ConditionsHold(S, C);
}

// Walks with parent and sibling links instead of recursion, so deep trees need no stack. A match
// is stored before its children are entered, which gives document order and also finds matches
// inside matches.
void TXPathProcessor::CollectMatches(const TXPathNode& S, THtNode* N, TNodeSet& Out, bool FirstOnly) const
{
  THtNode* node = N->Count() > 0 ? N->GetNode(0) : nullptr;
  while (node) {
    if (Matches(S, node)) {
      Out.push_back(node);
      if (FirstOnly) return;
    }
    if (S.All && node->Count() > 0) {
      node = node->GetNode(0);
      continue;
    }
    // Climbs until some ancestor has a next sibling; reaching N means its whole subtree is done.
    // Without "//" the parent is N at once.
    while (!node->NextSibling()) {
      node = node->Parent();
      if (node == N) return;
    }
    node = node->NextSibling();
  }
}

TXPathProcessor::TNodeSet TXPathProcessor::Step(const TNodeSet& From, const TXPathNode& S, TStepMode Mode,
                                                bool FirstOnly) const
{
  TNodeSet to;
  switch (S.Kind) {
    // In callback mode the set stays empty, so Visit calls nothing for a path with an attribute
    // step.
    case xkAttr:
      // The element is the match; a subset keeps the order of the set.
      if (Mode == smList)
        for (THtNode* n : From)
          if (n->HasAttribute(S.Tag)) to.push_back(n);
      return to;
    case xkParent:
      for (THtNode* n : From)
        if (n->Parent()) to.push_back(n->Parent());
      break;
    case xkCurrent:
      if (Mode == smList) {
        if (Current && !From.empty()) to.push_back(Current);
        return to;
      }
      [[fallthrough]];  // the callback form takes "current" for a tag
    case xkTag:
    case xkAsterisk:
      // Stopping early is right only with a single start node. With several, nested starts can
      // reach the same nodes, and the first match of one need not come first in the document;
      // Arrange sorts that out below.
      for (THtNode* n : From) CollectMatches(S, n, to, FirstOnly && From.size() == 1);
      if (From.size() == 1) return to;  // one walk gives document order
      break;
  }
  Arrange(to, woDocument);
  return to;
}

std::vector<THtNode*> TXPathProcessor::Select(THtNode* Start, bool FirstOnly)
{
  if (Nodes.empty()) return {};
  TNodeSet nodes{Start};
  for (const TXPathNode* S = &Nodes.front(); S && !nodes.empty(); S = S->Next) {
    // Only the last step may stop at its first match; an earlier one must keep all its nodes, as
    // the first may lead nowhere.
    nodes = Step(nodes, *S, smList, FirstOnly && !S->Next);
    if (S->Kind == xkAttr) break;  // nothing follows an attribute step
  }
  if (FirstOnly && nodes.size() > 1) nodes.resize(1);
  return nodes;
}

void TXPathProcessor::SelectValue(THtNode* Start)
{
  if (Nodes.empty()) return;
  TNodeSet nodes{Start};
  const TXPathNode* S = &Nodes.front();
  // Leaves S on the last step, or on the first attribute step, for MatchValue to answer.
  for (; S->Next && S->Kind != xkAttr && !nodes.empty(); S = S->Next) nodes = Step(nodes, *S, smList, false);
  // Under "//" a node inside one already searched has nothing new to give.
  const THtNode* searched = nullptr;
  for (THtNode* node : nodes) {
    // Comparing with the last searched node is enough: in document order a node's descendants
    // follow it directly.
    if (S->All && searched && node->HasAsParent(searched)) continue;
    MatchValue(*S, node);
    // A match with empty text does not end the query; the next start node is tried.
    if (!Value.empty()) return;
    searched = node;
  }
}

// An attribute, parent or "current" step is answered from N or its links, while tag and wildcard
// steps look through N's children and, with All, recurse below them.
void TXPathProcessor::MatchValue(const TXPathNode& S, THtNode* N)
{
  switch (S.Kind) {
    case xkAttr:
      Value = N->GetAttribute(S.Tag);
      return;
    case xkParent:
      if (N->Parent()) Value = N->Parent()->TextContent();
      return;
    case xkCurrent:
      if (Current) Value = Current->TextContent();
      return;
    case xkTag:
    case xkAsterisk:
      break;
  }
  for (int i = 0; i < N->Count(); ++i) {
    THtNode* child = N->GetNode(i);
    if (Matches(S, child)) {
      Value = child->TextContent();
      if (S.All) MatchValue(S, child);  // a deeper match replaces it
      return;
    }
    if (S.All) MatchValue(S, child);
    if (!Value.empty()) return;
  }
}

void TXPathProcessor::Visit(THtNode* Start, const THtNodeProcRef& Proc)
{
  if (Nodes.empty()) return;
  TNodeSet nodes{Start};
  for (const TXPathNode* S = &Nodes.front(); S && !nodes.empty(); S = S->Next)
    nodes = Step(nodes, *S, smCallback, false);
  // All matches are collected before the first call, so Proc sees a fixed list of plain pointers.
  // It may free the node it is given, but not one still waiting in the list, such as a later
  // sibling.
  Arrange(nodes, woDescendantsFirst);
  for (THtNode* node : nodes) {
    bool goOn = true;
    Proc(node, goOn);
    if (!goOn) return;
  }
}

// ---------------------------------------------------------------- node queries

IHtNodeList THtNode::XPath(StringView Path, bool FirstOnly, THtNode* Current)
{
  TXPathProcessor processor(Path);
  processor.Current = Current ? Current : this;
  IHtNodeList result = THtNodeList::CreateResult();
  for (THtNode* node : processor.Select(this, FirstOnly)) result->Add(node);
  return result;
}

void THtNode::XPath(StringView Path, const THtNodeProcRef& Proc)
{
  // A path that starts with "/" runs from the root of the tree, while "current" still stands for
  // this node.
  TXPathProcessor processor(Path);
  processor.Current = this;
  processor.Visit(processor.Root ? Root() : this, Proc);
}

String THtNode::XPathValue(StringView Path, THtNode* Current)
{
  return TXPathProcessor::XPathValue(this, Path, Current);
}

}  // namespace html
