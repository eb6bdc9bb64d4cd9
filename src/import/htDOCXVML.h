#pragma once
// Legacy VML drawings of DOCX documents: groups, rectangles with rounded
// corners, shapes, lines, image data and text paths as positioned div
// elements, images and inline SVG. A group's coordinate space (coordsize,
// coordorigin) maps its children's positions and sizes into pixels.
#include "html/canvas/htMatrix.h"
#include "html/css/htCSSStyleSet.h"
#include "import/htDOCXNode.h"

namespace html {

enum TShapeVPositionAnchor {
  vaBottomMargin, vaInsideMargin, vaLine, vaMargin, vaOutsizeMargin, vaPage, vaParagraph, vaTopMargin
};
enum TShapeHPositionAnchor {
  haCharacter, haColumn, haInsideMargin, haLeftMargin, haMargin, haOutsizeMargin, haPage, haRightMargin
};

class TDOCXVMLNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXVMLNode>; }

  // Style from the "style" attribute, completed by the coordinate space, the
  // parent group's mapping, centring on the margins, fill, stroke and
  // rotation; Transform maps this node's coordinates into pixels.
  void PrepareStyle();
  TShapeVPositionAnchor VerticalAnchor() const;
  TShapeHPositionAnchor HorizontalAnchor() const;
  bool TransformSet() const { return Transform.Flags != mfIdentity; }
  // A length of Style in px: a bare number as it is, "…pt" in points, any
  // other unit through the style set; 0 when absent.
  double StyleLength(StringView Name) const;

  TCSSStyleSet Style;
  THtMatrixData Transform;

protected:
  // `<div style="` + Prefix + the style + `">`, the children, "</div>".
  void WriteBox(TFastString& Out, StringView Prefix);

private:
  void ApplyCoordinateSpace();
  void ApplyParentTransform();
  void ApplyFillAndStroke();
};

// "v:group".
class TDOCXVGroupNode : public TDOCXVMLNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXVGroupNode>; }
  void AsHTML(TFastString& Out) override;
};

// "v:rect": an absolutely placed box of the VML style.
class TDOCXRectNode : public TDOCXVMLNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXRectNode>; }
  void AsHTML(TFastString& Out) override;
};

// "v:roundrect": "arcsize" of the smaller side as the corner radius.
class TDOCXRoundRectNode : public TDOCXVMLNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXRoundRectNode>; }
  void AsHTML(TFastString& Out) override;
};

// "v:shape": a shape with a text path shows its fill as the text's colour.
class TDOCXVShapeNode : public TDOCXVMLNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXVShapeNode>; }
  void AsHTML(TFastString& Out) override;
};

// "v:line": the top border of a box from "from" to "to".
class TDOCXLineNode : public TDOCXVMLNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXLineNode>; }
  void AsHTML(TFastString& Out) override;
};

// "w:pict": the VML drawing's container; it writes its children only.
class TDOCXPictNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXPictNode>; }
};

// "v:imagedata": the picture of "r:id", metafiles drawn as HTML.
class TDOCXVImageNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXVImageNode>; }
  void AsHTML(TFastString& Out) override;
};

// "v:textpath": its "string" as SVG text scaled to the box.
class TDOCXVTextPath : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXVTextPath>; }
  void AsHTML(TFastString& Out) override;
};

void RegisterDOCXVMLClasses(TElementClasses& Table);

}  // namespace html
