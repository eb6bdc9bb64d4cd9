#pragma once
// Inline SVG: the svg root (a replaced box with its own user space: viewBox,
// aspect rule, scale ratios), the SVG computed style, and the base of every
// SVG child (presentation attributes, fill and stroke, clip paths,
// transforms, hit gating, statistics) with the containers built on it.
// Children are styled and measured lazily, at the root's first paint.
#include <cstdint>
#include <memory>
#include <vector>

#include "html/canvas/htDrawObjects.h"
#include "html/layout/htElement.h"
#include "html/layout/htElementStyle.h"

namespace html {

class THtCanvas;
class THtPath;

enum TPreserveAspectRatio { paMeet, paSlice, paNone };
enum THtTextAnchor { taStart, taEnd, taMiddle };
enum THtFillRule { frNonZero, frEvenOdd };
enum TSVGDominantBaseline { dbAuto, dbAlphabetic, dbCentral, dbMiddle };
enum TSVGShapeRendering { srDefault, srCrispEdges };

struct TSVGStats {
  int Primitives = 0;
  int Polygons = 0;
  int Paths = 0;
  int Texts = 0;
  int Points = 0;
};

// Restores the canvas state when it goes, when one was saved (Surface set).
class TSVGStateScope {
public:
  explicit TSVGStateScope(THtCanvas* Saved) : Surface(Saved) {}
  ~TSVGStateScope();
  TSVGStateScope(const TSVGStateScope&) = delete;
  TSVGStateScope& operator=(const TSVGStateScope&) = delete;

private:
  THtCanvas* Surface;
};

// The computed style of the svg root and of every SVG child.
class TSVGElementStyle : public TElementStyle {
public:
  TSVGElementStyle();
  static std::unique_ptr<TBaseElementStyle> Create() { return std::make_unique<TSVGElementStyle>(); }

  std::uint32_t Fill = 0;  // ARGB; 0 no fill, kNoColor "none"
  std::uint32_t Stroke = 0;
  std::uint32_t StopColor = 0;
  TMeasure StopOffset;
  TMeasure X, Y, DX, DY;  // "x"/"cx"/"x1", "y"/"cy"/"y1", "dx", "dy"
  TMeasure StrokeDashOffset;
  String FillUrl;  // a fill given as url(#id): "#id"
  float StopOpacity = 1;
  THtTextAnchor TextAnchor = taStart;
  THtFillRule FillRule = frNonZero;
  TSVGDominantBaseline DominantBaseline = dbAuto;
  std::vector<float> StrokeDashArray;
  THtLineJoin StrokeLineJoin = ljMiter;
  THtLineCap StrokeLineCap = lcFlat;
  TSVGShapeRendering ShapeRendering = srDefault;
  // Cached after each style computation (UpdateStyleFlags); a value never
  // declared for the element or an ancestor takes the default (width 1,
  // opacity 1), a declared one stands, 0 included.
  float FStrokeWidth = 1;
  float FStrokeOpacity = 1;

  void ApplyDeclaration(const TCSSValue& value, TCSSTokenSequence& cursor) override;
  bool SameAs(TBaseElementStyle& other, bool force) override;
  void Inherit(const TBaseElementStyle& parent) override;
  void Reset(bool clearSaved) override;
  int ApplyTransitions() override;
  // fill-opacity, own or inherited; 1 when absent or above 1.
  float FillOpacity() const;
  // stroke-opacity, own or inherited; 1 when absent.
  float StrokeOpacity() const;
  // stroke-width, own or inherited, against the content width.
  TMeasure StrokeWidth() const;
  // Sets the two cached stroke values.
  void CacheStroke();
};

// The "svg" element.
class TSVGElement : public TElement {
public:
  TSVGElement();
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGElement>; }

  bool Nested = false;  // the parent is an SVG child element (a g)
  bool HasViewBox = false;
  bool ChildBoxesCalculated = false;
  TRectF ViewBox;  // Left, Top, Right = Left + width, Bottom = Top + height
  float VXRatio = 1, VYRatio = 1;
  TPreserveAspectRatio PreserveAspect = paMeet;
  // Of the outermost root: draws of use references left in the current
  // paint, and the references being expanded now (see TSVGUseElement).
  int UseBudget = 0;
  int UseDepth = 0;

  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override;
  TElementStyleClass StyleClass() const override { return &TSVGElementStyle::Create; }
  bool IsReplacedElement() const override { return true; }
  int AbsolutePositionDelta() const override { return 1; }
  void ParseAttribute(StringView Param, StringView Value) override;
  bool GetIntrinsicSize(int& W, int& H, bool& KeepAspect) override;
  bool CalcChildStyles(TCSSStyleSheet& Styles) override;
  void CalcChildBoxes(TFlow* Flow) override;
  bool CalcLayout() override;
  void Draw(TFlow* Flow, THtDrawInfo DI) override;
  void DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI) override;
  // Children draw in user space at (0, 0): the root's matrix places them.
  void OffsetToClient(float& X, float& Y, float& AX, float& AY) const override;
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
  float GetSurfaceLeft() const override;
  float GetSurfaceTop() const override;
  // A document point mapped into user space.
  TPointF UserPoint(TPointF P) const;
  TPointF ChildMousePoint(TPointF P) const override { return UserPoint(P); }
  // The user space to CSS px mapping of the content box placed at (Left, Top).
  THtMatrixData ViewportMatrix(float Left, float Top) const;
  void GetStats(TSVGStats& Stats);
  // A user resize becomes the width and height attributes as well.
  void ApplyUserSize() override;
  // The svg root that holds no other svg root: nested roots share its use budget.
  TSVGElement& Outermost();

