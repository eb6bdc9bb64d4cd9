#include "html/layout/htSVGShapes.h"

#include <algorithm>
#include <cmath>

#include "html/base/htNumUtils.h"
#include "html/canvas/htCanvas.h"
#include "html/canvas/htPathData.h"
#include "html/dom/htParser.h"
#include "html/layout/htDocument.h"
#include "html/layout/htPaintHelpers.h"

namespace html {

namespace {

constexpr float kTolerance = 1e-5f;

TRectF Grown(const TRectF& R, float By) { return {R.Left - By, R.Top - By, R.Right + By, R.Bottom + By}; }

// Clips to the element's clip path; the state is restored when the scope goes.
struct TClipScope : TSVGStateScope {
  explicit TClipScope(TSVGBaseElement& E) : TSVGStateScope(E.ApplyClipPath() ? E.Document->Surface.get() : nullptr) {}
};

// A solid fill of the stroke's own colour already covers the stroke.
bool FillCoversStroke(const THtBrush* Brush, const THtPen& Pen)
{
  return Brush && Brush->Kind == hbSolid && Brush->GetColor() == Pen.GetColor();
}

}  // namespace

bool PointNearSegment(float Tolerance, TPointF P, float X1, float Y1, float X2, float Y2)
{
  TRectF B{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
  const bool Long = Tolerance < B.Right - B.Left && Tolerance < B.Bottom - B.Top;
  // Grows in whole steps up to the tolerance; bounded by it.
  if (B.Right - B.Left < Tolerance) {
    const float Grow = std::ceil((Tolerance - (B.Right - B.Left)) / 2);
    B.Left -= Grow, B.Right += Grow;
  }
  if (B.Bottom - B.Top < Tolerance) {
    const float Grow = std::ceil((Tolerance - (B.Bottom - B.Top)) / 2);
    B.Top -= Grow, B.Bottom += Grow;
  }
  const bool Inside = Holds(B, P);
  if (!Inside || !Long) return Inside;
  const float Distance = std::fabs((Y2 - Y1) * P.X + (X1 - X2) * P.Y + (X2 * Y1 - X1 * Y2)) /
                         std::sqrt((Y2 - Y1) * (Y2 - Y1) + (X1 - X2) * (X1 - X2));
  return Tolerance > Distance;
}

// ---------------------------------------------------------------- rect

void TSVGRectElement::ParseAttribute(StringView Param, StringView Value)
{
  TSVGBaseElement::ParseAttribute(Param, Value);
  // Plain numbers: units are not read, and one radius is not copied to the other.
  if (Param == u"rx") RX = static_cast<float>(FastStrToFloat(Value));
  else if (Param == u"ry") RY = static_cast<float>(FastStrToFloat(Value));
}

TRectF TSVGRectElement::GeometryRect() const
{
  const TSVGElementStyle& S = SVGStyle();
  const float X = UserPx(S.X, false), Y = UserPx(S.Y, true);
  return {X, Y, X + UserPx(S.Width(), false), Y + UserPx(S.Height(), true)};
}

void TSVGRectElement::DrawInline(TFlow*, const THtDrawInfo&)
{
  OuterRect = GeometryRect();
  const TPointF Drag = DragOffset();
  const TRectF R = Moved(OuterRect, Drag.X, Drag.Y);
  TClipScope Clip(*this);
  THtCanvas& Surface = *Document->Surface;
  const float Opacity = Style()->CalculatedOpacity;
  THtBrush* Brush = GetFillBrush(R, Opacity);
  if (Brush && Brush->Kind != hbSolid) Brush->FillRect = R;
  const bool Square = std::fabs(RX) < kTolerance && std::fabs(RY) < kTolerance;
  if (Brush) {
    if (Square) Surface.FillRectangle(*Brush, R);
    else Surface.FillRoundRect(*Brush, R, RX, RY);
  }
  THtPen* Pen = GetStrokePen(Opacity);
  if (!Pen || FillCoversStroke(Brush, *Pen)) return;
  if (Square) Surface.DrawRectangle(*Pen, R);
  else Surface.RoundRect(*Pen, R, RX, RY);
}

bool TSVGRectElement::ContainsPoint(float X, float Y, float, float, bool, bool Outside)
{
  if (Outside || Style()->FDisplay == dsNone) return false;
  const float Width = SVGStyle().FStrokeWidth;
  const bool Stroked = HasStroke();
  const TRectF R = Stroked ? Grown(OuterRect, Width / 2) : OuterRect;
  const TPointF P = LocalPoint(X, Y);
  if (!Holds(R, P)) return false;
  if (HasFill(1)) return true;
  // Stroke only: the band outside the stroke's inner edge.
  return Stroked && !Holds(Grown(R, -Width), P);
}

void TSVGRectElement::AddToClipPath(THtPath& Path)
{
  const TRectF R = GeometryRect();
  if (std::fabs(RX) < kTolerance && std::fabs(RY) < kTolerance) Path.AddRectangle(R);
  else Path.AddRoundRect(R, RX, RY);
}

// ---------------------------------------------------------------- ellipse and circle

void TSVGEllipseElement::ParseAttribute(StringView Param, StringView Value)
{
  TSVGBaseElement::ParseAttribute(Param, Value);
  if (Param == u"cx") SVGStyle().X.Parse(Value);
  else if (Param == u"cy") SVGStyle().Y.Parse(Value);
  else if (Param == u"rx") AddVirtualCSS2(u"width", Value);
  else if (Param == u"ry") AddVirtualCSS2(u"height", Value);
}

void TSVGCircleElement::ParseAttribute(StringView Param, StringView Value)
{
  TSVGEllipseElement::ParseAttribute(Param, Value);
  if (Param == u"r") {
    AddVirtualCSS2(u"width", Value);
    AddVirtualCSS2(u"height", Value);
  }
}

void TSVGEllipseElement::CalcBoxes(TFlow*)
{
  Measure();
  FInnerWidth = std::nearbyint(2 * RX);
  FInnerHeight = std::nearbyint(2 * RY);
  CalcRects();
}

void TSVGEllipseElement::Measure()
{
  const TSVGElementStyle& S = SVGStyle();
  RX = UserPx(S.Width(), false);
  RY = UserPx(S.Height(), true);
  const float CX = UserPx(S.X, false), CY = UserPx(S.Y, true);
  OuterRect = {CX - RX, CY - RY, CX + RX, CY + RY};
}

void TSVGEllipseElement::DrawInline(TFlow*, const THtDrawInfo&)
{
  THtCanvas& Surface = *Document->Surface;
  if (!Surface.DocumentRectInView(OuterRect)) return;
  const float X = OuterRect.Left, Y = OuterRect.Top, W = OuterRect.Right - X, H = OuterRect.Bottom - Y;
  const float Opacity = Style()->CalculatedOpacity;
  THtBrush* Brush = GetFillBrush(OuterRect, Opacity);
  if (Brush) {
    if (Brush->Kind != hbSolid) Brush->FillRect = OuterRect;
    Surface.FillEllipse(*Brush, X, Y, W, H);
  }
  THtPen* Pen = GetStrokePen(Opacity);
  if (!Pen) return;
  // A dashed closed outline is drawn as an open arc.
  if (Pen->Dashes.empty()) Surface.DrawEllipse(*Pen, X, Y, W, H);
  else Surface.DrawArc(*Pen, X, Y, W, H, 0, 359);
}

bool TSVGEllipseElement::ContainsPoint(float X, float Y, float, float, bool, bool Outside)
{
  if (Outside || Style()->FDisplay == dsNone) return false;
  const bool Stroked = HasStroke();
  const float H = Stroked ? SVGStyle().FStrokeWidth / 2 : 0;
  const TPointF P = LocalPoint(X, Y);
  if (!Holds(Grown(OuterRect, H), P)) return false;
  if (RX <= kTolerance || RY <= kTolerance) return true;
  const float CX = (OuterRect.Left + OuterRect.Right) / 2, CY = (OuterRect.Top + OuterRect.Bottom) / 2;
  const auto Sum = [&](float A, float B) { return std::pow((P.X - CX) / A, 2.0f) + std::pow((P.Y - CY) / B, 2.0f); };
  const bool InOuter = Sum(RX + H, RY + H) <= 1;
  if (HasFill(1)) return InOuter;
  if (!Stroked) return true;
  if (RX > H + kTolerance && RY > H + kTolerance) return InOuter && Sum(RX - H, RY - H) > 1;
  return InOuter;
}

void TSVGEllipseElement::AddToClipPath(THtPath& Path)
{
  // A clip path's shapes are not measured by the box pass.
  Measure();
  Path.AddEllipse(OuterRect.Left, OuterRect.Top, 2 * RX, 2 * RY);
}

// ---------------------------------------------------------------- line

void TSVGLineElement::ParseAttribute(StringView Param, StringView Value)
{
  TSVGBaseElement::ParseAttribute(Param, Value);
  if (Param == u"x1") SVGStyle().X.Parse(Value);
  else if (Param == u"y1") SVGStyle().Y.Parse(Value);
  else if (Param == u"x2") AddVirtualCSS2(u"right", Value);
  else if (Param == u"y2") AddVirtualCSS2(u"bottom", Value);
}

TRectF TSVGLineElement::Ends() const
{
  const TSVGElementStyle& S = SVGStyle();
  return {UserPx(S.X, false), UserPx(S.Y, true), UserPx(S.Right(), false),
          UserPx(S.Bottom(), true)};
}

void TSVGLineElement::Draw(TFlow* Flow, THtDrawInfo DI)
{
  (void)Flow, (void)DI;
  Flags.Include(efDrawn);
  Flags.Include(efCompletelyDrawn);
  const TBaseElementStyle& S = *Style();
  if (S.Visibility == cvHidden) return;
  TElement* P = Parent();
  Style()->CalculatedOpacity = S.Opacity() * (P ? P->Style()->CalculatedOpacity : 1);
  const bool Transformed = S.HasTransform();
  if (Transformed && !ApplyTransform(DI.CX, DI.CY)) return;
  if (THtPen* Pen = GetStrokePen(S.CalculatedOpacity)) {
    const TRectF E = Ends();
    Document->Surface->DrawLine(*Pen, E.Left, E.Top, E.Right, E.Bottom);
  }
  if (Transformed) RestoreTransform();
}

bool TSVGLineElement::ContainsPoint(float X, float Y, float, float, bool, bool Outside)
{
  if (Outside || Style()->FDisplay == dsNone) return false;
  const float Tolerance = std::max(HasStroke() ? SVGStyle().FStrokeWidth : 0.0f, 4.0f);
  const TRectF E = Ends();
  return PointNearSegment(Tolerance, LocalPoint(X, Y), E.Left, E.Top, E.Right, E.Bottom);
}

// ---------------------------------------------------------------- path, polyline, polygon

TSVGPathElement::~TSVGPathElement() = default;

String TSVGPathElement::PathText() const { return GetAttribute(u"d"); }

String TSVGPolyLineElement::PathText() const
{
  const String Points = GetAttribute(u"points");
  if (Points.empty()) return {};
  return u"M" + Points + (Tag() == u"polygon" ? u"z" : u"");
}

void TSVGPolyLineElement::ParseAttribute(StringView Param, StringView Value)
{
  TSVGPathElement::ParseAttribute(Param, Value);
  // Built at first use, once the style gives the stroke width and fill rule.
  if (Param == u"points") BasePath.reset();
}

void TSVGPathElement::ParseAttributes(THtmlParser& HP)
{
  TSVGBaseElement::ParseAttributes(HP);
  if (GetAttribute(u"fill-rule") == u"evenodd") SVGStyle().FillRule = frEvenOdd;
}

void TSVGPathElement::BuildPath()
{
  const String Text = PathText();
  if (Text.empty()) {
    BasePath.reset();
    return;
  }
  ParsePath(Text);
  const THtCustomPath* Custom = BasePath->CustomPath();
  IsRectPath = Custom && Custom->IsRect();
}

void TSVGPathElement::ParsePath(StringView Text)
{
  BasePath = Document->Surface->CreatePath(false);
  BasePath->SetFillModeWinding(SVGStyle().FillRule != frEvenOdd);
  try {
    ParsePathData(*BasePath, Text);
  } catch (const EHtPathData&) {
    // What came before the unknown command stays.
  }
  OuterRect = BasePath->Empty() ? TRectF{} : Grown(BasePath->GetBounds(nullptr), SVGStyle().FStrokeWidth / 2);
  PathFillRule = SVGStyle().FillRule;
}

void TSVGPathElement::EnsurePath()
{
  if (!BasePath) BuildPath();
}

bool TSVGPathElement::CalcStyle(TCSSStyleSheet& Styles)
{
  const bool Changed = TSVGBaseElement::CalcStyle(Styles);
  if (BasePath && SVGStyle().FillRule != PathFillRule) BuildPath();
  return Changed;
}

void TSVGPathElement::CanvasChanged()
{
  TSVGBaseElement::CanvasChanged();
  if (BasePath) BuildPath();
}

void TSVGPathElement::DrawInline(TFlow*, const THtDrawInfo&)
{
  EnsurePath();
  THtCanvas& Surface = *Document->Surface;
  if (!BasePath || !Surface.DocumentRectInView(OuterRect)) return;
  TClipScope Clip(*this);
  const bool Crisp = SVGStyle().ShapeRendering == srCrispEdges;
  Surface.SetSmoothingMode(!Crisp);
  const float Opacity = Style()->CalculatedOpacity;
  THtBrush* Brush = GetFillBrush(OuterRect, Opacity);
  BasePath->SetFillModeWinding(SVGStyle().FillRule != frEvenOdd);
  if (Brush) {
    Brush->FillRect = OuterRect;
    if (IsRectPath) Surface.FillRectangle(*Brush, OuterRect);
    else Surface.FillPath(*Brush, *BasePath);
  }
  THtPen* Pen = GetStrokePen(Opacity);
  if (Pen && !FillCoversStroke(Brush, *Pen)) {
    if (IsRectPath) Surface.DrawRectangle(*Pen, OuterRect);
    else Surface.DrawPath(*Pen, *BasePath);
  }
  if (Crisp) Surface.SetSmoothingMode(true);
}

bool TSVGPathElement::ContainsPoint(float X, float Y, float, float, bool, bool Outside)
{
  if (std::nearbyint(X) == std::nearbyint(HitX) && std::nearbyint(Y) == std::nearbyint(HitY)) return HitResult;
  HitX = X, HitY = Y;
  HitResult = false;
  if (Outside || Style()->FDisplay == dsNone) return false;
  const TPointF P = LocalPoint(X, Y);
  EnsurePath();
  if (!BasePath || !Holds(OuterRect, P)) return false;
  THtCanvas& Surface = *Document->Surface;
  if (HasFill(1)) HitResult = Surface.PointInPath(P.X, P.Y, *BasePath);
  else HitResult = Surface.PointOnPath(P.X, P.Y, *BasePath, std::max(HasStroke() ? SVGStyle().FStrokeWidth : 0.0f, 2.0f));
  return HitResult;
}

void TSVGPathElement::AddToClipPath(THtPath& Path)
{
  EnsurePath();
  if (BasePath) Path.AddPath(*BasePath);
}

void TSVGPathElement::GetStats(TSVGStats& Stats)
{
  ++Stats.Primitives;
  if (Tag() == u"path") ++Stats.Paths;
  else ++Stats.Polygons;
  THtCustomPath Counted;
  const THtCustomPath* Path = BasePath ? BasePath->CustomPath() : nullptr;
  if (!Path) {
    try {
      ParsePathData(Counted, PathText());
    } catch (const EHtPathData&) {
    }
    Path = &Counted;
  }
  for (int i = 0; i < Path->Count(); ++i) {
    const THtPathRec& Rec = Path->GetRec(i);
    Stats.Points += std::max<int>(1, static_cast<int>(Rec.Points.size()));
  }
}

// ---------------------------------------------------------------- use

void TSVGUseElement::ResolveRef()
{
  if (RefResolved) return;
  RefResolved = true;
  const THtAttributes* Attrs = Attributes();
  TSVGElement* R = Root();
  if (!Attrs || !R) return;
  for (int i = 0; i < Attrs->Count(); ++i) {
    const THtAttribute& A = Attrs->GetItem(i);
    if (!StringView(A.Name).ends_with(u":href")) continue;
    if (A.Value.size() < 2) return;
    auto* Found = dynamic_cast<TSVGBaseElement*>(R->FindNodebyAttr(u"", u"id", StringView(A.Value).substr(1)));
    // Never an element that holds the use itself.
    for (const THtNode* N = this; Found && N; N = N->Parent())
      if (N == Found) Found = nullptr;
    RefElement = Found;
    return;
  }
}

struct TSVGUseElement::TExpansion {
  TSVGUseElement& Use;
  TSVGElement& Root;
  TExpansion(TSVGUseElement& U, TSVGElement& R) : Use(U), Root(R)
  {
    Use.FExpanding = true;
    ++Root.UseDepth;
    --Root.UseBudget;
  }
  ~TExpansion()
  {
    Use.FExpanding = false;
    --Root.UseDepth;
  }
  TExpansion(const TExpansion&) = delete;
  TExpansion& operator=(const TExpansion&) = delete;
};

TSVGElement* TSVGUseElement::ExpandableRoot()
{
  ResolveRef();
  TSVGElement* R = Root() ? &Root()->Outermost() : nullptr;
  if (!RefElement || !R || FExpanding || R->UseDepth >= kMaxUseDepth || R->UseBudget <= 0) return nullptr;
  return R;
}

void TSVGUseElement::DrawInline(TFlow* Flow, const THtDrawInfo& DI)
{
  TSVGElement* R = ExpandableRoot();
  if (!R) return;
  const TSVGElementStyle& S = SVGStyle();
  TSVGElementStyle& Ref = RefElement->SVGStyle();
  if (S.HasProp(cspFill)) Ref.Fill = S.Fill;
  if (S.HasProp(cspStroke)) Ref.Stroke = S.Stroke;
  THtCanvas& Surface = *Document->Surface;
  const bool Placed = !S.X.GetAuto() || !S.Y.GetAuto();
  const float X = UserPx(S.X, false), Y = UserPx(S.Y, true);
  if (Placed) {
    Surface.SaveState();
    Surface.TranslateTransform(X, Y);
    // Anew on every paint: the ancestors' mapping after the offset in user space.
    ResetJointMatrix();
    THtMatrixData Offset;
    Offset.Translate(X, Y);
    MJoint->MultiplyData(Offset);
  }
  const TSVGStateScope Restore(Placed ? &Surface : nullptr);
  const TExpansion Expansion(*this, *R);
  RefElement->Draw(Flow, DI);
}

void TSVGUseElement::AddToClipPath(THtPath& Path)
{
  TSVGElement* R = ExpandableRoot();
  if (!R) return;
  const TExpansion Expansion(*this, *R);
  RefElement->AddToClipPath(Path);
}

}  // namespace html
