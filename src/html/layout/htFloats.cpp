// The element side of the vertical-margin rule, float placement and every
// positioning scheme other than the normal flow: relative offsets and
// absolute and fixed boxes, placed once while their container's lines are
// laid out and once more after the whole document is known, when every
// containing block has its final size.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "html/css/htBlockFloats.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"

namespace html {

namespace {

// Whole pixels, halves to the even neighbour.
int RoundPx(float x) { return static_cast<int>(std::nearbyint(x)); }

TElement* AsElement(TStyledHTMLNode* Node) { return static_cast<TElement*>(Node); }

// The displays whose boxes the line layout puts on a line and this unit places.
bool IsPlacedDisplay(TDisplayStyle D)
{
  switch (D) {
    case dsBlock:
    case dsInlineBlock:
    case dsTable:
    case dsListItem:
    case dsFlex:
    case dsInlineFlex:
    case dsInlineTable:
      return true;
    default:
      return false;
  }
}

// An in-flow block other than the body: its margins may collapse with its
// parent's.
bool MarginsMeetTheParents(const TElement& E)
{
  if (!E.IsBlock() || !E.InFlow()) return false;
  return !(E.Document && &E == E.Document->BodyElement);
}

bool CanCollapseTopMargin(const TElement& E)
{
  if (!MarginsMeetTheParents(E)) return false;
  // A block that began on an earlier page keeps its margin there.
  return !(E.Document && E.Document->Paged && E.SelfFlow && E.StartPage >= 0 && E.StartPage < E.Document->Page);
}

// A length offset of the style against the container's content box.
float OffsetPx(TMeasure M, const TStyledHTMLNode* C, bool Horizontal)
{
  if (C) M.Parent = Horizontal ? C->InnerWidth() : C->InnerHeight();
  return M.GetPx();
}

void CalcFloatPosition(TElement& E, TFlow* Flow)
{
  TElement& C = *E.ContainerElement();
  TBlockFloats& Map = C.FloatMap();
  const TBaseElementStyle& S = *E.Style();
  const bool ClearLeft = (S.Clear & 1) != 0, ClearRight = (S.Clear & 2) != 0;
  const bool Left = S.Float() == fLeft;
  float L = 0, R = 0, y = 0;
  for (;;) {
    y = Map.GetFreeSpace(&E, L, ClearRight, ClearLeft, R, E.CalcHeight(), E.OuterRect.Top, E.CalcWidth());
    float Extent = 0, Bottom = 0;
    (Left ? Map.Left : Map.Right).GetLowest(Extent, Bottom);
    const bool Blocked = Left ? Bottom > y && Extent > L : Bottom > y && Extent > R && Bottom < y + E.CalcHeight();
    if (!Blocked) break;
    E.OffsetRects(0, std::max(0.0f, Bottom - E.OuterRect.Top));
  }
  if (!Left) {
    if (Flow && Flow->CurrentX > C.FInnerWidth - R - E.CalcWidth()) {
      const THtLineInfo& Line = *Flow->CurrentLine();
      y = std::max(y, Line.Y + Line.Height);
    }
    L = C.FInnerWidth - R - E.CalcWidth();
  }
  if (L != E.OuterRect.Left || y != E.OuterRect.Top) E.OffsetRects(L - E.OuterRect.Left, y - E.OuterRect.Top);
  Map.AddFloat(E, E.Document && E.Document->Paged);
  E.LineBlocks->GetBlock(0).Top = y;
}

void CalcAbsolutePosition(TElement& E)
{
  const TBaseElementStyle& S = *E.Style();
  TElement& C = *E.ContainerElement();
  THtDocument* Doc = E.Document;
  TRectF CB;
  if (S.FPosition == epFixed) {
    CB = Doc ? TRectF{Doc->FDocOffsetX, Doc->FDocOffsetY, Doc->FDocOffsetX + Doc->ClientWidth,
                      Doc->FDocOffsetY + E.ViewportHeight()}
             : TRectF{};
  } else {
    const TStyledHTMLNode* Holder = nullptr;
    CB = E.AbsoluteContainingBlock(Holder);
  }
  const bool IsBody = Doc && &E == Doc->BodyElement;
  const float CW = IsBody ? Doc->ClientWidth : CB.Right - CB.Left;
  const float CH = IsBody ? E.ViewportHeight() : CB.Bottom - CB.Top;

  E.CalcBoxSize(E.InnerDeltaX() + E.OuterDeltaX(), E.InnerDeltaY() + E.OuterDeltaY(), E.MinWidth(), E.MaxWidth());
  const TMeasure LeftM = S.Left(), RightM = S.Right(), TopM = S.Top(), BottomM = S.Bottom();
  const float W = E.CalcWidth(), H = E.CalcHeight();
  if (!LeftM.GetAuto()) {
    E.OuterRect.Left = OffsetPx(LeftM, &C, true);
  } else if (!RightM.GetAuto()) {
    E.OuterRect.Left = CW - OffsetPx(RightM, &C, true) - W;
    if (E.OuterRect.Left < 0 && S.Width().GetAuto() && E.IsReplacedElement()) {
      E.OuterRect.Right = CW - OffsetPx(RightM, &C, true);
      E.OuterRect.Left = std::min(0.0f, E.OuterRect.Right - E.MinWidth());
      E.CalcRects();
    }
  } else {
    E.OuterRect.Left = E.LineBlocks->GetBlock(0).Left;
  }
  if (!TopM.GetAuto()) {
    E.OuterRect.Top = OffsetPx(TopM, &C, false);
  } else if (!BottomM.GetAuto()) {
    const float Bottom = static_cast<float>(RoundPx(OffsetPx(BottomM, &C, false)));
    E.OuterRect.Top = S.FPosition == epFixed ? CB.Bottom - Bottom - H - (Doc ? Doc->FDocOffsetY : 0) : CH - Bottom - H;
  }
  E.OuterRect.Right = E.OuterRect.Left + W;
  E.OuterRect.Bottom = E.OuterRect.Top + H;
}

// Places E, put on a line of Flow or, without a flow, in the final pass.
void PlaceBox(TElement& E, TFlow* Flow)
{
  if (E.IsText() || !E.LineBlocks || E.LineBlocks->Empty()) return;
  const TBaseElementStyle& S = *E.Style();
  if (!IsPlacedDisplay(S.FDisplay) && !E.IsReplacedElement()) return;
  THtLineBlock& B = E.LineBlocks->GetBlock(0);
  if (Flow) {
    const bool InlineLevel = S.FDisplay == dsInlineBlock || S.FDisplay == dsInlineFlex || S.FDisplay == dsInlineTable;
    const float Top = InlineLevel ? B.Top - E.MarginTop : B.Top;
    E.OffsetRects(B.Left - E.OuterRect.Left, Top - E.OuterRect.Top);
  }
  if (IsSideFloat(S.Float())) CalcFloatPosition(E, Flow);
  if (S.FPosition == epRelative) {
    const TStyledHTMLNode* C = E.ContainerNode();
    const float DX = S.Left().GetAuto() ? 0 : OffsetPx(S.Left(), C, true);
    const float DY = S.Top().GetAuto() ? 0 : OffsetPx(S.Top(), C, false);
    E.OffsetRects(DX, DY);
  } else if (IsAbsoluteOrFixed(S.FPosition)) {
    CalcAbsolutePosition(E);
  }
  E.OuterRect.Right = E.OuterRect.Left + E.FInnerWidth + E.InnerDeltaX() + E.OuterDeltaX();
  E.OuterRect.Bottom = E.OuterRect.Top + E.FInnerHeight + E.InnerDeltaY() + E.OuterDeltaY();
  E.CalcRects();
  if (E.Flags.Has(efVisible)) {
    E.UpdateDocumentExtent();
    if (E.Document) {
      if (S.FPosition == epFixed)
        E.Document->FixedRects.push_back({true, E.OuterRect});
      else if (S.HasProp(cspFilter)) {
        const float RL = E.GetRealLeft(), RT = E.GetRealTop();
        E.Document->FixedRects.push_back({false, TRectF{E.OuterRect.Left + RL, E.OuterRect.Top + RT,
                                                        E.OuterRect.Right + RL, E.OuterRect.Bottom + RT}});
      }
    }
  }
  B.Left = E.OuterRect.Left;
  B.Top = E.OuterRect.Top;
}

}  // namespace

TRectF TElement::AbsoluteContainingBlock(const TStyledHTMLNode*& Holder) const
{
  TStyledHTMLNode* C = ContainerElement();
  TStyledHTMLNode* H = C;
  while (H && !H->IsAbsoluteContainer()) H = H->StyledParent();
  if (!H) H = C;
  Holder = H;
  const TBaseElementStyle& HS = *H->Style();
  const bool PlainRoot = H->IsRoot() && HS.FPosition == epStatic && HS.Float() == fNone && !HS.HasTransform();
  if (PlainRoot && Document)
    return TRectF{0, 0, Document->ClientWidth - H->MarginLeft, ViewportHeight() - H->MarginTop};
  return H->PaddingRect();
}

int TElement::CalcCollapsedMargin(TElement& E, TFlow& Flow, int M)
{
  if (!CanCollapseTopMargin(E)) return 0;
  TElement* N = nullptr;
  if (Flow.Line > 0) {
    const THtLineInfo& Prev = Flow.Lines[static_cast<std::size_t>(Flow.Line - 1)];
    if (!Prev.IsBlock || !Prev.FirstBox) return 0;
    N = Prev.FirstBox->E;
  } else {
    N = E.ContainerElement();
  }
  if (!N) return 0;

  if (N == E.ContainerNode()) {
    // First block of its container: the parent's top margin becomes the
    // larger of the two and the child's vanishes.
    if (N == &E || !N->HasCollapsibleMargin(0)) return 0;
    if (N->MarginTop >= static_cast<float>(M)) return M;
    TElement* NC = N->ContainerElement();
    const int R = NC && NC != N && NC->SelfFlow ? NC->CalcCollapsedMargin(*N, *NC->SelfFlow, M) : 0;
    if (R >= M) return R;
    const int D = std::max(0, M - R - RoundPx(N->MarginTop));
    if (D > 0) {
      N->MarginTop += static_cast<float>(D);
      N->Style()->GeneralProps.Include(cgMargin);
      N->CalcRects();
    }
    return M;
  }

  if (!N->HasNonAutoMargin(2)) return 0;
  if (N->FInnerHeight == 0) return RoundPx(std::min(E.MarginTop, N->MarginBottom + N->MarginTop));
  // N's bottom margin already holds what its last child's collapsed into it.
  const int a = RoundPx(E.MarginTop);
  const int b = RoundPx(N->MarginBottom);
  if (a > b) return b;
  if (a >= 0) return a;
  return std::min(std::abs(a), std::abs(b));
}

float TElement::CollapseBottomMargin(TFlow& Flow)
{
  if (!MarginsMeetTheParents(*this) || MarginBottom <= 0 || Flow.Owner != ContainerElement()) return 0;
  const THtLineInfo& Last = *Flow.CurrentLine();
  if (!Last.IsBlock || !Last.FirstBox || Last.FirstBox->E != this) return 0;
  TElement& C = *Flow.Owner;
  if (&C == this || !C.HasCollapsibleMargin(2) || C.SizeFlags.Intersects({sfFixedHeight, sfDefiniteHeight})) return 0;
  if (MarginBottom > C.MarginBottom) {
    C.MarginBottom = MarginBottom;
    C.Style()->GeneralProps.Include(cgMargin);
    C.CalcRects();
  }
  return MarginBottom;
}

void TElement::CalcBoxPosition(TElement& E, TFlow& Flow) { PlaceBox(E, &Flow); }

void TElement::CalcOutOfFlowPositions()
{
  const TBaseElementStyle& S = *Style();
  if (IsAbsoluteOrFixed(S.FPosition)) PlaceBox(*this, nullptr);
  if (!Flags.Has(efHasOutOfFlowElements)) return;
  const auto Visit = [](TStyledHTMLNode* Node) {
    if (!Node || Node->IsText() || !Node->Style() || Node->Style()->FDisplay == dsNone) return;
    if (Node->Flags.Has(efHasOutOfFlowElements) || Node->OutofFlow())
      AsElement(Node)->CalcOutOfFlowPositions();
  };
  Visit(Before);
  for (int i = 0; i < Count(); ++i) Visit(ChildAt(i));
  Visit(After);
}

void TElement::UpdateDocumentExtent()
{
  const TBaseElementStyle& S = *Style();
  if (S.FPosition == epFixed || S.FPosition == epRunning) return;
  if (S.FDisplay == dsInline || S.FDisplay == dsInlineBlock || S.FDisplay == dsTableCell) return;
  if (!Document) return;
  TRectF r = BorderRect();
  bool GrowX = true, GrowY = true;
  for (TStyledHTMLNode* A = ContainerNode(); A && A != Document; A = A->ContainerNode()) {
    const TBaseElementStyle& AS = *A->Style();
    if (AS.OverflowY() != eoVisible) GrowY = false;
    if (AS.OverflowX() != eoVisible) GrowX = false;
    if ((!GrowX && !GrowY) || AS.FPosition == epFixed) return;
    if (A->ContainerNode() == A) break;
  }
  if (SelfFlow && S.FDisplay != dsTable) {
    // The flow's extent is in the margin box's coordinates; r is in the container's.
    const TRectF& CR = SelfFlow->ContentRect;
    const float X = OuterRect.Left, Y = OuterRect.Top;
    r.Left = std::min(r.Left, X + CR.Left);
    r.Top = std::min(r.Top, Y + CR.Top);
    if (S.OverflowX() == eoVisible) r.Right = std::max(r.Right, X + CR.Right);
    if (S.OverflowY() == eoVisible) r.Bottom = std::max(r.Bottom, Y + CR.Bottom);
  }
  const float RL = GetRealLeft(), RT = GetRealTop();
  r = TRectF{r.Left + RL, r.Top + RT, r.Right + RL, r.Bottom + RT};
  if (CalcTransform(RL, RT) && M.Flags != mfIdentity) r = M.TransformRect(r);
  if (GrowX) Document->ContentWidth = std::max(Document->ContentWidth, r.Right - Document->LeftDelta());
  if (GrowY) Document->ContentHeight = std::max(Document->ContentHeight, r.Bottom - Document->TopDelta());
  r = TRectF{r.Left - RL, r.Top - RT, r.Right - RL, r.Bottom - RT};
  if (TElement* C = ContainerElement(); C && C->SelfFlow) C->SelfFlow->UpdateContentRect(r);
}

}  // namespace html
