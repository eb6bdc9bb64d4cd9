#pragma once
// Tables of a rich-text document: the table item, its rows and its cells (each
// cell a document of its own), spans, borders, colours, bands and heading
// rows, and the table's HTML, text and Markdown.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "richtext/CRVData.h"
#include "richtext/RVGrHandler.h"

namespace html {
class THtCanvasClass;
}

namespace richtext {

class TRVHTMLSavingData;
class TRVTableItemInfo;
class TRVTableCellData;
class TRVTableRows;
class TRVTableRow;

enum TRVCellVAlign { rvcTop, rvcMiddle, rvcBottom, rvcVDefault };
enum TRVTableBorderStyle { rvtbRaised, rvtbLowered, rvtbColor, rvtbRaisedColor, rvtbLoweredColor };
enum TRVItemBackgroundStyle { rvbsColor, rvbsStretched, rvbsTiled, rvbsCentered };
using TRVDocRotation = TRVRotation;
// 100000 is opaque.
using TRVOpacity = int;

enum TRVTableOption : std::uint16_t {
  rvtoEditing = 1u << 0, rvtoRowSizing = 1u << 1, rvtoColSizing = 1u << 2, rvtoRowSelect = 1u << 3,
  rvtoColSelect = 1u << 4, rvtoNoCellSelect = 1u << 5, rvtoRTFSaveCellPixelBestWidth = 1u << 6,
  rvtoRTFAllowAutofit = 1u << 7, rvtoHideGridLines = 1u << 8, rvtoOverlappingCorners = 1u << 9,
  rvtoCellBelowBorders = 1u << 10, rvtoIgnoreContentWidth = 1u << 11, rvtoIgnoreContentHeight = 1u << 12
};
using TRVTableOptions = std::uint16_t;
enum TRVTablePrintOption : std::uint8_t {
  rvtoHalftoneBorders = 1u << 0, rvtoRowsSplit = 1u << 1, rvtoWhiteBackground = 1u << 2, rvtoContinue = 1u << 3
};
using TRVTablePrintOptions = std::uint8_t;
enum TRVTableCellOption : std::uint8_t { rvtcoReverseLineOrder = 1u << 0, rvtcoUseVerticalFonts = 1u << 1 };
using TRVTableCellOptions = std::uint8_t;

enum TRVTableColorProperty {
  rvtcColor, rvtcBorderColor, rvtcBorderLightColor, rvtcCellBorderColor, rvtcCellBorderLightColor,
  rvtcHeadingRowColor, rvtcLastRowColor, rvtcOddRowsColor, rvtcEvenRowsColor, rvtcFirstColumnColor,
  rvtcLastColumnColor, rvtcOddColumnsColor, rvtcEvenColumnsColor, rvtcVRuleColor, rvtcHRuleColor,
  rvtcCellOverrideColor
};
constexpr int RVTableColorCount = 16;
// The integer slots.
enum TRVTableIntProperty { rvtiRowBandSize, rvtiColBandSize, rvtiHeadingRowCount };
constexpr int RVTableIntCount = 3;

enum TRVTableState : std::uint16_t {
  rvtsInserted = 1u << 0, rvtsEditMode = 1u << 1, rvtsModified = 1u << 2, rvtsFormatInplace = 1u << 3,
  rvtsVerticalDraggedRule = 1u << 4, rvtsDRChangeTableWidth = 1u << 5, rvtsJustCreated = 1u << 6,
  rvtsInplaceIsReformatting = 1u << 7, rvtsSelExists = 1u << 8, rvtsSavingFragment = 1u << 9
};
using TRVTableStates = std::uint16_t;

// How a layout request is taken: only this level (the cells keep theirs), or
// recomputed even when the width is unchanged.
enum TRVDocWidthChangeState : std::uint8_t { rvdwcsThisLevelOnly = 1u << 0, rvdwcsNoCaching = 1u << 1 };
using TRVDocWidthChangeStates = std::uint8_t;

// How the table layout measures a cell's document, in device pixels: the
// narrowest width its content fits (paragraph indents included), and its
// height once laid out to a width. Replaceable for a real text layout.
class IRVTableCellMeasure {
public:
  virtual ~IRVTableCellMeasure() = default;
  virtual int MinWidth(const TRVTableCellData& Cell, int PixelsPerInch) const = 0;
  virtual int Height(const TRVTableCellData& Cell, int Width, int PixelsPerInch) const = 0;
};
// The measure every layout uses; null restores the default (words of half
// the font size a character, lines of 1.2 times it).
void SetTableCellMeasure(std::shared_ptr<const IRVTableCellMeasure> Measure);
// Words measured by canvases of the class (its measuring class), lines as
// the default's. The class must outlive the measure.
std::shared_ptr<const IRVTableCellMeasure> CanvasCellMeasure(const html::THtCanvasClass& Class);

// A background picture and how it fills its area. The owner keeps one only
// while it holds a picture or a placement other than rvbsColor.
struct TRVItemBackground {
  std::unique_ptr<TRVGraphic> Image;
  TRVItemBackgroundStyle Style = rvbsColor;
};

// What the table and its cells share about a background: the optional record
// and the file name the picture came from.
class TRVBackgroundOwner {
public:
  TRVItemBackgroundStyle BackgroundStyle() const { return FBackground ? FBackground->Style : rvbsColor; }
  void SetBackgroundStyle(TRVItemBackgroundStyle Value);
  const TRVGraphic* BackgroundImage() const { return FBackground ? FBackground->Image.get() : nullptr; }
  void SetBackgroundImage(std::unique_ptr<TRVGraphic> Value);
  // A picture with pixels.
  bool HasBackgroundImage() const;
  // A picture placed in the area (a placement other than rvbsColor).
  bool BackgroundVisible() const { return HasBackgroundImage() && BackgroundStyle() != rvbsColor; }
  // The picture's bytes unchanged; nothing without a picture.
  void SaveBackgroundImageToStream(qvx::TStream& Stream) const;
  void AssignBackground(const TRVBackgroundOwner& Source);
  String BackgroundImageFileName;

private:
  void DropEmptyRecord();
  std::unique_ptr<TRVItemBackground> FBackground;
};

// The position of a cell document inside its table.
class TRVTableStoreSubRVData : public TRVStoreSubRVData {
public:
  TRVTableStoreSubRVData(int ARow, int ACol) : Row(ARow), Col(ACol) {}
  std::unique_ptr<TRVStoreSubRVData> Duplicate() const override;
  // Rows first, then columns.
  int Compare(const TRVStoreSubRVData& Other) const override;
  int Row, Col;
};

// One cell: a document of its own with the cell's properties.
class TRVTableCellData : public TRVItemFormattedData, public TRVBackgroundOwner {
public:
  // A new cell holds one empty text item of text style 0 in paragraph style 0.
  explicit TRVTableCellData(TRVTableRow* ARow);
  ~TRVTableCellData() override;

