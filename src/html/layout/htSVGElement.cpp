/*
 * Styles, sizes, paints and hit-tests inline SVG: the svg root fits its viewBox into the box the
 * page gives it, and its children draw through a single matrix in user space. Presentation
 * attributes become CSS declarations or go straight into style fields, and UpdateStyleFlags then
 * caches the matrix and stroke values that painting reads. GetIntrinsicSize sets VXRatio and
 * VYRatio, which ViewportMatrix and UserPoint share, so it has to run before painting and pointer
 * tests. Children stay unstyled and unmeasured until the root's first Draw sets
 * ChildBoxesCalculated.
 */
#include "html/layout/htSVGElement.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/xUnicode.h"
#include "html/base/htStringParser.h"
#include "html/canvas/htCanvas.h"
#include "html/css/htCSSSection.h"
#include "html/dom/htColors.h"
#include "html/dom/htElementClasses.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htSVGShapes.h"
#include "html/layout/htSVGText.h"

namespace html {

namespace {

// Below this, two opacities count as equal, a matrix row as collapsed and a canvas scale as zero.
constexpr float kTolerance = 1e-5f;

// Unset (0) and an explicit "none" (kNoColor) are stored as different values, but both mean
// nothing is painted.
bool IsColor(std::uint32_t C) { return C != 0 && C != kNoColor; }

// The text after the first "#", cut before the first ")": url(#c1) gives c1.
String ReferencedId(StringView Value)
{
  const std::size_t hash = Value.find(u'#');
  if (hash == StringView::npos) return {};
  const StringView rest = Value.substr(hash + 1);
  // With no ")" the find gives npos and substr keeps the whole rest, so a bare #c1 also gives c1.
  return String(rest.substr(0, rest.find(u')')));
}

// The whole-pixel rounding of sizes: ties to even.
int RoundEven(float V) { return static_cast<int>(std::nearbyint(V)); }

// Null when the style is not an SVG one, as for the HTML parent of an svg root; callers test for
// it.
const TSVGElementStyle* SVGStyleOf(const TBaseElementStyle* S) { return dynamic_cast<const TSVGElementStyle*>(S); }

}  // namespace

TSVGStateScope::~TSVGStateScope()
{
  // With no Surface nothing was saved, and restoring would pop a state that belongs to an outer
  // caller.
  if (Surface) Surface->RestoreState();
}

// ---------------------------------------------------------------- style

TSVGElementStyle::TSVGElementStyle()
{
  for (TMeasure* M : {&StopOffset, &X, &Y, &DX, &DY, &StrokeDashOffset}) M->Init(this);
}

// Lets the base class take the declaration first, then decodes the SVG properties from the token
// at the cursor. fill-opacity, stroke-width and stroke-opacity have no case here: FillOpacity,
// StrokeWidth and StrokeOpacity look them up on demand.
void TSVGElementStyle::ApplyDeclaration(const TCSSValue& value, TCSSTokenSequence& cursor)
{
  TElementStyle::ApplyDeclaration(value, cursor);
  // Guards the dereference of the cursor's token below; a value that fails here leaves the SVG
  // fields as they were.
  if (value.Tokens.empty() || cursor.Eof() || !value.Prop) return;
  const TCSSToken& t = *cursor.T();
  const auto keyword = [&t] { return StringView(t.Name); };
  switch (value.Prop->Id) {
    case cspClipPath:
      // The reference is kept on the element, next to the clip element resolved from it. The svg
      // root is not a TSVGBaseElement, so the cast gives null there and nothing is set.
      if (auto* E = dynamic_cast<TSVGBaseElement*>(Element())) E->SetClipPathId(ReferencedId(t.Name));
      break;
    case cspDominantBaseline:
      if (keyword() == u"auto") DominantBaseline = dbAuto;
      else if (keyword() == u"alphabetic") DominantBaseline = dbAlphabetic;
      else if (keyword() == u"central") DominantBaseline = dbCentral;
      else if (keyword() == u"middle") DominantBaseline = dbMiddle;
      break;
    case cspFill:
      // A url leaves Fill untouched; HasFill accepts either of the two.
      if (t.CType == ctURI) FillUrl = t.Name;
      else if (keyword() == u"none") Fill = kNoColor;
      else cursor.ReadColor(Fill);
      break;
    case cspFillRule:
      FillRule = keyword() == u"evenodd" ? frEvenOdd : frNonZero;
      break;
    case cspStroke:
      if (keyword() == u"none") Stroke = kNoColor;
      else cursor.ReadColor(Stroke);
      break;
    case cspStopColor:
      cursor.ReadColor(StopColor);
      break;
    case cspStopOpacity:
      StopOpacity = t.AsFloat;
      break;
    case cspStrokeDasharray:
      // The new list replaces the old one. Keywords add nothing, so "none" leaves it empty, and
      // GetStrokePen then sets no dashes.
      StrokeDashArray.clear();
      for (const TCSSToken& each : value.Tokens)
        if (each.CType == ctNumber || each.CType == ctDimension || each.CType == ctPercentage)
          StrokeDashArray.push_back(each.AsFloat);
      break;
    case cspStrokeDashoffset:
      StrokeDashOffset.Decode(cursor);
      break;
    case cspStrokeLinejoin:
      StrokeLineJoin = keyword() == u"bevel" ? ljBevel : keyword() == u"round" ? ljRound : ljMiter;
      break;
    case cspStrokeLinecap:
      StrokeLineCap = keyword() == u"square" ? lcSquare : keyword() == u"round" ? lcRound : lcFlat;
      break;
    case cspShapeRendering:
      ShapeRendering = keyword() == u"crispEdges" ? srCrispEdges : srDefault;
      break;
    case cspTextAnchor:
      if (keyword() == u"end") TextAnchor = taEnd;
      else if (keyword() == u"middle") TextAnchor = taMiddle;
      break;
    default:
      break;
  }
}

bool TSVGElementStyle::SameAs(TBaseElementStyle& other, bool force)
{
  if (!TElementStyle::SameAs(other, force)) return false;
  // With force set the base comparison alone decides, and the SVG fields are not looked at.
  if (force) return true;
  const auto* O = SVGStyleOf(&other);
  if (!O) return false;
  // Colours and widths must match exactly; the opacities are compared with a tolerance because
  // they are floats.
  return Fill == O->Fill && Stroke == O->Stroke && StrokeWidth().GetPx() == O->StrokeWidth().GetPx() &&
         std::fabs(FillOpacity() - O->FillOpacity()) < kTolerance &&
         std::fabs(StrokeOpacity() - O->StrokeOpacity()) < kTolerance;
}

void TSVGElementStyle::Inherit(const TBaseElementStyle& parent)
{
  TElementStyle::Inherit(parent);
  const TSVGElementStyle* P = SVGStyleOf(&parent);
  // An svg root placed in HTML has no SVG parent style, so paint and text settings start from its
  // own values.
  if (!P) return;
  Fill = P->Fill;
  Stroke = P->Stroke;
  StrokeDashOffset.Assign(P->StrokeDashOffset);
  TextAnchor = P->TextAnchor;
  FillRule = P->FillRule;
  DominantBaseline = P->DominantBaseline;
  StrokeDashArray = P->StrokeDashArray;
  ShapeRendering = P->ShapeRendering;
  // The test leaves the svg root out: its Zoom has to survive, since GetIntrinsicSize multiplies
  // it into the ratios.
  if (dynamic_cast<const TSVGBaseElement*>(Element())) {
    // Children never wrap and take the root's zoom through its ratios.
    Zoom = 1;
    WhiteSpace = wsNowrap;
  }
}

void TSVGElementStyle::Reset(bool clearSaved)
{
  TElementStyle::Reset(clearSaved);
  Fill = Stroke = 0;
  StopOpacity = 1;
  StrokeDashArray.clear();
}

int TSVGElementStyle::ApplyTransitions()
{
  const TElement* E = Element();
  // On a paged surface transitions do not run: the result is 0 and the base class is not asked.
  if (E && E->Document && E->Document->Surface->Paged()) return 0;
  return TElementStyle::ApplyTransitions();
}

float TSVGElementStyle::FillOpacity() const
{
  float V = 1;
  // A value above 1 is treated like an absent one: 1.5 gives 1, while 0.4 stands.
  if (!GetNumberProp(cspFillOpacity, V, false, true) || V > 1) return 1;
  return V;
}

float TSVGElementStyle::StrokeOpacity() const
{
  float V = 1;
  return GetNumberProp(cspStrokeOpacity, V, false, true) ? V : 1;
}

TMeasure TSVGElementStyle::StrokeWidth() const
{
  TMeasure M;
  M.Init(this);
  const TElement* E = Element();
  // A style without an element has no content width to measure percentages against, so the base is
  // null.
  GetMeasure(cspStrokeWidth, M, false, true, E ? &E->ContentWidth : nullptr);
  return M;
}

void TSVGElementStyle::CacheStroke()
{
  // Testing for the declaration keeps two cases apart: an undeclared width becomes 1, while a
  // declared 0 stays 0 and makes HasStroke and GetStrokePen report no stroke.
  FStrokeWidth = FindProp(cspStrokeWidth, true) ? StrokeWidth().GetPx() : 1;
  FStrokeOpacity = StrokeOpacity();
}

// ---------------------------------------------------------------- root

TSVGElement::TSVGElement() : TElement(TWithoutStyle{})
{
  // Done here and not in the base constructor, where virtual calls would not yet reach this
  // class's overrides.
  CreateStyle();
}

THtNodeClass TSVGElement::GetElementClass(StringView Tag, THtNode* ARoot)
{
  // A link inside svg has to be a TSVGBaseElement: hit tests, clip outlines and statistics cast to
  // that type and would skip anything else.
  if (Tag == u"a") return &CreateNodeOf<TSVGAElement>;
  return TElement::GetElementClass(Tag, ARoot);
}

void TSVGElement::ParseAttribute(StringView Param, StringView Value)
{
  static constexpr StringView kStyled[] = {u"display", u"fill", u"fill-opacity", u"font-size", u"opacity",
                                           u"shape-rendering", u"stroke", u"stroke-width", u"stroke-opacity",
                                           u"stroke-linejoin", u"stroke-linecap", u"transform", u"text-anchor"};
  // These names are passed on as style declarations instead of being stored here. The comparison
  // is exact, so names are expected in lower case.
  if (std::find(std::begin(kStyled), std::end(kStyled), Param) != std::end(kStyled)) {
    AddVirtualCSS2(Param, Value);
  } else if (Param == u"font-family") {
    AddVirtualCSS(String(Param) + u": '" + String(Value) + u"'");
  } else if (Param == u"offset") {
    static_cast<TSVGElementStyle&>(*Style()).StopOffset.Parse(Value);
  } else if (Param == u"preserveaspectratio") {
    // Only "none" and a trailing "slice" are told apart: "xMidYMid slice" gives paSlice, and any
    // other text, "xMidYMid" included, gives paMeet.
    PreserveAspect = Value == u"none" ? paNone : Value.ends_with(u"slice") ? paSlice : paMeet;
  } else if (Param == u"viewbox") {
    HasViewBox = true;
    TStringParser P{String(Value)};
    // Each ReadNum moves the parser on. Separate declarators are evaluated left to right, which
    // function arguments would not guarantee.
    const float X = static_cast<float>(P.ReadNum()), Y = static_cast<float>(P.ReadNum());
    const float W = static_cast<float>(P.ReadNum()), H = static_cast<float>(P.ReadNum());
    // Edges are stored, not sizes: "10 20 100 50" becomes 10, 20, 110, 70.
    ViewBox = {X, Y, X + W, Y + H};
  } else if (Param == u"x" || Param == u"y") {
    // DrawInnerElements reads these back as left and top when the svg is nested.
    AddVirtualCSS2(Param == u"x" ? u"left" : u"top", Value);
  }
  // Runs for handled names too, and is the only step that sees width and height.
  TElement::ParseAttribute(Param, Value);
}

// Settles the box size and, as a side effect, Nested and the two scale ratios. Declared sides are
// limited by the maximum sizes; a missing side is worked out from the viewBox. Draw,
// GetSurfaceLeft and GetSurfaceTop later depend on the Nested value set here.
bool TSVGElement::GetIntrinsicSize(int& W, int& H, bool& KeepAspect)
{
  KeepAspect = true;
  Nested = dynamic_cast<const TSVGBaseElement*>(Parent()) != nullptr;
  const TBaseElementStyle& S = *Style();
  // Stands in for a larger or absent maximum. Both float and int hold it exactly, so rounding MaxW
  // or MaxH stays within int's range.
  constexpr float kNone = 1073741824.0f;  // 2^30
  const float MaxW = std::min(MaxWidth(), kNone), MaxH = std::min(MaxHeight(), kNone);
  // A side worked out from the viewBox, held to 0 .. Max before it becomes an
  // int: a hostile viewBox gives sides past int's range, or none at all.
  const auto Side = [](float V, float Max) { return V > 0 ? static_cast<int>(std::min(V, Max)) : 0; };
  const TMeasure Width = S.Width(), Height = S.Height();
  const bool HasW = !Width.GetAuto(), HasH = !Height.GetAuto();
  if (HasViewBox) {
    const float VBW = ViewBox.Right - ViewBox.Left, VBH = ViewBox.Bottom - ViewBox.Top;
    // An auto side or an empty viewBox gives 1 for now, which avoids a division by zero; the
    // branches below replace it where the other side decides the scale.
    VXRatio = VBW > 0 && HasW ? std::min(Width.GetPx(), MaxW) * S.Zoom / VBW : 1;
    VYRatio = VBH > 0 && HasH ? std::min(Height.GetPx(), MaxH) * S.Zoom / VBH : 1;
    if (!HasW && HasH) {
      // The known side sets the scale for both: a 200 by 100 viewBox with height 50 and no zoom
      // gives ratio 0.5 and W = 100.
      VXRatio = VYRatio;
      W = Side(VBW * VXRatio, MaxW);
      H = Height.GetPxInt();
    } else if (HasW && !HasH) {
      VYRatio = VXRatio;
      H = Side(VBH * VYRatio, MaxH);
      W = std::min(Width.GetPxInt(), RoundEven(MaxW));
    } else if (!HasW && !HasH) {
      // With neither side declared, a box that is not inline takes the viewBox size one to one.
      if (S.FDisplay != dsInline && S.FDisplay != dsInlineBlock) {
        W = Side(VBW, MaxW);
        H = Side(VBH, MaxH);
        VXRatio = VYRatio = 1;
      } else {
        const TElement* C = ContainerElement();
        // An inline svg fills the width its container leaves it. With 600 available and a 300 by
        // 150 viewBox, W is 600, H is 300 and both ratios are 2.
        const float Avail = (C ? C->FInnerWidth : 0) - OuterDeltaX() - InnerDeltaX();
        W = std::min(RoundEven(Avail), RoundEven(MaxW));
        H = VBW == 0 ? 0 : RoundEven(std::min(W * VBH / VBW, MaxH));
        VXRatio = VYRatio = VBW > 0 ? W / VBW : 1;
      }
    } else {
      W = std::min(Width.GetPxInt(), RoundEven(MaxW));
      H = std::min(Height.GetPxInt(), RoundEven(MaxH));
    }
    // Meet takes the smaller ratio so the whole viewBox fits, slice the larger so it covers the
    // box; paNone keeps both and may distort. A 100 by 100 viewBox in a 200 by 300 box has ratios
    // 2 and 3: meet uses 2, slice 3.
    if (PreserveAspect == paMeet) VXRatio = VYRatio = std::min(VXRatio, VYRatio);
    else if (PreserveAspect == paSlice) VXRatio = VYRatio = std::max(VXRatio, VYRatio);
  } else {
    // Without a viewBox a user unit is one CSS px times the zoom, and an undeclared side takes the
    // CSS default of 300 by 150.
    VXRatio = VYRatio = S.Zoom;
    W = HasW ? std::min(Width.GetPxInt(), RoundEven(MaxW)) : 300;
    H = HasH ? std::min(Height.GetPxInt(), RoundEven(MaxH)) : 150;
  }
  return true;
}

bool TSVGElement::CalcChildStyles(TCSSStyleSheet& Styles)
{
  // Returns false without touching the children until Draw has set the flag, so an svg that is
  // never painted costs no child styling.
  return ChildBoxesCalculated && TElement::CalcChildStyles(Styles);
}

void TSVGElement::CalcChildBoxes(TFlow* Flow)
{
  if (!ChildBoxesCalculated) return;
  for (int i = 0; i < Count(); ++i) {
    TElement& Child = *ChildAt(i);
    // Text directly under the root is not painted, so it is not measured either.
    if (!Child.IsText() && Child.Style()->FDisplay != dsNone) Child.CalcBoxes(Flow);
  }
}

bool TSVGElement::CalcLayout()
{
  // The box is the HTML flow's; the content does not size it.
  const TRectF Saved = OuterRect;
  const bool Result = TElement::CalcLayout();
  OuterRect = Saved;
  // Has to follow the restore, so that what it derives matches the box the page assigned.
  CalcRects();
  return Result;
}

void TSVGElement::Draw(TFlow* Flow, THtDrawInfo DI)
{
  // Paints only in the pass that carries this element's own z-index.
  if (DI.ZIndex != Style()->ZIndex) return;
  // The adjusted copy serves the view test only; TElement::Draw is given the original DI.
  THtDrawInfo Adjusted = DI;
  AdjustDrawInfo(Adjusted);
  // A paged document draws everything. A nested svg is positioned in its parent's user space, so
  // the document view test does not apply to it.
  if (!Document->Paged && !Nested && !InViewAt(Adjusted.CX, Adjusted.CY)) return;
  if (!ChildBoxesCalculated) {
    // Set before the two calls below, because both do nothing while it is false.
    ChildBoxesCalculated = true;
    if (Count() > 0) {
      // Styles come before boxes, since CalcChildBoxes reads each child's display value.
      CalcChildStyles(Document->Styles);
      if (!SelfFlow) SelfFlow = std::make_unique<TFlow>(*this);
      CalcChildBoxes(SelfFlow.get());
    }
  }
  // Only the outermost root refills the budget. A nested root doing so would hand out a fresh
  // allowance in the middle of a paint.
  if (&Outermost() == this) UseBudget = TSVGUseElement::kMaxUseDraws;
  // No flow's content rectangle holds the children: the pointer asks them
  // wherever it is (set again after every restyle, which clears it).
  Flags.Include(efHasOutOfFlowElements);
  TElement::Draw(Flow, DI);
}

TSVGElement& TSVGElement::Outermost()
{
  // The walk goes on to the top instead of stopping at the first svg, and gives this element when
  // there is none above it.
  TSVGElement* Found = this;
  for (THtNode* N = THtNode::Parent(); N; N = N->Parent())
    if (auto* Svg = dynamic_cast<TSVGElement*>(N)) Found = Svg;
  return *Found;
}

TPointF TSVGElement::CentringOffset() const
{
  if (!HasViewBox) return {0, 0};
  // Compares the scaled viewBox with the content box: 200 by 200 drawn in 200 by 300 gives an
  // offset of 0, 50. A side the drawing fills or exceeds gets 0.
  const float VBW = (ViewBox.Right - ViewBox.Left) * VXRatio, VBH = (ViewBox.Bottom - ViewBox.Top) * VYRatio;
  return {FInnerWidth > VBW ? (FInnerWidth - VBW) / 2 : 0, FInnerHeight > VBH ? (FInnerHeight - VBH) / 2 : 0};
}

// The order matters: move the viewBox corner to zero, scale, then place in CSS px. With viewBox 10
// 20 100 50, both ratios 2, no centring and the content at 5, 5, the user point 60, 45 lands on
// 105, 55. UserPoint is the inverse, so the two have to change together.
THtMatrixData TSVGElement::ViewportMatrix(float Left, float Top) const
{
  THtMatrixData M;
  const TPointF O = CentringOffset();
  if (HasViewBox) M.Translate(-ViewBox.Left, -ViewBox.Top);
  if (VXRatio != 1 || VYRatio != 1) M.Scale(VXRatio, VYRatio);
  M.Translate(Left + O.X, Top + O.Y);
  // Refreshes the flags that DrawInnerElements compares with mfIdentity.
  M.UpdateFlags();
  return M;
}

void TSVGElement::OffsetToClient(float& X, float& Y, float& AX, float& AY) const
{
  // AX and AY pass through unchanged. DrawInnerElements names TElement's version explicitly when
  // it needs the real position.
  X = Y = 0;
  (void)AX, (void)AY;
}

void TSVGElement::DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI)
{
  (void)Flow;
  if (Nested) {
    // "x" and "y" arrived as left and top.
    const TBaseElementStyle& S = *Style();
    const TElement* C = ContainerElement();
    if (!S.Left().GetAuto() && S.HasProp(cspLeft)) {
      const float L = S.GetLengthPx(cspLeft);
      // Right moves by the same distance before Left is overwritten, which keeps the width: 0 to
      // 100 with x = 30 becomes 30 to 130. A repaint shifts by zero.
      OuterRect.Right += L - OuterRect.Left;
      OuterRect.Left = L;
    }
    if (!S.Top().GetAuto() && S.HasProp(cspTop) && C) {
      const float T = S.GetLengthPx(cspTop);
      OuterRect.Bottom += T - OuterRect.Top;
      OuterRect.Top = T;
    }
    CalcRects();
  }
  float X = DI.CX, Y = DI.CY, AX = DI.ACX, AY = DI.ACY;
  TElement::OffsetToClient(X, Y, AX, AY);
  const THtMatrixData M = ViewportMatrix(X, Y);
  THtCanvas& Surface = *Document->Surface;
  const bool Mapped = M.Flags != mfIdentity;
  if (Mapped) {
    Surface.SaveState();
    Surface.MatrixTransform(M, true);
    // Reset first, so that a repaint does not multiply onto the matrix of the last one.
    ResetJointMatrix();
    MJoint->MultiplyData(M);
  }
  // Created before the early return for an empty svg, so the saved state is restored on that path
  // as well.
  const TSVGStateScope Restore(Mapped ? &Surface : nullptr);
  THtDrawInfo Child = DI;
  OffsetToClient(Child.CX, Child.CY, Child.ACX, Child.ACY);
  // Children are drawn in a single pass, in document order; TSVGBaseElement::AdjustStyle sets
  // their z-index to the same 0.
  Child.ZIndex = 0;
  if (Count() == 0) return;
  if (!SelfFlow) SelfFlow = std::make_unique<TFlow>(*this);
  for (int i = 0; i < Count(); ++i) {
    TElement& E = *ChildAt(i);
    // Text straight inside svg is never painted.
    if (!E.IsText() && E.Style()->FDisplay != dsNone) E.Draw(SelfFlow.get(), Child);
  }
}

