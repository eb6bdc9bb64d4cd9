// Column widths of a table: the cells' min-content and max-content widths
// per column and span, the table's min and max widths for the layout around
// it, and the distribution of the available width over the columns (auto
// tables up to their content, definite and fixed tables to their width).
#include <algorithm>
#include <cmath>

#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

constexpr float kTolerance = 0.5f;  // px of rounding noise not redistributed

float Entry(const std::vector<float>& Values, int n)
{
  return n >= 1 && n <= static_cast<int>(Values.size()) ? Values[static_cast<std::size_t>(n - 1)] : 0;
}

void Raise(std::vector<float>& Values, int n, float Value)
{
  if (n < 1) return;
  if (static_cast<int>(Values.size()) < n) Values.resize(static_cast<std::size_t>(n), 0);
  float& Slot = Values[static_cast<std::size_t>(n - 1)];
  Slot = std::max(Slot, Value);
}

void Grow(TTableColumn& C, float Add) { C.SetPx(C.Width.GetPx() + Add); }

// Running sums P[0..n] of column widths that spans raise from a column on:
// a raise adds to every later sum. Both operations take logarithmic time, so
// that many spans over many columns stay cheap.
class TRaisedSums {
public:
  explicit TRaisedSums(std::vector<float> Sums) : FSums(std::move(Sums)), FTree(FSums.size() + 1, 0) {}

  float At(int k) const
  {
    float Raised = 0;
    for (int i = k + 1; i > 0; i -= i & -i) Raised += FTree[static_cast<std::size_t>(i)];
    return FSums[static_cast<std::size_t>(k)] + Raised;
  }
  // Raises P[k] to at least Value, and every later sum by as much.
  void RaiseTo(int k, float Value)
  {
    const float By = Value - At(k);
    if (By <= 0) return;
    for (int i = k + 1; i < static_cast<int>(FTree.size()); i += i & -i) FTree[static_cast<std::size_t>(i)] += By;
  }

private:
  std::vector<float> FSums;
  std::vector<float> FTree;
};

// The running sums of the columns' values, P[0] = 0.
template <class Value>
std::vector<float> RunningSums(const std::vector<TTableColumn>& Cols, Value Of)
{
  std::vector<float> Sums(Cols.size() + 1, 0);
  for (std::size_t i = 0; i < Cols.size(); ++i) Sums[i + 1] = Sums[i] + Of(Cols[i]);
  return Sums;
}

}  // namespace

// ---------------------------------------------------------------- one column

float TTableColumn::Pixels() const { return std::max(MinWidth, Width.GetPx()); }
float TTableColumn::SpanMinWidth(int n) const { return Entry(fSpanMinWidths, n); }
float TTableColumn::SpanWidth(int n) const { return Entry(fSpanWidths, n); }

float TTableColumn::SpanMaxWidth(int n) const
{
  const float Declared = SpanWidth(n);
  return Declared != 0 ? std::max(Declared, SpanMinWidth(n)) : Entry(fSpanContentWidths, n);
}

void TTableColumn::AddSpanMinWidth(int n, float Value) { Raise(fSpanMinWidths, n, Value); }
void TTableColumn::AddSpanContentWidth(int n, float Value) { Raise(fSpanContentWidths, n, Value); }
void TTableColumn::AddSpanWidth(int n, float Value) { Raise(fSpanWidths, n, Value); }

void TTableColumn::SetPx(float Px)
{
  Width.SetPx(Px);
}

// ---------------------------------------------------------------- the column set

TTableColumns::TTableColumns(TTableElement& ATable, int ACount) : Cols(static_cast<std::size_t>(ACount)), Table(ATable)
{
  for (TTableColumn& C : Cols) {
    C.Width.Init(ATable.Style());
    C.Width.Parent = &ATable.ColumnsWidth;
  }
}

float TTableColumns::AutoPixels() const
{
  float Sum = 0;
  for (const TTableColumn& C : Cols)
    if (C.Auto) Sum += C.Width.GetPx();
  return Sum;
}

float TTableColumns::FixedPixels() const
{
  float Sum = 0;
  for (const TTableColumn& C : Cols)
    if (!C.Auto && C.Width.FMUnit != muPercent) Sum += C.Width.GetPx();
  return Sum;
}

