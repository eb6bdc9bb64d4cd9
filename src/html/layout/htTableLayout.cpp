// Vertical layout of a table: the caption, the rows with their cells at the
// widths their columns give, row spans, collapsed borders and a definite
// table height; in paged output also which header and body rows go on the
// current page, when a row splits, when it moves on and when the whole
// table does.
#include <algorithm>
#include <cmath>

#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

bool Displayed(const TElement& E) { return E.Style() && E.Style()->FDisplay != dsNone; }

// The cell's rows, 1 for anything that is no cell shown as one.
int RowSpanOf(const TElement& E)
{
  const auto* Cell = dynamic_cast<const TTableCell*>(&E);
  return Cell && Cell->Style()->FDisplay == dsTableCell ? Cell->RowSpan() : 1;
}

// Moves E to (X, Y) of its frame, keeping its size.
void MoveTo(TElement& E, float X, float Y)
{
  E.OffsetRects(X - E.OuterRect.Left, Y - E.OuterRect.Top);
  E.CalcRects();
}

float BorderBoxHeight(const TElement& E) { return E.CalcHeight() - E.MarginTop - E.MarginBottom; }

void SetHeight(TElement& E, float Height)
{
  E.OuterRect.Bottom = E.OuterRect.Top + Height;
  E.CalcRects();
}

// Cuts the row's bottom at Limit (in the table's content box).
void CutAt(TElement& R, float Limit)
{
  SetHeight(R, std::min(BorderBoxHeight(R), Limit - R.OuterRect.Top));
}

bool AvoidsBreakInside(const TElement& E)
{
  return E.Style()->PageBreakInside() == pbAvoid && !E.FIgnorePageBreakInside;
}

// Clears the completely-drawn mark on the element and its ancestors: some of
// the element's content waits for the next page.
void MarkIncomplete(TElement& E)
{
  E.Document->LoseCompleteness(E, true, false);
}

// The table and its rows place their boxes themselves: on a page their flow
// paints all of it, the page's rows being chosen by the table.
void PrintWholeFlow(TFlow& F)
{
  F.FirstBlocktoPrint = F.FirstBlock;
  F.LastBlocktoPrint = nullptr;
}

// The tops and bottoms of the lines of Box's flow, Top being the y of its
// content box; the lines of blocks in it are taken instead of the block, and
// the lines of a table's cells instead of the table, down to kMaxCutDepth
// levels.
constexpr int kMaxCutDepth = 8;
using TLineSpans = std::vector<std::pair<float, float>>;
void CollectLines(const TElement& Box, float Top, int Depth, TLineSpans& Lines);

// The lines of the cells of row R, whose box starts at Top.
void CollectRowLines(const TTableRow& R, float Top, int Depth, TLineSpans& Lines)
{
  for (int i = 0; i < R.Count(); ++i)
    if (const TTableCell* Cell = LaidOutCell(R.ChildAt(i)))
      CollectLines(*Cell, Top + Cell->InnerRect().Top + Cell->VDelta, Depth, Lines);
}

void CollectLines(const TElement& Box, float Top, int Depth, TLineSpans& Lines)
{
  if (const auto* Table = dynamic_cast<const TTableElement*>(&Box)) {
    for (int k = 0; k < Table->RowCount; ++k)
      if (const TTableRow* R = Table->Row(k)) CollectRowLines(*R, Top + R->OuterRect.Top, Depth + 1, Lines);
    return;
  }
  const TFlow* F = Box.SelfFlow.get();
  if (!F) return;
  for (const THtLineInfo& L : F->Lines) {
    const TElement* Block = L.IsBlock && L.FirstBox ? L.FirstBox->E : nullptr;
    if (Block && Block->SelfFlow && !Block->IsReplacedElement() && Depth < kMaxCutDepth)
      CollectLines(*Block, Top + Block->InnerRect().Top, Depth + 1, Lines);
    else if (L.Height > 0)
      Lines.emplace_back(Top + L.Y, Top + L.Y + L.Height);
  }
}

