#pragma once
// Tables: the table element, its rows and cells, and the column set. The
// table recognises its row groups, caption and column descriptors, builds the
// grid of columns and row spans, sizes its columns from the cells' intrinsic
// widths and lays its rows out, on screen and page by page. Row groups,
// captions and col elements are plain elements the table knows by tag.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "html/base/htEnumSet.h"
#include "html/layout/htElement.h"

namespace html {

class TTableElement;
class TTableRow;
class TTableCell;

enum TTableFlag : std::uint8_t { tfHasColspans, tfHasRowspans, tfNeedPrepare };
using TTableFlags = TEnumSet<TTableFlag>;

enum TColumnFlag : std::uint8_t { cfAuto, cfPercent, cfFixed, cfEmpty };
using TColumnFlags = TEnumSet<TColumnFlag>;
inline constexpr TColumnFlags kAnyColumn{cfAuto, cfPercent, cfFixed};

// The grid holds at most this many columns.
inline constexpr int kMaxTableColumns = 2047;
inline constexpr int kMaxColSpan = 1024;
// SetRowCount adds rows up to this many; a table read from mail may hold more.
inline constexpr int kMaxTableRows = 10000;
// A col element describes at most this many columns, as HTML limits its span.
inline constexpr int kMaxColElementSpan = 1000;

// One grid column. The span arrays are indexed by span length - 1 and hold
// the largest value of the cells that start in the column and span that
// many columns.
struct TTableColumn {
  std::vector<float> fSpanContentWidths, fSpanMinWidths, fSpanWidths;
  TColumnFlags fFlag;
  float MinWidth = 0, MaxContentWidth = 0;
  float DefaultPixels = 0;
  TMeasureUnit DefaultUnit = muNone;
  bool Auto = true;  // no declared width
  TMeasure Width;    // the working width; percentages are of the table's ColumnsWidth
  TElement* ColDesc = nullptr;

  // The width the column really takes.
  float Pixels() const;
  float MaxPixels() const { return SpanMaxWidth(1); }
  float SpanMinWidth(int n) const;
  float SpanWidth(int n) const;
  // The declared width of a span when there is one (at least its minimum), else its max-content width.
  float SpanMaxWidth(int n) const;
  void AddSpanMinWidth(int n, float Value);
  void AddSpanContentWidth(int n, float Value);
  void AddSpanWidth(int n, float Value);
  void SetPx(float Px);
};

// The columns of one table and the distribution of widths over them.
class TTableColumns {
public:
  TTableColumns(TTableElement& ATable, int ACount);

  std::uint16_t fPercentCount = 0;
  std::uint16_t fAutoCount = 0;
  float fPercentSum = 0;
  std::vector<TTableColumn> Cols;
  TTableElement& Table;

  int Count() const { return static_cast<int>(Cols.size()); }
  int AutoCount() const { return fAutoCount; }
  int FixedCount() const { return Count() - fAutoCount; }
  int PercentCount() const { return fPercentCount; }
  float PercentSum() const { return fPercentSum; }
  float AutoPixels() const;
  float FixedPixels() const;
  float PercentPixels() const;
  float TotalPixels() const;
  // The smallest total that meets every cell's minimum, the deficit of a
  // span added at its last column.
  float TotalMinWidth() const;
  float TotalMaxWidth() const;
  float TotalMaxContentWidth() const;
  float TotalAutoMaxWidth() const { return FlagTotalMaxWidth({cfAuto}); }
  float MaxPixelsInPercent() const;

  void UpdateFlags();
  int FlagCount(TColumnFlags Flags) const;
  float FlagTotalPixels(TColumnFlags Flags) const;
  float FlagTotalMaxWidth(TColumnFlags Flags) const;
  // The px widths of StartCol..EndCol; 0 when EndCol < StartCol.
  float ColRangeWidth(int StartCol, int EndCol) const;
  // The width a cell spanning Span columns from Col gets, spacing between them included.
  float SpanPixels(int Col, int Span) const;
  // Where the column starts in the table's content box, from the widths
  // of the last CalcColumnWidths.
  float ColLeft(int Col, int Span) const;
  // Keeps the running lefts of the finished widths for ColLeft.
  void UpdateLefts();