  TColor Color = clNone;
  TColor BorderColor = clNone;
  TColor BorderLightColor = clNone;
  TRVOpacity Opacity = 100000;
  // Length, negative percent, 0 automatic.
  TRVStyleLength BestWidth = 0;
  TRVStyleLength BestHeight = 0;
  TRVBooleanRect VisibleBorders;
  TRVCellVAlign VAlign = rvcVDefault;
  bool IgnoreContentHeight = false;
  String Hint;
  TRVDocRotation Rotation = rvrotNone;
  String Tag;
  TRVTableCellOptions Options = 0;
  int RowSpan = 1, ColSpan = 1;
  // Position and size in pixels, set by the layout.
  int Left = 0, Top = 0, Width = 0, Height = 0;

  void ResetProperties();
  TRVTableRow* Row() const;
  // Null while the cell belongs to no row.
  TRVTableItemInfo* GetTable() const;
  TRVCellVAlign GetRealVAlign() const;
  bool HasData(bool CheckStyles) const;
  // Cell attributes (not content, spans or layout); sizes divided with
  // IncludeSize, truncating toward zero.
  void AssignAttributesFrom(const TRVTableCellData& Source, bool IncludeSize, int DivColSpan, int DivRowSpan);
  // Content when Recursive, then BestHeight and a positive BestWidth.
  using TCustomRVData::ConvertToDifferentUnits;
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits,
                               bool Recursive);
  // The background: with the table colour and the parent's behind it.
  TColor GetColor() const override;
  // The background without them.
  TColor GetCellColor() const;
  bool KeepTogether() const;
  TRVRotation GetRotation() const override { return Rotation; }
  bool IsLineOrderReversed() const { return Options & rvtcoReverseLineOrder; }
  bool UseVerticalFonts() const { return IsReallyVerticalText() && (Options & rvtcoUseVerticalFonts); }

