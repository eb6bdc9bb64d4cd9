#include "richtext/RVTable.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "Common/xStreams.h"

namespace richtext {

namespace {

const String& InvalidIndex()
{
  static const String message = u"Invalid row or column index";
  return message;
}

void CheckIndex(bool Valid)
{
  if (!Valid) throw EVuzuDedeError(InvalidIndex());
}

std::size_t At(int Index) { return static_cast<std::size_t>(Index); }

}  // namespace

TRVStyleLength RoundedMean(TRVStyleLength A, TRVStyleLength B)
{
  const std::int64_t sum = std::int64_t{A} + B;
  std::int64_t half = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
  if (sum - 2 * half == 1 && (half & 1)) ++half;
  return static_cast<TRVStyleLength>(half);
}

// ---------------------------------------------------------------- backgrounds

void TRVBackgroundOwner::SetBackgroundStyle(TRVItemBackgroundStyle Value)
{
  if (!FBackground) FBackground = std::make_unique<TRVItemBackground>();
  FBackground->Style = Value;
  DropEmptyRecord();
}

void TRVBackgroundOwner::SetBackgroundImage(std::unique_ptr<TRVGraphic> Value)
{
  if (!FBackground) FBackground = std::make_unique<TRVItemBackground>();
  FBackground->Image = std::move(Value);
  DropEmptyRecord();
}

bool TRVBackgroundOwner::HasBackgroundImage() const
{
  const TRVGraphic* image = BackgroundImage();
  return image && !image->Bytes.empty() && image->Width > 0 && image->Height > 0;
}

void TRVBackgroundOwner::SaveBackgroundImageToStream(qvx::TStream& Stream) const
{
  if (const TRVGraphic* image = BackgroundImage()) Stream.Write(image->Bytes.data(), image->Bytes.size());
}

void TRVBackgroundOwner::AssignBackground(const TRVBackgroundOwner& Source)
{
  const TRVGraphic* image = Source.BackgroundImage();
  SetBackgroundImage(image ? std::make_unique<TRVGraphic>(*image) : nullptr);
  SetBackgroundStyle(Source.BackgroundStyle());
  BackgroundImageFileName = Source.BackgroundImageFileName;
}

void TRVBackgroundOwner::DropEmptyRecord()
{
  if (FBackground && !FBackground->Image && FBackground->Style == rvbsColor) FBackground.reset();
}

// ---------------------------------------------------------------- location record

std::unique_ptr<TRVStoreSubRVData> TRVTableStoreSubRVData::Duplicate() const
{
  return std::make_unique<TRVTableStoreSubRVData>(Row, Col);
}

int TRVTableStoreSubRVData::Compare(const TRVStoreSubRVData& Other) const
{
  const auto& other = dynamic_cast<const TRVTableStoreSubRVData&>(Other);
  return Row != other.Row ? Row - other.Row : Col - other.Col;
}

// ---------------------------------------------------------------- cells

TRVTableCellData::TRVTableCellData(TRVTableRow* ARow) : TRVItemFormattedData(ARow) { AddNLW(String(), 0, 0); }

TRVTableCellData::~TRVTableCellData() = default;

void TRVTableCellData::ResetProperties()
{
  Color = BorderColor = BorderLightColor = clNone;
  Opacity = 100000;
  BestWidth = BestHeight = 0;
  VisibleBorders = TRVBooleanRect();
  VAlign = rvcVDefault;
  IgnoreContentHeight = false;
  Hint.clear();
  Rotation = rvrotNone;
  Tag.clear();
  Options = 0;
  SetBackgroundImage(nullptr);
  SetBackgroundStyle(rvbsColor);
  BackgroundImageFileName.clear();
  State = 0;
}

void TRVTableCellData::SetOwnerRow(TRVTableRow* ARow) { SetList(ARow); }

TRVTableRow* TRVTableCellData::Row() const { return static_cast<TRVTableRow*>(List()); }

TRVTableItemInfo* TRVTableCellData::GetTable() const
{
  const TRVTableRow* row = Row();
  return row && row->Rows() ? row->Rows()->Table() : nullptr;
}

TRVCellVAlign TRVTableCellData::GetRealVAlign() const
{
  if (VAlign != rvcVDefault) return VAlign;
  const TRVTableRow* row = Row();
  if (row && row->VAlign != rvcVDefault) return row->VAlign;
  return rvcMiddle;
}

bool TRVTableCellData::HasData(bool CheckStyles) const
{
  if (ItemCount() != 1) return ItemCount() > 1;
  const TCustomRVItemInfo* item = GetItem(0);
  if (item->Checkpoint) return true;
  const bool text = item->StyleNo >= 0;
  if (CheckStyles) return !(text && item->StyleNo == 0 && item->ParaNo == 0 && item->ItemText.empty());
  return !text || !item->ItemText.empty();
}

void TRVTableCellData::AssignAttributesFrom(const TRVTableCellData& Source, bool IncludeSize, int DivColSpan,
                                            int DivRowSpan)
{
  Color = Source.Color;
  BorderColor = Source.BorderColor;
  BorderLightColor = Source.BorderLightColor;
  Opacity = Source.Opacity;
  VisibleBorders = Source.VisibleBorders;
  VAlign = Source.VAlign;
  AssignBackground(Source);
  Rotation = Source.Rotation;
  Options = Source.Options;
  Hint = Source.Hint;
  Tag = Source.Tag;
  IgnoreContentHeight = Source.IgnoreContentHeight;
  if (IncludeSize) {
    // A divisor below 1 (a span from a damaged grid) divides by 1.
    BestWidth = static_cast<TRVStyleLength>(Source.BestWidth / std::max(DivColSpan, 1));
    BestHeight = static_cast<TRVStyleLength>(Source.BestHeight / std::max(DivRowSpan, 1));
  }
}

void TRVTableCellData::ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits,
                                               bool Recursive)
{
  if (Recursive) TCustomRVData::ConvertToDifferentUnits(OldUnits, NewUnits, true);
  BestHeight = Style.GetAsDifferentUnitsEx(BestHeight, OldUnits, NewUnits);
  if (BestWidth > 0) BestWidth = Style.GetAsDifferentUnitsEx(BestWidth, OldUnits, NewUnits);
}

