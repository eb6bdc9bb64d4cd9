/*
 * Builds a worksheet grid on demand and writes it as an HTML table or plain text. GetRow, MakeCell
 * and GetCell lengthen the arrays and pay for the growth from Limits, which sheets may share; they
 * return null when refused. ApplyColInfos sets only columns already in Cols, so it belongs after
 * those are made. Merge marks the cells under a span as covered, and both writers skip covered
 * cells and hidden columns. For HTML, control runs from WriteHTML through WriteRow and WriteCell
 * to WriteOverlays, with a falling count of cells that ends the table early.
 */
#include "import/sheets/htExcelSheet.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/xWorkBudget.h"
#include "html/dom/htNode.h"
#include "html/dom/htSerialize.h"

namespace html {

// WriteCell picks among these classes: xp and xpr keep text on one line and let it run past the
// cell's edge, while a plain td wraps and clips. The relative position of td is what the
// absolutely placed overlays are measured from.
const char16_t kXLSSheetStyle[] =
    u".sheet {font-size: 11px; min-width: 210mm; padding: 16px; margin: 16px; vertical-align: top;} "
    u".sheettable td{white-space:pre-wrap;position:relative;overflow:hidden;vertical-align: "
    u"bottom;word-break:break-word}.sheettable .xp{white-space:pre;overflow:visible}.sheettable "
    u".xr{text-align:right}.sheettable .xhp{overflow:hidden;white-space:pre}.sheettable "
    u".xhr{text-align:right}.sheettable .xhpr{white-space:pre;text-align:right}.sheettable "
    u".xpr{white-space:pre;overflow:visible;text-align:right}";

// The same rules as above, with a white background for the sheet.
const char16_t kXLSXSheetStyle[] =
    u".sheet {font-size:11px;min-width:210mm;padding:16px;margin:16px;vertical-align:top;background:white} "
    u".sheettable td{white-space:pre-wrap;position:relative;overflow:hidden;vertical-align: "
    u"bottom;word-break:break-word}.sheettable .xp{white-space:pre;overflow:visible}.sheettable "
    u".xr{text-align:right}.sheettable .xhp{overflow:hidden;white-space:pre}.sheettable "
    u".xhr{text-align:right}.sheettable .xhpr{white-space:pre;text-align:right}.sheettable "
    u".xpr{white-space:pre;overflow:visible;text-align:right}";

namespace {

// CellsOf returns a reference, so its empty answer must outlive the call.
const std::vector<TExcelCell> kNoCells;

// Control characters such as tabs and line breaks count as blank, and so does an empty string; a
// no-break space does not.
bool IsBlank(StringView s)
{
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
}

int RoundEven(double x)
{
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(x));
}

String InnerTextOf(StringView html)
{
  THtmlNode node;
  node.Parse(html);
  return node.GetInnerText();
}

}  // namespace

int TExcelRow::GetHeightPixels() const
{
  return RoundEven(Height / 15.0);
}

void TExcelRow::SetHeightPixels(int Pixels)
{
  // The product is taken in 64 bits so that it cannot overflow before the clamp. Height holds at
  // most 65535, which is 4369 pixels; larger requests end there.
  Height = static_cast<std::uint16_t>(std::clamp<std::int64_t>(std::int64_t{Pixels} * 15, 0, 0xFFFF));
}

bool TExcelSheet::TakeCells(std::int64_t Count)
{
  if (Count > Limits->CellsLeft) return false;
  Limits->CellsLeft -= Count;
  return true;
}

TExcelRow* TExcelSheet::GetRow(int Row)
{
  if (Row < 0 || Row >= kExcelMaxRows) return nullptr;
  if (Rows.size() < static_cast<std::size_t>(Row) + 1) {
    // Up to 15 spare rows are made so that filling downwards does not resize at each row: row 40
    // of an empty sheet makes and pays for 56. Resizing may move the rows, so pointers to rows
    // from earlier calls must not be kept across this one.
    const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(Row) + 16, kExcelMaxRows);
    if (!TakeCells(static_cast<std::int64_t>(size - Rows.size()))) return nullptr;
    Rows.resize(size);
  }
  // Spare rows are not in use yet, so RowCount follows the highest row asked for, even when that
  // row already existed.
  if (Row >= RowCount) RowCount = Row + 1;
  return &Rows[static_cast<std::size_t>(Row)];
}

