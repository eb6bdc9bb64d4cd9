#pragma once
// The grid every spreadsheet importer fills, one TExcelSheet per worksheet,
// and its writers: one HTML table per sheet (classes "x" + format index for
// the importer's style sheet) and the plain text of the cells.
#include <cstdint>
#include <memory>
#include <vector>

#include "import/base/htOfficeDocument.h"

namespace html {

// The format's own limits: rows and columns beyond them are never made.
constexpr std::int32_t kExcelMaxRows = 1048576;
constexpr std::int32_t kExcelMaxCols = 16384;
// Cells (and rows) one sheet makes at most: a reference far to the right or
// down makes every cell before it, so a few bytes could ask for millions.
constexpr std::int64_t kExcelMaxCells = 1000000;
// The table writer stops after this many td elements: with a wide filled
// column far down, empty filler cells would otherwise multiply.
constexpr std::int64_t kExcelMaxWrittenCells = 1000000;
// XF of a cell without a format of its own (the row's format applies).
constexpr std::uint16_t kNoXF = 0xFFFF;

enum TExcelCellKind : std::uint8_t {
  ckString = 0,
  ckNumber = 1,
  ckBoolean = 2,
  ckError = 3,
  ckDate = 4,
  ckTime = 5,
  ckDateTime = 6,
  ckOther = 7,
};

struct TExcelCell {
  String Text;        // display text; HTML when IsHTML
  String FormatText;  // the number-format code as written (binary reader only)
  String Overlay;     // HTML of drawings anchored here, placed over the table
  String Style;       // inline CSS (conditional formats)
  std::uint8_t Kind = ckString;
  bool IsHTML = false;
  std::uint16_t OverlayColSpan = 0;
  std::uint16_t OverlayRowSpan = 0;
  double Value = 0;
  bool Covered = false;  // inside a merged range, not its top-left cell
  std::uint16_t XF = kNoXF;
  std::uint16_t ColSpan = 0;
  std::int32_t RowSpan = 0;
};

struct TExcelRow {
  // The first fields mirror the binary format's ROW record.
  std::uint16_t Row = 0;
  std::uint16_t FirstCol = 0;
  std::uint16_t LastCol = 0;
  std::uint16_t Height = 0;  // twips: 15 per pixel
  std::uint16_t Reserved1 = 0;
  std::uint16_t Reserved2 = 0;
  std::uint16_t Flags = 0;
  std::uint16_t XFFlags = 0;  // low 12 bits: the row's format index
  std::vector<TExcelCell> Cells;

  int GetHeightPixels() const;
  void SetHeightPixels(int Pixels);
  int GetXF() const { return XFFlags & 0xFFF; }
};

struct TExcelCol {
  float Width = 0;  // px
  bool Hidden = false;
  std::int32_t XF = 0;
};

struct TExcelColInfo {
  std::int32_t First = 0;  // 0-based, inclusive
  std::int32_t Last = 0;
  std::int32_t XF = 0;
  float Width = 0;  // px
  bool Hidden = false;
};

struct TExcelCellRange {
  std::int32_t Row1 = 0;
  std::int32_t Row2 = 0;
  std::int32_t Col1 = 0;
  std::int32_t Col2 = 0;
};

// What the sheets of one workbook may still make; the importer
// shares one between its sheets, so many small sheets cannot add up.
struct TExcelLimits {
  std::int64_t CellsLeft = kExcelMaxCells;
};

using TExcelCols = std::vector<TExcelCol>;
using TExcelRows = std::vector<TExcelRow>;

// The rules every spreadsheet style sheet begins with.
extern const char16_t kXLSSheetStyle[];
extern const char16_t kXLSXSheetStyle[];

class TExcelSheet : public TOfficeObject {
public:
  explicit TExcelSheet(THtOfficeDocument* ADocument,
                       std::shared_ptr<TExcelLimits> ALimits = std::make_shared<TExcelLimits>())
      : Document(ADocument), Limits(std::move(ALimits))
  {
  }

