// Tables read from RTF rows: one column grid for all rows, merged cells,
// last rows, hidden rows, bookmarks, unfinished rows, padding, nesting, and
// hostile boundaries and nesting depths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "import/base/htRTFShared.h"
#include "support/RichTextTables.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRtfBody.h"
#include "richtext/RVStyle.h"

using namespace richtext;
using richtext::testing::Grid;
using richtext::testing::Sound;
using richtext::testing::TTestDocument;

namespace {

struct TFixture {
  TTestDocument doc;
  TRVRTFReaderProperties builder{&doc.Data};
  TFixture()
  {
    builder.SetTextStyleMode(rvrsUseSpecified);
    builder.SetParaStyleMode(rvrsUseSpecified);
  }
  bool Read(const std::string& Body)
  {
    qvx::TMemoryStream stream{"{\\rtf1 " + Body + "}"};
    return builder.ReadFromStream(stream, &doc.Data, false, rvlfRTF);
  }
  std::vector<TRVTableItemInfo*> Tables()
  {
    std::vector<TRVTableItemInfo*> out;
    for (int i = 0; i < doc.Data.ItemCount(); ++i)
      if (doc.Data.GetItem(i)->StyleNo == rvsTable) out.push_back(static_cast<TRVTableItemInfo*>(doc.Data.GetItem(i)));
    return out;
  }
  TRVTableItemInfo& Table()
  {
    const auto tables = Tables();
    if (tables.size() != 1) throw std::runtime_error("expected one table, found " + std::to_string(tables.size()));
    return *tables.front();
  }
  // The texts of the document's items other than tables, joined by "|".
  std::string Paragraphs()
  {
    std::string out;
    for (int i = 0; i < doc.Data.ItemCount(); ++i)
      if (doc.Data.GetItem(i)->StyleNo >= 0) out += qvx::StringToUtf8(doc.Data.GetItem(i)->ItemText) + "|";
    return out;
  }
};

std::string Text(const TRVTableCellData* Cell)
{
  std::string out;
  for (int i = 0; Cell && i < Cell->ItemCount(); ++i) out += qvx::StringToUtf8(Cell->GetItem(i)->ItemText);
  return out;
}

// A row of cells with the given right boundaries and texts.
std::string Row(const std::string& Props, const std::vector<std::string>& Cells)
{
  std::string out = "\\trowd" + Props;
  std::string texts = "\\pard\\intbl ";
  for (const std::string& c : Cells) texts += c + "\\cell ";
  return out + texts + "\\row ";
}

}  // namespace

TEST(RTFTables, FindColumnBoundaryJoinsBoundariesOneTwipApart)
{
  const std::vector<std::int64_t> b{0, 1000, 2000};
  struct {
    std::int64_t X;
    int Index;
  } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {999, 1}, {1000, 1}, {1001, 1}, {1002, 2}, {1500, 2}, {2001, 2}, {2002, 3}};
  for (const auto& c : cases) EXPECT_EQ(FindColumnBoundary(b, c.X), c.Index) << c.X;
  // An entry 1 twip away yields to the next one when that one is exact.
  EXPECT_EQ(FindColumnBoundary({0, 999, 1000}, 1000), 2);
  EXPECT_EQ(FindColumnBoundary({}, 7), 0);
}

TEST(RTFTables, RowsWithTheSameBoundariesGiveAPlainGrid)
{
  TFixture f;
  ASSERT_TRUE(f.Read(Row("\\cellx1440\\cellx2880", {"a", "b"}) + Row("\\cellx1440\\cellx2880", {"c", "d"}) +
                     "\\pard after\\par"));
  TRVTableItemInfo& t = f.Table();
  EXPECT_EQ(Grid(t), "11/11");
  EXPECT_EQ(Text(t.Cells(0, 0)) + Text(t.Cells(0, 1)) + Text(t.Cells(1, 0)) + Text(t.Cells(1, 1)), "abcd");
  // 1,440 twips are 96 pixels; no padding, border or spacing takes any of them.
  EXPECT_EQ(t.Cells(1, 1)->BestWidth, 96);
  EXPECT_EQ(f.Paragraphs(), "after|");
}

