/*
 * Writes a table, its rows and its cells as HTML, with widths, paddings, borders and bands turned
 * into CSS. The table does the shared work first: it settles the common cell style, the band
 * properties and the row spans of vertical merges, and keeps them in its members. Then it numbers
 * each row and has it write itself, and the row gives each cell its column and bookmark before the
 * cell writes. Cells read all this back from the nearest enclosing table, so a cell's output is
 * complete only when it is reached through its table and row.
 */
#include "import/htDOCXTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/base/htNumUtils.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXFields.h"

namespace html {

namespace {

// Tables with more children than this write their cell style as a shared class.
constexpr int kInlineCellStyleLimit = 19;

const THtXMLNode* ChildOf(const THtXMLNode* Node, StringView Path)
{
  return Node ? Node->NodebyName(Path) : nullptr;
}

// The fallback serves only a missing element. One that is present without an integer gives 0, and
// the clamp to 0..kDOCXMaxColumnSpan bounds what a single value from the file can add to a column
// count.
std::int32_t CappedAttr(const THtXMLNode* Node, StringView Path, std::int32_t Fallback)
{
  const THtXMLNode* child = ChildOf(Node, Path);
  if (!child) return Fallback;
  return std::clamp(qvx::StrToIntDef(child->GetAttribute(u"w:val"), 0), 0, kDOCXMaxColumnSpan);
}

String Px(double Value)
{
  return Decimals(Value, 2) + u"px";
}

// A row's cells with the grid column each one ends before (skipped columns
// not counted), for lookups by column in logarithmic time.
struct TRowCells {
  std::vector<const THtXMLNode*> Cells;
  std::vector<std::int64_t> Ends;
  std::int32_t Skipped = 0;

  // Ends holds running totals of the spans: cells spanning 2, 1 and 3 columns give 2, 3 and 6. The
  // totals are 64-bit so that many capped spans in one row can't overflow.
  explicit TRowCells(const THtXMLNode& Row)
  {
    Skipped = CappedAttr(&Row, u"w:trPr/w:gridBefore", 0);
    std::int64_t end = 0;
    for (int i = 0; i < Row.GetCount(); ++i) {
      const THtXMLNode* cell = Row.GetNode(i);
      if (cell->Tag() != u"w:tc") continue;
      end += TDOCXTableCellNode::GridSpan(*cell);
      Cells.push_back(cell);
      Ends.push_back(end);
    }
  }