float TTableColumns::PercentPixels() const
{
  float Sum = 0;
  for (const TTableColumn& C : Cols)
    if (!C.Auto && C.fFlag.Has(cfPercent)) Sum += C.Pixels();
  return Sum;
}

float TTableColumns::TotalPixels() const
{
  float Sum = 0;
  for (const TTableColumn& C : Cols) Sum += C.Pixels();
  return Sum;
}

float TTableColumns::TotalMinWidth() const
{
  TRaisedSums P(RunningSums(Cols, [](const TTableColumn& C) { return C.MinWidth; }));
  std::size_t Longest = 0;
  for (const TTableColumn& C : Cols) Longest = std::max(Longest, C.fSpanMinWidths.size());
  for (int L = 2; L <= static_cast<int>(Longest); ++L)
    for (int j = 0; j + L <= Count(); ++j)
      if (const float Min = Cols[static_cast<std::size_t>(j)].SpanMinWidth(L); Min > 0) P.RaiseTo(j + L, P.At(j) + Min);
  return P.At(Count());
}

float TTableColumns::RunningMaxTotal(bool Declared) const
{
  float T = 0;
  for (int k = 0; k < Count(); ++k) {
    const TTableColumn& C = Cols[static_cast<std::size_t>(k)];
    if (!Declared)
      T += C.SpanMaxWidth(1);
    else if (C.fFlag.Intersects({cfAuto, cfPercent}))
      T += C.MaxPixels();
    else
      T += std::max(C.Width.GetPx(), C.SpanWidth(1));
    // A span ending at this column must fit in the total so far.
    for (int j = 0; j < k; ++j) T = std::max(T, Cols[static_cast<std::size_t>(j)].SpanMaxWidth(k - j + 1));
  }
  return T;
}

float TTableColumns::TotalMaxWidth() const { return RunningMaxTotal(true); }
float TTableColumns::TotalMaxContentWidth() const { return RunningMaxTotal(false); }

float TTableColumns::MaxPixelsInPercent() const
{
  float Result = 0;
  for (const TTableColumn& C : Cols)
    if (C.fFlag.Has(cfPercent) && C.Width.FValue > 0) Result = std::max(Result, C.MaxContentWidth / C.Width.FValue);
  return Result;
}

void TTableColumns::UpdateFlags()
{
  for (TTableColumn& C : Cols) {
    C.fFlag = C.Auto ? TColumnFlags{cfAuto} : C.Width.FMUnit == muPercent ? TColumnFlags{cfPercent} : TColumnFlags{cfFixed};
    if (C.MinWidth == 0 && C.MaxContentWidth == 0) C.fFlag.Include(cfEmpty);
  }
}

int TTableColumns::FlagCount(TColumnFlags Flags) const
{
  int N = 0;
  for (int i = 0; i < Count(); ++i) N += Flagged(i, Flags) ? 1 : 0;
  return N;
}

float TTableColumns::FlagTotalPixels(TColumnFlags Flags) const
{
  float Sum = 0;
  for (int i = 0; i < Count(); ++i)
    if (Flagged(i, Flags)) Sum += Cols[static_cast<std::size_t>(i)].Pixels();
  return Sum;
}

float TTableColumns::FlagTotalMaxWidth(TColumnFlags Flags) const
{
  float Sum = 0;
  for (int i = 0; i < Count(); ++i)
    if (Flagged(i, Flags)) Sum += Cols[static_cast<std::size_t>(i)].MaxPixels();
  return Sum;
}

float TTableColumns::ColRangeWidth(int StartCol, int EndCol) const
{
  float Sum = 0;
  for (int i = std::max(StartCol, 0); i <= EndCol && i < Count(); ++i) Sum += Cols[static_cast<std::size_t>(i)].Width.GetPx();
  return Sum;
}

float TTableColumns::SpanPixels(int Col, int Span) const
{
  if (Col < 0 || Col >= Count()) return 0;
  const auto Spacing = static_cast<float>(Table.HCellSpacing);
  float Sum = 0;
  const int End = std::min(Col + Span, Count());
  for (int i = Col; i < End; ++i) Sum += Cols[static_cast<std::size_t>(i)].Pixels() + Spacing;
  return Sum - Spacing;
}

void TTableColumns::UpdateLefts()
{
  FLefts = RunningSums(Cols, [](const TTableColumn& C) { return C.Pixels(); });
}