TExcelCell* TExcelSheet::MakeCell(int Row, int Col)
{
  if (Col < 0 || Col >= kExcelMaxCols) return nullptr;
  TExcelRow* row = GetRow(Row);
  if (!row) return nullptr;
  std::vector<TExcelCell>& cells = row->Cells;
  if (cells.size() < static_cast<std::size_t>(Col) + 1) {
    // Only the missing cells are paid for: column 9 in a row of 4 cells costs 6. A refusal here
    // leaves the row made and counted in RowCount.
    if (!TakeCells(static_cast<std::int64_t>(Col) + 1 - static_cast<std::int64_t>(cells.size()))) return nullptr;
    cells.resize(static_cast<std::size_t>(Col) + 1);
  }
  return &cells[static_cast<std::size_t>(Col)];
}

TExcelCell* TExcelSheet::GetCell(int Row, int Col, float NewColWidth)
{
  TExcelCell* cell = MakeCell(Row, Col);
  if (!cell) return nullptr;
  // Reached only once the cell exists, so a refused cell widens neither Cols nor MaxCol.
  EnsureCols(Col + 1, NewColWidth < 0 ? static_cast<float>(DefaultColWidth) : NewColWidth);
  MaxCol = std::max(MaxCol, Col);
  return cell;
}

TExcelCell* TExcelSheet::FindCell(int Row, int Col)
{
  // The bound is Rows.size(), not RowCount, because SetRowCount can raise RowCount without making
  // rows.
  if (Row < 0 || Col < 0 || static_cast<std::size_t>(Row) >= Rows.size()) return nullptr;
  std::vector<TExcelCell>& cells = Rows[static_cast<std::size_t>(Row)].Cells;
  return static_cast<std::size_t>(Col) < cells.size() ? &cells[static_cast<std::size_t>(Col)] : nullptr;
}

void TExcelSheet::SetRowCount(int N)
{
  RowCount = std::clamp(N, 0, kExcelMaxRows);
}

void TExcelSheet::EnsureCols(int N, float Width)
{
  N = std::min(N, kExcelMaxCols);
  // Columns that already exist keep their width; Width goes to the added ones alone.
  if (N > 0 && Cols.size() < static_cast<std::size_t>(N)) Cols.resize(static_cast<std::size_t>(N), TExcelCol{Width});
}

void TExcelSheet::ApplyColInfos()
{
  // Later entries win: walking them from the last, each column takes the
  // first entry that reaches it, and columns already taken are jumped over
  // (next[c] leads to the first free column from c on), so many wide
  // entries cost no more than the columns they fill.
  const int count = static_cast<int>(Cols.size());
  // The extra entry at count always leads to itself. It is the answer when no column is free, and
  // it ends the loop below because last is at most count - 1.
  std::vector<int> next(static_cast<std::size_t>(count) + 1);
  for (int c = 0; c <= count; ++c) next[static_cast<std::size_t>(c)] = c;
  // The first loop follows the links to the free column; the second points every link it passed
  // straight there, which keeps later searches short.
  const auto freeFrom = [&next](int c) {
    int root = c;
    while (next[static_cast<std::size_t>(root)] != root) root = next[static_cast<std::size_t>(root)];
    while (next[static_cast<std::size_t>(c)] != root) c = std::exchange(next[static_cast<std::size_t>(c)], root);
    return root;
  };
  // With entries 0 to 9 and then 3 to 5, the second takes columns 3 to 5 first; the first entry
  // then takes 0 to 2, jumps to 6 and ends at 9.
  for (auto info = ColInfos.rbegin(); info != ColInfos.rend(); ++info) {
    const int last = std::min(info->Last, count - 1);
    for (int c = freeFrom(std::clamp(info->First, 0, count)); c <= last; c = freeFrom(c + 1)) {
      TExcelCol& col = Cols[static_cast<std::size_t>(c)];
      col.Width = info->Width;
      col.Hidden = info->Hidden;
      col.XF = info->XF;
      next[static_cast<std::size_t>(c)] = c + 1;
    }
  }
}