TColor TRVTableCellData::GetColor() const
{
  const TRVTableItemInfo* table = GetTable();
  if (!table) return Color;
  int row = 0, col = 0;
  if (!table->GetCellPosition(this, row, col)) return Color;
  return table->GetCellColor(row, col, true, true);
}

TColor TRVTableCellData::GetCellColor() const
{
  const TRVTableItemInfo* table = GetTable();
  int row = 0, col = 0;
  if (!table || !table->GetCellPosition(this, row, col)) return Color;
  return table->GetCellColor(row, col, false, false);
}

bool TRVTableCellData::KeepTogether() const { return Row() && Row()->KeepTogether; }

int TRVTableCellData::GetParentInfo(std::unique_ptr<TRVStoreSubRVData>& Location) const
{
  Location.reset();
  const TRVTableItemInfo* table = GetTable();
  if (!table) return -1;
  int row = 0, col = 0;
  if (table->GetCellPosition(this, row, col)) Location = std::make_unique<TRVTableStoreSubRVData>(row, col);
  return table->GetMyItemNo();
}

TCustomRVData::TRVPrintFieldList* TRVTableCellData::GetPrintFieldList(bool AllowCreate)
{
  const TRVTableItemInfo* table = GetTable();
  if (!table || table->GetMyItemNo() < 0) return nullptr;
  return TRVItemFormattedData::GetPrintFieldList(AllowCreate);
}

// ---------------------------------------------------------------- rows

TRVTableRow::TRVTableRow(int nCols, TRVTableRows* ARows)
  : TRVDataList(ARows ? ARows->MainRVData() : nullptr), FRows(ARows)
{
  for (int i = 0; i < nCols; ++i) Add();
}

TCustomRVData* TRVTableRow::GetParentRVData() const { return FRows ? FRows->MainRVData() : nullptr; }

std::unique_ptr<TRVTableCellData> TRVTableRow::NewCell() { return std::make_unique<TRVTableCellData>(this); }