float TTableColumns::ColLeft(int Col, int Span) const
{
  if (FLefts.size() != Cols.size() + 1) const_cast<TTableColumns*>(this)->UpdateLefts();
  const auto Spacing = static_cast<float>(Table.HCellSpacing);
  const int N = Count();
  Col = std::clamp(Col, 0, N);
  if (Table.Style()->CalculatedDirection != cdRTL)
    return (Table.Collapse ? 0 : Spacing * static_cast<float>(Col + 1)) + FLefts[static_cast<std::size_t>(Col)];
  const int Last = std::clamp(Col + Span - 1, 0, std::max(N - 1, 0));
  float X = Spacing * static_cast<float>(N - Last);
  if (Table.Collapse && Table.Flags.Has(efHasBorder)) X += Table.BorderRight / 2 - 0.5f;
  return X + FLefts[static_cast<std::size_t>(N)] - FLefts[static_cast<std::size_t>(std::min(Last + 1, N))];
}

float TTableColumns::GrowAutoRange(int StartCol, int EndCol, float Delta)
{
  int Autos = 0;
  for (int i = StartCol; i <= EndCol && i < Count(); ++i) Autos += Cols[static_cast<std::size_t>(i)].Auto ? 1 : 0;
  if (Autos == 0) return 0;
  for (int i = StartCol; i <= EndCol && i < Count(); ++i)
    if (TTableColumn& C = Cols[static_cast<std::size_t>(i)]; C.Auto) Grow(C, Delta / static_cast<float>(Autos));
  return Delta;
}

void TTableColumns::GrowColumns(float Delta, TColumnFlags Flags, bool ToMaxWidthOnly)
{
  if (Delta <= 0) return;
  float Room = 0;
  for (int i = 0; i < Count(); ++i)
    if (Flagged(i, Flags)) Room += std::max(0.0f, Cols[static_cast<std::size_t>(i)].MaxPixels() - Cols[static_cast<std::size_t>(i)].Pixels());
  if (Delta < Room) {
    const float Mt = FlagTotalMaxWidth(Flags);
    const auto N = static_cast<float>(FlagCount(Flags));
    float Left = Delta;
    for (int i = 0; i < Count(); ++i) {
      if (!Flagged(i, Flags)) continue;
      TTableColumn& C = Cols[static_cast<std::size_t>(i)];
      const float g = std::nearbyint(std::min(N * C.MaxContentWidth / Mt * (Delta / N), Left));
      C.SetPx(C.Pixels() + g);
      Left -= g;
    }
    return;
  }
  if (Room > 0) {
    for (int i = 0; i < Count(); ++i)
      if (TTableColumn& C = Cols[static_cast<std::size_t>(i)]; Flagged(i, Flags))
        C.SetPx(C.Pixels() + std::max(0.0f, C.MaxPixels() - C.Pixels()));
    Delta -= Room;
    if (Delta <= 0) {
      UpdateFlags();
      return;
    }
  }
  // Spans whose content needs more than their columns give take it first.
  for (int i = 0; i < Count(); ++i) {
    const TTableColumn& C = Cols[static_cast<std::size_t>(i)];
    const int Longest = std::min(Count() - i, static_cast<int>(C.fSpanContentWidths.size()));
    for (int L = 2; L <= Longest; ++L) {
      const float Need = C.SpanWidth(L) != 0 ? C.SpanWidth(L) : Entry(C.fSpanContentWidths, L);
      if (Need <= 0) continue;
      const float Has = SpanPixels(i, L);
      if (Has >= Need) continue;
      Delta -= GrowAutoRange(i, i + L - 1, std::min(Delta, Need - Has));
      if (Delta <= 0) return;
    }
  }
  if (!ToMaxWidthOnly) {
    if (const int N = FlagCount(Flags); N > 0) {
      const float Pt = FlagTotalPixels(Flags);
      int First = -1;
      if (std::fabs(Pt) > 1e-4f) {
        float Total = 0;
        for (int i = 0; i < Count(); ++i) {
          if (!Flagged(i, Flags)) continue;
          if (First < 0) First = i;
          TTableColumn& C = Cols[static_cast<std::size_t>(i)];
          C.SetPx(C.Pixels() * (Pt + Delta) / Pt);
          Total += C.Pixels();
        }
        if (const float Rest = Delta - (Total - Pt); Rest > 0) Grow(Cols[static_cast<std::size_t>(First)], Rest);
      } else {
        for (int i = 0; i < Count(); ++i)
          if (Flagged(i, Flags)) Grow(Cols[static_cast<std::size_t>(i)], Delta / static_cast<float>(N));
      }
    }
  }
  UpdateFlags();
}