TEST(RTFTables, ANewBoundaryInALaterRowSplitsTheColumnUnderTheEarlierCell)
{
  TFixture f;
  ASSERT_TRUE(f.Read(Row("\\clbrdrl\\brdrs\\brdrw15\\cellx2000\\cellx4000", {"a", "b"}) +
                     Row("\\cellx1000\\cellx2000\\cellx4000", {"c", "d", "e"})));
  TRVTableItemInfo& t = f.Table();
  ASSERT_TRUE(Sound(t));
  EXPECT_EQ(Grid(t), "1.1/111");
  EXPECT_EQ(t.Cells(0, 0)->ColSpan, 2);
  EXPECT_EQ(Text(t.Cells(0, 0)), "a");
  EXPECT_EQ(Text(t.Cells(1, 1)), "d");
  // The widened cell keeps its width (that of the other 2,000-twip edge cell) and its border.
  EXPECT_EQ(t.Cells(0, 0)->BestWidth, t.Cells(1, 2)->BestWidth);
  EXPECT_GT(t.Cells(0, 0)->BestWidth, t.Cells(1, 1)->BestWidth);
  EXPECT_TRUE(t.Cells(0, 0)->VisibleBorders.Left);
  EXPECT_FALSE(t.Cells(0, 0)->VisibleBorders.Top);
}

// A cell widened over a new boundary holds just its own paragraphs: the
// new column's empty paragraph gives way to them.
TEST(RTFTables, ACellWidenedOverANewBoundaryHoldsOnlyItsOwnText)
{
  struct {
    std::string Rows;
    const char* Grid;
    int Col;  // the widened cell of the first row
    const char* Text;
  } cases[] = {
      // A boundary inside the middle cell, as in a table whose rows differ.
      {Row("\\cellx2000\\cellx4000\\cellx6000", {"D11", "D12", "D13"}) +
           Row("\\cellx3000\\cellx6000", {"D21", "D22"}),
       "11.1/1.1.", 1, "D12"},
      // Inside the first cell, and a later row starting inside it.
      {Row("\\cellx2000\\cellx4000", {"a", "b"}) + Row("\\cellx1000\\cellx2000\\cellx4000", {"c", "d", "e"}),
       "1.1/111", 0, "a"},
      {Row("\\cellx2000\\cellx4000", {"a", "b"}) + Row("\\trleft1000\\cellx4000", {"c"}), "1.1/11.", 0, "a"},
  };
  for (const auto& c : cases) {
    TFixture f;
    ASSERT_TRUE(f.Read(c.Rows)) << c.Rows;
    TRVTableItemInfo& t = f.Table();
    ASSERT_TRUE(Sound(t)) << c.Rows;
    EXPECT_EQ(Grid(t), c.Grid) << c.Rows;
    const TRVTableCellData* cell = t.Cells(0, c.Col);
    ASSERT_NE(cell, nullptr) << c.Rows;
    EXPECT_EQ(cell->ColSpan, 2) << c.Rows;
    EXPECT_EQ(cell->ItemCount(), 1) << c.Rows;
    EXPECT_EQ(Text(cell), c.Text) << c.Rows;
  }
  // A message body shows the text first in the widened cell.
  const std::string page = qvx::StringToUtf8(RtfBodyToHtml(
      "{\\rtf1\\trowd\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl D11\\cell D12\\cell D13\\cell\\row"
      "\\trowd\\cellx3000\\cellx6000\\pard\\intbl D21\\cell D22\\cell\\row}"));
  const std::size_t d12 = page.find("D12");
  ASSERT_NE(d12, std::string::npos) << page;
  const std::size_t td = page.rfind("<td", d12);
  EXPECT_EQ(page.substr(td, 12), "<td colspan=") << page;
  EXPECT_EQ(page.find("<p", td), page.rfind("<p", d12)) << page;
  EXPECT_EQ(page.find("<br"), std::string::npos) << page;
}

TEST(RTFTables, BoundariesOneTwipApartAreOneTwoTwipsApartTwo)
{
  struct {
    const char* Second;
    const char* Grid;
  } cases[] = {{"\\cellx1001\\cellx2000", "11/11"}, {"\\cellx999\\cellx2000", "11/11"},
               {"\\cellx1002\\cellx2000", "11./1.1"}};
  for (const auto& c : cases) {
    TFixture f;
    ASSERT_TRUE(f.Read(Row("\\cellx1000\\cellx2000", {"a", "b"}) + Row(c.Second, {"c", "d"})));
    EXPECT_EQ(Grid(f.Table()), c.Grid) << c.Second;
    EXPECT_TRUE(Sound(f.Table()));
  }
}

TEST(RTFTables, AVerticallyMergedCellExtendsTheCellAboveAndItsHeight)
{
  TFixture f;
  ASSERT_TRUE(f.Read(Row("\\trrh600\\clvmgf\\cellx1000\\cellx2000", {"a", "b"}) +
                     Row("\\trrh300\\clvmrg\\cellx1000\\cellx2000", {"", "d"})));
  TRVTableItemInfo& t = f.Table();
  EXPECT_EQ(Grid(t), "11/.1");
  EXPECT_EQ(t.Cells(0, 0)->RowSpan, 2);
  EXPECT_EQ(Text(t.Cells(0, 0)), "a");
  // 600 and 300 twips: 40 and 20 pixels.
  EXPECT_EQ(t.Cells(0, 0)->BestHeight, 60);
  EXPECT_EQ(t.Cells(0, 1)->BestHeight, 40);
}

