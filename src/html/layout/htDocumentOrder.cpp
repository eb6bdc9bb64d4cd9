#include "html/layout/htDocumentOrder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace html {

namespace {

// Indexes are counted in steps of 1/10000.
constexpr double kStepsPerWhole = 10000;
constexpr std::int64_t kWholeSteps = 10000;

// A stretch of 2^level steps is spread out only when it is sparser than
// kDensityBase^-level: small stretches must keep much room, large ones may be
// dense. With a base between 1 and 2 every insertion costs amortised
// logarithmic time (the list-labelling scheme of Bender, Cole, Demaine,
// Farach-Colton and Zito, "Two simplified algorithms for maintaining order in
// a list", 2002). At 1.25 a renumbered tree (one element per 10000 steps) is
// sparse enough in every stretch up to 2^41 steps, so a spread stays near the
// place of insertion.
constexpr double kDensityBase = 1.25;
// The stretch at this level is the whole tree (2^62 steps hold every index).
constexpr int kWholeTreeLevel = 62;

using TNodes = std::vector<TStyledHTMLNode*>;

std::int64_t Steps(double Index)
{
  return std::llround(Index * kStepsPerWhole);
}

void SetSteps(TStyledHTMLNode& Node, std::int64_t Steps)
{
  Node.Index = static_cast<double>(Steps) / kStepsPerWhole;
}

TStyledHTMLNode* FirstStyledFrom(THtNode* Node)
{
  for (; Node; Node = Node->NextNode())
    if (auto* styled = dynamic_cast<TStyledHTMLNode*>(Node)) return styled;
  return nullptr;
}

TStyledHTMLNode* StyledBefore(const THtNode& Node)
{
  for (THtNode* node = Node.PreviousNode(); node; node = node->PreviousNode())
    if (auto* styled = dynamic_cast<TStyledHTMLNode*>(node)) return styled;
  return nullptr;
}

TStyledHTMLNode* StyledAfter(const THtNode& Node)
{
  return FirstStyledFrom(Node.NextNode());
}

// The first node after Node's subtree in document order.
THtNode* NodeAfterSubtree(const THtNode& Node)
{
  for (const THtNode* node = &Node; node; node = node->Parent())
    if (THtNode* sibling = node->NextSibling()) return sibling;
  return nullptr;
}

// The styled nodes from First to the end of Last's subtree, in document order.
TNodes StyledNodes(THtNode& First, const THtNode& Last)
{
  TNodes nodes;
  const THtNode* end = NodeAfterSubtree(Last);
  for (THtNode* node = &First; node != end; node = node->NextNode())
    if (auto* styled = dynamic_cast<TStyledHTMLNode*>(node)) nodes.push_back(styled);
  return nodes;
}

// Lo + Span * Num / Den in whole steps, halves to even. Num is at most Den and
// Den is small, so nothing overflows for any span.
std::int64_t StepsAt(std::int64_t Lo, std::int64_t Span, std::int64_t Num, std::int64_t Den)
{
  const std::int64_t part = Span % Den * Num;
  std::int64_t steps = Lo + Span / Den * Num + part / Den;
  const std::int64_t rest = part % Den;
  if (2 * rest > Den || (2 * rest == Den && steps % 2 != 0)) ++steps;
  return steps;
}

// Spaces the nodes evenly strictly between Lo and Hi, which are at least
// Nodes.size() + 1 steps apart; one node lands on the midpoint.
void Spread(const TNodes& Nodes, std::int64_t Lo, std::int64_t Hi)
{
  const auto parts = static_cast<std::int64_t>(Nodes.size()) + 1;
  for (std::size_t i = 0; i < Nodes.size(); ++i)
    SetSteps(*Nodes[i], StepsAt(Lo, Hi - Lo, static_cast<std::int64_t>(i) + 1, parts));
}

// The nodes follow Before at the end of the tree: new whole numbers from the
// source, else whole steps on from Before.
void CountOn(const TNodes& Nodes, const TStyledHTMLNode* Before, const TWholeIndexSource& NewWholeIndex)
{
  std::int64_t steps = Before ? Steps(Before->Index) : -kWholeSteps;
  for (TStyledHTMLNode* node : Nodes) {
    if (NewWholeIndex) {
      node->Index = NewWholeIndex();
    } else {
      steps += kWholeSteps;
      SetSteps(*node, steps);
    }
  }
}

TNodes Joined(const TNodes& ReversedEarlier, const TNodes& Placed, const TNodes& Later)
{
  TNodes all(ReversedEarlier.rbegin(), ReversedEarlier.rend());
  all.insert(all.end(), Placed.begin(), Placed.end());
  all.insert(all.end(), Later.begin(), Later.end());
  return all;
}

// No step is free between Before and After: finds the smallest aligned
// stretch of steps around Before's index that is sparse enough for its size
// with the placed nodes in it, and spreads all its nodes evenly over it. A
// stretch that reaches the end of the tree gives the placed nodes and those
// after them new whole numbers instead.
void Respread(TStyledHTMLNode& Before, const TNodes& Placed, TStyledHTMLNode& After,
              const TWholeIndexSource& NewWholeIndex)
{
  const std::int64_t anchor = Steps(Before.Index);
  TNodes earlier{&Before};  // in reverse document order
  TNodes later;
  TStyledHTMLNode* back = StyledBefore(Before);
  TStyledHTMLNode* ahead = &After;
  for (int level = 1;; ++level) {
    const bool wholeTree = level == kWholeTreeLevel;
    const std::int64_t size = std::int64_t{1} << level;
    const std::int64_t low = anchor & ~(size - 1);
    while (back && (wholeTree || Steps(back->Index) >= low)) {
      earlier.push_back(back);
      back = StyledBefore(*back);
    }
    while (ahead && (wholeTree || Steps(ahead->Index) < low + size)) {
      later.push_back(ahead);
      ahead = StyledAfter(*ahead);
    }
    if (!ahead) {
      TNodes tail = Placed;
      tail.insert(tail.end(), later.begin(), later.end());
      CountOn(tail, &Before, NewWholeIndex);
      return;
    }
    const auto members = static_cast<double>(earlier.size() + Placed.size() + later.size());
    if (static_cast<double>(size) >= members * std::pow(kDensityBase, level)) {
      Spread(Joined(earlier, Placed, later), low - 1, low + size);
      return;
    }
  }
}

}  // namespace