TRVTableCellData* TRVTableRow::Add()
{
  if (FRows) FRows->Touch();
  FItems.push_back(NewCell());
  return static_cast<TRVTableCellData*>(FItems.back().get());
}

TRVTableCellData* TRVTableRow::Insert(int Index)
{
  CheckIndex(Index >= 0 && Index <= Count());
  if (FRows) FRows->Touch();
  return static_cast<TRVTableCellData*>(FItems.insert(FItems.begin() + Index, NewCell())->get());
}

TRVTableCellData* TRVTableRow::Get(int Index) const
{
  CheckIndex(Index >= 0 && Index < Count());
  return static_cast<TRVTableCellData*>(FItems[At(Index)].get());
}

void TRVTableRow::Put(int Index, std::unique_ptr<TRVTableCellData> Cell)
{
  CheckIndex(Index >= 0 && Index < Count());
  if (FRows) FRows->Touch();
  if (Cell) Cell->SetOwnerRow(this);
  FItems[At(Index)] = std::move(Cell);
}

void TRVTableRow::GetBestHeight(TRVStyleLength& Height, bool& IgnoreContentHeight) const
{
  Height = 0;
  IgnoreContentHeight = true;
  for (int i = 0; i < Count(); ++i) {
    const TRVTableCellData* cell = Get(i);
    if (!cell || cell->RowSpan != 1) continue;
    Height = std::max(Height, cell->BestHeight);
    IgnoreContentHeight = IgnoreContentHeight && cell->IgnoreContentHeight;
  }
}

// ---------------------------------------------------------------- row list

TRVTableRows::TRVTableRows(int nRows, int nCols, TCustomRVData* AMainRVData, TRVTableItemInfo* ATable)
  : FMainRVData(AMainRVData), FTable(ATable)
{
  Reset(nRows, nCols);
}

std::unique_ptr<TRVTableRow> TRVTableRows::NewRow(int nCols) { return std::make_unique<TRVTableRow>(nCols, this); }

void TRVTableRows::Reset(int nRows, int nCols)
{
  Touch();
  FRows.clear();
  for (int i = 0; i < nRows; ++i) Add(nCols);
}

TRVTableRow* TRVTableRows::Add(int nCols)
{
  Touch();
  FRows.push_back(NewRow(nCols));
  return FRows.back().get();
}

TRVTableRow* TRVTableRows::Insert(int Index, int nCols)
{
  CheckIndex(Index >= 0 && Index <= Count());
  Touch();
  return FRows.insert(FRows.begin() + Index, NewRow(nCols))->get();
}

TRVTableRow* TRVTableRows::Get(int Index) const
{
  CheckIndex(Index >= 0 && Index < Count());
  return FRows[At(Index)].get();
}

void TRVTableRows::Put(int Index, std::unique_ptr<TRVTableRow> Row)
{
  CheckIndex(Index >= 0 && Index < Count() && Row);
  Touch();
  Row->FRows = this;
  FRows[At(Index)] = std::move(Row);
}

void TRVTableRows::Delete(int Index)
{
  CheckIndex(Index >= 0 && Index < Count());
  Touch();
  FRows.erase(FRows.begin() + Index);
}

bool TRVTableRows::Empty() const { return FRows.empty() || FRows.front()->Count() == 0; }

// ---------------------------------------------------------------- formatting record

void TRVTableItemFormattingInfo::Assign(const TRVTableItemFormattingInfo& Source)
{
  ColWidths = Source.ColWidths;
  RowHeights = Source.RowHeights;
  ColStarts = Source.ColStarts;
  RowStarts = Source.RowStarts;
  FWidth = Source.FWidth;
  FHeight = Source.FHeight;
}

void TRVTableItemFormattingInfo::Clear()
{
  for (auto* list : {&ColWidths, &RowHeights, &ColStarts, &RowStarts}) std::vector<int>().swap(*list);
}

void TRVTableItemFormattingInfo::QuickClear()
{
  for (auto* list : {&ColWidths, &RowHeights, &ColStarts, &RowStarts}) list->clear();
}

// ---------------------------------------------------------------- the table

TRVTableItemInfo::TRVTableItemInfo(TCustomRVData* RVData) : TRVFullLineItemInfo(RVData) { Init(1, 1, RVData); }

