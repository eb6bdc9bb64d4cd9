// The flow object: creation, the resets before building and before laying
// out, and the queries on laid-out lines.
#include "html/layout/htFlow.h"

#include <algorithm>
#include <cmath>

#include "html/layout/htElement.h"
#include "html/layout/htLineBlock.h"

namespace html {

TFlow::TFlow(TElement& AContainer) : Lines(1), Owner(&AContainer) {}

TFlowPaging& TFlow::Paging()
{
  if (!FPaging) FPaging = std::make_unique<TFlowPaging>();
  return *FPaging;
}

int TFlow::OwnerLineHeightPx() const
{
  TMeasure M;
  Owner->Style()->LineHeight(M);
  if (M.Flags.Has(mfInitial)) return 0;
  if (M.FMUnit == muNone) return static_cast<int>(std::lrint(Owner->Style()->IntFontSize * M.FValue));
  return M.GetPxInt();
}

void TFlow::Reset()
{
  const TBaseElementStyle& S = *Owner->Style();
  TMeasure Indent = S.TextIndent();
  Indent.Parent = Owner->InnerWidth();
  TextIndent = Indent.GetAuto() ? 0 : Indent.GetPxInt();
  if (S.FDisplay == dsListItem && S.ListStylePosition() == lspInside && S.ListStyleType() != lstNone)
    TextIndent += 20;
  MinWidth = MaxContentWidth = RunMinWidth = LineMaxWidth = static_cast<float>(TextIndent);
  FloatsWidth = 0;
  FirstBlock = LastBlock = nullptr;
  ContentWidth = TextIndent;
  ContentRect = TRectF{};
}

void TFlow::Rearm()
{
  while (LastBlock && LastBlock->Flags.Has(trfHidden)) {
    THtLineBlock* Prev = LastBlock->PreviousBlock();
    if (!Prev) {
      FirstBlock = nullptr;
    } else {
      Prev->SetNextBlock(nullptr);
    }
    LastBlock = Prev;
  }
  FirstNonPrintedBlock = FirstBlock;
  FPaging.reset();
  Line = 0;
  Lines.assign(1, THtLineInfo{});
  THtLineInfo& First = Lines.front();
  First.Height = static_cast<float>(OwnerLineHeightPx());
  CurrentX = static_cast<float>(TextIndent);
  const float Y = std::max(First.Height, 1.0f);
  First.LeftOffset = static_cast<int>(std::lrint(Owner->GetLeft(0, Y) + TextIndent));
  First.RightOffset = static_cast<int>(std::lrint(Owner->GetRight(0, Y)));
  UsedHeight = 0;
  StartY = 0;
  CurrentY = Owner->VDelta;
  // Spaces that hung past a line end in the previous pass take room again.
  for (THtLineBlock* R = FirstBlock; R; R = R->NextBlock())
    if (R->Flags.Has(trfSpace) && R->LogicalWidth < 0) R->LogicalWidth = -R->LogicalWidth;
}

bool TFlow::Processed(const THtLineBlock& R) const
{
  return R.Flags.Has(trfProcessed) && R.ProcessedPass == Pass;
}

void TFlow::MarkProcessed(THtLineBlock& R)
{
  R.Flags.Include(trfProcessed);
  R.ProcessedPass = Pass;
}

TElement* TFlow::GetLineElement(int ALine, float x) const
{
  if (!Owner) return nullptr;
  TElement* Best = nullptr;
  float BestDistance = 10000;
  for (int i = 0; i < Owner->Count() && BestDistance > 0; ++i) {
    auto* Child = static_cast<TElement*>(Owner->GetNode(i));
    const TElementPosition P = Child->Style() ? Child->Style()->FPosition : epStatic;
    if (IsOutOfFlowPosition(P) || !Child->Visible()) continue;
    if (ALine < Child->StartLine() || ALine > Child->EndLine()) continue;
    const TRectF R = Child->Rects(ALine - Child->StartLine());
    const float Distance = x < R.Left ? R.Left - x : (x > R.Right ? x - R.Right : 0);
    if (Distance < BestDistance) {
      BestDistance = Distance;
      Best = Child;
    }
  }
  return Best;
}

void TFlow::ShiftLine(int Index, float DX, float DY)
{
  for (THtLineBlock* R = GetLine(Index)->FirstBox; R && R->Line == Index; R = R->NextBlock()) {
    R->Left += DX;
    R->Top += DY;
    if (!R->IsText() && !R->Flags.Has(trfInlineStart) && !R->Flags.Has(trfInlineEnd)) R->E->OffsetRects(DX, DY);
  }
}

void TFlow::NextLine()
{
  const PHtLineInfo Prev = CurrentLine();
  CurrentY += Prev->Height + Prev->BottomMargin;
  UsedHeight = std::max(UsedHeight, CurrentY);
  const THAlign Align = Prev->Align;
  ++Line;
  if (static_cast<int>(Lines.size()) <= Line) Lines.emplace_back();
  PHtLineInfo Next = CurrentLine();
  Next->Y = CurrentY;
  Next->Align = Align;
  Next->Height = static_cast<float>(OwnerLineHeightPx());
  CurrentX = 0;
}

}  // namespace html