bool TExcelSheet::ClipRange(TExcelCellRange& Range, bool ToColumnsInUse) const
{
  // Only the far ends are pulled in: with 10 rows in use, rows 5 to 20 become 5 to 9. A range that
  // starts outside gives false, with its ends already changed.
  Range.Row2 = std::min(Range.Row2, RowCount - 1);
  Range.Col2 = std::min(Range.Col2, ToColumnsInUse ? static_cast<int>(Cols.size()) - 1 : kExcelMaxCols - 1);
  return Range.Row1 >= 0 && Range.Col1 >= 0 && Range.Row1 <= Range.Row2 && Range.Col1 <= Range.Col2;
}

void TExcelSheet::Merge(const TExcelCellRange& Range, float NewColWidth)
{
  TExcelCell* topLeft = FindCell(Range.Row1, Range.Col1);
  if (!topLeft) return;
  // The spans are stored before the loop, since GetCell may lengthen Rows or Cells and so move the
  // cell topLeft points to. Rows 1 to 2 and columns 1 to 3 give RowSpan 2 and ColSpan 3.
  topLeft->ColSpan = static_cast<std::uint16_t>(Range.Col2 - Range.Col1 + 1);
  topLeft->RowSpan = Range.Row2 - Range.Row1 + 1;
  for (int row = Range.Row1; row <= Range.Row2; ++row)
    for (int col = Range.Col1; col <= Range.Col2; ++col) {
      if (row == Range.Row1 && col == Range.Col1) continue;
      // A null here means that the limits refused the cell; it stays unmarked and the loop goes
      // on.
      if (TExcelCell* cell = GetCell(row, col, NewColWidth)) cell->Covered = true;
    }
}

float TExcelSheet::ColumnsWidth(int From, int To) const
{
  To = std::min(To, static_cast<int>(Cols.size()) - 1);
  float width = 0;
  for (int c = std::max(From, 0); c <= To; ++c) width += Cols[static_cast<std::size_t>(c)].Width;
  return width;
}

bool TExcelSheet::IsColumnHidden(int Col) const
{
  // A column beyond Cols has no settings and counts as visible.
  return Col >= 0 && static_cast<std::size_t>(Col) < Cols.size() && Cols[static_cast<std::size_t>(Col)].Hidden;
}

bool TExcelSheet::IsColumnEmpty(int Col) const
{
  for (const TExcelRow& row : Rows) {
    const int n = static_cast<int>(row.Cells.size());
    for (int j = 0; j < n && j <= Col; ++j) {
      const TExcelCell& cell = row.Cells[static_cast<std::size_t>(j)];
      if (j == Col && (!cell.Text.empty() || cell.Covered || !cell.Overlay.empty())) return false;
      if (j < Col && !cell.Overlay.empty() && j + cell.OverlayColSpan >= Col) return false;
    }
  }
  return true;
}

bool TExcelSheet::IsRowEmpty(int Row) const
{
  // Text in a hidden column does not keep a row from being empty, nor does text of white space
  // alone. A row never made has no cells and is empty.
  const std::vector<TExcelCell>& cells = CellsOf(Row);
  for (std::size_t c = 0; c < cells.size(); ++c)
    if (!IsColumnHidden(static_cast<int>(c)) && (!IsBlank(cells[c].Text) || !cells[c].Overlay.empty())) return false;
  return true;
}

int TExcelSheet::LastRowFrom(int Floor) const
{
  // Rows never made are empty: the search starts at the last one made.
  int row = RowCount - 1;
  // With 50000 rows in use but 40 made, and Floor 0, the search starts at row 39. When RowCount -
  // 1 is not above Floor it is returned as it is, empty row or not, and is -1 for a sheet without
  // rows.
  if (row > Floor) row = std::max(Floor, std::min(row, static_cast<int>(Rows.size()) - 1));
  while (row > Floor && IsRowEmpty(row)) --row;
  return row;
}

const std::vector<TExcelCell>& TExcelSheet::CellsOf(int Row) const
{
  return Row >= 0 && static_cast<std::size_t>(Row) < Rows.size() ? Rows[static_cast<std::size_t>(Row)].Cells
                                                                  : kNoCells;
}