  void GrowColumns(float Delta, TColumnFlags Flags, bool ToMaxWidthOnly);
  void ShrinkColumns(float Delta, TColumnFlags Flags);
  void ShrinkAutoColumns(float Delta);
  void Set100Percent();
  void SetToMaxWidths(TColumnFlags Flags);
  void SetToMinWidths(TColumnFlags Flags);
  void ApplySpanMinWidths(int EndCol, TColumnFlags Flags);
  void ApplyAllSpanMinWidths();
  bool AllWidthsSet() const;
  // Shares Delta equally among the auto columns of the range; answers what was used.
  float GrowAutoRange(int StartCol, int EndCol, float Delta);

  // ---- user sizes, written back as col elements ----
  // Gives column Col NewWidth px (at least its minimum); in a table with a
  // declared width the next column takes the difference. A change under
  // 1 px does nothing. The widths then go into the col elements.
  void SetColumnWidth(int Col, float NewWidth);
  // One new col element per column with the column's width, in place of
  // the col and colgroup elements and of the cells' widths.
  void PrepareColTags();
  // Writes the width of every column that has a col element into it.
  void UpdateColTags();
  // The column has a col element of its own (not shared through a span).
  bool HasOwnColTag(int Col) const;
  // Declared in percent (the col element's or the cells' width).
  int PercentColumnCount() const;

private:
  // Gives Need to the flagged columns of StartCol..EndCol up to their
  // declared widths; answers what is left.
  float GrowToDefaults(int StartCol, int EndCol, float Need, TColumnFlags Flags);
  // The rest of a need goes to the first flagged auto column, else to the first flagged one.
  void GiveRest(int StartCol, int EndCol, float Need, TColumnFlags Flags);
  // The running total of TotalMaxWidth (Declared) or TotalMaxContentWidth.
  float RunningMaxTotal(bool Declared) const;
  std::vector<float> FLefts;  // sum of Pixels of the columns before each
  // The column's width as its col element's width attribute and declaration.
  void WriteColWidth(TTableColumn& C, float Total);
  bool Flagged(int Col, TColumnFlags Flags) const { return Cols[static_cast<std::size_t>(Col)].fFlag.Intersects(Flags); }
};

class TTableElement : public TElement {
public:
  TTableElement();
  // The first virtual declared and defined out of line: the vtable goes with
  // it to htTableClasses.cpp.
  ~TTableElement() override;
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TTableElement>; }

  // ---- the grid ----
  std::uint16_t ColCount = 0;  // at most kMaxTableColumns
  bool Collapse = false;       // border-collapse: collapse
  std::int32_t RowCount = 0;   // header rows + body rows
  float ColumnsWidth = 0;      // the base of percentage column widths
  std::vector<TTableRow*> Header, Body;  // body rows include the tfoot rows
  bool Prepared = false;       // Prepare built the lists
  TTableFlags TableFlags;
  std::unique_ptr<TTableColumns> Columns;
  std::vector<TElement*> ColDesc;  // the col element describing each column
  std::int32_t ColDescCount = 0;
  std::int32_t CellBorderWidth = 0;  // from the border attribute
  std::int32_t HCellSpacing = 2, VCellSpacing = 2;
  std::int32_t CellPadding = 1;
  TElement* THead = nullptr;
  TElement* TFoot = nullptr;
  TElement* Caption = nullptr;
  std::vector<TElement*> TBodies;

  // ---- page positions (body indexes into Body, header ones into Header) ----
  bool LastRowComplete = true;  // the page's last body row was placed whole
  bool HeaderComplete = true;
  bool HeaderFit = true;        // the header rows fitted: body rows may follow
  bool HeaderRepeat = true;     // header rows repeat on later pages
  std::int32_t FirstRowtoPrint = 0, LastRowtoPrint = 0, PrevLastRowtoPrint = -1;
  std::int32_t FirstHeadertoPrint = 0, LastHeadertoPrint = 0, PrevLastHeadertoPrint = -1;
  // A body row taller than the room left on a page is split between its
  // lines: SplitRow (into Body, -1 for none) is the row split or continued
  // on this page, SplitShown how much of it earlier pages showed,
  // SplitHeight its whole height and SplitNext how much of it is shown
  // through this page. Its cells keep their whole height, moved up by
  // SplitShown, and are painted clipped to the row.
  std::int32_t SplitRow = -1;
  float SplitShown = 0, SplitHeight = 0, SplitNext = 0;
  // The split row's index among all rows (headers first); -1 for none.
  int SplitRowIndex() const { return SplitRow < 0 ? -1 : SplitRow + HeaderCount(); }

  // Designer insertion marks: a new row or column would go before row or
  // column k (RowCount or ColCount: after the last); -1 for none.
  std::int32_t AddRowMark = -1, AddColMark = -1;