// Undoes ViewportMatrix step by step in reverse: takes off position and centring, divides by the
// ratios, then adds the viewBox corner. Content at 5, 5 with ratio 2 and viewBox corner 10, 20
// turns 105, 55 back into 60, 45.
TPointF TSVGElement::UserPoint(TPointF P) const
{
  const TRectF Inner = InnerRect();
  const TPointF O = CentringOffset();
  P.X -= GetRealLeft() + Inner.Left + O.X;
  P.Y -= GetRealTop() + Inner.Top + O.Y;
  // A zero ratio cannot be inverted, so the division is skipped.
  if ((VXRatio != 1 || VYRatio != 1) && VXRatio != 0 && VYRatio != 0) P = {P.X / VXRatio, P.Y / VYRatio};
  if (HasViewBox) P = {P.X + ViewBox.Left, P.Y + ViewBox.Top};
  return P;
}

bool TSVGElement::ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside)
{
  const TRectF R{OuterRect.Left + RL, OuterRect.Top + RT, OuterRect.Right + RL, OuterRect.Bottom + RT};
  // Right and bottom edges are exclusive, so two adjoining boxes do not both claim a point on
  // their shared edge.
  if (X < R.Left || X >= R.Right || Y < R.Top || Y >= R.Bottom) return false;
  // The children answer in user space (UserPoint), not through the box.
  (void)SelfOnly;
  return TElement::ContainsPoint(X, Y, RL, RT, true, Outside);
}