TEST(RTFTables, HorizontallyMergedCellsBecomeOneCell)
{
  TFixture f;
  ASSERT_TRUE(f.Read(Row("\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000", {"a", "", "c"}) +
                     Row("\\cellx1000\\cellx2000\\cellx3000", {"d", "e", "f"})));
  TRVTableItemInfo& t = f.Table();
  EXPECT_EQ(Grid(t), "1.1/111");
  EXPECT_EQ(Text(t.Cells(0, 0)) + Text(t.Cells(0, 2)), "ac");
  // A merged cell is as wide as the cells it joins, in later rows too.
  EXPECT_EQ(t.Cells(0, 0)->BestWidth, 133);
  TFixture later;
  ASSERT_TRUE(later.Read(Row("\\cellx1000\\cellx2000\\cellx3000", {"d", "e", "f"}) +
                         Row("\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000", {"a", "", "c"})));
  EXPECT_EQ(Grid(later.Table()), "111/1.1");
  EXPECT_EQ(later.Table().Cells(1, 0)->BestWidth, 133);
}

TEST(RTFTables, AMessageBodyShowsMergedCellsAsSpans)
{
  const std::string page = qvx::StringToUtf8(RtfBodyToHtml(
      "{\\rtf1 " + Row("\\clvmgf\\cellx1000\\clmgf\\cellx2000\\clmrg\\cellx3000", {"one", "two", ""}) +
      Row("\\clvmrg\\cellx1000\\cellx2000\\cellx3000", {"", "three", "four"}) + "\\pard after\\par}"));
  EXPECT_NE(page.find("<table"), std::string::npos);
  EXPECT_NE(page.find("<td rowspan=2 "), std::string::npos) << page;
  // The merged cell is as wide as the two it joins: 2,000 twips.
  EXPECT_NE(page.find("<td colspan=2 style=\"vertical-align: top; width: 133px;\""), std::string::npos) << page;
  const std::size_t one = page.find("one"), two = page.find("two"), three = page.find("three"), four = page.find("four");
  ASSERT_NE(four, std::string::npos);
  EXPECT_TRUE(one < two && two < three && three < four);
  EXPECT_GT(page.find("after"), four);
}

TEST(RTFTables, ALastRowEndsItsTable)
{
  TFixture f;
  ASSERT_TRUE(f.Read(Row("\\lastrow\\cellx1000", {"a"}) + Row("\\cellx1000", {"b"}) + Row("\\cellx1000", {"c"})));
  const auto tables = f.Tables();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(Grid(*tables[0]) + " " + Grid(*tables[1]), "1 1/1");
  EXPECT_EQ(Text(tables[0]->Cells(0, 0)) + Text(tables[1]->Cells(0, 0)) + Text(tables[1]->Cells(1, 0)), "abc");
}

TEST(RTFTables, ATableWhoseRowEndsAreHiddenIsHidden)
{
  for (bool hidden : {false, true}) {
    TFixture f;
    const std::string v = hidden ? "\\v" : "";
    ASSERT_TRUE(f.Read("\\trowd\\cellx1000\\pard\\intbl a\\cell{" + v + "\\row}\\pard b\\par"));
    int value = 0;
    EXPECT_TRUE(f.Table().GetExtraIntProperty(rvepHidden, value));
    EXPECT_EQ(value != 0, hidden);
  }
}

TEST(RTFTables, ABookmarkBeforeATableMarksTheTable)
{
  TFixture f;
  ASSERT_TRUE(f.Read("{\\*\\bkmkstart top}" + Row("\\cellx1000", {"a"}) + "\\pard b\\par"));
  TRVTableItemInfo& t = f.Table();
  ASSERT_NE(t.Checkpoint, nullptr);
  EXPECT_EQ(qvx::StringToUtf8(t.Checkpoint->Name), "top");
  EXPECT_EQ(t.Cells(0, 0)->GetItem(0)->Checkpoint, nullptr);
}

TEST(RTFTables, AForcedEndBeforeAnyRowEndKeepsTheTextAsParagraphs)
{
  TFixture f;
  ASSERT_TRUE(f.Read("\\pard x\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell"));
  EXPECT_TRUE(f.Tables().empty());
  EXPECT_EQ(f.Paragraphs(), "x|a|b|");
}

