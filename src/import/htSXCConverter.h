#pragma once
// OpenDocument (and older office-suite) spreadsheets: the first sheet as one
// HTML table with a row-number column.
#include <cstdint>
#include <vector>

#include "import/base/htOODocument.h"

namespace html {

struct TSXCCell {
  String Text;
  int ColSpan = 0;
  int RowSpan = 0;
  bool Covered = false;  // hidden under another cell's span
};

struct TSXCRow {
  int Height = 0;  // px, 0: automatic
  std::vector<TSXCCell> Cells;
};

class TSXCConverter : public TOODocument {
public:
  static constexpr char16_t kClassName[] = u"TSXCConverter";
  String ClassName() const override { return kClassName; }
  // Columns past this are never read; spans stop at it.
  static constexpr int kMaxColumns = 16384;
  static constexpr int kDefaultColumnWidth = 120;
  // Repeats and spans place cells the file does not hold one by one; after
  // this many placements (a cell made or marked) the rest of the sheet is cut.
  static constexpr std::int64_t kMaxCells = 1000000;

  std::vector<int> Columns;  // widths in px
  std::vector<TSXCRow> Rows;

  bool OpenContainer() override;
  String GetHTML() override;
  int GetPartCount() override { return 1; }
  // The cell, created with the rows and cells before it when missing; null
  // past RowLimit or kMaxColumns, and once kMaxCells placements were made.
  TSXCCell* Cell(int Row, int Col);

private:
  // The row, created with the rows before it; R lies below RowLimit.
  TSXCRow& RowAt(int R);
  // Marks cells From … To − 1 of row R covered; false once no cell can be made.
  bool MarkCovered(int R, int From, int To);
  void ReadColumn(const THtXMLNode& Column);
  void ReadRow(const THtXMLNode& Row, int R, int RowCount);
  // The first child of the automatic style with that name; null when none.
  const THtXMLNode* StyleProperties(const THtXMLNode& Node) const;

  std::int64_t FPlaced = 0;
  bool FCut = false;
  bool FHasSheet = false;
  const THtXMLNode* FBody = nullptr;
  const THtXMLNode* FAutoStyles = nullptr;
};

}  // namespace html
