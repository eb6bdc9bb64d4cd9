#include "import/htSXCConverter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/dom/htSerialize.h"

namespace html {

namespace {

// A length in inches ("0.5in", or "0.5inch" as older files write it) as px.
bool InchesToPixels(StringView Value, int& Pixels)
{
  StringView number = Value;
  if (number.ends_with(u"inch")) number.remove_suffix(4);
  else if (number.ends_with(u"in")) number.remove_suffix(2);
  else return false;
  const std::string text = qvx::StringToUtf8(number);
  char* end = nullptr;
  const double inches = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(inches)) return false;
  Pixels = static_cast<int>(std::nearbyint(std::clamp(inches * 96, 0.0, 1e6)));
  return true;
}

// A repeat or span count: at least 1, the absent attribute 1.
int CountAttr(const THtXMLNode& Node, StringView Name)
{
  return std::max(Node.GetAttrI(Name, 1), 1);
}

}  // namespace

TSXCCell* TSXCConverter::Cell(int Row, int Col)
{
  if (Row < 0 || Row >= RowLimit || Col < 0 || Col >= kMaxColumns || FCut) return nullptr;
  if (++FPlaced > kMaxCells) {
    FCut = true;
    return nullptr;
  }
  std::vector<TSXCCell>& cells = RowAt(Row).Cells;
  if (static_cast<std::size_t>(Col) >= cells.size()) cells.resize(static_cast<std::size_t>(Col) + 1);
  return &cells[static_cast<std::size_t>(Col)];
}

TSXCRow& TSXCConverter::RowAt(int R)
{
  if (static_cast<std::size_t>(R) >= Rows.size()) Rows.resize(static_cast<std::size_t>(R) + 1);
  return Rows[static_cast<std::size_t>(R)];
}

bool TSXCConverter::MarkCovered(int R, int From, int To)
{
  for (int c = From; c < To; ++c) {
    TSXCCell* cell = Cell(R, c);
    if (!cell) return false;
    cell->Covered = true;
  }
  return true;
}

const THtXMLNode* TSXCConverter::StyleProperties(const THtXMLNode& Node) const
{
  const String name = Node.GetAttribute(u"table:style-name");
  if (name.empty() || !FAutoStyles) return nullptr;
  const THtXMLNode* style = FAutoStyles->NodebyAttr(u"style:name", name);
  return style && style->GetCount() > 0 ? style->GetNode(0) : nullptr;
}

void TSXCConverter::ReadColumn(const THtXMLNode& Column)
{
  int width = kDefaultColumnWidth;
  if (const THtXMLNode* props = StyleProperties(Column)) InchesToPixels(props->GetAttribute(u"style:column-width"), width);
  const int repeat = CountAttr(Column, u"table:number-columns-repeated");
  const std::size_t room = static_cast<std::size_t>(kMaxColumns) - Columns.size();
  Columns.insert(Columns.end(), std::min<std::size_t>(static_cast<std::size_t>(repeat), room), width);
}

void TSXCConverter::ReadRow(const THtXMLNode& Row, int R, int RowCount)
{
  if (const THtXMLNode* props = StyleProperties(Row)) {
    if (props->GetAttribute(u"style:use-optimal-row-height") != u"true") {
      int height = 0;
      if (!InchesToPixels(props->GetAttribute(u"style:row-height"), height)) height = 0;
      RowAt(R).Height = height;
    }
  }
  const int lastRow = std::min(RowCount, RowLimit) - 1;
  std::int64_t a = -1;
  for (int i = 0; i < Row.GetCount() && a + 1 < kMaxColumns && !FCut; ++i) {
    const THtXMLNode& cell = *Row.GetNode(i);
    if (!cell.IsElement()) continue;
    const int first = static_cast<int>(a + 1);
    const int last = cell.HasAttribute(u"table:number-columns-repeated")
                         ? static_cast<int>(std::min<std::int64_t>(a + CountAttr(cell, u"table:number-columns-repeated"),
                                                                   kMaxColumns - 1))
                         : first;
    const THtXMLNode* paragraph = cell.NodebyName(u"text:p");
    const String text = paragraph ? paragraph->TextContent() : String();
    int colSpan = 1;
    if (cell.HasAttribute(u"table:number-columns-spanned")) {
      colSpan = std::min(CountAttr(cell, u"table:number-columns-spanned"), kMaxColumns - first);
      if (TSXCCell* main = Cell(R, first)) main->ColSpan = colSpan;
      MarkCovered(R, first + 1, first + colSpan);
    }
    if (cell.HasAttribute(u"table:number-rows-spanned")) {
      const int rowSpan = std::min(CountAttr(cell, u"table:number-rows-spanned"), std::max(lastRow - R + 1, 1));
      if (TSXCCell* main = Cell(R, first)) main->RowSpan = rowSpan;
      for (int r = R + 1; r < R + rowSpan; ++r)
        if (!MarkCovered(r, first, first + colSpan)) break;
    }
    // Empty repeated cells make nothing: rows grow to their last written cell.
    for (int c = first; c <= last && !text.empty(); ++c) {
      TSXCCell* target = Cell(R, c);
      if (!target) break;
      target->Text = text;
    }
    a = last;
  }
}

