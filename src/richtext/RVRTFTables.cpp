// Tables from RTF rows: the reader reports table starts, cell ends, row ends
// and table ends; each row's cell boundaries (\cellx) join one column grid of
// the table being read, so a later row with a new boundary splits the columns
// of the earlier rows (their cells widen over the new column and keep their
// look). Sums of borders, spacing and padding become the table's properties
// when it ends.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <utility>

#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVStyle.h"

namespace richtext {

namespace {

// A cell boundary a row lacks lies this far right of the one before it.
constexpr std::int64_t DefaultCellWidthTw = 1440;

int Clamp32(std::int64_t Value)
{
  return static_cast<int>(
      std::clamp<std::int64_t>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::int64_t RoundedAverage(std::int64_t Sum, std::int64_t Count)
{
  return Count > 0 ? std::llround(static_cast<double>(Sum) / static_cast<double>(Count)) : 0;
}

const TRVRTFBorderSide* BorderedSide(const TRVRTFParaBorder& Border, int Side)
{
  const TRVRTFBorderSide* side = Border.Side(static_cast<TRVRTFSideEx>(Side));
  return side && side->FBorderType != rtf_brdr_None ? side : nullptr;
}

// The colour of the first bordered side of the two; clNone when neither has a border.
TColor SideColor(const TRVRTFParaBorder& Border, TRVRTFSideEx First, TRVRTFSideEx Second)
{
  if (const TRVRTFBorderSide* side = BorderedSide(Border, First)) return side->FColor;
  if (const TRVRTFBorderSide* side = BorderedSide(Border, Second)) return side->FColor;
  return clNone;
}

// Past the column cap, or once the grid holds MaxRTFTablePlaces places, a
// boundary joins its nearest neighbour.
std::int64_t Snapped(const std::vector<std::int64_t>& B, int Rows, std::int64_t X)
{
  const auto count = static_cast<std::int64_t>(B.size());
  if (count <= MaxRTFTableColumns && count * Rows < MaxRTFTablePlaces) return X;
  const auto it = std::lower_bound(B.begin(), B.end(), X);
  if (it == B.end()) return B.back();
  if (it == B.begin()) return B.front();
  return *it - X < X - *(it - 1) ? *it : *(it - 1);
}

void ForEachCell(TRVTableItemInfo& Table, const std::function<void(TRVTableCellData&, int Row, int Col)>& Do)
{
  for (int r = 0; r < Table.RowCount(); ++r) {
    const TRVTableRow* row = Table.Rows().Get(r);
    for (int c = 0; c < row->Count(); ++c)
      if (TRVTableCellData* cell = row->Get(c)) Do(*cell, r, c);
  }
}

// When every cell showing a border has the same colours, the table holds them.
void UnifyCellBorderColors(TRVTableItemInfo& Table, bool Flat)
{
  bool any = false, same = true;
  TColor dark = clNone, light = clNone;
  ForEachCell(Table, [&](TRVTableCellData& Cell, int, int) {
    if (!same || Cell.VisibleBorders.IsAllEqual(false)) return;
    const TColor d = Flat && Cell.BorderColor == clNone ? Cell.BorderLightColor : Cell.BorderColor;
    if (!any) {
      any = true;
      dark = d;
      light = Cell.BorderLightColor;
    } else if (d != dark || (!Flat && Cell.BorderLightColor != light)) {
      same = false;
    }
  });
  if (!any || !same) return;
  Table.SetColor(rvtcCellBorderColor, dark);
  if (!Flat) Table.SetColor(rvtcCellBorderLightColor, light);
  ForEachCell(Table, [](TRVTableCellData& Cell, int, int) { Cell.BorderColor = Cell.BorderLightColor = clNone; });
}

// The cell covering the place above (Row, Col), and where it starts. The start
// the last merge of the column kept is taken when that cell still covers the
// place (columns inserted since move cells, so it is checked); else the grid is
// walked up and the start kept for the next row.
TRVTableCellData* MainCellAbove(TTableSubDataInfo& T, const TRVTableRows& Rows, int Row, int Col, int& MainRow,
                                int& MainCol)
{
  if (static_cast<std::size_t>(Col) >= T.MergeStarts.size()) T.MergeStarts.resize(static_cast<std::size_t>(Col) + 1, {-1, -1});
  auto& [startRow, startCol] = T.MergeStarts[static_cast<std::size_t>(Col)];
  if (startRow >= 0 && startRow < Row && startCol <= Col && startCol < Rows.Get(startRow)->Count()) {
    TRVTableCellData* cell = Rows.Get(startRow)->Get(startCol);
    if (cell && Row - 1 - startRow < cell->RowSpan && Col - startCol < cell->ColSpan) {
      MainRow = startRow;
      MainCol = startCol;
      return cell;
    }
  }
  TRVTableCellData* cell = Rows.GetMainCell(Row - 1, Col, MainRow, MainCol);
  startRow = MainRow;
  startCol = MainCol;
  return cell;
}

}  // namespace

int FindColumnBoundary(const std::vector<std::int64_t>& B, std::int64_t X)
{
  const auto it = std::lower_bound(B.begin(), B.end(), X - 1);
  const int i = static_cast<int>(it - B.begin());
  if (it == B.end() || *it == X) return i;
  if (*it - X <= 1) return i + 1 < static_cast<int>(B.size()) && B[static_cast<std::size_t>(i) + 1] == X ? i + 1 : i;
  return i;
}

// ---------------------------------------------------------------- finishing a table

void TTableSubDataInfo::Finalize(const TRVStyle& ARVStyle, int DefStyleNo, int DefParaNo, bool ExplicitTableWidth,
                                 bool AutoHideGridLines, bool UseSingleCellPadding)
{
  TRVTableItemInfo& t = *table;
  const int rows = t.RowCount(), cols = t.ColCount();
  const auto tw = [&](std::int64_t V) { return ARVStyle.TwipsToUnits(Clamp32(V)); };
  const auto emu = [&](std::int64_t V) { return ARVStyle.EMUToUnits(Clamp32(V)); };
  if (CellFlatBorder) t.CellBorderStyle = rvtbColor;
  if (t.GetColor(rvtcBorderColor) == t.GetColor(rvtcBorderLightColor)) t.BorderStyle = rvtbColor;
  if (rows > 0) UnifyCellBorderColors(t, CellFlatBorder);

  if (UseSingleCellPadding)
    t.SetCellPadding(tw(RoundedAverage(CellHPaddingTw + CellVPaddingTw,
                                       std::int64_t{CellHPaddingCount} + CellVPaddingCount)));
  else {
    t.CellHPadding = tw(RoundedAverage(CellHPaddingTw, CellHPaddingCount));
    t.CellVPadding = tw(RoundedAverage(CellVPaddingTw, CellVPaddingCount));
  }

  if (VuzuDedeSpecial)
    t.BestWidth = BestWidth < 1 ? Clamp32(BestWidth) : tw(BestWidth);
  else if (ExplicitTableWidth)
    t.BestWidth = HRules.size() > 1 ? tw(HRules.back() - HRules.front()) : 0;
  else
    t.BestWidth = BestWidth > 0 ? tw(BestWidth) : Clamp32(BestWidth / 50);

  // A thin border in pixels stays one pixel wide.
  const auto borderWidth = [&](std::int64_t Sum, std::int64_t Count) {
    const std::int64_t mean = RoundedAverage(Sum, Count);
    int w = emu(mean);
    if (w == 0 && ARVStyle.Units() == rvstuPixels && mean > 3174) w = 1;
    return w;
  };
  t.CellBorderWidth = borderWidth(CellBorderWidthEMU, CellBorderCount);
  t.BorderWidth = borderWidth(BorderWidthEMU, BorderCount);

  if (UsePrevBottomSpacing) UseBorderVSpacing = true;
  t.CellVSpacing = UseCellVSpacing && rows >= 2 ? tw(RoundedAverage(VSpacingTw, rows - 1)) : -t.CellBorderWidth;

  const auto& W = OutermostCellBorderWidthEMU;
  const auto& N = OutermostCellBorderCount;
  int g = 0;
  std::int64_t outerSum = 0;
  if (UseBorderVSpacing) {
    t.BorderVSpacing = tw(VBorderSpacing1Tw + VBorderSpacing2Tw);
  } else {
    t.BorderWidth = 0;
    t.BorderVSpacing = 0;
    g = N[rtf_side_Top] + N[rtf_side_Bottom];
    outerSum = W[rtf_side_Top] + W[rtf_side_Bottom];
    if (g >= 1) t.BorderWidth = emu(RoundedAverage(outerSum, g)) - t.CellBorderWidth;
  }
  if (UseHSpacing) {
    t.CellHSpacing = tw(RoundedAverage(HSpacingTw, rows));
    t.BorderHSpacing = t.CellHSpacing;
  } else {
    t.CellHSpacing = -t.CellBorderWidth;
    t.BorderHSpacing = 0;
    t.BorderVSpacing = 0;
    g += N[rtf_side_Left] + N[rtf_side_Right];
    outerSum += W[rtf_side_Left] + W[rtf_side_Right];
    if (g > 0) t.BorderWidth = emu(RoundedAverage(outerSum, g)) - t.CellBorderWidth;
  }
  if (g > 0) {
    const std::int64_t outerCount = std::int64_t{N[0]} + N[1] + N[2] + N[3];
    if (t.CellBorderWidth != 0 || outerCount >= 2 * (std::int64_t{rows} + cols)) {
      bool* sides[4] = {&t.VisibleBorders.Left, &t.VisibleBorders.Top, &t.VisibleBorders.Right,
                        &t.VisibleBorders.Bottom};
      for (int k = 0; k < 4; ++k) *sides[k] = N[k] > 0 && t.CellBorderWidth < emu(RoundedAverage(W[k], N[k]));
    } else {
      t.CellBorderWidth = t.BorderWidth;
      t.BorderWidth = 0;
    }
  }

  // A cell's best width is its content's: the grid width less padding, borders and spacing.
  if (!VuzuDedeSpecial) {
    std::int64_t q = 2 * (std::int64_t{t.CellHPadding} + t.CellBorderWidth);
    if (t.CellHSpacing < 0) q -= t.CellBorderWidth;
    if (!Word2000 && t.CellHSpacing > 0) q += t.CellHSpacing;
    const std::int64_t e = Word2000 || t.CellHSpacing < 1 ? q
                           : cols > 1                     ? q + t.CellHSpacing / 2
                                                          : q + t.CellHSpacing;
    ForEachCell(t, [&](TRVTableCellData& Cell, int, int Col) {
      if (Cell.BestWidth <= 0) return;
      const bool edge = Col == 0 || std::int64_t{Col} + Cell.ColSpan >= cols;
      Cell.BestWidth = Clamp32(std::max<std::int64_t>(1, Cell.BestWidth - (edge ? e : q)));
    });
  }
  ForEachCell(t, [&](TRVTableCellData& Cell, int, int) {
    if (Cell.ItemCount() == 0) Cell.AddNL(String(), DefStyleNo, DefParaNo);
  });
  if (!VuzuDedeSpecial && t.BestWidth > 0) {
    std::int64_t w = std::int64_t{t.BestWidth} + 2 * std::int64_t{t.CellBorderWidth};
    if (t.CellHSpacing < 0) w += static_cast<std::int64_t>(HRules.size()) * t.CellHSpacing;
    t.BestWidth = Clamp32(std::max<std::int64_t>(1, w));
  }
  if (AutoHideGridLines) t.Options |= rvtoHideGridLines;
  t.DeleteEmptyRows();
  t.DeleteEmptyCols();
}

// ---------------------------------------------------------------- events

void TRVRTFReaderProperties::TableEvent(TRVRTFTableEventKind Kind, bool& Processed)
{
  Processed = true;
  if (Kind == rvf_tbl_TableStart) {
    StartTable(nullptr);
    return;
  }
  if (FTables.empty()) return;
  switch (Kind) {
    case rvf_tbl_CellEnd: EndCell(); break;
    case rvf_tbl_RowEnd: EndRow(); break;
    case rvf_tbl_TableLastRowEnd: FKeptRow = EndTable(Kind, Processed); break;
    default: (void)EndTable(Kind, Processed); break;
  }
}

std::unique_ptr<TRVTableItemInfo> TRVRTFReaderProperties::NewPendingRow(TCustomRVData* Doc) const
{
  auto row = std::make_unique<TRVTableItemInfo>(1, 1, Doc);
  row->BeforeLoading(FDocFormat);
  return row;
}

void TRVRTFReaderProperties::StartTable(std::unique_ptr<TRVTableItemInfo> KeptRow)
{
  auto T = std::make_unique<TTableSubDataInfo>();
  TCustomRVData* doc = FCurrentRVData;
  if (!KeptRow) KeptRow = std::move(FKeptRow);
  FKeptRow.reset();
  // Past the nesting bound the rows are read into the current document.
  if (!Style() || SubDataDepth() >= MaxRTFSubDocumentDepth) {
    T->Ignored = true;
    FTables.push_back(std::move(T));
    return;
  }
  T->PrevRVData = doc;
  T->table = std::make_unique<TRVTableItemInfo>(0, 0, doc);
  TRVTableItemInfo& table = *T->table;
  if (FPageBreak && FPageBreakRVData == doc) {
    table.SetPageBreakBefore(true);
    FPageBreak = false;
  }
  T->BookmarkName = std::exchange(FBookmarkName, String());
  table.BeforeLoading(FDocFormat);
  table.SetColor(rvtcColor, clNone);
  table.BorderStyle = rvtbRaisedColor;
  table.CellBorderStyle = rvtbLoweredColor;
  for (TRVTableColorProperty p : {rvtcCellBorderColor, rvtcBorderColor, rvtcBorderLightColor, rvtcCellBorderLightColor})
    table.SetColor(p, clWindowText);
  const bool kept = KeptRow != nullptr;
  T->lastrow = kept ? std::move(KeptRow) : NewPendingRow(doc);
  TRVTableCellData* cell = T->lastrow->Cells(0, 0);
  if (!kept) cell->Clear();
  PushSubData(cell);
  FLastRun = nullptr;
  FTables.push_back(std::move(T));
}

void TRVRTFReaderProperties::EndCell()
{
  if (FTables.back()->Ignored) return;
  if (FTables.back()->IsLastRow) {
    // The row after a last row starts a table of its own, taking the row read so far.
    FTables.back()->IsLastRow = false;
    bool processed = true;
    std::unique_ptr<TRVTableItemInfo> kept = EndTable(rvf_tbl_TableLastRowEnd, processed);
    StartTable(std::move(kept));
    if (FTables.back()->Ignored) return;
  }
  TTableSubDataInfo& T = *FTables.back();
  TRVTableRow& row = *T.lastrow->Rows().Get(0);
  if (row.Get(T.Col)->ItemCount() == 0) {
    NewText(String(), rtf_ts_NewPara);
    // A marker that paragraph got is completed before the next cell becomes current.
    UpdateLastMarker(rtf_ump_All);
  }
  T.RowFinished = false;
  // Past the column cap further cells are read into the last one.
  if (T.Col + 1 >= MaxRTFTableColumns) return;
  ++T.Col;
  if (row.Count() <= T.Col) row.Add();
  TRVTableCellData* cell = row.Get(T.Col);
  cell->Clear();
  FCurrentRVData = cell;
  FLastRun = nullptr;
}

void TRVRTFReaderProperties::EndRow()
{
  TTableSubDataInfo& T = *FTables.back();
  if (T.Ignored) return;
  const TRVRTFRowProperties& P = FReader->GetCurRowProps();
  GrowTable(T, P);
  T.RowFinished = true;
  if (!FReader->GetCurCharProps().FHidden) T.Hidden = false;
  ++T.Row;
  T.Col = 0;
  T.lastrow = NewPendingRow(T.PrevRVData);
  T.IsLastRow = P.FLastRow;
  T.PageBreakBefore = false;
  FCurrentRVData = T.lastrow->Cells(0, 0);
  FCurrentRVData->Clear();
  FLastRun = nullptr;
}

std::unique_ptr<TRVTableItemInfo> TRVRTFReaderProperties::EndTable(TRVRTFTableEventKind Kind, bool& Processed)
{
  if (FTables.back()->Ignored) {
    FTables.pop_back();
    return nullptr;
  }
  if (Kind == rvf_tbl_TableEnd && !FTables.back()->RowFinished) {
    Processed = false;
    return nullptr;
  }
  std::unique_ptr<TTableSubDataInfo> T = std::move(FTables.back());
  FTables.pop_back();
  TRVTableItemInfo& table = *T->table;
  // The spare column and any beyond the last boundary go first, so that the
  // widths and edges are those of the real columns. A table ended before any
  // row end has no boundaries and is dropped below.
  if (!T->HRules.empty() && table.RowCount() > 0) {
    const int from = static_cast<int>(T->HRules.size()) - 1;
    if (from < table.ColCount()) table.Rows().DoDeleteCols(from, table.ColCount() - from, false);
  }
  const int paraNo = TableCellParaNo(rvaLeft, 0);
  const int textNo = TableCellTextStyleNo(paraNo);
  if (table.RowCount() > 0 && table.ColCount() > 0)
    T->Finalize(*Style(), textNo, paraNo, false, Flag(AutoHideTableGridLines), Flag(UseSingleCellPadding));
  // A page break inside the table goes to what follows it.
  const bool pageBreak = FPageBreak && FPageBreakRVData != T->PrevRVData;
  if (pageBreak) FPageBreak = false;
  PopSubData();
  FLastRun = nullptr;
  const TRVAlignment alignment = T->AlignmentDefined ? static_cast<TRVAlignment>(T->Alignment) : rvaLeft;
  table.ParaNo = TableCellParaNo(alignment, T->HRules.empty() ? 0 : Clamp32(T->HRules.front()));
  if (table.RowCount() > 0 && table.ColCount() > 0) {
    table.DeleteEmptyRows();
    table.Hidden = T->Hidden;
    const String bookmark = std::exchange(FBookmarkName, T->BookmarkName);
    InsertReadItem(String(), T->table.release(), rtf_ts_NewPara);
    FBookmarkName = bookmark;
  }
  std::unique_ptr<TRVTableItemInfo> kept;
  if (Kind == rvf_tbl_TableLastRowEnd)
    kept = std::move(T->lastrow);
  else if (Kind == rvf_tbl_TableForcedEnd && !T->RowFinished)
    KeepUnfinishedRowText(*T);
  if (pageBreak) {
    FPageBreak = true;
    FPageBreakRVData = FCurrentRVData;
  }
  return kept;
}

// The cells of a row that never ended are read as paragraphs of the document
// around the table, each item keeping its own paragraph flags and bookmark.
void TRVRTFReaderProperties::KeepUnfinishedRowText(TTableSubDataInfo& T)
{
  const TRVTableRow& row = *T.lastrow->Rows().Get(0);
  for (int c = 0; c <= T.Col && c < row.Count(); ++c) {
    auto items = row.Get(c)->ReleaseItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
      TCustomRVItemInfo* item = items[i].get();
      if (item->Checkpoint) {
        FBookmarkName = item->Checkpoint->Name;
        delete std::exchange(item->Checkpoint, nullptr);
      }
      const TRVRTFPosition position = i == 0 || !item->SameAsPrev() ? rtf_ts_NewPara
                                      : item->BR()                  ? rtf_ts_NewLine
                                                                    : rtf_ts_ContinuePara;
      item->ItemOptions &= ~(rvioSameAsPrev | rvioBR);
      const String text = item->ItemText;
      InsertReadItem(text, items[i].release(), position);
    }
  }
  FLastMarker = {};
  FLastNoteRefIndex = -1;
}

// ---------------------------------------------------------------- cells

void TRVRTFReaderProperties::ResetCell(TRVTableCellData& Cell)
{
  Cell.VisibleBorders.SetAll(false);
  Cell.Clear();
  const int paraNo = TableCellParaNo(rvaLeft, 0);
  Cell.AddNL(String(), TableCellTextStyleNo(paraNo), paraNo);
}

void TRVRTFReaderProperties::ApplyCellProperties(TTableSubDataInfo& T, const TRVRTFRowProperties& P,
                                                 TRVTableCellData& Cell, const TRVRTFCellProperties& CP, int S, int C)
{
  const TRVStyle& style = *Style();
  const int r = T.table->RowCount() - 1;
  ++T.CellCount;
  Cell.Color = CP.FColor;
  if (T.VuzuDedeSpecial)
    Cell.BestHeight = style.TwipsToUnits(CP.BestHeightTw);
  else
    Cell.BestHeight = P.FHeightTw > 0 ? style.TwipsToUnits(P.FHeightTw) : 0;
  Cell.IgnoreContentHeight = P.FExactHeight;
  const bool edge[4] = {S == 0, r == 0, C == static_cast<int>(T.HRules.size()) - 1, true};
  bool* visible[4] = {&Cell.VisibleBorders.Left, &Cell.VisibleBorders.Top, &Cell.VisibleBorders.Right,
                      &Cell.VisibleBorders.Bottom};
  for (int side = 0; side < 4; ++side) {
    const TRVRTFBorderSide* b = BorderedSide(CP.FBorder, side);
    *visible[side] = b != nullptr;
    if (!b) continue;
    if (edge[side]) {
      T.OutermostCellBorderWidthEMU[static_cast<std::size_t>(side)] += b->FWidthEMU;
      ++T.OutermostCellBorderCount[static_cast<std::size_t>(side)];
    } else {
      T.CellBorderWidthEMU += b->FWidthEMU;
      ++T.CellBorderCount;
    }
  }
  Cell.BorderColor = SideColor(CP.FBorder, rtf_side_Left, rtf_side_Top);
  Cell.BorderLightColor = SideColor(CP.FBorder, rtf_side_Right, rtf_side_Bottom);
  if (Cell.BorderColor != clNone && Cell.BorderLightColor != clNone && Cell.BorderColor != Cell.BorderLightColor)
    T.CellFlatBorder = false;
  if (T.VuzuDedeSpecial) {
    Cell.BestWidth = CP.FBestWidth > 0 ? style.TwipsToUnits(CP.FBestWidth) : CP.FBestWidth;
  } else {
    if (CP.FBestWidth != 0) T.Word2000 = true;
    if (T.Word2000)
      Cell.BestWidth = CP.FBestWidth > 0 ? style.TwipsToUnits(CP.FBestWidth) : CP.FBestWidth / 50;
    else
      Cell.BestWidth = style.TwipsToUnits(Clamp32(T.HRules[static_cast<std::size_t>(C)] -
                                                  T.HRules[static_cast<std::size_t>(S)]));
  }
  Cell.Rotation = CP.FTextFlow == rtf_ctf_TopDown ? rvrot90 : CP.FTextFlow == rtf_ctf_BottomUp ? rvrot270 : rvrotNone;
  Cell.VAlign = CP.FVAlign == rtf_val_Bottom ? rvcBottom : CP.FVAlign == rtf_val_Center ? rvcMiddle : rvcTop;
}

// ---------------------------------------------------------------- rows

void TRVRTFReaderProperties::GrowTable(TTableSubDataInfo& T, const TRVRTFRowProperties& P)
{
  const TRVStyle& style = *Style();
  const auto tw = [&](std::int64_t V) { return style.TwipsToUnits(Clamp32(V)); };
  TRVTableItemInfo& table = *T.table;
  TRVTableRows& rows = table.Rows();
  const int r = table.RowCount();
  TRVTableRow& pending = *T.lastrow->Rows().Get(0);
  // The cells ended by \cell, and the open one when it holds text.
  const int pendingCols = std::min(pending.Count(), T.Col + (pending.Get(T.Col)->ItemCount() > 0 ? 1 : 0));

  // The row's cells: one per \cellx, or per cell read when the row gives fewer
  // boundaries, each boundary right of the one before it.
  static const TRVRTFCellProperties NoProperties;
  const int given = static_cast<int>(P.FCellProps.size());
  const int n = std::min(std::max(given, pendingCols), MaxRTFTableColumns);
  std::int64_t x0 = P.FLeftTw;
  const std::int64_t firstX = given > 0 ? P.FCellProps[0].FRightBoundaryTw : x0 + DefaultCellWidthTw;
  if (x0 > firstX + 1) x0 = firstX - 10;
  std::vector<const TRVRTFCellProperties*> props(static_cast<std::size_t>(n));
  std::vector<std::int64_t> xs(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::int64_t prev = i ? xs[static_cast<std::size_t>(i) - 1] : x0;
    props[static_cast<std::size_t>(i)] = i < given ? &P.FCellProps[static_cast<std::size_t>(i)] : &NoProperties;
    const std::int64_t x = i < given ? P.FCellProps[static_cast<std::size_t>(i)].FRightBoundaryTw : prev + DefaultCellWidthTw;
    xs[static_cast<std::size_t>(i)] = std::max(x, prev + 2);
  }
  // The gap each side of a cell's text, at most a quarter of the narrowest
  // cell: a larger one leaves some cell no room for its text.
  std::int64_t gap = P.FGapHTw;
  for (int i = 0; i < n; ++i) {
    const std::int64_t prev = i ? xs[static_cast<std::size_t>(i) - 1] : x0;
    gap = std::min(gap, (xs[static_cast<std::size_t>(i)] - prev) / 4);
  }
  const auto moveContent = [&](int i, TRVTableCellData& Into) {
    if (i < pendingCols) Into.DrainFrom(pending.Get(i));
  };

  // 1. Columns for the row's cells. A later row is appended once its
  // boundaries have joined the grid, made of its own blocks only, so that a
  // row costs its cells, not the grid's width.
  if (r == 0) {
    rows.Reset(1, n + 1);
  } else if (const int cols = table.ColCount(); cols < n + 1) {
    rows.DoInsertCols(cols, n + 1 - cols, -1, false);
    rows.MergeCells(0, cols, n + 1 - cols, r, true, false);
    ResetCell(*table.Cells(0, cols));
  }
  if (P.FHeading) table.SetHeadingRowCount(r + 1);
  if (r == 0) {
    T.Alignment = P.FAlignment;
    T.AlignmentDefined = P.FAlignmentDefined;
  } else if (!P.FAlignmentDefined || P.FAlignment != T.Alignment) {
    T.AlignmentEqual = false;
  }
  auto& outerW = T.OutermostCellBorderWidthEMU;
  auto& outerN = T.OutermostCellBorderCount;
  const auto toInner = [&](int Side) {
    T.CellBorderWidthEMU += outerW[static_cast<std::size_t>(Side)];
    T.CellBorderCount += outerN[static_cast<std::size_t>(Side)];
    outerW[static_cast<std::size_t>(Side)] = 0;
    outerN[static_cast<std::size_t>(Side)] = 0;
  };
  if (r > 0) toInner(rtf_side_Bottom);

  // 5. Spacing; a side not given counts as negative.
  const auto spacing = [&](int Side) -> std::int64_t {
    return P.FUseSpacing[static_cast<std::size_t>(Side)] ? P.FSpacingTw[static_cast<std::size_t>(Side)] : -1;
  };
  const auto padding = [&](int Side) -> std::int64_t {
    if (P.FUsePadding[static_cast<std::size_t>(Side)]) return P.FPaddingTw[static_cast<std::size_t>(Side)];
    return Side == rtf_side_Left || Side == rtf_side_Right ? gap : 0;
  };
  const auto hasBorder = [&](int Side) { return BorderedSide(P.FBorder, Side) != nullptr; };
  const std::int64_t top = spacing(rtf_side_Top), bottom = spacing(rtf_side_Bottom);
  const std::int64_t left = spacing(rtf_side_Left), right = spacing(rtf_side_Right);
  if (r == 0) {
    if (top >= 0) {
      T.VBorderSpacing1Tw = top;
      T.UseBorderVSpacing = true;
    }
    table.VisibleBorders.Top = hasBorder(rtf_side_Top);
    table.VisibleBorders.Left = hasBorder(rtf_side_Left);
    table.VisibleBorders.Right = hasBorder(rtf_side_Right);
  } else if (top >= 0) {
    T.VSpacingTw += top;
  }
  table.VisibleBorders.Bottom = hasBorder(rtf_side_Bottom);
  T.VSpacingTw += T.VBorderSpacing2Tw;
  if (left >= 0 || right >= 0) T.UseHSpacing = true;
  if (r > 0 && (top >= 0 || T.UsePrevBottomSpacing)) T.UseCellVSpacing = true;
  T.VBorderSpacing2Tw = std::max<std::int64_t>(bottom, 0);
  T.UsePrevBottomSpacing = bottom >= 0;
  T.HSpacingTw += (left >= 0 ? left : gap - padding(rtf_side_Left)) +
                  (right >= 0 ? right : gap - padding(rtf_side_Right));

  // 6. Row borders and padding.
  for (int side = 0; side < 4; ++side)
    if (const TRVRTFBorderSide* b = BorderedSide(P.FBorder, side)) {
      T.BorderWidthEMU += b->FWidthEMU;
      ++T.BorderCount;
    }
  T.CellVPaddingTw += padding(rtf_side_Top) + padding(rtf_side_Bottom);
  T.CellVPaddingCount += 2;
  T.CellHPaddingTw += padding(rtf_side_Left) + padding(rtf_side_Right);
  T.CellHPaddingCount += 2;

  // 7. The table's width: exact widths of our own writer win; a length is never replaced by a percentage.
  if (P.VuzuDedeSpecial) {
    T.BestWidth = P.FBestWidth;
    T.VuzuDedeSpecial = true;
  } else if (P.FBestWidth > 0) {
    if (T.BestWidth == 0 || (T.BestWidth > 0 && T.BestWidth < P.FBestWidth)) T.BestWidth = P.FBestWidth;
  } else if (P.FBestWidth < 0) {
    if (T.BestWidth == 0 || (T.BestWidth < 0 && T.BestWidth > P.FBestWidth)) T.BestWidth = P.FBestWidth;
  }
  if (const TColor c = SideColor(P.FBorder, rtf_side_Left, rtf_side_Top); c != clNone)
    table.SetColor(rvtcBorderLightColor, c);
  if (const TColor c = SideColor(P.FBorder, rtf_side_Right, rtf_side_Bottom); c != clNone)
    table.SetColor(rvtcBorderColor, c);
  if (r == 0) {
    table.SetRowKeepTogether(P.FKeepTogether, r);
    rows.Get(r)->PageBreakBefore = T.PageBreakBefore;
    table.SetColor(rvtcColor, P.FColor);
    T.HRules.assign(1, x0);
    T.HRules.insert(T.HRules.end(), xs.begin(), xs.end());
    for (int i = 0; i < n; ++i) {
      const TRVRTFCellProperties& cp = *props[static_cast<std::size_t>(i)];
      if (cp.FHMerge == rtf_cm_Merged && i > 0) {
        int mr = 0, mc = 0;
        TRVTableCellData* main = rows.GetMainCell(0, i - 1, mr, mc);
        // The merged cell spans the grid width of the cells it joins.
        if (rows.MergeCells(0, mc, i - mc + 1, 1, true, false) && !T.VuzuDedeSpecial && !T.Word2000)
          main->BestWidth = tw(xs[static_cast<std::size_t>(i)] - T.HRules[static_cast<std::size_t>(mc)]);
      }
      if (TRVTableCellData* cell = table.Cells(0, i)) {
        ApplyCellProperties(T, P, *cell, cp, i, i + 1);
        cell->Clear();
        moveContent(i, *cell);
      }
    }
    return;
  }

  std::vector<std::int64_t>& B = T.HRules;
  // The cell of an earlier row at a new column takes the look and the content
  // of its right neighbour and widens over the column; the new place's empty
  // paragraph gives way, so the cell does not open with a blank line.
  const auto spreadOver = [&](int Col) {
    for (int rr = 0; rr < r; ++rr) {
      const TRVTableRow* row = rows.Get(rr);
      if (Col + 1 >= row->Count()) continue;
      TRVTableCellData* fresh = row->Get(Col);
      TRVTableCellData* neighbour = row->Get(Col + 1);
      if (!fresh || !neighbour) continue;
      fresh->AssignAttributesFrom(*neighbour, true, 1, 1);
      fresh->Clear();
      fresh->DrainFrom(neighbour);
      rows.MergeCells(rr, Col, neighbour->ColSpan + 1, neighbour->RowSpan, true, false);
    }
  };
  // The earlier rows' places of a new column become one reset cell.
  const auto newColumnBlock = [&](int Col) -> TRVTableCellData* {
    rows.MergeCells(0, Col, 1, r, true, false);
    TRVTableCellData* cell = table.Cells(0, Col);
    if (cell) ResetCell(*cell);
    return cell;
  };
  // The blocks of the new row, left to right: the part left of its start,
  // its cells (Cell >= 0), and cells with no room of their own (Joins).
  struct TBlock {
    int S, C, Cell;
    bool Joins;
    std::int64_t WidthTw;
  };
  std::vector<TBlock> blocks;

  // 13. Where the row starts.
  const std::int64_t start = Snapped(B, r, x0);
  const int k = FindColumnBoundary(B, start);
  int s = 0;
  if (k == 0 && start < B.front() - 1) {
    toInner(rtf_side_Left);
    B.insert(B.begin(), start);
    rows.DoInsertCols(0, 1, -1, false);
    newColumnBlock(0);
  } else if (k == static_cast<int>(B.size())) {
    toInner(rtf_side_Right);
    B.push_back(start);
    rows.DoInsertCols(k - 1, 2, -1, false);
    newColumnBlock(k);
    spreadOver(k - 1);
    blocks.push_back({0, k, -1, false, B[static_cast<std::size_t>(k)] - B.front() - 2 * gap});
    s = k;
  } else if (k > 0) {
    if (std::abs(start - B[static_cast<std::size_t>(k)]) > 1) {
      B.insert(B.begin() + k, start);
      rows.DoInsertCols(k - 1, 1, -1, false);
      spreadOver(k - 1);
    }
    blocks.push_back({0, k, -1, false, B[static_cast<std::size_t>(k)] - B.front()});
    s = k;
  }

  // 14. The cells' boundaries join the grid, left to right.
  for (int i = 0; i < n; ++i) {
    const TRVRTFCellProperties& cp = *props[static_cast<std::size_t>(i)];
    std::int64_t x = xs[static_cast<std::size_t>(i)];
    if (cp.FHMerge == rtf_cm_First && i + 1 < n) {
      const std::int64_t next = xs[static_cast<std::size_t>(i) + 1];
      x = s + 1 < static_cast<int>(B.size()) ? std::min(B[static_cast<std::size_t>(s) + 1], next) : next;
    }
    x = Snapped(B, r, x);
    const int c = FindColumnBoundary(B, x);
    if (c == static_cast<int>(B.size())) {
      const int spare = c - 1;
      rows.DoInsertCols(spare, 1, -1, false);
      B.push_back(x);
      if (TRVTableCellData* block = newColumnBlock(spare))
        block->BestWidth = tw(B[static_cast<std::size_t>(c)] - B[static_cast<std::size_t>(c) - 1]);
    } else if (c <= s) {
      // No room of its own: its text joins the cell before it.
      blocks.push_back({s, s, i, true, 0});
      continue;
    } else if (std::abs(B[static_cast<std::size_t>(c)] - x) > 1) {
      B.insert(B.begin() + c, x);
      rows.DoInsertCols(c - 1, 1, -1, false);
      spreadOver(c - 1);
    }
    blocks.push_back({s, c, i, false, 0});
    s = c;
  }

  // The row: its blocks, and one reset cell over what it leaves to the right (15).
  const int cols = table.ColCount();
  TRVTableRow* row = rows.Add(0);
  for (int col = 0; col < cols; ++col) static_cast<TRVDataList*>(row)->Add(nullptr);
  const auto place = [&](int S, int C) -> TRVTableCellData& {
    auto cell = std::make_unique<TRVTableCellData>(row);
    cell->ColSpan = C - S;
    TRVTableCellData& placed = *cell;
    row->Put(S, std::move(cell));
    return placed;
  };
  for (const TBlock& b : blocks)
    if (!b.Joins) place(b.S, b.C);
  if (s < cols) ResetCell(place(s, cols));
  table.SetRowKeepTogether(P.FKeepTogether, r);
  row->PageBreakBefore = T.PageBreakBefore;

  for (const TBlock& b : blocks) {
    if (b.Cell < 0) {
      TRVTableCellData& first = *table.Cells(r, 0);
      if (b.C > 0) ResetCell(first);
      first.BestWidth = tw(b.WidthTw);
      continue;
    }
    if (b.Joins) {
      int mr = 0, mc = 0;
      if (b.S > 0) moveContent(b.Cell, *rows.GetMainCell(r, b.S - 1, mr, mc));
      continue;
    }
    const TRVRTFCellProperties& cp = *props[static_cast<std::size_t>(b.Cell)];
    const int c = b.C;
    const int bs = b.S;
    if (cp.FHMerge == rtf_cm_Merged && bs > 0) {
      int mr = 0, mc = 0;
      TRVTableCellData* main = rows.GetMainCell(r, bs - 1, mr, mc);
      if (rows.MergeCells(mr, mc, c - mc, r - mr + 1, true, false) && !T.VuzuDedeSpecial && !T.Word2000)
        main->BestWidth = tw(B[static_cast<std::size_t>(c)] - B[static_cast<std::size_t>(mc)]);
    }
    if (cp.FVMerge == rtf_cm_Merged) {
      int mr = 0, mc = 0;
      TRVTableCellData* main = MainCellAbove(T, rows, r, bs, mr, mc);
      const int span = std::max(c - mc, main->ColSpan);
      if (rows.MergeCells(mr, mc, span, r - mr + 1, true, false)) {
        if (!T.VuzuDedeSpecial && P.FHeightTw > 0)
          main->BestHeight = Clamp32(std::int64_t{main->BestHeight} + style.TwipsToUnits(P.FHeightTw));
        const TRVRTFBorderSide* bottom = BorderedSide(cp.FBorder, rtf_side_Bottom);
        main->VisibleBorders.Bottom = bottom != nullptr;
        if (bottom) {
          T.CellBorderWidthEMU += bottom->FWidthEMU;
          ++T.CellBorderCount;
        }
      }
    }
    if (TRVTableCellData* cell = row->Get(bs)) {
      ApplyCellProperties(T, P, *cell, cp, bs, c);
      cell->Clear();
      moveContent(b.Cell, *cell);
    }
  }
}

}  // namespace richtext
