#pragma once
// An XPath-like query language over node trees: steps ("tag", "*", "..",
// "current", "text()", "@attr"), "//" for all descendants, and predicates
// (an index, "last()", comparisons joined by "and", "or", "not"). The node
// operations XPath and XPathValue (htNode.h) and the path access of the XML
// tree (htXMLNode.h) run it.
#include <cstdint>
#include <functional>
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

// A path read into its chain of steps; the same for every kind of tree.
class TXPathSteps {
public:
  explicit TXPathSteps(StringView Path);
  TXPathSteps(const TXPathSteps&) = delete;
  TXPathSteps& operator=(const TXPathSteps&) = delete;

  bool Root = false;  // the path started with "/"
  std::vector<TXPathNode> Nodes;

  // One step from Path at Pos (moved past it).
  void ExtractPathPart(StringView Path, std::size_t& Pos);
  static void ParseConditions(StringView s, TXPathNode& PN);
};

// Runs a path over a tree of TNode: THtNode (the HTML tree) or THtXMLNode (the
// XML tree); both are instantiated in htXPath.cpp.
template <class TNode>
class TXPathProcessor : public TXPathSteps {
public:
  using TXPathSteps::TXPathSteps;
  using TNodeProc = std::function<void(TNode* Node, bool& ContinueFlag)>;

  String Value;             // the answer of a value query
  TNode* Current = nullptr;  // what "current" stands for

  // The matches from Start, in document order (at most one with FirstOnly).
  std::vector<TNode*> Select(TNode* Start, bool FirstOnly);
  // The value of the first match from Start into Value.
  void SelectValue(TNode* Start);
  // Proc for each match until it clears its flag.
  void Visit(TNode* Start, const TNodeProc& Proc);
  // Whether the child C of a node is a match of the name or wildcard step S.
  bool Matches(const TXPathNode& S, TNode* C) const;

  // The value of the first match below Node ("/..." from its root); Current
  // defaults to Node.
  static String XPathValue(TNode* Node, StringView Path, TNode* Current);

private:
  bool ConditionsHold(const TXPathNode& S, TNode* N) const;
  bool TestHolds(const TXCondition& C, TNode* N) const;
  String OperandValue(const String& Text, bool Literal, bool Attribute, TNode* N) const;
  // False once the search is done.
  bool MatchList(const TXPathNode& S, TNode* N, std::vector<TNode*>& Result, bool FirstOnly);
  void MatchValue(const TXPathNode& S, TNode* N);
  bool MatchVisit(const TXPathNode& S, TNode* N, const TNodeProc& Proc);
};

}  // namespace html
