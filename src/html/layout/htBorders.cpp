// Borders and column rules. A border whose sides are alike is one shape; other
// borders are drawn side by side, each side the top one turned clockwise:
// thin or lone sides as lines (so dots and dashes show), thicker ones as
// trapezoids mitred along the corner diagonals, rounded ones through a clip.
#include <algorithm>
#include <cmath>

#include "html/canvas/htCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPaintHelpers.h"

namespace html {

void ApplyLineStyle(THtPen& Pen, TLineStyle Style)
{
  switch (Style) {
    case lsSolid:
      Pen.SetStyle(hpsSolid);
      break;
    case lsDotted:
      Pen.SetStyle(hpsDot);
      break;
    case lsDashed:
      Pen.SetStyle(hpsDash);
      break;
    default:
      break;
  }
}

namespace {

constexpr std::uint32_t kNoColor = 0x1FFFFFFF;

float RoundEven(float X) { return std::nearbyint(X); }

// Draws the sides of one box. Side 0 is the top; each side is drawn in a
// frame where it is the top edge: u runs along it clockwise from its start
// corner, v inward.
class TBorderPainter {
public:
  TBorderPainter(const TElement& AE, THtCanvas& ASurface, THtPen& APen, const TRectF& ABox)
      : S(*AE.Style()), Surface(ASurface), Pen(APen), Box(ABox),
        MaxR(std::max(0.0f, std::min(ABox.Right - ABox.Left, ABox.Bottom - ABox.Top) / 2)),
        Widths{AE.BorderTop, AE.BorderRight, AE.BorderBottom, AE.BorderLeft}
  {
  }

  float MaxRadius() const { return MaxR; }
  float Width(int Side) const { return Widths[Side & 3]; }

  // The shared pen and the side's corner radii; false when the side has no colour.
  bool PrepareSide(int Side)
  {
    const std::uint32_t Color = S.GetSideColor(Side);
    if (Color == kNoColor || Color >> 24 == 0) return false;
    FColor = ApplyOpacity(Color, S.CalculatedOpacity);
    Pen.SetColor(FColor);
    Pen.SetLineCap(lcSquare);
    Pen.SetWidth(Width(Side));
    ApplyLineStyle(Pen, S.GetSideLineStyle(Side));
    if (Width(Side + 1) == 0 && Width(Side + 3) == 0) Pen.SetLineCap(lcFlat);
    R1 = R2 = TPointF{0, 0};
    if (S.HasAnyProp({cspBorderRadius, cspBorderTopLeftradius, cspBorderTopRightRadius, cspBorderBottomRightRadius,
                      cspBorderBottomLeftRadius})) {
      R1 = CornerRadius(Side, Side);            // the start corner: top-left for the top
      R2 = CornerRadius((Side + 1) & 3, Side);  // the end corner
    }
    return true;
  }

  void DrawSide(int Side)
  {
    FSide = Side;
    const bool Vertical = (Side & 1) != 0;
    Length = Vertical ? Box.Bottom - Box.Top : Box.Right - Box.Left;
    Depth = Vertical ? Box.Right - Box.Left : Box.Bottom - Box.Top;
    const float bt = Width(Side), br = Width(Side + 1), bl = Width(Side + 3), bb = Width(Side + 2);
    if (R1.X == 0 && R1.Y == 0 && R2.X == 0 && R2.Y == 0) {
      if (bt < 2 || (br == 0 && bl == 0)) {
        Surface.SetSmoothingMode(false);
        const TPointF A = Map(bl / 2, bt / 2), B = Map(Length - br / 2, bt / 2);
        Surface.DrawLine(Pen, A.X, A.Y, B.X, B.Y);
        return;
      }
      Surface.SetSmoothingMode(true);
      std::unique_ptr<THtPath> Path = Surface.CreatePath(false);
      Path->SetFillModeWinding(true);
      Path->StartFigure();
      MoveTo(*Path, 0, -0.5f);
      LineTo(*Path, Length, -0.5f);
      LineTo(*Path, Length - br, bt);
      LineTo(*Path, bl, bt);
      LineTo(*Path, 0, 0);
      Path->CloseFigure();
      Surface.FillPath(Surface.GetBrush(FColor), *Path);
      return;
    }
    DrawRoundedSide(bt, br, bb, bl);
  }

private:
  // The corner's radii along and across the side being drawn (0 top-left,
  // clockwise: corner c starts side c).
  TPointF CornerRadius(int Corner, int Side) const
  {
    TMeasure MX, MY;
    S.CornerRadius(Corner, MX, MY);
    const float X = std::min(std::max(MX.GetPx(), 0.0f), MaxR);
    float Y = MY.GetPx();
    Y = std::min(Y < 0 ? X : Y, MaxR);
    return (Side & 1) != 0 ? TPointF{Y, X} : TPointF{X, Y};
  }

