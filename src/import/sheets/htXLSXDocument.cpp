#include "import/sheets/htXLSXDocument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "Common/xSysUtils.h"
#include "Common/xWorkBudget.h"
#include "html/base/htNumUtils.h"
#include "html/base/htZipReader.h"
#include "html/xml/htSAXXMLParser.h"
#include "import/base/htOOConversions.h"
#include "import/sheets/htCellCondition.h"
#include "import/sheets/htExcelFormats.h"

namespace html {

namespace {

bool IsTrue(StringView Value)
{
  return Value == u"1" || Value == u"true";
}

bool AllDigits(StringView Text)
{
  return std::all_of(Text.begin(), Text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

int RoundEven(double x)
{
  return static_cast<int>(std::nearbyint(x));
}

// Points from the file in pixels (or twips with Scale 15), held to a row's reach.
int PointsTo(StringView Points, double Scale)
{
  const double v = FastStrToFloat(Points) * Scale * 96 / 72;
  return RoundEven(std::clamp(v, 0.0, 65535.0));
}

// Reads events up to the end of the element whose start the reader is on.
template <class THandler>
void ForEachInside(THtSAXXMLParser& Reader, THandler&& Handler)
{
  const int level = Reader.Level;
  while (Reader.Level >= level && Reader.Next()) {
    if (Reader.Level < level) break;
    Handler();
  }
}

// The text of the element whose start the reader is on.
String ElementText(THtSAXXMLParser& Reader)
{
  String text;
  ForEachInside(Reader, [&] {
    if (Reader.EventType() == seText) text += Reader.Text();
  });
  return text;
}

// The comparison a "cellIs" operator names.
StringView OperatorText(StringView Operator)
{
  static constexpr std::array<std::pair<StringView, StringView>, 6> kOperators{{{u"equal", u"="},
                                                                                {u"greaterThan", u">"},
                                                                                {u"lessThan", u"<"},
                                                                                {u"greaterThanOrEqual", u">="},
                                                                                {u"lessThanOrEqual", u"<="},
                                                                                {u"notEqual", u"<>"}}};
  for (const auto& [name, text] : kOperators)
    if (name == Operator) return text;
  // between and notBetween compare with their first bound.
  return u"=";
}

}  // namespace

bool ParseCellRef(StringView Text, int& Row, int& Col)
{
  Row = Col = -1;
  std::size_t letters = 0;
  int col = 0;
  while (letters < Text.size() && Text[letters] >= u'A' && Text[letters] <= u'Z') {
    // Three letters reach XFD, the last column; more cannot name one.
    if (letters == 3) return false;
    col = col * 26 + (Text[letters] - u'A' + 1);
    ++letters;
  }
  int row = 0;
  if (letters == 0 || !qvx::TryStrToInt(Text.substr(letters), row)) return false;
  Row = row - 1;
  Col = col - 1;
  return true;
}

std::vector<TExcelCellRange> ParseRanges(StringView Text)
{
  std::vector<TExcelCellRange> ranges;
  std::size_t at = 0;
  while (at < Text.size()) {
    std::size_t end = Text.find(u' ', at);
    if (end == StringView::npos) end = Text.size();
    const StringView token = Text.substr(at, end - at);
    at = end + 1;
    if (token.empty()) continue;
    const std::size_t colon = token.find(u':');
    TExcelCellRange range;
    const bool first = ParseCellRef(token.substr(0, colon), range.Row1, range.Col1);
    bool second = true;
    if (colon == StringView::npos) {
      range.Row2 = range.Row1;
      range.Col2 = range.Col1;
    } else {
      second = ParseCellRef(token.substr(colon + 1), range.Row2, range.Col2);
    }
    if (first && second) ranges.push_back(range);
  }
  return ranges;
}

TXLSXDocument::TXLSXDocument() : FLimits(std::make_shared<TExcelLimits>()) {}

bool TXLSXDocument::OpenContainer()
{
  TOODocument::OpenContainer();
  if (!TextOnly) {
    Theme = ParsePart(u"xl/theme/theme1.xml");
    ThemeRelations = ParsePart<TOORelations>(u"xl/theme/_rels/theme1.xml.rels");
    ThemeRelations->BasePath = u"xl/theme/";
  }
  IsBinary = Package->HasEntry(u"xl/workbook.bin");
  if (IsBinary) {
    MainPart = ReadXLSBPart(u"xl/workbook.bin", [this](const RawByteString& Bytes) { return ReadXLSBWorkbook(Bytes); });
    Styles = ReadXLSBPart(u"xl/styles.bin", [this](const RawByteString& Bytes) { return ReadXLSBStyles(Bytes); });
    Relations = ParsePart<TOORelations>(u"xl/_rels/workbook.bin.rels");
    ReadXLSBSharedStrings();
  } else {
    MainPart = ParsePart(u"xl/workbook.xml");
    Styles = ParsePart(u"xl/styles.xml");
    Relations = ParsePart<TOORelations>(u"xl/_rels/workbook.xml.rels");
    ReadSharedStrings();
  }
  Relations->BasePath = u"xl/";
  FNumberFormats.Rules.GeneralDecimals = IsBinary ? 6 : 5;
  if (const THtXMLNode* properties = MainPart->NodebyNameNS(u"workbookPr"))
    FNumberFormats.Rules.Date1904 = IsTrue(properties->GetAttribute(u"date1904"));
  const THtXMLNode* sheets = MainPart->NodebyNameNS(u"sheets");
  if (!sheets) throw EHtOfficeException(u"Sheets node not not found in XLSX");
  ReadStyles();
  // The rows read may use half of what is left; the rest is kept to write them.
  FWriteReserve = qvx::TWorkReserve{};
  for (int i = 0; i < sheets->GetCount() && !FCut; ++i) {
    const THtXMLNode* entry = sheets->GetNode(i);
    if (!entry->IsElement()) continue;
    const String id = entry->GetAttribute(u"r:id");
    const String part = Relations->GetFileName(id);
    if (part.empty()) throw EHtOfficeException(u"Relation for sheet " + id + u" not found");
    Sheets.push_back(std::make_unique<TExcelSheet>(this, FLimits));
    CurrentSheet = Sheets.back().get();
    CurrentSheet->Name = entry->GetAttribute(u"name");
    CurrentSheet->Index = static_cast<int>(Sheets.size()) - 1;
    // A part listed twice is read once: reading it again would repeat work
    // that the file's size does not pay for.
    if (FReadParts.insert(part).second) ReadSheetPart(part);
    CurrentSheet->ApplyColInfos();
    for (TExcelCol& col : CurrentSheet->Cols)
      if (col.Width == 0) col.Width = kDefaultColWidth;
  }
  return true;
}

void TXLSXDocument::ReadSharedStrings()
{
  if (!Package->HasEntry(u"xl/sharedStrings.xml")) return;
  // The table grows with the items read; "uniqueCount" is not trusted to size it.
  ReadXMLPart(u"xl/sharedStrings.xml", [this](THtSAXXMLParser& Reader) {
    while (Reader.Next()) {
      if (Reader.EventType() != seTagStart || Reader.Level != 2 || Reader.TagNS() != u"si") continue;
      TSharedString item;
      item.Text = XLSXRichTextToHTML(*this, Reader, item.IsHTML);
      // Every string is kept for the cells that name it: all are needed, so
      // running out here leaves nothing to show.
      qvx::ChargeWork(kUnitsPerSharedString + item.Text.size() * sizeof(char16_t));
      SharedStrings.push_back(std::move(item));
    }
  });
}

void TXLSXDocument::ReadSheetPart(StringView Path)
{
  if (!Package->HasEntry(Path)) return;
  try {
    if (IsBinary) {
      ReadXLSBSheet(PartStream(Path)->Data());
      return;
    }
    FSheetPath = Path;
    ReadXMLPart(Path, [this](THtSAXXMLParser& Reader) { ReadSheetEvents(Reader); });
  } catch (const qvx::EWorkBudgetExceeded&) {
    // The rows read so far are the first part; without any there is nothing to show.
    StopReading();
  }
}

bool TXLSXDocument::KeptCells() const
{
  return FLimits->CellsLeft < kExcelMaxCells;
}

void TXLSXDocument::StopReading()
{
  if (!KeptCells()) throw qvx::EWorkBudgetExceeded(u"the file is too large");
  FCut = true;
  qvx::MarkWorkShortened();
}

void TXLSXDocument::ReadSheetEvents(THtSAXXMLParser& Reader)
{
  while (Reader.Next()) {
    if (Reader.EventType() != seTagStart) continue;
    const String& name = Reader.TagNS();
    if (name == u"sheetView") {
      Reader.SkipLevel();
    } else if (name == u"sheetFormatPr") {
      CurrentSheet->DefaultRowHeight = PointsTo(Reader.GetAttr(u"defaultRowHeight"), 1);
    } else if (name == u"cols") {
      ReadColumns(Reader);
    } else if (name == u"sheetData") {
      ReadRows(Reader);
      if (FCut) return;
    } else if (name == u"mergeCells") {
      if (TextOnly)
        Reader.SkipLevel();
      else
        ReadMergeCells(Reader);
    } else if (name == u"conditionalFormatting") {
      if (TextOnly)
        Reader.SkipLevel();
      else
        ReadConditionalFormatting(Reader);
    } else if (name == u"dimension") {
      ReadDimension(Reader.GetAttr(u"ref"));
    } else if (name == u"drawing") {
      if (!TextOnly && DrawingsEnabled && Images) ReadSheetDrawing(Reader.GetAttr(u"r:id"));
    }
  }
}

void TXLSXDocument::ReadDimension(StringView Ref)
{
  const std::size_t colon = Ref.find(u':');
  int row = 0, col = 0;
  if (!ParseCellRef(colon == StringView::npos ? Ref : Ref.substr(colon + 1), row, col)) return;
  // New columns get their width once the sheet is read.
  CurrentSheet->EnsureCols(col + 1, 0);
  if (row >= CurrentSheet->RowCount) CurrentSheet->SetRowCount(std::min(RowLimit, row + 1));
}

void TXLSXDocument::ReadColumns(THtSAXXMLParser& Reader)
{
  ForEachInside(Reader, [&] {
    if (Reader.EventType() != seTagStart) return;
    TExcelColInfo info;
    info.First = qvx::StrToIntDef(Reader.GetAttr(u"min"), 0) - 1;
    info.Last = qvx::StrToIntDef(Reader.GetAttr(u"max"), 0) - 1;
    const double width = FastStrToFloat(Reader.GetAttr(u"width")) * 7;
    info.Width = static_cast<float>(std::clamp(width, 0.0, 65535.0));
    info.Hidden = IsTrue(Reader.GetAttr(u"hidden"));
    info.XF = qvx::StrToIntDef(Reader.GetAttr(u"style"), 0);
    CurrentSheet->ColInfos.push_back(info);
  });
}

void TXLSXDocument::ReadRows(THtSAXXMLParser& Reader)
{
  TExcelSheet& sheet = *CurrentSheet;
  int highest = -1, previous = -1;
  const int level = Reader.Level;
  while (Reader.Next() && Reader.Level >= level) {
    if (Reader.EventType() != seTagStart || Reader.TagNS() != u"row") continue;
    // The rows read stop where what is left would no longer write them, or
    // once the workbook's cells are spent: the rest of the part is not read.
    if (!FWriteReserve.Fits() || FCellsSpent) {
      StopReading();
      break;
    }
    qvx::ChargeWork(kUnitsPerRow);
    const std::int64_t cellsBefore = FLimits->CellsLeft;
    // A row without "r" is the one after the previous row.
    int r = 0;
    const int row = qvx::TryStrToInt(Reader.GetAttr(u"r"), r) ? r - 1 : previous + 1;
    previous = row;
    if (IsTrue(Reader.GetAttr(u"hidden")) || row < 0 || row >= kExcelMaxRows) {
      Reader.SkipLevel();
      continue;
    }
    highest = std::max(highest, row);
    if (row >= sheet.RowCount) sheet.SetRowCount(row + 1);
    if (IsTrue(Reader.GetAttr(u"customHeight")))
      if (TExcelRow* made = sheet.GetRow(row)) made->Height = static_cast<std::uint16_t>(PointsTo(Reader.GetAttr(u"ht"), 15));
    int col = -1;
    ForEachInside(Reader, [&] {
      if (Reader.EventType() != seTagStart || Reader.TagNS() != u"c") return;
      // A cell without a usable "r" is the one after the previous cell of its row.
      int cellRow = 0, cellCol = 0;
      if (!ParseCellRef(Reader.GetAttr(u"r"), cellRow, cellCol)) {
        cellRow = row;
        cellCol = col + 1;
      }
      col = cellCol;
      ReadCell(Reader, cellRow, cellCol);
    });
    // The row's cells (and rows) made, and their text, charged once a row.
    qvx::ChargeWork(static_cast<std::uint64_t>(cellsBefore - FLimits->CellsLeft) * sizeof(TExcelCell) +
                    std::exchange(FUnchargedText, 0));
    if (highest > RowLimit) {
      while (Reader.Level >= level && Reader.Next()) {
      }
      break;
    }
  }
  sheet.Rows.resize(static_cast<std::size_t>(highest + 1));
  sheet.RowCount = std::max(highest + 1, 1);
}

void TXLSXDocument::ReadCell(THtSAXXMLParser& Reader, int Row, int Col)
{
  TExcelCell* cell = GetCell(Row, Col);
  if (!cell) {
    // Inside the format's limits only the workbook's cells can have run out.
    if (Row >= 0 && Row < kExcelMaxRows && Col >= 0 && Col < kExcelMaxCols) FCellsSpent = true;
    Reader.SkipLevel();
    return;
  }
  int numFmt = 0;
  if (!TextOnly) {
    const String style = Reader.GetAttr(u"s");
    int xf = 0;
    cell->XF = style.empty() || !qvx::TryStrToInt(style, xf) || xf < 0 || xf >= kNoXF ? 0 : static_cast<std::uint16_t>(xf);
    numFmt = NumberFormatOf(cell->XF);
  }
  const String type = Reader.GetAttr(u"t");
  cell->Kind = type.empty()         ? ckOther
               : type[0] == u'b'    ? ckBoolean
               : type[0] == u'e'    ? ckError
               : type[0] == u'n'    ? ckNumber
               : type == u"s"       ? ckString
                                    : ckOther;
  String text;
  bool isHTML = false;
  ForEachInside(Reader, [&] {
    if (Reader.EventType() != seTagStart) return;
    if (Reader.TagNS() == u"v") {
      text = ElementText(Reader);
      if (cell->Kind != ckString) return;
      int index = 0;
      const bool known = qvx::TryStrToInt(text, index) && index >= 0 &&
                         static_cast<std::size_t>(index) < SharedStrings.size();
      text = known ? SharedStrings[static_cast<std::size_t>(index)].Text : String();
      isHTML = known && SharedStrings[static_cast<std::size_t>(index)].IsHTML;
    } else if (Reader.TagNS() == u"is") {
      text = XLSXRichTextToHTML(*this, Reader, isHTML);
    }
  });
  cell->IsHTML = isHTML;
  if (cell->Kind == ckBoolean) {
    text = text.empty() ? text : ExcelBooleanText(text != u"0" && text != u"false");
  } else if (!text.empty()) {
    const String value = text;
    if (numFmt == 0 || isHTML) {
      if (AllDigits(text)) {
        cell->Kind = ckNumber;
      } else if (const auto number = ParseExcelNumber(text)) {
        text = FNumberFormats.GeneralText(*number);
        cell->Kind = ckNumber;
      }
    } else if (const auto number = ExcelCellNumber(text)) {
      text = FNumberFormats.Show(*number, numFmt, text);
      cell->Kind = FNumberFormats.Kind(numFmt);
    }
    if (cell->Kind == ckNumber) cell->Value = ParseExcelNumber(value).value_or(0);
  }
  FUnchargedText += text.size() * sizeof(char16_t);
  cell->Text = std::move(text);
}

void TXLSXDocument::ReadMergeCells(THtSAXXMLParser& Reader)
{
  ForEachInside(Reader, [&] {
    if (Reader.EventType() != seTagStart || Reader.TagNS() != u"mergeCell") return;
    const String ref = Reader.GetAttr(u"ref");
    const std::size_t colon = ref.find(u':');
    TExcelCellRange range;
    if (colon == String::npos || !ParseCellRef(StringView(ref).substr(0, colon), range.Row1, range.Col1) ||
        !ParseCellRef(StringView(ref).substr(colon + 1), range.Row2, range.Col2))
      return;
    MergeRange(range);
  });
}

String TXLSXDocument::GetHTML()
{
  return SheetsHTML(Sheets);
}

String TXLSXDocument::GetText(const THtTextCallback& onText)
{
  return SheetsText(Sheets, onText);
}

TOfficeObject& TXLSXDocument::GetPart(int Index)
{
  if (Index < 0 || Index >= GetPartCount()) throw EHtOfficeException(u"Sheet index out of range");
  return *Sheets[static_cast<std::size_t>(Index)];
}

String TXLSXDocument::FormatNumber(StringView Text, int Id) const
{
  const auto number = ExcelCellNumber(Text);
  return number ? FNumberFormats.Show(*number, Id, Text) : String(Text);
}

// Cell-value conditional formats ("cfRule" of type "cellIs"): each rule is a
// comparison of the cell's value with its first formula, and the cells where
// it holds take the rule's differential format as their inline style. Rules
// take effect in document order; the later one wins.
void TXLSXDocument::ReadConditionalFormatting(THtSAXXMLParser& Reader)
{
  const std::vector<TExcelCellRange> ranges = ParseRanges(Reader.GetAttr(u"sqref"));
  const auto applyRule = [&](const TCellCondition& Condition, int Dxf) {
    for (TExcelCellRange range : ranges) {
      // Ranges are clipped to the cells in use, and all of them together
      // visit a bounded number of cells.
      if (!ClipToSheet(range, true)) continue;
      if (!TakeRangeVisits(static_cast<std::int64_t>(range.Row2 - range.Row1 + 1) * (range.Col2 - range.Col1 + 1)))
        return;
      for (int row = range.Row1; row <= range.Row2; ++row)
        for (int col = range.Col1; col <= range.Col2; ++col) {
          const TExcelCell* cell = GetCell(row, col);
          if (!cell) continue;
          if (cell->Kind == ckNumber ? Condition.Matches(cell->Value) : Condition.Matches(StringView(cell->Text)))
            ApplyDxf(row, col, Dxf);
        }
    }
  };
  const int level = Reader.Level;
  String expression;
  int dxf = 0;
  // A rule's comparison takes the text of the element right after its start
  // when that is a "formula"; without one the bare operator never compiles.
  bool awaitingFormula = false;
  while (Reader.Next() && Reader.Level >= level) {
    if (Reader.EventType() != seTagStart) continue;
    if (std::exchange(awaitingFormula, false) && Reader.TagNS() == u"formula") {
      const int formulaLevel = Reader.Level;
      while (Reader.Next() && Reader.Level >= formulaLevel)
        if (Reader.EventType() == seText) expression += Reader.Text();
      if (const auto condition = TCellCondition::Compile(expression)) applyRule(*condition, dxf);
      continue;
    }
    if (Reader.TagNS() != u"cfRule" || Reader.GetAttr(u"type") != u"cellIs") continue;
    expression = u"value" + String(OperatorText(Reader.GetAttr(u"operator")));
    dxf = qvx::StrToIntDef(Reader.GetAttr(u"dxfId"), 0);
    awaitingFormula = true;
  }
}

}  // namespace html