void PlaceInDocumentOrder(THtNode& First, THtNode& Last, const TWholeIndexSource& NewWholeIndex)
{
  // The parser appends one childless node at a time at the tree's end: it
  // takes the next whole number, as CountOn would give it.
  if (&First == &Last && First.Count() == 0 && NewWholeIndex && !NodeAfterSubtree(Last)) {
    if (auto* styled = dynamic_cast<TStyledHTMLNode*>(&First)) styled->Index = NewWholeIndex();
    return;
  }
  const TNodes placed = StyledNodes(First, Last);
  if (placed.empty()) return;
  TStyledHTMLNode* before = StyledBefore(First);
  TStyledHTMLNode* after = FirstStyledFrom(NodeAfterSubtree(Last));
  if (!after) {
    CountOn(placed, before, NewWholeIndex);
    return;
  }
  const auto count = static_cast<std::int64_t>(placed.size());
  const std::int64_t hi = Steps(after->Index);
  if (!before) {
    // Only a tree whose root is not styled starts with the placed nodes.
    Spread(placed, hi - (count + 1) * kWholeSteps, hi);
    return;
  }
  const std::int64_t lo = Steps(before->Index);
  if (hi - lo > count)
    Spread(placed, lo, hi);
  else
    Respread(*before, placed, *after, NewWholeIndex);
}

}  // namespace html
