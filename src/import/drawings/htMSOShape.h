#pragma once
// One DrawingML shape of a slide or drawing: its node, its group members and
// the placeholder it inherits from, and the readers of its fill, outline and
// shadow that the shape writers call.
#include <cstdint>
#include <memory>
#include <vector>

#include "import/base/htOODocument.h"

namespace html {

// A shape's outline: colour text, width text ("1.33px"), dash code (0 solid,
// 1 dashed) and width in px.
struct TMSOLine {
  String Color;
  String WidthText;
  int DashCode = 0;
  double Width = 0;
};

class TMSOShape {
public:
  explicit TMSOShape(THtXMLNode* ANode = nullptr) : Node(ANode) {}
  virtual ~TMSOShape() = default;
  TMSOShape(const TMSOShape&) = delete;
  TMSOShape& operator=(const TMSOShape&) = delete;

  // The shape's element in its part; not owned.
  THtXMLNode* Node = nullptr;
  // The group holding this shape; null at the top level.
  TMSOShape* Parent = nullptr;
  // The shape this one inherits its properties from (a layout's or master's
  // placeholder); null when none.
  TMSOShape* PlaceholderParent = nullptr;
  // The members of a group, in document order.
  std::vector<std::unique_ptr<TMSOShape>> Members;

  // Adds a group member, setting its parent to this shape.
  TMSOShape& AddChild(std::unique_ptr<TMSOShape> Member);

  // Namespace prefix of the part's elements ("p:", "xdr:", "dsp:").
  virtual String Prefix() const = 0;
  virtual TOODocument& Document() const = 0;
  // The colour text of a colour container or style reference.
  virtual String GetColor(const THtXMLNode* ColorNode, StringView Placeholder, bool SVG);
  // The node at Path below the shape's own node; Relations become those of
  // the part that answered.
  virtual const THtXMLNode* FindChild(StringView Path, const TOORelations** Relations = nullptr) const;

  // "#ffffff" for a fill element without children, else its colour.
  String FillColor(const THtXMLNode& Fill, bool SVG);
  // The gradient fill as an SVG element (one id per shape object, so a
  // master shape drawn on several slides repeats one definition) or a CSS
  // function.
  String GradientToSVG(const THtXMLNode& Fill);
  String GradientToCSS(const THtXMLNode& Fill, bool SVG);
  // The outline from "spPr/a:ln" (inherited) or the theme's line style.
  TMSOLine GetLine();
  // "x y blur " and the colour of an "a:outerShdw".
  String ShadowToCSS(const THtXMLNode& Shadow);
  // The text of each paragraph of the own "txBody", each followed by a blank,
  // trimmed.
  String GetPlainText() const;

private:
  std::int32_t FGradientId = 0;
};

}  // namespace html
