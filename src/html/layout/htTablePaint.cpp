// Table painting: the table's own box below its caption, the row and cell
// backgrounds before any row's content, the rows, the borders of row groups
// and the designer's insertion marks; page by page also the continuations of
// cells that span rows from an earlier page, with the page positions moved on.
#include <algorithm>

#include "html/canvas/htCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

bool Clips(TElementOverflow O) { return O == eoHidden || O == eoScroll || O == eoAuto; }

bool TableDisplay(const TElement& E)
{
  const TDisplayStyle D = E.Style()->FDisplay;
  return D == dsTable || D == dsInlineTable;
}

bool Displayed(const TElement& E) { return E.Style() && E.Style()->FDisplay != dsNone; }

float BorderBoxHeight(const TElement& E) { return E.CalcHeight() - E.MarginTop - E.MarginBottom; }

// Moves the table's box down by its caption's height while the own shadow,
// background and border are painted, so that they start below the caption.
class TBelowCaption {
public:
  explicit TBelowCaption(TTableElement& ATable) : FTable(ATable), FTop(ATable.OuterRect.Top)
  {
    if (FTable.Caption && Displayed(*FTable.Caption)) {
      FTable.OuterRect.Top += BorderBoxHeight(*FTable.Caption);
      FTable.CalcRects();
    }
  }
  ~TBelowCaption()
  {
    if (FTable.OuterRect.Top == FTop) return;
    FTable.OuterRect.Top = FTop;
    FTable.CalcRects();
  }
  TBelowCaption(const TBelowCaption&) = delete;
  TBelowCaption& operator=(const TBelowCaption&) = delete;

private:
  TTableElement& FTable;
  const float FTop;
};

// Paints the border of a row group over the rectangle of its rows. The
// group's box is set to that rectangle for the border and put back after.
void DrawGroupBorder(TElement& Group, const THtDrawInfo& DI)
{
  const auto [First, Last] = GroupRows(Group);
  if (!First) return;
  const TRectF Saved = Group.OuterRect;
  Group.OuterRect = TRectF{First->OuterRect.Left - Group.MarginLeft, First->OuterRect.Top - Group.MarginTop,
                           First->OuterRect.Right + Group.MarginRight, Last->OuterRect.Bottom + Group.MarginBottom};
  Group.CalcRects();
  Group.DrawBorder(DI);
  Group.OuterRect = Saved;
  Group.CalcRects();
}

bool GroupHasBorder(const TElement& Group) { return Displayed(Group) && Group.Style()->BorderPresent(); }

}  // namespace

// ---------------------------------------------------------------- rows

bool TTableRow::InViewAt(float X, float Y) const { return RectInView(Moved(SpanRect(), X, Y)); }

// ---------------------------------------------------------------- the table

void TTableElement::Draw(TFlow* Flow, THtDrawInfo DI)
{
  // The groups are painted through their rows.
  for (TElement* Group : {THead, TFoot})
    if (Group) Group->Flags.Include(efDrawn);
  for (TElement* Group : TBodies) Group->Flags.Include(efDrawn);
  TElement::Draw(Flow, DI);
}

void TTableElement::DrawBlock(TFlow* Flow, const THtDrawInfo& DI) { DrawTable(Flow, DI); }

void TTableElement::DrawInline(TFlow* Flow, const THtDrawInfo& DI) { DrawTable(Flow, DI); }

void TTableElement::FillBackground(const THtDrawInfo& DI)
{
  TElement::FillBackground(DI);
  if (TableDisplay(*this) || RowCount == 0) return;
  THtDrawInfo Inner = DI;
  OffsetToClient(Inner.CX, Inner.CY, Inner.ACX, Inner.ACY);
  FillRowBackgrounds(0, RowCount - 1, Inner);
}

