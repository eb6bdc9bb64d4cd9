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

bool Scrolls(TElementOverflow O) { return O == eoScroll || O == eoAuto; }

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
  HBar = Host->CreateScrollBar(sbHorizontal);
  VBar = Host->CreateScrollBar(sbVertical);
}

void TElement::UpdateScrollBars()
{
  const TBaseElementStyle& S = *Style();
  const TElementOverflow OX = S.OverflowX(), OY = S.OverflowY();
  if ((Scrolls(OX) || Scrolls(OY)) && !OverflowData && Document && Document->Control) {
    OverflowData = std::make_unique<TOverflowData>(*this);
    SetFlag(efHasOverflow, true, true, false);
  }
  if (!OverflowData || !OverflowData->HBar || !OverflowData->VBar) return;
  TOverflowData& O = *OverflowData;
  IHtScrollBar &HBar = *O.HBar, &VBar = *O.VBar;
  O.VVisible = O.HVisible = false;
  if (Scrolls(OY)) {
    if (ContentHeight > FInnerHeight) {
      const int V = std::max(0, RoundPx(FInnerHeight));
      VBar.SetRange(RoundPx(std::max({0.0f, ContentHeight, static_cast<float>(V)})), V, std::max(V, 1));
      O.VVisible = true;
    } else {
      const int H = std::max(0, RoundPx(CalcHeight()));
      VBar.SetRange(H, H, std::max(1, RoundPx(FInnerHeight)));
      O.VVisible = OY == eoScroll;
    }
  }
  const bool VScrollable = O.VVisible && VBar.Max() > VBar.PageSize();
  const float Room = CalcWidth() - OuterDeltaX() - (VScrollable ? static_cast<float>(VBar.Width()) : 0.0f);
  if ((OX == eoAuto && Room < ContentWidth - 1) || OX == eoScroll) {
    const int W = std::max(0, RoundPx(ContentWidth));
    HBar.SetRange(W, std::max(1, std::min(RoundPx(CalcWidth()), RoundPx(ContentWidth))), W);
    O.HVisible = true;
    if (O.VVisible) {
      const int V = std::max(0, RoundPx(FInnerHeight - static_cast<float>(HBar.Height())));
      VBar.SetRange(VBar.Max(), V, std::max(V, 1));
    }
  } else {
    HBar.SetRange(HBar.PageSize(), HBar.PageSize(), HBar.LargeChange());
  }
}

float TElement::VScrollBarWidth() const
{
  return OverflowData && OverflowData->VVisible && OverflowData->VBar
             ? static_cast<float>(OverflowData->VBar->Width())
             : 0.0f;
}

float TElement::HScrollBarHeight() const
{
  return OverflowData && OverflowData->HVisible && OverflowData->HBar
             ? static_cast<float>(OverflowData->HBar->Height())
             : 0.0f;
}

int TElement::ScrollLeft() const { return OverflowData ? OverflowData->HOffset() : 0; }

int TElement::ScrollTop() const { return OverflowData ? OverflowData->VOffset() : 0; }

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
