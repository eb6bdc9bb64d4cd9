// What painting adds around or beside a box: its shadows, its outline, the
// blur filter and the marker of a list item; and the paths of its rounded
// border box, which the background and the clip follow too.
#include <algorithm>
#include <cmath>

#include "html/canvas/htCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "html/layout/htFlow.h"
#include "html/layout/htPaintHelpers.h"

namespace html {

namespace {

// One closed figure around R with elliptic corners (radii RX, RY from the
// top-left corner clockwise), an arc only where a radius is above 0.
void AddCornerFigure(THtPath& Path, const TRectF& R, const float RX[4], const float RY[4])
{
  // Runs clockwise from the end of the top-left arc, each edge stopping where the next arc begins.
  // For a 100 x 50 box at 0,0 with radii of 10, the top edge goes from x 10 to 90 and the arc in
  // the square at 80,0 ends at 100,10, where the right edge starts.
  const float L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
  Path.StartFigure();
  Path.AddLine(L + RX[0], T, Rt - RX[1], T);
  if (RX[1] > 0) Path.AddArc(Rt - 2 * RX[1], T, 2 * RX[1], 2 * RY[1], 270, 90, 1);
  Path.AddLine(Rt, T + RY[1], Rt, B - RY[2]);
  if (RX[2] > 0) Path.AddArc(Rt - 2 * RX[2], B - 2 * RY[2], 2 * RX[2], 2 * RY[2], 0, 90, 1);
  Path.AddLine(Rt - RX[2], B, L + RX[3], B);
  if (RX[3] > 0) Path.AddArc(L, B - 2 * RY[3], 2 * RX[3], 2 * RY[3], 90, 90, 1);
  Path.AddLine(L, B - RY[3], L, T + RY[0]);
  if (RX[0] > 0) Path.AddArc(L, T, 2 * RX[0], 2 * RY[0], 180, 90, 1);
  Path.CloseFigure();
}

}  // namespace

// Collects the box, offsets, blur and colours into one record for the canvas. Equal corners travel
// as a single radius; differing ones need a path from RoundedBoxPath.
void TElement::DrawBoxShadow(const THtDrawInfo& DI, const TElementShadow& Shadow)
{
  const TBaseElementStyle& S = *Style();
  if (S.NoShadow()) return;
  // The body casts its shadow from the whole document's border box, not from its own.
  TRectF R = Moved(Tag() == u"body" ? Document->BorderRect() : BorderRect(), DI.CX, DI.CY);
  if (this == Document && !Document->DoubleBuffered) {
    const TRectF& V = Document->ViewPortRect;
    R = {0, 0, std::nearbyint(V.Right - V.Left), std::nearbyint(V.Bottom - V.Top)};
  }
  const float W = R.Right - R.Left, H = R.Bottom - R.Top;
  // A box under two pixels either way casts no shadow.
  if (W < 2 || H < 2) return;
  const float Opacity = S.CalculatedOpacity;
  THtShadowProps Props;
  Props.R = R;
  Props.HOffset = Shadow.OffsetX.GetPx();
  Props.VOffset = Shadow.OffsetY.GetPx();
  Props.Blur = Shadow.Blur.GetPx();
  const auto Radius = static_cast<float>(S.MaxBorderRadius());
  Props.OneBorderRadius = S.BorderOneRadius(Radius, Radius, 1000);
  // Half the shorter side is the most a corner can take: a radius of 40 on a 100 x 50 box becomes
  // 25.
  Props.MaxBorderRadius = std::min({Radius, H / 2, W / 2});
  Props.Color = Shadow.Color;
  // The shadow's own opacity and the element's multiply: 0.5 and 0.5 give 63.75, rounded to 64.
  // Clamping comes before the cast so that the value fits the byte.
  Props.Opacity = static_cast<std::uint8_t>(std::clamp(std::nearbyint(Shadow.Opacity * Opacity * 255), 0.0f, 255.0f));
  Props.Inset = Shadow.Inset;
  Props.BackgroundColor = ApplyOpacity(S.BackgroundColor(), Opacity);
  // Counts as a background only when nothing can show through it: full alpha in the colour and
  // full opacity on the element.
  Props.HasBackground = S.BackgroundPresent() && S.BackgroundColor() >> 24 == 0xFF && Opacity == 1;
  THtCanvas& Surface = *Document->Surface;
  if (Props.OneBorderRadius)
    Surface.DrawShadow(nullptr, Props);
  else
    Surface.DrawShadow(RoundedBoxPath(R, false).get(), Props);
}

void TElement::DrawOutline(const THtDrawInfo& DI)
{
  const TBaseElementStyle& S = *Style();
  THtCanvas& Surface = *Document->Surface;
  THtPen& Pen = Surface.GetPen(S.OutlineColor(), S.OutlineWidthPx());
  Pen.SetAlignInset(true);
  Pen.SetLineJoin(ljMiter);
  // The outline lies outside the border edge (past its offset); the inset
  // pen strokes inside the rectangle, so the rectangle grows by the width.
  float Offset = S.OutlineWidthPx();
  // With a width of 2 and an offset of 3 the rectangle grows by 5 a side: a border edge at 10
  // gives a stroke from 5 to 7 and a gap of 3.
  if (S.FindProp(cspOutlineOffset, true)) Offset += S.GetLengthPx(cspOutlineOffset);
  const TRectF Border = Moved(BorderRect(), DI.CX, DI.CY);
  const TRectF R{Border.Left - Offset, Border.Top - Offset, Border.Right + Offset, Border.Bottom + Offset};
  ApplyLineStyle(Pen, S.OutlineStyle());
  float RX = 0, RY = 0;
  if (S.HasAnyProp({cspBorderRadius, cspBorderTopLeftradius})) {
    TMeasure MX, MY;
    S.BorderRadius(MX, MY);
    RX = MX.GetPx();
    RY = MY.GetPx();
  }
  if (RX > 0 || RY > 0)
    Surface.RoundRect(Pen, R, RX, RY);
  else
    Surface.DrawRectangle(Pen, R);
  // GetPen hands out a reference, so a dotted or dashed style would stay on that pen after the
  // outline is drawn.
  Pen.SetStyle(hpsSolid);
}

void TElement::DrawFilter(const THtDrawInfo& DI)
{
  const TCSSValue* Filter = Style()->Filter();
  // The blur amount is read from the second token below, so shorter token lists must leave here.
  // Only the first function of the filter is looked at.
  if (!Filter || Filter->Tokens.size() < 3) return;
  const TCSSToken& Function = Filter->Tokens.front();
  if (Function.CType != ctFunction || Function.Name != u"blur") return;
  const TRectF R = Moved(BorderRect(), DI.CX, DI.CY);
  // The temporary path lives until BlurRect returns; its pointer must not be kept longer.
  Document->Surface->BlurRect(R, BorderPath(R).get(), Filter->Tokens[1].AsFloat);
}

void TElement::DrawListMarker(const THtDrawInfo& DI)
{
  const TBaseElementStyle& S = *Style();
  // A string marker is drawn as its text; keywords as their glyph or number.
  String Marker;
  const bool Written = S.ListMarkerString(Marker);
  const TListStyleType Type = S.ListStyleType();
  // A string marker overrides the list style type, so an empty string hides the marker whatever
  // the type is.
  if (Written ? Marker.empty() : Type == lstNone) return;
  auto* Font = static_cast<const TElementStyle&>(S).GetFont();
  if (!Font) return;
  const float Indent = S.ListStylePosition() == lspInside ? 0 : 10;
  const bool RTL = S.CalculatedDirection == cdRTL;
  const TRectF Inner = Moved(InnerRect(), DI.CX, DI.CY);
  // Reaches left over the padding and the indent so that the view test takes in the marker's room;
  // afterwards Left moves back by the indent. With content at 50, padding 40 and indent 10, it is
  // 0 for the test and 10 for drawing.
  TRectF Area{Inner.Left - Indent - (RTL ? PaddingRight() : PaddingLeft()), Inner.Top, Inner.Right, Inner.Bottom};
  if (!RectInView(Area)) return;
  Area.Left += Indent;
  THtCanvas& Surface = *Document->Surface;
  const std::uint32_t Color = ApplyOpacity(S.TextColor(), S.CalculatedOpacity);
  const float FontHeight = Font->Height();
  // An item without a flow or without blocks has no first line; the offsets below then fall back
  // to fixed values or to the font's metrics.
  const THtLineInfo* FirstLine = SelfFlow && SelfFlow->FirstBlock ? SelfFlow->GetLine(0) : nullptr;
  float HOffset = -10;
  // Left to right, a line offset of 0, an indent of 10 and a font height of 16 give 0 - 5 - 8 =
  // -13. Right to left, the marker goes 20 past the right edge.
  if (FirstLine)
    HOffset = RTL ? std::nearbyint(Area.Right - Area.Left) + 20
                  : static_cast<float>(FirstLine->LeftOffset) - Indent / 2 - std::nearbyint(FontHeight / 2);
  if (!Written && (Type == lstCircle || Type == lstDisc || Type == lstSquare)) {
    float VOffset = std::ceil((Area.Bottom - Area.Top) / 2);
    if (FirstLine) {
      // Places the glyph's centre two thirds of the ascent below the top of the text. A line of
      // 20, a font height of 16 and an ascent of 12 give 4 + 12 - 4 = 12.
      VOffset = std::trunc(std::max(FontHeight, FirstLine->Height) - FontHeight) + Font->Ascent - Font->Ascent / 3;
      if (FontHeight < 8) VOffset = (FirstLine->Height - 5) * 0.5f + 1;
    }
    // Takes off half the glyph's size of 5, since VOffset is the height of its centre.
    const float X = Area.Left + HOffset, Y = Area.Top + VOffset - 2.5f;
    if (Type == lstCircle)
      Surface.DrawEllipse(Surface.GetPen(Color, 1), X, Y, 5, 5);
    else if (Type == lstDisc)
      Surface.FillEllipse(Surface.GetBrush(Color), X, Y, 5, 5);
    else
      Surface.FillRectangle(Surface.GetBrush(Color), X, Y, 5, 5);
    return;
  }
  String Text = std::move(Marker);
  if (!Written) {
    const TStyledHTMLNode* List = ContainerNode();
    // Numbering starts at the list's start attribute, or at 1 without one. An element that is its
    // own container has no list to ask.
    const int Start = List && List != this ? List->GetAttrI(u"start", 1) : 1;
    const String Number = FormatCounter(Type, ListItemNumber(Start, TagIndex()));
    Text = RTL ? u"." + Number : Number + u".";
  }
  THtTextStyle TextStyle;
  TextStyle.Color = Color;
  TextStyle.RTL = RTL;
  const float Width = Surface.MeasureString(Text, *Font, TextStyle, 1, 1, static_cast<int>(Text.size()));
  // Gives back the half font height taken off for glyphs, since text is placed by its right edge:
  // -13 becomes -5. Longer numbers therefore grow to the left and their dots line up.
  if (!RTL) HOffset += std::nearbyint(FontHeight / 2);
  const float Right = Area.Left + HOffset;
  // Puts the baseline at 0.8 of the line height: a line of 20 and an ascent of 12 start the text 4
  // below the top.
  const float Top = (FirstLine ? 0.8f * FirstLine->Height : 0.8f * Font->LineHeight) + Area.Top - Font->Ascent;
  Surface.DrawString(Text, {Right - Width, Top, Right, Top + FontHeight}, *Font, TextStyle, 1,
                     static_cast<int>(Text.size()));
}

// Picks the simplest figure that fits the corners: a plain rectangle, a round rectangle for equal
// corners, or a figure built corner by corner. Horizontal and vertical radii stay separate, so
// corners may be elliptic.
std::unique_ptr<THtPath> TElement::BorderPath(const TRectF& R) const
{
  const TBaseElementStyle& S = *Style();
  std::unique_ptr<THtPath> Path = Document->Surface->CreatePath(false);
  Path->SetFillModeWinding(true);
  const float W = R.Right - R.Left, H = R.Bottom - R.Top;
  const float MaxRadius = std::min(W, H) / 2;
  if (S.BorderOneRadius(0, 0, MaxRadius)) {
    Path->AddRectangle(R);
    return Path;
  }
  float RX[4], RY[4];
  for (int Corner = 0; Corner < 4; ++Corner) {
    TMeasure MX, MY;
    S.CornerRadius(Corner, MX, MY);
    RX[Corner] = std::min(std::max(MX.GetPx(), 0.0f), W);
    RY[Corner] = std::min(std::max(MY.GetPx(), 0.0f), H);
  }
  if (S.BorderOneRadius(RX[0], RY[0], MaxRadius)) {
    // Equal radii are held to half of each side on its own: 30 on a 100 x 40 box becomes 30 across
    // and 20 down.
    Path->AddRoundRect(R, std::min(RX[0], W / 2), std::min(RY[0], H / 2));
    return Path;
  }
  // The right and bottom edges one pixel inside R.
  AddCornerFigure(*Path, {R.Left, R.Top, R.Right - 1, R.Bottom - 1}, RX, RY);
  return Path;
}

// Unlike BorderPath, this keeps the full size of R and, where corners differ, uses the horizontal
// radius for both axes. ForClip is handed to CreatePath.
std::unique_ptr<THtPath> TElement::RoundedBoxPath(const TRectF& R, bool ForClip) const
{
  const TBaseElementStyle& S = *Style();
  std::unique_ptr<THtPath> Path = Document->Surface->CreatePath(ForClip);
  Path->SetFillModeWinding(true);
  const float W = R.Right - R.Left, H = R.Bottom - R.Top;
  // An empty box yields a path without any figure, so callers still get an object to use.
  if (W <= 0 || H <= 0) return Path;
  const float MaxRadius = std::min(W, H) / 2;
  if (S.BorderOneRadius(0, 0, MaxRadius)) {
    Path->AddRectangle(R);
    return Path;
  }
  float MX = 0, MY = 0;
  S.MaxBorderRadiusXY(MX, MY);
  MX = std::min(MX, MaxRadius);
  MY = std::min(MY, MaxRadius);
  if (S.BorderOneRadius(MX, MY, MaxRadius)) {
    Path->AddRoundRect(R, MX, MY);
    return Path;
  }
  float Radius[4];
  for (int Corner = 0; Corner < 4; ++Corner) {
    TMeasure CX, CY;
    S.CornerRadius(Corner, CX, CY);
    // With half the shorter side as the limit, two neighbouring corners cannot overlap: on a 100 x
    // 40 box they take at most 20 + 20.
    Radius[Corner] = std::min(std::max(CX.GetPx(), 0.0f), MaxRadius);
  }
  AddCornerFigure(*Path, R, Radius, Radius);
  return Path;
}

}  // namespace html