// A nested svg is placed by the canvas matrix, so it reports no surface offset of its own.
float TSVGElement::GetSurfaceLeft() const { return Nested ? 0 : TElement::GetSurfaceLeft(); }

float TSVGElement::GetSurfaceTop() const { return Nested ? 0 : TElement::GetSurfaceTop(); }

void TSVGElement::ApplyUserSize()
{
  // The attributes are what a saved document keeps of the svg's size.
  for (const auto& [Name, Size] : {std::pair{u"width", GetUserWidth()}, std::pair{u"height", GetUserHeight()}})
    if (Size > 0) SetAttribute(Name, qvx::IntToStr(Size));
  TElement::ApplyUserSize();
}

void TSVGElement::GetStats(TSVGStats& Stats)
{
  // The root clears the totals and the children only add to them, so each call gives fresh counts.
  Stats = {};
  for (int i = 0; i < Count(); ++i)
    if (auto* E = dynamic_cast<TSVGBaseElement*>(ChildAt(i))) E->GetStats(Stats);
}

// ---------------------------------------------------------------- children

TSVGBaseElement::TSVGBaseElement() : TElement(TWithoutStyle{})
{
  // SVGStyle casts without a check, so the style has to be a TSVGElementStyle from construction
  // on.
  CreateStyle();
}

