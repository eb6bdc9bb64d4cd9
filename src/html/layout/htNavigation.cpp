// Element navigation: walks through the element tree in document order
// (plain, visible only, and the elements a caret can stand in), and the two
// point queries mouse handling builds on: the run under a point, filtered by
// tag or class, and every element under a point.
#include <cmath>

#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

// In a laid-out tree every node is an element.
TElement* AsElement(THtNode* N) { return static_cast<TElement*>(N); }

bool BlockLevelDisplay(TDisplayStyle D)
{
  return D == dsBlock || D == dsTable || D == dsTableRow || D == dsTableCell || D == dsFlex || D == dsListItem;
}

// What NextLineElement and PreviousLineElement stop at; the forward walk also
// stops at an empty inline table.
bool IsCaretStop(const TElement& E, bool Forward)
{
  if (!E.Visible() || E.Flags.Has(efDestroying) || !E.FirstRun()) return false;
  const TBaseElementStyle& S = *E.Style();
  if (IsOutOfFlowPosition(S.FPosition) || IsFloated(S)) return false;
  if (const auto* T = dynamic_cast<const TTextElement*>(&E)) return !T->Empty;
  const TDisplayStyle D = S.FDisplay;
  if (BlockLevelDisplay(D)) return false;
  const bool Atomic = D == dsInlineBlock || D == dsInlineFlex || (Forward && D == dsInlineTable);
  return Atomic && E.Count() == 0;
}

// The tag and class filters of GetLineBlockAt.
bool PassesFilters(const TElement& E, bool IsText, StringView ATag, StringView AStyleClass)
{
  if (E.Flags.Has(efDragMoved)) return false;
  if (!ATag.empty()) {
    if (IsText) return false;
    if (E.Tag() != ATag && (ATag != u"*" || E.Tag().empty())) return false;
  }
  if (!AStyleClass.empty() && (IsText || !const_cast<TElement&>(E).HasClass(AStyleClass))) return false;
  return true;
}

// Climbs from a run under the point to the first run whose element passes
// the filters; nil when the climb reaches the document.
THtLineBlock* MatchingRun(THtLineBlock* B, StringView ATag, StringView AStyleClass)
{
  while (B && !PassesFilters(*B->E, B->IsText(), ATag, AStyleClass)) {
    TElement* P = B->E->Parent();
    if (!P || P == B->E->Document) return nullptr;
    B = P->FirstRun();
  }
  return B;
}

std::int32_t ZOf(const THtLineBlock* B) { return B->E->Style()->ZIndex; }

}  // namespace

// The document scrolls rather than clips: document points all lie in it.
static bool Clips(const TElement& E)
{
  const TBaseElementStyle& S = *E.Style();
  return &E != E.Document && (ClipsOverflow(S.OverflowX()) || ClipsOverflow(S.OverflowY()));
}

// An out-of-flow box whose containing block does not clip escapes the clip
// of the boxes between (fixed and running boxes hang on the viewport).
bool EscapesClip(const TElement& E)
{
  const TElementPosition P = E.Style()->FPosition;
  if (!IsOutOfFlowPosition(P)) return false;
  if (P != epAbsolute) return true;
  const TStyledHTMLNode* Holder = nullptr;
  E.AbsoluteContainingBlock(Holder);
  const auto* C = dynamic_cast<const TElement*>(Holder);
  return !C || !Clips(*C);
}

// The point (X, Y) lies outside the box in a direction it clips its overflow.
bool ClippedAway(const TElement& E, float X, float Y)
{
  if (!Clips(E)) return false;
  const TBaseElementStyle& S = *E.Style();
  const float PX = X - E.GetRealLeft() - E.OuterRect.Left, PY = Y - E.GetRealTop() - E.OuterRect.Top;
  return (ClipsOverflow(S.OverflowX()) && (PX < 0 || PX > E.CalcWidth())) ||
         (ClipsOverflow(S.OverflowY()) && (PY < 0 || PY > E.CalcHeight()));
}

TElement* TElement::Next() const { return AsElement(NextSibling()); }

TElement* TElement::Previous() const { return AsElement(PreviousSibling()); }