int TExcelSheet::LastCellInUse(const TExcelRow& Row)
{
  // A cell is in use when the file gave it (it has a format of its own),
  // text, a merge or an overlay; cells made only to reach a later one are not.
  for (int j = static_cast<int>(Row.Cells.size()) - 1; j >= 0; --j) {
    const TExcelCell& cell = Row.Cells[static_cast<std::size_t>(j)];
    if (cell.XF != kNoXF || !cell.Text.empty() || cell.Covered || cell.ColSpan > 1 || !cell.Overlay.empty())
      return j;
  }
  return -1;
}

int TExcelSheet::LastColumn() const
{
  // A column is in use when a cell of it has text, is covered or carries an
  // overlay, or an overlay to its left reaches it: the last such column is
  // the largest of those indexes, found without a pass per column.
  int largest = 0, used = 0;
  for (const TExcelRow& row : Rows) {
    const int n = static_cast<int>(row.Cells.size());
    largest = std::max(largest, n - 1);
    for (int j = 0; j < n; ++j) {
      const TExcelCell& cell = row.Cells[static_cast<std::size_t>(j)];
      if (!cell.Text.empty() || cell.Covered || !cell.Overlay.empty()) used = std::max(used, j);
      if (!cell.Overlay.empty()) used = std::max(used, j + cell.OverlayColSpan);
    }
  }
  // Overlays can reach past the cells and columns that exist, so the result is held to both. It is
  // never below 0, even for an empty sheet, so callers must still check the index against a row's
  // cells.
  const int last = std::min(largest, static_cast<int>(Cols.size()) - 1);
  return std::max(0, std::min(last, used));
}

void TExcelSheet::WriteOverlays(TFastString& FS, const TExcelRow& Row, int R, int C, int Last) const
{
  for (int j = C; j <= Last; ++j) {
    const TExcelCell& cell = Row.Cells[static_cast<std::size_t>(j)];
    // Covered cells and hidden columns after C get no td, so their overlays are written into the
    // one at C. The next cell with a td of its own ends the run.
    if (j > C && !cell.Covered && !IsColumnHidden(j)) break;
    if (cell.Overlay.empty()) continue;
    int height = 0;
    // Rows lower than 16 px, including those with no height given, count as 16; rows never made
    // add nothing.
    for (int r = R; r < R + cell.OverlayRowSpan && static_cast<std::size_t>(r) < Rows.size(); ++r)
      height += std::max(Rows[static_cast<std::size_t>(r)].GetHeightPixels(), 16);
    const int width = RoundEven(ColumnsWidth(j, j + cell.OverlayColSpan - 1));
    // An overlay two columns after C, with both columns 64 px wide, starts at 128 px.
    const int left = j == C ? 0 : RoundEven(ColumnsWidth(C, j - 1));
    FS.Add(u"<div style=\"position:absolute;width:").Add(width).Add(u"px;height:").Add(height);
    FS.Add(u"px;left:").Add(left).Add(u"px;top:0px;\">").Add(cell.Overlay).Add(u"</div>");
  }
}

void TExcelSheet::WriteCell(TFastString& FS, const TExcelRow& Row, int R, int C, int Last) const
{
  const std::vector<TExcelCell>& cells = Row.Cells;
  const TExcelCell& cell = cells[static_cast<std::size_t>(C)];
  // A cell without a format takes its row's index, so the class always names a format number.
  const auto xfOf = [&Row](const TExcelCell& c) { return c.XF == kNoXF ? Row.GetXF() : static_cast<int>(c.XF); };
  FS.Add(u"<td class=\"x").Add(xfOf(cell));
  const std::size_t mergedLast = static_cast<std::size_t>(C) + cell.ColSpan - 1;
  // The td of a merge also gets the class of the last cell in its top row, so that cell's format
  // applies too. ColSpan is tested first because mergedLast has no meaning when it is 0.
  if (cell.ColSpan > 1 && mergedLast < cells.size()) FS.Add(u" x").Add(xfOf(cells[mergedLast]));
  const bool lastCell = static_cast<std::size_t>(C) + 1 == cells.size();
  // Text may run on when the neighbour is empty or there is none; lastCell is tested first so that
  // no cell past the end is read. Before a filled neighbour, a number is only aligned right and
  // other text wraps.
  if (lastCell || cells[static_cast<std::size_t>(C) + 1].Text.empty() || !cell.Overlay.empty())
    FS.Add(cell.Kind == ckNumber ? u" xpr" : u" xp");
  else if (cell.Kind == ckNumber)
    FS.Add(u" xr");
  FS.AddChar(u'"');
  if (!cell.Style.empty()) FS.Add(u" style=\"").Add(cell.Style).AddChar(u'"');
  if (cell.RowSpan > 1) FS.Add(u" rowspan=\"").Add(cell.RowSpan).AddChar(u'"');
  if (cell.ColSpan > 1) FS.Add(u" colspan=\"").Add(static_cast<std::int32_t>(cell.ColSpan)).AddChar(u'"');
  FS.AddChar(u'>');
  WriteOverlays(FS, Row, R, C, Last);
  // Text marked as HTML goes out as it is; everything else is encoded so that it cannot open
  // markup.
  FS.Add(cell.IsHTML ? cell.Text : EncodeHTMLEntities(cell.Text)).Add(u"</td>");
}

