// Path construction, painting and clipping.
#include "import/pdf/htPDFProcessor.h"

#include <algorithm>
#include <cmath>

#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htSVGWriter.h"
#include "html/dom/htColors.h"
#include "import/pdf/htPDFOperands.h"

namespace html {

// ---------------------------------------------------------------- path

void TPDFProcessor::MoveTo()
{
  if (PathFull()) return;
  FPath.MoveTo(Coordinate(-2), Coordinate(-1));
  const THtMatrixData& tm = FState->TextMatrix;
  // The floor of 0.01 keeps the divisor off zero and the tolerance at 4 or less; with a11 = 2 and
  // a12 = 0 it is 0.02.
  FPath.Tolerance = 0.04f / std::max(0.01f, std::fabs(tm.a11()) + std::fabs(tm.a12()));
}

void TPDFProcessor::LineTo()
{
  if (!PathFull()) FPath.LineTo(Coordinate(-2), Coordinate(-1));
}

// Shared by the three curve operators: c gives both control points, v takes the path's last point
// as the first, and y takes the end point as the second. The limit is tested before adding, so the
// count may pass it by one curve's records.
void TPDFProcessor::AddCurve(TPointF p1, TPointF p2, TPointF p3)
{
  if (!FOutput.Images || PathFull()) return;
  FPath.AddBeziers({p1, p2, p3});
}

void TPDFProcessor::CurveTo()
{
  AddCurve({Coordinate(-6), Coordinate(-5)}, {Coordinate(-4), Coordinate(-3)}, {Coordinate(-2), Coordinate(-1)});
}

void TPDFProcessor::CurveToV()
{
  AddCurve(FPath.LastPoint(), {Coordinate(-4), Coordinate(-3)}, {Coordinate(-2), Coordinate(-1)});
}

void TPDFProcessor::CurveToY()
{
  const TPointF end{Coordinate(-2), Coordinate(-1)};
  AddCurve({Coordinate(-4), Coordinate(-3)}, end, end);
}

void TPDFProcessor::ClosePath()
{
  FPath.CloseFigure();
}

void TPDFProcessor::Rectangle()
{
  if (!FOutput.Images || PathFull()) return;
  FPath.AddRectangle(Coordinate(-4), Coordinate(-3), Coordinate(-2), Coordinate(-1));
}

// ---------------------------------------------------------------- painting

bool TPDFProcessor::Visible() const
{
  if (!FState->HasClipRect()) return true;
  return RectFIntersectsRectF(FPath.GetBounds(&FState->CTM), FState->ClipRect);
}

bool TPDFProcessor::MayPaint() const
{
  return FOutput.Images && Visible();
}

bool TPDFProcessor::FillPasses() const
{
  const TPDFState& state = *FState;
  const std::uint32_t color = state.FillColor;
  // 0 is fully transparent, so there is nothing to paint; opaque black is 0xFF000000 and passes
  // this test.
  if (color == 0) return false;
  // Multiplying by white leaves the backdrop as it is, so under Multiply such a fill would not
  // show.
  if (color == 0xFFFFFFFFu && (state.BlendMode == u"Multiply" || state.BlendMode == u"Overlay")) return false;
  return !(state.Overprint && state.OverprintMode == 1 && state.FillSpaceKind == skDeviceCMYK && color == 0xFF000000u);
}

bool TPDFProcessor::CrispEdges() const
{
  return FState->DashStyle == dsSolid && !FPath.HasCurves();
}

float TPDFProcessor::StrokeWidth() const
{
  const THtMatrixData& ctm = FState->CTM;
  // The length of (a11, a12) does not change under rotation; a22 is not read. With a11 = 0, a12 =
  // 2 and a line width of 2 the result is 4 / 1.3333, about 3. ToFloat clamps a product too large
  // for a float.
  return ToFloat(std::hypot(ctm.a11(), ctm.a12()) * FState->LineWidth / 1.3333);
}

namespace {

THtPenStyle PenStyleOf(TPDFDashStyle Style)
{
  switch (Style) {
    case dsSolid: return hpsSolid;
    case dsEqual: return hpsDash;
    default: return hpsDashDot;
  }
}

}  // namespace

String TPDFProcessor::StrokeAttributes() const
{
  return THtSVGWriter::StrokeStyle(FState->StrokeColor, StrokeWidth(), PenStyleOf(FState->DashStyle), FState->DashArray);
}

void TPDFProcessor::Stroke()
{
  if (!MayPaint()) return;
  const TPDFState& state = *FState;
  const String css = THtSVGWriter::StrokeStyleCSS(state.StrokeColor, StrokeWidth(), PenStyleOf(state.DashStyle), state.DashArray);
  const String style = FOutput.Styles.IndexStyle(css, u"");
  // The path keeps its operands' coordinates until now, so the CTM in force at painting applies. A
  // stroke whose prefix equals that of the last path record can be joined to it by AddPath and
  // then needs no element of its own.
  FOutput.AddPath(u" <path class=\"" + style + (CrispEdges() ? u" ce" : u"") + u"\" d=\"", FPath, &state.CTM);
  FPath.Clear();
}

void TPDFProcessor::CloseStroke()
{
  if (!FOutput.Images) {
    FPath.Clear();
    return;
  }
  FPath.CloseFigure();
  Stroke();
}

void TPDFProcessor::DoFill(bool EvenOdd)
{
  if (!MayPaint() || FState->SoftMask) return;
  if (FState->FillSpaceKind == skPattern) return PatternFill();
  if (FillPasses()) {
    const String prefix = (EvenOdd ? u" <path fill-rule=\"evenodd\" " : u" <path ") + BlendAttribute() + u" fill=\"" +
                          ColorToCSSHex(FState->FillColor) + u"\" d=\"";
    FOutput.AddPath(prefix, FPath, &FState->CTM);
  }
  // Also reached when FillPasses answers false: a fill that would not show still uses up the path.
  FPath.Clear();
}

void TPDFProcessor::DoFillStroke(bool EvenOdd)
{
  if (!MayPaint() || FState->SoftMask) return;
  if (FState->FillSpaceKind == skPattern) return PatternFill();
  // The prefix runs up to the opening quote of the d attribute; AddPath supplies the path data and
  // the closing quote.
  String prefix = u" <path ";
  if (CrispEdges()) prefix += u" class=\"ce\" ";
  prefix += BlendAttribute();
  if (FillPasses()) prefix += u" fill=\"" + ColorToCSSHex(FState->FillColor) + u"\" ";
  if (EvenOdd) prefix += u"fill-rule=\"evenodd\" ";
  prefix += u' ' + StrokeAttributes() + u" d=\"";
  FOutput.AddPath(prefix, FPath, &FState->CTM);
  FPath.Clear();
}

void TPDFProcessor::DoCloseFillStroke(bool EvenOdd)
{
  FPath.CloseFigure();
  if (!MayPaint() || FState->SoftMask) return;
  if (FState->FillSpaceKind == skPattern) return PatternFill();
  const TPDFState& state = *FState;
  // Kept for the test below as well: the stroke may be left out only when a fill of the same
  // colour is written in its place.
  const bool fills = FillPasses();
  String prefix = u"<path";
  if (CrispEdges()) prefix += u" class=\"ce\"";
  prefix += BlendAttribute();
  if (fills) prefix += u" fill=\"" + ColorToCSSHex(state.FillColor) + u"\"";
  if (EvenOdd) prefix += u" fill-rule=\"evenodd\"";
  // A fill and stroke of one colour is the fill alone.
  if (fills && state.FillColor == state.StrokeColor && state.DashStyle == dsSolid && state.DashArray.empty())
    prefix += u" d=\"";
  else
    prefix += u' ' + StrokeAttributes() + u" d=\"";
  FOutput.AddPath(prefix, FPath, &state.CTM);
  FPath.Clear();
}

// Handlers in the operator table take no arguments, so these six bind the fill rule: false leaves
// SVG's default, nonzero, and true writes evenodd.
void TPDFProcessor::Fill() { DoFill(false); }
void TPDFProcessor::FillEvenOdd() { DoFill(true); }
void TPDFProcessor::FillStroke() { DoFillStroke(false); }
void TPDFProcessor::FillStrokeEvenOdd() { DoFillStroke(true); }
void TPDFProcessor::CloseFillStroke() { DoCloseFillStroke(false); }
void TPDFProcessor::CloseFillStrokeEvenOdd() { DoCloseFillStroke(true); }

void TPDFProcessor::Clip()
{
  TPDFState& state = *FState;
  // A copy, because the painting operator that follows still needs the path in its own
  // coordinates.
  FClipPath.Assign(FPath);
  state.ClipMatrix = state.CTM;
  state.ClipPath = &FClipPath;
  const TRectF box = state.CTM.TransformRect(FPath.GetBounds(nullptr));
  // Rounded outwards for coordinates from zero up: 10.4 to 20.2 becomes 10 to 21, so Visible does
  // not reject a path that just touches the clip's edge pixels.
  state.ClipRect = {std::trunc(box.Left), std::trunc(box.Top), std::ceil(box.Right), std::ceil(box.Bottom)};
  FClipPath.Transform(state.CTM);
  FOutput.SetClip(FClipPath);
}

}  // namespace html
