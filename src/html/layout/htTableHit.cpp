// Hit testing of tables and rows: the gaps between cells belong to the
// table, never to a row; and the nearest line block under a point is looked
// for in the row at the point's height.
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

// A cell painted in the last pass, not being dragged, whose border box holds
// the point (document coordinates).
bool CellHit(const TElement& Cell, float X, float Y)
{
  if (!Cell.Style() || Cell.Style()->FDisplay == dsNone) return false;
  if (!Cell.Hittable()) return false;
  return Holds(Moved(Cell.BorderRect(), Cell.GetRealLeft(), Cell.GetRealTop()), {X, Y});
}

}  // namespace

TRectF TTableRow::SpanRect() const
{
  TRectF R = BorderRect();
  if (Table && MaxRowSpan() > 1) {
    const int Last = std::min(Row + MaxRowSpan() - 1, Table->RowCount - 1);
    R.Bottom = std::max(R.Bottom, Table->Row(Last)->BorderRect().Bottom);
  }
  return R;
}

bool TTableRow::ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside)
{
  (void)Outside;
  if (SizeTracking()) return true;
  if (!Style() || Style()->FDisplay == dsNone || SelfOnly) return false;
  if (!Holds(Moved(SpanRect(), RL, RT), {X, Y})) return false;
  for (int i = 0; i < Count(); ++i)
    if (const TElement& Child = *ChildAt(i); !Child.IsText() && CellHit(Child, X, Y)) return true;
  return false;
}

bool TTableElement::ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside)
{
  (void)Outside;
  const TBaseElementStyle* S = Style();
  if (!S || S->FDisplay == dsNone) return false;
  if (SelfOnly && S->FPosition != epAbsolute && S->FPosition != epFixed && S->FPosition != epRunning) return false;
  return Holds(Moved(BorderRect(), RL, RT), {X, Y});
}

THtLineBlock* TTableElement::GetNearestLineBlockAt(float X, float Y)
{
  const float RowY = Y - GetRealTop() - OuterRect.Top - TopDelta();
  for (int k = 0; k < RowCount; ++k) {
    const TTableRow& R = *Row(k);
    if (R.OuterRect.Top > RowY || RowY > R.OuterRect.Bottom) continue;
    THtLineBlock* Cell = R.NearestCellBlock(X);
    // Into the cell's own text, as the general search goes into a block.
    return Cell && Cell->E && Cell->E->SelfFlow ? Cell->E->GetNearestLineBlockAt(X, Y) : Cell;
  }
  return nullptr;
}

THtLineBlock* TTableRow::NearestCellBlock(float X) const
{
  if (!SelfFlow) return nullptr;
  const float RowX = X - GetRealLeft() - OuterRect.Left - LeftDelta();
  THtLineBlock* Best = nullptr;
  float BestDistance = 0;
  for (THtLineBlock* B = SelfFlow->FirstBlock; B; B = B->NextBlock()) {
    if (B->Flags.Has(trfHidden) || B->IsText()) continue;
    // The cell's box: the row places its cells by their boxes.
    const TRectF Box = B->E->BorderRect();
    const float Left = Box.Left, Right = Box.Right;
    const float Distance = RowX < Left ? Left - RowX : (RowX > Right ? RowX - Right : 0);
    if (!Best || Distance < BestDistance) Best = B, BestDistance = Distance;
  }
  return Best;
}

}  // namespace html
