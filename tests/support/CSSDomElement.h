/*
 * Wraps the elements of a parsed tree so that html::TestElement can run selectors on them. The
 * TDomCSSTree constructor walks the nodes once, creates a wrapper per element, links it to its
 * parent and previous sibling and then sets its structural state; Matching only reads what was
 * stored. Wrappers refer to the nodes without owning them, and a later change to the tree does not
 * reach the stored positions and classes.
 */
#pragma once
// Selector matching over a parsed HTML tree: one ICSSElement per element of an
// html/dom tree, with the positions, classes and structural pseudo-classes
// computed once per tree, as the styled node will keep them.
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "Common/xUnicode.h"
#include "html/base/htDictionary.h"
#include "html/css/htCSSMatch.h"
#include "html/dom/htNode.h"

namespace qvx::testing {

class TDomCSSElement final : public html::ICSSElement {
public:
  explicit TDomCSSElement(const html::THtNode& node) : FNode(node), FTag(AsciiLower(node.Tag()))
  {
    if (const html::THtAttributes* attributes = node.Attributes()) {
      int index;
      if (attributes->Find(u"id", index)) FId = attributes->GetValue(index);
      if (attributes->Find(u"class", index)) {
        StringView rest = attributes->GetValue(index);
        // Splits at single blanks and drops the empty words that runs of blanks produce: "a  B"
        // gives "a", an empty word and "B", and is stored as "a" and "b". The id above keeps its
        // case.
        while (!rest.empty()) {
          const std::size_t blank = rest.find(u' ');
          const StringView word = rest.substr(0, blank);
          if (!word.empty()) {
            String name = AsciiLower(word);
            // Hashed after lower-casing and before the name is moved away on the next line.
            const std::uint32_t hash = html::RSHash(name.data(), name.size());
            FClasses.push_back({std::move(name), hash});
          }
          rest = blank == StringView::npos ? StringView() : rest.substr(blank + 1);
        }
      }
    }
  }

  const html::THtNode& Node() const { return FNode; }

  StringView Tag() const override { return FTag; }
  // Null means the attribute is absent; one that is present but empty still gives a pointer. It
  // refers to the item's own value, not to a copy.
  const String* Attribute(StringView Name) const override
  {
    const html::THtAttributes* attributes = FNode.Attributes();
    int index;
    if (!attributes || !attributes->Find(Name, index)) return nullptr;
    return &attributes->GetItem(index).Value;
  }
  bool HasAttributes() const override { return FNode.Attributes() && FNode.Attributes()->Count() > 0; }
  StringView Id() const override { return FId; }
  std::span<const html::TCSSClassRec> Classes() const override { return FClasses; }
  const html::ICSSElement* Parent() const override { return FParent; }
  const html::ICSSElement* PreviousElement() const override { return FPrevious; }
  int ChildIndex() const override { return FChildIndex; }
  int TagIndex() const override { return FTagIndex; }
  html::TCSSPseudoClasses CurrentPC() const override { return FState; }

private:
  friend class TDomCSSTree;

  const html::THtNode& FNode;
  String FTag;
  String FId;
  std::vector<html::TCSSClassRec> FClasses;
  const TDomCSSElement* FParent = nullptr;
  const TDomCSSElement* FPrevious = nullptr;
  int FChildIndex = 0;
  int FTagIndex = 0;
  html::TCSSPseudoClasses FState;
};

// The elements of a tree in document order, the root first when it is one;
// the tree must outlive it.
class TDomCSSTree {
public:
  explicit TDomCSSTree(const html::THtNode& root)
  {
    // A root that is no element gets no wrapper, so its child elements have a null parent.
    if (!root.IsElement()) {
      AddChildren(root, nullptr);
      return;
    }
    FElements.push_back(std::make_unique<TDomCSSElement>(root));
    TDomCSSElement& top = *FElements.back();
    // The top element has no siblings here, so it is first, last and only at once.
    top.FState = {html::pcFirstChild, html::pcLastChild, html::pcOnlyChild, html::pcFirstOfType,
                  html::pcLastOfType, html::pcOnlyOfType};
    FByNode[&root] = &top;
    AddChildren(root, &top);
    if (root.Count() == 0) top.FState.Include(html::pcEmpty);
  }

  const std::vector<std::unique_ptr<TDomCSSElement>>& Elements() const { return FElements; }
  // Throws std::out_of_range for a node without a wrapper, such as one that is not an element.
  const TDomCSSElement& Of(const html::THtNode& node) const { return *FByNode.at(&node); }

  // The document-order indexes of the elements the selector matches.
  std::vector<int> Matching(const html::TCSSSelector& selector, html::TCSSPseudoClass pseudo = html::pcNone) const
  {
    std::vector<int> result;
    for (std::size_t i = 0; i < FElements.size(); ++i)
      if (html::TestElement(*FElements[i], selector, pseudo)) result.push_back(static_cast<int>(i));
    return result;
  }

private:
  // Children before grandchildren would lose document order, so each child's
  // subtree is added right after it; the structural state needs the sibling
  // counts, filled in once the children are known.
  void AddChildren(const html::THtNode& parent, const TDomCSSElement* parentElement)
  {
    std::vector<TDomCSSElement*> children;
    std::unordered_map<String, int> perTag;
    const html::THtChildNodeList* list = parent.ChildNodeList();
    if (!list) return;
    for (const html::THtNode* child : *list) {
      if (!child->IsElement()) continue;
      auto element = std::make_unique<TDomCSSElement>(*child);
      TDomCSSElement* e = element.get();
      e->FParent = parentElement;
      e->FPrevious = children.empty() ? nullptr : children.back();
      e->FChildIndex = static_cast<int>(children.size());
      // Counts from 0 among siblings of the same tag: li, li, p get 0, 1, 0. After the loop perTag
      // holds the totals, here 2 for li and 1 for p.
      e->FTagIndex = perTag[e->FTag]++;
      children.push_back(e);
      FByNode[child] = e;
      // Stored before the recursion, so the parent precedes its descendants. The raw pointers stay
      // valid while the vector grows, because the wrappers themselves do not move.
      FElements.push_back(std::move(element));
      AddChildren(*child, e);
    }
    // Last and only need the final counts, hence the second pass. For p, b, p the first p is first
    // of its type, b is the only one of its type, and the second p, with tag index 1 of 2, is both
    // last child and last of its type.
    for (TDomCSSElement* e : children) {
      const int total = static_cast<int>(children.size());
      const int ofTag = perTag[e->FTag];
      if (e->FChildIndex == 0) e->FState.Include(html::pcFirstChild);
      if (e->FChildIndex == total - 1) e->FState.Include(html::pcLastChild);
      if (total == 1) e->FState.Include(html::pcOnlyChild);
      if (e->FTagIndex == 0) e->FState.Include(html::pcFirstOfType);
      if (e->FTagIndex == ofTag - 1) e->FState.Include(html::pcLastOfType);
      if (ofTag == 1) e->FState.Include(html::pcOnlyOfType);
      if (!e->FNode.ChildNodeList() || e->FNode.Count() == 0) e->FState.Include(html::pcEmpty);
    }
  }

  std::vector<std::unique_ptr<TDomCSSElement>> FElements;
  std::unordered_map<const html::THtNode*, const TDomCSSElement*> FByNode;
};

}  // namespace qvx::testing