  // The document services a cell answers.
  int GetParentInfo(std::unique_ptr<TRVStoreSubRVData>& Location) const override;
  bool CanHavePageBreaks() const override { return false; }
  TRVPrintFieldList* GetPrintFieldList(bool AllowCreate) override;
  // Put makes the row the owner.
  void SetOwnerRow(TRVTableRow* ARow);
  // The content measures of the layout (RVTableLayout.cpp), in pixels: 0
  // under the table's rvtoIgnoreContentWidth; the height at the laid-out
  // Width, at least BestHeight, 0 when content height is ignored.
  int GetMinWidth() const;
  int GetCellHeight() const;
  // The last known place, for GetCellPosition.
  mutable int CachedRow = -1, CachedCol = -1;
};

// One row: its positions in column order, each a cell or null (covered by a span).
class TRVTableRow : public TRVDataList {
public:
  TRVTableRow(int nCols, TRVTableRows* ARows);
  TRVCellVAlign VAlign = rvcTop;
  bool PageBreakBefore = false;
  bool KeepTogether = false;

  TRVTableRows* Rows() const { return FRows; }
  TCustomRVData* GetParentRVData() const override;
  TRVTableCellData* Add();
  TRVTableCellData* Insert(int Index);
  // Raises EVuzuDedeError "Invalid row or column index" outside the row.
  TRVTableCellData* Get(int Index) const;
  // Stores a cell (or null) and frees what was there.
  void Put(int Index, std::unique_ptr<TRVTableCellData> Cell);
  // The largest BestHeight of the cells of one row, and whether all of them ignore content height.
  void GetBestHeight(TRVStyleLength& Height, bool& IgnoreContentHeight) const;

private:
  friend class TRVTableRows;
  std::unique_ptr<TRVTableCellData> NewCell();
  TRVTableRows* FRows;
};

// The rows of a table.
class TRVTableRows {
public:
  TRVTableRows(int nRows, int nCols, TCustomRVData* AMainRVData, TRVTableItemInfo* ATable);
  TRVTableRows(const TRVTableRows&) = delete;
  TRVTableRows& operator=(const TRVTableRows&) = delete;

  TRVTableItemInfo* Table() const { return FTable; }
  // Grows with every change of the grid's places, so that what is counted from
  // them can be kept until the next change.
  std::uint64_t Version() const { return FVersion; }
  void Touch() { ++FVersion; }
  TCustomRVData* MainRVData() const { return FMainRVData; }
  void SetMainRVData(TCustomRVData* Value) { FMainRVData = Value; }
  int Count() const { return static_cast<int>(FRows.size()); }
  void Reset(int nRows, int nCols);
  TRVTableRow* Add(int nCols);
  TRVTableRow* Insert(int Index, int nCols);
  // Raises EVuzuDedeError "Invalid row or column index" outside the list.
  TRVTableRow* Get(int Index) const;
  void Put(int Index, std::unique_ptr<TRVTableRow> Row);
  void Delete(int Index);
  bool Empty() const;
  // The cell whose block covers a place, and where it starts. Raises
  // EVuzuDedeError outside the grid or when no cell covers the place.
  TRVTableCellData* GetMainCell(int Row, int Col, int& MainRow, int& MainCol) const;

  // ---- grid operations; each keeps every place covered by one cell ----
  bool CanMergeCells(int TopRow, int LeftCol, int ColSpan, int RowSpan, bool AllowMergeRC) const;
  // False (with a beep when refused) when nothing was merged.
  bool MergeCells(int TopRow, int LeftCol, int ColSpan, int RowSpan, bool AllowMergeRC, bool ChangeBestWidth);
  // The most negative row sum (percent) when a row has a percent, else the longest row.
  TRVStyleLength GetMergedBestWidth(int TopRow, int LeftCol, int RowCount, int ColCount) const;
  void DoInsertCols(int Index, int Count, int CopyIndex, bool DivideSize);
  void DoInsertRows(int Index, int Count, int CopyIndex, bool DivideSize);
  void DoDeleteRows(int Index, int Count, bool DivideSize);
  void DoDeleteCols(int Index, int Count, bool DivideSize);
  // Rows (columns) in which no cell starts, all at once; the spans crossing them shrink.
  int DeleteEmptyRows();
  int DeleteEmptyCols();
  // Layout measurements from the best widths.
  TRVStyleLength GetColBestWidth(int Col) const;
  int GetColPercentWidth(int Col, int TableWidth) const;
  bool ColEndsPercentCell(int Col) const;
  bool RowEndsCellsAt(int Row, int FirstRow, int Count) const;

private:
  // Cuts the rectangle to the grid; false when there is nothing to merge.
  bool NormaliseMerge(int TopRow, int LeftCol, int& ColSpan, int& RowSpan) const;
  template <class TAxis>
  void SplitAndShorten(int Index, int Count, bool DivideSize);
  std::unique_ptr<TRVTableRow> NewRow(int nCols);
  std::vector<std::unique_ptr<TRVTableRow>> FRows;
  std::uint64_t FVersion = 0;
  TCustomRVData* FMainRVData;
  TRVTableItemInfo* FTable;
};

