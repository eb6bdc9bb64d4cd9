// Binary workbooks (XLSB): record streams of the package's parts. The
// workbook and styles become node trees of their XML parts' shape; shared
// strings and sheets go straight into the document's tables and grids.
// Numbers show through the workbook's number formats, as XLSX values do.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htNumUtils.h"
#include "html/xml/htXMLNode.h"
#include "import/base/htWordHelpers.h"
#include "import/sheets/htExcelFormats.h"
#include "import/sheets/htExcelRecords.h"
#include "import/sheets/htXLSXDocument.h"

namespace html {

namespace {

// Record types.
enum : std::uint32_t {
  // Cell records are types 1 to 11 and 62. ReadXLSBSheet recognises them by that range, so a type
  // that is not a cell must be handled before its range test.
  brtRowHdr = 0,
  brtCellBlank = 1,
  brtCellRk = 2,
  brtCellError = 3,
  brtCellBool = 4,
  brtCellReal = 5,
  brtCellSt = 6,
  brtCellIsst = 7,
  brtFmlaString = 8,
  brtFmlaNum = 9,
  brtFmlaBool = 10,
  brtFmlaError = 11,
  brtSSTItem = 19,
  brtFont = 43,
  brtFmt = 44,
  brtFill = 45,
  brtBorder = 46,
  brtXF = 47,
  brtColInfo = 60,
  brtCellRString = 62,
  brtWsDim = 148,
  brtWbProp = 153,
  brtBundleSh = 156,
  brtMergeCell = 176,
  brtWsFmtInfo = 485,
  brtBeginCellXFs = 617,
  brtBeginCellStyleXFs = 626,
};

// Calls Handler for each record of the stream; a record whose data runs past
// the end is handed over cut and ends the stream.
template <class THandler>
void ForEachRecord(const RawByteString& Bytes, THandler&& Handler)
{
  // ReadRecordHeader leaves this on the first data byte of the record; the loop then moves it past
  // the data.
  std::size_t at = 0;
  std::uint32_t type = 0, size = 0;
  while (ReadRecordHeader(Bytes, at, type, size)) {
    TExcelRecord record;
    // Narrowed to 16 bits here, so handlers should test the full type passed beside the record:
    // 65536 would read as 0, a row header.
    record.Type = static_cast<std::uint16_t>(type);
    record.Offset = static_cast<std::int64_t>(at);
    record.Data = Bytes.substr(at, size);
    at += record.Data.size();
    Handler(type, record);
    if (record.Data.size() < size) break;
  }
}

String Hex2(std::uint8_t b)
{
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  return String{kDigits[b >> 4], kDigits[b & 15]};
}

// A BrtColor at At as SpreadsheetML colour attributes.
void SetColor(THtXMLNode& Node, const TExcelRecord& Record, std::size_t At)
{
  // The colour type sits in the upper seven bits, so a byte of 5 is type 2. A type without a
  // branch leaves the node without attributes.
  const int type = Record.Byte(At) >> 1;
  const std::uint8_t index = Record.Byte(At + 1);
  if (type == 1) {
    Node.SetAttribute(u"indexed", qvx::IntToStr(index));
  } else if (type == 2) {
    // Alpha is stored last but written first: bytes 11 22 33 FF become FF112233.
    Node.SetAttribute(u"rgb", Hex2(Record.Byte(At + 7)) + Hex2(Record.Byte(At + 4)) + Hex2(Record.Byte(At + 5)) +
                                  Hex2(Record.Byte(At + 6)));
  } else if (type == 3) {
    Node.SetAttribute(u"theme", qvx::IntToStr(index));
  }
}

// Adds one node per record, because an XF refers to its font by position in this list. The same
// holds for fills and borders.
void AddFont(THtXMLNode& Fonts, const TExcelRecord& Record)
{
  THtXMLNode& font = *Fonts.Add(u"font");
  const std::uint16_t flags = Record.Word(2);
  if (Record.Word(4) > 400) font.Add(u"b");
  if (flags & 2) font.Add(u"i");
  if (flags & 8) font.Add(u"strike");
  if (Record.Byte(8) != 0) font.Add(u"u");
  // The height is in twentieths of a point: 220 gives 11 and 210 gives 10.5.
  font.Add(u"sz")->SetAttribute(u"val", FormatFloatInvariant(u"0.##", Record.Word(0) / 20.0));
  SetColor(*font.Add(u"color"), Record, 12);
  // The name follows the 8-byte colour at 12 and one more byte. ReadXLWideString takes the
  // position by reference and moves it past the string.
  std::size_t at = 21;
  font.Add(u"name")->SetAttribute(u"val", ReadXLWideString(Record, at));
  font.Add(u"family")->SetAttribute(u"val", qvx::IntToStr(Record.Byte(9)));
  font.Add(u"charset")->SetAttribute(u"val", qvx::IntToStr(Record.Byte(10)));
}

void AddFill(THtXMLNode& Fills, const TExcelRecord& Record)
{
  THtXMLNode& pattern = *Fills.Add(u"fill")->Add(u"patternFill");
  const std::uint32_t type = Record.DWord(0);
  // Pattern 0 ends here with no colour nodes. Patterns above 1 get both colours but no
  // patternType.
  if (type == 0) {
    pattern.SetAttribute(u"patternType", u"none");
    return;
  }
  if (type == 1) pattern.SetAttribute(u"patternType", u"solid");
  SetColor(*pattern.Add(u"fgColor"), Record, 4);
  SetColor(*pattern.Add(u"bgColor"), Record, 12);
}

// Null means the side gets no style attribute, as for 10 or anything above 12.
const char16_t* BorderStyleName(int Style)
{
  switch (Style) {
  case 1: return u"thin";
  case 2: return u"medium";
  case 3: return u"dash";
  case 4: return u"dot";
  case 5: return u"thick";
  case 6: return u"double";
  case 7: return u"hair";
  case 8: return u"dash";
  case 9: return u"dashDot";
  case 11:
  case 12: return u"dashDotDot";
  default: return nullptr;
  }
}

void AddBorder(THtXMLNode& Borders, const TExcelRecord& Record)
{
  THtXMLNode& border = *Borders.Add(u"border");
  static constexpr const char16_t* kSides[] = {u"top", u"bottom", u"left", u"right", u"diagonal"};
  for (std::size_t i = 0; i < std::size(kSides); ++i) {
    // After one leading byte, each side takes 10 bytes: two for the style and eight for the
    // colour. The left side, i = 2, starts at 21 with its colour at 23.
    const std::size_t at = 1 + 10 * i;
    const int style = Record.Byte(at);
    if (style == 0) continue;
    THtXMLNode& side = *border.Add(kSides[i]);
    // A side whose colour type is 0 stays an empty node, with neither colour nor style.
    if ((Record.Byte(at + 2) >> 1) == 0) continue;
    SetColor(*side.Add(u"color"), Record, at + 2);
    if (const char16_t* name = BorderStyleName(style)) side.SetAttribute(u"style", name);
  }
}

void AddXF(THtXMLNode& List, const TExcelRecord& Record, bool CellFormats)
{
  THtXMLNode& xf = *List.Add(u"xf");
  xf.SetAttribute(u"numFmtId", qvx::IntToStr(Record.Word(2)));
  xf.SetAttribute(u"fontId", qvx::IntToStr(Record.Word(4)));
  xf.SetAttribute(u"fillId", qvx::IntToStr(Record.Word(6)));
  xf.SetAttribute(u"borderId", qvx::IntToStr(Record.Word(8)));
  // Bits 0-2 are horizontal, bits 3-5 vertical and bit 6 wrapping: 0x4A gives center, center and
  // wrapped text.
  const std::uint16_t align = Record.Word(12);
  THtXMLNode& alignment = *xf.Add(u"alignment");
  // Eight entries cover every 3-bit index, so the lookup needs no range check; null entries write
  // no attribute.
  static constexpr const char16_t* kHorizontal[] = {nullptr, u"left", u"center", u"right", u"fill", u"justify", nullptr, nullptr};
  static constexpr const char16_t* kVertical[] = {u"top", u"center", u"bottom", u"justify", u"distribute", nullptr, nullptr, nullptr};
  if (const char16_t* h = kHorizontal[align & 7]) alignment.SetAttribute(u"horizontal", h);
  if (const char16_t* v = kVertical[(align >> 3) & 7]) alignment.SetAttribute(u"vertical", v);
  if (align & 0x40) alignment.SetAttribute(u"wrapText", u"true");
  static constexpr const char16_t* kApply[] = {u"applyNumberFormat", u"applyFont", u"applyAlignment", u"applyBorder",
                                               u"applyFill"};
  const std::uint8_t used = Record.Byte(14);
  // Cell formats apply all five groups. For style formats a set bit switches its group off: 0x02
  // leaves out applyFont.
  for (int bit = 0; bit < 5; ++bit)
    if (CellFormats || !(used & (1 << bit))) xf.SetAttribute(kApply[bit], u"1");
}

// A 32-bit row or column of the file held to the format's limits; -1 beyond them.
int Held(std::uint32_t Value, int Limit)
{
  // Compared while still unsigned, so 0xFFFFFFFF is rejected instead of being cast to a negative
  // number. With a limit of 100, 99 stays 99 and 100 gives -1.
  return Value < static_cast<std::uint32_t>(Limit) ? static_cast<int>(Value) : -1;
}

}  // namespace

// Cell.XF must be set before the call, since it selects the number format. The raw value is kept
// beside the text because conditional formats compare it for cells of kind ckNumber.
void TXLSXDocument::ShowNumber(TExcelCell& Cell, double Value) const
{
  Cell.Value = Value;
  Cell.Kind = ckNumber;
  // Text-only mode reads values without their formats, as XLSX cells.
  const int format = TextOnly ? 0 : NumberFormatOf(Cell.XF);
  Cell.Text = FNumberFormats.Show(Value, format);
  // A format with a kind of its own replaces ckNumber; zero means it has none.
  if (const std::uint8_t kind = FNumberFormats.Kind(format)) Cell.Kind = kind;
}

// A missing part yields a dummy tree rather than null, so callers can search the result without a
// test.
std::unique_ptr<THtXMLNode> TXLSXDocument::ReadXLSBPart(StringView PartName, const TXLSBHandler& Handler) const
{
  if (!Package->HasEntry(PartName)) return THtXMLNode::Create(u"<dummy/>");
  // The temporary stream lives until the end of this statement, which covers the whole Handler
  // call. Handler must not keep a reference to the bytes.
  return Handler(PartStream(PartName)->Data());
}

std::unique_ptr<THtXMLNode> TXLSXDocument::ReadXLSBWorkbook(const RawByteString& Bytes) const
{
  auto workbook = THtXMLNode::Create(u"<workbook><sheets/></workbook>");
  THtXMLNode& sheets = *workbook->NodebyName(u"sheets");
  ForEachRecord(Bytes, [&](std::uint32_t Type, const TExcelRecord& Record) {
    // Bit 0 of the workbook properties: dates count from 1904.
    if (Type == brtWbProp && (Record.DWord(0) & 1)) workbook->Add(u"workbookPr")->SetAttribute(u"date1904", u"1");
    if (Type != brtBundleSh) return;
    // The two strings follow each other without a fixed offset. The first read moves the position
    // to the second, so relation must be read before name.
    std::size_t at = 8;
    const String relation = ReadXLWideString(Record, at);
    const String name = ReadXLWideString(Record, at);
    THtXMLNode& sheet = *sheets.Add(u"sheet");
    sheet.SetAttribute(u"sheetId", qvx::IntToStr(Record.DWord(4)));
    sheet.SetAttribute(u"r:id", relation);
    sheet.SetAttribute(u"name", name);
  });
  return workbook;
}

std::unique_ptr<THtXMLNode> TXLSXDocument::ReadXLSBStyles(const RawByteString& Bytes) const
{
  auto styles = THtXMLNode::Create(
      u"<styleSheet><numFmts/><fonts/><fills/><borders/><cellStyleXfs/><cellXfs/><cellStyles/></styleSheet>");
  THtXMLNode& numFmts = *styles->NodebyName(u"numFmts");
  THtXMLNode& fonts = *styles->NodebyName(u"fonts");
  THtXMLNode& fills = *styles->NodebyName(u"fills");
  THtXMLNode& borders = *styles->NodebyName(u"borders");
  THtXMLNode& styleXfs = *styles->NodebyName(u"cellStyleXfs");
  THtXMLNode& cellXfs = *styles->NodebyName(u"cellXfs");
  // Style and cell formats share the record type brtXF; only the last begin record tells them
  // apart. An XF before either one counts as a style format.
  bool cellFormats = false;
  ForEachRecord(Bytes, [&](std::uint32_t Type, const TExcelRecord& Record) {
    switch (Type) {
    case brtFont: AddFont(fonts, Record); break;
    case brtFmt: {
      // The format code follows the 2-byte id, which is read from offset 0 below.
      std::size_t at = 2;
      THtXMLNode& format = *numFmts.Add(u"numFmt");
      format.SetAttribute(u"formatCode", ReadXLWideString(Record, at));
      format.SetAttribute(u"numFmtId", qvx::IntToStr(Record.Word(0)));
      break;
    }
    case brtFill: AddFill(fills, Record); break;
    case brtBorder: AddBorder(borders, Record); break;
    case brtXF: AddXF(cellFormats ? cellXfs : styleXfs, Record, cellFormats); break;
    case brtBeginCellXFs: cellFormats = true; break;
    case brtBeginCellStyleXFs: cellFormats = false; break;
    default: break;
    }
  });
  return styles;
}

void TXLSXDocument::ReadXLSBSharedStrings()
{
  // Without this part the call adds no strings, and a cell whose index is past the table gets no
  // text from it.
  if (!Package->HasEntry(u"xl/sharedStrings.bin")) return;
  ForEachRecord(PartStream(u"xl/sharedStrings.bin")->Data(), [&](std::uint32_t Type, const TExcelRecord& Record) {
    if (Type != brtSSTItem) return;
    std::size_t at = 1;
    // Every item is added, empty ones too, because cells refer to strings by position. The byte
    // before the text is skipped.
    SharedStrings.push_back({ReadXLWideString(Record, at), false});
  });
}

// CurrentSheet, the shared strings and the number formats must be ready before this runs, since
// cells are resolved as their records arrive.
void TXLSXDocument::ReadXLSBSheet(const RawByteString& Bytes)
{
  TExcelSheet& sheet = *CurrentSheet;
  int row = -1;  // none until a row header
  // ForEachRecord cannot be left early, so past the row limit the remaining records are still
  // walked but ignored, merges and column records included.
  bool stop = false;
  ForEachRecord(Bytes, [&](std::uint32_t Type, const TExcelRecord& Record) {
    if (stop) return;
    if (Type == brtRowHdr) {
      // The cells' text is charged a row at a time: one format code can make
      // every cell's text long.
      qvx::ChargeWork(std::exchange(FUnchargedText, 0));
      row = Held(Record.DWord(0), kExcelMaxRows);
      // A row beyond the format's limit leaves row at -1, so its cells are dropped until the next
      // usable header.
      if (row < 0) return;
      if (row >= RowLimit) {
        stop = true;
        return;
      }
      if (row >= sheet.RowCount) sheet.SetRowCount(row + 1);
      // Heights are in twips at 15 to the pixel: 300 gives 20 and 310 rounds to 21.
      if (TExcelRow* made = sheet.GetRow(row))
        made->SetHeightPixels(static_cast<int>(std::lround(Record.Word(8) / 15.0)));
      return;
    }
    // Type 0 has already returned above, so the range covers types 1 to 11.
    if (Type <= brtFmlaError || Type == brtCellRString) {
      const int col = Held(Record.DWord(0), kExcelMaxCols);
      // A cell record before any row header has no row to go into.
      TExcelCell* cell = row < 0 || col < 0 ? nullptr : sheet.MakeCell(row, col);
      if (!cell) return;
      // Must come before the switch, because ShowNumber looks up the format through it.
      cell->XF = Record.Word(4);
      switch (Type) {
      case brtCellRk: ShowNumber(*cell, DecodeRK(Record.DWord(8))); break;
      case brtCellError:
      case brtFmlaError:
        cell->Kind = ckError;
        cell->Text = ExcelErrorText(Record.Byte(8));
        break;
      case brtCellBool:
      case brtFmlaBool:
        cell->Kind = ckBoolean;
        // A byte other than 0 or 1 still makes a boolean cell, but with empty text.
        cell->Text = Record.Byte(8) <= 1 ? ExcelBooleanText(Record.Byte(8) == 1) : String();
        break;
      case brtCellReal:
      case brtFmlaNum: ShowNumber(*cell, Record.Double(8)); break;
      case brtCellSt:
      case brtFmlaString: {
        std::size_t at = 8;
        cell->Text = ReadXLWideString(Record, at);
        break;
      }
      case brtCellIsst: {
        const std::uint32_t index = Record.DWord(8);
        // An index past the table leaves the cell's text untouched.
        if (index < SharedStrings.size()) cell->Text = SharedStrings[index].Text;
        break;
      }
      case brtCellRString: {
        // One byte stands before the text here, so it starts at 9 and not at 8 as in a plain
        // string. Only the text is read.
        std::size_t at = 9;
        cell->Text = ReadXLWideString(Record, at);
        break;
      }
      default: break;
      }
      // Counted in bytes, two per character, and for every cell, so a shared string used by many
      // cells is charged each time.
      FUnchargedText += cell->Text.size() * sizeof(char16_t);
      return;
    }
    switch (Type) {
    case brtColInfo: {
      TExcelColInfo info;
      // Clamped before the cast, so a huge value cannot become a negative column.
      info.First = static_cast<std::int32_t>(std::min<std::uint32_t>(Record.DWord(0), kExcelMaxCols));
      info.Last = static_cast<std::int32_t>(std::min<std::uint32_t>(Record.DWord(4), kExcelMaxCols));
      // The width is in 1/256 of a character, taken as 7 pixels each: 2560 gives 70.
      info.Width = static_cast<float>(Record.DWord(8)) / 256 * 7;
      info.Width = std::min(info.Width, 65535.0f);
      info.XF = static_cast<std::int32_t>(Record.DWord(12) & 0xFFFF);
      info.Hidden = Record.Word(16) & 1;
      sheet.ColInfos.push_back(info);
      break;
    }
    case brtWsDim: {
      // First and last row, then first and last column, each held to the highest valid index.
      const std::uint32_t limits[4] = {kExcelMaxRows - 1, kExcelMaxRows - 1, kExcelMaxCols - 1, kExcelMaxCols - 1};
      for (int i = 0; i < 4; ++i)
        sheet.Dimension[i] = static_cast<std::int32_t>(std::min(Record.DWord(4 * static_cast<std::size_t>(i)), limits[i]));
      // The last column is an index, so one is added for the count: 9 asks for 10 columns.
      sheet.EnsureCols(sheet.Dimension[3] + 1, kDefaultColWidth);
      break;
    }
    case brtMergeCell: {
      const TExcelCellRange range{Held(Record.DWord(0), kExcelMaxRows), Held(Record.DWord(4), kExcelMaxRows),
                                  Held(Record.DWord(8), kExcelMaxCols), Held(Record.DWord(12), kExcelMaxCols)};
      // A merge whose end lies beyond the limits is dropped. MergeRange also drops one whose first
      // cell does not exist yet, so it depends on the cells read before this record.
      if (range.Row2 >= 0 && range.Col2 >= 0) MergeRange(range);
      break;
    }
    case brtWsFmtInfo:
      sheet.DefaultRowHeight = static_cast<std::int32_t>(TwipsToPixels(Record.Word(6)));
      break;
    default: break;
    }
  });
  // No row header follows the last row, so its text is charged here. The exchange resets the
  // counter, so nothing is charged twice.
  qvx::ChargeWork(std::exchange(FUnchargedText, 0));
}

}  // namespace html
