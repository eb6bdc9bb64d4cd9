// The table as HTML (a table element of rows and cells with inline CSS, each
// cell's document written by the page writer), as text and as Markdown.
#include <algorithm>
#include <limits>

#include "Common/xStreams.h"
#include "richtext/RVColorMode.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVRootData.h"
#include "richtext/RVTable.h"
#include "richtext/RVTextSave.h"

namespace richtext {

namespace {

// One indentation step of the page's lines.
constexpr std::string_view kIndentStep = " ";

// Lengths are added in 64 bits and brought back here, so an oversized sum stops at the type's
// limit instead of wrapping round.
TRVStyleLength Clamped(std::int64_t Value)
{
  return static_cast<TRVStyleLength>(std::clamp<std::int64_t>(Value, std::numeric_limits<TRVStyleLength>::min(),
                                                              std::numeric_limits<TRVStyleLength>::max()));
}

// Colours as the page writes them: system colours become direct ones.
std::string CSSColor(TColor Color) { return ColorToCSSColor(Color == clNone ? clNone : ColorToRGBValue(Color)); }
std::string CSSColorWithOpacity(TColor Color, TRVOpacity Opacity)
{
  return ColorToCSSWithOpacity(Color == clNone ? clNone : ColorToRGBValue(Color), Opacity);
}

// The default alignment gives an empty name, which Write takes as a sign to leave the row's style
// out.
std::string VAlignName(TRVCellVAlign VAlign)
{
  switch (VAlign) {
    case rvcTop: return "top";
    case rvcMiddle: return "middle";
    case rvcBottom: return "bottom";
    default: return {};
  }
}

// The four sides hidden, top, right, bottom, left.
void HiddenSides(std::string& Css, const TRVBooleanRect& Visible)
{
  // Call this after the border style has been added to Css: in CSS the later declaration wins, so
  // a "none" placed earlier would be overridden by the border-style that follows.
  if (!Visible.Top) AppendWithSeparator(Css, "border-top: none;", " ");
  if (!Visible.Right) AppendWithSeparator(Css, "border-right: none;", " ");
  if (!Visible.Bottom) AppendWithSeparator(Css, "border-bottom: none;", " ");
  if (!Visible.Left) AppendWithSeparator(Css, "border-left: none;", " ");
}

// "a;" when both lengths are equal, else "a b;" (CSS lengths).
std::string OneOrTwo(const TRVStyle& Style, std::string_view Name, TRVStyleLength First, TRVStyleLength Second)
{
  // The order of the two lengths depends on the property. Padding and border-width take the
  // vertical length first, border-spacing the horizontal one, and the callers pass them
  // accordingly.
  std::string out = std::string(Name) + ": " + Style.GetCSSSize(First);
  if (First != Second) out += " " + Style.GetCSSSize(Second);
  return out + ";";
}

// Keeps a picture location inside url('...') inside a style attribute.
std::string SafeURL(std::string Location)
{
  // Replaces the characters that could end the quoted location, the url() or the attribute around
  // it. For example pic\a(1).png becomes pic/a%281%29.png. A percent sign passes through, so
  // escapes already in the location stay as they are.
  std::string out;
  for (char c : Location) {
    switch (c) {
      case '\\': out += '/'; break;
      case '\'': out += "%27"; break;
      case '"': out += "%22"; break;
      case '(': out += "%28"; break;
      case ')': out += "%29"; break;
      case '<': out += "%3C"; break;
      case '>': out += "%3E"; break;
      case '&': out += "%26"; break;
      default: out += c;
    }
  }
  return out;
}

// Writes one table by appending lines to the caller's string. The saving data is shared with the
// page writer and with the documents in the cells, so changes to its level, indent and file colour
// have to be undone. The document must have a style, because the constructor dereferences it.
class TTableWriter {
public:
  TTableWriter(TRVTableItemInfo& Table, std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& Saving,
               int ItemNo)
    : FTable(Table), FOut(Out), FData(RVData), FSaving(Saving), FItemNo(ItemNo), FStyle(*RVData.GetRVStyle()),
      FSpacing(RoundedMean(Table.CellVSpacing, Table.CellHSpacing)),
      FPaddingAsAttribute(Table.CellHPadding == Table.CellVPadding), FDefaultCellBorder(CellBorderCSS(nullptr))
  {
  }
  void Write();

private:
  void Line(const std::string& Text) { FOut += FSaving.Indent + Text + "\r\n"; }
  void IncIndent() { FSaving.Indent += kIndentStep; }
  // Removes at most what is there, so a short indent cannot make the size wrap below zero.
  void DecIndent() { FSaving.Indent.resize(FSaving.Indent.size() - std::min(FSaving.Indent.size(), kIndentStep.size())); }
  std::string Attribute(std::string_view Name, std::string Value) const;
  // A best width or height as an attribute value or a CSS length; empty for automatic.
  std::string LengthText(TRVStyleLength Value, bool AsAttribute) const;
  std::string TableStyle();
  std::string CellBorderCSS(const TRVTableCellData* Cell) const;
  std::string CellStyle(const TRVTableCellData& Cell, int Row, int Col);
  std::string BackgroundLocation(const TRVBackgroundOwner& Owner, TColor Color, int ItemNo);
  void WriteCell(TRVTableCellData& Cell, int Row, int Col);

