// Paint servers of SVG fills: linear and radial gradients with their stops,
// and patterns holding an image.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/canvas/htCanvas.h"
#include "html/css/htCSSTokenizer.h"
#include "html/css/htCSSTransform.h"
#include "html/layout/htDocument.h"
#include "html/layout/htSVGShapes.h"

namespace html {

namespace {

constexpr float kTolerance = 1e-5f;

bool Same(float A, float B) { return std::fabs(A - B) < kTolerance; }

// A gradient attribute: a percentage of Base, else px; Fallback when absent.
float GradientLength(const TElement& G, StringView Name, float Base, float Fallback)
{
  const String Text = G.GetAttribute(Name);
  if (Text.empty()) return Fallback;
  TMeasure M;
  M.Init(G.Style());
  M.Parse(Text);
  return M.FMUnit == muPercent ? M.FValue / 100 * Base : M.GetPx();
}

// x1, y1, x2, y2: a percentage as a fraction, anything else its bare number.
float GradientFraction(const TElement& G, StringView Name)
{
  TMeasure M;
  M.Init(G.Style());
  M.Parse(G.GetAttribute(Name));
  return M.FMUnit == muPercent ? M.FValue / 100 : M.FValue;
}

// The stops of G, or of the gradient its href names.
std::vector<const TSVGBaseElement*> GradientStops(const TElement& G)
{
  const TElement* Source = &G;
  const String Href = G.GetAttribute(u"xlink:href") + G.GetAttribute(u"href");
  if (Href.size() > 1 && G.Document)
    if (auto* Found = dynamic_cast<const TElement*>(G.Document->FindNodebyAttr(u"", u"id", StringView(Href).substr(1))))
      Source = Found;
  std::vector<const TSVGBaseElement*> Stops;
  for (int i = 0; i < Source->Count(); ++i)
    if (auto* Stop = dynamic_cast<const TSVGBaseElement*>(Source->ChildAt(i)); Stop && Stop->Tag() == u"stop")
      Stops.push_back(Stop);
  return Stops;
}

// Positions in 0 … 1, never below the stop before; a length offset counts as
// its bare number.
void SetStops(THtBrush& Brush, const TElement& G, const TSVGBaseElement& Shape)
{
  const std::vector<const TSVGBaseElement*> Stops = GradientStops(G);
  TSingleArray Positions(Stops.size(), 0);
  TCardinalArray Colors(Stops.size(), 0);
  const float FillOpacity = Shape.SVGStyle().FillOpacity();
  float Previous = 0;
  for (std::size_t i = 0; i < Stops.size(); ++i) {
    const TSVGBaseElement& Stop = *Stops[i];
    if (!Stop.HasAttribute(u"offset")) continue;
    const TSVGElementStyle& S = Stop.SVGStyle();
    Colors[i] = ApplyOpacity(S.StopColor, FillOpacity * S.StopOpacity);
    const float Offset = S.StopOffset.FMUnit == muPercent ? S.StopOffset.FValue / 100 : S.StopOffset.FValue;
    Previous = Positions[i] = std::max(std::clamp(Offset, 0.0f, 1.0f), Previous);
  }
  Brush.SetGradientColors(std::move(Positions), std::move(Colors));
}

}  // namespace

void ParseGradientTransform(const TSVGBaseElement& Shape, StringView Text, THtMatrixData& M)
{
  M.Reset();
  TCSSTokens Tokens;
  TCSSTokenizer(String(Text)).ReadAllTokens(Tokens);
  // The list reads as a CSS transform: blanks out, commas kept as separators.
  std::erase_if(Tokens, [](const TCSSToken& T) { return T.CType == ctSpace || T.CType == ctComment; });
  TCSSTokenSequence Cursor;
  Cursor.Init(Tokens);
  TTransform Transform;
  Transform.Style = Shape.Style();
  Transform.Parse(Cursor);
  for (auto It = Transform.Items.rbegin(); It != Transform.Items.rend(); ++It) {
    const std::vector<TMeasure>& A = It->Args;
    if (A.empty()) continue;
    const auto Arg = [&A](std::size_t I, float Fallback) { return I < A.size() ? A[I].FValue : Fallback; };
    switch (It->Kind) {
      case ttTranslate:
      case ttTranslate3d:
        M.Translate(A[0].GetPx(), A.size() > 1 ? A[1].GetPx() : 0);
        break;
      case ttTranslateX:
        M.Translate(A[0].GetPx(), 0);
        break;
      case ttTranslateY:
        M.Translate(0, A[0].GetPx());
        break;
      case ttRotate:
        if (!Same(A[0].FValue, 0)) M.Rotate(A[0].FValue);
        break;
      case ttScale: {
        const float SX = A[0].FValue, SY = Arg(1, SX);
        if (!Same(SX, 1) || !Same(SY, 1)) M.Scale(SX, SY);
        break;
      }
      case ttScaleX:
        if (!Same(A[0].FValue, 1)) M.Scale(A[0].FValue, 1);
        break;
      case ttScaleY:
        if (!Same(A[0].FValue, 1)) M.Scale(1, A[0].FValue);
        break;
      case ttMatrix:
        M.Init(Arg(0, 1), Arg(1, 0), Arg(2, 0), Arg(3, 1), Arg(4, 0), Arg(5, 0));
        break;
      default:
        break;
    }
  }
  M.UpdateFlags();
}

std::unique_ptr<THtBrush> CreatePaintBrush(TSVGBaseElement& Shape, const TRectF& R)
{
  TSVGElement* Root = Shape.Root();
  const String& Url = Shape.SVGStyle().FillUrl;
  if (!Root || Url.size() < 2) return nullptr;
  auto* Server = dynamic_cast<TElement*>(Root->FindNodebyAttr(u"", u"id", StringView(Url).substr(1)));
  if (!Server) return nullptr;
  THtCanvas& Surface = *Shape.Document->Surface;
  for (int i = 0; i < Server->Count(); ++i)
    if (auto* Image = dynamic_cast<TSVGImageElement*>(Server->ChildAt(i))) {
      // A pattern's picture is fetched first; without one there is no brush
      // (an image brush without its image must not reach the canvas).
      const THtImage* Picture = Image->EnsureImage();
      if (!Picture) return nullptr;
      auto Brush = Surface.CreateBrush(0);
      Brush->Kind = hbImage;
      Brush->Image = Picture;
      return Brush;
    }
  const float W = R.Right - R.Left, H = R.Bottom - R.Top;
  const float CX = GradientLength(*Server, u"cx", W, 0), CY = GradientLength(*Server, u"cy", H, 0);
  float FX = GradientLength(*Server, u"fx", W, CX), FY = GradientLength(*Server, u"fy", H, CY);
  const float Radius = GradientLength(*Server, u"r", std::max(W, H), 0);
  THtMatrixData Matrix;
  if (const String T = Server->GetAttribute(u"gradienttransform"); !T.empty()) ParseGradientTransform(Shape, T, Matrix);
  const bool UserSpace = Server->GetAttribute(u"gradientunits") == u"userSpaceOnUse";
  auto Brush = Surface.CreateBrush(0);
  if (Server->Tag() == u"radialgradient") {
    float X = CX, Y = CY;
    if (!UserSpace) X += R.Left, Y += R.Top, FX += R.Left, FY += R.Top;
    Brush->CreateRadialGradient(0, 0, X, Y, FX, FY, Radius, Matrix);
  } else {
    float X1 = GradientFraction(*Server, u"x1"), Y1 = GradientFraction(*Server, u"y1");
    float X2 = GradientFraction(*Server, u"x2"), Y2 = GradientFraction(*Server, u"y2");
    const float Angle = Same(Y1, Y2) ? (X1 < X2 ? 90.0f : 270.0f)
                                     : static_cast<float>(std::atan2(Y1 - Y2, X2 - X1) * 180 / std::numbers::pi);
    TRectF Line = R;
    if (!Same(X1, X2) || !Same(Y1, Y2)) {
      if (!UserSpace) {
        X1 = R.Left + X1 * W, X2 = R.Left + X2 * W;
        Y1 = R.Top + Y1 * H, Y2 = R.Top + Y2 * H;
      }
      Line = {X1, Y1, X2, Y2};
    }
    Brush->CreateGradient(Line, Angle, R);
    Brush->Matrix = Matrix;
  }
  SetStops(*Brush, *Server, Shape);
  return Brush;
}

// An element member, kept with the paint servers it may go through.
THtBrush* TSVGBaseElement::GetFillBrush(const TRectF& R, float Opacity)
{
  if (!SVGStyle().FillUrl.empty()) {
    if (!FillBrushMade) {
      FillBrushMade = true;
      FillBrush = CreatePaintBrush(*this, R);
    }
    return FillBrush.get();
  }
  const std::uint32_t C = GetFillColor(Opacity);
  return C >> 24 ? &Document->Surface->GetBrush(C) : nullptr;
}

}  // namespace html
