#pragma once
// SVG text: "text" lays its text nodes and tspans out on one line of its own
// flow (never wrapped), placed at x, y (the baseline) with the anchor, and
// paints each text node as one string with the fill brush and stroke pen.
#include <vector>

#include "html/layout/htSVGElement.h"
#include "html/layout/htTextElement.h"

namespace html {

// "text" and "tspan".
class TSVGTextElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGTextElement>; }

  bool BoxesCalculated = false;
  std::vector<float> DXList;  // per-character spacing from a "dx" list

  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override;
  void ParseAttribute(StringView Param, StringView Value) override;
  void SetInnerText(StringView Value) override;
  void CalcBoxes(TFlow* Flow) override;
  void Draw(TFlow* Flow, THtDrawInfo DI) override;
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
  void GetStats(TSVGStats& Stats) override;

private:
  // Moves the runs of the own flow to x, y with the anchor and the tspans'
  // positions, and takes their union as OuterRect.
  void PlaceRuns(TFlow& Flow);
};

// A text node inside SVG text: one run over the whole text.
class TSVGText : public TTextElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGText>; }
  void SplitText() override;
};

}  // namespace html
