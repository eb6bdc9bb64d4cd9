#include "html/dom/htXPath.h"

#include "Common/xUnicode.h"
#include "html/dom/htXPathEval.h"

namespace html {

namespace {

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

// ---- how the queries see the HTML tree

static int ChildCountOf(const THtNode* N)
{
  return N->Count();
}

static THtNode* ChildOf(const THtNode* N, int Index)
{
  return N->GetNode(Index);
}

static bool TagIs(const THtNode* N, const String& Tag)
{
  return N->Tag() == Tag;
}

static String TextOf(const THtNode* N)
{
  return N->TextContent();
}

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

template class TXPathProcessor<THtNode>;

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
