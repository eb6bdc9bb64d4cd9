#pragma once
// CSV files as HTML tables of at most 1,000 rows each. The text is decoded as
// the text importer decodes it and parsed through a window of about one
// chunk that is refilled in place, so a large file is never decoded whole.
#include "import/htTextDocument.h"

namespace html {

class TCSVDocument : public TTextDocument {
public:
  static constexpr char16_t kClassName[] = u"TCSVDocument";
  static constexpr int kTableRows = 1000;
  // The preview runs on the window thread: rows after this many are left out.
  static constexpr int kRowLimit = 100000;
  // The window is refilled when fewer characters than this are left in it.
  static constexpr std::size_t kRefillBelow = 16000;

  String ClassName() const override { return kClassName; }
  // Decodes the first chunk and detects the delimiter.
  bool OpenContainer() override;
  // Built once: the tables' style and the tables.
  String GetHTML() override;

  // "," or ";", whichever is more frequent outside quotes on the first line
  // that has one ("," on a tie); the cursor goes back to the window's start.
  void DetectDelimiter();
  // Tables of at most RowLimit rows until the text (or kRowLimit) ends.
  void WriteTable(int RowLimit);
  // One row through BeginRow, AddCell and EndRow; false when none is left.
  bool ReadRow();

  virtual void BeginRow();
  // The text is written entity-encoded.
  virtual void AddCell(StringView Cell);
  virtual void EndRow();

  char16_t Delimiter = u',';
  // The larger delimiter count on the first line with a delimiter.
  int ColumnCount = 0;

private:
  // Moves the rest of the window to its front and reads behind it, when
  // fewer than kRefillBelow characters are left and the stream has more.
  void Refill();

  std::size_t FCursor = 0;  // the next character of Text to parse
  int FRows = 0;            // rows written
};

}  // namespace html