  const THtXMLNode* At(std::int64_t Column) const
  {
    // Null means the column lies in the part skipped before the first cell, or the row has no
    // cells.
    const std::int64_t c = Column - Skipped;
    if (c < 0 || Cells.empty()) return nullptr;
    // The first end greater than c belongs to the cell covering c. With ends 2, 3 and 6, column 1
    // finds the first cell, column 2 the second and column 5 the third; a column past the last end
    // falls back to the last cell.
    const auto at = std::upper_bound(Ends.begin(), Ends.end(), c);
    return at == Ends.end() ? Cells.back() : Cells[static_cast<std::size_t>(at - Ends.begin())];
  }
};

}  // namespace

// Indexes the whole row on each call, so code with several lookups in one row does better to keep
// a TRowCells, as CountRowSpans does.
const THtXMLNode* CellAtColumn(const THtXMLNode& Row, std::int32_t Column)
{
  return TRowCells(Row).At(Column);
}

// ---- TDOCXTableNode ----

String TDOCXTableNode::StyleId() const
{
  const THtXMLNode* style = NodebyName(u"w:tblPr/w:tblStyle");
  return style ? style->GetAttribute(u"w:val") : String();
}

// Looks in the table, then its style, then the one style that is based on, and no further up. The
// first element found is taken whole, without merging: a table with its own "w:tblBorders" takes
// no border from its style. Null when none of the three has the path.
const THtXMLNode* TDOCXTableNode::TableProperty(StringView Path)
{
  if (const THtXMLNode* own = NodebyName(Path)) return own;
  const THtXMLNode* style = StyleNode();
  if (const THtXMLNode* styled = ChildOf(style, Path)) return styled;
  TDOCXDocument* document = Document();
  const THtXMLNode* basedOn = ChildOf(style, u"w:basedOn");
  if (!document || !basedOn) return nullptr;
  return ChildOf(document->FindStyle(basedOn->GetAttribute(u"w:val")), Path);
}

String TDOCXTableNode::TableWidth() const
{
  const THtXMLNode* width = NodebyName(u"w:tblPr/w:tblW");
  return width ? WidthMeasureCSS(*width) + u";" : String();
}

double TDOCXTableNode::TableIndent()
{
  const THtXMLNode* indent = TableProperty(u"w:tblPr/w:tblInd");
  if (!indent) return 0;
  const String w = indent->GetAttribute(u"w:w");
  // A "pt" value is converted whatever the type attribute says: "18pt" gives 18 * 96 / 72 = 24 px.
  // The finite check and the clamp keep extreme numbers out of the CSS.
  if (w.ends_with(u"pt")) {
    const std::optional<double> points = TryFastStrToFloat(StringView(w).substr(0, w.size() - 2));
    if (!points || !std::isfinite(*points)) return 0;
    return std::round(std::clamp(*points, -1e6, 1e6)) * 96 / 72;
  }
  // Twips are 1440 to the inch and CSS pixels 96, so 720 gives 48 px. Other types, such as a
  // percentage, count as no indent.
  if (indent->GetAttribute(u"w:type") == u"dxa") return qvx::StrToIntDef(w, 0) * 96.0 / 1440;
  return 0;
}

double TDOCXTableNode::CellMargin(StringView Side)
{
  // The side is part of the path, so each side is looked up on its own: a table that sets only the
  // left margin can still take the top one from its style.
  const THtXMLNode* margin = TableProperty(u"w:tblPr/w:tblCellMar/" + String(Side));
  if (!margin || margin->GetAttribute(u"w:type") != u"dxa") return 0;
  return qvx::StrToIntDef(margin->GetAttribute(u"w:w"), 0) * 96.0 / 1440;
}

bool TDOCXTableNode::UseHBand() const
{
  // Only the table's own "w:tblLook" is asked, not the style's; without one the bands are on.
  const THtXMLNode* look = NodebyName(u"w:tblPr/w:tblLook");
  return !look || look->GetAttribute(u"w:noHBand") != u"1";
}

bool TDOCXTableNode::UseVBand() const
{
  const THtXMLNode* look = NodebyName(u"w:tblPr/w:tblLook");
  return !look || look->GetAttribute(u"w:noVBand") != u"1";
}

std::int32_t TDOCXTableNode::RowSpan(const THtXMLNode& Cell) const
{
  // Cells that start no merge have no entry and span one row. The map is keyed by node address and
  // holds the spans of the last CountRowSpans.
  const auto found = FRowSpans.find(&Cell);
  return found == FRowSpans.end() ? 1 : found->second;
}

const THtXMLNode* TDOCXTableNode::BandProperties(StringView Type) const
{
  const auto found = FBands.find(String(Type));
  return found == FBands.end() ? nullptr : found->second;
}

void TDOCXTableNode::CountRowSpans()
{
  // A vertical merge not yet ended: the cell that started it, the grid column to look under in
  // later rows, and the rows counted so far.
  struct TMerge {
    const THtXMLNode* Cell;
    std::int64_t Column;
    std::int32_t Span;
  };
  std::vector<TMerge> open;
  std::int64_t cells = 0;
  for (int i = 0; i < GetCount(); ++i) cells += GetNode(i)->GetCount();
  // Merges passed over by rows without a cell at their column stay open; past
  // the budget the spans end as counted, which keeps such files linear.
  std::int64_t budget = 4 * (cells + GetCount()) + 1024;
  // Each row first continues or ends the open merges and only then opens its own, so a new merge
  // is not tested against the row it starts in. For a column with a restart, a continuing and a
  // plain cell, the span starts at 1, grows to 2 and is recorded as 2 at the plain cell.
  for (int i = 0; i < GetCount() && budget >= 0; ++i) {
    const THtXMLNode& row = *GetNode(i);
    if (row.Tag() != u"w:tr") continue;
    const TRowCells rowCells(row);
    if (rowCells.Cells.empty()) continue;  // passes over every merge
    // Each row costs as many steps as there are open merges. When the budget goes below zero the
    // loop stops before the next row.
    budget -= static_cast<std::int64_t>(open.size());
    std::size_t kept = 0;
    for (TMerge& merge : open) {
      const THtXMLNode* cell = rowCells.At(merge.Column);
      // A cell that doesn't continue the merge ends it, and so does one that restarts, which then
      // opens its own merge below.
      if (cell && !TDOCXTableCellNode::VMerged(*cell)) {
        FRowSpans[merge.Cell] = merge.Span;
        continue;
      }
      // Without a cell at the column the merge stays open but the row isn't counted. The kept
      // merges move to the front of the same vector, which is safe because kept can't pass the
      // element being read.
      if (cell) ++merge.Span;
      open[kept++] = merge;
    }
    open.resize(kept);
    std::int64_t column = 0;
    for (const THtXMLNode* cell : rowCells.Cells) {
      if (TDOCXTableCellNode::MergeStart(*cell)) open.push_back({cell, column, 1});
      column += TDOCXTableCellNode::GridSpan(*cell);
    }
  }
  // Merges that reach the last row, or were open when the budget ran out, get the span counted so
  // far.
  for (const TMerge& merge : open) FRowSpans[merge.Cell] = merge.Span;
}

void TDOCXTableNode::AsHTML(TFastString& Out)
{
  TDOCXDocument* document = Document();
  Out.Add(u"<table id=\"_t").Add(qvx::IntToStr(document ? document->NextTableId() : 1)).Add(u"\"");
  const String id = StyleId();
  if (!id.empty() && document) Out.Add(u" class=\"").Add(document->StyleClass(id)).Add(u"\"");
  Out.Add(u" style=\"border-collapse: collapse;");
  const String width = TableWidth();
  if (!width.empty()) Out.Add(u"width:").Add(width).Add(u";");
  // A floating table placed right gets a CSS float and keeps its distance from the text on its
  // left. Any other one isn't floated and gets only its right distance, so 180 twips become
  // "margin-right:" with 12 px.
  if (const THtXMLNode* floating = TableProperty(u"w:tblPr/w:tblpPr")) {
    const auto fromText = [floating](StringView Name) {
      return Px(qvx::StrToIntDef(floating->GetAttribute(Name), 0) * 96.0 / 1440) + u";";
    };
    if (floating->GetAttribute(u"w:tblpXSpec") == u"right") {
      Out.Add(u"float:right;clear:both;");
      if (floating->HasAttribute(u"w:leftFromText")) Out.Add(u"margin-left:").Add(fromText(u"w:leftFromText"));
    } else if (floating->HasAttribute(u"w:rightFromText")) {
      Out.Add(u"margin-right:").Add(fromText(u"w:rightFromText"));
    }
  }
  if (const double indent = TableIndent(); indent != 0) Out.Add(u"margin-left:").Add(Px(indent)).Add(u";");
  Out.Add(u"\">");

  TCSSStyleSet cellStyle;
  if (const THtXMLNode* borders = TableProperty(u"w:tblPr/w:tblBorders")) BordersToStyle(*borders, cellStyle);
  const double top = CellMargin(u"w:top"), left = CellMargin(u"w:left"), right = CellMargin(u"w:right"),
               bottom = CellMargin(u"w:bottom");
  const auto padding = [&cellStyle](StringView Name, double Value) {
    if (Value != 0) cellStyle.SetValue(Name, Px(Value));
  };
  // Four equal margins collapse into one "padding"; zero margins write no declaration.
  if (top == left && top == right && top == bottom) {
    padding(u"padding", top);
  } else {
    padding(u"padding-top", top);
    padding(u"padding-left", left);
    padding(u"padding-right", right);
    padding(u"padding-bottom", bottom);
  }
  // From here to the row loop the members the cells read are set anew, so nothing stays from an
  // earlier call. All of it must be done before the first child writes.
  CellStyle.clear();
  CellClass.clear();
  if (cellStyle.Count() > 0) {
    // At most one of CellClass and CellStyle is filled. The count takes in every child, "w:tblPr"
    // and "w:tblGrid" as well as rows, and without a document there is no indexer, so the style
    // stays inline.
    if (GetCount() > kInlineCellStyleLimit && document) CellClass = document->StyleIndexer.IndexStyle(cellStyle.AsString(), u"");
    else CellStyle = cellStyle.AsString();
  }
  FBands.clear();
  Styled = StyleNode() != nullptr;
  HBand = UseHBand();
  VBand = UseVBand();
  if (const THtXMLNode* style = StyleNode())
    for (int i = 0; i < style->GetCount(); ++i)
      FBands.try_emplace(style->GetNode(i)->GetAttribute(u"w:type"), style->GetNode(i));
  // The style's typed children are entered with try_emplace, so the first of a type wins.
  FRowSpans.clear();
  CountRowSpans();

  std::int32_t row = 0;
  for (int i = 0; i < GetCount(); ++i) {
    // Only rows advance the number, so properties or bookmarks between them don't shift the bands.
    // It is set before the row writes because its cells choose their band by it.
    if (auto* tr = dynamic_cast<TDOCXTableRowNode*>(GetNode(i))) tr->Row = row++;
    if (auto* child = dynamic_cast<TDOCXNode*>(GetNode(i))) child->AsHTML(Out);
  }
  if (const THtXMLNode* grid = NodebyName(u"w:tblGrid")) {
    for (int i = 0; i < grid->GetCount(); ++i) {
      const THtXMLNode& column = *grid->GetNode(i);
      if (column.Tag() != u"w:gridCol") continue;
      // A column without a width still writes an empty element, so that the later ones keep their
      // positions. 1500 twips give a width of 100.
      if (column.HasAttribute(u"w:w"))
        Out.Add(u"<col width=\"")
            .Add(qvx::IntToStr(std::lround(qvx::StrToIntDef(column.GetAttribute(u"w:w"), 0) * 96.0 / 1440)))
            .Add(u"\"/>");
      else
        Out.Add(u"<col/>");
    }
  }
  Out.Add(u"</table>");
}

// ---- TDOCXTableRowNode ----

String TDOCXTableRowNode::Height() const
{
  const THtXMLNode* height = NodebyName(u"w:trPr/w:trHeight");
  if (!height) return {};
  // Dividing by 15 is the same twips conversion, 1440 / 96, so 300 gives 20 px.
  return Px(qvx::StrToIntDef(height->GetAttribute(u"w:val"), 0) / 15.0);
}

std::int32_t TDOCXTableRowNode::SkippedColumns() const
{
  return CappedAttr(this, u"w:trPr/w:gridBefore", 0);
}

void TDOCXTableRowNode::AsHTML(TFastString& Out)
{
  Out.Add(u"<tr");
  const String height = Height();
  if (!height.empty()) Out.Add(u" style=\"height:").Add(height).Add(u"\"");
  Out.Add(u">");
  // One cell spans the skipped columns: a cell per column would write a
  // thousand cells for a few bytes of the file.
  if (const std::int32_t skipped = SkippedColumns(); skipped == 1) Out.Add(u"<td></td>");
  else if (skipped > 1) Out.Add(u"<td colspan=\"").Add(qvx::IntToStr(skipped)).Add(u"\"></td>");
  std::int64_t column = 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (auto* cell = dynamic_cast<TDOCXTableCellNode*>(GetNode(i))) {
      // The column is the sum of the spans before the cell, without the skipped ones. Merged-away
      // cells count too, which keeps the cells after them in the right vertical band.
      cell->Column = static_cast<std::int32_t>(std::min<std::int64_t>(column, INT32_MAX));
      // A bookmark between cells of a row marks the cell after it.
      const THtXMLNode* previous = i > 0 ? GetNode(i - 1) : nullptr;
      cell->Bookmark = previous && previous->Tag() == u"w:bookmarkStart" ? previous : nullptr;
      column += TDOCXTableCellNode::GridSpan(*cell);
    }
    if (auto* child = dynamic_cast<TDOCXNode*>(GetNode(i))) child->AsHTML(Out);
  }
  Out.Add(u"</tr>");
}