  THtOfficeDocument* Document;
  std::int32_t RowCount = 0;
  std::vector<TExcelColInfo> ColInfos;
  std::int32_t MaxCol = 0;
  std::int32_t Index = 0;
  std::int32_t DefaultColWidth = 0;
  std::int32_t DefaultRowHeight = 0;  // px, 0: none given
  TExcelCols Cols;
  // Rows below RowCount that were never made are empty.
  TExcelRows Rows;
  bool PrintHeadings = false;
  bool PrintGridLines = false;
  std::int32_t Dimension[4] = {0, 0, 0, 0};
  String Name;
  String PageSize;
  std::shared_ptr<TExcelLimits> Limits;

  THtOfficeDocument& GetDocument() override { return *Document; }

  // The cell, made with the rows, cells and columns before it; new cells get
  // kNoXF, new columns NewColWidth (DefaultColWidth when negative). Null
  // outside the format's limits and once kExcelMaxCells were made.
  TExcelCell* GetCell(int Row, int Col, float NewColWidth = -1);
  // The cell, made with the rows and cells before it, leaving Cols as they
  // are; null as for GetCell.
  TExcelCell* MakeCell(int Row, int Col);
  // The row, made with the rows before it; null as for GetCell.
  TExcelRow* GetRow(int Row);
  // The cell when it was made; null otherwise. Makes nothing.
  TExcelCell* FindCell(int Row, int Col);
  // The rows in use (at most kExcelMaxRows); rows themselves are made by
  // cells, not here, so a count from the file cannot size an array.
  void SetRowCount(int N);
  // Lengthens Cols to N columns (at most kExcelMaxCols) of Width px.
  void EnsureCols(int N, float Width);
  void ApplyColInfos();
  // Range clipped to the rows in use and to the columns in use (or the
  // format's columns); false when nothing is left.
  bool ClipRange(TExcelCellRange& Range, bool ToColumnsInUse) const;
  // Merges a clipped range: its top-left cell, when made, spans it and every
  // other cell becomes covered (new columns NewColWidth wide).
  void Merge(const TExcelCellRange& Range, float NewColWidth);
  // The widths of columns From..To (To clipped to the last column); 0 when To < From.
  float ColumnsWidth(int From, int To) const;
  bool IsColumnHidden(int Col) const;
  bool IsColumnEmpty(int Col) const;
  bool IsRowEmpty(int Row) const;
  String GetHTML() override;
  // Writes the table; each td and each row spends one of CellsLeft, and the
  // row that spends the last one is the last written. Each row's HTML is
  // charged to the thread's work budget; the rows that do not fit, or are
  // past CellsLeft, are left out and the budget is marked shortened.
  void WriteHTML(TFastString& FS, std::int64_t& CellsLeft);
  String GetText(const THtTextCallback& onText) override;

private:
  // The last row from RowCount − 1 down that is not empty, stopping at Floor.
  int LastRowFrom(int Floor) const;
  // The last column written: the last one with content, in one pass.
  int LastColumn() const;
  // The row's last cell that the file gave or that shows something; -1 for none.
  static int LastCellInUse(const TExcelRow& Row);
  // The row's cells; empty for a row never made.
  const std::vector<TExcelCell>& CellsOf(int Row) const;
  // One row's cells, from the first to its last in use (CellsLeft counts them and the row).
  void WriteRow(TFastString& FS, const TExcelRow& Row, int R, int LastCol, std::int64_t& CellsLeft) const;
  void WriteCell(TFastString& FS, const TExcelRow& Row, int R, int C, int Last) const;
  void WriteOverlays(TFastString& FS, const TExcelRow& Row, int R, int C, int Last) const;

  // Takes Count from the cells left; false, taking nothing, when too few are.
  bool TakeCells(std::int64_t Count);
};

// The sheets one after another: each in a div of class "part sheet" (HTML),
// or its text followed by CR LF.
String SheetsHTML(const std::vector<std::unique_ptr<TExcelSheet>>& Sheets);
String SheetsText(const std::vector<std::unique_ptr<TExcelSheet>>& Sheets, const THtTextCallback& onText);

}  // namespace html