private:
  // The offset that centres the drawing in a larger box.
  TPointF CentringOffset() const;
};

// The base of every SVG child; also "stop", "symbol", "radialelement".
class TSVGBaseElement : public TElement {
public:
  TSVGBaseElement();
  ~TSVGBaseElement() override;
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGBaseElement>; }

  TElement* ClipPathElement = nullptr;  // the resolved "clippath", not owned
  String ClipPathId;
  bool ClipPathResolved = false;  // looked up once, at the first paint that needs it
  std::unique_ptr<THtBrush> FillBrush;  // a paint server's brush, made on first use
  bool FillBrushMade = false;
  String FilterId;  // kept, not painted

  TSVGElementStyle& SVGStyle() const { return static_cast<TSVGElementStyle&>(*Style()); }
  // The SVG root holding the element; nil outside one.
  TSVGElement* Root() const;

  // Adds the element's outline to a clip path.
  virtual void AddToClipPath(THtPath& Path);
  virtual void GetStats(TSVGStats& Stats);

  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override;
  TElementStyleClass StyleClass() const override { return &TSVGElementStyle::Create; }
  void FindContainer() override;
  void ParseAttribute(StringView Param, StringView Value) override;
  bool IsReplacedElement() const override { return true; }
  bool ApplyTransform(float CX, float CY) override;
  void GetTransformOrigin(float& OX, float& OY, float CX, float CY, const TTransform& Transform) const override;
  void DrawInline(TFlow* Flow, const THtDrawInfo& DI) override;
  void AdjustStyle() override;
  void UpdateStyle() override;
  void UpdateStyleFlags() override;
  void CalcBoxes(TFlow* Flow) override;
  bool CalcLayout() override;
  bool HitTest(float X, float Y, bool SelfOnly, bool Outside) override;

  // Helpers of the shapes.
  // Saves the canvas state and clips to the clip path; true when it did
  // (the caller restores then).
  bool ApplyClipPath();
  void FindClipPath();
  // A new clip-path reference, looked up again at the next paint.
  void SetClipPathId(String Id);
  std::uint32_t GetFillColor(float Opacity) const;
  // The paint server's brush or the canvas's solid one; nil for no fill.
  THtBrush* GetFillBrush(const TRectF& R, float Opacity);
  // The canvas's shared pen set up for the stroke; nil for no stroke.
  THtPen* GetStrokePen(float Opacity);
  bool HasStroke() const;
  bool HasFill(float Opacity) const;
  // The children that are SVG elements and displayed, drawn in order.
  void DrawChildren(TFlow* Flow, const THtDrawInfo& DI);
  // UserUnitsPx against the element's container.
  float UserPx(TMeasure M, bool Vertical) const;
  // The pointer's offset in user units while the element is dragged.
  TPointF DragOffset() const;
  // A point of the element's user space mapped through the inverse of M.
  TPointF LocalPoint(float X, float Y) const;

private:
  std::uint32_t StrokeColor(float Opacity) const;
};

// "defs", "lineargradient", "radialgradient": never displayed.
class TSVGDefsElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGDefsElement>; }
  bool CalcStyle(TCSSStyleSheet& Styles) override;
  void DrawInline(TFlow*, const THtDrawInfo&) override {}
};

// "clippath": read by ApplyClipPath only.
class TSVGClipPathElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGClipPathElement>; }
  void CalcBoxes(TFlow*) override {}
  void DrawInline(TFlow*, const THtDrawInfo&) override {}
};

// "a" inside SVG.
class TSVGAElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGAElement>; }
};

// "g", "switch" (which draws all its children).
class TSVGGElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGGElement>; }
  bool IsReplacedElement() const override { return false; }
  void Draw(TFlow* Flow, THtDrawInfo DI) override;
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
};

// "foreignobject": HTML content laid out as a block of its own at x, y in
// user units (width and height as for any box) and painted under the svg
// root's mapping. Foreign objects nested in foreign objects more than
// kMaxNesting deep are neither laid out nor painted.
class TSVGForeignObject : public TElement {
public:
  TSVGForeignObject();
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGForeignObject>; }
  static constexpr int kMaxNesting = 8;

  TMeasure X, Y;  // "x", "y"
  bool LaidOut = false;

  void ParseAttribute(StringView Param, StringView Value) override;
  void AdjustStyle() override;
  void FindContainer() override;
  void GetTransformOrigin(float& OX, float& OY, float CX, float CY, const TTransform& Transform) const override;
  // Not a run of the svg's flow: lays its content out at once.
  void CalcBoxes(TFlow* Flow) override;
  void Draw(TFlow* Flow, THtDrawInfo DI) override;

private:
  // The foreign objects around this one.
  int NestingDepth() const;
};

// A length in px: a bare number is user units, percentages are of the
// container's content width (or height).
float UserUnitsPx(TMeasure M, const TElement* Container, bool Vertical);
// The nearest svg root around Node, else Fallback.
TStyledHTMLNode* NearestSVGRoot(const THtNode& Node, TStyledHTMLNode* Fallback);
// A transform origin in user space, against the element's own box.
void UserSpaceOrigin(const TRectF& Box, const TTransform& Transform, float& OX, float& OY);

// The brush of the paint server the shape's fill names (a gradient, or a
// pattern holding an image); nil when there is none.
std::unique_ptr<THtBrush> CreatePaintBrush(TSVGBaseElement& Shape, const TRectF& R);
// A gradientTransform list as one matrix; items apply from the last to the
// first, and a matrix item replaces what the items after it produced.
void ParseGradientTransform(const TSVGBaseElement& Shape, StringView Text, THtMatrixData& M);

// Registers the SVG tags in the element-class registry.
void RegisterSVGElementClasses();

}  // namespace html