String TExcelSheet::GetHTML()
{
  TFastString fs(128000);
  std::int64_t left = kExcelMaxWrittenCells;
  WriteHTML(fs, left);
  return fs.AsString();
}

void TExcelSheet::WriteRow(TFastString& fs, const TExcelRow& row, int r, int lastCol, std::int64_t& cellsLeft) const
{
  // With a default of 20 px, a height of 12 also lifts the minimum height, 30 sets just the
  // height, and 0 or 20 write no style.
  const int h = row.GetHeightPixels();
  fs.Add(u"<tr ");
  if (h != 0 && h < DefaultRowHeight)
    fs.Add(u"style=\"min-height:0px;height:").Add(h).Add(u"px\"");
  else if (h > DefaultRowHeight)
    fs.Add(u"style=\"height:").Add(h).Add(u"px\"");
  // No line breaks between rows and cells: white space there would become a
  // text element of its own in every row.
  fs.AddChar(u'>');
  if (PrintHeadings) fs.Add(u"<td style=\"font-size: 10px; color: gray\">").Add(r + 1).Add(u"</td>");
  // Cells end with the row's last one in use: no filler cells follow it,
  // so a far cell in one row does not widen every other.
  const int last = std::min(lastCol, LastCellInUse(row));
  for (int c = 0; c <= last; ++c) {
    // The index is within the row, as last never exceeds LastCellInUse; that is -1 for a row with
    // nothing in use, and the loop does not run.
    if (IsColumnHidden(c) || row.Cells[static_cast<std::size_t>(c)].Covered) continue;
    WriteCell(fs, row, r, c, last);
    --cellsLeft;
  }
  fs.Add(u"</tr>");
  --cellsLeft;  // a row costs output of its own, cells or not
}

