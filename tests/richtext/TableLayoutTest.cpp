// Table layout for a document width, and tables written as RTF rows (read
// back through our RTF reader).
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>

#include "Common/xStreams.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVTable.h"
#include "TestDocument.h"
#include "support/RichTextTables.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

using namespace richtext;
using richtext::testing::AddTable;
using richtext::testing::Span;
using richtext::testing::TTestDocument;

namespace {

int Overhead(const TRVTableItemInfo& T)
{
  return 2 * (T.BorderWidth + T.BorderHSpacing) + (T.ColCount() - 1) * T.CellHSpacing +
         2 * T.ColCount() * T.CellBorderWidth;
}

std::string TableRTF(TTestDocument& Doc, TRVTableItemInfo& Table, int Level = 0)
{
  qvx::TMemoryStream stream;
  TRVRTFSavingData saving;
  saving.RTFTables = std::make_unique<TRVRTFTables>();
  Table.FillRTFTables(*saving.RTFTables, nullptr, Doc.Data);
  Table.SaveRTF(stream, Doc.Data, false, rvrtfdtMain, saving, Level, Doc.Data.GetItemNo(&Table));
  return std::string(stream.Data());
}

int Count(const std::string& Text, const std::string& Word)
{
  int n = 0;
  for (std::size_t at = Text.find(Word); at != std::string::npos; at = Text.find(Word, at + 1)) ++n;
  return n;
}

TEST(TableLayout, EmptyGridWithoutBordersIsOneByOne)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 0, 0);
  table->BorderHSpacing = table->BorderVSpacing = 0;
  table->OnDocWidthChange(600, &doc.Data);
  EXPECT_EQ(table->GetFormattingInfo().FWidth, 1);
  EXPECT_EQ(table->GetFormattingInfo().FHeight, 1);
}

TEST(TableLayout, AutomaticTableTakesDocumentWidthInEqualParts)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 3);
  table->OnDocWidthChange(600, &doc.Data);
  const TRVTableItemFormattingInfo& fmt = table->GetFormattingInfo();
  EXPECT_EQ(fmt.FWidth, 600);
  const int content = 600 - Overhead(*table) - 3 * 2 * table->CellHPadding;
  ASSERT_EQ(fmt.ColWidths.size(), 3u);
  EXPECT_EQ(fmt.ColWidths[0], content / 3);
  EXPECT_EQ(fmt.ColWidths[1], content / 3);
  EXPECT_EQ(fmt.ColWidths[2], content - 2 * (content / 3));
  // Empty cells without a best height make 10-pixel rows.
  EXPECT_EQ(fmt.RowHeights, std::vector<int>{10});
}

TEST(TableLayout, WritingLaysOutAnUnlaidTableFor600Pixels)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 2);
  doc.Data.AddNL(u"after", 0, 0);
  qvx::TMemoryStream out;
  TRVRTFSavingData saving;
  ASSERT_TRUE(SaveRTFToStream(doc.Data, out, 0, clNone, saving, rvrtfdtMain, true, false));
  EXPECT_EQ(table->GetFormattingInfo().FWidth, 600);
  // The rows end the table's paragraph: the next one opens without \par.
  const std::string rtf(out.Data());
  EXPECT_NE(rtf.find("\\row}\r\n\\plain"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\row}\r\n\\par "), std::string::npos);
}

TEST(TableLayout, PercentOfDocumentWidth)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 2);
  table->BestWidth = -50;
  table->OnDocWidthChange(600, &doc.Data);
  EXPECT_EQ(table->GetFormattingInfo().FWidth, 300);
}