// The table's geometry in pixels, filled by the layout.
class TRVTableItemFormattingInfo {
public:
  std::vector<int> ColWidths, RowHeights, ColStarts, RowStarts;
  int FWidth = 0, FHeight = 0;
  void Assign(const TRVTableItemFormattingInfo& Source);
  void Clear();
  // Counts to 0, memory kept.
  void QuickClear();
};

// The mean of two lengths to the nearest integer, a half to the even one.
TRVStyleLength RoundedMean(TRVStyleLength A, TRVStyleLength B);

// The cell document's text (or Markdown) as the document writers give it.
using TRVTableCellWriter = std::function<String(TRVTableCellData& Cell)>;
// The three Markdown forms of a table: the cells as paragraphs, a pipe table,
// the Atlassian table with heading separators.
enum TRVTableMarkdownForm { rvtmfParagraphs, rvtmfStandard, rvtmfAtlassian };

class TRVTableItemInfo : public TRVFullLineItemInfo, public TRVSubDocumentsItem, public TRVBackgroundOwner {
public:
  // One row of one cell.
  explicit TRVTableItemInfo(TCustomRVData* RVData);
  TRVTableItemInfo(int nRows, int nCols, TCustomRVData* RVData);
  ~TRVTableItemInfo() override;

  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVTableItemInfo(0, 0, RVData); }
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;

  TRVTableRows& Rows() { return *FRows; }
  const TRVTableRows& Rows() const { return *FRows; }
  int RowCount() const { return FRows->Count(); }
  int ColCount() const;
  // The cell at a position; null for a covered one. Raises EVuzuDedeError
  // "Invalid row or column index" outside the grid.
  TRVTableCellData* Cells(int Row, int Col) const;

  TColor GetColor(TRVTableColorProperty Prop) const { return FColors[Prop]; }
  void SetColor(TRVTableColorProperty Prop, TColor Value) { FColors[Prop] = Value; }
  static TColor GetDefaultColorValue(TRVTableColorProperty Prop);
  int GetIntProperty(TRVTableIntProperty Prop) const { return FInts[Prop]; }
  void SetIntProperty(TRVTableIntProperty Prop, int Value) { FInts[Prop] = Value; }
  TColor Color() const { return GetColor(rvtcColor); }
  int HeadingRowCount() const { return GetIntProperty(rvtiHeadingRowCount); }
  void SetHeadingRowCount(int Value) { SetIntProperty(rvtiHeadingRowCount, Value); }

  TRVStyleLength BestWidth = 0;
  TRVStyleLength BorderWidth = 0;
  TRVTableBorderStyle BorderStyle = rvtbRaised;
  TRVStyleLength BorderVSpacing = 2, BorderHSpacing = 2;
  TRVStyleLength CellBorderWidth = 0;
  TRVTableBorderStyle CellBorderStyle = rvtbLowered;
  TRVStyleLength CellVSpacing = 2, CellHSpacing = 2;
  TRVStyleLength CellHPadding = 1, CellVPadding = 1;
  TRVStyleLength VRuleWidth = 0, HRuleWidth = 0;
  bool VOutermostRule = false, HOutermostRule = false;
  TRVBooleanRect VisibleBorders;
  TRVOpacity Opacity = 100000;
  TRVTableOptions Options = rvtoEditing | rvtoRowSizing | rvtoColSizing | rvtoRowSelect | rvtoColSelect;
  TRVTablePrintOptions PrintOptions = rvtoHalftoneBorders | rvtoRowsSplit;
  String TextRowSeparator = u"\r\n", TextColSeparator = u"\r\n";
  TRVTableStates State = 0;
  int MinLineWidth = 1;
  // Read from hidden text (rvepHidden).
  bool Hidden = false;

  // The mean of the two paddings, a half rounded to even; setting sets both.
  TRVStyleLength CellPadding() const;
  void SetCellPadding(TRVStyleLength Value) { CellHPadding = CellVPadding = Value; }
  int GetRealHeadingRowCount() const;
  TColor GetCellColor(int Row, int Col, bool UseTableColor, bool UseParentColor) const;
  void AssignProperties(const TRVTableItemInfo& Source);
  bool SetExtraIntProperty(TRVExtraItemProperty Prop, int Value) override;
  bool GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const override;
  bool SetExtraStrProperty(TRVExtraItemStrProperty Prop, const String& Value) override;
  bool GetExtraStrProperty(TRVExtraItemStrProperty Prop, String& Value) const override;
  // This table's index in the document that holds it (cached); -1 outside one.
  int GetMyItemNo() const;
  // Where a cell sits; false when it is not in this table.
  bool GetCellPosition(const TRVTableCellData* Cell, int& Row, int& Col) const;
  TRVTableItemFormattingInfo& GetFormattingInfo() { return FFmt; }
  // Whether the heading rows end where no merged cell goes on below them.
  bool CanUseHeadingRowCount() const;

  // ---- structure operations; each marks the table modified ----
  void Changed() { State |= rvtsModified; }
  bool CanMergeCells(int TopRow, int LeftCol, int ColSpan, int RowSpan, bool AllowMergeRC) const;
  void MergeCells(int TopRow, int LeftCol, int ColSpan, int RowSpan, bool AllowMergeRC);
  // Select names the new rows for an editor; there is none here.
  void InsertRows(int Index, int Count, int CopyIndex, bool Select = false);
  void InsertCols(int Index, int Count, int CopyIndex, bool Select = false);
  void DeleteRows(int Index, int Count, bool DecreaseHeight, bool EditCellAfter = false);
  void DeleteCols(int Index, int Count, bool DecreaseWidth, bool EditCellAfter = false);
  void DeleteEmptyRows();
  void DeleteEmptyCols();
  // Setters the grid operations and builders use.
  void SetCellBestWidth(TRVStyleLength Value, int Row, int Col);
  void SetCellBestHeight(TRVStyleLength Value, int Row, int Col);
  void SetRowVAlign(TRVCellVAlign Value, int Row);
  void SetRowKeepTogether(bool Value, int Row);
  void AssignCellAttributes(int Row, int Col, const TRVTableCellData& Source, bool IncludeSize, int DivColSpan,
                            int DivRowSpan);

  // ---- loading and insertion ----
  void BeforeLoading(TRVLoadFormat FileFormat) override;
  void AfterLoading(TRVLoadFormat FileFormat) override { AfterLoadingEx(FileFormat, 0, RowCount()); }
  void AfterLoadingEx(TRVLoadFormat FileFormat, int FirstRow, int Count);
  void Inserting(TCustomRVData* ARVData, String& AText, bool Safe) override;
  void Inserted(TCustomRVData* ARVData, int ItemNo) override;
  bool GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const override;

  // Each cell's own lengths (the holding document converts their content),
  // then the table's; percent and automatic widths stay.
  void ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool Recursive) override;

  // The present cells, row by row.
  int SubRVDataCount() const override;
  TCustomRVData* SubRVData(int Index) const override;

  // ---- layout (RVTableLayout.cpp): the geometry in GetFormattingInfo() ----
  // Lays the table out for a document width (pixels); RVData is the document asking.
  void OnDocWidthChange(int DocWidth, TCustomRVData* RVData, TRVDocWidthChangeStates WidthState = 0);
  bool HasFixedColumnWidths() const;
  int GetTableMinWidth(bool UseBestWidths) const;
  int GetMinWidth() const { return GetTableMinWidth(true); }
  // The smallest non-zero line width of the last layout.
  int FMinLineWidth = 1;

  // ---- RTF (RVTableRTF.cpp) ----
  void FillRTFTables(TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList,
                     TCustomRVData& RVData) override;
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;

  // ---- DOCX (RVTableDocX.cpp): a w:tbl, each cell's document written by the document writer ----
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;

  // ---- writers ----
  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
  // The cells' texts joined by the separators.
  String AsText(const TRVTableCellWriter& CellText) const;
  // A Markdown table of the cells' Markdown, every space as U+0001 so that
  // the document writer leaves it unescaped.
  String AsMarkdown(TRVTableMarkdownForm Form, const TRVTableCellWriter& CellMarkdown) const;

private:
  void Init(int nRows, int nCols, TCustomRVData* RVData);
  std::unique_ptr<TRVTableRows> FRows;
  std::array<TColor, RVTableColorCount> FColors{};
  std::array<int, RVTableIntCount> FInts{1, 1, 0};
  TRVTableItemFormattingInfo FFmt;
  mutable int FMyItemNo = -1;
  // The number of present cells and the last one SubRVData answered, valid
  // while the grid's version stays: the document walks the cells in order.
  mutable struct {
    std::uint64_t Version = UINT64_MAX;
    int Count = 0;
    int Index = -1, Row = 0, Col = 0;
  } FSubCursor;
  void UpdateSubCursor() const;
};

}  // namespace richtext
