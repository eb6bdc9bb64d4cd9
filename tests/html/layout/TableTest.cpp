// Tables: the grid of rows, columns and spans, the table and cell
// attributes, column widths, row layout and paged splitting.
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include <string>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "InsideContainers.h"
#include "html/layout/htDocument.h"
#include "html/layout/htTable.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

namespace html {
namespace {

using qvx::testing::ExpectInsideContainers;
using qvx::testing::GrowsLinearly;
using qvx::testing::TFixedMetricsCanvas;

// n copies of the text.
String Repeat(StringView Text, int n)
{
  String Result;
  for (int i = 0; i < n; ++i) Result += Text;
  return Result;
}

class Table : public ::testing::Test {
protected:
  void Style(StringView html)
  {
    Document.Parse(html, heUTF16, 0);
    Document.CalcStyle(Document.Styles);
  }

  void Layout(StringView html, float Width = 800, float Height = 600)
  {
    Style(html);
    Document.CalcSize(Width, Height);
  }

  template <class T = TElement>
  T& ById(StringView id)
  {
    THtNode* node = Document.FindNodebyAttr(u"", u"id", id);
    if (!node) throw qvx::Exception(u"no element " + String(id));
    return dynamic_cast<T&>(*node);
  }

  TTableElement& Tab(StringView id = u"t") { return ById<TTableElement>(id); }
  TTableCell& Cell(StringView id) { return ById<TTableCell>(id); }
  float ColPixels(int Col, StringView id = u"t") { return Tab(id).Columns->Cols[static_cast<std::size_t>(Col)].Pixels(); }

  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
};

// ---------------------------------------------------------------- the grid

TEST_F(Table, RowDirectlyInTheTableGoesIntoAnImplicitBody)
{
  Style(u"<table id=t><tr id=r><td>a</td></tr></table>");
  TTableElement& T = Tab();
  ASSERT_EQ(T.TBodies.size(), 1u);
  EXPECT_EQ(T.TBodies[0]->Tag(), u"tbody");
  EXPECT_EQ(ById(u"r").Parent(), T.TBodies[0]);
  ASSERT_EQ(T.Body.size(), 1u);
  EXPECT_EQ(T.Body[0], &ById(u"r"));
  EXPECT_TRUE(T.Header.empty());
}

// The implicit body takes the first row's place; what stood between the rows
// follows it, and document order is still the order of the tree.
TEST_F(Table, AnImplicitBodyTakesTheFirstRowsPlaceInDocumentOrder)
{
  Layout(u"<p>x</p><table id=t><caption>c</caption><tr id=a><td>a</td></tr><col><tr id=b><td>b</td></tr>"
         u"<col></table><p>y</p>");
  TTableElement& T = Tab();
  ASSERT_EQ(T.TBodies.size(), 1u);
  EXPECT_EQ(T.TBodies[0]->NodeIndex(), 1);
  EXPECT_EQ(ById(u"b").Parent(), T.TBodies[0]);
  EXPECT_EQ(T.ChildAt(2)->Tag(), u"col");
  const TStyledHTMLNode* Previous = nullptr;
  for (THtNode* Node = &Document; Node; Node = Node->NextNode()) {
    const auto* Styled = dynamic_cast<const TStyledHTMLNode*>(Node);
    if (!Styled) continue;
    if (Previous) EXPECT_LT(Previous->Index, Styled->Index) << qvx::StringToUtf8(Styled->Tag());
    Previous = Styled;
  }
}

TEST_F(Table, OnlyHeaderRowsBecomeBodyRows)
{
  Style(u"<table id=t><thead><tr id=a><td>a</td></tr><tr id=b><td>b</td></tr></thead></table>");
  TTableElement& T = Tab();
  EXPECT_TRUE(T.Header.empty());
  ASSERT_EQ(T.Body.size(), 2u);
  EXPECT_EQ(T.Body[0], &ById(u"a"));
  EXPECT_EQ(T.THead, ById(u"a").Parent());
}

TEST_F(Table, FooterRowsAreBodyRowsWhereTheFooterStands)
{
  Style(u"<table id=t><thead><tr id=h><td>h</td></tr></thead><tfoot><tr id=f><td>f</td></tr></tfoot>"
        u"<tbody><tr id=b><td>b</td></tr></tbody></table>");
  TTableElement& T = Tab();
  ASSERT_EQ(T.Header.size(), 1u);
  ASSERT_EQ(T.Body.size(), 2u);
  EXPECT_EQ(T.Body[0], &ById(u"f"));
  EXPECT_EQ(T.Body[1], &ById(u"b"));
  EXPECT_EQ(ById<TTableRow>(u"h").Row, 0);
  EXPECT_EQ(ById<TTableRow>(u"f").Row, 1);
  EXPECT_EQ(ById<TTableRow>(u"b").Row, 2);
  EXPECT_EQ(T.Row(2), &ById(u"b"));
}

struct TGridCase {
  const char16_t* Html;
  int ColCount;
  const char16_t* CellId;
  int Col, ColSpan, RowSpan;
};

class Grid : public Table, public ::testing::WithParamInterface<TGridCase> {};

TEST_P(Grid, ColumnsAndSpans)
{
  const TGridCase& C = GetParam();
  Style(C.Html);
  EXPECT_EQ(Tab().ColCount, C.ColCount);
  TTableCell& Cell = this->Cell(C.CellId);
  EXPECT_EQ(Cell.Col, C.Col);
  EXPECT_EQ(Cell.ColSpan, C.ColSpan);
  EXPECT_EQ(Cell.RowSpan(), C.RowSpan);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Grid,
    ::testing::Values(
        // A col with span 0 describes no column; one whose span is no number describes one.
        TGridCase{u"<table id=t><col span=0><col span=x><tr><td id=c>a</td></tr></table>", 1, u"c", 0, 1, 1},
        // A span past the last column makes columns only as far as col elements go.
        TGridCase{u"<table id=t><tr><td id=c colspan=3>a</td></tr></table>", 1, u"c", 0, 3, 1},
        TGridCase{u"<table id=t><col><col><col><tr><td id=c colspan=3>a</td></tr></table>", 3, u"c", 0, 3, 1},
        TGridCase{u"<table id=t><tr><td colspan=2>a</td></tr><tr><td id=c colspan=2>b</td></tr></table>", 1, u"c",
                  0, 2, 1},
        // A row span never reaches past the last row.
        TGridCase{u"<table id=t><tr><td>a</td></tr><tr><td id=c rowspan=5>b</td></tr><tr><td>c</td></tr></table>",
                  2, u"c", 0, 1, 2},
        TGridCase{u"<table id=t><tr><td id=c colspan=5000>a</td></tr></table>", 1, u"c", 0, 1024, 1},
        // Cells pass columns a span from above still covers.
        TGridCase{u"<table id=t><tr><td rowspan=2>a</td><td>b</td></tr><tr><td id=c>c</td></tr></table>", 2, u"c",
                  1, 1, 1},
        // A row without cells uses up the first column's span but not the last one's.
        TGridCase{u"<table id=t><tr><td rowspan=2>a</td><td>b</td><td rowspan=2>c</td></tr><tr></tr>"
                  u"<tr><td>d</td><td id=c>e</td></tr></table>",
                  3, u"c", 1, 1, 1}));

TEST_F(Table, NeighbouringCells)
{
  Style(u"<table id=t><tr><td id=a>a</td><td id=b>b</td></tr><tr><td id=c colspan=2>c</td></tr></table>");
  EXPECT_EQ(Cell(u"a").NextCell(), &Cell(u"b"));
  EXPECT_EQ(Cell(u"b").NextCell(), &Cell(u"c"));
  EXPECT_EQ(Cell(u"c").NextCell(), nullptr);
  EXPECT_EQ(Cell(u"c").PreviousCell(), &Cell(u"b"));
  EXPECT_EQ(Cell(u"c").Row(), 1);
  EXPECT_EQ(Tab().LastCell(), &Cell(u"c"));
  EXPECT_EQ(Tab().GetCells(1, 1), &Cell(u"c"));
  EXPECT_EQ(Tab().BodyCell(0), &Cell(u"c"));
  EXPECT_THROW(Tab().GetCells(0, 2), qvx::Exception);
}

// ---------------------------------------------------------------- attributes

TEST_F(Table, BorderAttributeGivesTheTableAndUndeclaredCellSidesOnePixel)
{
  Layout(u"<table id=t border><tr><td id=a>a</td><td id=b style='border-left:3px dotted'>b</td></tr></table>");
  TTableElement& T = Tab();
  EXPECT_EQ(T.CellBorderWidth, 1);
  EXPECT_FLOAT_EQ(T.BorderLeft, 1);
  EXPECT_EQ(T.Style()->BorderLeftStyle(), lsSolid);
  const TTableCell& A = Cell(u"a");
  for (const float Side : {A.BorderTop, A.BorderRight, A.BorderBottom, A.BorderLeft}) EXPECT_FLOAT_EQ(Side, 1);
  EXPECT_EQ(A.Style()->BorderTopStyle(), lsSolid);
  const TTableCell& B = Cell(u"b");
  EXPECT_FLOAT_EQ(B.BorderLeft, 3);
  EXPECT_FLOAT_EQ(B.BorderTop, 1);
}

TEST_F(Table, BorderZeroGivesNoBorders)
{
  Layout(u"<table id=t border=0><tr><td id=a>a</td></tr></table>");
  EXPECT_EQ(Tab().CellBorderWidth, 0);
  EXPECT_FLOAT_EQ(Tab().BorderLeft, 0);
  EXPECT_FLOAT_EQ(Cell(u"a").BorderLeft, 0);
}

TEST_F(Table, CellPaddingPadsUndeclaredSidesAndCellsHaveNoMargins)
{
  Layout(u"<table id=t cellpadding=5><tr><td id=a style='padding-left:2px;margin:10px'>a</td></tr></table>");
  const TTableCell& A = Cell(u"a");
  EXPECT_FLOAT_EQ(A.PaddingLeft(), 2);
  EXPECT_FLOAT_EQ(A.PaddingRight(), 5);
  EXPECT_FLOAT_EQ(A.PaddingTop, 5);
  EXPECT_FLOAT_EQ(A.PaddingBottom, 5);
  EXPECT_FLOAT_EQ(A.MarginLeft, 0);
  EXPECT_FLOAT_EQ(A.MarginTop, 0);
  // "a" is 8 px wide: the cell's box is its content and paddings.
  EXPECT_FLOAT_EQ(A.CalcWidth(), 8 + 2 + 5);
}

TEST_F(Table, StyleWidthBeatsTheWidthAttribute)
{
  Layout(u"<table id=t><tr><td id=a width=300 style='width:100px'>a</td><td>b</td></tr></table>");
  EXPECT_FLOAT_EQ(Cell(u"a").FInnerWidth, 100);
}

TEST_F(Table, HeaderCellsAreCentred)
{
  Layout(u"<table id=t><tr><th id=h>a</th></tr></table>");
  EXPECT_EQ(Cell(u"h").Style()->TextAlign(), thCenter);
}

// ---------------------------------------------------------------- column widths

// Boxes of exact widths in cells without padding or spacing.
String TwoBoxes(StringView TableAttributes, int A, int B)
{
  return u"<body style='margin:0'><table id=t cellpadding=0 cellspacing=0 " + String(TableAttributes) +
         u"><tr><td><div style='width:" + qvx::Utf8ToString(std::to_string(A)) + u"px'></div></td><td><div style='width:" +
         qvx::Utf8ToString(std::to_string(B)) + u"px'></div></td></tr></table></body>";
}

TEST_F(Table, AutoColumnsStayAtTheirMaxWidths)
{
  Layout(TwoBoxes(u"", 100, 300), 600);
  EXPECT_FLOAT_EQ(ColPixels(0), 100);
  EXPECT_FLOAT_EQ(ColPixels(1), 300);
  EXPECT_FLOAT_EQ(Tab().FInnerWidth, 400);
}

TEST_F(Table, DefiniteWidthGrowsColumnsInProportion)
{
  Layout(TwoBoxes(u"width=600", 100, 300), 800);
  EXPECT_FLOAT_EQ(ColPixels(0), 150);
  EXPECT_FLOAT_EQ(ColPixels(1), 450);
  EXPECT_FLOAT_EQ(Tab().FInnerWidth, 600);
}

TEST_F(Table, PercentColumnsResolveAgainstTheColumnsWidth)
{
  Layout(u"<body style='margin:0'><table id=t width=1000 cellpadding=0><tr><td width='30%'>a</td>"
         u"<td width='70%'>b</td></tr></table></body>",
         1200);
  EXPECT_NEAR(ColPixels(0), 298.2f, 0.05f);
  EXPECT_NEAR(ColPixels(1), 695.8f, 0.05f);
  EXPECT_FLOAT_EQ(Tab().FInnerWidth, 1000);
}

TEST_F(Table, PercentsOverAHundredAreRescaledInAnAutoTable)
{
  Layout(u"<table id=t><tr><td width='60%'>a</td><td width='60%'>b</td></tr></table>"
         u"<table id=u><tr><td width='60%'>a</td><td>b</td></tr></table>");
  EXPECT_FLOAT_EQ(Tab().Columns->PercentSum(), 100);
  EXPECT_FLOAT_EQ(Tab().Columns->Cols[0].Width.FValue, 50);
  EXPECT_FLOAT_EQ(Tab(u"u").Columns->PercentSum(), 60);
  EXPECT_FLOAT_EQ(Tab(u"u").Columns->Cols[0].Width.FValue, 60);
}

TEST_F(Table, SpanWiderThanItsColumnsRaisesTheMinimumAtItsLastColumn)
{
  Layout(u"<table id=t cellpadding=0 cellspacing=0><tr><td><div style='width:50px'></div></td>"
         u"<td><div style='width:50px'></div></td><td><div style='width:30px'></div></td></tr>"
         u"<tr><td colspan=2><div style='width:200px'></div></td><td></td></tr></table>");
  // 50 + 50 raised to 200 where the span ends, then the third column.
  EXPECT_FLOAT_EQ(Tab().Columns->TotalMinWidth(), 230);
}

TEST_F(Table, FixedLayoutTakesItsWidthsFromTheHeaderRow)
{
  Layout(u"<body style='margin:0'><table id=t style='table-layout:fixed;width:400px' cellpadding=0 cellspacing=0>"
         u"<thead><tr><td style='width:100px'>h</td><td>h</td></tr></thead>"
         u"<tr><td id=a style='width:300px'>a</td><td id=b>b</td></tr></table></body>");
  EXPECT_FLOAT_EQ(ColPixels(0), 100);
  EXPECT_FLOAT_EQ(ColPixels(1), 300);
}

// The auto columns of a fixed table share what the declared ones leave,
// and the table's content box holds them with the spacing between them.
TEST_F(Table, FixedLayoutAutoColumnsFitTheTable)
{
  Layout(u"<body style='margin:0'><table id=t style='table-layout:fixed;width:400px' cellpadding=0>"
         u"<tr><td style='width:100px'>a</td><td id=b>b</td><td>c</td></tr></table></body>");
  TTableElement& T = Tab();
  EXPECT_FLOAT_EQ(T.CalcWidth(), 400);
  EXPECT_LE(Cell(u"b").Parent()->ChildAt(Cell(u"b").Parent()->Count() - 1)->OuterRect.Right, T.FInnerWidth);
  EXPECT_FLOAT_EQ(ColPixels(1), ColPixels(2));
  ExpectInsideContainers(Document);
}

// ---------------------------------------------------------------- rows

TEST_F(Table, RowSpanSurplusIsSpreadInWholePixels)
{
  Layout(u"<table id=t cellpadding=0 cellspacing=0><tr id=r1><td>a</td><td id=s rowspan=3>"
         u"<div style='height:99px'></div></td></tr><tr id=r2><td>b</td></tr><tr id=r3><td>c</td></tr></table>");
  // 3 x 16 px of text rows; the 51 px the span needs more go 17 to each.
  for (const char16_t* Id : {u"r1", u"r2", u"r3"}) EXPECT_FLOAT_EQ(ById(Id).CalcHeight(), 33) << qvx::StringToUtf8(Id);
  EXPECT_FLOAT_EQ(ById(u"r2").OuterRect.Top, ById(u"r1").OuterRect.Bottom);
  EXPECT_FLOAT_EQ(Cell(u"s").CalcHeight(), 99);
}

TEST_F(Table, DefiniteHeightGoesToRowsWithoutOne)
{
  Layout(u"<table id=t style='height:300px' cellpadding=0><tr id=r1 style='height:50px'><td>a</td></tr>"
         u"<tr id=r2><td><div style='height:25px'></div></td></tr>"
         u"<tr id=r3><td><div style='height:25px'></div></td></tr></table>");
  // 100 px of rows and 4 x 2 px of spacing: 192 px shared by two rows.
  EXPECT_FLOAT_EQ(ById(u"r1").CalcHeight(), 50);
  EXPECT_FLOAT_EQ(ById(u"r2").CalcHeight(), 121);
  EXPECT_FLOAT_EQ(ById(u"r3").CalcHeight(), 121);
  EXPECT_FLOAT_EQ(Tab().CalcHeight(), 300);
}

TEST_F(Table, CollapsedBordersReachHalfwayIntoTheNeighbour)
{
  Layout(u"<table id=t style='border-collapse:collapse' cellpadding=0><tr><td id=a style='border:4px solid'>a</td>"
         u"<td id=b style='border:4px solid'>b</td></tr></table>");
  const TTableCell& A = Cell(u"a");
  const TTableCell& B = Cell(u"b");
  EXPECT_EQ(Tab().HCellSpacing, 0);
  EXPECT_FLOAT_EQ(A.OuterRect.Left, -2);
  EXPECT_FLOAT_EQ(A.OuterRect.Top, -2);
  EXPECT_FLOAT_EQ(A.OuterRect.Right - B.OuterRect.Left, 4);
  // The content keeps its width inside the borders.
  EXPECT_FLOAT_EQ(A.FInnerWidth, 8);
}

// A newsletter built of nested tables, as mail clients get it.
TEST_F(Table, NewsletterOfNestedTables)
{
  Document.LoadfromFile(qvx::Utf8ToString(QVX_FIXTURES "/html/newsletter-tables.html"));
  Document.CalcStyle(Document.Styles);
  Document.CalcSize(800, 600);
  ExpectInsideContainers(Document);
  TTableElement& Main = Tab(u"main");
  EXPECT_FLOAT_EQ(Main.CalcWidth(), 600);
  EXPECT_FLOAT_EQ(Main.GetRealLeft() + Main.OuterRect.Left, 100);
  const TTableCell& Sidebar = Cell(u"sidebar");
  const TTableCell& Content = Cell(u"content");
  EXPECT_FLOAT_EQ(Sidebar.CalcWidth(), 200);
  EXPECT_FLOAT_EQ(Content.CalcWidth(), 400);
  EXPECT_FLOAT_EQ(Content.OuterRect.Left, 200);
  EXPECT_FLOAT_EQ(Cell(u"footer").CalcWidth(), 600);
  // Every row lies in its table, every cell in its rows.
  for (const char16_t* Id : {u"outer", u"main", u"inner", u"button"}) {
    TTableElement& T = Tab(Id);
    for (int k = 0; k < T.RowCount; ++k) {
      const TTableRow& R = *T.Row(k);
      EXPECT_GE(R.OuterRect.Top, 0);
      EXPECT_LE(R.OuterRect.Bottom, T.FInnerHeight);
      EXPECT_LE(R.OuterRect.Right, T.FInnerWidth + 0.01f);
      for (int i = 0; i < R.Count(); ++i) {
        const TTableCell* C = LaidOutCell(R.ChildAt(i));
        if (!C) continue;
        EXPECT_GE(C->OuterRect.Left, 0);
        EXPECT_LE(C->OuterRect.Right, R.FInnerWidth + 0.01f);
        EXPECT_GE(C->OuterRect.Top, 0);
        EXPECT_LE(C->OuterRect.Bottom, T.RowsHeight(R.Row, C->RowSpan()) + 0.01f);
      }
    }
  }
  // The sidebar's four lines sit in the middle of the taller row.
  EXPECT_GT(Content.CalcHeight(), Sidebar.ContentHeight);
  EXPECT_FLOAT_EQ(Sidebar.VDelta, (Sidebar.FInnerHeight - Sidebar.ContentHeight) / 2);
  EXPECT_GT(Sidebar.VDelta, 0);
  // The button table is centred in its cell.
  TTableElement& Button = Tab(u"button");
  const TTableCell& ButtonCell = Cell(u"button-cell");
  EXPECT_NEAR(Button.OuterRect.Left + Button.CalcWidth() / 2, ButtonCell.FInnerWidth / 2, 0.5f);
  EXPECT_FLOAT_EQ(Cell(u"spacer-top").CalcHeight(), 20);
}

// ---------------------------------------------------------------- paged output

class PagedTable : public Table {
protected:
  // Lays the document out on screen, then switches it to pages of Height px
  // and re-arms it as paging does before the first page.
  void Page(StringView html, float Height)
  {
    Layout(html, 800, Height);
    Document.Paged = true;
    Document.BeforeCalcLayout();
    Document.PageHeightPixels = Height;
    Document.PageBottom = Height;
  }