TSVGBaseElement::~TSVGBaseElement() = default;

// FindContainer may have fallen back to the document; the cast then gives null.
TSVGElement* TSVGBaseElement::Root() const { return dynamic_cast<TSVGElement*>(ContainerNode()); }

THtNodeClass TSVGBaseElement::GetElementClass(StringView Tag, THtNode* ARoot)
{
  if (Tag == u"a") return &CreateNodeOf<TSVGAElement>;
  return TElement::GetElementClass(Tag, ARoot);
}

TStyledHTMLNode* NearestSVGRoot(const THtNode& Node, TStyledHTMLNode* Fallback)
{
  // Starts at the parent, so a node that is itself an svg does not find itself.
  for (THtNode* N = Node.Parent(); N; N = N->Parent())
    if (auto* Svg = dynamic_cast<TSVGElement*>(N)) return Svg;
  return Fallback;
}

void TSVGBaseElement::FindContainer()
{
  TStyledHTMLNode* Found = NearestSVGRoot(*this, Document);
  // The change is announced only when the container really differs; with no svg root and no
  // document, the old one stays.
  if (Found && Found != ContainerNode()) {
    SetContainer(Found);
    ContainerChanged();
  }
}

void TSVGBaseElement::ParseAttribute(StringView Param, StringView Value)
{
  TElement::ParseAttribute(Param, Value);
  static constexpr StringView kStyled[] = {
      u"display",          u"opacity",         u"fill",          u"fill-opacity",    u"fill-rule",
      u"font-size",        u"stroke",          u"stroke-width",  u"stroke-opacity",  u"stop-color",
      u"stop-opacity",     u"stroke-dasharray", u"stroke-linejoin", u"stroke-linecap", u"shape-rendering",
      u"transform",        u"text-anchor"};
  // Geometry goes straight into the style's measures. Unlike on the root, x and y do not become
  // left and top here.
  TSVGElementStyle& S = SVGStyle();
  if (Param == u"clip-path") SetClipPathId(ReferencedId(Value));
  else if (std::find(std::begin(kStyled), std::end(kStyled), Param) != std::end(kStyled)) AddVirtualCSS2(Param, Value);
  else if (Param == u"font-family") AddVirtualCSS2(Param, u"'" + String(Value) + u"'");
  else if (Param == u"filter") FilterId = ReferencedId(Value);
  else if (Param == u"offset") S.StopOffset.Parse(Value);
  else if (Param == u"x") S.X.Parse(Value);
  else if (Param == u"y") S.Y.Parse(Value);
  else if (Param == u"dx") S.DX.Parse(Value);
  else if (Param == u"dy") S.DY.Parse(Value);
}

