#pragma once
// Office Open XML workbooks (SpreadsheetML): every worksheet read into a
// TExcelSheet grid, values shown through the workbook's number formats, cell
// formats written as CSS classes, merged cells and cell-value conditional
// formats. The HTML is the sheets' tables one after another; text-only mode
// reads the values without formatting.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "Common/xWorkBudget.h"
#include "import/base/htOODocument.h"
#include "import/sheets/htExcelFormats.h"
#include "import/sheets/htExcelSheet.h"

namespace html {

class THtSAXXMLParser;

// Row and column of a reference such as "B12" (0-based); false, with both
// -1, when it has no capital letters, more than three, or no row number after them.
bool ParseCellRef(StringView Text, int& Row, int& Col);
// Space-separated references and ranges ("A1:B2 D4"); those that do not parse are left out.
std::vector<TExcelCellRange> ParseRanges(StringView Text);
// The text after the last "/".
String LastPathSegment(StringView Path);

class TXLSXDocument : public TOODocument {
public:
  static constexpr char16_t kClassName[] = u"TXLSXDocument";
  String ClassName() const override { return kClassName; }
  static bool SupportsTextMode() { return true; }
  // New columns are this wide (px) until the column information says otherwise.
  static constexpr int kDefaultColWidth = 64;
  // Cell visits merged ranges and conditional formats make in one workbook.
  static constexpr std::int64_t kMaxRangeVisits = 4000000;
  // Work units of a row read (its events, attribute look-ups and checks),
  // beside its cells and their text.
  static constexpr std::uint64_t kUnitsPerRow = 1024;
  // Work units of a shared string kept (its entry, the rich-text reading that
  // makes its HTML), beside its text.
  static constexpr std::uint64_t kUnitsPerSharedString = 640;

  struct TSharedString {
    String Text;
    bool IsHTML = false;
  };

  TXLSXDocument();

  TExcelSheet* CurrentSheet = nullptr;
  std::vector<std::unique_ptr<TExcelSheet>> Sheets;
  std::vector<std::uint32_t> IndexedColors;  // ARGB
  // Children of the styles part (any prefix); null when absent.
  const THtXMLNode* NumFmts = nullptr;
  const THtXMLNode* CellXfs = nullptr;
  const THtXMLNode* CellStyleXfs = nullptr;
  const THtXMLNode* Fills = nullptr;
  const THtXMLNode* Fonts = nullptr;
  std::vector<TSharedString> SharedStrings;
  bool IsBinary = false;
  // Drawings over the sheets are read when this and the images switch are on.
  bool DrawingsEnabled = true;

  bool OpenContainer() override;
  String GetHTML() override;
  String GetText(const THtTextCallback& onText) override;
  int GetPartCount() override { return static_cast<int>(Sheets.size()); }
  TOfficeObject& GetPart(int Index) override;
  // The fixed sheet rules, then ".sheettable .xN{...}" for each cell format N.
  String GetStyle() override;

  // The cell of CurrentSheet; new columns are kDefaultColWidth wide.
  TExcelCell* GetCell(int Row, int Col);
  // The cell text shown through number format Id (custom codes first).
  String FormatNumber(StringView Text, int Id) const;
  // A theme colour as CSS text; "#000000" when the theme has none.
  String GetThemeColor(int Index) const;

  // Cell styles as CSS declarations. A format, font, fill or border index
  // that is not an integer or lies beyond its list raises EBadStyleRef,
  // which GetStyle turns into an empty rule.
  void CellFormatStyle(int Index, int& NumFmt, TCSSStyleSet& Set) const;
  void ApplyBorder(StringView BorderId, TCSSStyleSet& Set) const;
  void ApplyFont(StringView FontId, TCSSStyleSet& Set) const;
  void ApplyFontNode(const THtXMLNode& Font, TCSSStyleSet& Set) const;
  void ApplyFill(StringView FillId, TCSSStyleSet& Set) const;
  void ApplyFillNode(const THtXMLNode& Fill, TCSSStyleSet& Set) const;
  void ApplyAlignment(const THtXMLNode* Alignment, TCSSStyleSet& Set) const;
  // The number format id a cell format applies; 0 for none or a bad index.
  int NumberFormatOf(int Index) const;
  bool IsDateFormat(int Id) const;
  String IndexedColorText(int Index) const;

