// The table as WordprocessingML: a w:tbl with its properties, the column
// grid, one w:tr per row and one w:tc per cell block, each cell's document
// written by the document writer. Lengths in twips, border sizes in eighths
// of a point, percentages in fiftieths of a percent. Properties follow the
// schema's element order, which Word insists on.
#include <algorithm>
#include <cstdint>
#include <string>

#include "Common/xStreams.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXWriter.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVRootData.h"
#include "richtext/RVTable.h"
#include "richtext/RVTableCover.h"
#include "richtext/RVTableUnits.h"

namespace richtext {

namespace {

std::string Dxa(const char* Element, std::int64_t Twips)
{
  return std::string("<w:") + Element + " w:w=\"" + TableNum(Twips) + "\" w:type=\"dxa\"/>";
}

std::string Shading(TColor Color)
{
  return "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + ColorToHexOrAuto(Color, true) + "\"/>";
}

// These two styles are written as "single" lines, with the raised or lowered look coming from a
// light and a main colour on opposite sides; rvtbRaised and rvtbLowered become "outset" and
// "inset" without a colour.
bool TwoColourStyle(TRVTableBorderStyle Style) { return Style == rvtbRaisedColor || Style == rvtbLoweredColor; }

// One side of a border in a style, size and colour.
std::string SideElement(const char* Name, TRVTableBorderStyle Style, int Size, TColor Color)
{
  const std::string head = std::string("<w:") + Name + " w:val=\"";
  const std::string size = "\" w:sz=\"" + std::to_string(Size) + "\"";
  switch (Style) {
    case rvtbRaised: return head + "outset" + size + "/>";
    case rvtbLowered: return head + "inset" + size + "/>";
    default: return head + "single" + size + " w:color=\"" + ColorToHexOrAuto(Color, true) + "\"/>";
  }
}

// The four sides in the schema's order; the first colour goes left and top.
enum TSide { sTop, sLeft, sBottom, sRight };
constexpr TSide kSides[] = {sTop, sLeft, sBottom, sRight};
// Indexed by TSide, so the names must stay in the order of the enumerators. kSides sets the order
// of writing.
constexpr const char* kSideNames[] = {"top", "left", "bottom", "right"};

bool Shows(const TRVBooleanRect& Rect, TSide Side)
{
  switch (Side) {
    case sTop: return Rect.Top;
    case sLeft: return Rect.Left;
    case sBottom: return Rect.Bottom;
    case sRight: return Rect.Right;
  }
  return false;
}

// Holds what the parts of one w:tbl share. TableProps must run before any CellProps, because
// TableBorders sets FInsideBordersWritten and CellNeedsBorders reads it to decide whether a cell
// may lean on the table's inside borders. Cover is computed once in the constructor, so the grid
// must not change while the writer lives.
class TTableDocXWriter {
public:
  // FSeparated uses the same rounded value that TableProps writes as tblCellSpacing: half the
  // average of both spacings. Spacings of 30 twips each give 60 / 4 = 15; a sum of 1 twip rounds
  // to 0 and counts as not separated, as does a negative sum. Units is declared before FSeparated
  // and so is ready when this initializer uses it.
  TTableDocXWriter(TRVTableItemInfo& Table, TCustomRVData& RVData, bool HiddenParent)
    : T(Table), Data(RVData), Units(Table), Cover(Table), FHiddenParent(HiddenParent),
      FSeparated(RVRoundNearest(double(Units.Tw(std::int64_t{Table.CellHSpacing} + Table.CellVSpacing)) / 4) > 0)
  {
  }
  std::string TableProps();
  std::string Grid() const;
  std::string RowProps(int Row) const;
  std::string CellProps(int Row, const TCover& At) const;