void TTableColumns::ShrinkColumns(float Delta, TColumnFlags Flags)
{
  const float Pt = FlagTotalPixels(Flags);
  if (std::fabs(Pt) <= 1e-4f) return;
  // The cut a column cannot take (it would go below its minimum) is spread
  // over the columns that still have room.
  float Excess = 0, Full = 0;
  for (int i = 0; i < Count(); ++i) {
    if (!Flagged(i, Flags)) continue;
    const TTableColumn& C = Cols[static_cast<std::size_t>(i)];
    const float Cut = C.Pixels() * Delta / Pt;
    const float Room = C.Pixels() - C.MinWidth;
    if (Cut - Room > 0) {
      Excess += Cut - Room;
      Full += C.Pixels();
    }
  }
  if (std::fabs(Pt - Full) > 1e-16f) Excess = Excess * Pt / (Pt - Full);
  for (int i = 0; i < Count(); ++i) {
    if (!Flagged(i, Flags)) continue;
    TTableColumn& C = Cols[static_cast<std::size_t>(i)];
    const float Cut = std::min(C.Pixels() * (Delta + Excess) / Pt, C.Pixels() - C.MinWidth);
    if (Cut > 0) C.SetPx(C.Pixels() - Cut);
  }
  if (Table.Style()->TableLayout() != tlFixed) ApplyAllSpanMinWidths();
  UpdateFlags();
}

void TTableColumns::ShrinkAutoColumns(float Delta)
{
  for (int i = 0; i < Count() && Delta > 0; ++i) {
    TTableColumn& C = Cols[static_cast<std::size_t>(i)];
    const float Px = C.Width.GetPx();
    if (!C.Auto || Px <= C.MinWidth) continue;
    const float Cut = std::min(Delta, Px - C.MinWidth);
    C.SetPx(Px - Cut);
    Delta -= Cut;
  }
}

void TTableColumns::Set100Percent()
{
  if (fPercentCount == 0 || std::fabs(fPercentSum) <= 1e-4f || std::fabs(fPercentSum - 100) <= 0.01f) return;
  if (fPercentCount != Count() && fPercentSum < 100) return;
  const float Scale = 100 / fPercentSum;
  for (TTableColumn& C : Cols)
    if (!C.Auto && C.Width.FMUnit == muPercent) C.Width.SetValue(C.Width.FValue * Scale);
  fPercentSum = 100;
}

float TTableColumns::GrowToDefaults(int StartCol, int EndCol, float Need, TColumnFlags Flags)
{
  for (int i = StartCol; i <= EndCol && Need > 0; ++i) {
    if (!Flagged(i, Flags)) continue;
    TTableColumn& C = Cols[static_cast<std::size_t>(i)];
    if (const float Add = std::min(Need, C.DefaultPixels - C.Pixels()); Add > 0) {
      Grow(C, Add);
      Need -= Add;
    }
  }
  return Need;
}

void TTableColumns::GiveRest(int StartCol, int EndCol, float Need, TColumnFlags Flags)
{
  if (Need <= 0) return;
  int FirstFlagged = -1;
  for (int i = StartCol; i <= EndCol; ++i) {
    if (!Flagged(i, Flags)) continue;
    if (Cols[static_cast<std::size_t>(i)].Auto) {
      Grow(Cols[static_cast<std::size_t>(i)], Need);
      return;
    }
    if (FirstFlagged < 0) FirstFlagged = i;
  }
  if (FirstFlagged >= 0) Grow(Cols[static_cast<std::size_t>(FirstFlagged)], Need);
}