TRVTableItemInfo::TRVTableItemInfo(int nRows, int nCols, TCustomRVData* RVData) : TRVFullLineItemInfo(RVData)
{
  Init(nRows, nCols, RVData);
}

void TRVTableItemInfo::Init(int nRows, int nCols, TCustomRVData* RVData)
{
  StyleNo = rvsTable;
  FRows = std::make_unique<TRVTableRows>(std::max(nRows, 0), std::max(nCols, 0), RVData, this);
  for (int i = 0; i < RVTableColorCount; ++i) FColors[At(i)] = GetDefaultColorValue(TRVTableColorProperty(i));
  State = rvtsModified | rvtsJustCreated;
}

bool TRVTableItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  switch (Prop) {
    case rvbpDrawingChangesFont:
    case rvbpAlwaysInText:
    case rvbpHasSubRVData:
    case rvbpNoHTML_P:
    case rvbpNeedFormatForRTFSaving: return true;
    case rvbpDocXInRun: return false;
    default: return TRVFullLineItemInfo::GetBoolValue(Prop);
  }
}

bool TRVTableItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const
{
  return Prop != rvbpPrintToBMP && TRVFullLineItemInfo::GetBoolValueEx(Prop, ARVStyle);
}

int TRVTableItemInfo::ColCount() const { return RowCount() == 0 ? 0 : FRows->Get(0)->Count(); }

TRVTableCellData* TRVTableItemInfo::Cells(int Row, int Col) const { return FRows->Get(Row)->Get(Col); }

TColor TRVTableItemInfo::GetDefaultColorValue(TRVTableColorProperty Prop)
{
  switch (Prop) {
    case rvtcColor: return clWindow;
    case rvtcBorderLightColor:
    case rvtcCellBorderLightColor: return 0xFF000014;  // the button highlight
    case rvtcBorderColor:
    case rvtcCellBorderColor:
    case rvtcVRuleColor:
    case rvtcHRuleColor: return clWindowText;
    default: return clNone;
  }
}

TRVStyleLength TRVTableItemInfo::CellPadding() const { return RoundedMean(CellHPadding, CellVPadding); }

TRVTableCellData* TRVTableRows::GetMainCell(int Row, int Col, int& MainRow, int& MainCol) const
{
  CheckIndex(Row >= 0 && Row < Count() && Col >= 0 && Col < Get(Row)->Count());
  MainRow = Row;
  MainCol = Col;
  if (TRVTableCellData* cell = Get(Row)->Get(Col)) return cell;
  // Left along each row, then one row up; a grid whose spans leave the place
  // uncovered would walk above row 0.
  for (;; --MainRow) {
    if (MainRow < 0) throw EVuzuDedeError(u"No cell covers the place: the table's spans are broken");
    const TRVTableRow* row = Get(MainRow);
    MainCol = std::min(Col, row->Count() - 1);
    while (MainCol > 0 && !row->Get(MainCol)) --MainCol;
    const TRVTableCellData* cell = MainCol >= 0 ? row->Get(MainCol) : nullptr;
    if (cell && Col - MainCol < cell->ColSpan && Row - MainRow < cell->RowSpan) return row->Get(MainCol);
  }
}

bool TRVTableItemInfo::CanUseHeadingRowCount() const
{
  const int h = std::min(HeadingRowCount(), RowCount());
  if (h <= 0) return false;
  for (int c = ColCount() - 1; c >= 0;) {
    int mr = 0, mc = 0;
    const TRVTableCellData* cell = FRows->GetMainCell(h - 1, c, mr, mc);
    if (std::int64_t{mr} + cell->RowSpan - 1 > h - 1) return false;
    c = mc - 1;
  }
  return true;
}

int TRVTableItemInfo::GetRealHeadingRowCount() const
{
  return CanUseHeadingRowCount() ? std::min(HeadingRowCount(), RowCount()) : 0;
}

