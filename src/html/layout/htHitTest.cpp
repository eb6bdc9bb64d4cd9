// Element hit testing: whether a document point lies on an element or its
// subtree as painted, in which part of its box, and which run of its own
// flow lies nearest to it.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

// An inline element over one or more lines of its container's flow: each
// line's part runs from the element's first run on that line to the last run
// on it, as tall as the element's inner height around the baseline.
bool InlineHolds(const TElement& E, TPointF P)
{
  const TRectF R = E.Rects(0);
  if (R.Top > P.Y) return false;
  const int Start = E.StartLine(), End = E.EndLine();
  if (Start == End) return Holds(R, P);
  TFlow& Flow = *E.ContainerElement()->SelfFlow;
  const int Last = std::min(End, Flow.LineCount() - 1);
  if (Start < 0 || Start > Last) return false;
  const float H = *E.InnerHeight();
  const THtLineBlock* LB = E.LineBlocks->Last();
  const THtLineInfo& LastLine = *Flow.GetLine(Last);
  if (P.Y > LastLine.Y + LastLine.Ascent + H) return false;
  for (int i = Start; i <= Last; ++i) {
    const THtLineInfo& L = *Flow.GetLine(i);
    if (P.Y < L.Y - H) return false;
    if (P.Y > L.Y + L.Ascent + H) continue;
    const THtLineBlock* First = i == Start ? E.LineBlocks->First() : L.FirstBox;
    if (!First || First->Line != i || First->Left > P.X) continue;
    TRectF Line{First->Left, L.Y + L.Ascent - First->Ascent, 0, 0};
    Line.Bottom = Line.Top + H;
    for (const THtLineBlock* B = First; B && B->Line == i; B = B->NextBlock()) {
      Line.Right = std::max(Line.Right, B->X() + B->XSize());
      if (B == LB) break;
    }
    if (Holds(Line, P)) return true;
  }
  return false;
}

// Horizontal distance from x to the run; 0 over it.
float Distance(const THtLineBlock& B, float X)
{
  if (X < B.Left) return B.Left - X;
  return std::max(0.0f, X - (B.Left + B.LogicalWidth));
}

}  // namespace

THtLineBlock* TElement::FirstRun() const { return LineBlocks ? LineBlocks->First() : nullptr; }

bool TElement::HitTest(float X, float Y, bool SelfOnly, bool Outside)
{
  if (Style()->FDisplay == dsNone || !Hittable()) return false;
  return ContainsPoint(X, Y, GetRealLeft(), GetRealTop(), SelfOnly, Outside);
}

bool TElement::ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside)
{
  if (SizeTracking()) return true;
  if (!Hittable()) return false;
  const TBaseElementStyle& S = *Style();
  const TPointF P{X - RL, Y - RT};
  bool Hit = false;
  if (!Outside) {
    if (S.FDisplay == dsInline) {
      Hit = ContainerElement() && ContainerElement()->SelfFlow && LineBlocks && !LineBlocks->Empty() &&
            InlineHolds(*this, P);
    } else {
      TRectF R = Rects(0);
      if (S.BorderCollapse() == bcCollapse) R.Right -= BorderRight, R.Bottom -= BorderBottom;
      Hit = Holds(R, P);
    }
  }
  if (Hit || SelfOnly) return Hit;
  if (Count() == 0) return false;
  // The children are clipped where painting clips them.
  bool Clipped = false;
  const TElementOverflow OX = S.OverflowX(), OY = S.OverflowY();
  if (ClipsOverflow(OX) || ClipsOverflow(OY)) {
    const TRectF Clip = OverflowClipRect(PaddingRect(), OX, OY);
    Clipped = P.X < Clip.Left || P.X > Clip.Right || P.Y < Clip.Top || P.Y > Clip.Bottom;
  }
  const TPointF M = InverseTransformPoint({X, Y});
  for (int i = 0; i < Count(); ++i) {
    TElement& Child = *ChildAt(i);
    // Text is hit through its runs, not as a child box.
    if (typeid(Child) == typeid(TTextElement)) continue;
    if (Child.HitTest(M.X, M.Y, false, Outside || Clipped)) return true;
  }
  return false;
}

THitTestArea TElement::HitTestEx(int X, int Y)
{
  if (Style()->FDisplay == dsNone || !Flags.Has(efDrawn)) return htOutside;
  if (SizeTracking()) return htInside;
  const TPointF P{static_cast<float>(X) - GetRealLeft(), static_cast<float>(Y) - GetRealTop()};
  if (Style()->FDisplay == dsInline) {
    for (int i = StartLine(); i <= EndLine(); ++i)
      if (Holds(Rects(i - StartLine()), P)) return htInside;
    return htOutside;
  }
  const TRectF Content = InnerRect();
  if (Holds(Content, P)) return htInside;
  if (!Holds(OuterRect, P)) return htOutside;
  if (P.Y < Content.Top) return htBefore;
  if (P.Y >= Content.Bottom) return htAfter;
  return P.X < Content.Left ? htBefore : htAfter;
}

THtLineBlock* TElement::GetNearestLineBlockAt(float X, float Y)
{
  THtLineBlock* Result = FirstRun();
  if (!SelfFlow || !SelfFlow->FirstBlock || SelfFlow->LineCount() == 0) return Result;
  TFlow& Flow = *SelfFlow;
  // The point in the flow's content coordinates, from the content origin
  // painting uses (scrolled, vertically aligned).
  float OX = GetRealLeft(), OY = GetRealTop(), AX = 0, AY = 0;
  OffsetToClient(OX, OY, AX, AY);
  const TPointF P{X - OX, Y - OY};
  const bool Columns = Style()->ColumnCount() >= 2;
  int Line = 0;
  for (int i = Flow.LineCount() - 1; i >= 0; --i) {
    const THtLineInfo& L = *Flow.GetLine(i);
    const bool Taken = Columns ? L.Y <= P.Y && P.Y <= L.Y + L.Height && P.X >= static_cast<float>(L.LeftOffset)
                               : P.Y >= L.Y;
    if (Taken) {
      Line = i;
      break;
    }
  }
  const THtLineInfo& L = *Flow.GetLine(Line);
  THtLineBlock* Best = nullptr;
  if (P.Y > L.Y + L.Height) {
    // Below the last line: the last visible run there at or left of the point.
    Best = Flow.LastBlock ? Flow.LastBlock->Last() : nullptr;
    while (Best && Best->Flags.Has(trfHidden)) Best = Best->PreviousVisible();
    if (!Best) return Result;
    for (THtLineBlock* Prev = Best->PreviousVisible(); Prev && Prev->SameLine(*Best) && P.X < Best->Left;
         Prev = Best->PreviousVisible())
      Best = Prev;
    return Best;
  }
  THtLineBlock* B = Flow.FirstBlock;
  while (B && B->Line < Line) B = B->NextBlock();
  if (!B) return Result;
  Best = B;
  float BestDistance = Distance(*B, P.X);
  for (B = B->NextBlock(); B && B->Line == Line && BestDistance > 0; B = B->NextBlock()) {
    const float D = Distance(*B, P.X);
    if (D < BestDistance) Best = B, BestDistance = D;
  }
  if (Best->IsLineElement()) return Best;
  if (Best->E && Best->E != this && Best->E->SelfFlow) return Best->E->GetNearestLineBlockAt(X, Y);
  return Best;
}

}  // namespace html