void TTableColumns::SetToMaxWidths(TColumnFlags Flags)
{
  for (int i = 0; i < Count(); ++i)
    if (TTableColumn& C = Cols[static_cast<std::size_t>(i)]; Flagged(i, Flags)) C.SetPx(std::max(C.MinWidth, C.MaxPixels()));
  TRaisedSums P(RunningSums(Cols, [](const TTableColumn& C) { return C.Width.GetPx(); }));
  for (int i = 0; i < Count(); ++i) {
    const TTableColumn& C = Cols[static_cast<std::size_t>(i)];
    const bool Declared = !C.Auto && !C.Width.GetAuto();
    for (int L = 1; L <= static_cast<int>(C.fSpanContentWidths.size()) && i + L <= Count(); ++L) {
      float Span = Entry(C.fSpanContentWidths, L);
      if (Declared) {
        Span = C.Width.GetPx();
        if (L <= static_cast<int>(C.fSpanMinWidths.size())) Span = std::max(Span, C.SpanMinWidth(L));
      }
      P.RaiseTo(i + L, P.At(i) + Span);
    }
  }
  for (int End = 0; End < Count(); ++End) {
    float Need = P.At(End + 1) - ColRangeWidth(0, End);
    if (Need <= 0) continue;
    Need = GrowToDefaults(0, End, Need, Flags);
    for (int i = 0; i <= End && Need > 0; ++i) {
      TTableColumn& C = Cols[static_cast<std::size_t>(i)];
      if (!Flagged(i, Flags) || !C.Auto) continue;
      if (const float Add = C.SpanMaxWidth(1) - C.Width.GetPx(); Add > 0) {
        Grow(C, Add);
        Need -= Add;
      }
    }
    for (int i = 0; i < End && Need > 0; ++i) {
      TTableColumn& C = Cols[static_cast<std::size_t>(i)];
      if (!Flagged(i, Flags) || !C.Auto) continue;
      const float Add = C.SpanMaxWidth(2) - C.Width.GetPx() - Cols[static_cast<std::size_t>(i + 1)].Width.GetPx();
      if (Add > 0) {
        Grow(C, Add);
        Need -= Add;
      }
    }
    GiveRest(0, End, Need, Flags);
  }
}

void TTableColumns::SetToMinWidths(TColumnFlags Flags)
{
  for (int i = 0; i < Count(); ++i) {
    if (TTableColumn& C = Cols[static_cast<std::size_t>(i)]; Flagged(i, Flags)) C.SetPx(C.MinWidth);
    ApplySpanMinWidths(i, Flags);
  }
}

void TTableColumns::ApplySpanMinWidths(int EndCol, TColumnFlags Flags)
{
  for (int Start = 0; Start < EndCol; ++Start) {
    const float Min = Cols[static_cast<std::size_t>(Start)].SpanMinWidth(EndCol - Start + 1);
    if (Min <= 0) continue;
    const float Need = Min - ColRangeWidth(Start, EndCol);
    if (Need > 0) GiveRest(Start, EndCol, GrowToDefaults(Start, EndCol, Need, Flags), Flags);
  }
}

void TTableColumns::ApplyAllSpanMinWidths()
{
  for (int i = 0; i < Count(); ++i) ApplySpanMinWidths(i, kAnyColumn);
}

bool TTableColumns::AllWidthsSet() const
{
  return std::none_of(Cols.begin(), Cols.end(), [](const TTableColumn& C) { return C.Width.GetAuto(); });
}

// ---------------------------------------------------------------- the table's side

void TTableElement::SetCellSpacing()
{
  const TBaseElementStyle& S = *Style();
  Collapse = S.BorderCollapse() == bcCollapse;
  if (Collapse) {
    HCellSpacing = VCellSpacing = 0;
    return;
  }
  HCellSpacing = VCellSpacing = 2;
  const TMeasure X = S.BorderSpacingX();
  if (X.GetAuto()) return;
  // Within the bounds of a painted line: wider gaps only cost layout room.
  const auto Whole = [](const TMeasure& M) { return static_cast<int>(std::clamp(M.GetPx(), 0.0f, kMaxLineWidthPx)); };
  HCellSpacing = Whole(X);
  const TMeasure Y = S.BorderSpacingY();
  VCellSpacing = Y.GetAuto() ? HCellSpacing : Whole(Y);
}