void TTableElement::FillRowBackgrounds(int First, int Last, const THtDrawInfo& DI)
{
  First = std::max(First, 0);
  Last = std::min(Last, RowCount - 1);
  const bool Paged = Document->Paged;
  // Where cells touch, a row's background runs across the row once.
  if (HCellSpacing == 0)
    for (int k = First; k <= Last; ++k)
      if (TTableRow& R = *Row(k); R.Flags.Has(efHasBackground) && Displayed(R)) {
        THtDrawInfo RowDI = DI;
        R.AdjustDrawInfo(RowDI);
        R.FillBackground(RowDI);
      }
  for (int k = First; k <= Last; ++k) {
    TTableRow& R = *Row(k);
    if (!Displayed(R) || R.Count() == 0 || (!Paged && !R.InViewAt(DI.CX, DI.CY))) continue;
    THtDrawInfo CellsDI = DI;
    R.AdjustDrawInfo(CellsDI);
    R.OffsetToClient(CellsDI.CX, CellsDI.CY, CellsDI.ACX, CellsDI.ACY);
    for (int i = 0; i < R.Count(); ++i)
      if (TElement& Cell = *R.ChildAt(i); !Cell.IsText() && Cell.Style()->FDisplay == dsTableCell) {
        THtDrawInfo CellDI = CellsDI;
        Cell.AdjustDrawInfo(CellDI);
        Cell.FillBackground(CellDI);
      }
  }
}

void TTableElement::DrawOwnBox(const THtDrawInfo& DI, bool Border)
{
  TBelowCaption Shift(*this);
  const TBaseElementStyle& S = *Style();
  if (S.HasProp(cspBoxShadow) && !S.NoShadow()) {
    TElementShadow Shadow;
    S.BoxShadow(Shadow);
    DrawBoxShadow(DI, Shadow);
  }
  FillBackground(DI);
  if (Border) DrawBorder(DI);
}

void TTableElement::DrawRows(int First, int Last, const THtDrawInfo& DI, bool InViewOnly)
{
  for (int k = std::max(First, 0); k <= Last && k < RowCount; ++k)
    if (TTableRow& R = *Row(k); !InViewOnly || R.InViewAt(DI.CX, DI.CY)) R.Draw(SelfFlow.get(), DI);
}

void TTableElement::DrawLayer(std::int32_t Z, THtDrawInfo DI)
{
  DI.ZIndex = Z;
  const bool OwnLayer = Style()->ZIndex == Z;
  if (Caption && Displayed(*Caption)) Caption->Draw(SelfFlow.get(), DI);
  const int Headers = HeaderCount();
  if (Headers > 0) {
    if (OwnLayer && TableDisplay(*this)) FillRowBackgrounds(0, Headers - 1, DI);
    DrawRows(0, Headers - 1, DI, true);
  }
  if (Body.empty()) return;
  if (OwnLayer && TableDisplay(*this)) FillRowBackgrounds(Headers, RowCount - 1, DI);
  for (TElement* Group : TBodies) {
    Group->Style()->CalculatedOpacity = Style()->CalculatedOpacity;
    if (Group->Style()->ZIndex == Z && GroupHasBorder(*Group)) DrawGroupBorder(*Group, DI);
  }
  DrawRows(Headers, RowCount - 1, DI, true);
}

void TTableElement::DrawTable(TFlow* Flow, const THtDrawInfo& DI)
{
  (void)Flow;
  if (!Prepared) return;
  const TBaseElementStyle& S = *Style();
  const bool OwnLayer = S.ZIndex == DI.ZIndex;
  if (Flags.Has(efStackingContext) && !OwnLayer) return;
  const TRectF Border = BorderRect();
  if (!Document->Paged && !TableDisplay(*this) && (Clips(S.OverflowY()) || Clips(S.OverflowX())) &&
      Border.Bottom - Border.Top == 0)
    return;
  THtDrawInfo Inner = DI;
  OffsetToClient(Inner.CX, Inner.CY, Inner.ACX, Inner.ACY);
  if (Document->Paged) {
    DrawPaged(DI, Inner);
    return;
  }
  if (OwnLayer) DrawOwnBox(DI, false);
  if (Count() > 0) {
    if (Flags.Has(efStackingContext))
      for (const std::int32_t Z : ZIndexes) DrawLayer(Z, Inner);
    else
      DrawLayer(Inner.ZIndex, Inner);
  }
  if (OwnLayer && Flags.Has(efHasBorder)) {
    TBelowCaption Shift(*this);
    DrawBorder(DI);
  }
  if (OwnLayer) DrawMarks(Inner);
}