// False means the element must not be drawn, and no state has been saved. True may have saved one,
// which the caller undoes with RestoreTransform after drawing.
bool TSVGBaseElement::ApplyTransform(float CX, float CY)
{
  // A transition can change the transform between paints, so the matrix is worked out again each
  // time; otherwise the one from UpdateStyleFlags stands.
  if (Style()->HasProp(cspTransition)) CalcTransform(CX, CY);
  if (M.Flags == mfIdentity) return true;
  // A row near zero, as from scale(0, 1), flattens the drawing and cannot be inverted. Tested
  // before SaveState, so returning false leaves the canvas untouched.
  if (std::fabs(M.a11()) + std::fabs(M.a12()) < kTolerance || std::fabs(M.a21()) + std::fabs(M.a22()) < kTolerance)
    return false;  // a degenerate transform hides the element
  Document->Surface->SaveState();
  Document->Surface->MatrixTransform(M, true);
  return true;
}

void TSVGBaseElement::GetTransformOrigin(float& OX, float& OY, float CX, float CY, const TTransform& Transform) const
{
  (void)CX, (void)CY;
  UserSpaceOrigin(OuterRect, Transform, OX, OY);
}

void UserSpaceOrigin(const TRectF& Box, const TTransform& Transform, float& OX, float& OY)
{
  const auto Place = [](const TMeasure& V, float Low, float High) {
    // Keyword flags are tested before any number: center in a box from 10 to 50 gives 30.
    if (V.Flags.Has(mfLeft) || V.Flags.Has(mfTop)) return Low;
    if (V.Flags.Has(mfRight) || V.Flags.Has(mfBottom)) return High;
    if (V.Flags.Has(mfCenter)) return (Low + High) / 2;
    if (V.FMUnit == muPercent) return V.FValue / 100 * std::nearbyint(High - Low);
    return V.GetPx();
  };
  OX = Place(Transform.OriginX, Box.Left, Box.Right);
  OY = Place(Transform.OriginY, Box.Top, Box.Bottom);
}