// ---- TDOCXTableCellNode ----

std::int32_t TDOCXTableCellNode::GridSpan(const THtXMLNode& Cell)
{
  // Raises the 0 of an invalid or zero span to 1, so each cell takes up at least one column.
  return std::max(CappedAttr(&Cell, u"w:tcPr/w:gridSpan", 1), 1);
}

bool TDOCXTableCellNode::VMerged(const THtXMLNode& Cell)
{
  // An element without "restart" continues the merge from above, including one with no value; a
  // cell without the element is in no merge.
  const THtXMLNode* merge = Cell.NodebyName(u"w:tcPr/w:vMerge");
  return merge && merge->GetAttribute(u"w:val") != u"restart";
}

bool TDOCXTableCellNode::MergeStart(const THtXMLNode& Cell)
{
  const THtXMLNode* merge = Cell.NodebyName(u"w:tcPr/w:vMerge");
  return merge && merge->GetAttribute(u"w:val") == u"restart";
}

void TDOCXTableCellNode::AsHTML(TFastString& Out)
{
  // The rowspan of the merge's first cell covers this place, and an extra cell would push the rest
  // of the row aside. Its content is not written either.
  if (VMerged(*this)) return;
  Out.Add(u"<td");
  if (const std::int32_t span = GridSpan(*this); span > 1) Out.Add(u" colspan=\"").Add(qvx::IntToStr(span)).Add(u"\"");
  TDOCXTableNode* table = nullptr;
  // The search starts above the row and stops at the first table, so a cell of a nested table uses
  // the inner table's state.
  for (THtXMLNode* node = Parent() ? Parent()->Parent() : nullptr; node && !table; node = node->Parent())
    table = dynamic_cast<TDOCXTableNode*>(node);
  TCSSStyleSet style;
  String text;
  if (table) {
    if (const std::int32_t span = table->RowSpan(*this); span > 1)
      Out.Add(u" rowspan=\"").Add(qvx::IntToStr(span)).Add(u"\"");
    const bool styled = table->Styled;
    TDOCXDocument* document = Document();
    const auto band = [&](StringView Type) {
      if (const THtXMLNode* properties = table->BandProperties(Type)) ParseStyle(*properties, style, document, false);
    };
    // Vertical band, horizontal band and the cell's own properties are parsed into one style set
    // in that order, the most specific last.
    if (styled && table->VBand) band(Column % 2 == 1 ? u"band1Vert" : u"band2Vert");
    const auto* row = dynamic_cast<const TDOCXTableRowNode*>(Parent());
    if (styled && table->HBand && row) band(row->Row % 2 == 1 ? u"band1Horz" : u"band2Horz");
    text = table->CellStyle;
    if (!table->CellClass.empty()) Out.Add(u" class=\"").Add(table->CellClass).Add(u"\"");
  }
  if (const THtXMLNode* props = NodebyName(u"w:tcPr")) ParseStyle(*props, style, Document(), false);
  // The table's shared declarations stand first in the attribute, so the band's or cell's own ones
  // for the same property win by CSS order.
  text += style.AsString();
  if (!text.empty()) Out.Add(u" style=\"").Add(text).Add(u"\"");
  Out.Add(u">");
  if (Bookmark) Out.Add(BookmarkAnchor(Bookmark->GetAttribute(u"w:name")));
  TDOCXNode::AsHTML(Out);
  Out.Add(u"</td>");
}

// The rows and cells are found by dynamic casts in the AsHTML methods, which depend on these tags
// creating these classes.
void RegisterDOCXTableClasses(TElementClasses& Table)
{
  Table.RegisterElementClass(u"w:tbl", &CreateNodeOf<TDOCXTableNode>);
  Table.RegisterElementClass(u"w:tr", &CreateNodeOf<TDOCXTableRowNode>);
  Table.RegisterElementClass(u"w:tc", &CreateNodeOf<TDOCXTableCellNode>);
}

}  // namespace html