  // ---- sorting ----
  std::int32_t SortColumn = -1;  // -1: not sorted
  bool SortDescending = false;
  bool Sorted = false;  // Body is in sorted order; the tree is not

  // Recognises the row groups, caption and column descriptors, then builds the grid.
  void Prepare();
  // Puts the body rows into a new row group.
  TElement& GroupBodyRows();
  // Assigns columns and row spans. A cell that would start past the last
  // column is dropped; its content goes to the cell covering the last column.
  void BuildGrid();
  // Row k: header rows first. No range check.
  TTableRow* Row(int Index) const;
  // The cell of row ARow covering column ACol; raises ERangeError for a row
  // index of RowCount or more.
  TElement* GetCells(int ACol, int ARow) const;
  TElement* HeaderCell(int ACol) const;
  TElement* BodyCell(int ACol) const;
  // The last row's cell of the last column; nil for an empty grid.
  TElement* LastCell() const;
  int HeaderCount() const { return static_cast<int>(Header.size()); }

  // ---- column widths ----
  void PrepareColumns();
  void MeasureRowCells(TTableRow& ARow);
  void CalcTableColumns() override;
  void CalcColumnWidths(float Available);
  float StyleInnerWidth() const;

  // ---- layout ----
  float RowsHeight(int Index, int Count) const;
  void SpreadRowSpanHeight(int Index);
  void GrowRows(int First, int Last, float Extra);
  void ShrinkRows(int First, int Last, float Excess);
  bool KeepRowWhole(int Index) const;
  void UpdateGroupRect(TElement& Group);
  // After a page is painted: the next page starts after the header and
  // body rows this page took (a split row continues there).
  void AdvanceHeaderPositions();
  void AdvanceBodyPositions();

  // Sorts the body rows by column Col: the direction toggles when Col is
  // the sort column already, else it is ascending (Asc is not read). Group
  // rows keep their places, total rows stay last in their group; "float"
  // cells compare as numbers, "date" cells as dates, others as texts.
  void Sort(int Col, bool Asc);
  // Sorts by Col and puts a group row above each run of rows that share
  // the column's text; the column's cells are hidden.
  void Group(int Col);
  // Undoes Group for the column whose cells have the "field" ColName and
  // moves it back to NewIndex.
  void Ungroup(StringView ColName, int NewIndex);
  void MoveColumn(int Index, int NewIndex);

  // ---- editing ----
  // A row at NewRowIndex (0..RowCount) with a cell holding CellContent for
  // each column no cell from above spans into; such a cell grows one row.
  void InsertRow(int NewRowIndex, StringView CellContent);
  // Deleting the only row deletes the table.
  void DeleteRow(int RowIndex);
  // A column at NewColIndex: a cell after the one covering the column
  // before, or that cell widened when the column falls inside it; answers
  // the new column's col element. Raises "Too many table columns".
  TElement* InsertCol(int NewColIndex, StringView CellContent, StringView AWidth);
  void DeleteCol(int ColIndex);
  // Rows (columns) added at the end, holding a no-break space, or taken
  // from the end until there are Value; no rows left deletes the table.
  // Rows are added up to kMaxTableRows, columns up to kMaxTableColumns.
  void SetRowCount(int Value);
  void SetColCount(int Value);
  // Cell spans Value rows (fewer than now): the rows it leaves get cells of
  // their own.
  void ShrinkRowSpan(TTableCell& Cell, int Value);
  // A new row without cells at the end of the last body group and of Body.
  TTableRow& AddRow();
  // Where each column's cells all span the same number of columns (more
  // than one), the spans go and the grid narrows.
  void RemoveUnecessaryColspans();
  // The cells of ColumnIndex in the body rows (not group or total rows) get
  // AStyle as their style attribute.
  void SetColumnStyle(int ColumnIndex, StringView AStyle);
  // The header and body cells lose their widths (attribute and declaration).
  void ClearCellWidths();
  // The resized table's width goes into its last column: the columns get col
  // elements and the table's own width declaration goes.
  void ApplyUserSize() override;

  // ---- hit testing (the element hit test calls these) ----
  // A point of the border box; with SelfOnly only for a positioned table.
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
  // The run nearest to the point in the cell nearest to it in the row at its
  // height; nil when no row is there.
  THtLineBlock* GetNearestLineBlockAt(float X, float Y) override;

  // The cells' texts in grid order, quoted, a tab between columns and CR LF
  // between rows; a cell spanning columns is written for each of them.
  String AsCSV() const;