  TRVTableItemInfo& FTable;
  std::string& FOut;
  TCustomRVData& FData;
  TRVHTMLSavingData& FSaving;
  int FItemNo;
  const TRVStyle& FStyle;
  // Mean of the vertical and horizontal cell spacing. Just its sign matters here: a negative mean,
  // such as -1 from -2 and 0, selects collapsed borders, and any other value selects separate
  // ones.
  TRVStyleLength FSpacing;
  // Equal paddings fit the single cellpadding attribute of the table; different ones have to be
  // repeated as CSS in the cells.
  bool FPaddingAsAttribute;
  // The border and padding text shared by cells without border colours of their own. It has to
  // stay the last member, because its initialiser calls CellBorderCSS, which reads FTable, FStyle
  // and FPaddingAsAttribute.
  std::string FDefaultCellBorder;
};

// An empty value drops the whole attribute, which is how callers leave out defaults. XHTML
// requires quotes, so 2 becomes "2" there, while a percentage that LengthText has already quoted
// is not quoted twice.
std::string TTableWriter::Attribute(std::string_view Name, std::string Value) const
{
  if (Value.empty()) return {};
  const bool quoted = Value.size() >= 2 && Value.front() == '"' && Value.back() == '"';
  if (FSaving.HTMLVersion == rvhtmlvXHTML && !quoted) Value = "\"" + Value + "\"";
  return " " + std::string(Name) + "=" + Value;
}

// Zero is automatic and gives no text, a negative value is a percentage and a positive one a
// length: -50 gives 50%, in quotes when meant for an attribute. The sign is changed in 64 bits, so
// the smallest length does not overflow.
std::string TTableWriter::LengthText(TRVStyleLength Value, bool AsAttribute) const
{
  if (Value == 0) return {};
  if (Value < 0) {
    const std::string percent = std::to_string(-std::int64_t{Value}) + "%";
    return AsAttribute ? "\"" + percent + "\"" : percent;
  }
  return AsAttribute ? std::to_string(FStyle.GetAsHTMLPixels(Value)) : FStyle.GetCSSSize(Value);
}

// Finds where the picture can be loaded from, saving it first if need be. An empty result means
// that there is no picture to refer to, and both callers then leave out background-image.
std::string TTableWriter::BackgroundLocation(const TRVBackgroundOwner& Owner, TColor Color, int ItemNo)
{
  if (!Owner.BackgroundVisible()) return {};
  // An owner without a colour is taken to lie on the page's current colour.
  const TColor back = Color != clNone ? Color : FSaving.CurrentFileColor;
  String location;
  bool doDefault = true;
  // The application is asked first. If it clears doDefault, its location is used even when empty;
  // otherwise the picture's own file name is used if the options allow it and there is one, and
  // failing that the picture is saved.
  if (TRVDataRootEvents* events = FData.GetRootEvents())
    events->HTMLSaveImage(&FData, ItemNo, FSaving.Path, back, location, doDefault);
  if (doDefault) {
    if ((FSaving.ImageOptions & rvhtmlsioUseItemImageFileNames) && !Owner.BackgroundImageFileName.empty())
      location = MakeRelativePath(FSaving.Path, Owner.BackgroundImageFileName);
    else
      location = SavePicture(Owner.BackgroundImage(), rvsfHTML, FSaving.ImagesPrefix, FSaving.Path,
                             FSaving.ImgSaveNo, FSaving.ImageOptions & rvhtmlsioOverrideImages,
                             FSaving.ImageOptions & rvhtmlsioInlineImages, back, true);
  }
  return location.empty() ? std::string() : SafeURL(FSaving.EncodeHTMLText(location, FStyle));
}

// The order of the declarations matters in one place: the hidden sides come after the border
// styles they override.
std::string TTableWriter::TableStyle()
{
  const TRVTableItemInfo& t = FTable;
  std::string css;
  if (t.BorderWidth <= 0) {
    css = "border-width: 0px;";
  } else {
    const std::string main = CSSColor(t.GetColor(rvtcBorderColor));
    const std::string light = CSSColor(t.GetColor(rvtcBorderLightColor));
    // CSS lists four border colours as top, right, bottom, left. A raised border therefore reads
    // light, main, main, light, and a lowered one the reverse.
    switch (t.BorderStyle) {
      case rvtbRaised: css = "border-style: outset;"; break;
      case rvtbLowered: css = "border-style: inset;"; break;
      case rvtbColor: css = "border-color: " + main + "; border-style: solid;"; break;
      case rvtbRaisedColor:
        css = "border-color: " + light + " " + main + " " + main + " " + light + "; border-style: solid;";
        break;
      case rvtbLoweredColor:
        css = "border-color: " + main + " " + light + " " + light + " " + main + "; border-style: solid;";
        break;
    }
    TRVStyleLength v = t.BorderWidth, h = t.BorderWidth;
    // Collapsed borders leave no room for spacing, so the outer border absorbs it: a cell border
    // of 1, a border spacing of 2 and a table border of 1 give a width of 4. Negative spacing can
    // bring the sum below zero, which CSS does not allow, hence the lower bound.
    if (FSpacing < 0) {
      v = Clamped(std::max<std::int64_t>(0, std::int64_t{t.CellBorderWidth} + t.BorderVSpacing + t.BorderWidth));
      h = Clamped(std::max<std::int64_t>(0, std::int64_t{t.CellBorderWidth} + t.BorderHSpacing + t.BorderWidth));
    }
    AppendWithSeparator(css, OneOrTwo(FStyle, "border-width", v, h), " ");
  }
  if (t.BackgroundStyle() == rvbsStretched)
    AppendWithSeparator(css, "background-size: 100% 100%; background-repeat: no-repeat;", " ");
  else if (t.BackgroundStyle() == rvbsCentered)
    AppendWithSeparator(css, "background-position: center center; background-repeat: no-repeat;", " ");
  if (t.BackgroundVisible()) {
    const std::string location = BackgroundLocation(t, t.Color(), FItemNo);
    if (!location.empty()) AppendWithSeparator(css, "background-image: url('" + location + "');", " ");
    AppendWithSeparator(css, "background-color: " + CSSColorWithOpacity(t.Color(), t.Opacity) + ";", " ");
  }
  if (FSpacing < 0) {
    AppendWithSeparator(css, "border-collapse: collapse;", " ");
  } else {
    // border-spacing cannot be negative in CSS. One of the two may still be negative here, since
    // it is their mean that decides between collapsed and separate borders.
    const TRVStyleLength h = std::max(t.CellHSpacing, 0), v = std::max(t.CellVSpacing, 0);
    AppendWithSeparator(css, OneOrTwo(FStyle, "border-spacing", h, v), " ");
    // border-spacing also applies between the outer cells and the table's edge, so where the
    // border spacing is larger the table's padding supplies the rest. A border spacing of 5 across
    // with a cell spacing of 2 needs 3 more at left and right.
    if (h < t.BorderHSpacing || v < t.BorderVSpacing) {
      const TRVStyleLength ph = Clamped(std::max<std::int64_t>(std::int64_t{t.BorderHSpacing} - t.CellHSpacing, 0));
      const TRVStyleLength pv = Clamped(std::max<std::int64_t>(std::int64_t{t.BorderVSpacing} - t.CellVSpacing, 0));
      if (std::int64_t{ph} + pv > 0) AppendWithSeparator(css, OneOrTwo(FStyle, "padding", pv, ph), " ");
    }
  }
  if (t.BorderWidth > 0) HiddenSides(css, t.VisibleBorders);
  const TParaInfos& paras = FStyle.ParaStyles();
  if (t.ParaNo >= 0 && t.ParaNo < paras.Count()) {
    // Automatic margins take up the free width: one at the left pushes the table to the right, one
    // on both sides centres it.
    if (paras.Items(t.ParaNo).Alignment == rvaRight) AppendWithSeparator(css, "margin: 0px 0px 0px auto;", " ");
    if (paras.Items(t.ParaNo).Alignment == rvaCenter) AppendWithSeparator(css, "margin: 0px auto;", " ");
  }
  return css;
}

// A null Cell gives the text for cells with no border colours of their own. The two colours fall
// back to the table's one by one, so a cell may override just one of them. Padding is part of the
// result so that cells with their own colours carry it as well.
std::string TTableWriter::CellBorderCSS(const TRVTableCellData* Cell) const
{
  const TRVTableItemInfo& t = FTable;
  std::string css;
  if (t.CellBorderWidth > 0) {
    TColor mainColor = Cell ? Cell->BorderColor : clNone, lightColor = Cell ? Cell->BorderLightColor : clNone;
    if (mainColor == clNone) mainColor = t.GetColor(rvtcCellBorderColor);
    if (lightColor == clNone) lightColor = t.GetColor(rvtcCellBorderLightColor);
    const std::string main = CSSColor(mainColor), light = CSSColor(lightColor);
    css = "border-width : " + FStyle.GetCSSSize(t.CellBorderWidth) + ";";
    switch (t.CellBorderStyle) {
      case rvtbRaised: css += " border-style: outset;"; break;
      case rvtbLowered: css += " border-style: inset;"; break;
      case rvtbColor: css += " border-color: " + main + "; border-style: solid;"; break;
      case rvtbRaisedColor:
        css += " border-color : " + light + " " + main + " " + main + " " + light + "; border-style: solid;";
        break;
      case rvtbLoweredColor:
        css += " border-color : " + main + " " + light + " " + light + " " + main + "; border-style: solid;";
        break;
    }
  }
  if (!FPaddingAsAttribute) {
    const std::string padding = t.CellVPadding == t.CellHPadding
                                    ? "padding: " + FStyle.GetCSSSize(t.CellPadding()) + ";"
                                    : OneOrTwo(FStyle, "padding", t.CellVPadding, t.CellHPadding);
    AppendWithSeparator(css, padding, " ");
  }
  return css;
}

std::string TTableWriter::CellStyle(const TRVTableCellData& Cell, int Row, int Col)
{
  const TRVTableItemInfo& t = FTable;
  // One own border colour is enough to need a separate text; the other cells reuse the one built
  // in the constructor.
  std::string css = Cell.BorderColor == clNone && Cell.BorderLightColor == clNone ? FDefaultCellBorder
                                                                                  : CellBorderCSS(&Cell);
  // The colour looked up for this position, not simply Cell.Color. It also serves as the backdrop
  // when the background picture is saved.
  const TColor effective = t.GetCellColor(Row, Col, true, true);
  if (Cell.BackgroundVisible()) {
    const TRVItemBackgroundStyle style = Cell.BackgroundStyle();
    const std::string location = BackgroundLocation(Cell, effective, -1);
    if (!location.empty()) AppendWithSeparator(css, "background-image: url('" + location + "');", " ");
    AppendWithSeparator(css,
                        std::string("background-position: ") +
                            (style == rvbsStretched ? "100%" : style == rvbsCentered ? "center center" : "left top") +
                            ";",
                        " ");
    AppendWithSeparator(css,
                        std::string("background-repeat: ") +
                            (style == rvbsStretched || style == rvbsCentered ? "no-repeat" : "repeat") + ";",
                        " ");
  }
  if (t.CellBorderWidth > 0) HiddenSides(css, Cell.VisibleBorders);
  // A colour equal to the table's is left out, unless the cell's opacity differs from 100000.
  if (Cell.Color != clNone && (effective != t.Color() || Cell.Opacity != 100000))
    AppendWithSeparator(css, "background-color: " + CSSColorWithOpacity(effective, Cell.Opacity) + ";", " ");
  // A default alignment is not written, which leaves the one set on the row in force.
  if (Cell.VAlign != rvcVDefault) AppendWithSeparator(css, "vertical-align: " + VAlignName(Cell.VAlign) + ";", " ");
  if (const std::string width = LengthText(Cell.BestWidth, false); !width.empty())
    AppendWithSeparator(css, "width: " + width + ";", " ");
  if (Cell.BestHeight > 0) {
    // The written height includes the vertical padding on both sides: a best height of 20 with
    // padding 3 gives 26. The result is kept at 1 or more.
    const auto height = Clamped(std::max<std::int64_t>(std::int64_t{Cell.BestHeight} + 2 * std::int64_t{t.CellVPadding}, 1));
    AppendWithSeparator(css, "height: " + FStyle.GetCSSSize(height) + ";", " ");
  }
  return css;
}

void TTableWriter::WriteCell(TRVTableCellData& Cell, int Row, int Col)
{
  // Built before the tag is written, while CurrentFileColor still holds the page's colour that
  // BackgroundLocation may need.
  const std::string style = CellStyle(Cell, Row, Col);
  Line("<td" + Attribute("colspan", Cell.ColSpan == 1 ? std::string() : std::to_string(Cell.ColSpan)) +
       Attribute("rowspan", Cell.RowSpan == 1 ? std::string() : std::to_string(Cell.RowSpan)) +
       (style.empty() ? std::string() : " style=\"" + style + "\"") + ">");
  IncIndent();
  // A cell without data gets a line break instead, so that it does not end up as an empty element.
  if (Cell.HasData(true)) {
    qvx::TMemoryStream content;
    const TColor fileColor = FSaving.CurrentFileColor;
    // A cell is written in the page's own markup.
    const auto save = FSaving.UseCSS() ? SaveHTMLToStreamEx : SaveHTMLToStream;
    // The cell's document goes to a separate stream and is appended after it has been written
    // successfully. The file colour is put back before the result is checked, so a failure
    // reported by the return value leaves the page's colour in place.
    const bool written = save(Cell, content, FTable.GetCellColor(Row, Col, true, true), FSaving, rvhtmlspMiddle);
    FSaving.CurrentFileColor = fileColor;
    if (!written) throw EVuzuDedeError(u"A table cell could not be written");
    FOut += content.Data();
    // Makes sure that the closing tag starts on a line of its own.
    if (!FOut.ends_with('\n')) FOut += "\r\n";
  } else {
    Line("<br" + FSaving.EndingSlash() + ">");
  }
  DecIndent();
  Line("</td>");
}

void TTableWriter::Write()
{
  const std::string style = TableStyle();
  Line("<table" + Attribute("width", LengthText(FTable.BestWidth, true)) +
       (FPaddingAsAttribute ? Attribute("cellpadding", std::to_string(FStyle.GetAsHTMLPixels(FTable.CellPadding())))
                            : std::string()) +
       (style.empty() ? std::string() : " style=\"" + style + "\"") + ">");
  // The cells are documents one level down; the level and indent come back however the cells end.
  const int level = FSaving.Level;
  const std::string indent = FSaving.Indent;
  ++FSaving.Level;
  IncIndent();
  // A cell that fails throws out of the loop, and the page writer goes on using the same saving
  // data. Level and indent are therefore restored before the exception is passed on.
  try {
    for (int r = 0; r < FTable.RowCount(); ++r) {
      const TRVTableRow& row = *FTable.Rows().Get(r);
      const std::string valign = VAlignName(row.VAlign);
      Line("<tr" + (valign.empty() ? std::string() : " style=\"vertical-align: " + valign + ";\"") + ">");
      IncIndent();
      // Empty slots are those covered by a neighbour's span. They get no td, because colspan and
      // rowspan already claim their place.
      for (int c = 0; c < row.Count(); ++c)
        if (TRVTableCellData* cell = row.Get(c)) WriteCell(*cell, r, c);
      DecIndent();
      Line("</tr>");
    }
  } catch (...) {
    FSaving.Level = level;
    FSaving.Indent = indent;
    throw;
  }
  FSaving.Level = level;
  FSaving.Indent = indent;
  Line("</table>");
}

// Every space as U+0001: the Markdown writer leaves the table's text as it is.
String ChangeSpaces(String Text)
{
  std::replace(Text.begin(), Text.end(), u' ', u'\x0001');
  return Text;
}

}  // namespace

// Writes nothing for a document without a style, which TTableWriter could not work with.
void TRVTableItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo)
{
  if (!RVData.GetRVStyle()) return;
  TTableWriter(*this, Out, RVData, SavingData, ItemNo).Write();
}