// Where a row whose first Shown px earlier pages showed is cut when the page
// ends Cut px below its top: at the top of the highest line of its cells
// that Cut would cross, so that no line is cut in two. A line that starts at
// or above Shown is taller than the room and is cut where the page ends.
float CutBetweenLines(TTableRow& R, float Shown, float Cut)
{
  TLineSpans Lines;
  CollectRowLines(R, 0, 0, Lines);
  // Each step moves the cut up to a line top, so the steps end.
  for (bool Moved = true; Moved;) {
    Moved = false;
    for (const auto& [Top, Bottom] : Lines)
      if (Top > Shown && Top < Cut && Bottom > Cut) {
        Cut = Top;
        Moved = true;
      }
  }
  return Cut;
}

// Paints only the lines of Box's flow (its content top at Top) that lie
// between 0 and Bottom, with the lines of blocks and table cells crossing
// either edge chosen the same way: the lines of a split row that other pages
// show are left out, not only clipped away, so that their text is not on
// this page.
void PaintLinesWithin(TElement& Box, float Top, float Bottom, int Depth);

// The same for each cell of row R, whose box starts at Top.
void PaintRowLinesWithin(TTableRow& R, float Top, float Bottom, int Depth)
{
  for (int i = 0; i < R.Count(); ++i)
    if (TTableCell* Cell = LaidOutCell(R.ChildAt(i)))
      PaintLinesWithin(*Cell, Top + Cell->InnerRect().Top + Cell->VDelta, Bottom, Depth);
}

void PaintLinesWithin(TElement& Box, float Top, float Bottom, int Depth)
{
  if (auto* Table = dynamic_cast<TTableElement*>(&Box)) {
    for (int k = 0; k < Table->RowCount; ++k)
      if (TTableRow* R = Table->Row(k)) PaintRowLinesWithin(*R, Top + R->OuterRect.Top, Bottom, Depth + 1);
    return;
  }
  TFlow* F = Box.SelfFlow.get();
  if (!F) return;
  THtLineBlock* First = nullptr;
  THtLineBlock* End = nullptr;
  for (const THtLineInfo& L : F->Lines) {
    if (!L.FirstBox) continue;
    const float LineTop = Top + L.Y, LineBottom = LineTop + L.Height;
    if (LineBottom <= 0.5f) continue;
    if (LineTop >= Bottom - 0.5f) {
      End = L.FirstBox;
      break;
    }
    if (!First) First = L.FirstBox;
    TElement* Block = L.IsBlock ? L.FirstBox->E : nullptr;
    if (Block && Block->SelfFlow && !Block->IsReplacedElement() && Depth < kMaxCutDepth &&
        (LineTop < 0 || LineBottom > Bottom))
      PaintLinesWithin(*Block, Top + Block->InnerRect().Top, Bottom, Depth + 1);
  }
  F->FirstBlocktoPrint = First ? First : End;
  F->LastBlocktoPrint = End;
}

bool StartsOnThisPage(const TElement& E)
{
  return !(E.Document && E.Document->Paged && E.StartPage >= 0 && E.StartPage < E.Document->Page);
}

}  // namespace

// ---------------------------------------------------------------- rows