bool TTableElement::PageHoldsRows() const
{
  const bool BodyRows = LastRowtoPrint >= std::max(FirstRowtoPrint, 0);
  const bool HeaderRows = HeaderCount() > 0 && LastHeadertoPrint >= FirstHeadertoPrint;
  return BodyRows || HeaderRows;
}

void TTableElement::DrawPaged(const THtDrawInfo& DI, const THtDrawInfo& Inner)
{
  const int Headers = HeaderCount();
  if ((!HeaderFit && !Body.empty()) || !PageHoldsRows()) return;
  const bool OwnLayer = Style()->ZIndex == DI.ZIndex;
  if (OwnLayer) DrawOwnBox(DI, true);
  if (Count() == 0) return;
  FirstRowtoPrint = std::max(FirstRowtoPrint, 0);
  // The caption goes with the first page of the first row.
  if (FirstRowtoPrint < 1 && SplitShown <= 0 && Caption && Displayed(*Caption)) Caption->Draw(SelfFlow.get(), Inner);
  if ((HeaderRepeat && Headers > 0) || !HeaderFit) {
    if (OwnLayer) FillRowBackgrounds(FirstHeadertoPrint, Headers - 1, Inner);
    DrawRows(FirstHeadertoPrint, std::min(LastHeadertoPrint, Headers - 1), Inner, false);
    AdvanceHeaderPositions();
  }
  const int FirstRow = FirstRowtoPrint + Headers, LastRow = LastRowtoPrint + Headers;
  if (LastRowtoPrint >= FirstRowtoPrint && FirstRow < RowCount) {
    // A row split between pages shows only its part on this page: the
    // page's rows clip their cells, which keep their whole height.
    TSavedState Clipped(*Document->Surface);
    const int Split = SplitRowIndex();
    if (Split >= FirstRow && Split <= LastRow) {
      constexpr float kWide = 1e7f;
      Clipped.Save();
      Document->Surface->IntersectClip(TRectF{-kWide, Inner.CY + Row(FirstRow)->OuterRect.Top, kWide,
                                              Inner.CY + Row(std::min(LastRow, RowCount - 1))->OuterRect.Bottom});
    }
    if (OwnLayer) DrawSpanContinuations(Inner);
    if (OwnLayer) FillRowBackgrounds(FirstRow, LastRow, Inner);
    DrawRows(FirstRow, LastRow, Inner, false);
    const TTableRow& PageFirst = *Row(FirstRow);
    const TTableRow& PageLast = *Row(std::min(LastRow, RowCount - 1));
    for (TElement* Group : TBodies) {
      if (!GroupHasBorder(*Group)) continue;
      const auto [GFirst, GLast] = GroupRows(*Group);
      const auto* F = dynamic_cast<TTableRow*>(GFirst);
      const auto* L = dynamic_cast<TTableRow*>(GLast);
      if (F && L && F->Row <= PageLast.Row && L->Row >= PageFirst.Row) DrawGroupBorder(*Group, Inner);
    }
  }
  AdvanceBodyPositions();
}