bool TSXCConverter::OpenContainer()
{
  TOODocument::OpenContainer();
  MainPart = ParsePart(u"content.xml");
  Styles = ParsePart(u"styles.xml");
  FBody = MainPart->NodebyName(u"office:body");
  FAutoStyles = MainPart->NodebyName(u"office:automatic-styles");
  if (!FBody) return true;
  const THtXMLNode* sheet = nullptr;
  for (int i = 0; i < FBody->GetCount() && !sheet; ++i) {
    const THtXMLNode* child = FBody->GetNode(i);
    if (child->Tag() == u"table:table") sheet = child;
    else if (child->Tag() == u"office:spreadsheet") sheet = child->NodebyName(u"table:table");
  }
  if (!sheet) return true;
  FHasSheet = true;
  const int count = sheet->GetCount();
  int i = 0;
  while (i < count - 1 && sheet->GetNode(i)->Tag() != u"table:table-column") ++i;
  if (i == count - 1) i = 0;  // no column: every child is a row
  for (; i < count - 1 && sheet->GetNode(i)->Tag() == u"table:table-column"; ++i) ReadColumn(*sheet->GetNode(i));
  int rowCount = 0;
  for (int k = i; k < count; ++k) rowCount += sheet->GetNode(k)->IsElement() ? 1 : 0;
  for (int r = 0; i < count && r < RowLimit && !FCut; ++i) {
    const THtXMLNode& row = *sheet->GetNode(i);
    if (row.IsElement()) ReadRow(row, r++, rowCount);
  }
  return true;
}

String TSXCConverter::GetHTML()
{
  if (!FHasSheet) return {};
  std::size_t widest = 0;
  int lastRow = 0;
  for (std::size_t r = 0; r < Rows.size(); ++r) {
    widest = std::max(widest, Rows[r].Cells.size());
    for (const TSXCCell& cell : Rows[r].Cells)
      if (!qvx::Trim(cell.Text).empty()) lastRow = static_cast<int>(r);
  }
  // Trailing columns no row reaches are not written (column 0 always is).
  const int lastCol = Columns.empty() ? -1 : static_cast<int>(std::min(Columns.size(), std::max<std::size_t>(widest, 1))) - 1;
  TFastString out(kHTMLCapacity);
  out.Add(u"<style> body {font-size: 11px;} td {white-space: pre-wrap} </style> ");
  out.Add(u"<table style=\"border-collapse: collapse; table-layout: fixed;width:0px;\"><colgroup><col width=\"50\">");
  for (int c = 0; c <= lastCol; ++c) out.Add(u"<col width=\"").AddInt(Columns[static_cast<std::size_t>(c)]).Add(u"\">");
  out.Add(u"</colgroup>");
  static const TSXCRow kEmptyRow;
  for (int r = 0; r <= lastRow; ++r) {
    const TSXCRow& row = static_cast<std::size_t>(r) < Rows.size() ? Rows[static_cast<std::size_t>(r)] : kEmptyRow;
    out.Add(u"<tr");
    if (row.Height != 0) out.Add(u" style=\"height: ").AddInt(row.Height).Add(u"px\"");
    out.Add(u"><td style=\"font-size: 10px; color: gray\">").AddInt(r + 1).Add(u"</td>");
    for (int c = 0; c <= lastCol; ++c) {
      if (static_cast<std::size_t>(c) >= row.Cells.size()) {
        out.Add(u"<td></td>");
        continue;
      }
      const TSXCCell& cell = row.Cells[static_cast<std::size_t>(c)];
      if (cell.Covered) continue;
      out.Add(u"<td");
      if (cell.RowSpan > 1) out.Add(u" rowspan=\"").AddInt(cell.RowSpan).Add(u"\"");
      if (cell.ColSpan > 1) out.Add(u" colspan=\"").AddInt(cell.ColSpan).Add(u"\"");
      out.Add(u">").Add(EncodeHTMLEntities(cell.Text)).Add(u"</td>");
    }
    out.Add(u"</tr>");
  }
  out.Add(u"</table>");
  return out.AsString();
}

}  // namespace html
