#pragma once
// A parsed document on the fixed-metrics canvas (8 px a character at the
// default 16 px font) with its styles computed, and the flow of
// one element built from its children and laid out at a width set directly,
// the way the block layout will drive it: text children hand their runs to
// the flow, any other child takes one run of its own border box.
#include <memory>

#include "html/css/htCSSStyleSheet.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTextElement.h"
#include "support/FixedMetricsCanvas.h"

namespace qvx::testing {

class TFlowDocument {
public:
  explicit TFlowDocument(html::StringView Html) : Doc(&TFixedMetricsCanvas::Class(), false)
  {
    Doc.Parse(Html, html::heUTF16, 0);
  }

  // The first element of the tag in document order.
  html::TElement& Find(html::StringView Tag)
  {
    for (html::THtNode* Node = Doc.NextNode(); Node; Node = Node->NextNode())
      if (Node->Tag() == Tag) return static_cast<html::TElement&>(*Node);
    throw qvx::Exception(u"no such element");
  }

  // Builds Owner's flow from its children and lays it out Width px wide.
  html::TFlow& Layout(html::TElement& Owner, float Width)
  {
    Build(Owner);
    return Relayout(Owner, Width);
  }

  // Lays the flow out again, at another width.
  html::TFlow& Relayout(html::TElement& Owner, float Width)
  {
    Owner.FInnerWidth = Width;
    Owner.BeforeCalcLayout();
    Owner.SelfFlow->CalcLines();
    return *Owner.SelfFlow;
  }

  html::TFlow& Build(html::TElement& Owner)
  {
    if (!Owner.SelfFlow) Owner.SelfFlow = std::make_unique<html::TFlow>(Owner);
    html::TFlow& Flow = *Owner.SelfFlow;
    Flow.Reset();
    for (int i = 0; i < Owner.Count(); ++i) {
      auto& Child = static_cast<html::TElement&>(*Owner.GetNode(i));
      if (auto* Text = dynamic_cast<html::TTextElement*>(&Child)) {
        Text->CalcBoxes(&Flow);
        continue;
      }
      if (!Child.LineBlocks) Child.LineBlocks = std::make_unique<html::THtLineBlocks>();
      html::THtLineBlock& Run =
          Child.LineBlocks->Empty() ? Child.LineBlocks->CreateBlock(&Child) : *Child.LineBlocks->First();
      Run.LogicalWidth = Child.CalcWidth();
      Run.LogicalHeight = Child.CalcHeight();
      Run.Ascent = Run.LogicalHeight;
      Run.VAlign = Child.Style()->VerticalAlign();
      Flow.AddBlock(Run);
    }
    Flow.UpdateMinMax();
    return Flow;
  }

  html::THtDocument Doc;
};

}  // namespace qvx::testing