  // One page of the table: the pager's marks, the layout, then what painting moves on.
  bool NextPage(bool PageHasContent = false)
  {
    Document.SetFlag(efCompletelyDrawn, true, false, true);
    Document.PageOverflow = PageHasContent;
    return Tab().CalcLayout();
  }

  void Advance()
  {
    Tab().AdvanceHeaderPositions();
    Tab().AdvanceBodyPositions();
  }
};

TEST_F(PagedTable, HeaderRowComesFirstOnEveryPage)
{
  Page(u"<body style='margin:0'><table id=t><thead><tr><td>head</td></tr></thead>" +
           Repeat(u"<tr><td>row</td></tr>", 40) + u"</table></body>",
       320);
  TTableElement& T = Tab();
  // 18 px rows 2 px apart below an 18 px header: 15 rows a page.
  const int Expected[][2] = {{0, 14}, {15, 29}, {30, 39}};
  for (const auto& Rows : Expected) {
    SCOPED_TRACE(Rows[0]);
    ASSERT_TRUE(NextPage());
    EXPECT_TRUE(T.HeaderFit);
    EXPECT_EQ(T.FirstHeadertoPrint, 0);
    EXPECT_EQ(T.LastHeadertoPrint, 0);
    EXPECT_EQ(T.FirstRowtoPrint, Rows[0]);
    EXPECT_EQ(T.LastRowtoPrint, Rows[1]);
    EXPECT_TRUE(T.LastRowComplete);
    EXPECT_LT(T.Header[0]->OuterRect.Top, T.Body[static_cast<std::size_t>(Rows[0])]->OuterRect.Top);
    Advance();
  }
  EXPECT_TRUE(T.Flags.Has(efCompletelyDrawn));
}

struct TSplitCase {
  int Above;      // px of the row before the tall one
  int InnerRows;  // rows of 16 px in the table the tall row holds
  bool Splits;
  float Cut;  // px of the tall row this page shows when it splits
};

class RowSplit : public PagedTable, public ::testing::WithParamInterface<TSplitCase> {};

// A row holding a table lays the table out whole and is split between the
// inner table's lines, as a row of paragraphs is: it moves on whole when a
// page holds it, and a taller one shows what fits, ending on an inner row.
TEST_P(RowSplit, ARowHoldingATableSplitsBetweenTheInnerRows)
{
  const TSplitCase& Case = GetParam();
  Page(u"<body style='margin:0'><table id=t cellpadding=0 cellspacing=0><tr><td><div style='height:" +
           qvx::Utf8ToString(std::to_string(Case.Above)) +
           u"px'></div></td></tr><tr><td><table id=inner cellpadding=0 cellspacing=0>" +
           Repeat(u"<tr><td>x</td></tr>", Case.InnerRows) + u"</table></td></tr></table></body>",
       1000);
  ASSERT_TRUE(NextPage(true));
  TTableElement& T = Tab();
  EXPECT_EQ(T.LastRowtoPrint, Case.Splits ? 1 : 0);
  EXPECT_EQ(T.LastRowComplete, !Case.Splits);
  if (Case.Splits) {
    EXPECT_FLOAT_EQ(T.SplitNext, Case.Cut);
  }
  // The inner table keeps all its rows: the outer row decides the page.
  EXPECT_EQ(Tab(u"inner").LastRowtoPrint, Case.InnerRows - 1);
  Advance();
  EXPECT_EQ(T.FirstRowtoPrint, 1);
}

INSTANTIATE_TEST_SUITE_P(Starts, RowSplit,
                         ::testing::Values(TSplitCase{100, 60, false, 0}, TSplitCase{100, 80, true, 896},
                                           TSplitCase{920, 80, true, 80}),
                         [](const ::testing::TestParamInfo<TSplitCase>& Info) {
                           return "Above" + std::to_string(Info.param.Above) + "Rows" +
                                  std::to_string(Info.param.InnerRows);
                         });

TEST_F(PagedTable, TableThatMustNotBreakMovesWhenContentPrecedesIt)
{
  const String Html = u"<body style='margin:0'><table id=t style='page-break-inside:avoid'>" +
                      Repeat(u"<tr><td>row</td></tr>", 40) + u"</table></body>";
  Page(Html, 320);
  EXPECT_FALSE(NextPage(true));
  EXPECT_FALSE(Tab().Flags.Has(efCompletelyDrawn));
  EXPECT_TRUE(NextPage(false));
  EXPECT_EQ(Tab().LastRowtoPrint, 15);
}

TEST_F(PagedTable, EmptyPageAlwaysTakesARow)
{
  const String Html = u"<body style='margin:0'><div style='height:100px'></div><table id=t cellspacing=0 "
                      u"cellpadding=0><tr style='page-break-inside:avoid'><td><div style='height:650px'></div></td>"
                      u"</tr><tr><td>b</td></tr></table></body>";
  Page(Html, 1000);
  Document.PageBottom = 700;
  ASSERT_TRUE(NextPage(true));
  EXPECT_EQ(Tab().LastRowtoPrint, -1);
  ASSERT_TRUE(NextPage(false));
  EXPECT_EQ(Tab().LastRowtoPrint, 0);
}

// ---------------------------------------------------------------- hostile input

TEST_F(Table, HugeColSpanDescribesAThousandColumns)
{
  Style(u"<table id=t><col span=1000000000><tr><td>a</td></tr></table>");
  EXPECT_EQ(Tab().ColDescCount, kMaxColElementSpan);
  EXPECT_EQ(Tab().ColCount, kMaxColElementSpan);
}

// Cells that would start past the last column are dropped; their content
// goes, in order, to the cell covering the last column (one above spanning
// down included), and the table shows.
TEST_F(Table, CellsPastTheLastColumnGiveTheirContentToIt)
{
  const auto Cells = [](int From, int To) {
    String Html;
    for (int i = From; i < To; ++i) Html += u"<td>c" + qvx::IntToStr(i) + u"</td>";
    return Html;
  };
  const String Full = Cells(0, kMaxTableColumns - 1);
  struct TCase {
    const char* Name;
    String Html;
    std::vector<String> InLast;  // in this order in the receiver's text
  } const Cases[] = {
      {"one long row", u"<tr>" + Cells(0, kMaxTableColumns + 3) + u"</tr>",
       {u"c2046", u"c2047", u"c2048", u"c2049"}},
      {"a span from above", u"<tr>" + Full + u"<td rowspan=2>top</td></tr><tr>" + Cells(5000, 5000 + kMaxTableColumns) + u"</tr>",
       {u"top", u"c7046"}},
      {"column descriptors past the cap", u"<colgroup><col span=1000><col span=1000><col span=1000></colgroup><tr>" +
           Cells(0, kMaxTableColumns + 1) + u"</tr>",
       {u"c2046", u"c2047"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    THtDocument Doc{&TFixedMetricsCanvas::Class(), false};
    Doc.Parse(u"<table id=t>" + C.Html + u"</table>", heUTF16, 0);
    Doc.CalcStyle(Doc.Styles);
    Doc.CalcSize(800, 600);
    auto& T = dynamic_cast<TTableElement&>(*Doc.FindNodebyAttr(u"", u"id", u"t"));
    EXPECT_EQ(T.ColCount, kMaxTableColumns);
    const String Text = T.Row(0)->Cells(kMaxTableColumns - 1)->GetInnerText();
    std::size_t At = 0;
    for (const String& Piece : C.InLast) {
      At = Text.find(Piece, At);
      EXPECT_NE(At, String::npos) << qvx::StringToUtf8(Piece);
    }
    for (int R = 0; R < T.RowCount; ++R) EXPECT_EQ(T.Row(R)->Cells(kMaxTableColumns), nullptr);
  }
}

// Many cells past the cap leave their rows in linear time.
TEST_F(Table, DroppingCellsGrowsLinearly)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [](int N) {
        THtDocument Doc{&TFixedMetricsCanvas::Class(), false};
        Doc.Parse(u"<table><tr>" + Repeat(u"<td>a</td>", kMaxTableColumns + N) + u"</tr></table>", heUTF16, 0);
        Doc.CalcStyle(Doc.Styles);
      },
      2000));
}

TEST_F(Table, AColumnOfMaximumWidthStillLaysOut)
{
  Layout(u"<table id=t><tr>" + Repeat(u"<td>a</td>", kMaxTableColumns) + u"</tr></table>");
  EXPECT_EQ(Tab().ColCount, kMaxTableColumns);
}

// Row spans are counted beyond 16 bits: a span of 65537 rows keeps its
// column covered in every row below it. The grid is built without styles,
// which would only make the test slow.
TEST_F(Table, RowSpansBeyondSixteenBits)
{
  auto& T = static_cast<TTableElement&>(Document.Add(Document.CreateElement(u"table")));
  TElement& Group = T.Add(Document.CreateElement(u"tbody"));
  TTableCell* Last = nullptr;
  for (int i = 0; i < 65537; ++i) {
    TElement& R = Group.Add(Document.CreateElement(u"tr"));
    Last = &static_cast<TTableCell&>(R.Add(Document.CreateElement(u"td")));
    if (i == 0) {
      Last->SetAttribute(u"rowspan", u"65537");
      R.Add(Document.CreateElement(u"td"));
    }
  }
  T.Prepare();
  EXPECT_EQ(T.ColCount, 2);
  EXPECT_EQ(Last->Col, 1);
}

void LayoutDocument(StringView Html)
{
  THtDocument Document(&TFixedMetricsCanvas::Class(), false);
  Document.Parse(Html, heUTF16, 0);
  Document.CalcStyle(Document.Styles);
  Document.CalcSize(800, 600);
}

TEST(TableLinearity, NestedTables)
{
  EXPECT_TRUE(GrowsLinearly(
      [](int Depth) {
        LayoutDocument(Repeat(u"<table><tr><td>a", Depth) + u"x" + Repeat(u"</td></tr></table>", Depth));
      },
      8));
}

TEST(TableLinearity, ManyRows)
{
  EXPECT_TRUE(GrowsLinearly(
      [](int Rows) { LayoutDocument(u"<table>" + Repeat(u"<tr><td>a</td></tr>", Rows) + u"</table>"); },
      1000));
}

// Rows directly in the table move into an implicit body in one pass; the line
// ends between them (as importers write them) stay behind in the table.
TEST(TableLinearity, RowsBetweenLineEndsMoveIntoTheBodyAtOnce)
{
  EXPECT_TRUE(GrowsLinearly(
      [](int Rows) {
        THtDocument Doc{&TFixedMetricsCanvas::Class(), false};
        Doc.Parse(u"<table>" + Repeat(u"<tr><td>a</td></tr>\r\n", Rows) + u"</table>", heUTF16, 0);
        Doc.CalcStyle(Doc.Styles);
      },
      2000));
}

// ---------------------------------------------------------------- editing

// A cell over two columns and two rows: a row inserted inside its span
// lengthens it by one, however many columns it covers.
TEST_F(Table, ARowInsertedInsideASpanLengthensItOnce)
{
  Layout(u"<table id=t><tr><td id=s colspan=2 rowspan=2>s</td><td>a</td></tr><tr><td>b</td></tr></table>");
  Tab().InsertRow(1, u"n");
  EXPECT_EQ(Cell(u"s").GetAttribute(u"rowspan"), u"3");
  EXPECT_EQ(Tab().RowCount, 3);
  // Only the column the span leaves free gets a cell.
  EXPECT_EQ(Tab().Row(1)->Count(), 1);
  EXPECT_NE(Document.BodyElement->GetOuterHTML().find(u"<td colspan=\"2\" id=\"s\" rowspan=\"3\">"), String::npos)
      << qvx::StringToUtf8(Document.BodyElement->GetOuterHTML());
}

TEST_F(Table, AColumnInsertedAfterASpanAddsACellInsideItWidensIt)
{
  for (const auto& [At, Span, Cells] : {std::tuple{2, 2, 3}, std::tuple{1, 3, 2}}) {
    SCOPED_TRACE(At);
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<table id=t><tr><td id=s colspan=2>s</td><td>x</td></tr></table>", heUTF16, 0);
    D.CalcSize(800, 600);
    auto& T = *static_cast<TTableElement*>(D.FindNodebyAttr(u"", u"id", u"t"));
    auto& S = *static_cast<TTableCell*>(D.FindNodebyAttr(u"", u"id", u"s"));
    T.InsertCol(At, u"n", u"");
    EXPECT_EQ(S.ColSpan, Span);
    EXPECT_EQ(T.Row(0)->Count(), Cells);
    EXPECT_EQ(T.ColCount, 4);
  }
}

TEST_F(Table, DeletingAColumnNarrowsItsColSpan)
{
  for (const auto& [Span, After] : {std::pair{u"2", u""}, std::pair{u"3", u"2"}}) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<table id=t><col id=c span=" + String(Span) + u"><tr><td>a</td><td>b</td><td>c</td></tr></table>",
            heUTF16, 0);
    D.CalcSize(800, 600);
    auto& T = *static_cast<TTableElement*>(D.FindNodebyAttr(u"", u"id", u"t"));
    T.DeleteCol(0);
    auto* Col = static_cast<TElement*>(D.FindNodebyAttr(u"", u"id", u"c"));
    ASSERT_NE(Col, nullptr);
    EXPECT_EQ(Col->GetAttribute(u"span"), After);
    EXPECT_EQ(T.ColCount, 2);
    EXPECT_EQ(T.Row(0)->Count(), 2);
  }
}

