#pragma once
// A small concrete styled node for tests: it supplies what the layout element
// would (the viewport, the style class, page positions) and makes every node
// parsed under it one of its kind, text nodes included.
#include <gtest/gtest.h>

#include <memory>

#include "html/css/htCSSParser.h"
#include "html/css/htStyledNode.h"

namespace qvx::testing {

class TStubStyledNode : public html::TStyledHTMLNode {
public:
  float ViewportW = 800;
  float ViewportH = 600;

  html::THtNodeClass NodeClass() const override { return &html::CreateNodeOf<TStubStyledNode>; }
  const float* ViewportWidthRef() const override { return &Top()->ViewportW; }
  const float* ViewportHeightRef() const override { return &Top()->ViewportH; }
  html::TElementStyleClass StyleClass() const override
  {
    return [] { return std::make_unique<html::TBaseElementStyle>(); };
  }
  float GetRealLeft() const override { return 0; }
  float GetRealTop() const override { return 0; }
  float GetSurfaceLeft() const override { return 0; }
  float GetSurfaceTop() const override { return 0; }
  bool IsText() const override { return Tag().empty(); }

  // Creates the style when missing and installs the compiled declarations of
  // "a{<declarations>}", one per property, as the cascade would, with the
  // given display.
  void Declare(StringView declarations, html::TDisplayStyle display = html::dsBlock)
  {
    if (!Style()) CreateStyle();
    html::TCSSParser parser{u"a{" + String(declarations) + u"}"};
    EXPECT_TRUE(parser.ParseRule());
    FRule = parser.TakeSection();
    html::TBaseElementStyle& style = *Style();
    style.FProps.clear();
    style.PropertySet.reset();
    for (auto it = FRule->CompiledValues.rbegin(); it != FRule->CompiledValues.rend(); ++it)
      if (!style.HasProp(it->Prop->Id)) {
        style.FProps.push_back(&*it);
        style.PropertySet.set(it->Prop->Id);
      }
    style.FDisplay = display;
  }

  // The node's first descendant with the tag, in document order.
  TStubStyledNode* Find(StringView tag) const { return static_cast<TStubStyledNode*>(FindNode(tag)); }

private:
  std::unique_ptr<html::TCSSSection> FRule;

  const TStubStyledNode* Top() const
  {
    const html::THtNode* node = this;
    while (node->Parent()) node = node->Parent();
    return static_cast<const TStubStyledNode*>(node);
  }
};

// Styles the root and every element below it in document order, as the
// layout does before it lays a document out.
inline void StyleTree(TStubStyledNode& root, const html::TCSSStyleSheet* documentSheet = nullptr)
{
  html::TCSSWeightList list;
  for (html::THtNode* node = &root; node; node = node->NextNode())
    if (node == &root || node->IsElement())
      static_cast<TStubStyledNode*>(node)->CalcStyle(documentSheet, list, true);
}

// A document of stub nodes parsed from the HTML.
inline std::unique_ptr<TStubStyledNode> ParseStyled(StringView html)
{
  auto root = std::make_unique<TStubStyledNode>();
  root->Parse(html);
  return root;
}

}  // namespace qvx::testing
