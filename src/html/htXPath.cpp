#include "htXPath.h"

#include <charconv>
#include <optional>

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

}  // namespace

TXPathProcessor::TXPathProcessor(StringView Path)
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

void TXPathProcessor::ExtractPathPart(StringView Path, std::size_t& Pos)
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

void TXPathProcessor::ParseConditions(StringView s, TXPathNode& PN)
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

String TXPathProcessor::OperandValue(const String& Text, bool Literal, bool Attribute, THtNode* N) const
{
  if (Literal || DecimalInteger(Text)) return Text;  // a number stands for itself
  if (Attribute) return N->GetAttribute(Text);
  if (Text == u"text()") return N->TextContent();
  return N->XPathValue(Text, Current);
}

bool TXPathProcessor::TestHolds(const TXCondition& C, THtNode* N) const
{
  if (C.ctype == ctIndex) {
    if (!N->Parent()) return false;
    return C.index == -1 ? N->Parent()->LastChildTag() == N : N->ChildIndex() == C.index;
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
  if (C.left == u"text()") return !N->TextContent().empty();
  return N->XPath(C.left, true, Current)->Count() > 0;
}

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

bool TXPathProcessor::StepMatches(const TXPathNode& S, THtNode* C) const
{
  return S.Kind == xkAsterisk || C->Tag() == S.Tag;
}

void TXPathProcessor::Select(THtNode* Start, THtNodeList& Result, bool FirstOnly)
{
  if (!Nodes.empty()) MatchList(Nodes.front(), Start, Result, FirstOnly);
}

void TXPathProcessor::SelectValue(THtNode* Start)
{
  if (!Nodes.empty()) MatchValue(Nodes.front(), Start);
}

void TXPathProcessor::Visit(THtNode* Start, const THtNodeProcRef& Proc)
{
  if (!Nodes.empty()) MatchVisit(Nodes.front(), Start, Proc);
}

bool TXPathProcessor::MatchList(const TXPathNode& S, THtNode* N, THtNodeList& Result, bool FirstOnly)
{
  if (S.Kind == xkAttr) {
    if (N->HasAttribute(S.Tag)) Result.Add(N);
    return !(FirstOnly && Result.Count() > 0);
  }
  if (S.Kind == xkParent || S.Kind == xkCurrent) {
    THtNode* target = S.Kind == xkParent ? N->Parent() : Current;
    if (!target) return true;
    if (S.Next) return MatchList(*S.Next, target, Result, FirstOnly);
    Result.Add(target);
    return !FirstOnly;
  }
  if (!N->ChildNodeList()) return true;
  for (THtNode* child : *N->ChildNodeList()) {
    if (StepMatches(S, child) && ConditionsHold(S, child)) {
      if (S.Next) {
        if (!MatchList(*S.Next, child, Result, FirstOnly)) return false;
      } else {
        Result.Add(child);
        if (FirstOnly) return false;
      }
    }
    if (S.All && !MatchList(S, child, Result, FirstOnly)) return false;
  }
  return true;
}

void TXPathProcessor::MatchValue(const TXPathNode& S, THtNode* N)
{
  if (S.Kind == xkAttr) {
    Value = N->GetAttribute(S.Tag);
    return;
  }
  if (S.Kind == xkParent || S.Kind == xkCurrent) {
    THtNode* target = S.Kind == xkParent ? N->Parent() : Current;
    if (!target) return;
    if (S.Next) MatchValue(*S.Next, target);
    else Value = target->TextContent();
    return;
  }
  if (!N->ChildNodeList()) return;
  for (THtNode* child : *N->ChildNodeList()) {
    if (StepMatches(S, child) && ConditionsHold(S, child)) {
      if (S.Next) {
        MatchValue(*S.Next, child);
      } else {
        Value = child->TextContent();
        if (S.All) MatchValue(S, child);  // a deeper match replaces it
        return;
      }
    }
    if (S.All) MatchValue(S, child);
    if (!Value.empty()) return;
  }
}

bool TXPathProcessor::MatchVisit(const TXPathNode& S, THtNode* N, const THtNodeProcRef& Proc)
{
  if (S.Kind == xkAttr) return true;
  if (S.Kind == xkParent) {
    THtNode* target = N->Parent();
    if (!target) return true;
    if (S.Next) return MatchVisit(*S.Next, target, Proc);
    bool goOn = true;
    Proc(target, goOn);
    return goOn;
  }
  if (!N->ChildNodeList()) return true;
  for (THtNode* child : *N->ChildNodeList()) {
    if (S.All && !MatchVisit(S, child, Proc)) return false;  // descendants first
    if (StepMatches(S, child) && ConditionsHold(S, child)) {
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

// ---------------------------------------------------------------- node queries

IHtNodeList THtNode::XPath(StringView Path, bool FirstOnly, THtNode* Current)
{
  TXPathProcessor processor(Path);
  processor.Current = Current ? Current : this;
  IHtNodeList result = THtNodeList::CreateResult();
  processor.Select(this, *result, FirstOnly);
  return result;
}

void THtNode::XPath(StringView Path, const THtNodeProcRef& Proc)
{
  TXPathProcessor processor(Path);
  processor.Current = this;
  processor.Visit(processor.Root ? Root() : this, Proc);
}

String THtNode::XPathValue(StringView Path, THtNode* Current)
{
  TXPathProcessor processor(Path);
  processor.Current = Current ? Current : this;
  processor.SelectValue(processor.Root ? Root() : this);
  return processor.Value;
}

}  // namespace html
