// Text positions: where a character of a text element stands, which caret
// position or character lies nearest to a point, which line holds a point,
// and how character indexes map to the visible text and to the
// document-wide character count. The element base answers the run queries
// for a subtree.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "html/base/htStringParser.h"
#include "html/layout/htFlow.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

bool Hidden(const THtLineBlock& B) { return B.Flags.Has(trfHidden); }

// The last text element of the subtree (walking back from its last node), or nil.
const TTextElement* LastTextOf(const TElement& E)
{
  for (const TElement* N = static_cast<const TElement*>(const_cast<TElement&>(E).Last()); N;
       N = N->PreviousElement()) {
    if (const auto* T = dynamic_cast<const TTextElement*>(N)) return T;
    if (N == &E) break;
  }
  return nullptr;
}

TPointF TopLeft(const TRectF& R) { return {R.Left, R.Top}; }

}  // namespace

// ---- the element base ----

THtLineBlock* TElement::LastRun() const
{
  const TTextElement* T = LastTextOf(*this);
  return T && T != this ? T->LastRun() : FirstRun();
}

THtLineBlock* TElement::LastVisibleRun() const
{
  const TTextElement* T = LastTextOf(*this);
  return T && T != this ? T->LastVisibleRun() : FirstRun();
}

// ---- runs and characters ----

THtLineBlock* TTextElement::LastRun() const { return LineBlocks->Last(); }

THtLineBlock* TTextElement::LastVisibleRun() const
{
  int i = LineBlocks->Count() - 1;
  if (i < 0) return nullptr;
  while (i > 0 && Hidden(LineBlocks->GetBlock(i))) --i;
  return &LineBlocks->GetBlock(i);
}

int TTextElement::FirstChar() const { return LineBlocks->Empty() ? 0 : LineBlocks->First()->Start; }

int TTextElement::LastChar() const
{
  if (LineBlocks->Empty()) return 0;
  return std::min(LineBlocks->Last()->LastChar(), static_cast<int>(Content().size()));
}

int TTextElement::FirstVisibleChar() const
{
  for (int i = 0; i < LineBlocks->Count(); ++i)
    if (!Hidden(LineBlocks->GetBlock(i))) return LineBlocks->GetBlock(i).Start;
  return 0;
}

int TTextElement::LastVisibleChar() const
{
  const THtLineBlock* B = LastVisibleRun();
  return B ? B->LastChar() : 0;
}

THtLineBlock* TTextElement::CharBlock(int CharIndex) const
{
  const int i = CharBlockIndex(CharIndex);
  return i < 0 ? nullptr : &LineBlocks->GetBlock(i);
}

int TTextElement::CharBlockIndex(int n) const
{
  if (LineBlocks->Empty()) return -1;
  int i = 0;
  while (i + 1 < LineBlocks->Count() && LineBlocks->GetBlock(i + 1).Start <= n) ++i;
  while (i > 0 && Hidden(LineBlocks->GetBlock(i))) --i;
  return i;
}

int TTextElement::VisibleCharIndex(int ACharIndex) const
{
  if (LineBlocks->Empty()) return 0;
  int Sum = 0;
  for (int i = 0; i < LineBlocks->Count(); ++i) {
    const THtLineBlock& B = LineBlocks->GetBlock(i);
    if (Hidden(B)) continue;
    if (B.LastChar() >= ACharIndex) return std::max(0, ACharIndex + Sum - B.Start + 1);
    Sum += B.VisibleLength();
  }
  return Sum + 1;
}

int TTextElement::CharIndex(int AVisibleIndex) const
{
  if (LineBlocks->Empty()) return 0;
  for (int i = 0; i < LineBlocks->Count(); ++i) {
    const THtLineBlock& B = LineBlocks->GetBlock(i);
    if (Hidden(B)) continue;
    if (B.VisibleLength() >= AVisibleIndex) return AVisibleIndex + B.Start - 1;
    AVisibleIndex -= B.VisibleLength();
  }
  return static_cast<int>(Text.size()) + 1;
}

int TTextElement::CharIndexOfVisibleOffset(int Offset) const
{
  int Sum = 0;
  for (int i = 0; i < LineBlocks->Count(); ++i) {
    const THtLineBlock& B = LineBlocks->GetBlock(i);
    if (Sum + B.VisibleLength() >= Offset) return Offset + B.Start - Sum - 1;
    Sum += B.VisibleLength();
  }
  return LastVisibleChar() + 1;
}

int TTextElement::AbsoluteCharPosition(int ACharIndex) const
{
  int Pos = AbsoluteLinePosition();
  for (int i = 0; i < LineBlocks->Count(); ++i) {
    const THtLineBlock& B = LineBlocks->GetBlock(i);
    if (B.Start <= ACharIndex && ACharIndex <= B.LastChar()) return Pos + ACharIndex - B.Start;
    Pos += B.VisibleLength();
  }
  return Pos;
}

