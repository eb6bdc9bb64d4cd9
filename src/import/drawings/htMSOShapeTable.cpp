// DrawingML tables as positioned HTML tables: the grid's widths, the rows'
// heights, the presentation's table style parts and the cells' own fills
// and borders; each cell shows every paragraph.
#include "Common/xUnicode.h"
#include "import/base/htOOConversions.h"
#include "import/base/htOfficeColors.h"
#include "import/drawings/htDrawingHTML.h"
#include "import/drawings/htMSOShape.h"

namespace html {

namespace {

// Spans beyond this (or not whole numbers) are not written.
constexpr int kMaxSpan = 1000;

bool Flag(const THtXMLNode* Properties, StringView Name)
{
  return Properties && Properties->GetAttrB(Name, false);
}

// The span attribute when it is a whole number of 1 to kMaxSpan.
String SpanAttribute(const THtXMLNode& Cell, StringView Attribute, StringView Name)
{
  if (!Cell.HasAttribute(Attribute)) return {};
  const int span = Cell.GetAttrI(Attribute, 0);
  if (span < 1 || span > kMaxSpan) return {};
  return String(Name) + u"=\"" + qvx::IntToStr(span) + u"\" ";
}

// A style id as a GUID of upper-case digits, without braces or blanks.
String StyleIdKey(StringView Id)
{
  String key;
  for (const char16_t c : Id)
    if (c != u'{' && c != u'}' && c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') key += c;
  return qvx::AsciiUpper(key);
}

// The style of the list with that id, compared as GUIDs; none when the list lacks it.
const THtXMLNode* FindTableStyle(const THtXMLNode& Styles, StringView Id)
{
  const THtXMLNode* list = Styles.Tag() == u"a:tblStyleLst" ? &Styles : Styles.NodebyName(u"a:tblStyleLst");
  const String key = StyleIdKey(Id);
  for (int i = 0; list && !key.empty() && i < list->GetCount(); ++i) {
    const THtXMLNode& style = *list->GetNode(i);
    if (style.Tag() == u"a:tblStyle" && StyleIdKey(style.GetAttribute(u"styleId")) == key) return &style;
  }
  return nullptr;
}

// The state of one table being written: its style, flags, the current
// cell and the two style sets the style parts fill.
class TTableWriter {
public:
  TTableWriter(TMSOShape& AShape, const THtXMLNode* AStyle, const THtXMLNode* Properties) : Shape(AShape), Style(AStyle)
  {
    FirstRow = Flag(Properties, u"firstRow");
    LastRow = Flag(Properties, u"lastRow");
    BandRow = Flag(Properties, u"bandRow");
    FirstCol = Flag(Properties, u"firstCol");
    LastCol = Flag(Properties, u"lastCol");
    BandCol = Flag(Properties, u"bandCol");
  }

  TMSOShape& Shape;
  const THtXMLNode* Style;
  bool FirstRow, LastRow, BandRow, FirstCol, LastCol, BandCol;
  bool IsLastRow = false, IsLastCol = false;
  const THtXMLNode* Cell = nullptr;
  TCSSStyleSet CellStyle, TextStyle;

  // The style parts that fit the cell at (Row, Col): the whole table, then
  // the first that applies of row parts, row bands, column parts, bands.
  void ApplyTableStyle(int Row, int Col)
  {
    const auto part = [&](StringView name) { return Style->NodebyName(name); };
    const auto applied = [&](const THtXMLNode* found) {
      if (found) TableStylePartToCSS(*found);
      return found != nullptr;
    };
    applied(part(u"a:wholeTbl"));
    if (Row == 0 && FirstRow && applied(part(u"a:firstRow"))) return;
    if (IsLastRow && LastRow && applied(part(u"a:lastRow"))) return;
    if (BandRow && applied(part(Row % 2 == 1 ? u"a:band1H" : u"a:band2H"))) return;
    if (Col == 0 && FirstCol && applied(part(u"a:firstCol"))) return;
    if (IsLastCol && LastCol && applied(part(u"a:lastCol"))) return;
    if (BandCol) applied(part(Col % 2 == 1 ? u"a:band1V" : u"a:band2V"));
  }

  void TableStylePartToCSS(const THtXMLNode& Part)
  {
    if (const THtXMLNode* text = Part.NodebyName(u"a:tcTxStyle")) {
      if (text->GetAttrB(u"b", false)) TextStyle.SetValue(u"font-weight", u"bold");
      for (const char16_t* color : {u"a:schemeClr", u"a:srgbClr", u"a:prstClr", u"a:sysClr"})
        if (text->NodebyName(color)) {
          TextStyle.SetValue(u"color", Shape.GetColor(text, {}, false));
          break;
        }
    }
    if (const THtXMLNode* borders = Part.NodebyName(u"a:tcStyle/a:tcBdr")) {
      for (const char16_t* side : {u"border-left", u"border-right", u"border-top", u"border-bottom"})
        CellStyle.SetValue(side, {});
      for (int i = 0; i < borders->GetCount(); ++i) {
        const THtXMLNode& border = *borders->GetNode(i);
        const String& tag = border.Tag();
        if (tag != u"a:left" && tag != u"a:top" && tag != u"a:right" && tag != u"a:bottom") continue;
        if (const THtXMLNode* line = border.NodebyName(u"a:ln"))
          CellStyle.SetValue(u"border-" + tag.substr(2), BorderText(*line));
      }
    }
    if (const THtXMLNode* fill = Part.NodebyName(u"a:tcStyle/a:fill/a:solidFill"))
      CellStyle.SetValue(u"background", Shape.GetColor(fill, {}, false));
  }

  void CellBordersToCSS()
  {
    const THtXMLNode* properties = Cell->NodebyName(u"a:tcPr");
    for (int i = 0; properties && i < properties->GetCount(); ++i) {
      const THtXMLNode& line = *properties->GetNode(i);
      const String& tag = line.Tag();
      const char16_t* side = tag == u"a:lnL"   ? u"border-left"
                             : tag == u"a:lnR" ? u"border-right"
                             : tag == u"a:lnT" ? u"border-top"
                             : tag == u"a:lnB" ? u"border-bottom"
                                               : nullptr;
      if (side) CellStyle.SetValue(side, BorderText(line));
    }
  }

private:
  // "solid " + the line's colour (none for a line without a solid fill) +
  // " " + its width in px.
  String BorderText(const THtXMLNode& Line)
  {
    const THtXMLNode* fill = Line.NodebyName(u"a:solidFill");
    const String color = fill ? Shape.GetColor(fill, {}, false) : String();
    return u"solid " + color + u" " + Decimals2(EMUToPixelsF(Line.GetAttrI(u"w", 0))) + u"px";
  }
};

}  // namespace

void TMSOShape::TableToHTML(const THtXMLNode& Table, const TOORelations* Relations, TFastString& Out, int Left, int Top,
                            int Width, int Height)
{
  Out.Add(u"<table style=\"position: absolute; table-layout: fixed; border-collapse: collapse; left: ")
      .Add(Left)
      .Add(u"; top: ")
      .Add(Top)
      .Add(u"; width: ")
      .Add(Width)
      .Add(u"; height:")
      .Add(Height)
      .Add(u";\">");
  if (const THtXMLNode* grid = Table.NodebyName(u"a:tblGrid")) {
    for (int i = 0; i < grid->GetCount(); ++i)
      Out.Add(u"<col width=\"").Add(qvx::IntToStr(EMUToPixels(grid->GetNode(i)->GetAttrI(u"w", 0)))).Add(u"\"/>");
  }
  const THtXMLNode* properties = Table.NodebyName(u"a:tblPr");
  const THtXMLNode* style = nullptr;
  if (const THtXMLNode* id = properties ? properties->NodebyName(u"a:tableStyleId") : nullptr) {
    if (const THtXMLNode* list = TableStyles()) style = FindTableStyle(*list, id->TextContent());
  }
  TTableWriter writer(*this, style, style ? properties : nullptr);
  int row = 0;
  for (int r = 0; r < Table.GetCount(); ++r) {
    const THtXMLNode& tableRow = *Table.GetNode(r);
    if (tableRow.Tag() != u"a:tr") continue;
    Out.Add(u"<tr height=\"").Add(qvx::IntToStr(EMUToPixels(tableRow.GetAttrI(u"h", 0)))).Add(u"\">");
    writer.IsLastRow = r == Table.GetCount() - 1;
    int col = 0;
    for (int c = 0; c < tableRow.GetCount(); ++c) {
      const THtXMLNode& cell = *tableRow.GetNode(c);
      if (cell.Tag() != u"a:tc" || cell.GetAttrB(u"vMerge", false) || cell.GetAttrB(u"hMerge", false)) continue;
      writer.IsLastCol = c == tableRow.GetCount() - 1;
      writer.Cell = &cell;
      Out.Add(u"<td ")
          .Add(SpanAttribute(cell, u"rowSpan", u"rowspan"))
          .Add(SpanAttribute(cell, u"gridSpan", u"colspan"));
      writer.CellStyle.Clear();
      writer.TextStyle.Clear();
      if (style) writer.ApplyTableStyle(row, col);
      if (const THtXMLNode* fill = cell.NodebyName(u"a:tcPr/a:solidFill"))
        writer.CellStyle.SetValue(u"background-color", GetColor(fill, {}, false));
      writer.CellBordersToCSS();
      if (const String text = writer.CellStyle.AsString(); !text.empty()) Out.Add(u" style=\"").Add(text).Add(u"\"");
      Out.Add(u">");
      if (const THtXMLNode* body = cell.NodebyName(u"a:txBody")) ParagraphsToHTML(*body, Relations, Out, &writer.TextStyle);
      Out.Add(u"</td>");
      ++col;
    }
    ++row;
  }
  Out.Add(u"</table>");
}

}  // namespace html