TEST_F(Table, DeletingTheOnlyRowDeletesTheTable)
{
  Layout(u"<div id=d><table id=t><tr><td>a</td></tr></table></div>");
  Tab().DeleteRow(0);
  EXPECT_EQ(ById(u"d").Count(), 0);
}

TEST_F(Table, DeletingARowInsideASpanShortensIt)
{
  Layout(u"<table id=t><tr><td id=s rowspan=3>s</td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>");
  Tab().DeleteRow(1);
  EXPECT_EQ(Cell(u"s").GetAttribute(u"rowspan"), u"2");
  EXPECT_EQ(Tab().RowCount, 2);
}

// Spans from mail as large as they come: the edits, the export and sorting
// stay within the grid.
TEST_F(Table, HostileSpansStayWithinTheGrid)
{
  Layout(u"<table id=t><tr><td id=s rowspan=2147483647 colspan=99999>s</td><td>a</td></tr>"
         u"<tr><td>b</td></tr><tr><td>c</td></tr></table>");
  TTableElement& T = Tab();
  EXPECT_EQ(T.ColCount, kMaxColSpan + 1);
  T.InsertRow(2, u"n");
  EXPECT_EQ(Cell(u"s").RowSpan(), 4);
  const String Text = T.AsCSV();
  EXPECT_EQ(std::count(Text.begin(), Text.end(), u'\n'), 3);
  // The spanning cell once per column it covers.
  EXPECT_EQ(std::count(Text.begin(), Text.end(), u's'), kMaxColSpan);
  // Split to two columns: the columns given up get cells in the four rows.
  Cell(u"s").SetColSpan(2);
  EXPECT_EQ(T.Row(3)->Count(), kMaxColSpan - 2 + 1);
  EXPECT_EQ(T.ColCount, kMaxColSpan + 1);
  T.RemoveUnecessaryColspans();
  EXPECT_EQ(T.ColCount, kMaxColSpan);
  T.Sort(0, true);
  T.DeleteRow(0);
  EXPECT_EQ(T.RowCount, 3);
}