void TSVGBaseElement::DrawChildren(TFlow* Flow, const THtDrawInfo& DI)
{
  for (int i = 0; i < Count(); ++i) {
    TElement& E = *ChildAt(i);
    // The test is for text, not for an SVG type, so a foreign object, which is not a
    // TSVGBaseElement, is drawn too.
    if (!E.IsText() && E.Style()->FDisplay != dsNone) E.Draw(Flow, DI);
  }
}

void TSVGBaseElement::DrawInline(TFlow* Flow, const THtDrawInfo& DI)
{
  THtCanvas& Surface = *Document->Surface;
  // Scopes end in reverse order, so the drag shift is popped before the clip, matching the saves.
  // The clip is set before the shift, so it stays in place while the content is dragged.
  const TSVGStateScope Clip(ApplyClipPath() ? &Surface : nullptr);
  const TPointF Drag = DragOffset();
  const bool Dragged = Drag.X != 0 || Drag.Y != 0;
  if (Dragged) {
    Surface.SaveState();
    Surface.TranslateTransform(Drag.X, Drag.Y);
  }
  const TSVGStateScope Shift(Dragged ? &Surface : nullptr);
  DrawChildren(SelfFlow ? SelfFlow.get() : Flow, DI);
}

TPointF TSVGBaseElement::DragOffset() const
{
  if (!Flags.Has(efDragMoved) || Document->DragElement != this) return {0, 0};
  // The drag is in document px; user space is scaled by the matrices above.
  const float Scale = Document->Surface->CurrentScale();
  // At scale 2 a drag of 10 px is 5 user units. A scale near zero is replaced by 1 to avoid
  // dividing by it.
  const float By = Scale > kTolerance ? Scale : 1;
  return {static_cast<float>(Document->DragX) / By, static_cast<float>(Document->DragY) / By};
}