void TTableElement::MeasureRowCells(TTableRow& ARow)
{
  const bool FixedWidth = Style()->TableLayout() == tlFixed && !Style()->Width().GetAuto();
  for (int i = 0; i < ARow.Count(); ++i) {
    TTableCell* Cell = LaidOutCell(ARow.ChildAt(i));
    if (!Cell || Cell->Col >= Columns->Count()) continue;
    TTableColumn& P = Columns->Cols[Cell->Col];
    const float B = Collapse ? (Cell->BorderLeft + Cell->BorderRight) / 2 : Cell->BorderLeft + Cell->BorderRight;
    const float D = Cell->InnerDeltaX();
    const int n = std::min<int>(Cell->ColSpan, ColCount - Cell->Col);
    if (Cell->Flags.Has(efVertical)) Cell->CalcLayout();
    if (!FixedWidth) P.AddSpanMinWidth(n, std::ceil(Cell->MinContentWidth() + D + B));
    P.AddSpanContentWidth(n, std::ceil(Cell->MaxContentWidth() + D + B));
    const TMeasure W = Cell->Style()->Width();
    if (W.GetAuto()) continue;
    if (Cell->ColSpan == 1 && P.Auto) {
      // The first cell of the column with a width decides.
      P.Auto = false;
      if (W.Relative()) {
        P.Width.Assign(W);
        P.Width.Parent = &ColumnsWidth;
      } else {
        P.SetPx(W.GetPx() + D + B);
      }
    } else if (Cell->ColSpan > 1 && P.SpanWidth(n) == 0) {
      P.AddSpanWidth(n, W.GetPx() + D + B);
    }
  }
}

void TTableElement::PrepareColumns()
{
  if (!Prepared) Prepare();
  if (!Columns || Columns->Count() != ColCount) Columns = std::make_unique<TTableColumns>(*this, ColCount);
  TTableColumns& Cols = *Columns;
  for (int c = 0; c < Cols.Count(); ++c) {
    TTableColumn& C = Cols.Cols[static_cast<std::size_t>(c)];
    C.Auto = true;
    C.Width.SetAuto(true);
    C.DefaultPixels = 0;
    C.fSpanContentWidths.clear();
    C.fSpanWidths.clear();
    C.fSpanMinWidths.clear();
    C.ColDesc = c < ColDescCount ? ColDesc[static_cast<std::size_t>(c)] : nullptr;
    if (!C.ColDesc || !C.ColDesc->Style()) continue;
    const TMeasure W = C.ColDesc->Style()->Width();
    if (!W.GetAuto() && C.ColDesc->GetAttribute(u"width") != u"*") {
      C.Width.Assign(W);
      C.Width.Parent = &ColumnsWidth;
      C.Auto = false;
    }
  }
  if (Cols.Count() > 0) {
    for (TTableRow* R : Header)
      if (R->Visible()) MeasureRowCells(*R);
    const bool Fixed = Style()->TableLayout() == tlFixed;
    if (!Fixed || Header.empty()) {
      for (TTableRow* R : Body) {
        if (!R->Visible()) continue;
        MeasureRowCells(*R);
        if (Fixed && Cols.AllWidthsSet()) break;
      }
    }
  }
  Cols.fPercentCount = Cols.fAutoCount = 0;
  Cols.fPercentSum = 0;
  for (TTableColumn& C : Cols.Cols) {
    C.MinWidth = C.SpanMinWidth(1);
    C.MaxContentWidth = std::max(C.MinWidth, C.SpanMaxWidth(1));
    if (C.Auto) {
      C.SetPx(C.MaxContentWidth);
      ++Cols.fAutoCount;
    } else if (C.Width.FMUnit == muPercent) {
      ++Cols.fPercentCount;
      Cols.fPercentSum += C.Width.FValue;
    } else if (std::trunc(C.Width.GetPx()) < C.MinWidth) {
      C.SetPx(C.MinWidth);
    }
  }
  Cols.UpdateFlags();
}

float TTableElement::StyleInnerWidth() const
{
  const TBaseElementStyle& S = *Style();
  const TMeasure W = S.Width();
  if (W.GetAuto()) return 0;
  float Px = W.GetPx();
  if (S.BoxSizing() == bsBorderbox) Px -= BorderLeft + BorderRight + PaddingLeft() + PaddingRight();
  return Px;
}