TEST_F(Table, AColumnPastTheCapRaises)
{
  Style(u"<table id=t><tr>" + Repeat(u"<td>a</td>", kMaxTableColumns) + u"</tr></table>");
  ASSERT_EQ(Tab().ColCount, kMaxTableColumns);
  EXPECT_THROW(Tab().InsertCol(0, u"n", u""), qvx::Exception);
}

// ---------------------------------------------------------------- spans

String Rows(std::initializer_list<StringView> Cells)
{
  String Html;
  for (const StringView Cell : Cells) Html += u"<tr>" + String(Cell) + u"</tr>";
  return Html;
}


// The texts of the cells of row k, each with its column.
std::vector<String> RowCells(const TTableElement& T, int k)
{
  std::vector<String> Cells;
  const TTableRow& R = *T.Row(k);
  for (int i = 0; i < R.Count(); ++i)
    if (const TTableCell* Cell = LaidOutCell(R.ChildAt(i)))
      Cells.push_back(qvx::IntToStr(Cell->Col) + u":" + const_cast<TTableCell*>(Cell)->GetRawInnerText());
  return Cells;
}

TEST_F(Table, AWiderCellTakesInTheCellsToItsRightInEveryRowItSpans)
{
  Layout(u"<table id=t><tr><td id=a rowspan=2>a</td><td style=\"border-right:3px solid red\">b</td><td>c</td></tr>"
         u"<tr><td>e</td><td>f</td></tr></table>");
  Cell(u"a").SetColSpan(2);
  TTableElement& T = Tab();
  EXPECT_EQ(T.ColCount, 3);
  EXPECT_EQ(RowCells(T, 0), (std::vector<String>{u"0:a \r\nb \r\ne", u"2:c"}));
  EXPECT_EQ(RowCells(T, 1), (std::vector<String>{u"2:f"}));
  EXPECT_EQ(Cell(u"a").GetAttribute(u"colspan"), u"2");
  // The right border of the first cell taken in.
  EXPECT_NE(Cell(u"a").GetSelfStyle().find(u"border-right"), String::npos);
}