TEST(TableLayout, LengthCellsMakeFixedModeAndItIsNotCached)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 2);
  for (int r = 0; r < 2; ++r) {
    table->Cells(r, 0)->BestWidth = 50;
    table->Cells(r, 1)->BestWidth = 80;
  }
  EXPECT_TRUE(table->HasFixedColumnWidths());
  table->OnDocWidthChange(600, &doc.Data);
  TRVTableItemFormattingInfo& fmt = table->GetFormattingInfo();
  EXPECT_EQ(fmt.ColWidths, (std::vector<int>{50, 80}));
  EXPECT_EQ(fmt.FWidth, Overhead(*table) + 130 + 4 * table->CellHPadding);
  fmt.ColWidths[0] = 7;  // fixed mode lays out again on every request
  table->OnDocWidthChange(600, &doc.Data);
  EXPECT_EQ(fmt.ColWidths[0], 50);
  // A word of 20 characters of 6 pixels needs more than the cell's 50.
  table->Cells(1, 0)->Clear();
  table->Cells(1, 0)->AddNL(String(20, u'x'), 0, 0);
  table->OnDocWidthChange(600, &doc.Data);
  EXPECT_EQ(fmt.ColWidths, (std::vector<int>{120, 80}));
  table->Cells(0, 1)->BestWidth = -10;
  EXPECT_FALSE(table->HasFixedColumnWidths());
}

TEST(TableLayout, SameWidthKeepsTheLayout)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 2);
  table->OnDocWidthChange(600, &doc.Data);
  TRVTableItemFormattingInfo& fmt = table->GetFormattingInfo();
  fmt.ColWidths[0] = 7;
  table->OnDocWidthChange(600, &doc.Data);
  EXPECT_EQ(fmt.ColWidths[0], 7);
  table->OnDocWidthChange(600, &doc.Data, rvdwcsNoCaching);
  EXPECT_NE(fmt.ColWidths[0], 7);
}

TEST(TableLayout, TallRowSpanningCellGrowsRowsWhereNoCellEnds)
{
  struct TCase {
    int SpanningCols;  // columns whose cell spans both rows
    int FirstRowGrowth;
  };
  const int need = 100 + 2 * 1, offered = 10 + 10 + 4 * 1 + 2;
  // One spanning column: row 1 ends a cell too, so both rows share by height;
  // two: no cell ends at row 1 and it takes the whole difference.
  for (const TCase& c : {TCase{1, (need - offered + 1) / 2}, TCase{2, 0}}) {
    TTestDocument doc;
    TRVTableItemInfo* table = AddTable(doc.Data, 2, 2);
    for (int col = 0; col < c.SpanningCols; ++col) Span(*table, 0, col, 2, 1);
    table->Cells(0, 0)->BestHeight = 100;
    table->OnDocWidthChange(600, &doc.Data);
    const TRVTableItemFormattingInfo& fmt = table->GetFormattingInfo();
    EXPECT_EQ(fmt.RowHeights[0], 10 + c.FirstRowGrowth) << c.SpanningCols;
    EXPECT_EQ(fmt.RowHeights[0] + fmt.RowHeights[1], 20 + need - offered) << c.SpanningCols;
    EXPECT_EQ(table->Cells(0, 0)->Height, fmt.RowHeights[0] + fmt.RowHeights[1] + 2 * 1 + 8 * 1 / 2)
      << c.SpanningCols;
  }
}

TEST(TableLayout, SpanningContentWidensColumnsByPaddedWidth)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 2);
  Span(*table, 0, 0, 1, 2);
  table->Cells(0, 0)->Clear();
  // 60 characters of 6 pixels (10 points at 96 pixels per inch, half an em each).
  table->Cells(0, 0)->AddNL(String(60, u'x'), 0, 0);
  table->Cells(1, 0)->BestWidth = 50;
  table->Cells(1, 1)->BestWidth = 10;
  ASSERT_TRUE(table->HasFixedColumnWidths());
  table->OnDocWidthChange(600, &doc.Data);
  // Padded 52 and 12 grow to 293 and 67, so that 360 + 2 fits with the joint.
  EXPECT_EQ(table->GetFormattingInfo().ColWidths, (std::vector<int>{291, 65}));
}