// ---- caret points ----

TPointF TTextElement::CharPoint(int ACharIndex, bool AfterPrevious) const
{
  if (LineBlocks->Empty() || Empty) return {GetRealLeft() + OuterRect.Left, GetRealTop() + OuterRect.Top};
  ACharIndex = std::clamp(ACharIndex, LineBlocks->First()->Start, static_cast<int>(Text.size()) + 1);
  // The runs of the caret's line are measured as one text, as painting joins them.
  int Index = -1, LineStart = -1, Offset = 1;
  String LineText;
  for (int i = 0; i < LineBlocks->Count() && LineBlocks->GetBlock(i).Start <= ACharIndex; ++i) {
    const THtLineBlock& B = LineBlocks->GetBlock(i);
    if (LineStart < 0 || B.Line != LineBlocks->GetBlock(LineStart).Line) {
      LineStart = i;
      LineText.clear();
    }
    Offset = static_cast<int>(LineText.size()) + 1;
    LineText += B.Text();
    Index = i;
  }
  if (Index < 0) return TopLeft(Moved(InnerRect(), GetRealLeft(), GetRealTop()));
  while (Index > 0 && Hidden(LineBlocks->GetBlock(Index))) --Index;
  const THtLineBlock& B = LineBlocks->GetBlock(Index);
  const bool RTL = B.Bidi == bdRTL;
  // The caret inside a run at its own measure, else at the run's end.
  const auto InRun = [&](const THtLineBlock& R) -> TPointF {
    const TRectF Real = R.RealRect();
    if (ACharIndex <= R.LastChar()) return {Real.Left + TextWidth(Text, R.Start, ACharIndex - R.Start), Real.Top};
    return {Real.Right, Real.Top};
  };
  if (Index > 0 && B.Start == ACharIndex && AfterPrevious && B.Count > 0)
    return InRun(LineBlocks->GetBlock(Index - 1));
  if (Style() && Style()->TextAlign() == thJustify) return InRun(B);
  if (ACharIndex <= B.LastChar()) {
    const THtLineBlock& First = LineBlocks->GetBlock(LineStart);
    const float W = TextWidth(LineText, 1, Offset + ACharIndex - B.Start - 1);
    const float X = RTL ? First.X() + First.XSize() - W : First.X() + W;
    return ClienttoDocument({X, First.Y()});
  }
  const TRectF Real = B.RealRect();
  return {RTL ? Real.Left : Real.Right, Real.Top};
}

int TTextElement::NearestSpace(float X, float Y, const THtLineBlock& LB) const
{
  if (Empty || LineBlocks->Empty()) return static_cast<int>(std::lround(GetRealLeft() + OuterRect.Left));
  const TElement* P = Parent();
  const bool Vertical = P && P->Flags.Has(efVertical);
  const float Pos = Vertical ? Y - GetRealTop() : X - GetRealLeft();
  const float Edge = Vertical ? LB.Top : LB.Left;
  const float M = Font ? Font->MinCharWidth : 0;
  const bool RTL = LB.Bidi == bdRTL;
  const int Start = LB.Start, End = LB.Start + LB.Count;
  if (Pos <= Edge + M / 2) return RTL ? End : Start;
  if (Pos >= Edge + LB.LogicalWidth - M / 3) return RTL ? Start : End;
  const float D = RTL ? Edge + LB.LogicalWidth - Pos : Pos - Edge;
  int Lo = Start, Hi = End;
  float W = 0;
  for (;;) {
    const int Mid = (Lo + Hi) / 2;
    W = TextWidth(Text, Start, Mid - Start);
    if (Hi - Lo < 2) break;
    if (D < W) Hi = Mid;
    else Lo = Mid;
  }
  int Result;
  if (D < W) {
    const float W1 = TextWidth(Text, Lo - 1, 1);
    Result = std::abs(W - W1 / 2 - D) <= std::abs(W - D) ? Lo - 1 : Lo;
  } else {
    const float W1 = TextWidth(Text, Lo, 1);
    Result = std::abs(W + W1 - D) <= std::abs(W - D) ? Lo + 1 : Lo;
  }
  // Never between the halves of a surrogate pair or before a combining mark.
  if (Result > 1 && static_cast<std::size_t>(Result - 1) <= Text.size()) {
    const char16_t Before = Text[static_cast<std::size_t>(Result - 2)];
    if ((Before >= 0xD800 && Before <= 0xDBFF) || IsArabicMark(Before)) ++Result;
  }
  return Result;
}

// ---- lines ----