  TPointF Map(float U, float V) const
  {
    switch (FSide) {
      case 1:
        return {Box.Right - V, Box.Top + U};
      case 2:
        return {Box.Right - U, Box.Bottom - V};
      case 3:
        return {Box.Left + V, Box.Bottom - U};
      default:
        return {Box.Left + U, Box.Top + V};
    }
  }
  TRectF MapRect(float U1, float V1, float U2, float V2) const
  {
    const TPointF A = Map(U1, V1), B = Map(U2, V2);
    return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
  }
  void MoveTo(THtPath& Path, float U, float V) const
  {
    const TPointF P = Map(U, V);
    Path.MoveTo(P.X, P.Y);
  }
  void LineTo(THtPath& Path, float U, float V) const
  {
    const TPointF P = Map(U, V);
    Path.LineTo(P.X, P.Y);
  }
  void Arc(THtPath& Path, const TRectF& Local, float Start) const
  {
    const TRectF R = MapRect(Local.Left, Local.Top, Local.Right, Local.Bottom);
    Path.AddArc(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, Start + 90.0f * static_cast<float>(FSide), 90, 1);
  }

  // Where a corner's diagonal meets the middle of the box: the split point
  // between two sides, for the start corner (neighbour width Side) or the end.
  TPointF SplitPoint(float Neighbour, float bt, bool End) const
  {
    const float Half = Depth / 2;
    TPointF P{0, Half};
    if (Neighbour != 0 && bt != 0) {
      const float k = Neighbour / bt;
      P = Depth * k < Length ? TPointF{Depth * k / 2, Half} : TPointF{Length / 2, Length / (2 * k)};
    }
    return End ? TPointF{Length - P.X, P.Y} : P;
  }

  void DrawRoundedSide(float bt, float br, float bb, float bl)
  {
    const float w = Pen.GetWidth();
    std::unique_ptr<THtPath> Clip = Surface.CreatePath(true);
    Clip->StartFigure();
    const TPointF EndSplit = SplitPoint(br, bt, true), StartSplit = SplitPoint(bl, bt, false);
    MoveTo(*Clip, 0, 0);
    LineTo(*Clip, Length + w / 2, 0);
    LineTo(*Clip, EndSplit.X + w / 2, EndSplit.Y);
    LineTo(*Clip, StartSplit.X, StartSplit.Y);
    Clip->CloseFigure();
    Surface.SaveState();
    struct TRestore {
      THtCanvas& Surface;
      ~TRestore() { Surface.RestoreState(); }
    } Restore{Surface};
    Surface.IntersectClip(*Clip);
    Surface.SetSmoothingMode(true);
    const float hb = bt / 2;
    if (R1.X == R2.X) {
      const TRectF R = MapRect(-bl, 0, Length + br, Depth - bb + bt);
      const bool Vertical = (FSide & 1) != 0;
      Surface.RoundRect(Pen, R, Vertical ? R1.Y : R1.X, Vertical ? R1.X : R1.Y);
      return;
    }
    std::unique_ptr<THtPath> Path = Surface.CreatePath(false);
    if (R1.X > 0)
      Arc(*Path, {hb, hb, hb + 2 * R1.X - hb, hb + 2 * R1.Y - hb}, 180);
    else
      MoveTo(*Path, 0, hb);
    LineTo(*Path, Length - 2 * R2.X - hb, hb);
    if (R2.X > 0) Arc(*Path, {Length - 2 * R2.X - hb, hb, Length - hb, hb + 2 * R2.Y}, 270);
    Surface.DrawPath(Pen, *Path);
  }