void TSVGBaseElement::AdjustStyle()
{
  TElement::AdjustStyle();
  TBaseElementStyle& S = *Style();
  S.ZIndex = 0;
  if (const TCSSValue* Filter = S.Filter(); Filter && !Filter->Tokens.empty()) {
    const String& Text = Filter->Tokens.front().Name;
    // Drops the leading character of the reference: #f1 becomes f1.
    FilterId = Text.empty() ? String() : Text.substr(1);
  } else if (const auto* G = dynamic_cast<const TSVGGElement*>(Parent()); G && typeid(*G) == typeid(TSVGGElement)) {
    // The exact type test lets only a plain group hand its filter down. Nested groups pass it on
    // level by level, provided the parent was adjusted first.
    FilterId = G->FilterId;
  }
}

void TSVGBaseElement::UpdateStyle()
{
  // The container restyles as a whole. The comparison with this prevents endless recursion when
  // the element is its own container.
  if (TElement* C = ContainerElement(); C && C != this) C->UpdateStyle();
  else TElement::UpdateStyle();
}

void TSVGBaseElement::UpdateStyleFlags()
{
  TElement::UpdateStyleFlags();
  if (Style()->HasTransform()) {
    CalcTransform(0, 0);
    if (M.Flags != mfIdentity) {
      if (!MJoint) MJoint = std::make_unique<THtCustomMatrix>();
      MJoint->MultiplyData(M);
    }
  }
  // Runs with or without a transform, because StrokeColor, HasStroke and GetStrokePen read only
  // the cached values.
  SVGStyle().CacheStroke();
}

void TSVGBaseElement::CalcBoxes(TFlow* Flow)
{
  // No box is made for the element itself; the call is only passed on to its children.
  for (int i = 0; i < Count(); ++i) {
    TElement& E = *ChildAt(i);
    if (!E.IsText()) E.CalcBoxes(Flow);
  }
}

bool TSVGBaseElement::CalcLayout()
{
  // Shapes count as replaced and return true without any layout; a group does not, and goes
  // through TElement's.
  return IsReplacedElement() || TElement::CalcLayout();
}

bool TSVGBaseElement::HitTest(float X, float Y, bool SelfOnly, bool Outside)
{
  if (Style()->FDisplay == dsNone || !Hittable()) return false;
  // The offsets are zero because the point already arrives in user space.
  return ContainsPoint(X, Y, 0, 0, SelfOnly, Outside);
}

float UserUnitsPx(TMeasure M, const TElement* Container, bool Vertical)
{
  if (M.FMUnit == muNone) return M.FValue;
  // M is a copy, so pointing it at the container leaves the caller's measure alone.
  if (Container) M.Parent = Vertical ? &Container->FInnerHeight : &Container->FInnerWidth;
  if (Container && Vertical && M.FMUnit == muPercent) Container->HeightBaseResolved(M.Parent);
  return M.GetPx();
}

float TSVGBaseElement::UserPx(TMeasure M, bool Vertical) const { return UserUnitsPx(M, ContainerElement(), Vertical); }

TPointF TSVGBaseElement::LocalPoint(float X, float Y) const { return InverseTransformPoint({X, Y}); }

void TSVGBaseElement::FindClipPath()
{
  TSVGElement* R = Root();
  if (!R) return;  // not placed yet: looked up at a later paint
  // Set whether or not the id is found; only SetClipPathId clears it again.
  ClipPathResolved = true;
  if (!ClipPathId.empty())
    ClipPathElement = dynamic_cast<TElement*>(R->FindNodebyAttr(u"clippath", u"id", ClipPathId));
}

void TSVGBaseElement::SetClipPathId(String Id)
{
  // Restyling often repeats the same id; returning early keeps the resolved element and saves a
  // search.
  if (Id == ClipPathId) return;
  ClipPathId = std::move(Id);
  ClipPathElement = nullptr;
  ClipPathResolved = false;
}