TEST(RTFTables, PaddingAveragesOfTheRows)
{
  const std::string rows = Row("\\trpaddl300\\trpaddfl3\\trpaddt150\\trpaddft3\\cellx1000", {"a"}) +
                           Row("\\trpaddl300\\trpaddfl3\\trpaddt150\\trpaddft3\\cellx1000", {"b"});
  TFixture separate;
  ASSERT_TRUE(separate.Read(rows));
  // Left 300 and right 0 twips: 150 (10 pixels); top 150 and bottom 0: 75 (5 pixels).
  EXPECT_EQ(separate.Table().CellHPadding, 10);
  EXPECT_EQ(separate.Table().CellVPadding, 5);
  TFixture single;
  single.builder.SetFlag(TRVRTFReaderProperties::UseSingleCellPadding, true);
  ASSERT_TRUE(single.Read(rows));
  // (300 + 150) / 4 twips: 113, 8 pixels.
  EXPECT_EQ(single.Table().CellHPadding, 8);
  EXPECT_EQ(single.Table().CellVPadding, 8);
}

// The gap each side of a cell's text is at most a quarter of the row's
// narrowest cell, so every cell keeps room for its text; a gap within it
// stays as given.
TEST(RTFTables, ACellGapLeavesEveryCellRoomForItsText)
{
  struct {
    const char* Props;
    int Padding;  // pixels
  } cases[] = {
      {"\\trgaph150\\cellx1000\\cellx3000", 10},
      {"\\trgaph2147483647\\cellx1000\\cellx3000", 17},    // 1,000 / 4 twips
      {"\\trgaph2147483647\\trleft-600\\cellx2400\\cellx3000", 10},  // 600 / 4 twips
  };
  for (const auto& c : cases) {
    TFixture f;
    ASSERT_TRUE(f.Read(Row(c.Props, {"cell one", "cell two"}) + "\\pard after\\par")) << c.Props;
    TRVTableItemInfo& t = f.Table();
    EXPECT_EQ(t.CellHPadding, c.Padding) << c.Props;
    EXPECT_EQ(Text(t.Cells(0, 0)) + "|" + Text(t.Cells(0, 1)), "cell one|cell two") << c.Props;
    EXPECT_EQ(f.Paragraphs(), "after|") << c.Props;
  }
}

TEST(RTFTables, ANestedTableIsReadIntoItsCell)
{
  TFixture f;
  ASSERT_TRUE(f.Read("\\trowd\\cellx4000\\pard\\intbl\\itap2 x\\nestcell{\\*\\nesttableprops\\trowd\\cellx2000"
                     "\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\itap1 y\\cell\\row\\pard after\\par"));
  TRVTableItemInfo& outer = f.Table();
  ASSERT_EQ(Grid(outer), "1");
  const TRVTableCellData* cell = outer.Cells(0, 0);
  const TRVTableItemInfo* inner = nullptr;
  for (int i = 0; i < cell->ItemCount(); ++i)
    if (cell->GetItem(i)->StyleNo == rvsTable) inner = static_cast<const TRVTableItemInfo*>(cell->GetItem(i));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(Text(inner->Cells(0, 0)), "x");
  EXPECT_EQ(f.Paragraphs(), "after|");
}

TEST(RTFTables, HostileRowsAndNestingStayBounded)
{
  // A row of 1,100 cells, then rows bringing new boundaries: the grid stops
  // at the column cap and the later boundaries join their neighbours.
  std::string first = "\\trowd", cells = "\\pard\\intbl ";
  for (int i = 1; i <= 1100; ++i) {
    first += "\\cellx" + std::to_string(i * 10);
    cells += "a\\cell ";
  }
  std::string rows = first + cells + "\\row ";
  for (int i = 1; i <= 20; ++i) rows += "\\trowd\\cellx" + std::to_string(i * 10 + 3) + "\\pard\\intbl b\\cell\\row ";
  TFixture wide;
  ASSERT_TRUE(wide.Read(rows));
  EXPECT_EQ(wide.Table().ColCount(), MaxRTFTableColumns);
  EXPECT_EQ(wide.Table().RowCount(), 21);
  EXPECT_TRUE(Sound(wide.Table()));

  // \itap100: tables nest as deep as the bound and the text stays.
  TFixture deep;
  ASSERT_TRUE(deep.Read("\\pard\\intbl\\itap100 x\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
                        "\\pard after\\par"));
  int depth = 0;
  const TRVTableItemInfo* t = &deep.Table();
  while (t) {
    ++depth;
    const TRVTableCellData* cell = t->Cells(0, 0);
    t = nullptr;
    for (int i = 0; i < cell->ItemCount(); ++i)
      if (cell->GetItem(i)->StyleNo == rvsTable) t = static_cast<const TRVTableItemInfo*>(cell->GetItem(i));
  }
  EXPECT_GE(depth, 1);
  EXPECT_LE(depth, html::kMaxRTFTableNesting);
}