// Fixed advances, but a "W" three times as wide as any other character;
// counts the canvases and fonts made.
class TWideWCanvas : public qvx::testing::TFixedMetricsCanvas {
public:
  static inline int Canvases = 0, Fonts = 0;
  TWideWCanvas() { ++Canvases; }
  std::unique_ptr<html::THtFont> CreateFont(const String& family, float height, html::THtFontStyles style) const override
  {
    ++Fonts;
    return TFixedMetricsCanvas::CreateFont(family, height, style);
  }
  float MeasureString(StringView s, html::THtFont& font, const html::THtTextStyle& style, float scale, int firstChar,
                      int length) override
  {
    const float w = TFixedMetricsCanvas::MeasureString(s, font, style, scale, firstChar, length);
    const StringView run = s.substr(firstChar - 1, length);
    return w + 2 * w / static_cast<float>(length) * static_cast<float>(std::count(run.begin(), run.end(), u'W'));
  }
  static const html::THtCanvasClass& Class()
  {
    static const html::THtCanvasClass canvasClass([] { return std::make_unique<TWideWCanvas>(); });
    return canvasClass;
  }
};

TEST(TableLayout, ACanvasMeasureSizesColumnsByTheWordsAdvances)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 2);
  for (int c = 0; c < 2; ++c) table->Cells(0, c)->Clear();
  table->Cells(0, 0)->AddNL(u"iiii iiii", 0, 0);
  table->Cells(0, 1)->AddNL(u"WWWW", 0, 0);
  const auto minWidths = [&] {
    return std::vector<int>{table->Cells(0, 0)->GetMinWidth(), table->Cells(0, 1)->GetMinWidth()};
  };
  // Half an em a character: "iiii " (its blank counts) is wider than "WWWW".
  EXPECT_EQ(minWidths(), (std::vector<int>{30, 24}));
  SetTableCellMeasure(CanvasCellMeasure(TWideWCanvas::Class()));
  const int canvases = TWideWCanvas::Canvases, fonts = TWideWCanvas::Fonts;
  // 10 points at 96 pixels per inch: 13 pixels high, 6.5 pixels a character, 19.5 a "W".
  const std::vector<int> measured = minWidths();
  table->OnDocWidthChange(1, &doc.Data);
  const std::vector<int> columns = table->GetFormattingInfo().ColWidths;
  SetTableCellMeasure(nullptr);
  EXPECT_EQ(measured, (std::vector<int>{33, 78}));
  // Every walk over every cell shares one canvas and the style's one font, so words are shaped once.
  EXPECT_EQ(TWideWCanvas::Canvases - canvases, 1);
  EXPECT_EQ(TWideWCanvas::Fonts - fonts, 1);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_LT(columns[0], columns[1]);
}

TEST(TableLayout, HostileLengthsStayInRange)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 3);
  table->BestWidth = INT_MAX;
  table->CellHPadding = table->CellVPadding = INT_MAX / 2;
  table->Cells(0, 0)->BestHeight = INT_MAX;
  table->Cells(1, 1)->BestWidth = INT_MIN;
  table->OnDocWidthChange(INT_MAX, &doc.Data);
  const std::string rtf = [&] {
    qvx::TMemoryStream stream;
    TRVRTFSavingData saving;
    saving.RTFTables = std::make_unique<TRVRTFTables>();
    table->SaveRTF(stream, doc.Data, false, rvrtfdtMain, saving, 0, 0);
    return std::string(stream.Data());
  }();
  EXPECT_EQ(Count(rtf, "\\row"), 2);
  // Every parameter fits the 32-bit range of RTF.
  const std::regex number("-?[0-9]+");
  for (auto it = std::sregex_iterator(rtf.begin(), rtf.end(), number); it != std::sregex_iterator(); ++it) {
    const long long value = std::stoll(it->str());
    EXPECT_TRUE(value >= INT_MIN && value <= INT_MAX) << it->str();
  }
}