bool TTableRow::CalcLayout()
{
  SpanHeights.clear();
  const TBaseElementStyle& S = *Style();
  if (S.FDisplay == dsNone) {
    FInnerHeight = 0;
    return true;
  }
  if (!Table) return TElement::CalcLayout();
  TTableElement& T = *Table;
  const TMeasure H = S.Height();
  ContentHeight = H.GetAuto() ? 0 : H.GetPx();
  MaxTopBorder = MaxBottomBorder = 0;
  HeightIsRelative = H.Relative();
  DefiniteHeight = !H.GetAuto() && !RelativeHeight();
  const bool TableBorders = T.Collapse && T.Style()->GeneralProps.Has(cgBorder);
  const float TR = TableBorders ? T.BorderRight : 0;
  const float TT = TableBorders && Row == 0 ? T.BorderTop : 0;
  const TTableColumns* Cols = T.Columns.get();

  bool Result = true;
  bool FirstCell = true;
  for (int i = 0; i < Count(); ++i) {
    TTableCell* Cell = LaidOutCell(ChildAt(i));
    if (!Cell) continue;
    const bool HasBorders = Cell->Style()->GeneralProps.Has(cgBorder);
    const float BL = HasBorders ? Cell->BorderLeft : 0;
    const float BR = HasBorders ? Cell->BorderRight : 0;
    const float TL = FirstCell && T.Collapse ? T.BorderLeft : 0;
    if (FirstCell) Result = false;
    FirstCell = false;
    float Left = Cols ? Cols->ColLeft(Cell->Col, Cell->ColSpan) : 0;
    float Right = Left + (Cols ? Cols->SpanPixels(Cell->Col, Cell->ColSpan) : 0);
    float Top = 0;
    if (T.Collapse) {
      Left -= (BL + TL) / 2;
      Right += Cell->Col + Cell->ColSpan < T.ColCount ? BR / 2 : std::min(TR, BR);
      Top = -(Cell->BorderTop + TT) / 2;
    }
    MaxTopBorder = std::max(MaxTopBorder, Cell->BorderTop);
    Cell->FInnerWidth = Right - Left - Cell->InnerDeltaX() - BL - BR;
    Cell->SizeFlags.Include(sfDefiniteWidth);
    Cell->FInnerHeight = 0;
    Cell->OuterRect = TRectF{Left, Top, Right, Top + Cell->InnerDeltaY() + Cell->OuterDeltaY()};
    if (Cell->CalcLayout()) Result = true;
    const float Borders = T.Collapse ? (Cell->BorderTop + Cell->BorderBottom) / 2 : Cell->BorderTop + Cell->BorderBottom;
    const float h = Cell->InnerDeltaY() + Cell->FInnerHeight + Borders;
    const int Span = Cell->RowSpan();
    if (Span == 1) {
      ContentHeight = std::max(ContentHeight, h);
      MaxBottomBorder = std::max(MaxBottomBorder, Cell->BorderBottom);
      if (Cell->SizeFlags.Has(sfDefiniteHeight)) {
        DefiniteHeight = true;
        HeightIsRelative = !Cell->SizeFlags.Has(sfFixedHeight);
      }
    } else {
      SetSpanHeight(Span, std::max(GetSpanHeight(Span), h));
    }
    // White space between cells takes no room.
    if (Cell->LineBlocks && !Cell->LineBlocks->Empty())
      for (THtLineBlock* R = Cell->LineBlocks->GetBlock(0).NextBlock(); R && R->Flags.Has(trfSpace); R = R->NextBlock())
        R->Flags.Include(trfHidden);
  }

  FInnerHeight = H.GetAuto() ? ContentHeight : std::max(H.GetPx(), ContentHeight);
  FInnerHeight = std::max(std::min(FInnerHeight, std::max(ContentHeight, MaxHeight())), MinHeight());
  FInnerHeight = std::max(FInnerHeight, static_cast<float>(GetUserHeight()));
  FInnerWidth = T.FInnerWidth;
  OuterRect.Right = OuterRect.Left + FInnerWidth + InnerDeltaX() + OuterDeltaX();
  OuterRect.Bottom = OuterRect.Top + FInnerHeight + InnerDeltaY() + OuterDeltaY();
  CalcRects();
  if (SelfFlow) PrintWholeFlow(*SelfFlow);
  return Result;
}

void TTableRow::UpdateHeight(float NewHeight)
{
  SetHeight(*this, NewHeight);
  if (!SelfFlow || !Table) return;
  const TTableElement& T = *Table;
  const bool TableBorders = T.Collapse && T.Style()->GeneralProps.Has(cgBorder);
  const float TB = TableBorders ? T.BorderBottom : 0;
  const float TT = TableBorders && Row == 0 ? T.BorderTop + MaxTopBorder : 0;
  const bool Paged = Document && Document->Paged;
  float Tallest = BorderBoxHeight(*this);
  for (int i = 0; i < Count(); ++i) {
    TElement& E = *ChildAt(i);
    if (E.IsText() || !Displayed(E) || !E.LineBlocks || E.LineBlocks->Empty()) continue;
    int n = RowSpanOf(E);
    if (Paged) n = std::max(1, std::min(n, T.LastRowtoPrint - Row + 1));
    E.OuterRect.Bottom = T.RowsHeight(Row, n);
    if (T.Collapse) {
      E.OuterRect.Top = -(E.BorderTop + TT) / 2;
      if (Row + n >= T.RowCount)
        E.OuterRect.Bottom += (E.BorderBottom + TB) / 2;
      else if (Paged && Row == T.LastRowtoPrint)
        E.OuterRect.Bottom += std::min(TB, E.BorderBottom) / 2;
      else
        E.OuterRect.Bottom += E.BorderBottom / 2;
    } else {
      E.OuterRect.Top = 0;
    }
    if (Paged && Row == T.SplitRowIndex()) {
      E.OuterRect.Top -= T.SplitShown;
      E.OuterRect.Bottom += T.SplitHeight - BorderBoxHeight(*this) - T.SplitShown;
    }
    E.UpdateVAlign();
    const TRectF Box{0, 0, E.BorderRect().Right - E.BorderRect().Left, BorderBoxHeight(E)};
    if (E.SelfFlow) E.SelfFlow->UpdateContentRect(Box);
    if (n > 1) Tallest = std::max(Tallest, E.OuterRect.Bottom);
  }
  SelfFlow->ContentRect = TRectF{0, 0, OuterRect.Right - OuterRect.Left, Tallest};
}