  TRVTableItemInfo& T;
  TCustomRVData& Data;
  TTableTwips Units;
  TCoverMap Cover;

private:
  std::int64_t Tw(std::int64_t v) const { return Units.Tw(v); }
  std::int64_t Emu(TRVStyleLength v) const { return Units.Style.GetAsEMU(v); }
  // A point is 12700 EMU, so 9525 EMU gives 6 eighths, which is 0.75 pt. Negative lengths become
  // 0.
  static int Eighths(std::int64_t Emu) { return std::max(0, RVRoundNearest(double(Emu) * 8 / 12700)); }
  std::string Extra(TRVDocXSaveArea Area, int Row, int Col) const
  {
    TRVDataRootEvents* events = Data.GetRootEvents();
    return events ? events->GetExtraDocXCode(Area, &T, Row, Col) : std::string();
  }
  std::string TableBorders();
  bool GridShowsSide(TSide Side);
  bool CellNeedsBorders(const TRVTableCellData& Cell) const;
  std::string CellBorders(const TRVTableCellData& Cell) const;

  bool FHiddenParent, FSeparated;
  bool FInsideBordersWritten = false;
};

std::string TTableDocXWriter::TableProps()
{
  std::string out = "<w:tblPr>";
  // BestWidth has three meanings: 0 leaves the width to the layout, a negative value is a
  // percentage and a positive one a length. For 0 without the autofit option the laid-out pixel
  // width is stored. A value of -40 becomes -50 x -40 = 2000 fiftieths, which is 40%.
  if (T.BestWidth == 0 && (T.Options & rvtoRTFAllowAutofit)) {
    out += "<w:tblW w:w=\"0\" w:type=\"auto\"/>";
  } else if (T.BestWidth == 0) {
    out += Dxa("tblW", Units.PixelsToTwips(T.GetFormattingInfo().FWidth));
  } else if (T.BestWidth < 0) {
    out += "<w:tblW w:w=\"" + TableNum(-50 * std::int64_t{T.BestWidth}) + "\" w:type=\"pct\"/>";
  } else {
    // Positive spacing gives a shift of 0. With -15 twips and 3 columns the shift is -15 x 4 =
    // -60, and subtracting it widens the table by 60 twips.
    const std::int64_t shift = std::min<std::int64_t>(0, Tw(T.CellHSpacing) * (std::int64_t{T.ColCount()} + 1));
    out += Dxa("tblW", std::max<std::int64_t>(1, Tw(std::int64_t{T.BestWidth} + 2 * std::int64_t{T.BorderWidth}) - shift));
  }
  const TParaInfos& paras = Units.Style.ParaStyles();
  const TParaInfo* para = T.ParaNo >= 0 && T.ParaNo < paras.Count() ? &paras.Items(T.ParaNo) : nullptr;
  if (para && para->Alignment == rvaRight) out += "<w:jc w:val=\"right\"/>";
  else if (para && para->Alignment == rvaCenter) out += "<w:jc w:val=\"center\"/>";
  if (FSeparated)
    out += Dxa("tblCellSpacing", RVRoundNearest(double(Tw(std::int64_t{T.CellHSpacing} + T.CellVSpacing)) / 4));
  if (para && para->LeftIndent != 0) out += Dxa("tblInd", Tw(para->LeftIndent));
  out += TableBorders();
  if (T.Color() != clNone) out += Shading(T.Color());
  if (!(T.Options & rvtoRTFAllowAutofit)) out += "<w:tblLayout w:type=\"fixed\"/>";
  const std::int64_t v = Tw(T.CellVPadding), h = Tw(T.CellHPadding);
  out += "<w:tblCellMar>" + Dxa("top", v) + Dxa("left", h) + Dxa("bottom", v) + Dxa("right", h) + "</w:tblCellMar>";
  return out + Extra(rv_docxs_TableProps, -1, -1) + "</w:tblPr>";
}

// Whether a cell on the table's edge shows the side: the table then draws it
// for them.
bool TTableDocXWriter::GridShowsSide(TSide Side)
{
  const int rows = T.RowCount(), cols = T.ColCount();
  const bool acrossRow = Side == sTop || Side == sBottom;
  const int count = acrossRow ? cols : rows;
  for (int i = 0; i < count; ++i) {
    // Cover gives the cell over an edge place even when it starts further in, so a merged cell
    // that reaches the edge counts too. One visible side is enough, since the table has a single
    // line for the whole edge.
    const TCover& at = acrossRow ? Cover.At(Side == sTop ? 0 : rows - 1, i) : Cover.At(i, Side == sLeft ? 0 : cols - 1);
    if (at.Cell && Shows(at.Cell->VisibleBorders, Side)) return true;
  }
  return false;
}

std::string TTableDocXWriter::TableBorders()
{
  std::string out;
  if (T.BorderWidth > 0) {
    const TRVBooleanRect& rect = T.VisibleBorders;
    const int size = Eighths(Emu(T.BorderWidth));
    int vSize = size, hSize = size;
    // Without separation the table's line and the edge cells' lines fall into one, so that line
    // takes the width of both and of the gap between them. A 1 pt table border, a 1 pt cell border
    // and a 2 pt vertical gap give 4 pt, or 32 eighths, at top and bottom.
    if (!FSeparated) {
      const std::int64_t cell = Emu(T.CellBorderWidth) + Emu(T.BorderWidth);
      if (rect.Top || rect.Bottom) vSize = Eighths(cell + Emu(T.BorderVSpacing));
      if (rect.Left || rect.Right) hSize = Eighths(cell + Emu(T.BorderHSpacing));
    }
    const TColor main = T.GetColor(rvtcBorderColor), light = T.GetColor(rvtcBorderLightColor);
    const TColor first = T.BorderStyle == rvtbRaisedColor ? light : main;
    const TColor second = T.BorderStyle == rvtbLoweredColor ? light : main;
    const bool cellsDrawn = !FSeparated && T.CellBorderWidth > 0;
    for (TSide side : kSides) {
      if (!Shows(rect, side) && !(cellsDrawn && GridShowsSide(side))) continue;
      const bool leading = side == sTop || side == sLeft;
      out += SideElement(kSideNames[side], T.BorderStyle, side == sTop || side == sBottom ? vSize : hSize,
                         leading ? first : second);
    }
    const TColor cellColor = T.GetColor(rvtcCellBorderColor);
    // insideH and insideV hold one colour for the whole grid, so they are written just for the
    // plain colour style or a two-colour style whose two colours are equal. Other cases are left
    // to CellBorders.
    if (T.CellBorderWidth > 0 && cellColor != clNone &&
        (T.CellBorderStyle == rvtbColor ||
         (TwoColourStyle(T.CellBorderStyle) && cellColor == T.GetColor(rvtcCellBorderLightColor)))) {
      const int inside = Eighths(Emu(T.CellBorderWidth));
      out += SideElement("insideH", rvtbColor, inside, cellColor) + SideElement("insideV", rvtbColor, inside, cellColor);
      FInsideBordersWritten = true;
    }
  }
  return out.empty() ? out : "<w:tblBorders>" + out + "</w:tblBorders>";
}

std::string TTableDocXWriter::Grid() const
{
  const TRVTableItemFormattingInfo& fmt = T.GetFormattingInfo();
  const int cols = T.ColCount();
  // A row has one gap more than it has columns, and the two outer columns share the extra one.
  // With 3 columns and 20 twips each column carries 20 and the outer two 10 more, 80 in total for
  // 4 gaps; a lone column takes the whole extra gap. Negative spacing still narrows each column
  // but adds no extra.
  const std::int64_t spacing = T.CellHSpacing > 0 ? Tw(T.CellHSpacing) : 0;
  std::string out = "<w:tblGrid>";
  for (int i = 0; i < cols; ++i) {
    std::int64_t w = Tw(std::int64_t{Units.Style.PixelsToUnits(fmt.ColWidths[static_cast<std::size_t>(i)], Units.Ppi)} +
                        2 * std::int64_t{T.CellHPadding} + 2 * std::int64_t{T.CellBorderWidth} + T.CellHSpacing);
    if (cols == 1) w += spacing;
    else if (i == 0 || i == cols - 1) w += spacing / 2;
    out += "<w:gridCol w:w=\"" + TableNum(w) + "\"/>";
  }
  return out + "</w:tblGrid>";
}

std::string TTableDocXWriter::RowProps(int Row) const
{
  const TRVTableRow* row = T.Rows().Get(Row);
  std::string out;
  if (Row < T.HeadingRowCount()) out += "<w:tblHeader/>";
  if (row->KeepTogether || !(T.PrintOptions & rvtoRowsSplit)) out += "<w:cantSplit/>";
  TRVStyleLength height = 0;
  bool ignoreContent = false;
  row->GetBestHeight(height, ignoreContent);
  if (height != 0)
    out += "<w:trHeight w:val=\"" + TableNum(Tw(height)) + "\" w:hRule=\"" +
           (ignoreContent || (T.Options & rvtoIgnoreContentHeight) ? "exact" : "atLeast") + "\"/>";
  if (T.Hidden || FHiddenParent) out += "<w:hidden/>";
  out += Extra(rv_docxs_RowProps, Row, -1);
  return out.empty() ? out : "<w:trPr>" + out + "</w:trPr>";
}

// Whether the table's inside borders cannot stand for the cell's.
bool TTableDocXWriter::CellNeedsBorders(const TRVTableCellData& Cell) const
{
  // Without a cell border every side says "nil", so that no default draws one.
  if (T.CellBorderWidth <= 0) return true;
  const TRVTableBorderStyle style = T.CellBorderStyle;
  const TColor main = T.GetColor(rvtcCellBorderColor), light = T.GetColor(rvtcCellBorderLightColor);
  // The shared inside borders serve a cell just when all its sides show, the style has one colour
  // and the cell overrides no colour with a different one. A light colour of its own matters for
  // the two-colour styles alone.
  return !FInsideBordersWritten || !Cell.VisibleBorders.IsAllEqual(true) || style == rvtbRaised ||
         style == rvtbLowered || (TwoColourStyle(style) && main != light) ||
         (Cell.BorderColor != clNone && Cell.BorderColor != main) ||
         (TwoColourStyle(style) && Cell.BorderLightColor != clNone && Cell.BorderLightColor != light);
}

std::string TTableDocXWriter::CellBorders(const TRVTableCellData& Cell) const
{
  std::string out = "<w:tcBorders>";
  const int size = Eighths(Emu(T.CellBorderWidth));
  const TColor main = Cell.BorderColor != clNone ? Cell.BorderColor : T.GetColor(rvtcCellBorderColor);
  const TColor light = Cell.BorderLightColor != clNone ? Cell.BorderLightColor : T.GetColor(rvtcCellBorderLightColor);
  const TColor first = T.CellBorderStyle == rvtbRaisedColor ? light : main;
  const TColor second = T.CellBorderStyle == rvtbLoweredColor ? light : main;
  for (TSide side : kSides) {
    // A hidden side is written as "nil" instead of being left out, since an absent side would fall
    // back to the table's borders.
    if (T.CellBorderWidth > 0 && Shows(Cell.VisibleBorders, side))
      out += SideElement(kSideNames[side], T.CellBorderStyle, size, side == sTop || side == sLeft ? first : second);
    else
      out += std::string("<w:") + kSideNames[side] + " w:val=\"nil\"/>";
  }
  return out + "</w:tcBorders>";
}

// Called once for every row the cell's block covers. The width, gridSpan, vMerge and borders are
// repeated on each of them so that the w:tc pieces line up; colour, text direction, alignment and
// extra code are written just on the row where the cell starts.
std::string TTableDocXWriter::CellProps(int Row, const TCover& At) const
{
  const TRVTableCellData& cell = *At.Cell;
  std::string out;
  const TRVStyleLength best = cell.BestWidth;
  const std::int64_t negSpacing = T.CellHSpacing < 0 ? Tw(T.CellHSpacing) : 0;
  if (best > 0 && (T.Options & rvtoRTFSaveCellPixelBestWidth))
    out += Dxa("tcW", Tw(2 * (std::int64_t{T.CellHPadding} + T.CellBorderWidth) + best) + negSpacing);
  else if (best > 0)
    out += Dxa("tcW", Units.PixelsToTwips(cell.Width) + 2 * Tw(T.CellBorderWidth) + negSpacing);
  else if (best < 0)
    out += "<w:tcW w:w=\"" + TableNum(-50 * std::int64_t{best}) + "\" w:type=\"pct\"/>";
  if (cell.ColSpan > 1) out += "<w:gridSpan w:val=\"" + std::to_string(cell.ColSpan) + "\"/>";
  if (Row != At.Row) out += "<w:vMerge/>";
  else if (cell.RowSpan > 1) out += "<w:vMerge w:val=\"restart\"/>";
  if (CellNeedsBorders(cell)) out += CellBorders(cell);
  if (Row == At.Row) {
    TColor back = T.GetCellColor(At.Row, At.Col, false, false);
    if (back == clNone) back = T.Color();
    if (back != clNone) out += Shading(back);
    if (cell.Rotation == rvrot90) out += "<w:textDirection w:val=\"tbRl\"/>";
    else if (cell.Rotation == rvrot270) out += "<w:textDirection w:val=\"btLr\"/>";
    const TRVTableRow* row = T.Rows().Get(At.Row);
    const TRVCellVAlign valign = cell.VAlign != rvcVDefault ? cell.VAlign : row->VAlign;
    if (valign == rvcMiddle) out += "<w:vAlign w:val=\"center\"/>";
    else if (valign == rvcBottom) out += "<w:vAlign w:val=\"bottom\"/>";
    out += Extra(rv_docxs_CellProps, Row, At.Col);
  }
  return out.empty() ? out : "<w:tcPr>" + out + "</w:tcPr>";
}

}  // namespace

void TRVTableItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int, TRVDocXSavingData& SavingData,
                                 bool HiddenParent)
{
  // The column and cell widths used below come from the layout, so nothing is written when it
  // returns false.
  if (!LayOutTableForSaving(*this)) return;
  TTableDocXWriter writer(*this, RVData, HiddenParent);
  const bool hidden = Hidden || HiddenParent;
  const int rows = RowCount(), cols = ColCount();
  Stream.WriteBytes("<w:tbl>" + writer.TableProps() + writer.Grid());
  for (int r = 0; r < rows; ++r) {
    const TRVTableRow* row = Rows().Get(r);
    Stream.WriteBytes("<w:tr>" + writer.RowProps(r));
    for (int c = 0; c < cols; ++c) {
      const TCover& at = writer.Cover.At(r, c);
      // A place covered from the left belongs to its cell's w:tc; one no cell covers is left out.
      if (!at.Cell || c != at.Col) continue;
      Stream.WriteBytes("<w:tc>" + writer.CellProps(r, at));
      // Null in the lower rows of a vertical merge: the block's contents are written once, in its
      // first row, and the rows below get an empty paragraph.
      TRVTableCellData* cell = c < row->Count() ? row->Get(c) : nullptr;
      // The break is attached to the cell in column 0, so a row whose first place is covered from
      // above gets none. With no heading rows, row 0 is excluded as well.
      const bool pageBreak = cell && c == 0 && r > HeadingRowCount() && row->PageBreakBefore;
      if (cell && cell->ItemCount() > 0) {
        if (pageBreak) SavingData.SavePageBreakBeforePara = true;
        SaveOOXMLDocumentToStream(*cell, Stream, u"", false, true, hidden, clNone, SavingData);
        SavingData.SavePageBreakBeforePara = false;
      } else {
        // A w:tc must hold a paragraph, empty or covered from above.
        Stream.WriteBytes(pageBreak ? "<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>" : "<w:p/>");
      }
      Stream.WriteBytes("</w:tc>");
    }
    if (r == 0) Stream.WriteBytes(GetOOXMLCheckpointStr(Checkpoint, SavingData));
    Stream.WriteBytes("</w:tr>");
  }
  Stream.WriteBytes("</w:tbl>");
}

}  // namespace richtext
