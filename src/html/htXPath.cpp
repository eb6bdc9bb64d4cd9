#include "htXPath.h"

#include <optional>

#include "htXMLNode.h"
#include "xUnicode.h"

namespace html {

namespace {

bool IsQuote(char16_t c)
{
  return c == u'\'' || c == u'"';
}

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

void SkipBlanks(StringView s, std::size_t& pos)
{
  while (pos < s.size() && s[pos] <= 32) ++pos;
}

// Up to a blank, "!", "<", "=" or ">" outside quotes and brackets.
StringView ReadOperand(StringView s, std::size_t& pos)
{
  const std::size_t start = pos;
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
    operand = String(text.size() >= 2 ? text.substr(1, text.size() - 2) : StringView());
  } else if (text.starts_with(u'@')) {
    attribute = true;
    operand = String(text.substr(1));
  } else {
    operand = String(text);
  }
}

bool ReadKeyword(StringView s, std::size_t& pos, StringView keyword)
{
  if (s.substr(pos).starts_with(keyword)) {
    pos += keyword.size();
    return true;
  }
  return false;
}

// ---- how the queries see each kind of tree

int ChildCountOf(const THtNode* N)
{
  return N->Count();
}

THtNode* ChildOf(const THtNode* N, int Index)
{
  return N->GetNode(Index);
}

bool TagIs(const THtNode* N, const String& Tag)
{
  return N->Tag() == Tag;
}

String TextOf(const THtNode* N)
{
  return N->TextContent();
}

int ChildCountOf(const THtXMLNode* N)
{
  return N->ChildCount();
}

THtXMLNode* ChildOf(const THtXMLNode* N, int Index)
{
  return N->GetNode(Index);
}

// Comments and instructions of the XML tree have no tag either; "text()"
// stands for text and CDATA only.
bool TagIs(const THtXMLNode* N, const String& Tag)
{
  return N->Tag() == Tag && (N->NodeType() == xnElement || N->NodeType() == xnCData);
}

// The own content followed by the text of every text, CDATA and element child.
String TextOf(const THtXMLNode* N)
{
  String result = N->Content();
  for (int i = 0; i < N->ChildCount(); ++i) {
    const THtXMLNode* child = N->GetNode(i);
    if (child->IsElement()) result += TextOf(child);
    else if (child->NodeType() == xnElement || child->NodeType() == xnCData) result += child->Content();
  }
  return result;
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

}  // namespace

TXPathSteps::TXPathSteps(StringView Path)
{
  std::size_t pos = 0;
  if (Path.starts_with(u'/')) {
    Root = true;
    pos = 1;
  }
  if (Path.substr(pos).starts_with(u"./")) pos += 2;
  while (pos < Path.size()) ExtractPathPart(Path, pos);
  for (std::size_t i = 0; i + 1 < Nodes.size(); ++i) Nodes[i].Next = &Nodes[i + 1];
}

void TXPathSteps::ExtractPathPart(StringView Path, std::size_t& Pos)
{
  TXPathNode node;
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
      break;
    }
  }
  const std::size_t end = Pos;
  if (Pos < Path.size()) ++Pos;  // the separator
  StringView tag = Path.substr(start, end - start);
  if (bracket != StringView::npos) {
    tag = Path.substr(start, bracket - start);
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
    tag = StringView();
  } else if (tag.starts_with(u'@')) {
    node.Kind = xkAttr;
    tag.remove_prefix(1);
  }
  node.Tag = String(tag);
  Nodes.push_back(std::move(node));
}

void TXPathSteps::ParseConditions(StringView s, TXPathNode& PN)
{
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
      if (ReadKeyword(s, pos, u"not ")) condition.Op = boNot;
    } else if (ReadKeyword(s, pos, u"or ")) {
      condition.Op = boOr;
    } else if (ReadKeyword(s, pos, u"not ")) {
      condition.Op = boNot;
    }
    SkipBlanks(s, pos);
    SetOperand(ReadOperand(s, pos), condition.left, condition.leftstr, condition.leftattr);
    SkipBlanks(s, pos);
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
    if (pos == before) ++pos;  // a stray unit
  }
}

template <class TNode>
String TXPathProcessor<TNode>::XPathValue(TNode* Node, StringView Path, TNode* Current)
{
  TXPathProcessor processor(Path);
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
    return C.index == -1 ? LastTaggedChildOf(N->Parent()) == N : TaggedIndexOf(N) == C.index;
  }
  if (C.HasRight || C.leftstr) {
    const String left = OperandValue(C.left, C.leftstr, C.leftattr, N);
    if (!C.HasRight) return !left.empty();
    const String right = OperandValue(C.right, C.rightstr, C.rightattr, N);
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
  if (C.left == u"text()") return !TextOf(N).empty();
  TXPathProcessor relative(C.left);
  relative.Current = Current;
  return !relative.Select(N, true).empty();
}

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

template <class TNode>
bool TXPathProcessor<TNode>::MatchList(const TXPathNode& S, TNode* N, std::vector<TNode*>& Result, bool FirstOnly)
{
  if (S.Kind == xkAttr) {
    if (N->HasAttribute(S.Tag)) Result.push_back(N);
    return !(FirstOnly && !Result.empty());
  }
  if (S.Kind == xkParent || S.Kind == xkCurrent) {
    TNode* target = S.Kind == xkParent ? N->Parent() : Current;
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
    if (!Value.empty()) return;
  }
}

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

template class TXPathProcessor<THtNode>;
// The XML tree answers value queries and tests steps for its path set.
template String TXPathProcessor<THtXMLNode>::XPathValue(THtXMLNode*, StringView, THtXMLNode*);
template bool TXPathProcessor<THtXMLNode>::Matches(const TXPathNode&, THtXMLNode*) const;

// ---------------------------------------------------------------- node queries

IHtNodeList THtNode::XPath(StringView Path, bool FirstOnly, THtNode* Current)
{
  TXPathProcessor<THtNode> processor(Path);
  processor.Current = Current ? Current : this;
  IHtNodeList result = THtNodeList::CreateResult();
  for (THtNode* node : processor.Select(this, FirstOnly)) result->Add(node);
  return result;
}

void THtNode::XPath(StringView Path, const THtNodeProcRef& Proc)
{
  TXPathProcessor<THtNode> processor(Path);
  processor.Current = this;
  processor.Visit(processor.Root ? Root() : this, Proc);
}

String THtNode::XPathValue(StringView Path, THtNode* Current)
{
  return TXPathProcessor<THtNode>::XPathValue(this, Path, Current);
}

}  // namespace html
