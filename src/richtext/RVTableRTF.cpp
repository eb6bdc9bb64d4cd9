// The table as RTF rows: a row definition (\trowd, borders, spacing, padding,
// widths, the cells' \cellx), the cells written by the document writer one
// level deeper, and \row; nested tables with \nestcell and \nestrow.
#include <algorithm>
#include <climits>

#include "Common/xStreams.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVRootData.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/RVTableCover.h"
#include "richtext/RVTableUnits.h"

namespace richtext {

namespace {

// The button highlight, shadow and face system colours of raised and lowered borders.
constexpr TColor kBtnHighlight = 0xFF000014;
constexpr TColor kBtnShadow = 0xFF000010;
constexpr TColor kBtnFace = 0xFF00000F;
std::string Num(std::int64_t v) { return TableNum(v); }
std::int64_t Half(std::int64_t v) { return RVMulDiv(v, 1, 2); }

// Adds the colours that borders of this style refer to. ColorIndex later asks the colour tables
// for them, so a colour newly used in Borders has to be added here too.
void AddBorderColors(TCustomRVRTFTables& Tables, TRVTableBorderStyle Style, TColor Main, TColor Light)
{
  switch (Style) {
    case rvtbRaised:
    case rvtbLowered:
      for (TColor c : {kBtnHighlight, kBtnShadow, kBtnFace}) Tables.AddColor(c);
      break;
    case rvtbColor: Tables.AddColor(Main); break;
    case rvtbRaisedColor:
    case rvtbLoweredColor:
      Tables.AddColor(Main);
      Tables.AddColor(Light);
      break;
  }
}

// Column comes first here, while T.Cells and Cover.At take the row first. MCol and MRow are where
// the cell covering the slot starts.
struct TCellPlace {
  int Col, Row, MCol, MRow;
};

// Holds what is common to the rows of one table. Build it after LayOutTableForSaving has
// succeeded, because RowDefinition indexes the column positions that the layout fills.
class TTableRTFWriter {
public:
  TTableRTFWriter(TRVTableItemInfo& Table, TCustomRVData& RVData, TRVRTFSavingData& Saving, int Level)
    : T(Table), Data(RVData), Units(Table), S(Units.Style), Saving(Saving), Level(Level),
      HSpacing(Table.CellHSpacing > 0), VBorderSpacing(Table.BorderVSpacing > 0), Nested(Level > 0),
      Ppi(Units.Ppi), Cover(Table)
  {
    const int paraNo = Table.ParaNo;
    if (paraNo >= 0 && paraNo < S.ParaStyles().Count()) Left = Tw(S.ParaStyles().Items(paraNo).LeftIndent);
  }
  std::string RowDefinition(int Row);