// Separators go between cells and between rows, with none at the end. A covered slot adds no text
// but keeps its separator, so the columns stay in step: with a first cell spanning two of three
// columns, two separators still follow one another.
String TRVTableItemInfo::AsText(const TRVTableCellWriter& CellText) const
{
  String out;
  const int rows = RowCount();
  for (int r = 0; r < rows; ++r) {
    const TRVTableRow& row = *FRows->Get(r);
    for (int c = 0; c < row.Count(); ++c) {
      if (TRVTableCellData* cell = row.Get(c)) out += CellText(*cell);
      if (c + 1 < row.Count()) out += TextColSeparator;
    }
    if (r + 1 < rows) out += TextRowSeparator;
  }
  return out;
}

namespace {

// The delimiter of a Markdown column: right or centred when every cell of it is.
String ColumnMarker(const TRVTableItemInfo& Table, int Col, const TRVStyle* Style)
{
  // Both flags start true and a single differing cell clears them. The third flag keeps a column
  // without any cells from counting as right or centred.
  bool right = true, centre = true, any = false;
  for (int r = 0; r < Table.RowCount(); ++r) {
    const TRVTableCellData* cell = Table.Cells(r, Col);
    if (!cell) continue;
    any = true;
    TRVAlignment alignment = rvaLeft;
    // The first item's paragraph speaks for the whole cell. An empty cell counts as left aligned,
    // so one of them is enough to give the plain marker.
    const int para = cell->ItemCount() > 0 ? cell->GetItem(0)->ParaNo : -1;
    if (Style && para >= 0 && para < Style->ParaStyles().Count()) alignment = Style->ParaStyles().Items(para).Alignment;
    right = right && alignment == rvaRight;
    centre = centre && alignment == rvaCenter;
  }
  if (any && right) return u"---:";
  if (any && centre) return u":---:";
  return u"---";
}

}  // namespace

