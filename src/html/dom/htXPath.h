#pragma once
// An XPath-like query language over node trees: steps ("tag", "*", "..",
// "current", "text()", "@attr"), "//" for all descendants, and predicates
// (an index, "last()", comparisons joined by "and", "or", "not"). The node
// operations XPath and XPathValue (htNode.h) and the path access of the XML
// tree (htXMLNode.h, a THtNode too) run it.
#include <cstdint>
#include <vector>

#include "Common/xTypes.h"
#include "html/dom/htNode.h"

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

// A path read into its chain of steps and run over a THtNode tree (the HTML
// tree and the XML tree alike). Each step maps the set of nodes reached so far
// to the next set, in document order and without duplicates, so a step costs
// time linear in the nodes it looks at however many nodes led to it.
class TXPathProcessor {
public:
  explicit TXPathProcessor(StringView Path);
  TXPathProcessor(const TXPathProcessor&) = delete;
  TXPathProcessor& operator=(const TXPathProcessor&) = delete;

  bool Root = false;  // the path started with "/"
  std::vector<TXPathNode> Nodes;
  String Value;                // the answer of a value query
  THtNode* Current = nullptr;  // what "current" stands for

  // One step from Path at Pos (moved past it).
  void ExtractPathPart(StringView Path, std::size_t& Pos);
  static void ParseConditions(StringView s, TXPathNode& PN);

  // The matches from Start, in document order (at most one with FirstOnly).
  std::vector<THtNode*> Select(THtNode* Start, bool FirstOnly);
  // The value of the first match from Start into Value.
  void SelectValue(THtNode* Start);
  // Proc for each match until it clears its flag. A node's matching
  // descendants come before it, so Proc may free the node it is given.
  void Visit(THtNode* Start, const THtNodeProcRef& Proc);
  // Whether the child C of a node is a match of the name or wildcard step S.
  bool Matches(const TXPathNode& S, THtNode* C) const;

  // The value of the first match below Node ("/..." from its root); Current
  // defaults to Node.
  static String XPathValue(THtNode* Node, StringView Path, THtNode* Current);

private:
  using TNodeSet = std::vector<THtNode*>;
  enum TStepMode { smList, smCallback };

  bool ConditionsHold(const TXPathNode& S, THtNode* N) const;
  bool TestHolds(const TXCondition& C, THtNode* N) const;
  String OperandValue(const String& Text, bool Literal, bool Attribute, THtNode* N) const;
  // The nodes step S reaches from the set; FirstOnly stops at the first match
  // when that is the first in document order.
  TNodeSet Step(const TNodeSet& From, const TXPathNode& S, TStepMode Mode, bool FirstOnly) const;
  // The matching children of N (for "//" descendants) in document order.
  void CollectMatches(const TXPathNode& S, THtNode* N, TNodeSet& Out, bool FirstOnly) const;
  // The value query's last step from N.
  void MatchValue(const TXPathNode& S, THtNode* N);
};

}  // namespace html