TColor TRVTableItemInfo::GetCellColor(int Row, int Col, bool UseTableColor, bool UseParentColor) const
{
  const auto set = [](TColor C) { return C != clNone; };
  if (set(GetColor(rvtcCellOverrideColor))) return GetColor(rvtcCellOverrideColor);
  if (const TRVTableCellData* cell = Cells(Row, Col); cell && set(cell->Color)) return cell->Color;
  int headings = HeadingRowCount();
  if (set(GetColor(rvtcHeadingRowColor))) {
    headings = std::max(headings, 1);
    if (Row < headings) return GetColor(rvtcHeadingRowColor);
  }
  if (Row == RowCount() - 1 && set(GetColor(rvtcLastRowColor))) return GetColor(rvtcLastRowColor);
  if (Col == 0 && set(GetColor(rvtcFirstColumnColor))) return GetColor(rvtcFirstColumnColor);
  if (Col == ColCount() - 1 && set(GetColor(rvtcLastColumnColor))) return GetColor(rvtcLastColumnColor);
  const auto band = [&](TRVTableColorProperty Odd, TRVTableColorProperty Even, std::int64_t Position, int Size) {
    if ((!set(GetColor(Odd)) && !set(GetColor(Even))) || Size <= 0) return clNone;
    const std::int64_t at = std::llabs(Position % (2 * std::int64_t{Size}));
    return GetColor(at < Size ? Odd : Even);
  };
  const std::int64_t col = Col - (set(GetColor(rvtcFirstColumnColor)) ? 1 : 0);
  if (TColor c = band(rvtcOddColumnsColor, rvtcEvenColumnsColor, col, GetIntProperty(rvtiColBandSize)); set(c))
    return c;
  if (TColor c = band(rvtcOddRowsColor, rvtcEvenRowsColor, std::int64_t{Row} - headings,
                      GetIntProperty(rvtiRowBandSize));
      set(c))
    return c;
  TColor color = UseTableColor ? Color() : clNone;
  if (color == clNone && UseParentColor) {
    TCustomRVData* doc = FRows->MainRVData();
    if (doc && GetMyItemNo() >= 0) {
      const TRVStyle* style = doc->GetRVStyle();
      if (style && ParaNo >= 0 && ParaNo < style->ParaStyles().Count())
        color = style->ParaStyles().Items(ParaNo).Background.Color;
      if (color == clNone) color = doc->GetColor();
    }
  }
  return color;
}

void TRVTableItemInfo::AssignProperties(const TRVTableItemInfo& Source)
{
  Options = Source.Options;
  PrintOptions = Source.PrintOptions;
  BestWidth = Source.BestWidth;
  AssignBackground(Source);
  SetHeadingRowCount(Source.HeadingRowCount());
  TextRowSeparator = Source.TextRowSeparator;
  TextColSeparator = Source.TextColSeparator;
  BorderWidth = Source.BorderWidth;
  BorderStyle = Source.BorderStyle;
  BorderVSpacing = Source.BorderVSpacing;
  BorderHSpacing = Source.BorderHSpacing;
  CellBorderWidth = Source.CellBorderWidth;
  Opacity = Source.Opacity;
  CellHPadding = Source.CellHPadding;
  CellVPadding = Source.CellVPadding;
  CellBorderStyle = Source.CellBorderStyle;
  VRuleWidth = Source.VRuleWidth;
  HRuleWidth = Source.HRuleWidth;
  CellVSpacing = Source.CellVSpacing;
  CellHSpacing = Source.CellHSpacing;
  VOutermostRule = Source.VOutermostRule;
  HOutermostRule = Source.HOutermostRule;
  SetIntProperty(rvtiRowBandSize, Source.GetIntProperty(rvtiRowBandSize));
  SetIntProperty(rvtiColBandSize, Source.GetIntProperty(rvtiColBandSize));
  FColors = Source.FColors;
}

bool TRVTableItemInfo::SetExtraIntProperty(TRVExtraItemProperty Prop, int Value)
{
  if (Prop != rvepHidden) return TRVFullLineItemInfo::SetExtraIntProperty(Prop, Value);
  Hidden = Value != 0;
  return true;
}

bool TRVTableItemInfo::GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const
{
  if (Prop != rvepHidden) return TRVFullLineItemInfo::GetExtraIntProperty(Prop, Value);
  Value = Hidden;
  return true;
}