TEST_F(Table, AWiderCellTakesOnlyPartOfAWiderNeighbour)
{
  Layout(u"<table id=t><tr><td id=a>a</td><td id=b colspan=2>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></table>");
  Cell(u"a").SetColSpan(2);
  EXPECT_EQ(RowCells(Tab(), 0), (std::vector<String>{u"0:a", u"2:b"}));
  EXPECT_EQ(Cell(u"b").GetAttribute(u"colspan"), u"");
  EXPECT_EQ(Tab().ColCount, 3);
}

TEST_F(Table, ANarrowerCellLeavesNewCellsInEveryRowItSpans)
{
  Layout(u"<table id=t><tr><td id=a colspan=3 rowspan=2>a</td></tr><tr></tr><tr><td>x</td><td>y</td><td>z</td></tr></table>");
  Cell(u"a").SetColSpan(1);
  TTableElement& T = Tab();
  EXPECT_EQ(T.ColCount, 3);
  EXPECT_EQ(RowCells(T, 0), (std::vector<String>{u"0:a", u"1:\u00A0", u"2:\u00A0"}));
  EXPECT_EQ(RowCells(T, 1), (std::vector<String>{u"1:\u00A0", u"2:\u00A0"}));
  EXPECT_FALSE(Cell(u"a").HasAttribute(u"colspan"));
}

