#pragma once
// A document on the fixed-metrics canvas (8 px a character at 16 px, the
// default size) whose elements get their computed styles the way the layout
// computes them, for tests of text elements and line blocks.
#include <gtest/gtest.h>

#include <vector>

#include "html/css/htCSSStyleSheet.h"
#include "html/layout/htDocument.h"
#include "html/layout/htTextElement.h"
#include "support/FixedMetricsCanvas.h"

namespace qvx::testing {

class TTextLayoutFixture : public ::testing::Test {
protected:
  TTextLayoutFixture() { html::RegisterDefaultElementClasses(); }

  // Parses the HTML and styles every element: a text element after its parent.
  void Load(StringView HTML)
  {
    Doc.Parse(HTML, html::heUTF16, 0);
    Restyle();
  }

  void Restyle()
  {
    Doc.CalcStyle(Doc.Styles);
    Doc.Flags.Include(html::efVisible);
    for (html::THtNode* node = Doc.NextNode(); node; node = node->NextNode()) {
      if (auto* text = dynamic_cast<html::TTextElement*>(node))
        text->CalcStyle(Doc.Styles);
      else if (auto* element = dynamic_cast<html::TStyledHTMLNode*>(node))
        element->Flags.Include(html::efVisible);
    }
  }

  // The text elements in document order.
  std::vector<html::TTextElement*> Texts() const
  {
    std::vector<html::TTextElement*> res;
    Collect(Doc, res);
    return res;
  }

  html::TTextElement& Text(std::size_t index = 0)
  {
    std::vector<html::TTextElement*> texts = Texts();
    EXPECT_LT(index, texts.size());
    return *texts.at(index);
  }

  // The text element's line blocks, made without a flow.
  html::TTextElement& Build(std::size_t index = 0)
  {
    html::TTextElement& text = Text(index);
    text.BuildLineBlocks(nullptr);
    return text;
  }

  static html::THtLineBlock& Block(html::TTextElement& text, int index) { return text.LineBlocks->GetBlock(index); }

  html::THtDocument Doc{&TFixedMetricsCanvas::Class(), true};

private:
  static void Collect(const html::THtNode& node, std::vector<html::TTextElement*>& res)
  {
    html::THtChildNodeList* children = node.ChildNodeList();
    if (!children) return;
    for (html::THtNode* child : *children) {
      if (auto* text = dynamic_cast<html::TTextElement*>(child)) res.push_back(text);
      Collect(*child, res);
    }
  }
};

}  // namespace qvx::testing