  TRVTableItemInfo& T;
  TCustomRVData& Data;
  // Has to stay above S and Ppi: members are initialised in declaration order, and both are taken
  // from Units.
  TTableTwips Units;
  const TRVStyle& S;
  TRVRTFSavingData& Saving;
  int Level;
  bool HSpacing, VBorderSpacing, Nested;
  int Ppi;
  std::int64_t Left = 0;
  TCoverMap Cover;

private:
  std::int64_t Tw(std::int64_t v) const { return Units.Tw(v); }
  std::int64_t PixelsToTwips(std::int64_t v) const { return Units.PixelsToTwips(v); }
  int ColorIndex(TColor c) const { return Saving.RTFTables ? Saving.RTFTables->GetColorIndex(c) : 0; }
  std::string BorderText(TRVTableBorderStyle Style, std::int64_t Width, TColor Color) const;
  std::string Borders(const char* Prefix, TRVTableBorderStyle Style, TRVStyleLength Width, TColor Main, TColor Light,
                      const TRVBooleanRect& Visible, const TCellPlace* Place) const;
  // Control words supplied by the application's event; column -1 stands for the row as a whole.
  std::string Extra(TRVRTFSaveArea Area, int Row, int Col) const
  {
    TRVDataRootEvents* events = Data.GetRootEvents();
    return events ? events->GetExtraRTFCode(Area, &T, Row, Col, false) : std::string();
  }
};

// Width is already in twips. Raised and lowered borders name no colour; for the others a width of
// 15 and colour index 2 give \brdrs\brdrw15\brdrcf2.
std::string TTableRTFWriter::BorderText(TRVTableBorderStyle Style, std::int64_t Width, TColor Color) const
{
  switch (Style) {
    case rvtbRaised: return "\\brdroutset\\brdrw" + Num(Width);
    case rvtbLowered: return "\\brdrinset\\brdrw" + Num(Width);
    case rvtbColor:
    case rvtbRaisedColor:
    case rvtbLoweredColor: return "\\brdrs\\brdrw" + Num(Width) + "\\brdrcf" + Num(ColorIndex(Color));
  }
  return {};
}

// A null Place asks for the table's own border; otherwise the place tells which table edges the
// cell touches.
std::string TTableRTFWriter::Borders(const char* Prefix, TRVTableBorderStyle Style, TRVStyleLength Width, TColor Main,
                                     TColor Light, const TRVBooleanRect& Visible, const TCellPlace* Place) const
{
  if (Width <= 0) return {};
  const std::int64_t w = Tw(Width);
  // The first colour goes to the left and top sides, the second to the right and bottom. Raised
  // borders are light at left and top, lowered ones at right and bottom.
  const TColor first = Style == rvtbRaisedColor ? Light : Main;
  const TColor second = Style == rvtbRaisedColor ? Main : Style == rvtbLoweredColor ? Light : Main;
  std::string out;
  const bool table = Place == nullptr;
  if (!table) {
    if (HSpacing) out += "\\trbrdrh" + BorderText(Style, w, first);
    if (VBorderSpacing) out += "\\trbrdrv" + BorderText(Style, w, first);
  }
  const bool outer = T.BorderWidth > 0;
  const std::int64_t border = Tw(T.BorderWidth);
  auto side = [&](bool visible, const char* name, std::int64_t width, TColor color) {
    if (visible) out += std::string("\\") + Prefix + "brdr" + name + BorderText(Style, width, color);
  };
  const int lastCol = T.ColCount() - 1, lastRow = T.RowCount() - 1;
  // Where a spacing flag is off, the table's own sides in that direction are skipped below, and
  // the cells at the edge take over its border in their width. A table border of 15 twips, a cell
  // border of 15 and a border spacing of 30 give an edge of 60.
  std::int64_t l = w, t = w, r = w, b = w;
  bool endsRight = false, endsBottom = false;
  if (Place) {
    const TRVTableCellData* main = T.Cells(Place->MRow, Place->MCol);
    endsRight = main && std::int64_t{Place->MCol} + main->ColSpan - 1 >= lastCol;
    endsBottom = main && std::int64_t{Place->MRow} + main->RowSpan - 1 >= lastRow;
    if (Place->MCol == 0 && !HSpacing && outer) l = border + w + Tw(T.BorderHSpacing);
    if (Place->MRow == 0 && !VBorderSpacing && outer) t = border + w + Tw(T.BorderVSpacing);
    if (endsRight && !HSpacing && outer) r = border + w + Tw(T.BorderHSpacing);
    if (endsBottom && !VBorderSpacing && outer) b = border + w + Tw(T.BorderVSpacing);
  }
  side(Visible.Left && (!table || HSpacing), "l", l, first);
  side(Visible.Top && (!table || VBorderSpacing), "t", t, first);
  side(Visible.Right && (!table || HSpacing), "r", r, second);
  side(Visible.Bottom && (!table || VBorderSpacing), "b", b, second);
  return out;
}

// Row properties come first, then the properties of each cell, closed by its \cellx. The \cellx
// words must match the cell groups of SaveRTF in number and order, so both loops skip the same
// slots.
std::string TTableRTFWriter::RowDefinition(int Row)
{
  const int cols = T.ColCount(), rows = T.RowCount();
  const TRVTableItemFormattingInfo& fmt = T.GetFormattingInfo();
  // Half the distance between the texts of neighbouring cells. Padding 1, border 1 and spacing 2
  // make 2 * (1 + 1) + 2 = 6 units; at 15 twips a unit that is 90, so 45 is written.
  std::string out = "\\trowd\\trgaph" +
                    Num(Half(Tw(std::max<std::int64_t>(0, 2 * (std::int64_t{T.CellHPadding} + T.CellBorderWidth) +
                                                              T.CellHSpacing))));
  const int paraNo = T.ParaNo;
  if (paraNo >= 0 && paraNo < S.ParaStyles().Count()) {
    const TRVAlignment align = S.ParaStyles().Items(paraNo).Alignment;
    if (align == rvaRight) out += "\\trqr";
    else if (align == rvaCenter) out += "\\trqc";
  }
  out += "\\trleft" + Num(Left);
  if (Row < T.HeadingRowCount()) out += "\\trhdr";
  TRVStyleLength height = 0;
  bool ignore = false;
  T.Rows().Get(Row)->GetBestHeight(height, ignore);
  // In RTF a negative \trrh is an exact height and a positive one a minimum, so ignoring the
  // content turns 300 into -300. A height of 0 writes nothing and leaves the row automatic.
  ignore = ignore || (T.Options & rvtoIgnoreContentHeight);
  const std::int64_t h = ignore ? -Tw(height) : Tw(height);
  if (h != 0) out += "\\trrh" + Num(h);
  const std::string hp = Num(Tw(T.CellHPadding)), vp = Num(Tw(T.CellVPadding));
  out += "\\trpaddl" + hp + "\\trpaddt" + vp + "\\trpaddr" + hp + "\\trpaddb" + vp +
         "\\trpaddfl3\\trpaddft3\\trpaddfr3\\trpaddfb3";
  if (T.CellHSpacing > 0 || T.CellVSpacing > 0 || T.BorderVSpacing >= 0) {
    // Half the spacing goes on either side of a cell, so 30 twips are written as 15 and 15. Unit 3
    // means twips; unit 0 makes the reader ignore a zero or negative spacing.
    auto spacing = [&](TRVStyleLength v) { return std::pair{Half(Tw(v)), v > 0 ? 3 : 0}; };
    const auto [hs, hf] = spacing(T.CellHSpacing);
    // The outer edges of the first and last rows use the border spacing; a single row uses it on
    // both.
    const auto [ts, tf] = spacing(Row == 0 ? T.BorderVSpacing : T.CellVSpacing);
    const auto [bs, bf] = spacing(Row == rows - 1 ? T.BorderVSpacing : T.CellVSpacing);
    out += "\\trspdl" + Num(hs) + "\\trspdfl" + Num(hf) + "\\trspdr" + Num(hs) + "\\trspdfr" + Num(hf);
    out += "\\trspdt" + Num(ts) + "\\trspdft" + Num(tf) + "\\trspdb" + Num(bs) + "\\trspdfb" + Num(bf);
  }
  // Differs from 0 only for negative spacing. Three columns at -15 twips give -15 * 4 = -60, and
  // subtracting that makes the written width 60 larger.
  const std::int64_t spacingShift = std::min<std::int64_t>(0, Tw(T.CellHSpacing) * (std::int64_t{cols} + 1));
  // The sign of BestWidth picks its meaning: positive is a length, negative a percentage, 0
  // automatic. Percentages are written in fiftieths, so -100 becomes 5000.
  if (T.BestWidth > 0) {
    const std::int64_t w = std::max<std::int64_t>(1, Tw(std::int64_t{T.BestWidth} + 2 * std::int64_t{T.BorderWidth}) -
                                                         spacingShift);
    out += "\\trwWidth" + Num(w) + "\\trftsWidth3";
  } else if (T.BestWidth < 0) {
    out += "\\trwWidth" + Num(-50 * std::int64_t{T.BestWidth}) + "\\trftsWidth2";
  } else if (T.Options & rvtoRTFAllowAutofit) {
    out += "\\trftsWidth1\\trautofit1";
  } else {
    out += "\\trwWidth" + Num(PixelsToTwips(fmt.FWidth) - 2 * Tw(T.CellBorderWidth) - spacingShift) + "\\trftsWidth3";
  }
  if (!(T.PrintOptions & rvtoRowsSplit)) out += "\\trkeep\\trkeepfollow";
  else if (T.Rows().Get(Row)->KeepTogether) out += "\\trkeep";
  if (Row == rows - 1 && !Nested) out += "\\lastrow";
  // These words are not part of the RTF standard, and readers skip words they do not know. They
  // keep the sign of the best width.
  if (S.Units() == rvstuPixels) out += "\\vuzudedetbw" + Num(T.BestWidth);
  else out += "\\vuzudedetbwtw" + Num(Tw(T.BestWidth));
  out += Borders("tr", T.BorderStyle, T.BorderWidth, T.GetColor(rvtcBorderColor), T.GetColor(rvtcBorderLightColor),
                 T.VisibleBorders, nullptr);
  if (T.Color() != clNone) out += "\\trcbpat" + Num(ColorIndex(T.Color()));
  out += Extra(rv_rtfs_RowProps, Row, -1);
  const TRVTableRow* row = T.Rows().Get(Row);
  for (int c = 0; c < cols; ++c) {
    // A cell spanning columns is defined once, at its first column: with ColSpan 2 at column 0,
    // slot 1 reports column 0 and is skipped.
    const TCover& at = Cover.At(Row, c);
    const TRVTableCellData* main = at.Cell;
    const int mr = at.Row, mc = at.Col;
    // A place no cell covers (broken spans) is left out of definitions and groups alike.
    if (!main || c > mc) continue;
    // Null means that the slot is covered from a row above. A cell with RowSpan 3 writes \clvmgf
    // in its first row and \clvmrg in the two below.
    const TRVTableCellData* cell = c < row->Count() ? row->Get(c) : nullptr;
    if (!cell) {
      if (Row == mr && main->RowSpan > 1) out += "\\clvmgf";
      if (mr < Row) out += "\\clvmrg";
    } else {
      if (cell->RowSpan > 1) out += "\\clvmgf";
      const TRVStyleLength b = cell->BestWidth;
      const std::int64_t negSpacing = std::min<std::int64_t>(T.CellHSpacing, 0);
      // With the option the requested width is written with padding and borders added: 100 with
      // padding 2 and border 1 gives 106 units. Otherwise a positive width is replaced by the one
      // from the layout.
      if (b > 0 && (T.Options & rvtoRTFSaveCellPixelBestWidth))
        out += "\\clwWidth" +
               Num(Tw(2 * (std::int64_t{T.CellHPadding} + T.CellBorderWidth) + b + negSpacing)) + "\\clftsWidth3";
      else if (b > 0)
        out += "\\clwWidth" + Num(PixelsToTwips(cell->Width) + Tw(2 * std::int64_t{T.CellBorderWidth} + negSpacing)) +
               "\\clftsWidth3";
      else if (b < 0)
        out += "\\clwWidth" + Num(-50 * std::int64_t{b}) + "\\clftsWidth2";
      else
        out += "\\clftsWidth1";
      if (S.Units() == rvstuPixels)
        out += "\\vuzudedecbw" + Num(cell->BestWidth) + "\\vuzudedecbh" + Num(cell->BestHeight);
      else
        out += "\\vuzudedecbwtw" + Num(Tw(cell->BestWidth)) + "\\vuzudedecbhtw" + Num(Tw(cell->BestHeight));
    }
    // Rotation, borders, colour and vertical alignment are read from the covering cell, so the
    // lower rows of a vertical merge match its first row.
    const TRVRotation rotation = main->GetRealRotation(true);
    if (rotation == rvrot90) out += "\\cltxtbrl";
    else if (rotation == rvrot270) out += "\\cltxbtlr";
    const TCellPlace place{c, Row, mc, mr};
    out += Borders("cl", T.CellBorderStyle, T.CellBorderWidth,
                   main->BorderColor != clNone ? main->BorderColor : T.GetColor(rvtcCellBorderColor),
                   main->BorderLightColor != clNone ? main->BorderLightColor : T.GetColor(rvtcCellBorderLightColor),
                   main->VisibleBorders, &place);
    const TColor back = T.GetCellColor(mr, mc, false, false);
    if (back != clNone) out += "\\clcbpat" + Num(ColorIndex(back));
    const TRVCellVAlign valign = main->GetRealVAlign();
    if (valign == rvcMiddle) out += "\\clvertalc";
    else if (valign == rvcBottom) out += "\\clvertalb";
    out += Extra(rv_rtfs_CellProps, Row, c);
    const int last = static_cast<int>(std::min<std::int64_t>(cols - 1, std::int64_t{mc} + main->ColSpan - 1));
    // Right edge in layout pixels from the first column: starts 0 and 110 with widths 100 and 80
    // give 110 - 0 + 80 = 190 for a cell ending in column 1.
    const std::int64_t p = std::int64_t{fmt.ColStarts[last]} - fmt.ColStarts[0] + fmt.ColWidths[last];
    std::int64_t x = Tw(std::int64_t{S.PixelsToUnits(static_cast<int>(std::clamp<std::int64_t>(p, 0, INT_MAX)), Ppi)} +
                        2 * (std::int64_t{T.CellHPadding} + T.CellBorderWidth) + T.CellHSpacing);
    if (T.CellHSpacing > 0) x += last == cols - 1 ? Tw(T.CellHSpacing) : Tw(T.CellHSpacing) / 2;
    // \cellx ends the cell's definition, so the cell's other properties have to be written before
    // it.
    out += "\\cellx" + Num(Left + x);
  }
  return out;
}

}  // namespace

// Returns false when there is nothing to write or no style to measure with. A table is laid out
// again if it has no width yet, its column positions do not match the column count, or it is
// marked as modified.
bool LayOutTableForSaving(TRVTableItemInfo& Table)
{
  const int cols = Table.ColCount();
  TCustomRVData* doc = Table.Rows().MainRVData();
  if (Table.RowCount() == 0 || cols == 0 || !doc || !doc->GetRVStyle()) return false;
  const TRVTableItemFormattingInfo& fmt = Table.GetFormattingInfo();
  if (fmt.FWidth == 0 || static_cast<int>(fmt.ColStarts.size()) != cols || (Table.State & rvtsModified))
    Table.OnDocWidthChange(600, doc, 0);
  return true;
}

void TRVTableItemInfo::FillRTFTables(TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList,
                                     TCustomRVData& RVData)
{
  (void)RVData;
  Tables.AddColor(Color());
  AddBorderColors(Tables, BorderStyle, GetColor(rvtcBorderColor), GetColor(rvtcBorderLightColor));
  AddBorderColors(Tables, CellBorderStyle, GetColor(rvtcCellBorderColor), GetColor(rvtcCellBorderLightColor));
  if (VRuleWidth > 0) Tables.AddColor(GetColor(rvtcVRuleColor));
  if (HRuleWidth > 0) Tables.AddColor(GetColor(rvtcHRuleColor));
  // Band colours are added whether or not a cell uses them, so that whichever one applies to a
  // cell has an index.
  for (TRVTableColorProperty band : {rvtcHeadingRowColor, rvtcLastRowColor, rvtcOddRowsColor, rvtcEvenRowsColor,
                                     rvtcFirstColumnColor, rvtcLastColumnColor, rvtcOddColumnsColor,
                                     rvtcEvenColumnsColor, rvtcCellOverrideColor})
    Tables.AddColor(GetColor(band));
  for (int r = 0; r < RowCount(); ++r) {
    const TRVTableRow* row = Rows().Get(r);
    for (int c = 0; c < row->Count(); ++c)
      if (TRVTableCellData* cell = row->Get(c)) {
        Tables.AddColor(cell->Color);
        Tables.AddColor(cell->BorderColor);
        Tables.AddColor(cell->BorderLightColor);
        // The qualified name is needed, since the plain one would find this member instead of the
        // function for a cell's document.
        richtext::FillRTFTables(*cell, Tables, ListOverrideCountList);
      }
  }
}

void TRVTableItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
                               TRVRTFSavingData& SavingData, int Level, int ItemNo)
{
  (void)ItemNo;
  if (!LayOutTableForSaving(*this)) return;
  const int rows = RowCount(), cols = ColCount();
  TTableRTFWriter writer(*this, RVData, SavingData, Level);
  const bool hidden = Hidden || HiddenParent;
  auto put = [&](const std::string& text) { Stream.WriteBytes(text); };
  for (int r = 0; r < rows; ++r) {
    // \itap counts depth from 1, and \intbl alone already means 1, so Level 0 omits it and Level 1
    // writes \itap2.
    put(std::string("{") + (hidden ? "\\v" : "") + "\\pard\\intbl" + (Level != 0 ? "\\itap" + Num(Level + 1) : ""));
    // A top-level row states its definition before its cells and again before \row; a nested row
    // states it once, after its cells.
    if (!writer.Nested) put(writer.RowDefinition(r));
    const TRVTableRow* row = Rows().Get(r);
    for (int c = 0; c < cols; ++c) {
      const TCover& at = writer.Cover.At(r, c);
      // Keep this test equal to the one in RowDefinition, or the cells shift against their \cellx.
      if (!at.Cell || c > at.Col) continue;
      put("{");
      // A slot covered from above has no cell here but still gets an empty group, to match its
      // definition.
      if (TRVTableCellData* cell = c < row->Count() ? row->Get(c) : nullptr) {
        // Raised for the row's first cell and cleared once that cell is written, so the cells
        // after it do not ask for a page break.
        if (c == 0 && r > HeadingRowCount() && row->PageBreakBefore) SavingData.SavePageBreakBeforePara = true;
        // The deeper level makes a table inside this cell write itself as nested.
        SaveRTFToStream(*cell, Stream, Level + 1, clNone, SavingData, DocType, true, hidden);
        SavingData.SavePageBreakBeforePara = false;
      }
      put(writer.Nested ? "\\nestcell}" : "\\cell}");
    }
    if (writer.Nested) put("{\\*\\nesttableprops" + writer.RowDefinition(r) + "\\nestrow}");
    else put(writer.RowDefinition(r) + "\\row");
    put("}");
  }
  RVData.State |= rvstRTFSkipPar;
}

}  // namespace richtext