// ---------------------------------------------------------------- the table's rows

float TTableElement::RowsHeight(int Index, int Count) const
{
  const int End = std::min(Index + Count, RowCount);
  float Sum = 0;
  for (int k = std::max(Index, 0); k < End; ++k) Sum += BorderBoxHeight(*Row(k)) + static_cast<float>(VCellSpacing);
  return Sum - static_cast<float>(VCellSpacing);
}

void TTableElement::SpreadRowSpanHeight(int Index)
{
  TTableRow& R = *Row(Index);
  if (R.MaxRowSpan() <= 1 || R.MaxSpanHeight() <= BorderBoxHeight(R)) return;
  const bool Paged = Document && Document->Paged;
  for (std::size_t k = 0; k < R.SpanHeights.size(); ++k) {
    const float Needed = R.SpanHeights[k];
    if (Needed == 0) continue;
    const int Last = std::min(RowCount - 1, Index + static_cast<int>(k) + 1);
    const float Has = RowsHeight(Index, Last - Index + 1) + static_cast<float>(VCellSpacing);
    float Extra = Needed - Has;
    if (Extra <= 0) continue;
    // Whole-px shares, in order; on a page its last row takes the rest.
    const float Share = std::nearbyint(Extra / static_cast<float>(Last - Index + 1));
    for (int i = Index; i <= Last && Extra > 0; ++i) {
      TTableRow& Spanned = *Row(i);
      const float Add = Paged && i == LastRowtoPrint ? Extra : std::nearbyint(std::min(Extra, Share));
      SetHeight(Spanned, BorderBoxHeight(Spanned) + Add);
      Extra -= Paged && i == LastRowtoPrint ? Extra : Share;
    }
  }
}

void TTableElement::GrowRows(int First, int Last, float Extra)
{
  Last = std::min(Last, RowCount - 1);
  int Flexible = 0;
  for (int k = First; k <= Last; ++k) Flexible += Row(k)->DefiniteHeight ? 0 : 1;
  const bool All = Flexible == 0;
  const int Sharing = All ? Last - First + 1 : Flexible;
  if (Sharing <= 0) return;
  const float Share = Extra / static_cast<float>(Sharing);
  for (int k = First; k <= Last && Extra >= 0; ++k) {
    TTableRow& R = *Row(k);
    if (!All && R.DefiniteHeight) continue;
    const float Add = std::min(Extra, Share);
    SetHeight(R, BorderBoxHeight(R) + Add);
    Extra -= Add;
  }
}

void TTableElement::ShrinkRows(int First, int Last, float Excess)
{
  Last = std::min(Last, RowCount - 1);
  float Total = 0;
  int Shrinking = 0;
  for (int k = First; k <= Last; ++k)
    if (const TTableRow& R = *Row(k); R.DefiniteHeight && R.HeightIsRelative) {
      ++Shrinking;
      Total += BorderBoxHeight(R);
    }
  if (Shrinking == 0) return;
  const float Scale = (Total - std::min(Excess, Total)) / std::max(Total, 1.0f);
  for (int k = First; k <= Last; ++k)
    if (TTableRow& R = *Row(k); R.DefiniteHeight && R.HeightIsRelative) SetHeight(R, BorderBoxHeight(R) * Scale);
}