TEST_F(Table, ATallerCellTakesInTheCellsBelowIt)
{
  Layout(u"<table id=t><tr><td id=a style=\"color:red\">a</td><td>b</td></tr>"
         u"<tr><td style=\"border-bottom:2px solid\">c</td><td>d</td></tr></table>");
  Cell(u"a").SetRowSpan(2);
  TTableElement& T = Tab();
  EXPECT_EQ(Cell(u"a").GetAttribute(u"rowspan"), u"2");
  EXPECT_EQ(RowCells(T, 0), (std::vector<String>{u"0:a\r\nc", u"1:b"}));
  EXPECT_EQ(RowCells(T, 1), (std::vector<String>{u"1:d"}));
  EXPECT_NE(Cell(u"a").GetSelfStyle().find(u"border-bottom"), String::npos);
}

// A cell below that covers other columns stops the merge before anything changes.
TEST_F(Table, GrowingARowSpanOverACellOfAnotherColSpanChangesNothing)
{
  Layout(u"<table id=t><tr><td id=a>a</td><td>b</td></tr><tr><td colspan=2>c</td></tr></table>");
  const String Before = Tab().GetOuterHTML();
  Cell(u"a").SetRowSpan(2);
  EXPECT_EQ(Tab().GetOuterHTML(), Before);
  EXPECT_EQ(Tab().RowCount, 2);
}

// Of a taller cell below, the rows past the new span stay its own: it moves
// down to the first of them, so the grid keeps its columns.
TEST_F(Table, ATallerCellBelowKeepsTheRowsPastTheSpan)
{
  Layout(u"<table id=t><tr><td id=a>a</td><td>b</td></tr><tr><td id=c rowspan=2>c</td><td>d</td></tr>"
         u"<tr><td>e</td></tr></table>");
  Cell(u"a").SetRowSpan(2);
  TTableElement& T = Tab();
  EXPECT_EQ(T.ColCount, 2);
  EXPECT_EQ(Cell(u"c").Row(), 2);
  EXPECT_EQ(RowCells(T, 1), (std::vector<String>{u"1:d"}));
  EXPECT_EQ(RowCells(T, 2), (std::vector<String>{u"0:c", u"1:e"}));
  EXPECT_FALSE(Cell(u"c").HasAttribute(u"rowspan"));
}

TEST_F(Table, AShorterCellLeavesNewCellsBelow)
{
  Layout(u"<table id=t><tr><td id=a rowspan=3>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td></tr></table>");
  Cell(u"a").SetRowSpan(1);
  EXPECT_EQ(RowCells(Tab(), 1), (std::vector<String>{u"0:\u00A0", u"1:c"}));
  EXPECT_EQ(RowCells(Tab(), 2), (std::vector<String>{u"0:\u00A0", u"1:d"}));
  EXPECT_FALSE(Cell(u"a").HasAttribute(u"rowspan"));
}

TEST_F(Table, ACellOverTheWholeWidthTakesTheRowsInByDeletingThem)
{
  Layout(u"<table id=t><tr><td id=a colspan=2>a</td></tr><tr><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>");
  Cell(u"a").SetRowSpan(2);
  EXPECT_EQ(Tab().RowCount, 2);
  EXPECT_EQ(RowCells(Tab(), 1), (std::vector<String>{u"0:d", u"1:e"}));
  EXPECT_FALSE(Cell(u"a").HasAttribute(u"rowspan"));
}

TEST_F(Table, SpansAskedBeyondTheGridStopAtItsEdge)
{
  Layout(u"<table id=t>" + Rows({u"<td id=a>a</td><td>b</td><td>c</td>", u"<td>d</td><td>e</td><td>f</td>"}) +
         u"</table>");
  Cell(u"a").SetRowSpan(2147483647);
  EXPECT_EQ(Cell(u"a").GetAttribute(u"rowspan"), u"2");
  Cell(u"a").SetColSpan(2147483647);
  EXPECT_EQ(Cell(u"a").GetAttribute(u"colspan"), u"3");
  EXPECT_EQ(Tab().RowCount, 2);
  EXPECT_EQ(Cell(u"a").GetRawInnerText(), u"a\r\nd \r\nb \r\nc \r\ne \r\nf");
}

// Merging, splitting and dropping spans are edits like any other: the
// document must be painted anew.
TEST_F(Table, SpanEditsAskForARepaint)
{
  Layout(u"<table id=t1><tr><td id=a1>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
         u"<table id=t2><tr><td id=a2>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
         u"<table id=t3><tr><td id=w3 colspan=2>w</td></tr><tr><td>c</td><td>d</td></tr></table>"
         u"<table id=t4><tr><td colspan=2>x</td></tr><tr><td colspan=2>y</td></tr></table>");
  const std::function<void()> Edits[] = {
      [this] { Cell(u"a1").SetColSpan(2); },
      [this] { Cell(u"a2").SetRowSpan(2); },
      [this] { Cell(u"w3").SetRowSpan(2); },
      [this] { Tab(u"t4").RemoveUnecessaryColspans(); },
  };
  for (std::size_t i = 0; i < std::size(Edits); ++i) {
    SCOPED_TRACE(i);
    Document.NeedRepaint = false;
    Edits[i]();
    EXPECT_TRUE(Document.NeedRepaint);
  }
  EXPECT_EQ(Cell(u"a1").ColSpan, 2);
  EXPECT_EQ(Tab(u"t4").ColCount, 1);
}

// The widest span the document reads back: the grid stays the same after
// the table is written and read again.
TEST_F(Table, AWiderCellStopsAtTheLargestColSpan)
{
  Layout(u"<table id=t><tr><td id=a>a</td>" + Repeat(u"<td>b</td>", kMaxColSpan + 10) + u"</tr></table>");
  Cell(u"a").SetColSpan(2147483647);
  EXPECT_EQ(Cell(u"a").ColSpan, kMaxColSpan);
  EXPECT_EQ(Cell(u"a").GetAttribute(u"colspan"), qvx::IntToStr(kMaxColSpan));
  EXPECT_EQ(Tab().Row(0)->Count(), 1 + 11);  // the wide cell and the cells it left
}

TEST_F(Table, ColSpansEveryCellOfAColumnSharesGo)
{
  Layout(u"<table id=t><tr><td id=a colspan=2>a</td><td id=b>b</td></tr><tr><td colspan=2>c</td><td>d</td></tr></table>");
  TTableElement& T = Tab();
  ASSERT_EQ(T.ColCount, 3);
  T.RemoveUnecessaryColspans();
  EXPECT_FALSE(Cell(u"a").HasAttribute(u"colspan"));
  EXPECT_EQ(Cell(u"b").Col, 1);
  EXPECT_EQ(T.ColCount, 2);
}

TEST_F(Table, MixedColSpansOfAColumnStay)
{
  Layout(u"<table id=t><tr><td id=a colspan=2>a</td></tr><tr><td>c</td><td>d</td></tr></table>");
  Tab().RemoveUnecessaryColspans();
  EXPECT_EQ(Cell(u"a").GetAttribute(u"colspan"), u"2");
  EXPECT_EQ(Tab().ColCount, 2);
}

// ---------------------------------------------------------------- counts, rows and styles

TEST_F(Table, RowAndColumnCountsGrowAtTheEndAndShrinkFromIt)
{
  Layout(u"<div id=d><table id=t><tr><td>a</td><td>b</td></tr></table></div>");
  TTableElement& T = Tab();
  T.SetRowCount(3);
  EXPECT_EQ(T.RowCount, 3);
  EXPECT_EQ(RowCells(T, 2), (std::vector<String>{u"0:\u00A0", u"1:\u00A0"}));
  T.SetColCount(3);
  EXPECT_EQ(T.ColCount, 3);
  ASSERT_EQ(T.ColDescCount, 3);
  EXPECT_EQ(T.ColDesc[2]->GetAttribute(u"width"), u"100");
  EXPECT_EQ(RowCells(T, 0), (std::vector<String>{u"0:a", u"1:b", u"2:\u00A0"}));
  T.SetColCount(1);
  EXPECT_EQ(RowCells(T, 0), (std::vector<String>{u"0:a"}));
  T.SetRowCount(1);
  EXPECT_EQ(T.RowCount, 1);
  T.SetRowCount(0);
  EXPECT_EQ(ById(u"d").Count(), 0);
}