TRectF TTextElement::Rects(int Line) const
{
  int i = 0;
  while (i < LineBlocks->Count() && LineBlocks->GetBlock(i).Line < Line + StartLine()) ++i;
  if (i == LineBlocks->Count()) return {};
  TRectF R = LineBlocks->GetBlock(i).R();
  for (int j = i + 1; j < LineBlocks->Count() && LineBlocks->GetBlock(j).Line == LineBlocks->GetBlock(i).Line; ++j)
    R.Right = LineBlocks->GetBlock(j).Left + LineBlocks->GetBlock(j).LogicalWidth;
  return R;
}

int TTextElement::LineAt(int X, int Y) const
{
  const TPointF P{static_cast<float>(X) - GetRealLeft(), static_cast<float>(Y) - GetRealTop()};
  // One pass over the runs, asking the lines in the order and with the
  // rectangles of Rects: line L has the rectangle of the first run whose line
  // is L or later, widened by the runs of that line which follow it.
  const int First = StartLine(), Last = EndLine();
  const int N = LineBlocks->Count();
  int Reached = First - 1;  // the lines up to here are asked
  for (int i = 0; i < N && Reached < Last;) {
    const int Line = LineBlocks->GetBlock(i).Line;
    TRectF R = LineBlocks->GetBlock(i).R();
    int j = i + 1;
    for (; j < N && LineBlocks->GetBlock(j).Line == Line; ++j)
      R.Right = LineBlocks->GetBlock(j).Left + LineBlocks->GetBlock(j).LogicalWidth;
    if (Line > Reached) {
      if (Holds(R, P)) return Reached + 1 - First;
      Reached = Line;
    }
    i = j;
  }
  return -1;
}

int TTextElement::CharAtPoint(int X, int Y) const
{
  const TPointF P{static_cast<float>(X) - GetRealLeft(), static_cast<float>(Y) - GetRealTop()};
  // The run under the point on the line that holds it: a line may hold
  // several runs of the element.
  const THtLineBlock* B = nullptr;
  for (int i = 0; i < LineBlocks->Count() && !B; ++i)
    if (Holds(LineBlocks->GetBlock(i).R(), P)) B = &LineBlocks->GetBlock(i);
  if (!B) B = LineBlocks->First();
  if (!B) return 0;
  const float DX = P.X - std::round(B->Left);
  // The fewest characters from the run's start as wide as DX, by halving (a
  // width only grows with more characters); one past the text when none is.
  int Lo = 1, Hi = static_cast<int>(Text.size()) - B->Start + 1;
  while (Lo < Hi) {
    const int Mid = Lo + (Hi - Lo) / 2;
    if (std::round(TextWidth(Text, B->Start, Mid)) >= DX) Hi = Mid;
    else Lo = Mid + 1;
  }
  return Lo + B->Start - 1;
}

bool TTextElement::ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside)
{
  (void)RL, (void)RT, (void)SelfOnly;
  if (Outside || !Style() || Style()->FDisplay == dsNone || !Flags.Has(efDrawn) || LineBlocks->Empty()) return false;
  const TPointF P{X, Y};
  for (int i = 0; i < LineBlocks->Count(); ++i)
    if (Holds(LineBlocks->GetBlock(i).RealRect(), P)) return true;
  return false;
}

// ---- neighbours ----

bool TTextElement::IsLineStart() const
{
  const TElement* E = PreviousElement();
  while (E && !(E->Visible() && (E->Style()->FDisplay != dsInline || E->IsText()))) E = E->PreviousElement();
  if (!E || E->ContainerElement() != ContainerElement() || E->Tag() == u"br") return true;
  return E->EndLine() < StartLine();
}

bool TTextElement::IsLineEnd() const
{
  const TElement* E = NextVisibleElement();
  if (!E || E->ContainerElement() != ContainerElement() || E->IsLineBreak()) return true;
  return EndLine() < E->StartLine();
}

TTextElement* TTextElement::NextTextElement() const
{
  for (TElement* E = NextElement(); E; E = E->NextElement())
    if (auto* T = dynamic_cast<TTextElement*>(E); T && T->Visible()) return T;
  return nullptr;
}

TTextElement* TTextElement::PreviousTextElement() const
{
  for (TElement* E = PreviousElement(); E; E = E->PreviousElement())
    if (auto* T = dynamic_cast<TTextElement*>(E); T && T->Visible()) return T;
  return nullptr;
}

bool TTextElement::IsNext(const TTextElement& TE) const
{
  for (const TElement* E = TE.NextElement(); E && E != this; E = E->NextElement()) {
    if (!E->Visible()) continue;
    if (E->Style()->FDisplay != dsInline) return false;
    if (E->IsText() && !E->LineBlocks->Empty()) return false;
  }
  return true;
}

}  // namespace html