  // ---- painting ----
  // The cell backgrounds of rows First..Last (and, where cells touch, the
  // row backgrounds) before any row paints its content; DI is the table's
  // content origin.
  void FillRowBackgrounds(int First, int Last, const THtDrawInfo& DI);

  // ---- overrides ----
  void Draw(TFlow* Flow, THtDrawInfo DI) override;
  void DrawBlock(TFlow* Flow, const THtDrawInfo& DI) override;
  void DrawInline(TFlow* Flow, const THtDrawInfo& DI) override;
  void DrawTable(TFlow* Flow, const THtDrawInfo& DI) override;
  void FillBackground(const THtDrawInfo& DI) override;
  void ParseAttribute(StringView Param, StringView Value) override;
  bool CalcStyle(TCSSStyleSheet& Styles) override;
  using TElement::CalcStyle;
  void SetInnerHTML(StringView s) override;
  void SetOuterHTML(StringView s) override;
  void CalcBoxes(TFlow* Flow) override;
  void UpdateFlowWidths(float MinW, float MaxW) override;
  void BeforeCalcLayout() override;
  bool CalcLayout() override;

private:
  friend class TTableCell;  // its span edits finish as the table's own edits do

  void RegisterRow(TElement& E, std::vector<TTableRow*>& List);
  void AddColumnDescriptors(TElement& Col);
  // Moves each dropped cell's content (after a space) to the end of its
  // receiver, in row order, and takes the cells out of their rows.
  void DropCells(const std::vector<std::pair<TTableCell*, TTableCell*>>& Dropped);
  void ResetPagePositions();
  void SetCellSpacing();
  // Paged output: which header and body rows go on this page; Y is the
  // y of the next row in the content box.
  bool LayoutPagedRows(float& Y);
  float LayoutPagedHeaders(float Y, float T, bool PageHadContent, bool FixedOrRunning);

  // Painting; Inner is the content origin.
  void DrawOwnBox(const THtDrawInfo& DI, bool Border);
  void DrawRows(int First, int Last, const THtDrawInfo& Inner, bool InViewOnly);
  void DrawLayer(std::int32_t Z, THtDrawInfo Inner);
  bool PageHoldsRows() const;
  void DrawPaged(const THtDrawInfo& DI, const THtDrawInfo& Inner);
  // The cells spanning down from rows of earlier pages: their background and
  // border go on from the top of the page, their content does not.
  void DrawSpanContinuations(const THtDrawInfo& Inner);
  void DrawSpanContinuation(TTableRow& Above, TTableCell& Cell, int LastRow, const THtDrawInfo& Inner);
  void DrawMarks(const THtDrawInfo& Inner);

  // After an edit: indexes, styles when asked, and a new layout and paint.
  void EditDone(bool Restyle);
  // The edits without EditDone, for a caller that makes several and
  // finishes once. The grid is not built anew in between: rows are placed
  // at the end only after another placement. PlaceRow answers where the
  // row went; PlaceCols the last new column's col element.
  int PlaceRow(int NewRowIndex, StringView CellContent);
  void RemoveRow(int RowIndex);
  TElement* PlaceCols(int NewColIndex, int Count, StringView CellContent, StringView AWidth);
  TElement* PlaceColDesc(int Index, StringView AWidth);
  void RemoveCol(int ColIndex);

  // Sorts Body[First, Last) stably by keys read once.
  void SortRun(std::size_t First, std::size_t Last);
  // A "tr" of class "group" with one cell over all columns holding Text
  // ("-" for a blank one); not yet in the tree.
  std::unique_ptr<TElement> NewGroupRow(StringView Text);
};

