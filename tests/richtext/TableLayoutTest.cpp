// Table layout for a document width, and tables written as RTF rows (read
// back through our RTF reader).
#include <gtest/gtest.h>

#include <string>

#include "Common/xStreams.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVTable.h"
#include "TestDocument.h"
#include "TestTables.h"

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
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 2);
  Span(*table, 0, 0, 2, 1);
  table->Cells(0, 0)->BestHeight = 100;
  table->OnDocWidthChange(600, &doc.Data);
  const TRVTableItemFormattingInfo& fmt = table->GetFormattingInfo();
  // Both rows end cells (column 1), so the difference is shared by height.
  const int offered = 10 + 10 + 4 * table->CellVPadding + table->CellVSpacing + 2 * table->CellBorderWidth;
  const int need = 100 + 2 * table->CellVPadding;
  EXPECT_EQ(fmt.RowHeights[0] + fmt.RowHeights[1], 20 + need - offered);
  EXPECT_EQ(fmt.RowHeights[0], 10 + (need - offered + 1) / 2);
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
  const std::string rtf = TableRTF(doc, *table);
  EXPECT_NE(rtf.find("\\trwWidth2500\\trftsWidth2"), std::string::npos);
  EXPECT_EQ(Count(rtf, "\\trbrdr"), 0);
  EXPECT_EQ(Count(rtf, "\\cellx"), 2 * 1 + 2 * 2);  // one definition in row 0, two in row 1, each twice
  EXPECT_EQ(Count(rtf, "\\clvm"), 0);
  // 2 + 1 + 1 pixels at 96 per inch.
  EXPECT_NE(rtf.find("\\clbrdrl\\brdrinset\\brdrw60"), std::string::npos);
  EXPECT_EQ(Count(rtf, "{\\v\\pard\\intbl"), 2);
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
}

}  // namespace