// A count asked from outside grows the table to its cap at most, laid out
// once rather than once per row or column.
TEST_F(Table, HostileCountsStopAtTheCaps)
{
  Layout(u"<table id=t><tr><td>a</td><td>b</td></tr></table>");
  TTableElement& T = Tab();
  T.SetColCount(2147483647);
  EXPECT_EQ(T.ColCount, kMaxTableColumns);
  EXPECT_EQ(T.Row(0)->Count(), kMaxTableColumns);
  T.SetColCount(1);
  T.SetRowCount(2147483647);
  EXPECT_EQ(T.RowCount, kMaxTableRows);
  EXPECT_EQ(RowCells(T, kMaxTableRows - 1), (std::vector<String>{u"0:\u00A0"}));
}

TEST_F(Table, AddedRowsAndCellsGoToTheEndOfTheLastBody)
{
  Layout(u"<table id=t><tbody><tr><td>a</td></tr></tbody><tbody id=b><tr><td>b</td></tr></tbody></table>");
  TTableElement& T = Tab();
  TTableRow& R = T.AddRow();
  TTableCell& C = R.AddCell(u"<i>x</i>");
  EXPECT_EQ(T.RowCount, 3);
  EXPECT_EQ(T.Body.back(), &R);
  EXPECT_EQ(R.Parent(), &ById(u"b"));
  EXPECT_EQ(C.Tag(), u"td");
  Document.CalcSize(800, 600);
  EXPECT_EQ(RowCells(T, 2), (std::vector<String>{u"0:x"}));
  EXPECT_NE(T.GetOuterHTML().find(u"<tr><td>b</td></tr><tr><td><i>x</i></td></tr></tbody>"), String::npos)
      << qvx::StringToUtf8(T.GetOuterHTML());
}

TEST_F(Table, AColumnStyleGoesToTheDataCellsOnly)
{
  Layout(u"<table id=t><thead><tr><th id=h>h</th></tr></thead><tr><td id=a style=\"color:red\">a</td></tr>"
         u"<tr class=group><td id=g>g</td></tr><tr class=total><td id=s>s</td></tr><tr><td id=b>b</td></tr></table>");
  Tab().SetColumnStyle(0, u"color:blue");
  for (const auto& [Id, Style] : {std::pair{u"a", u"color:blue"}, std::pair{u"b", u"color:blue"},
                                  std::pair{u"h", u""}, std::pair{u"g", u""}, std::pair{u"s", u""}})
    EXPECT_EQ(Cell(Id).GetSelfStyle(), Style) << qvx::StringToUtf8(Id);
  Document.CalcSize(800, 600);
  std::uint32_t Color = 0;
  ASSERT_TRUE(Cell(u"a").Style()->GetColorProp(cspColor, Color, false, false));
  EXPECT_EQ(Color, 0xFF0000FFu);
}

// ---------------------------------------------------------------- column sizes

// The width attributes of the table's col elements, in order.
std::vector<String> ColWidths(const TTableElement& T)
{
  std::vector<String> Widths;
  for (int i = 0; i < T.Count(); ++i)
    if (T.ChildAt(i)->Tag() == u"col") Widths.push_back(T.ChildAt(i)->GetAttribute(u"width"));
  return Widths;
}

TEST_F(Table, AfterPrepareColTagsEveryColumnHasItsOwnCol)
{
  Layout(u"<table id=t cellspacing=0><colgroup><col span=2 width=50></colgroup>"
         u"<tr><td id=a width=80 style=\"width:90px; color:red\">a</td><td>b</td><td>c</td></tr></table>");
  TTableElement& T = Tab();
  TTableColumns& Cols = *T.Columns;
  std::vector<String> Widths;
  for (int c = 0; c < 3; ++c) Widths.push_back(qvx::IntToStr(std::lround(ColPixels(c))));
  Cols.PrepareColTags();
  ASSERT_EQ(T.ColDescCount, 3);
  EXPECT_EQ(ColWidths(T), Widths);
  for (int c = 0; c < 3; ++c) {
    EXPECT_TRUE(Cols.HasOwnColTag(c)) << c;
    EXPECT_FALSE(Cols.Cols[static_cast<std::size_t>(c)].Auto) << c;
  }
  EXPECT_EQ(T.FindNode(u"colgroup"), nullptr);
  // The cells' widths went, the columns hold them now.
  EXPECT_FALSE(Cell(u"a").HasAttribute(u"width"));
  EXPECT_EQ(Cell(u"a").GetSelfStyle(), u"color:red;");
  EXPECT_EQ(T.ChildAt(0)->Tag(), u"col");
  Document.CalcSize(800, 600);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(qvx::IntToStr(std::lround(ColPixels(c))), Widths[static_cast<std::size_t>(c)]) << c;
}

TEST_F(Table, APercentColumnWritesOneDecimal)
{
  Layout(u"<table id=t width=300><col width=\"33.333%\"><col width=\"33.333%\"><col width=\"33.333%\">"
         u"<tr><td></td><td></td><td></td></tr></table>");
  Tab().Columns->PrepareColTags();
  EXPECT_EQ(ColWidths(Tab()), (std::vector<String>{u"33.3%", u"33.3%", u"33.3%"}));
}

TEST_F(Table, AChangeUnderOnePixelChangesNothing)
{
  Layout(u"<table id=t><col width=100><col width=100><tr><td>a</td><td>b</td></tr></table>");
  TTableColumns& Cols = *Tab().Columns;
  Cols.PrepareColTags();
  const std::vector<String> Before = ColWidths(Tab());
  Cols.SetColumnWidth(0, ColPixels(0) + 0.6f);
  EXPECT_EQ(ColWidths(Tab()), Before);
  Cols.SetColumnWidth(0, ColPixels(0) + 20);
  EXPECT_EQ(ColWidths(Tab()), (std::vector<String>{u"120", u"100"}));
}

// A table with a declared width grows with its last column once that
// width is gone, whether the attribute or the style attribute declared it.
class DeclaredWidth : public Table, public ::testing::WithParamInterface<const char16_t*> {};

TEST_P(DeclaredWidth, ResizingTheLastColumnRemovesIt)
{
  Layout(u"<table id=t cellspacing=0 " + String(GetParam()) + u"><tr><td>a</td><td id=b>b</td></tr></table>");
  TTableElement& T = Tab();
  ASSERT_FLOAT_EQ(T.OuterRect.Right - T.OuterRect.Left, 400);
  Cell(u"b").SetUserWidth(500);
  EXPECT_FALSE(T.HasAttribute(u"width"));
  EXPECT_EQ(T.GetSelfStyle().find(u"width"), String::npos);
  Document.CalcSize(800, 600);
  EXPECT_FLOAT_EQ(ColPixels(1), 502);  // the content width and the cell's paddings
  EXPECT_FLOAT_EQ(T.OuterRect.Right - T.OuterRect.Left, ColPixels(0) + 502);
  // A new style attribute rebuilds the own sheet: the width stays gone.
  T.SetSelfStyle(u"color:blue");
  Document.CalcSize(800, 600);
  EXPECT_FLOAT_EQ(T.OuterRect.Right - T.OuterRect.Left, ColPixels(0) + 502);
}