void TTableElement::DrawSpanContinuations(const THtDrawInfo& DI)
{
  const int Headers = HeaderCount();
  const int FirstRow = FirstRowtoPrint + Headers;
  if (FirstRowtoPrint < 1 || FirstRow >= RowCount) return;
  const int LastRow = std::min(LastRowtoPrint + Headers, RowCount - 1);
  TTableRow& PageFirst = *Row(FirstRow);
  // The columns of the page's first row that none of its own cells covers.
  std::vector<bool> Open(ColCount, true);
  int Left = ColCount;
  for (int i = 0; i < PageFirst.Count(); ++i)
    if (const TTableCell* Cell = LaidOutCell(PageFirst.ChildAt(i)))
      for (int c = Cell->Col; c < Cell->Col + Cell->ColSpan && c < ColCount; ++c)
        if (Open[c]) Open[c] = false, --Left;
  // One walk up the rows above finds, for every open column, the nearest
  // cell covering it; each row is looked at once.
  for (int k = FirstRow - 1; k >= Headers && Left > 0; --k) {
    TTableRow& Above = *Row(k);
    for (int i = 0; i < Above.Count(); ++i) {
      TTableCell* Cell = LaidOutCell(Above.ChildAt(i));
      if (!Cell) continue;
      bool Covers = false;
      for (int c = Cell->Col; c < Cell->Col + Cell->ColSpan && c < ColCount; ++c)
        if (Open[c]) Open[c] = false, --Left, Covers = true;
      if (Covers && Cell->RowSpan() >= 2 && k + Cell->RowSpan() > FirstRow)
        DrawSpanContinuation(Above, *Cell, std::min(k + Cell->RowSpan() - 1, LastRow), DI);
    }
  }
}

void TTableElement::DrawSpanContinuation(TTableRow& Above, TTableCell& Cell, int LastRow, const THtDrawInfo& DI)
{
  const TTableRow& PageFirst = *Row(FirstRowtoPrint + HeaderCount());
  const TRectF RowSaved = Above.OuterRect, CellSaved = Cell.OuterRect;
  // The row moves to the top of the page's first row; the cell reaches down
  // to the last row it spans on this page.
  Above.OffsetRects(0, PageFirst.OuterRect.Top - Above.OuterRect.Top);
  Above.CalcRects();
  Cell.OuterRect.Bottom = Cell.OuterRect.Top + Row(LastRow)->OuterRect.Bottom - PageFirst.OuterRect.Top;
  Cell.CalcRects();
  THtDrawInfo CellDI = DI;
  Above.AdjustDrawInfo(CellDI);
  Above.OffsetToClient(CellDI.CX, CellDI.CY, CellDI.ACX, CellDI.ACY);
  Cell.AdjustDrawInfo(CellDI);
  Cell.FillBackground(CellDI);
  Cell.DrawBorder(CellDI);
  Above.OuterRect = RowSaved;
  Above.CalcRects();
  Cell.OuterRect = CellSaved;
  Cell.CalcRects();
}

void TTableElement::DrawMarks(const THtDrawInfo& DI)
{
  if (AddRowMark < 0 && AddColMark < 0) return;
  const TRectF Border = BorderRect();
  float X = 0, Y = 0;
  bool RowMark = false;
  if (AddRowMark >= 0 && RowCount > 0 && AddColMark < 0) {
    const bool After = AddRowMark >= RowCount;
    const TTableRow& R = *Row(After ? RowCount - 1 : AddRowMark);
    X = DI.CX + R.OuterRect.Left;
    Y = DI.CY + (After ? R.OuterRect.Bottom : R.OuterRect.Top);
    RowMark = true;
  } else if (AddColMark >= 0 && Columns) {
    X = DI.CX + Columns->ColLeft(std::min<int>(AddColMark, ColCount), 1) + InnerDeltaX();
    Y = DI.CY - 8;
  } else {
    return;
  }
  THtCanvas& Surface = *Document->Surface;
  const std::uint32_t Color = Document->DesignerSelectionColor;
  Surface.FillEllipse(Surface.GetBrush(Color), X - 8, Y - 8, 16, 16);
  THtPen& Edge = Surface.GetPen(Color, 1);
  if (RowMark)
    Surface.DrawRectangle(Edge, X, Y - 1, Border.Right - Border.Left, 3);
  else
    Surface.DrawRectangle(Edge, X - 1, Y + 8, 3, Border.Bottom - Border.Top);
  THtPen& Plus = Surface.GetPen(0xFFFFFFFF, 3);
  Surface.DrawLine(Plus, X - 5, Y, X + 5, Y);
  Surface.DrawLine(Plus, X, Y - 5, X, Y + 5);
}

}  // namespace html
