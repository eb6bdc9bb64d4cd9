// Scrolling overflow: the scroll-bar holder of a box whose overflow is
// scroll or auto, the bars' ranges after layout, the room they take, the
// scroll offsets and scrolling a descendant into view.
#include "html/layout/htOverflowData.h"

#include <algorithm>
#include <cmath>

#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"

namespace html {

namespace {

bool Scrolls(TElementOverflow O)
{
  return O == eoScroll || O == eoAuto;
}

// A bar shows under overflow scroll, and under auto when there is something
// to scroll.
bool Shown(TElementOverflow O, const TScrollRange& Range)
{
  return O == eoScroll || (O == eoAuto && Range.PageSize < Range.Max);
}

// Moves the bar only when its place changed; true then.
bool Place(IHtScrollBar& Bar, const TRect& R)
{
  if (Bar.BoundsRect() == R) return false;
  Bar.SetBoundsRect(R);
  return true;
}

// Nearest whole px, halves to the even neighbour; sizes from a document are
// held inside the int range.
int RoundPx(float V)
{
  constexpr float kLimit = 1e9f;
  return static_cast<int>(std::nearbyint(std::clamp(V, -kLimit, kLimit)));
}

}  // namespace

TOverflowData::TOverflowData(TElement& AElement) : Element(AElement)
{
  IHtHostControl* Host = AElement.Document ? AElement.Document->Control : nullptr;
  if (!Host) return;
  HBar = Host->CreateScrollBar(sbHorizontal, [this] { Change(); });
  VBar = Host->CreateScrollBar(sbVertical, [this] { Change(); });
  ScrollBarSize = Host->ScrollBarSize();
}

void TOverflowData::SetHOffset(int Value)
{
  SetOffset(FHOffset, FHRange, HBar.get(), Value, true);
}

void TOverflowData::SetVOffset(int Value)
{
  SetOffset(FVOffset, FVRange, VBar.get(), Value, true);
}

void TOverflowData::SetOffset(int& Offset, const TScrollRange& Range, IHtScrollBar* Bar, int Value, bool Repaint)
{
  Value = std::clamp(Value, 0, Range.MaxOffset());
  if (Value == Offset) return;
  Offset = Value;
  if (Bar) Bar->SetPosition(Value);
  if (Repaint && Element.Document) Element.Document->Repaint();
}

void TOverflowData::SetRanges(const TScrollRange& H, const TScrollRange& V)
{
  FHRange = H;
  FVRange = V;
  if (HBar) HBar->SetRange(H.Max, H.PageSize, H.LargeChange);
  if (VBar) VBar->SetRange(V.Max, V.PageSize, V.LargeChange);
  // Layout runs before the next paint: no repaint of its own.
  SetOffset(FHOffset, FHRange, HBar.get(), FHOffset, false);
  SetOffset(FVOffset, FVRange, VBar.get(), FVOffset, false);
}

void TOverflowData::Change()
{
  // One paint for the whole scroll, the one NeedRepaint asks for.
  SetOffset(FVOffset, FVRange, VBar.get(), VBar->Position(), false);
  SetOffset(FHOffset, FHRange, HBar.get(), HBar->Position(), false);
  if (Element.Document) Element.Document->NeedRepaint = true;
  Element.RunImmediateEvent(u"scroll");
}

void TOverflowData::Updatepos()
{
  if (!HBar || !VBar) return;
  THtDocument& Doc = *Element.Document;
  if (!Element.Visible() || Doc.Paged) {
    HBar->SetVisible(false);
    VBar->SetVisible(false);
    return;
  }
  const TRectF Border = Element.BorderRect();
  const TPoint TopLeft = Element.ClientToDestCanvas({RoundPx(Border.Left), RoundPx(Border.Top)});
  const TPoint BottomRight = Element.ClientToDestCanvas({RoundPx(Border.Right), RoundPx(Border.Bottom)});
  const TBaseElementStyle& S = *Element.Style();
  const bool HShown = Shown(S.OverflowX(), FHRange), VShown = Shown(S.OverflowY(), FVRange);
  HBar->SetVisible(HShown);
  VBar->SetVisible(VShown);
  const THtCanvas& Surface = *Doc.Surface;
  if (HShown) {
    const int Width = RoundPx(Element.CalcWidth() * Surface.Scene.Scale) - (VShown ? ScrollBarSize : 0);
    Place(*HBar, {TopLeft.X, BottomRight.Y - ScrollBarSize, TopLeft.X + Width, BottomRight.Y});
  }
  if (VShown) {
    // The corners are whole px, so the bar's left edge needs no rounding.
    const int Left = BottomRight.X - ScrollBarSize;
    const int Height = Surface.Scale(Element.FInnerHeight + Element.PaddingTop + Element.PaddingBottom);
    if (Place(*VBar, {Left, TopLeft.Y, Left + ScrollBarSize, TopLeft.Y + Height})) Doc.NeedRepaint = true;
  }
}

void TElement::UpdateScrollBars()
{
  const TBaseElementStyle& S = *Style();
  const TElementOverflow OX = S.OverflowX(), OY = S.OverflowY();
  if ((Scrolls(OX) || Scrolls(OY)) && !OverflowData && Document && Document->Control) {
    OverflowData = std::make_unique<TOverflowData>(*this);
    SetFlag(efHasOverflow, true, true, false);
  }
  if (!OverflowData) return;
  TOverflowData& O = *OverflowData;
  TScrollRange H = O.HRange(), V = O.VRange();
  O.VVisible = O.HVisible = false;
  if (Scrolls(OY)) {
    if (ContentHeight > FInnerHeight) {
      const int Page = std::max(0, RoundPx(FInnerHeight));
      V = {RoundPx(std::max({0.0f, ContentHeight, static_cast<float>(Page)})), Page, std::max(Page, 1)};
      O.VVisible = true;
    } else {
      const int Page = std::max(0, RoundPx(CalcHeight()));
      V = {Page, Page, std::max(1, RoundPx(FInnerHeight))};
      O.VVisible = OY == eoScroll;
    }
  }
  const bool VScrollable = O.VVisible && V.Max > V.PageSize;
  const float Room = CalcWidth() - OuterDeltaX() - (VScrollable ? static_cast<float>(O.ScrollBarSize) : 0.0f);
  if ((OX == eoAuto && Room < ContentWidth - 1) || OX == eoScroll) {
    const int W = std::max(0, RoundPx(ContentWidth));
    H = {W, std::max(1, std::min(RoundPx(CalcWidth()), W)), W};
    O.HVisible = true;
    if (O.VVisible) {
      // The horizontal bar takes its height from the vertical page.
      V.PageSize = std::max(0, RoundPx(FInnerHeight - static_cast<float>(O.ScrollBarSize)));
      V.LargeChange = std::max(V.PageSize, 1);
    }
  } else {
    H.Max = H.PageSize;
  }
  O.SetRanges(H, V);
}

float TElement::VScrollBarWidth() const
{
  return OverflowData && OverflowData->VVisible ? static_cast<float>(OverflowData->ScrollBarSize) : 0.0f;
}

float TElement::HScrollBarHeight() const
{
  return OverflowData && OverflowData->HVisible ? static_cast<float>(OverflowData->ScrollBarSize) : 0.0f;
}

int TElement::ScrollLeft() const
{
  return OverflowData ? OverflowData->HOffset() : 0;
}

int TElement::ScrollTop() const
{
  return OverflowData ? OverflowData->VOffset() : 0;
}

void TElement::SetScrollLeft(int Value)
{
  if (OverflowData) OverflowData->SetHOffset(Value);
}

void TElement::SetScrollTop(int Value)
{
  if (OverflowData) OverflowData->SetVOffset(Value);
}

void TElement::ScrollIntoView(const TElement& E)
{
  if (!OverflowData || !OverflowData->VVisible || !Scrolls(Style()->OverflowY())) return;
  const TElement* P = E.Parent();
  while (P && P != this) P = P->Parent();
  if (!P) return;
  // E's box relative to the visible top of the content.
  const float DY = E.GetRealTop() - GetRealTop() - InnerRect().Top;
  const float Top = E.OuterRect.Top + DY, Bottom = E.OuterRect.Bottom + DY;
  const float Offset = static_cast<float>(OverflowData->VOffset());
  if (Bottom > CalcHeight())
    OverflowData->SetVOffset(RoundPx(std::min(Offset + Top, Offset + Bottom - CalcHeight())));
  else if (Top < 0)
    OverflowData->SetVOffset(RoundPx(Offset + Top));
}

}  // namespace html