String TRVTableItemInfo::AsMarkdown(TRVTableMarkdownForm Form, const TRVTableCellWriter& CellMarkdown) const
{
  String out;
  const int rows = RowCount(), cols = ColCount();
  if (Form == rvtmfParagraphs) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        if (TRVTableCellData* cell = Cells(r, c)) {
          if (!out.empty()) out += u"\r\n";
          out += CellMarkdown(*cell);
        }
    return ChangeSpaces(std::move(out));
  }
  if (rows == 0 || cols == 0) return {};
  // Without a document or a style the alignments are unknown, and the columns get the plain
  // marker.
  const TRVStyle* style = FRows->MainRVData() ? FRows->MainRVData()->GetRVStyle() : nullptr;
  for (int r = 0; r < rows; ++r) {
    // Heading rows are marked by a doubled separator in this form, while the standard form relies
    // on the delimiter row below.
    const String separator = Form == rvtmfAtlassian && r < HeadingRowCount() ? u"||" : u"|";
    out += separator;
    for (int c = 0; c < cols; ++c) {
      out += u" ";
      // A covered slot is written as a blank cell, because this table syntax has no spans and each
      // row needs the same number of columns.
      if (TRVTableCellData* cell = Cells(r, c)) out += CellMarkdown(*cell);
      out += u" " + separator;
    }
    out += u"\r\n";
    // The delimiter row follows the first row whatever the heading count is, as Markdown takes
    // that row as the header. Two columns, the second right aligned, give | --- | ---: |.
    if (Form == rvtmfStandard && r == 0) {
      out += u"|";
      for (int c = 0; c < cols; ++c) out += u" " + ColumnMarker(*this, c, style) + u" |";
      out += u"\r\n";
    }
  }
  return ChangeSpaces(std::move(out));
}

}  // namespace richtext