bool TSVGBaseElement::ApplyClipPath()
{
  // Once: a missing clip path is not searched for on every paint of every shape.
  if (!ClipPathResolved) FindClipPath();
  if (!ClipPathElement) return false;
  THtCanvas& Surface = *Document->Surface;
  // IntersectClip can only narrow the current clip, so the state is saved first and the caller
  // widens it again by restoring.
  Surface.SaveState();
  std::unique_ptr<THtPath> Path = Surface.CreatePath(true);
  for (int i = 0; i < ClipPathElement->Count(); ++i)
    if (auto* E = dynamic_cast<TSVGBaseElement*>(ClipPathElement->ChildAt(i))) E->AddToClipPath(*Path);
  Path->EndPath();
  Surface.IntersectClip(*Path);
  return true;
}

// A container has no outline of its own and collects those of its SVG children.
void TSVGBaseElement::AddToClipPath(THtPath& Path)
{
  for (int i = 0; i < Count(); ++i)
    if (auto* E = dynamic_cast<TSVGBaseElement*>(ChildAt(i))) E->AddToClipPath(Path);
}

void TSVGBaseElement::GetStats(TSVGStats& Stats)
{
  // Counts the element itself, so a group adds one to whatever its contents add.
  ++Stats.Primitives;
  for (int i = 0; i < Count(); ++i)
    if (auto* E = dynamic_cast<TSVGBaseElement*>(ChildAt(i))) E->GetStats(Stats);
}

std::uint32_t TSVGBaseElement::GetFillColor(float Opacity) const
{
  const TSVGElementStyle& S = SVGStyle();
  if (!IsColor(S.Fill)) return 0;
  // Opacities multiply: fill-opacity 0.5 on an element at 0.5 paints at 0.25.
  return ApplyOpacity(S.Fill, S.FillOpacity() * Opacity);
}

std::uint32_t TSVGBaseElement::StrokeColor(float Opacity) const
{
  const TSVGElementStyle& S = SVGStyle();
  if (!IsColor(S.Stroke)) return 0;
  return ApplyOpacity(S.Stroke, Opacity * S.FStrokeOpacity);
}

THtPen* TSVGBaseElement::GetStrokePen(float Opacity)
{
  const TSVGElementStyle& S = SVGStyle();
  const std::uint32_t C = StrokeColor(Opacity);
  // The top byte is alpha; a fully transparent colour or a zero width means no stroke.
  if (!(C >> 24) || S.FStrokeWidth <= 0) return nullptr;
  THtPen& Pen = Document->Surface->GetPen(C, 1);
  // The pen belongs to the canvas and is shared, so join, cap and width are set on each call and
  // the result is not kept by the shape.
  Pen.SetLineJoin(S.StrokeLineJoin);
  Pen.SetLineCap(S.StrokeLineCap);
  Pen.SetWidth(S.FStrokeWidth);
  Pen.SetDashOffset(S.StrokeDashOffset.GetPx());
  if (!S.StrokeDashArray.empty()) Pen.SetDashes(S.StrokeDashArray);
  return &Pen;
}

bool TSVGBaseElement::HasStroke() const
{
  return (StrokeColor(Style()->CalculatedOpacity) >> 24) != 0 && SVGStyle().FStrokeWidth > 0;
}

bool TSVGBaseElement::HasFill(float Opacity) const
{
  // A url counts as a fill without checking that it leads to a paint server.
  return !SVGStyle().FillUrl.empty() || (GetFillColor(Opacity) >> 24) != 0;
}

// ---------------------------------------------------------------- containers

bool TSVGDefsElement::CalcStyle(TCSSStyleSheet& Styles)
{
  // Styled once; later calls report no change.
  const bool Changed = Flags.Has(efSelfStyleProcessed) ? false : TSVGBaseElement::CalcStyle(Styles);
  Flags.Include(efStyleCalculated);
  // Set after the base computation, so a declared display value cannot make the element visible;
  // drawing code skips dsNone.
  Style()->FDisplay = dsNone;
  return Changed;
}

void TSVGGElement::Draw(TFlow* Flow, THtDrawInfo DI)
{
  AdjustDrawInfo(DI);
  Flags.Include(efDrawn);
  const TBaseElementStyle& S = *Style();
  if (S.Visibility == cvHidden) return;
  // Once this succeeds RestoreTransform has to run, so no return may be added between the two.
  if (!ApplyTransform(DI.CX, DI.CY)) return;
  TElement* P = Parent();
  // Set before DrawInline because the children multiply onto it: a group at 0.5 inside a group at
  // 0.5 has 0.25.
  Style()->CalculatedOpacity = S.Opacity() * (P ? P->Style()->CalculatedOpacity : 1);
  DrawInline(Flow, DI);
  RestoreTransform();
}

bool TSVGGElement::ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside)
{
  (void)RL, (void)RT, (void)SelfOnly;
  if (Outside || Count() == 0) return false;
  // The children's coordinates lie inside the group's transform, so the point is taken through its
  // inverse first.
  const TPointF P = LocalPoint(X, Y);
  // Later children paint over earlier ones, so the topmost is asked first.
  for (int i = Count() - 1; i >= 0; --i)
    if (auto* E = dynamic_cast<TSVGBaseElement*>(ChildAt(i)); E && E->HitTest(P.X, P.Y, false, false)) return true;
  return false;
}

}  // namespace html
