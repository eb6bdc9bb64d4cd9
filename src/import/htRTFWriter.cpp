// The RTF processor's writing: lists resolved over the paragraphs, the
// paragraphs as p, li and ul elements, table rows laid out on one column
// grid, headers and footers, and the document's CSS.
#include <algorithm>
#include <cmath>
#include <set>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/dom/htSerialize.h"
#include "import/base/htWordHelpers.h"
#include "import/htRTFProcessor.h"

namespace html {

namespace {

// "0.#": at most one decimal.
String OneDecimal(double Value)
{
  const auto tenths = static_cast<std::int64_t>(std::llround(Value * 10));
  String out = qvx::IntToStr(tenths / 10);
  if (tenths < 0 && tenths / 10 == 0) out = u"-0";
  if (tenths % 10 != 0) out += u"." + qvx::IntToStr(std::llabs(tenths % 10));
  return out;
}

// At most two decimals.
String TwoDecimals(double Value)
{
  const auto hundredths = static_cast<std::int64_t>(std::llround(Value * 100));
  String out = (hundredths < 0 ? u"-" : u"") + qvx::IntToStr(std::llabs(hundredths) / 100);
  if (const std::int64_t rest = std::llabs(hundredths) % 100; rest != 0) {
    out += rest % 10 == 0 ? u"." + qvx::IntToStr(rest / 10) : (rest < 10 ? u".0" : u".") + qvx::IntToStr(rest);
  }
  return out;
}

// A font name inside a quoted CSS string of the style block: characters
// that could end the string, the rule or the block are left out.
String CSSFontName(StringView Name)
{
  String out;
  for (const char16_t c : Name)
    if (c >= u' ' && c != u'\'' && c != u'"' && c != u'\\' && c != u'<' && c != u'>' && c != u'{' && c != u'}' &&
        c != u';')
      out.push_back(c);
  return out;
}

// A list item's indentation: "margin-left" takes the first-line indent too.
void FoldListMargin(TCSSStyleSet& Style)
{
  const double margin = Style.GetPx(u"margin-left") + Style.GetPx(u"text-indent");
  Style.SetValue(u"margin-left", TwoDecimals(margin) + u"px");
  Style.SetValue(u"text-indent", {});
}

std::int32_t LevelFormat(const TRTFListOverride& Override, std::int32_t Level)
{
  const TRTFListLevel* level = Override.List ? ListLevel(*Override.List, Level) : nullptr;
  return level ? level->NumberFormat : 0;
}

struct TGridCell {
  const TRTFCellProp* Prop;
  double Width = 0;        // computed, px
  std::size_t Column = 0;  // the sum of the spans before it
  std::size_t Span = 1;
  std::size_t RowSpan = 1;
};

// A cell the file ends but never defines: no width, no formatting.
const TRTFCellProp kUndefinedCell{};

struct TGridRow {
  std::vector<TGridCell> Cells;
};

// Edges within 2 px are one.
class TColumnEdges {
public:
  void Add(double X)
  {
    if (!Near(X)) FEdges.insert(X);
  }
  bool Near(double X) const
  {
    const auto it = FEdges.lower_bound(X - 2);
    return it != FEdges.end() && *it <= X + 2;
  }
  const std::set<double>& Edges() const { return FEdges; }

private:
  std::set<double> FEdges;
};

void LayOut(std::vector<TGridRow>& Rows)
{
  TColumnEdges edges;
  edges.Add(0);
  for (TGridRow& row : Rows) {
    double x = 0;
    for (TGridCell& cell : row.Cells) {
      const TRTFCellProp& prop = *cell.Prop;
      double width = std::max(0.0, static_cast<double>(prop.Right) - x);
      if (prop.Width != 0 && prop.Unit == 3) width = TwipsToPixelsFloat(prop.Width);
      if (prop.Width != 0 && prop.Unit == 2) width = prop.Width;
      cell.Width = width;
      edges.Add(x + width);
      x += width;
    }
  }
  // Column spans: the edges between a cell's start and its end. Positions are
  // counted by the set's order, so each cell costs a few lookups and the
  // distance walked, which the spans' sum bounds per row.
  const std::vector<double> sorted(edges.Edges().begin(), edges.Edges().end());
  const auto indexNear = [&](double X, double Within, std::size_t From) -> std::ptrdiff_t {
    const auto it = std::lower_bound(sorted.begin() + static_cast<std::ptrdiff_t>(From), sorted.end(), X - Within);
    return it != sorted.end() && *it <= X + Within ? it - sorted.begin() : -1;
  };
  for (TGridRow& row : Rows) {
    double x = 0;
    std::size_t column = 0;
    for (TGridCell& cell : row.Cells) {
      std::ptrdiff_t start = indexNear(x, 2, 0);
      if (start < 0) start = static_cast<std::ptrdiff_t>(sorted.size()) - 1;
      const std::ptrdiff_t end = indexNear(x + cell.Width, 1.999, static_cast<std::size_t>(start));
      cell.Span = end > start ? static_cast<std::size_t>(end - start) : 1;
      cell.Column = column;
      column += cell.Span;
      x += cell.Width;
    }
  }
  // Row spans, from the bottom: a cell spans the merged cells under it.
  for (std::size_t r = Rows.size(); r-- > 1;) {
    const std::vector<TGridCell>& below = Rows[r].Cells;
    for (TGridCell& cell : Rows[r - 1].Cells) {
      const auto it = std::lower_bound(below.begin(), below.end(), cell.Column,
                                       [](const TGridCell& c, std::size_t column) { return c.Column < column; });
      if (it != below.end() && it->Column == cell.Column && it->Prop->Merged) cell.RowSpan = it->RowSpan + 1;
    }
  }
}

String CellWidthAttribute(const TGridCell& Cell)
{
  const TRTFCellProp& prop = *Cell.Prop;
  if (prop.Width != 0) {
    if (prop.Unit == 2) return u" width=\"" + OneDecimal(prop.Width / 50.0) + u"%\"";
    if (prop.Unit == 3) return u" width=\"" + qvx::IntToStr(TwipsToPixels(prop.Width)) + u"\"";
    return {};
  }
  if (prop.Right == 0) return {};
  return u" width=\"" + qvx::IntToStr(std::llround(Cell.Width)) + u"\"";
}

void WriteCellPara(const TRTFPara& Para, TFastString& Out)
{
  Out.Add(u"<p class=\"MsoNormal\"");
  if (Para.State) Out.Add(RTFStyleAttribute(Para.State->ParaStyle));
  Out.AddChar(u'>').Add(Para.Text).Add(u"</p>");
}

}  // namespace

String RTFStyleAttribute(const TCSSStyleSet& Style)
{
  const String text = Style.AsString();
  return text.empty() ? String() : u" style=\"" + EscapeXMLChars(text) + u"\"";
}

void TRTFProcessor::ResolveLists(TRTFParaList& Paras) const
{
  for (std::size_t i = 0; i < Paras.size(); ++i) {
    TRTFPara& first = *Paras[i];
    if (!first.State || first.List || first.State->ListOverride == 0) continue;
    const std::int32_t id = first.State->ListOverride;
    const TRTFListOverride* entry = FindListOverride(ListOverrides, id);
    if (!entry) continue;
    first.List = entry;
    first.ListStart = LevelFormat(*entry, 0);
    std::int32_t level = first.State->ListLevel;
    TRTFPara* last = &first;
    for (std::size_t j = i + 1; j < Paras.size(); ++j) {
      TRTFPara& next = *Paras[j];
      if (!next.State) continue;
      // A list ends where a table starts or ends: neither holds the other.
      if (TableDepthOf(next) != TableDepthOf(first)) break;
      if (next.State->ListOverride == id) {
        next.List = entry;
        const std::int32_t nextLevel = next.State->ListLevel;
        if (nextLevel > level) {
          last->KeepOpen = true;
          next.ListStart = LevelFormat(*entry, nextLevel);
        } else if (nextLevel < level) {
          last->CloseCount = level - nextLevel;
        }
        level = nextLevel;
        last = &next;
      } else if (next.State->ListOverride != 0) {
        break;
      }
    }
    last->CloseCount = last->State->ListLevel + 1;
  }
}

void TRTFProcessor::WriteParas(const TRTFParaList& Paras, TFastString& Out) const
{
  if (TextOnly()) {
    for (const auto& para : Paras)
      if (!para->Row) Out.Add(para->MarkerText).Add(para->Text).Add(u"\r\n");
    return;
  }
  bool bordered = false;     // a bordered div is open
  std::int32_t openLists = 0;  // ul elements open: a close count never ends more
  for (std::size_t i = 0; i < Paras.size();) {
    const TRTFPara& para = *Paras[i];
    if (!para.State) {
      if (para.Raw) Out.Add(para.Text);
      ++i;
      continue;
    }
    if (bordered && (para.Reset || para.Row)) {
      Out.Add(u"</div>");
      bordered = false;
    }
    if (para.State->InTable) {
      WriteTable(Paras, i, Paras.size(), 1, Out);
      continue;
    }
    TCSSStyleSet style = para.State->ParaStyle;
    if (para.ListStart >= 0) {
      TCSSStyleSet list = style;
      FoldListMargin(list);
      Out.Add(u"<ul class=\"MsoNormal\" style=\"list-style-type:").Add(ListStyleType(para)).AddChar(u';');
      if (list.GetValue(u"margin-left") == u"0px") Out.Add(u"padding-left:0;");
      Out.Add(u"\">");
      ++openLists;
    }
    if (para.Reset) {
      TCSSStyleSet border;
      BorderCSS(para.State->Border, border);
      if (border.Count() > 0) {
        Out.Add(u"<div").Add(RTFStyleAttribute(border)).AddChar(u'>');
        bordered = true;
      }
    }
    // The writer's own marker, unless the list draws one.
    const bool listed = para.List || para.BulletMarker != -1;
    const String marker = listed || para.MarkerText.empty() ? String()
                                                            : u"<span>" + EncodeHTMLEntities(para.MarkerText) + u"</span>";
    if (listed) {
      FoldListMargin(style);
      if (!para.List) style.SetValue(u"list-style-type", ListStyleType(para.BulletMarker));
      Out.Add(u"<li class=\"MsoNormal\"").Add(RTFStyleAttribute(style)).AddChar(u'>').Add(para.Text);
      if (!para.KeepOpen) Out.Add(u"</li>");
    } else if (para.Raw) {
      Out.Add(para.Text);
    } else {
      Out.Add(u"<p class=\"MsoNormal\"").Add(RTFStyleAttribute(style)).AddChar(u'>').Add(marker).Add(para.Text).Add(u"</p>");
    }
    const std::int32_t closes = std::min(para.CloseCount, openLists);
    for (std::int32_t k = 0; k < closes; ++k) Out.Add(k == 0 ? u"</ul>" : u"</li></ul>");
    openLists -= closes;
    ++i;
  }
  if (bordered) Out.Add(u"</div>");
  for (; openLists > 0; --openLists) Out.Add(u"</ul>");
}

bool TRTFProcessor::WriteCellItem(const TRTFParaList& Paras, std::size_t& At, std::size_t Limit, std::int32_t Depth,
                                  bool Written, TFastString& Out) const
{
  const TRTFPara& para = *Paras[At];
  if (TableDepthOf(para) > Depth) {
    if (Written)
      WriteTable(Paras, At, Limit, Depth + 1, Out);
    else
      while (At < Limit && TableDepthOf(*Paras[At]) > Depth) ++At;
    return false;
  }
  if (Written) WriteCellPara(para, Out);
  ++At;
  return para.State && (para.State->CellEnd || para.State->RowEnd);
}

void TRTFProcessor::WriteTable(const TRTFParaList& Paras, std::size_t& Index, std::size_t Limit, std::int32_t Depth,
                               TFastString& Out) const
{
  const auto depth = [&](std::size_t At) { return TableDepthOf(*Paras[At]); };
  const auto isRow = [&](std::size_t At) { return Paras[At]->Row && depth(At) == Depth; };
  // Paragraphs of the table before its first row definition stand alone.
  while (Index < Limit && depth(Index) >= Depth && !isRow(Index)) WriteCellItem(Paras, Index, Limit, Depth, true, Out);
  std::vector<TGridRow> rows;
  String align;
  std::size_t end = Index;
  bool lastRow = false;      // the row being walked is the table's last
  std::size_t cellEnds = 0;  // of the row being walked
  bool cellOpen = false;     // it has text after its last cell end
  // Cells the row holds beyond those it defines get cells of their own, so
  // no text is lost.
  const auto padRow = [&] {
    const std::size_t cells = cellEnds + (cellOpen ? 1 : 0);
    if (!rows.empty())
      while (rows.back().Cells.size() < cells) rows.back().Cells.push_back({&kUndefinedCell});
    cellEnds = 0;
    cellOpen = false;
  };
  for (; end < Limit && depth(end) >= Depth; ++end) {
    const TRTFPara& para = *Paras[end];
    if (!para.Row) cellOpen = true;
    if (depth(end) != Depth) continue;
    if (!para.Row && (para.State->CellEnd || para.State->RowEnd)) {
      cellEnds += para.State->CellEnd ? 1 : 0;
      cellOpen = false;
    }
    if (para.Row) {
      if (lastRow) break;
      padRow();
      if (!para.RowAlign.empty()) align = para.RowAlign;
      TGridRow& row = rows.emplace_back();
      std::size_t count = para.Cells.size();
      if (count > 0 && para.Cells.back().Right == 0) --count;
      for (std::size_t c = 0; c < count; ++c) row.Cells.push_back({&para.Cells[c]});
      lastRow = para.LastRow;
    } else if (lastRow && para.State->RowEnd) {
      ++end;
      break;
    }
  }
  padRow();
  // The paragraphs walked: each table walks those of the tables in it again,
  // at most kMaxRTFTableNesting times in all.
  qvx::ChargeWork(end - Index + 1);
  if (rows.empty()) return;
  LayOut(rows);

  if (align == u"right") Out.Add(u"<div align=\"right\">");
  Out.Add(u"<table cellspacing=\"0\" style=\"border-collapse: collapse;clear:both\"");
  if (align == u"center") Out.Add(u" align=\"center\"");
  Out.AddChar(u'>');
  std::size_t at = Index;
  for (const TGridRow& row : rows) {
    while (at < end && !isRow(at)) ++at;  // to this row's definition
    ++at;
    Out.Add(u"<tr>");
    for (const TGridCell& cell : row.Cells) {
      const bool written = !cell.Prop->Merged;
      if (written) {
        TCSSStyleSet style = cell.Prop->Style;
        BorderCSS(cell.Prop->Border, style);
        Out.Add(u"<td");
        if (cell.Span != 1) Out.Add(u" colspan=\"").Add(qvx::IntToStr(static_cast<std::int64_t>(cell.Span))).AddChar(u'"');
        if (cell.RowSpan != 1)
          Out.Add(u" rowspan=\"").Add(qvx::IntToStr(static_cast<std::int64_t>(cell.RowSpan))).AddChar(u'"');
        Out.Add(RTFStyleAttribute(style)).Add(CellWidthAttribute(cell)).AddChar(u'>');
      }
      // A merged cell's own paragraphs are read past, not written.
      while (at < end && !isRow(at))
        if (WriteCellItem(Paras, at, end, Depth, written, Out)) break;
      if (written) Out.Add(u"</td>");
    }
    // The rest of the row up to its end mark has no cell.
    for (; at < end && !isRow(at); ++at)
      if (depth(at) == Depth && Paras[at]->State->RowEnd) {
        ++at;
        break;
      }
    Out.Add(u"</tr>");
  }
  Out.Add(u"</table>");
  if (align == u"right") Out.Add(u"</div>");
  Index = end;
}

void TRTFProcessor::WriteHeaderFooter(const TRTFDestination& Dest, StringView Class, StringView Style, StringView Id,
                                      TFastString& Out) const
{
  if (Dest.Paras.empty()) return;
  Out.Add(u"<div");
  if (!Id.empty()) Out.Add(u" id=\"").Add(Id).AddChar(u'"');
  Out.Add(u" class=\"").Add(Class).Add(u"\" style=\"").Add(Style).Add(u"\">");
  WriteParas(Dest.Paras, Out);
  Out.Add(u"</div>");
}

void TRTFProcessor::WriteNotes(TFastString& Out) const
{
  if (Notes.Paras.empty()) return;
  if (!TextOnly()) Out.Add(u"<div class=\"footnotes\">");
  WriteParas(Notes.Paras, Out);
  if (!TextOnly()) Out.Add(u"</div>");
}

void TRTFProcessor::WriteBody(TFastString& Out)
{
  if (TextOnly()) {
    WriteParas(Main.Paras, Out);
    WriteNotes(Out);
    return;
  }
  static constexpr StringView kHeading = u"position:running(heading);left: 0%; width: 100%;";
  static constexpr StringView kFooter = u"position:running(footer);left: 0%; width: 100%;";
  if (FirstFooter) WriteHeaderFooter(*FirstFooter, u"pagefooter", String(u"page:0;") + String(kFooter), {}, Out);
  if (FirstHeader) WriteHeaderFooter(*FirstHeader, u"pageheader", String(u"page:0;") + String(kHeading), {}, Out);
  for (const auto& dest : HeaderFooters) {
    const bool header = dest->Name.starts_with(u"header");
    WriteHeaderFooter(*dest, header ? u"pageheader" : u"pagefooter", header ? kHeading : kFooter, dest->Name, Out);
  }
  ResolveLists(Main.Paras);
  WriteParas(Main.Paras, Out);
  WriteNotes(Out);
}

String TRTFProcessor::StyleText() const
{
  const auto n = [](std::int32_t Value) { return qvx::IntToStr(Value); };
  String css = u"@page {margin: " + n(Page.MarginTop) + u"px " + n(Page.MarginRight) + u"px " + n(Page.MarginBottom) +
               u"px " + n(Page.MarginLeft) + u"px;}";
  css += u".pageheader, .pagefooter {padding-left:" + n(Page.MarginLeft) + u"px;padding-right:" + n(Page.MarginRight) +
         u"px;box-sizing:border-box}";
  css += u".docbody {";
  if (const auto it = Fonts.find(DefaultFont); it != Fonts.end())
    css += u"font-family: '" + CSSFontName(it->second->Name) + u"'";
  if (!Background.empty()) css += u";background: " + Background;
  css += u"}";
  css += u".pagenum:before {content:counter(page)} .pagecount:before {content:counter(pagecount)}";
  css += u".textbox {padding: 5px 9px 5px 9px;box-sizing:border-box;}";
  css += u"p.MsoNormal, li.MsoNormal, ul.MsoNormal, div.MsoNormal{\tmargin-top:0px;\tmargin-right:0px;\t"
         u"margin-bottom: 1.0pt; margin-left:0cm;line-height:1.07;\tfont-size:11.0pt; white-space: pre-wrap; "
         u"tab-interval:48px}";
  return css;
}

}  // namespace html