  // The two-cell anchors of a drawing part as overlays of their top-left
  // cells: shapes through the DrawingML renderer, pictures as img elements,
  // charts as nothing.
  void ReadDrawing(const THtXMLNode& Drawing, StringView DrawingFileName);
  // The shapes of a group (and of the groups in it) appended to Cell's
  // overlay, shifted by the anchor's offsets less the group's child offset.
  void ReadGroupShapes(const THtXMLNode& Group, TExcelCell& Cell, double LeftOffset, double TopOffset,
                       double ChildOffsetY, double ChildOffsetX, const TOORelations* DrawingRelations, int Depth = 0);

  // Reads one "conditionalFormatting" element, the reader on its start.
  void ReadConditionalFormatting(THtSAXXMLParser& Reader);
  // The differential format's font and fill become the cell's inline style.
  void ApplyDxf(int Row, int Col, int Index);

  // Binary workbooks (XLSB), htXLSBReader.cpp. The workbook and styles
  // records become node trees shaped as their XML parts, so the sheet list
  // and the style mapping serve both; strings and sheets go straight into
  // the tables and grids.
  using TXLSBHandler = std::function<std::unique_ptr<THtXMLNode>(const RawByteString& Bytes)>;
  // The part's bytes given to Handler; a missing part gives "<dummy/>".
  std::unique_ptr<THtXMLNode> ReadXLSBPart(StringView PartName, const TXLSBHandler& Handler) const;
  std::unique_ptr<THtXMLNode> ReadXLSBWorkbook(const RawByteString& Bytes) const;
  std::unique_ptr<THtXMLNode> ReadXLSBStyles(const RawByteString& Bytes) const;
  void ReadXLSBSharedStrings();
  // Fills CurrentSheet; cell records before any row header are skipped.
  void ReadXLSBSheet(const RawByteString& Bytes);
  // A binary cell's number through its cell format: Text, Value and Kind.
  void ShowNumber(TExcelCell& Cell, double Value) const;

private:
  // The part's bytes; an entry the ZIP reader refuses raises "Office container file is corrupted".
  std::unique_ptr<qvx::TMemoryStream> PartStream(StringView Path) const;
  // Gives Read a streaming reader over the part, inflated as it reads; an
  // entry the ZIP reader refuses raises as PartStream.
  void ReadXMLPart(StringView Path, const std::function<void(THtSAXXMLParser&)>& Read) const;
  // Some sheet kept a cell (or row).
  bool KeptCells() const;
  // Ends the reading early: the sheets read so far are the first part (the
  // budget is marked shortened); with no cell kept, the file is too large.
  void StopReading();
  void ReadStyles();
  void ReadSharedStrings();
  void ReadSheetPart(StringView Path);
  void ReadSheetEvents(THtSAXXMLParser& Reader);
  void ReadDimension(StringView Ref);
  void ReadColumns(THtSAXXMLParser& Reader);
  void ReadRows(THtSAXXMLParser& Reader);
  void ReadCell(THtSAXXMLParser& Reader, int Row, int Col);
  void ReadMergeCells(THtSAXXMLParser& Reader);
  // The drawing part the sheet's relationship RelId names.
  void ReadSheetDrawing(StringView RelId);
  void MergeRange(const TExcelCellRange& Range);
  // The range clipped to the rows in use and to the columns in use (or the
  // format's columns); false when nothing is left.
  bool ClipToSheet(TExcelCellRange& Range, bool ToColumnsInUse) const;
  // Takes Count visits from the range budget; false once it is spent.
  bool TakeRangeVisits(std::int64_t Count);
  // The colour of a font, fill or border colour element; "" for none.
  String ColorOf(const THtXMLNode& Color) const;

  std::vector<const THtXMLNode*> FCellXfs, FCellStyleXfs, FFonts, FFills, FBorders, FDxfs;
  // The workbook's number formats: XLSX General shows five decimals, XLSB six.
  TExcelNumberFormats FNumberFormats;
  std::vector<int> FXfNumFmts;  // NumberFormatOf by cell format, read once
  std::set<String> FReadParts;
  String FSheetPath;  // the worksheet part being read
  std::shared_ptr<TExcelLimits> FLimits;
  std::int64_t FRangeVisits = 0;
  // The share of the work budget the reading leaves for writing what it read.
  qvx::TWorkReserve FWriteReserve;
  bool FCellsSpent = false;  // a cell inside the format's limits was refused
  bool FCut = false;         // reading stopped early; later sheets are not read
  std::uint64_t FUnchargedText = 0;  // bytes of cell text not yet charged
};

}  // namespace html