void TTableElement::UpdateFlowWidths(float MinW, float MaxW)
{
  SetCellSpacing();
  PrepareColumns();
  const TBaseElementStyle& S = *Style();
  const TMeasure W = S.Width();
  const bool Fixed = S.TableLayout() == tlFixed;
  const auto Spacing = static_cast<float>(HCellSpacing * (ColCount + 1));
  const float TotalMin = Columns->TotalMinWidth();
  float p = MinContentWidth();
  if (!InFixedContainer() && SelfFlow) {
    SelfFlow->MinWidth = TotalMin;
    p = std::max(TotalMin, MinContentWidth());
  }
  if (!SelfFlow) return;
  TFlow& F = *SelfFlow;
  F.MinWidth = Fixed && SizeFlags.Has(sfDefiniteWidth) && !W.GetAuto() ? StyleInnerWidth() : TotalMin + Spacing;
  if (SizeFlags.Has(sfFixedMinWidth)) F.MinWidth = std::max(p, MinW);
  if (!(Fixed && !W.Relative())) F.MaxContentWidth = Columns->TotalMaxWidth();
  F.MaxContentWidth += Spacing;
  if (SizeFlags.Has(sfFixedWidth) && !W.GetAuto()) {
    if (!W.Relative()) {
      const float Px = StyleInnerWidth();
      F.MinWidth = Fixed ? Px : std::max(Px, p);
      F.MaxContentWidth = std::max(F.MaxContentWidth, std::max(Px, p));
    }
    FInnerWidth = p;
  }
  if (SizeFlags.Has(sfFixedMaxWidth)) F.MaxContentWidth = std::min(F.MaxContentWidth, MaxW);
  for (int k = 0; k < RowCount; ++k) {
    TTableRow& R = *Row(k);
    for (int i = 0; i < R.Count(); ++i) {
      TTableCell* Cell = LaidOutCell(R.ChildAt(i));
      if (!Cell || Cell->Col >= Columns->Count()) continue;
      if (ColCount == 1) Cell->FInnerWidth = std::max(Cell->FInnerWidth, p);
      if (!Columns->Cols[Cell->Col].Auto) Cell->SizeFlags.Include(sfDefiniteWidth);
    }
  }
}

void TTableElement::CalcBoxes(TFlow* Flow)
{
  QVX_ASSERT(ContainerNode(), "a table is laid out inside a container");
  TElement::CalcBoxes(Flow);
  if (SelfFlow && Columns && Style()->FDisplay != dsNone) SelfFlow->MinWidth = Columns->TotalMinWidth();
}

void TTableElement::CalcTableColumns()
{
  float W = FInnerWidth;
  if (!SizeFlags.Has(sfDefiniteWidth) && GetUserWidth() == 0)
    W = ContainerElement()->FInnerWidth - OuterDeltaX() - InnerDeltaX();
  CalcColumnWidths(W);
}