TEST(RTFTable, EmptyGridWritesNothing)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 0, 3);
  const TRVStates before = doc.Data.State;
  EXPECT_EQ(TableRTF(doc, *table), "");
  EXPECT_EQ(doc.Data.State, before);
}

TEST(RTFTable, VerticalMergeAndRowDefinitions)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 2);
  Span(*table, 0, 0, 2, 1);
  const std::string rtf = TableRTF(doc, *table);
  EXPECT_EQ(Count(rtf, "\\trowd"), 4);
  EXPECT_EQ(Count(rtf, "\\clvmgf"), 2);
  EXPECT_EQ(Count(rtf, "\\clvmrg"), 2);
  EXPECT_EQ(Count(rtf, "\\lastrow"), 2);
  EXPECT_NE(rtf.find("{\\cell}"), std::string::npos);
  EXPECT_TRUE(doc.Data.State & rvstRTFSkipPar);
}

TEST(RTFTable, NestedTableWritesItsDefinitionOnce)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 2);
  const std::string rtf = TableRTF(doc, *table, 1);
  EXPECT_EQ(Count(rtf, "\\trowd"), 1);
  EXPECT_EQ(Count(rtf, "{\\*\\nesttableprops"), 1);
  EXPECT_EQ(Count(rtf, "\\nestcell}"), 2);
  EXPECT_EQ(Count(rtf, "\\lastrow"), 0);
  EXPECT_EQ(rtf.rfind("{\\pard\\intbl\\itap2", 0), 0u);
}

TEST(RTFTable, PercentWidthColumnSpanAndFoldedOuterBorder)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 2);
  table->BestWidth = -50;
  Span(*table, 0, 0, 1, 2);
  table->BorderWidth = 2;
  table->CellBorderWidth = 1;
  table->CellHSpacing = 0;
  table->BorderVSpacing = 0;
  table->BorderHSpacing = 1;
  table->Hidden = true;
  table->Cells(1, 1)->Clear();
  table->Cells(1, 1)->AddNL(u"hidden text", 0, 0);
  const std::string rtf = TableRTF(doc, *table);
  EXPECT_NE(rtf.find("\\trwWidth2500\\trftsWidth2"), std::string::npos);
  EXPECT_EQ(Count(rtf, "\\trbrdr"), 0);
  EXPECT_EQ(Count(rtf, "\\cellx"), 2 * 1 + 2 * 2);  // one definition in row 0, two in row 1, each twice
  EXPECT_EQ(Count(rtf, "\\clvm"), 0);
  // 2 + 1 + 1 pixels at 96 per inch.
  EXPECT_NE(rtf.find("\\clbrdrl\\brdrinset\\brdrw60"), std::string::npos);
  EXPECT_EQ(Count(rtf, "{\\v\\pard\\intbl"), 2);
  EXPECT_LT(rtf.find("\\v "), rtf.find("hidden text"));
}

TEST(RTFTable, PageBreaksGoToRowsAfterTheFirstNonHeadingRow)
{
  struct TCase {
    int Headings;
    int Breaks;
  };
  // Rows 0, 1 and 2 all ask for a page break.
  for (const TCase& c : {TCase{0, 2}, TCase{1, 1}, TCase{2, 0}}) {
    TTestDocument doc;
    TRVTableItemInfo* table = AddTable(doc.Data, 3, 1);
    table->SetHeadingRowCount(c.Headings);
    for (int r = 0; r < 3; ++r) {
      table->Rows().Get(r)->PageBreakBefore = true;
      table->Cells(r, 0)->Clear();
      table->Cells(r, 0)->AddNL(u"x", 0, 0);
    }
    const std::string rtf = TableRTF(doc, *table);
    EXPECT_EQ(Count(rtf, "\\pagebb"), c.Breaks) << c.Headings;
    EXPECT_EQ(Count(rtf, "\\trhdr"), 2 * c.Headings) << c.Headings;
  }
}