TElement* TElement::NextElement() const { return AsElement(NextNode()); }

TElement* TElement::PreviousElement() const
{
  if (THtNode* P = PreviousSibling()) return AsElement(P->Last());
  return Parent();
}

TElement* TElement::NextVisibleElement() const
{
  TElement* E = NextElement();
  while (E && !E->Visible()) E = E->NextElement();
  return E;
}

TElement* TElement::NextLineElement() const
{
  TElement* E = NextElement();
  while (E && !IsCaretStop(*E, true)) E = E->NextElement();
  return E;
}

TElement* TElement::PreviousLineElement() const
{
  TElement* E = PreviousElement();
  while (E && !IsCaretStop(*E, false)) E = E->PreviousElement();
  return E;
}

bool TElement::RectInView(const TRect& R) const
{
  return RectInView(TRectF{static_cast<float>(R.Left), static_cast<float>(R.Top), static_cast<float>(R.Right),
                           static_cast<float>(R.Bottom)});
}

void TElement::GetLineBlockAt(float X, float Y, StringView ATag, StringView AStyleClass, THtLineBlock*& Res,
                              bool Outside)
{
  if (EscapesClip(*this)) Outside = false;
  const TPointF P = InverseTransformPoint({X, Y});
  const bool Inside = !ClippedAway(*this, P.X, P.Y);
  const TBaseElementStyle& S = *Style();
  if (SelfFlow && SelfFlow->FirstBlock) {
    const float OY = GetRealTop() + OuterRect.Top;
    const TRectF& Content = SelfFlow->ContentRect;
    const bool Searched = Flags.Has(efHasOutOfFlowElements) || S.FDisplay == dsTableRowGroup ||
                          (P.Y >= Content.Top + OY && P.Y <= Content.Bottom + OY);
    for (THtLineBlock* B = SelfFlow->FirstBlock; Searched && B; B = B->NextBlock()) {
      TElement& E = *B->E;
      if (B->IsText() || E.IsLineElement()) {
        if (!E.Visible() || Outside || !Inside || !Holds(B->RealRect(), P)) continue;
        THtLineBlock* Match = MatchingRun(B, ATag, AStyleClass);
        if (Match && (!Res || ZOf(Match) >= ZOf(Res))) Res = Match;
        if (Match) break;
        continue;
      }
      if (&E == this || IsInlineMarker(*B)) continue;
      if (E.Style()->FPosition == epRunning) continue;
      E.GetLineBlockAt(P.X, P.Y, ATag, AStyleClass, Res, Outside || !Inside);
    }
  }
  if (Res && ZOf(Res) >= S.ZIndex) return;
  if (Outside || !Holds(Moved(OuterRect, GetRealLeft(), GetRealTop()), P)) return;
  if (PassesFilters(*this, false, ATag, AStyleClass) && FirstRun()) Res = FirstRun();
}

void TElement::GetElementsAt(std::int32_t ZIndex, bool Outside, std::vector<TElement*>& List, float Y, float X)
{
  if (EscapesClip(*this)) Outside = false;
  const bool Clipped = ClippedAway(*this, X, Y);
  if (Count() > 0) {
    const TPointF P = InverseTransformPoint({X, Y});
    for (int i = Count() - 1; i >= 0; --i) {
      TElement& Child = *ChildAt(i);
      if (Child.Flags.Has(efDrawn) && Child.Visible()) Child.GetElementsAt(ZIndex, Outside || Clipped, List, P.Y, P.X);
    }
  }
  if (Style()->ZIndex >= ZIndex && ContainsPoint(X, Y, GetRealLeft(), GetRealTop(), true, Outside))
    List.push_back(this);
}

bool TElement::RectInView(const TRectF& R) const
{
  return Document->Surface->DocumentRectInView(R);
}

TElement* THtDocument::GetElementAt(int X, int Y, StringView ATag, StringView AStyleClass)
{
  const TPointF P = ViewporttoDocument({static_cast<float>(X), static_cast<float>(Y)});
  THtLineBlock* Res = nullptr;
  GetLineBlockAt(P.X, P.Y, ATag, AStyleClass, Res, false);
  return Res ? Res->E : nullptr;
}

}  // namespace html