bool TTableElement::KeepRowWhole(int Index) const
{
  const TTableRow& R = *Row(Index);
  const float Height = BorderBoxHeight(R);
  if (Height > Document->PageBottom) return false;
  return AvoidsBreakInside(R) || Height < Document->PageHeightPixels / 10;
}

std::pair<TElement*, TElement*> GroupRows(TElement& Group)
{
  TElement* First = nullptr;
  TElement* Last = nullptr;
  for (int i = 0; i < Group.Count(); ++i)
    if (TElement* E = Group.ChildAt(i); E->Tag() == u"tr") {
      if (!First) First = E;
      Last = E;
    }
  return {First, Last};
}

void TTableElement::UpdateGroupRect(TElement& Group)
{
  const auto [First, Last] = GroupRows(Group);
  if (!First) return;
  const TRectF Rows{First->OuterRect.Left, First->OuterRect.Top, First->OuterRect.Right, Last->OuterRect.Bottom};
  if (!Group.SelfFlow) {
    Group.OuterRect = Rows;
    Group.CalcRects();
    return;
  }
  // The group draws through its rows.
  Group.SelfFlow->ContentRect = Rows;
  Group.OuterRect = TRectF{};
  Group.CalcRects();
}

void TTableElement::AdvanceHeaderPositions()
{
  // Header rows repeat on the next pages as a browser repeats them: only
  // while they take at most a quarter of the page, so that a tall head (a
  // banner picture) is printed once and whole.
  if (HeaderRepeat && RowsHeight(0, HeaderCount()) > Document->PageHeightPixels / 4) HeaderRepeat = false;
  if (HeaderComplete)
    FirstHeadertoPrint = HeaderRepeat && LastHeadertoPrint >= HeaderCount() - 1 ? 0 : LastHeadertoPrint + 1;
  else
    FirstHeadertoPrint = LastHeadertoPrint;
  PrevLastHeadertoPrint = std::max(FirstHeadertoPrint - 1, -1);
}

void TTableElement::AdvanceBodyPositions()
{
  if (LastRowComplete) {
    SplitRow = -1;
    SplitShown = 0;
  } else {
    SplitShown = SplitNext;
  }
  FirstRowtoPrint = LastRowComplete ? LastRowtoPrint + 1 : LastRowtoPrint;
  PrevLastRowtoPrint = std::max(FirstRowtoPrint - 1, -1);
}

// ---------------------------------------------------------------- the table

void TTableElement::BeforeCalcLayout()
{
  TElement::BeforeCalcLayout();
  FirstRowtoPrint = 0;
  PrevLastRowtoPrint = -1;
  FirstHeadertoPrint = 0;
  PrevLastHeadertoPrint = -1;
  LastHeadertoPrint = 0;
  HeaderRepeat = true;
  SplitRow = -1;
  SplitShown = 0;
}

float TTableElement::LayoutPagedHeaders(float Y, float T, bool PageHadContent, bool FixedOrRunning)
{
  const THtDocument& Doc = *Document;
  const int LastHeader = HeaderCount() - 1;
  const float B = BorderBottom;
  const auto Fits = [&](float Height) { return Doc.PageBottom >= T + Y + Height + B; };
  for (int i = LastHeadertoPrint; i <= LastHeader; ++i) {
    TTableRow& R = *Header[static_cast<std::size_t>(i)];
    if (FirstHeadertoPrint == 0) R.BeforeCalcLayout();
    MoveTo(R, 0, Y);
    const bool Placed = R.CalcLayout();
    const bool Complete = Flags.Has(efCompletelyDrawn);
    if (!Placed) {
      if (!Complete && !FixedOrRunning) {
        HeaderComplete = false;
        break;
      }
      if (LastHeadertoPrint == FirstHeadertoPrint) ++FirstHeadertoPrint;
    } else if (!Complete && !FixedOrRunning) {
      if (!KeepRowWhole(i) || !PageHadContent ||
          (T + Y < Doc.PageBottom - Doc.PageHeightPixels / 6 && !AvoidsBreakInside(R))) {
        LastHeadertoPrint = std::min(LastHeadertoPrint + 1, LastHeader);
        HeaderComplete = false;
      } else {
        --LastHeadertoPrint;
      }
      break;
    }
    const float Height = BorderBoxHeight(R);
    if (!FixedOrRunning && !Fits(Height)) {
      if (KeepRowWhole(i)) break;
      CutAt(R, Doc.PageBottom - T - B);
      LastHeadertoPrint = std::min(LastHeadertoPrint + 1, LastHeader);
      break;
    }
    LastHeadertoPrint = i;
    Y += Height + static_cast<float>(VCellSpacing);
  }
  const int Through = std::min(LastHeader, LastHeadertoPrint);
  Y = 0;
  for (int i = FirstHeadertoPrint; i <= Through; ++i) {
    SpreadRowSpanHeight(i);
    Y += BorderBoxHeight(*Header[static_cast<std::size_t>(i)]);
  }
  return Y;
}

