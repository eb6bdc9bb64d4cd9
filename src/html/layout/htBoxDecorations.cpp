// What painting adds around or beside a box: its shadows, its outline, the
// blur filter and the marker of a list item.
#include <algorithm>
#include <cmath>

#include "html/canvas/htCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "html/layout/htFlow.h"
#include "html/layout/htPaintHelpers.h"

namespace html {

void TElement::DrawBoxShadow(const THtDrawInfo& DI, const TElementShadow& Shadow)
{
  const TBaseElementStyle& S = *Style();
  if (S.NoShadow()) return;
  TRectF R = Moved(Tag() == u"body" ? Document->BorderRect() : BorderRect(), DI.CX, DI.CY);
  if (this == Document && !Document->DoubleBuffered) {
    const TRectF& V = Document->ViewPortRect;
    R = {0, 0, std::nearbyint(V.Right - V.Left), std::nearbyint(V.Bottom - V.Top)};
  }
  const float W = R.Right - R.Left, H = R.Bottom - R.Top;
  if (W < 2 || H < 2) return;
  const float Opacity = S.CalculatedOpacity;
  THtShadowProps Props;
  Props.R = R;
  Props.HOffset = Shadow.OffsetX.GetPx();
  Props.VOffset = Shadow.OffsetY.GetPx();
  Props.Blur = Shadow.Blur.GetPx();
  const auto Radius = static_cast<float>(S.MaxBorderRadius());
  Props.OneBorderRadius = S.BorderOneRadius(Radius, Radius, 1000);
  Props.MaxBorderRadius = std::min({Radius, H / 2, W / 2});
  Props.Color = Shadow.Color;
  Props.Opacity = static_cast<std::uint8_t>(std::clamp(std::nearbyint(Shadow.Opacity * Opacity * 255), 0.0f, 255.0f));
  Props.Inset = Shadow.Inset;
  Props.BackgroundColor = ApplyOpacity(S.BackgroundColor(), Opacity);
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
  Pen.SetStyle(hpsSolid);
}

void TElement::DrawFilter(const THtDrawInfo& DI)
{
  const TCSSValue* Filter = Style()->Filter();
  if (!Filter || Filter->Tokens.size() < 3) return;
  const TCSSToken& Function = Filter->Tokens.front();
  if (Function.CType != ctFunction || Function.Name != u"blur") return;
  const TRectF R = Moved(BorderRect(), DI.CX, DI.CY);
  Document->Surface->BlurRect(R, BorderPath(R).get(), Filter->Tokens[1].AsFloat);
}

void TElement::DrawListMarker(const THtDrawInfo& DI)
{
  const TBaseElementStyle& S = *Style();
  const TListStyleType Type = S.ListStyleType();
  if (Type == lstNone) return;
  auto* Font = static_cast<const TElementStyle&>(S).GetFont();
  if (!Font) return;
  const float Indent = S.ListStylePosition() == lspInside ? 0 : 10;
  const bool RTL = S.CalculatedDirection == cdRTL;
  const TRectF Inner = Moved(InnerRect(), DI.CX, DI.CY);
  TRectF Area{Inner.Left - Indent - (RTL ? PaddingRight() : PaddingLeft()), Inner.Top, Inner.Right, Inner.Bottom};
  if (!RectInView(Area)) return;
  Area.Left += Indent;
  THtCanvas& Surface = *Document->Surface;
  const std::uint32_t Color = ApplyOpacity(S.TextColor(), S.CalculatedOpacity);
  const float FontHeight = Font->Height();
  const THtLineInfo* FirstLine = SelfFlow && SelfFlow->FirstBlock ? SelfFlow->GetLine(0) : nullptr;
  float HOffset = -10;
  if (FirstLine)
    HOffset = RTL ? std::nearbyint(Area.Right - Area.Left) + 20
                  : static_cast<float>(FirstLine->LeftOffset) - Indent / 2 - std::nearbyint(FontHeight / 2);
  if (Type == lstCircle || Type == lstDisc || Type == lstSquare) {
    float VOffset = std::ceil((Area.Bottom - Area.Top) / 2);
    if (FirstLine) {
      VOffset = std::trunc(std::max(FontHeight, FirstLine->Height) - FontHeight) + Font->Ascent - Font->Ascent / 3;
      if (FontHeight < 8) VOffset = (FirstLine->Height - 5) * 0.5f + 1;
    }
    const float X = Area.Left + HOffset, Y = Area.Top + VOffset - 2.5f;
    if (Type == lstCircle)
      Surface.DrawEllipse(Surface.GetPen(Color, 1), X, Y, 5, 5);
    else if (Type == lstDisc)
      Surface.FillEllipse(Surface.GetBrush(Color), X, Y, 5, 5);
    else
      Surface.FillRectangle(Surface.GetBrush(Color), X, Y, 5, 5);
    return;
  }
  const TStyledHTMLNode* List = ContainerNode();
  const int Start = List && List != this ? List->GetAttrI(u"start", 1) : 1;
  const String Number = FormatCounter(Type, ListItemNumber(Start, TagIndex()));
  const String Text = RTL ? u"." + Number : Number + u".";
  THtTextStyle TextStyle;
  TextStyle.Color = Color;
  TextStyle.RTL = RTL;
  const float Width = Surface.MeasureString(Text, *Font, TextStyle, 1, 1, static_cast<int>(Text.size()));
  if (!RTL) HOffset += std::nearbyint(FontHeight / 2);
  const float Right = Area.Left + HOffset;
  const float Top = (FirstLine ? 0.8f * FirstLine->Height : 0.8f * Font->LineHeight) + Area.Top - Font->Ascent;
  Surface.DrawString(Text, {Right - Width, Top, Right, Top + FontHeight}, *Font, TextStyle, 1,
                     static_cast<int>(Text.size()));
}

}  // namespace html
