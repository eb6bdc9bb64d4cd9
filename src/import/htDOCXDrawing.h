#pragma once
// DrawingML in DOCX documents: the markup-compatibility choice, drawings
// (inline and anchored, with their wrap, alignment and margins), Word
// processing shapes (box, outline, fill, flips, rotation, text box, and
// geometry drawn as SVG through the shared DrawingML shape code) and
// pictures (crop, flips, rotation, outline).
#include "html/base/htGraphics.h"
#include "import/htDOCXNode.h"
#include "import/htDOCXVML.h"

namespace html {

// A line description: width in px, dash kind (0 solid, 1 dashed, 2 dotted,
// 3 dash-dot, 4 dash-dot-dot, 5 none) and CSS colour.
struct THtStroke {
  float Width = 0;
  int Dash = 0;
  String Color;

  bool Visible() const { return Dash != 5 && !Color.empty() && Width != 0; }
  // "dashed ", "dotted " or "solid ", the colour, the width in px; empty
  // when invisible.
  String CSS() const;
  // stroke-width, stroke and the dash array as SVG attributes; empty when
  // invisible.
  String SVGAttributes() const;
};

enum TDOCXPositionAlign { paCenter, paInside, paLeft, paOutside, paRight, paBottom, paTop };

// Drawings, shapes and pictures nested deeper than this inside one another
// (groups in groups, shapes in text boxes in shapes) are left out: each
// level copies its content once more.
constexpr int kMaxDrawingNesting = 16;
// Custom geometry with more paths than this is not drawn.
constexpr int kMaxGeometryPaths = 1000;

// "mc:AlternateContent": the choice when it requires "wps" or "wpg", else
// the fallback (else the choice, else the children).
class TDOCXAlternateNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXAlternateNode>; }
  void AsHTML(TFastString& Out) override;
  void AsText(TFastString& Out) override;
  const THtXMLNode* Choice() const { return NodebyName(u"mc:Choice"); }
  const THtXMLNode* Fallback() const { return NodebyName(u"mc:Fallback"); }
  // The child written: the choice, the fallback, else the choice; null
  // when there is neither (the children are written).
  const THtXMLNode* Chosen() const;
};

// "w:drawing": "wp:inline" or "wp:anchor" as a div placed by its wrap and
// alignment, holding the graphic.
class TDOCXDrawingNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXDrawingNode>; }
  void AsHTML(TFastString& Out) override;

  bool Floating() const { return !NodebyName(u"wp:inline"); }
  TShapeHPositionAnchor HPositionAnchor() const;
  TShapeVPositionAnchor VPositionAnchor() const;
  TDOCXPositionAlign HPositionAlign() const;
  bool FixedHorizontalPosition() const;
  bool FixedVerticalPosition() const;
  bool FloatLeft() const;
  bool FloatRight();
  bool FloatBottom() const;
  // 1 left, 2 right, 3 both sides (square, through, tight), 4 top and
  // bottom, 0 none.
  int WrapKind() const;
  // 2 FloatRight, 1 FloatLeft, 3 FloatBottom, else 0.
  int FloatSide();
  // The box in px (left, top, right, bottom).
  TRectF ShapeRect();
  // Distances to the text plus the effect extent, in px.
  TRectF MarginRect() const;

private:
  const THtXMLNode* Placement() const;
  // "wp:positionH" or "wp:positionV" of the anchor, also under its fallback.
  const THtXMLNode* Position(StringView Tag) const;
  String RelativeFrom(StringView Tag) const;
  String Align(StringView Tag) const;
  double PageWidth();
  // The placement part of the style of a floating drawing.
  // Shift moves the box right (px).
  void FloatingStyle(TFastString& Style, String& Class, bool& Margins, double Shift);
};

// "wps:wsp": a Word processing shape as a div of class "shape".
class TDOCXWordShapeNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXWordShapeNode>; }
  void AsHTML(TFastString& Out) override;
  // The namespace prefix of the shape's own elements.
  virtual String Prefix() const { return u"wps:"; }

  TRectF ShapeRect() const;
  THtStroke BorderStyle();
  const THtXMLNode* CustomGeometry() const;
  String PresetGeometry() const;
  bool FlipHorizontal() const;
  bool FlipVertical() const;
  // Degrees, within ±360.
  int Rotation() const;
  int TextRotation() const;
  // 1 "vert"/"eaVert", 2 "vert270", else 0.
  int TextDirection() const;
  // Insets in px (5 for a missing one).
  TRect PaddingRect() const;
  bool InGroup() const;
  String SolidFill();
  String GradientFill();
  const THtXMLNode* ImageFill() const;

protected:
  // The shape is nested too deep to be drawn.
  bool TooDeep() const;
  // The picture of an "a:blip" filling Width × Height px; ExtraStyle styles
  // a metafile.
  String BlipPictureHTML(const THtXMLNode& Blip, int Width, int Height, StringView ExtraStyle);
  // The theme's fill style the "style/a:fillRef" names; null when none.
  const THtXMLNode* ThemeFillStyle() const;
  // The fillRef's own colour (the theme styles' placeholder colour).
  String FillReferenceColor();
};

// "pic:pic": a picture, cropped, flipped, rotated and outlined.
class TDOCXPicNode : public TDOCXWordShapeNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXPicNode>; }
  void AsHTML(TFastString& Out) override;
  String Prefix() const override { return u"pic:"; }
};

void RegisterDOCXDrawingClasses(TElementClasses& Table);

}  // namespace html