bool TTableElement::LayoutPagedRows(float& Y)
{
  THtDocument& Doc = *Document;
  // A table in a cell of another lays out whole, as the cell's lines do: the
  // outer rows split between its lines where the page ends.
  const bool FixedOrRunning = InFixedOrRunning() || (Parent() && InTableCell(*Parent()));
  const bool PageHadContent = Doc.PageOverflow;
  const int Headers = HeaderCount();
  const int BodyCount = static_cast<int>(Body.size());
  const float B = BorderBottom;
  HeaderFit = true;
  const float T = GetSurfaceTop() + InnerRect().Top + Y;
  LastRowComplete = true;
  LastRowtoPrint = std::max(FirstRowtoPrint, 0);
  HeaderComplete = true;
  LastHeadertoPrint = std::max(LastHeadertoPrint, 0);
  if (HeaderRepeat && Headers > 0) Y = LayoutPagedHeaders(Y, T, PageHadContent, FixedOrRunning);
  HeaderFit = LastHeadertoPrint >= Headers - 1 && HeaderComplete;

  // A row split on an earlier page goes on at the top of this one.
  if (SplitRow != FirstRowtoPrint) {
    SplitRow = -1;
    SplitShown = 0;
  }
  if (HeaderFit) {
    const int Start = LastRowtoPrint;
    // The room a page gives the rows below the header rows.
    const float PageRoom = Doc.PageBottom - Y - B;
    while (LastRowtoPrint < BodyCount) {
      TTableRow& R = *Body[static_cast<std::size_t>(LastRowtoPrint)];
      const bool Continued = LastRowtoPrint == SplitRow;
      // Its cells lay out all their content again, moved up by what was shown.
      if (Continued) R.BeforeCalcLayout();
      MoveTo(R, 0, Y);
      const bool Placed = R.CalcLayout();
      const bool Complete = Flags.Has(efCompletelyDrawn);
      // A complete row whose cells show nothing (comments, hidden elements)
      // still prints: its cells keep their height, backgrounds and borders.
      if (!Placed) {
        if (!Complete && !FixedOrRunning) break;
      } else if (!Complete && !FixedOrRunning) {
        // The first row of a page may always break inside.
        if (LastRowtoPrint == FirstRowtoPrint) R.FIgnorePageBreakInside = true;
        if (!KeepRowWhole(LastRowtoPrint + Headers) || (!PageHadContent && FirstRowtoPrint >= LastRowtoPrint) ||
            (T + Y < Doc.PageBottom - Doc.PageHeightPixels / 6 && !AvoidsBreakInside(R))) {
          ++LastRowtoPrint;
          LastRowComplete = false;
        }
        break;
      }
      const float Whole = BorderBoxHeight(R);
      const float Shown = Continued ? SplitShown : 0;
      const float Height = Whole - Shown;
      if (!FixedOrRunning && Doc.PageBottom < T + Y + Height + B) {
        // A row that a page holds moves to the next one, unless nothing
        // precedes it here; a taller one is split between its lines.
        const bool Preceded = PageHadContent || LastRowtoPrint > FirstRowtoPrint;
        if (Preceded && (Height <= PageRoom || KeepRowWhole(LastRowtoPrint + Headers))) break;
        const float Room = Doc.PageBottom - T - (Collapse ? 0 : B) - Y;
        SplitNext = Room > 1 ? CutBetweenLines(R, Shown, Shown + Room) : Shown;
        // No room for any of it: it goes on the next page whole.
        if (SplitNext <= Shown) break;
        SplitRow = LastRowtoPrint;
        SplitShown = Shown;
        SplitHeight = Whole;
        SetHeight(R, SplitNext - Shown);
        LastRowComplete = false;
        ++LastRowtoPrint;
        break;
      }
      if (Continued) {
        SplitHeight = Whole;
        SetHeight(R, Height);
      }
      ++LastRowtoPrint;
      Y += Height + static_cast<float>(VCellSpacing);
      // Rows whose cells span down are respected.
      for (int v = Start; v < LastRowtoPrint; ++v) {
        const TTableRow& Above = *Body[static_cast<std::size_t>(v)];
        Y = std::max(Y, Above.OuterRect.Top + Above.GetSpanHeight(LastRowtoPrint - v + 1));
      }
    }
  }
  --LastRowtoPrint;

  const int LastBody = BodyCount - 1;
  // The whole table moves on when it must not break and something precedes it.
  if (Style()->PageBreakInside() == pbAvoid && LastRowtoPrint < LastBody && !FixedOrRunning &&
      (PrevLastRowtoPrint > 0 || PageHadContent)) {
    LastRowtoPrint = -1;
    SplitRow = -1;
    SplitShown = 0;
    Document->LoseCompleteness(*this, true, true);
    FirstRowtoPrint = 0;
    return false;
  }
  // A row group that must not break goes to the next page as a unit.
  if (FirstRowtoPrint < LastRowtoPrint && LastRowtoPrint < LastBody) {
    TTableRow& Last = *Body[static_cast<std::size_t>(LastRowtoPrint)];
    TElement* Group = Last.Parent();
    if (Group && Group != this && Group->Style()->PageBreakInside() == pbAvoid) {
      int g = LastRowtoPrint;
      while (g > 0 && Body[static_cast<std::size_t>(g - 1)]->Parent() == Group) --g;
      const TTableRow& GroupFirst = *Body[static_cast<std::size_t>(g)];
      if (g > FirstRowtoPrint && Last.OuterRect.Bottom - GroupFirst.OuterRect.Top < 0.8f * Doc.PageHeightPixels) {
        LastRowtoPrint = g - 1;
        LastRowComplete = true;
      }
    }
  }
  // An empty page always takes a row.
  if (LastRowtoPrint < FirstRowtoPrint && !PageHadContent && Headers == 0)
    LastRowtoPrint = std::min(LastBody, FirstRowtoPrint);
  if (LastRowtoPrint < LastBody || !LastRowComplete) MarkIncomplete(*this);
  if (LastRowtoPrint < FirstRowtoPrint) {
    if (!StartsOnThisPage(*this))
      HeaderRepeat = false;
    else if (Caption)
      Caption->BeforeCalcLayout();
  }
  for (int k = FirstRowtoPrint; k <= LastRowtoPrint; ++k) SpreadRowSpanHeight(k + Headers);
  LastRowtoPrint += Headers;
  return true;
}