bool TRVTableItemInfo::SetExtraStrProperty(TRVExtraItemStrProperty Prop, const String& Value)
{
  if (Prop != rvespImageFileName) return TRVFullLineItemInfo::SetExtraStrProperty(Prop, Value);
  BackgroundImageFileName = Value;
  return true;
}

bool TRVTableItemInfo::GetExtraStrProperty(TRVExtraItemStrProperty Prop, String& Value) const
{
  if (Prop != rvespImageFileName) return TRVFullLineItemInfo::GetExtraStrProperty(Prop, Value);
  Value = BackgroundImageFileName;
  return true;
}

int TRVTableItemInfo::GetMyItemNo() const
{
  const TCustomRVData* doc = FRows->MainRVData();
  if (!doc) return -1;
  if (FMyItemNo >= 0 && FMyItemNo < doc->ItemCount() && doc->GetItem(FMyItemNo) == this) return FMyItemNo;
  FMyItemNo = doc->GetItemNo(this);
  return FMyItemNo;
}

bool TRVTableItemInfo::GetCellPosition(const TRVTableCellData* Cell, int& Row, int& Col) const
{
  Row = Col = -1;
  if (!Cell) return false;
  const int r = Cell->CachedRow, c = Cell->CachedCol;
  if (r >= 0 && r < RowCount() && c >= 0 && c < FRows->Get(r)->Count() && FRows->Get(r)->Get(c) == Cell) {
    Row = r;
    Col = c;
    return true;
  }
  for (int i = 0; i < RowCount(); ++i) {
    const TRVTableRow* row = FRows->Get(i);
    for (int k = 0; k < row->Count(); ++k)
      if (row->Get(k) == Cell) {
        Cell->CachedRow = Row = i;
        Cell->CachedCol = Col = k;
        return true;
      }
  }
  return false;
}

void TRVTableItemInfo::ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool)
{
  const auto oldUnits = static_cast<TRVStyleUnits>(OldUnits);
  const auto newUnits = static_cast<TRVStyleUnits>(NewUnits);
  for (int k = 0; k < SubRVDataCount(); ++k)
    static_cast<TRVTableCellData*>(SubRVData(k))->ConvertToDifferentUnits(Style, oldUnits, newUnits, false);
  for (TRVStyleLength* length : {&BorderWidth, &BorderVSpacing, &BorderHSpacing, &CellBorderWidth, &CellHPadding,
                                 &CellVPadding, &VRuleWidth, &HRuleWidth, &CellVSpacing, &CellHSpacing})
    *length = Style.GetAsDifferentUnitsEx(*length, oldUnits, newUnits);
  if (BestWidth > 0) BestWidth = Style.GetAsDifferentUnitsEx(BestWidth, oldUnits, newUnits);
}

void TRVTableItemInfo::UpdateSubCursor() const
{
  auto& at = FSubCursor;
  if (at.Version == FRows->Version()) return;
  at = {};
  at.Version = FRows->Version();
  for (int r = 0; r < RowCount(); ++r) {
    const TRVTableRow* row = FRows->Get(r);
    for (int c = 0; c < row->Count(); ++c) at.Count += row->Get(c) != nullptr;
  }
}

int TRVTableItemInfo::SubRVDataCount() const
{
  UpdateSubCursor();
  return FSubCursor.Count;
}

TCustomRVData* TRVTableItemInfo::SubRVData(int Index) const
{
  UpdateSubCursor();
  auto& at = FSubCursor;
  if (Index < 0 || Index >= at.Count) throw EVuzuDedeError(InvalidIndex());
  // Go on from the last answer when the walk moves forward; else start again.
  int r = 0, c = 0, k = -1;
  if (at.Index >= 0 && Index > at.Index) {
    r = at.Row;
    c = at.Col + 1;
    k = at.Index;
  }
  for (; r < RowCount(); ++r, c = 0) {
    const TRVTableRow* row = FRows->Get(r);
    for (; c < row->Count(); ++c) {
      TRVTableCellData* cell = row->Get(c);
      if (cell && ++k == Index) {
        at.Index = Index;
        at.Row = r;
        at.Col = c;
        return cell;
      }
    }
  }
  throw EVuzuDedeError(InvalidIndex());
}

}  // namespace richtext
