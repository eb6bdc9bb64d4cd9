#pragma once
// DOCX tables as HTML tables: "w:tbl" with its style class, width, float,
// indent and the borders and margins every cell carries; "w:tr" rows with
// their height and skipped grid columns; "w:tc" cells with column spans, row
// spans of vertical merges (counted once per table) and band styles.
#include <cstdint>
#include <unordered_map>

#include "import/htDOCXNode.h"

namespace html {

// HTML's own limit of a column span; larger "w:gridSpan" and "w:gridBefore"
// values are cut to it.
constexpr std::int32_t kDOCXMaxColumnSpan = 1000;

// "w:tbl".
class TDOCXTableNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXTableNode>; }
  // "w:tblPr/w:tblStyle/@w:val".
  String StyleId() const override;
  void AsHTML(TFastString& Out) override;

  // The path below the table, else below its style, else below that style's
  // base style.
  const THtXMLNode* TableProperty(StringView Path);
  // WidthMeasureCSS of the table's own "w:tblPr/w:tblW" and ";"; empty without.
  String TableWidth() const;
  double TableIndent();
  // "w:tblPr/w:tblCellMar/<Side>" of type "dxa" in px; 0 otherwise.
  double CellMargin(StringView Side);
  bool UseHBand() const;
  bool UseVBand() const;
  // The row span counted for a merge-start cell; 1 for any other.
  std::int32_t RowSpan(const THtXMLNode& Cell) const;
  // The style's conditional properties of that "w:type"; null when none.
  const THtXMLNode* BandProperties(StringView Type) const;

  String CellStyle;  // declarations written on every cell
  String CellClass;  // or a shared class instead, in long tables
  // Set once per write, so cells do not search the table's children.
  bool Styled = false, HBand = true, VBand = true;

private:
  // One pass over the rows: each merge start's span is the continuation
  // cells below it at its column, within a budget of the table's size.
  void CountRowSpans();

  std::unordered_map<const THtXMLNode*, std::int32_t> FRowSpans;
  std::unordered_map<String, const THtXMLNode*> FBands;
};

// "w:tr".
class TDOCXTableRowNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXTableRowNode>; }
  void AsHTML(TFastString& Out) override;
  // "w:trPr/w:trHeight/@w:val" / 15 in px; empty without a height.
  String Height() const;
  // "w:trPr/w:gridBefore/@w:val", 0 to kDOCXMaxColumnSpan.
  std::int32_t SkippedColumns() const;
  // Rows before this one in its table; set while the table writes.
  std::int32_t Row = 0;
};

// "w:tc".
class TDOCXTableCellNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXTableCellNode>; }
  void AsHTML(TFastString& Out) override;
  // "w:tcPr/w:gridSpan/@w:val", 1 to kDOCXMaxColumnSpan.
  static std::int32_t GridSpan(const THtXMLNode& Cell);
  // "w:vMerge" other than "restart": the cell continues a merge.
  static bool VMerged(const THtXMLNode& Cell);
  static bool MergeStart(const THtXMLNode& Cell);
  // The grid column: the spans of the cells before it in its row; set while
  // the row writes.
  std::int32_t Column = 0;
  // The "w:bookmarkStart" just before the cell in its row; set while the row
  // writes.
  const THtXMLNode* Bookmark = nullptr;
};

// The cell of the row at the grid column: the row's skipped columns count
// first, a column past the last cell gives the last cell; null for a column
// before the first cell or a row without cells.
const THtXMLNode* CellAtColumn(const THtXMLNode& Row, std::int32_t Column);

void RegisterDOCXTableClasses(TElementClasses& Table);

}  // namespace html