void TTableElement::CalcColumnWidths(float Available)
{
  if (!Columns) PrepareColumns();
  TTableColumns& Cols = *Columns;
  const TBaseElementStyle& S = *Style();
  const bool Fixed = S.TableLayout() == tlFixed;
  const auto Spacing = static_cast<float>(HCellSpacing * (ColCount + 1));
  const auto Gaps = static_cast<float>(HCellSpacing * ColCount);
  float W = Available;
  if (RowCount == 1 && SizeFlags.Has(sfDefiniteHeight)) Row(0)->SizeFlags.Include(sfDefiniteHeight);
  for (TTableColumn& C : Cols.Cols) {
    if (C.Auto) continue;
    C.DefaultPixels = C.Width.GetPx();
    C.DefaultUnit = C.Width.FMUnit;
    if (C.ColDesc) C.DefaultUnit = C.ColDesc->GetAttribute(u"width").find(u'%') != String::npos ? muPercent : muPX;
  }
  Cols.SetToMaxWidths({cfAuto});
  if (SizeFlags.Has(sfGrowToContainer) && S.Width().GetAuto() && ContainerNode()->SizeFlags.Has(sfFixedWidth))
    SizeFlags.Include(sfDefiniteWidth);
  const auto SetInner = [&](float Inner, float Columns) {
    FInnerWidth = Inner;
    ColumnsWidth = Columns;
  };

  if (!SizeFlags.Has(sfDefiniteWidth) && !Fixed) {
    const float Mn = Cols.TotalMinWidth();
    if (SizeFlags.Has(sfFixedMaxWidth)) W = std::min(W, MaxWidth());
    const float P = Cols.MaxPixelsInPercent();
    Cols.Set100Percent();
    const float A = W - Spacing;
    SetInner(A, A - Gaps);
    const float M = std::max(Mn, P * 100);
    if (M < A) {
      const float X = std::max(Cols.TotalMaxWidth(), P * 100);
      if (X > A) {
        Cols.SetToMaxWidths({cfAuto});
        Cols.ShrinkAutoColumns(X - A);
        if (Cols.TotalPixels() > FInnerWidth) Cols.ShrinkColumns(Cols.TotalPixels() - A, kAnyColumn);
      } else {
        SetInner(X, X - Gaps);
        Cols.SetToMaxWidths({cfAuto});
        Cols.GrowColumns(X - Cols.TotalPixels(), {cfAuto}, false);
      }
    } else {
      const float Inner = std::max(Mn, A);
      SetInner(Inner, Inner - Gaps);
      if (A < Cols.TotalMaxWidth())
        Cols.SetToMinWidths({cfAuto});
      else
        Cols.SetToMaxWidths({cfAuto});
      if (Cols.TotalPixels() <= A) {
        Cols.GrowColumns(FInnerWidth - Cols.TotalPixels(), {cfAuto}, false);
      } else {
        Cols.ShrinkColumns(Cols.TotalPixels() - A, {cfAuto});
        if (Cols.TotalPixels() > A) Cols.ShrinkColumns(Cols.TotalPixels() - A, kAnyColumn);
      }
    }
    // Percent columns keep their percentages.
    SetInner(Cols.TotalPixels() + Spacing, Cols.TotalPixels());
    Cols.UpdateLefts();
    return;
  }

  if (!Fixed && W < Cols.TotalMinWidth() + Spacing) W = Cols.TotalMinWidth() + Spacing;
  if (Fixed) {
    float F = 0;
    for (const TTableColumn& C : Cols.Cols)
      if (!C.Auto && !C.fFlag.Has(cfPercent)) F += C.Width.GetPx();
    W = Cols.AutoCount() == 0 && Cols.PercentCount() == 0 ? F : std::max(W, F);
  }
  if (SizeFlags.Has(sfFixedWidth)) W = std::max(W, Available);
  if (SizeFlags.Has(sfFixedMaxWidth)) W = std::min(W, MaxWidth());
  SetInner(W - Spacing, W - Spacing - Gaps);
  const auto Surplus = [&] { return FInnerWidth - Cols.TotalPixels(); };
  float d = Surplus();
  if (d > kTolerance) {
    if (Cols.AutoCount() > 0 && Fixed) {
      // Auto columns of a fixed table share what the others leave equally.
      const float Share = (Cols.AutoPixels() + d) / static_cast<float>(Cols.AutoCount());
      for (TTableColumn& C : Cols.Cols)
        if (C.Auto) C.SetPx(Share);
    } else {
      if (Cols.AutoCount() > 0) {
        Cols.GrowColumns(d, {cfAuto}, true);
        d = Surplus();
      }
      if (d > kTolerance && Cols.PercentCount() > 0) {
        Cols.GrowColumns(d, {cfPercent}, true);
        d = Surplus();
      }
      if (d > kTolerance) {
        Cols.GrowColumns(d, kAnyColumn, true);
        d = Surplus();
      }
      if (d > kTolerance) {
        const TColumnFlags Last = Cols.AutoCount() > 0      ? TColumnFlags{cfAuto}
                                  : Cols.PercentCount() > 0 ? TColumnFlags{cfPercent}
                                                            : kAnyColumn;
        Cols.GrowColumns(d, Last, false);
      }
    }
  } else if (d < -kTolerance) {
    if (Cols.AutoCount() > 0) {
      Cols.ShrinkColumns(-d, {cfAuto});
      d = Surplus();
    }
    if (d < -kTolerance && Cols.PercentCount() > 0) {
      Cols.ShrinkColumns(-d, {cfPercent});
      d = Surplus();
    }
    if (d < -kTolerance) {
      Cols.ShrinkColumns(-d, {cfEmpty});
      d = Surplus();
    }
    if (d < -kTolerance) Cols.ShrinkColumns(-d, kAnyColumn);
  }
  for (TTableColumn& C : Cols.Cols)
    if (!C.Auto && C.Width.FMUnit == muPercent) C.SetPx(C.Pixels());
  SetInner(Cols.TotalPixels() + Spacing, Cols.TotalPixels() + Spacing - Gaps);
  Cols.UpdateLefts();
}


}  // namespace html