class TTableRow : public TElement {
public:
  TTableRow();
  // The first virtual declared and defined out of line: the vtable goes with
  // it to htTableClasses.cpp.
  ~TTableRow() override;
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TTableRow>; }

  // For a row span of n rows, the tallest height a cell of this row
  // spanning n rows needs, at position n - 2.
  std::vector<float> SpanHeights;
  bool DefiniteHeight = false;
  bool HeightIsRelative = false;
  std::int32_t Row = 0;  // the row's index in the table, header rows first
  float MaxTopBorder = 0, MaxBottomBorder = 0;
  TTableElement* Table = nullptr;

  // The first cell covering column Index; nil when none.
  TElement* Cells(int Index) const;
  int MaxRowSpan() const { return 1 + static_cast<int>(SpanHeights.size()); }
  float MaxSpanHeight() const;
  float GetSpanHeight(int ARowSpan) const;
  void SetSpanHeight(int ARowSpan, float Value);
  // Fixes the row's height and stretches its cells over the rows they span.
  void UpdateHeight(float NewHeight);

  bool CalcStyle(TCSSStyleSheet& Styles) override;
  using TElement::CalcStyle;
  bool CalcLayout() override;
  // Moves the cell covering column Index to the place of the one covering
  // NewIndex; nothing when either is missing. The next grid build numbers
  // the columns anew.
  void MoveCell(int Index, int NewIndex);
  // The border box down to the lowest row its cells span.
  TRectF SpanRect() const;
  // A new last "td" cell with CellHTML as its content.
  TTableCell& AddCell(StringView CellHTML);
  // Only a cell hits: a row never counts as hit itself, its gaps belong to
  // the table.
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
  // The block of the row's own flow (a cell) nearest to X, in document coordinates.
  THtLineBlock* NearestCellBlock(float X) const;
  // The border box reaches down over the rows its cells span.
  bool InViewAt(float X, float Y) const override;
};

class TTableCell : public TElement {
public:
  TTableCell();
  // The first virtual declared and defined out of line: the vtable goes with
  // it to htTableClasses.cpp.
  ~TTableCell() override;
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TTableCell>; }

  std::uint16_t Col = 0;      // grid column where the cell starts
  std::uint16_t ColSpan = 1;  // 1 .. kMaxColSpan

  // The parent row's table, else the nearest "table" ancestor; nil without one.
  TTableElement* Table() const;
  // The parent row's index.
  int Row() const;
  // The rowspan attribute, at least 1, never past the table's last row.
  int RowSpan() const;
  TTableCell* NextRowCell() const;
  TTableCell* PreviousRowCell() const;
  TElement* NextCell() const;
  TElement* PreviousCell() const;

  // Merging and splitting: a wider cell takes in the cells to its right in
  // the rows it spans, a narrower one leaves new cells behind; Value is
  // held to the columns left of the grid.
  void SetColSpan(int Value);
  // A taller cell takes in the cells below it when they span its columns
  // exactly (else nothing changes); a shorter one leaves new cells behind.
  void SetRowSpan(int Value);
  // Adds to Target's own style the declarations of Names this cell's own
  // style sheet has.
  void CopyCSSProps(TTableCell& Target, std::span<const StringView> Names) const;

private:
  // Takes in the cells of rows FirstRow..LastRow at this cell's columns;
  // false, with nothing changed, when one of them covers other columns.
  bool AbsorbRowsBelow(TTableElement& T, int FirstRow, int LastRow);

public:
  // ---- user sizes ----
  // The cell's column (the last it spans) takes a content width of Value;
  // in the last column the table's width goes, as the columns now make it.
  void SetColumnWidthFromCell(float Value);
  // As SetColumnWidthFromCell, and the same column of the other tables with
  // the table's id follows (a header table and its body table stay aligned).
  void SetUserWidth(std::int32_t Value) override;
  // In the last column the table's own width goes.
  void ApplyUserSize() override;

  void ParseAttribute(StringView Param, StringView Value) override;
  void AdjustStyle() override;
  THAlign DefaultTextAlign() const override;
  std::uint32_t DefaultBorderColor() const override;
  bool RelativeWidth() const override;
  int AbsolutePositionDelta() const override { return 1; }

private:
  TTableRow* ParentRow() const;
};

// E as a cell the column widths and row layout work with: a displayed
// TTableCell itself, not a subclass; nil otherwise.
TTableCell* LaidOutCell(TElement* E);

// The first and last "tr" children of a row group; nil without any.
std::pair<TElement*, TElement*> GroupRows(TElement& Group);

// Puts Node into Parent before Before, or at the end without one.
void PutBefore(std::unique_ptr<TElement> Node, TElement& Parent, THtNode* Before);

// Moves the nodes, in their order, to the end of To's children; each node
// is taken last first out of its parent, which is cheap at the end of a list.
void MoveToEnd(const std::vector<TElement*>& Nodes, TElement& To);

// The integer value of an attribute; Fallback when it is missing or no number.
int IntAttribute(const TElement& E, StringView Name, int Fallback);

// A percentage with one decimal at most: 33.333 gives "33.3", 12.96 "13".
String FormatPercent(double X);

// The cell's table has exactly one column.
bool SingleColumn(const TTableCell& Cell);

}  // namespace html
