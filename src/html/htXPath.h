#pragma once
// An XPath-like query language over node trees: steps ("tag", "*", "..",
// "current", "text()", "@attr"), "//" for all descendants, and predicates
// (an index, "last()", comparisons joined by "and", "or", "not"). The node
// operations XPath and XPathValue (htNode.h) run it.
#include <cstdint>
#include <vector>

#include "htNode.h"
#include "xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

enum TXPathNodeKind { xkTag, xkAttr, xkAsterisk, xkParent, xkCurrent };
enum TXConditionType { ctEQ, ctNotEQ, ctLess, ctAbove, ctLessEQ, ctAboveEQ, ctIndex };
enum TXBoolOp { boAnd, boOr, boNot };

// One test of a predicate.
struct TXCondition {
  String left, right;
  bool leftstr = false, rightstr = false;    // a quoted literal
  bool leftattr = false, rightattr = false;  // an attribute ("@name")
  bool HasRight = false;                     // an operator and a right operand
  TXConditionType ctype = ctEQ;
  std::int32_t index = 0;  // for ctIndex; -1 is the last
  TXBoolOp Op = boAnd;     // how the test joins the tests before it
};

// One step of a path.
struct TXPathNode {
  TXPathNodeKind Kind = xkTag;
  bool All = false;  // written after "//"
  String Tag;
  std::vector<TXCondition> Conditions;
  const TXPathNode* Next = nullptr;
};

class TXPathProcessor {
public:
  explicit TXPathProcessor(StringView Path);
  TXPathProcessor(const TXPathProcessor&) = delete;
  TXPathProcessor& operator=(const TXPathProcessor&) = delete;

  bool Root = false;  // the path started with "/"
  String Value;       // the answer of a value query
  std::vector<TXPathNode> Nodes;
  THtNode* Current = nullptr;  // what "current" stands for

  // The matches from Start, in document order (at most one with FirstOnly).
  void Select(THtNode* Start, THtNodeList& Result, bool FirstOnly);
  // The value of the first match from Start into Value.
  void SelectValue(THtNode* Start);
  // Proc for each match until it clears its flag.
  void Visit(THtNode* Start, const THtNodeProcRef& Proc);

  // One step from Path at Pos (moved past it).
  void ExtractPathPart(StringView Path, std::size_t& Pos);
  static void ParseConditions(StringView s, TXPathNode& PN);

private:
  bool ConditionsHold(const TXPathNode& S, THtNode* N) const;
  bool TestHolds(const TXCondition& C, THtNode* N) const;
  String OperandValue(const String& Text, bool Literal, bool Attribute, THtNode* N) const;
  bool StepMatches(const TXPathNode& S, THtNode* C) const;
  // False once the search is done.
  bool MatchList(const TXPathNode& S, THtNode* N, THtNodeList& Result, bool FirstOnly);
  void MatchValue(const TXPathNode& S, THtNode* N);
  bool MatchVisit(const TXPathNode& S, THtNode* N, const THtNodeProcRef& Proc);
};

}  // namespace html