// Only a cell of the last column frees the table's width when its resize ends.
TEST_P(DeclaredWidth, OnlyTheLastColumnsCellFreesItWhenItsResizeEnds)
{
  Layout(u"<table id=t cellspacing=0 " + String(GetParam()) + u"><tr><td id=a>a</td><td id=b>b</td></tr></table>");
  Cell(u"a").ApplyUserSize();
  Document.CalcSize(800, 600);
  EXPECT_FLOAT_EQ(Tab().OuterRect.Right - Tab().OuterRect.Left, 400);
  Cell(u"b").ApplyUserSize();
  EXPECT_FALSE(Tab().HasAttribute(u"width"));
  EXPECT_EQ(Tab().GetSelfStyle().find(u"width"), String::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, DeclaredWidth, ::testing::Values(u"width=400", u"style=\"width:400px; color:red\""));

// Resizing a column of one of two tables sharing an id resizes the other's
// too: a header table stays aligned with its body table.
TEST_F(Table, TablesSharingAnIdResizeTogether)
{
  Layout(u"<table id=t><thead><tr><th id=h>h</th><th>i</th></tr></thead></table>"
         u"<table id=t><tr><td>a</td><td>b</td></tr></table>");
  auto& Body = dynamic_cast<TTableElement&>(*Tab().NextSibling());
  Cell(u"h").SetUserWidth(150);
  ASSERT_EQ(Body.ColDescCount, 2);
  EXPECT_EQ(Body.ColDesc[0]->GetAttribute(u"width"), u"152");
  EXPECT_EQ(ColWidths(Tab()), ColWidths(Body));
}

// A col element spanning two columns cannot hold two widths: the columns
// get col elements of their own before one of them is resized.
TEST_F(Table, AResizedColumnNeverWritesIntoASharedCol)
{
  Layout(u"<table id=t cellspacing=0><col span=2 width=100><col width=50>"
         u"<tr><td id=a>a</td><td>b</td><td>c</td></tr></table>");
  Cell(u"a").SetColumnWidthFromCell(148);
  EXPECT_EQ(ColWidths(Tab()), (std::vector<String>{u"150", u"100", u"50"}));
  Document.CalcSize(800, 600);
  EXPECT_FLOAT_EQ(ColPixels(0), 150);
  EXPECT_FLOAT_EQ(ColPixels(1), 100);
}

// The user's width is the table's content box, spacing included: the last
// column takes what the other columns and the spacing leave.
TEST_F(Table, AResizedTableGivesItsWidthToTheLastColumn)
{
  Layout(u"<table id=t style=\"width:300px; resize:both; color:red\"><col width=100><col width=100>"
         u"<tr><td>a</td><td>b</td></tr></table>");
  TTableElement& T = Tab();
  const float First = ColPixels(0);
  Document.SizingElement = &T;
  Document.PendingUserWidth = 400;
  T.ApplyUserSize();
  Document.SizingElement = nullptr;
  EXPECT_EQ(T.GetSelfStyle(), u"color:red;");
  Document.CalcSize(800, 600);
  EXPECT_FLOAT_EQ(T.FInnerWidth, 400);
  EXPECT_FLOAT_EQ(ColPixels(0), First);
}

// ---------------------------------------------------------------- sort and group

// The raw text of each body row's cell in column Col, in Body order.
std::vector<String> BodyTexts(const TTableElement& T, int Col)
{
  std::vector<String> Texts;
  for (TTableRow* R : T.Body) {
    TElement* Cell = R->Cells(Col);
    Texts.push_back(Cell ? Cell->GetRawInnerText() : u"?");
  }
  return Texts;
}

TEST_F(Table, SortingAColumnTwiceReversesIt)
{
  Layout(u"<table id=t>" + Rows({u"<td>b</td>", u"<td>c</td>", u"<td>a</td>"}) + u"</table>");
  Tab().Sort(0, true);
  EXPECT_EQ(BodyTexts(Tab(), 0), (std::vector<String>{u"a", u"b", u"c"}));
  Tab().Sort(0, true);
  EXPECT_EQ(BodyTexts(Tab(), 0), (std::vector<String>{u"c", u"b", u"a"}));
  EXPECT_TRUE(Tab().SortDescending);
}

TEST_F(Table, TotalsStayLastInTheirGroupAndGroupRowsKeepTheirPlaces)
{
  Layout(u"<table id=t>" +
         Rows({u"<td>y</td>", u"<td>x</td>"}) + u"<tr class=total><td>a-total</td></tr>" +
         u"<tr class=group><td>G</td></tr>" + Rows({u"<td>q</td>", u"<td>p</td>"}) +
         u"<tr class=total><td>0</td></tr>" + u"</table>");
  Tab().Sort(0, true);
  EXPECT_EQ(BodyTexts(Tab(), 0), (std::vector<String>{u"x", u"y", u"a-total", u"G", u"p", u"q", u"0"}));
  Tab().Sort(0, true);
  EXPECT_EQ(BodyTexts(Tab(), 0), (std::vector<String>{u"y", u"x", u"a-total", u"G", u"q", u"p", u"0"}));
}

TEST_F(Table, FloatCellsSortAsNumbersWithoutTheirSpaces)
{
  Layout(u"<table id=t>" + Rows({u"<td class=float>1 000</td>", u"<td class=float>20</td>", u"<td class=float>3.5</td>"}) +
         u"</table>");
  Tab().Sort(0, true);
  EXPECT_EQ(BodyTexts(Tab(), 0), (std::vector<String>{u"3.5", u"20", u"1 000"}));
}

TEST_F(Table, GroupingPutsOneGroupRowAboveEachRunOfEqualValues)
{
  Layout(u"<table id=t><thead><tr><th>k</th><th>v</th></tr></thead>" +
         Rows({u"<td>a</td><td>1</td>", u"<td>a</td><td>2</td>", u"<td> </td><td>3</td>"}) + u"</table>");
  TTableElement& T = Tab();
  T.Group(0);
  std::vector<String> Labels;
  for (TTableRow* R : T.Body)
    Labels.push_back(R->HasClass(u"group") ? R->GetRawInnerText() : u"row " + R->ChildAt(1)->GetRawInnerText());
  // The blank value sorts first and is labelled "-".
  EXPECT_EQ(Labels, (std::vector<String>{u"-", u"row 3", u"a", u"row 1", u"row 2"}));
  EXPECT_EQ(T.RowCount, 6);
  EXPECT_EQ(T.HeaderCell(0)->Tag(), u"desc");
  EXPECT_EQ(T.Body[1]->ChildAt(0)->Tag(), u"desc");
}

TEST_F(Table, AGroupRowShowsMarkupInACellAsText)
{
  Layout(u"<table id=t>" + Rows({u"<td>&lt;img src=x&gt;</td>"}) + u"</table>");
  Tab().Group(0);
  TElement& Cell = *Tab().Body[0]->ChildAt(0);
  EXPECT_EQ(Cell.GetRawInnerText(), u"<img src=x>");
  EXPECT_EQ(Document.FindNodebyAttr(u"img", u"src", u"x"), nullptr);
  EXPECT_EQ(Cell.Count(), 1);
}

TEST_F(Table, UngroupRestoresTheColumnAndDropsTheGroupRows)
{
  Layout(u"<table id=t><thead><tr><th field=v>v</th><th field=k>k</th></tr></thead>" +
         Rows({u"<td field=v>1</td><td field=k>b</td>", u"<td field=v>2</td><td field=k>a</td>"}) + u"</table>");
  TTableElement& T = Tab();
  T.Group(1);
  ASSERT_EQ(T.RowCount, 5);
  T.Ungroup(u"k", 0);
  EXPECT_EQ(T.RowCount, 3);
  EXPECT_EQ(T.HeaderCell(0)->GetRawInnerText(), u"k");
  EXPECT_EQ(T.HeaderCell(0)->Tag(), u"th");
  EXPECT_EQ(BodyTexts(T, 0), (std::vector<String>{u"a", u"b"}));
  EXPECT_EQ(T.Body[0]->ChildAt(0)->Tag(), u"td");
}

// ---------------------------------------------------------------- as text

TEST_F(Table, AsCSVQuotesEachCellTabsBetweenColumnsAndCrLfBetweenRows)
{
  Style(u"<table id=t><tr><td>a</td><td>b </td></tr><tr><td>c</td><td>d</td></tr></table>");
  EXPECT_EQ(Tab().AsCSV(), u"\"a\"\t\"b\"\r\n\"c\"\t\"d\"");
}

TEST_F(Table, AsCSVDoublesQuotesRepeatsSpansAndLeavesMissingCellsEmpty)
{
  Style(u"<table id=t><tr><td colspan=2>say \"hi\"</td><td>x</td></tr><tr><td>y</td></tr></table>");
  EXPECT_EQ(Tab().AsCSV(), u"\"say \"\"hi\"\"\"\t\"say \"\"hi\"\"\"\t\"x\"\r\n\"y\"\t\t");
}

TEST(FormatPercent, OneDecimalAtMost)
{
  const std::pair<double, StringView> Cases[] = {{33.333, u"33.3"}, {12.96, u"13"}, {50, u"50"}, {0.04, u"0"}, {7.56, u"7.6"}};
  for (const auto& [Value, Text] : Cases) EXPECT_EQ(FormatPercent(Value), Text) << Value;
}

}  // namespace
}  // namespace html