TEST(RTFTable, RoundTripThroughTheReader)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 3, 3);
  Span(*table, 0, 0, 2, 1);
  Span(*table, 2, 1, 1, 2);
  table->BestWidth = -80;
  table->Cells(0, 1)->BestWidth = -30;
  table->Cells(1, 2)->BestWidth = 120;
  table->Cells(0, 2)->Color = 0x00FF00;
  table->CellBorderWidth = 1;
  table->CellBorderStyle = rvtbColor;
  table->SetColor(rvtcCellBorderColor, 0x0000FF);
  TRVTableCellData* holder = table->Cells(1, 1);
  holder->Clear();
  auto* inner = new TRVTableItemInfo(1, 2, holder);
  holder->AddItem(String(), inner);
  inner->Cells(0, 1)->BestWidth = -40;
  qvx::TMemoryStream out;
  TRVRTFSavingData saving;
  ASSERT_TRUE(SaveRTFToStream(doc.Data, out, 0, clNone, saving, rvrtfdtMain, true, false));

  TTestDocument back;
  TRVRTFReaderProperties reader{&back.Data};
  reader.SetTextStyleMode(rvrsUseSpecified);
  reader.SetParaStyleMode(rvrsUseSpecified);
  qvx::TMemoryStream in{std::string(out.Data())};
  ASSERT_TRUE(reader.ReadFromStream(in, &back.Data, false, rvlfRTF));
  TRVTableItemInfo* read = nullptr;
  for (int i = 0; i < back.Data.ItemCount(); ++i)
    if (back.Data.GetItem(i)->StyleNo == rvsTable) read = static_cast<TRVTableItemInfo*>(back.Data.GetItem(i));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(richtext::testing::Grid(*read), richtext::testing::Grid(*table));
  EXPECT_EQ(read->Cells(0, 0)->RowSpan, 2);
  EXPECT_EQ(read->Cells(2, 1)->ColSpan, 2);
  EXPECT_EQ(read->BestWidth, -80);
  EXPECT_EQ(read->Cells(0, 1)->BestWidth, -30);
  EXPECT_EQ(read->Cells(1, 2)->BestWidth, 120);
  EXPECT_EQ(read->Cells(0, 2)->Color, TColor{0x00FF00});
  EXPECT_EQ(read->CellBorderWidth, 1);
  EXPECT_EQ(read->CellBorderStyle, rvtbColor);
  EXPECT_EQ(read->GetColor(rvtcCellBorderColor), TColor{0x0000FF});
  const TRVTableCellData* readHolder = read->Cells(1, 1);
  const TRVTableItemInfo* readInner = nullptr;
  for (int i = 0; i < readHolder->ItemCount(); ++i)
    if (readHolder->GetItem(i)->StyleNo == rvsTable) readInner = static_cast<const TRVTableItemInfo*>(readHolder->GetItem(i));
  ASSERT_NE(readInner, nullptr) << out.Data();
  EXPECT_EQ(richtext::testing::Grid(*readInner), "11");
  EXPECT_EQ(readInner->Cells(0, 1)->BestWidth, -40);
}

// Laying out and writing grow with the cells: 10 columns, rows by the size.
TEST(TableLayout, LayoutAndWritingAreLinear)
{
  std::unique_ptr<TTestDocument> doc;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [&](int n) {
      doc = std::make_unique<TTestDocument>();
      TRVTableItemInfo* table = AddTable(doc->Data, n, 10);
      for (int r = 0; r + 1 < n; r += 3) Span(*table, r, 0, 2, 2);
      Span(*table, 0, 9, n, 1);  // a column of one cell as tall as the table
    },
    [&](int) {
      auto* table = static_cast<TRVTableItemInfo*>(doc->Data.GetItem(0));
      table->OnDocWidthChange(600, &doc->Data, rvdwcsNoCaching);
      TableRTF(*doc, *table);
    },
    250));
}

}  // namespace