  const TBaseElementStyle& S;
  THtCanvas& Surface;
  THtPen& Pen;
  TRectF Box;
  float MaxR;
  float Widths[4];
  std::uint32_t FColor = 0;
  TPointF R1, R2;
  int FSide = 0;
  float Length = 0, Depth = 0;
};

// Every side of Box that has a width and a colour, except those left out
// (a bit per side).
void DrawSides(TBorderPainter& Painter, unsigned LeftOut)
{
  for (int Side = 0; Side < 4; ++Side) {
    if ((LeftOut >> Side & 1) != 0 || Painter.Width(Side) <= 0) continue;
    if (Painter.PrepareSide(Side)) Painter.DrawSide(Side);
  }
}

bool InlineBoxWithLines(const TElement& E)
{
  const TDisplayStyle D = E.Style()->FDisplay;
  return E.LineBlocks && !E.LineBlocks->Empty() && (E.IsText() || D == dsInline || D == dsNone || D == dsInlineFlex);
}

}  // namespace

void TElement::DrawBorder(const THtDrawInfo& DI)
{
  const TBaseElementStyle& S = *Style();
  if (ColumnCount() > 1) DrawColumnRules(DI);
  if (!S.BorderPresent() || S.CalculatedOpacity == 0) return;
  const bool Alike = S.BorderOneStyle();
  if (Alike && (S.GetSideColor(0) >> 24 == 0 || S.GetSideColor(0) == kNoColor || BorderTop == 0)) return;
  THtCanvas& Surface = *Document->Surface;
  THtPen& Pen = Surface.GetPen(0x00000000, 1);
  Pen.SetAlignInset(true);
  Pen.SetLineJoin(ljMiter);
  if (InlineBoxWithLines(*this) && EndLine() != StartLine()) {
    DrawInlineBorders(DI);
    return;
  }
  const TRectF Box = Moved(Rects(0), DI.CX, DI.CY);
  TBorderPainter Painter(*this, Surface, Pen, Box);
  const float MaxR = Painter.MaxRadius();
  const bool Square = S.BorderOneRadius(0, 0, MaxR);
  Surface.SetSmoothingMode(!Square);
  struct TSmooth {
    THtCanvas& Surface;
    ~TSmooth() { Surface.SetSmoothingMode(true); }
  } Smooth{Surface};
  if (Alike && Painter.PrepareSide(0)) {
    TMeasure MX, MY;
    S.CornerRadius(0, MX, MY);
    const float RX = RoundEven(std::min(std::max(MX.GetPx(), 0.0f), MaxR));
    const float RY = RoundEven(std::min(std::max(MY.GetPx(), 0.0f), MaxR));
    if (S.BorderOneRadius(RX, RY, MaxR)) {
      const float W = Box.Right - Box.Left, H = Box.Bottom - Box.Top;
      if (RX == 0)
        Surface.DrawRectangle(Pen, Box);
      else if (RoundEven(2 * RX) < RoundEven(std::max(W, H)))
        Surface.RoundRect(Pen, Box, RX, RY);
      else
        Surface.DrawEllipse(Pen, Box.Left, Box.Top, W, H);
      return;
    }
  }
  DrawSides(Painter, 0);
}

void TElement::DrawInlineBorders(const THtDrawInfo& DI)
{
  const TBaseElementStyle& S = *Style();
  THtCanvas& Surface = *Document->Surface;
  THtPen& Pen = Surface.GetPen(0x00000000, 1);
  Pen.SetAlignInset(true);
  Pen.SetLineJoin(ljMiter);
  const int Last = EndLine() - StartLine();
  ForEachLineInView(DI.CX, DI.CY, [&](int Line, const TRectF& Box) {
    TBorderPainter Painter(*this, Surface, Pen, Box);
    Surface.SetSmoothingMode(!S.BorderOneRadius(0, 0, Painter.MaxRadius()));
    // The box is open where it goes on on the next line.
    constexpr unsigned Right = 1u << 1, Left = 1u << 3;
    const unsigned LeftOut = Line == 0 ? Right : Left | (Line < Last ? Right : 0);
    DrawSides(Painter, LeftOut);
  });
  Surface.SetSmoothingMode(true);
}

void TElement::DrawColumnRules(const THtDrawInfo& DI)
{
  const TBaseElementStyle& S = *Style();
  const TCSSColumnRule Rule = S.ColumnRule();
  if (Rule.Style == lsNone) return;
  THtCanvas& Surface = *Document->Surface;
  THtPen& Pen = Surface.GetPen(ApplyOpacity(Rule.Color, S.CalculatedOpacity), Rule.Width.GetPx());
  ApplyLineStyle(Pen, Rule.Style);
  const TRectF Box = Moved(Rects(0), DI.CX, DI.CY);
  const float Gap = ColumnGapPx(S);
  // The column count is the clamped one layout used.
  const int N = ColumnCount();
  const float C = RoundEven((Box.Right - Box.Left - static_cast<float>(N - 1) * Gap) / static_cast<float>(N));
  float X = C;
  for (int i = 0; i < N - 1; ++i) {
    const float LineX = Box.Left + X + RoundEven(Gap / 2) - 0.5f;
    Surface.DrawLine(Pen, LineX, Box.Top, LineX, Box.Bottom);
    X += RoundEven(Gap) + C;
  }
}

}  // namespace html