bool TTableElement::CalcLayout()
{
  const bool Paged = Document && Document->Paged;
  FirstRowtoPrint = std::max(FirstRowtoPrint, 0);
  if (Paged) {
    FirstRowtoPrint = PrevLastRowtoPrint + 1;
    FirstHeadertoPrint = PrevLastHeadertoPrint + 1;
  }
  const TBaseElementStyle& S = *Style();
  if (S.FDisplay == dsNone) return true;
  Flags.Exclude(efVMProcessed);
  CalcSizeFlags(false);
  const float DeltaX = InnerDeltaX() + OuterDeltaX();
  const float DeltaY = InnerDeltaY() + OuterDeltaY();
  CalcInnerWidth(DeltaX, MinWidth(), MaxWidth());
  CalcTableColumns();
  OuterRect.Right = OuterRect.Left + FInnerWidth + DeltaX;
  OuterRect.Bottom = OuterRect.Top + FInnerHeight + DeltaY;
  CalcRects();

  // Rows must not grow the document's extent.
  const float DocWidth = Document->ContentWidth, DocHeight = Document->ContentHeight;
  float Y = 0;
  if (Caption && Displayed(*Caption)) {
    if (Caption->LineBlocks && !Caption->LineBlocks->Empty()) {
      THtLineBlock& Block = Caption->LineBlocks->GetBlock(0);
      Block.Left = Block.Top = 0;
    }
    MoveTo(*Caption, 0, 0);
    Caption->CalcLayout();
    Y = BorderBoxHeight(*Caption);
  }
  const int Headers = HeaderCount();
  if (Paged) {
    if (!LayoutPagedRows(Y)) {
      Document->ContentWidth = DocWidth;
      Document->ContentHeight = DocHeight;
      return false;
    }
  } else {
    LastRowtoPrint = RowCount - 1;
    for (TTableRow* R : Header) R->CalcLayout();
    for (std::size_t k = static_cast<std::size_t>(FirstRowtoPrint); k < Body.size(); ++k) Body[k]->CalcLayout();
    for (int k = 0; k < RowCount; ++k) SpreadRowSpanHeight(k);
  }
  Document->ContentWidth = DocWidth;
  Document->ContentHeight = DocHeight;

  const auto Spacing = static_cast<float>(VCellSpacing);
  if (SizeFlags.Has(sfDefiniteHeight) && S.OverflowY() == eoVisible && LastRowtoPrint >= 0) {
    const float H = RowsHeight(0, LastRowtoPrint + 1) + (Collapse ? 0 : 2 * Spacing);
    CalcInnerHeight();
    if (FInnerHeight > H)
      GrowRows(0, LastRowtoPrint, FInnerHeight - H);
    else
      ShrinkRows(0, LastRowtoPrint, H - FInnerHeight);
  }
  Y = Caption && Displayed(*Caption) ? BorderBoxHeight(*Caption) : 0;
  if (!Collapse)
    Y += Spacing;
  else if (RowCount > 0)
    Y += Row(0)->MaxTopBorder / 2;
  for (int k = 0; k <= LastRowtoPrint && k < RowCount; ++k) {
    if (k >= Headers && k < Headers + FirstRowtoPrint) continue;
    // Header rows printed once take no room on the later pages.
    if (Paged && !HeaderRepeat && k < std::min(FirstHeadertoPrint, Headers)) continue;
    TTableRow& R = *Row(k);
    MoveTo(R, 0, Y);
    R.UpdateHeight(BorderBoxHeight(R));
    Y += BorderBoxHeight(R) + Spacing;
  }
  if (const int Split = SplitRowIndex(); Paged && Split >= 0 && Split < RowCount) {
    TTableRow& R = *Row(Split);
    PaintRowLinesWithin(R, 0, BorderBoxHeight(R), 0);
  }

  FInnerHeight = Y;
  ContentWidth = FInnerWidth;
  ContentHeight = Y;
  if (S.OverflowY() != eoVisible && !S.Height().GetAuto() && S.FDisplay == dsBlock) {
    CalcInnerHeight();
    FInnerHeight = std::min(FInnerHeight, Y);
  }
  OuterRect.Bottom = OuterRect.Top + FInnerHeight + DeltaY;
  if (LineBlocks && !LineBlocks->Empty()) {
    THtLineBlock& Block = LineBlocks->GetBlock(0);
    const TRectF Border = BorderRect();
    Block.SetXSize(Border.Right - Border.Left);
    Block.SetYSize(Border.Bottom - Border.Top);
    Block.Ascent = Border.Bottom - Border.Top;
  }
  CalcRects();
  if (LastRowtoPrint < RowCount - 1 || (Paged && !LastRowComplete)) MarkIncomplete(*this);
  if (Collapse) OuterRect.Right -= BorderRight / 2;
  LastRowtoPrint -= Headers;
  for (TElement* Group : {THead, TFoot})
    if (Group) UpdateGroupRect(*Group);
  for (TElement* Group : TBodies) UpdateGroupRect(*Group);

  if (SelfFlow) {
    PrintWholeFlow(*SelfFlow);
    const TRectF Border = BorderRect();
    TRectF Content{0, 0, Border.Right - Border.Left, Border.Bottom - Border.Top};
    // Room for the designer's insertion marks.
    if (Document->Options.Has(hoAddColMarks) || Document->Options.Has(hoAddRowMarks))
      Content = TRectF{-10, -10, Content.Right + 10, Content.Bottom + 10};
    SelfFlow->ContentRect = Content;
  }
  return true;
}

}  // namespace html