void TExcelSheet::WriteHTML(TFastString& fs, std::int64_t& cellsLeft)
{
  const int lastCol = LastColumn();
  // Trailing empty rows are cut only above index 1000, so shorter sheets keep all their rows. The
  // next line adds one row after the last if the sheet has it: content ending at row 1500 of 5000
  // writes up to 1501.
  int lastRow = LastRowFrom(1000);
  lastRow = std::min(lastRow + 1, RowCount - 1);

  // The rule is tied to the table's id, so Index must differ between sheets on one page.
  if (DefaultRowHeight != 0)
    fs.Add(u"<style> #sheet").Add(Index).Add(u" tr {height:").Add(DefaultRowHeight).Add(u"px}</style>");
  if (!PageSize.empty()) fs.Add(u"<doc-section size=\"").Add(PageSize).Add(u"\"/>");
  // The name comes from the file: encoded, so it cannot open markup.
  if (!Name.empty()) fs.Add(u"<h2 class=\"sheetname\">").Add(EncodeHTMLEntities(Name)).Add(u"</h2>");
  fs.Add(u"<table class=\"sheettable\" id=\"sheet").Add(Index);
  fs.Add(u"\" style=\"font-size: 11px;border-collapse: collapse; table-layout: fixed;");
  const float width = ColumnsWidth(0, lastCol);
  if (width > 1) fs.Add(u"width:").Add(static_cast<double>(width), 2, true).Add(u"px;");
  fs.AddChar(u'"');
  if (PrintHeadings) fs.Add(u" border=\"1\" bordercolor=\"#eee\"");
  fs.Add(u"><colgroup>");
  if (PrintHeadings) fs.Add(u"<col width=\"50\"/>");
  const int colCount = std::min(lastCol, static_cast<int>(Cols.size()) - 1);
  for (int c = 0; c <= colCount; ++c) {
    const TExcelCol& col = Cols[static_cast<std::size_t>(c)];
    // Hidden columns get no col because WriteRow gives them no td; otherwise the widths would
    // shift to the wrong columns.
    if (col.Hidden) continue;
    if (col.Width == 0)
      fs.Add(u"<col/>");
    else
      fs.Add(u"<col width=\"").Add(RoundEven(col.Width)).Add(u"\"/>");
  }
  fs.Add(u"</colgroup>");

  // Stands in for rows in use that were never made, which come out as a tr without cells of the
  // sheet.
  const TExcelRow noRow;
  for (int r = 0; r <= lastRow; ++r) {
    // Checked before a row and not within it, so a row once begun may take the count below 0.
    // Later sheets sharing the count then write their table without rows.
    if (cellsLeft <= 0) {
      qvx::MarkWorkShortened();
      break;
    }
    const TExcelRow& row = static_cast<std::size_t>(r) < Rows.size() ? Rows[static_cast<std::size_t>(r)] : noRow;
    // The writer charges the HTML as it grows; a row it refuses is taken
    // back and the table ends with the rows before it.
    const std::size_t rowStart = fs.TotalLength();
    try {
      WriteRow(fs, row, r, lastCol, cellsLeft);
    } catch (const qvx::EWorkBudgetExceeded&) {
      // Only the output is taken back; the cells that the row had counted stay spent.
      fs.DeletefromEnd(fs.TotalLength() - rowStart);
      qvx::MarkWorkShortened();
      break;
    }
  }
  fs.Add(u"</table>");
}

String TExcelSheet::GetText(const THtTextCallback& onText)
{
  TFastString fs(131072);
  const int lastCol = LastColumn();
  // With Floor 0, trailing empty rows are dropped for short sheets too, unlike in WriteHTML.
  const int lastRow = LastRowFrom(0);
  for (int r = 0; r <= lastRow; ++r) {
    const std::size_t before = fs.TotalLength();
    const std::vector<TExcelCell>& cells = CellsOf(r);
    const int last = std::min(lastCol, static_cast<int>(cells.size()) - 1);
    for (int c = 0; c <= last; ++c) {
      const TExcelCell& cell = cells[static_cast<std::size_t>(c)];
      if (IsColumnHidden(c) || cell.Covered) continue;
      // Gathers overlay text over the same run of cells as WriteOverlays, ahead of the cell's own
      // text.
      for (int j = c; j <= last; ++j) {
        const TExcelCell& other = cells[static_cast<std::size_t>(j)];
        if (j > c && !other.Covered && !IsColumnHidden(j)) break;
        if (!other.Overlay.empty()) fs.Add(InnerTextOf(other.Overlay)).AddChar(u' ');
      }
      if (!cell.IsHTML) fs.Add(cell.Text).AddChar(u' ');
    }
    // The callback gets this row's text alone. When it returns false the reading stops, and the
    // text so far, this row included, is still returned.
    if (onText && !onText(fs.ToStringFrom(before))) break;
  }
  return fs.AsString();
}

String SheetsHTML(const std::vector<std::unique_ptr<TExcelSheet>>& Sheets)
{
  TFastString fs(128000);
  // One count serves all sheets: if the first spends 600,000, the rest have 400,000 between them.
  std::int64_t left = kExcelMaxWrittenCells;
  for (const auto& sheet : Sheets) {
    fs.Add(u"<div class=\"part sheet\">");
    sheet->WriteHTML(fs, left);
    fs.Add(u"</div>");
  }
  return fs.AsString();
}

String SheetsText(const std::vector<std::unique_ptr<TExcelSheet>>& Sheets, const THtTextCallback& onText)
{
  TFastString fs(131072);
  bool go = true;
  // GetText returns just text, so go carries the callback's refusal out to the loop over the
  // sheets. Without a callback it stays true.
  const THtTextCallback counted = [&](StringView text) { return go = !onText || onText(text); };
  for (const auto& sheet : Sheets) {
    fs.Add(sheet->GetText(counted)).Add(u"\r\n");
    if (!go) break;
  }
  return fs.AsString();
}

}  // namespace html
