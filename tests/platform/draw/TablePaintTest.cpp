// Tables painted on the anti-aliased canvas, checked by their pixels.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTable.h"
#include "html/canvas/htMetaCanvas.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drMetaCanvas.h"
#include "platform/draw/drObjectsGP.h"

namespace html {
namespace {

class TablePaint : public ::testing::Test {
protected:
  void Paint(StringView Html, int Width = 200, int Height = 200)
  {
    Document->Parse(Html, heUTF16, 0);
    PaintLoaded(Width, Height);
  }
  void PaintLoaded(int Width = 200, int Height = 200)
  {
    Document->CalcSize(Width, Height);
    Bitmap.SetSize(Width, Height);
    Bitmap.Image().fill(Qt::white);
    Document->Draw(&Bitmap, TRect{0, 0, Width, Height});
  }
  QRgb At(int X, int Y) const { return Bitmap.Image().pixel(X, Y); }
  TElement& ById(StringView Id)
  {
    THtNode* Node = Document->FindNodebyAttr(u"", u"id", Id);
    EXPECT_NE(Node, nullptr) << qvx::StringToUtf8(Id);
    return *static_cast<TElement*>(Node);
  }

  std::unique_ptr<THtDocument> Document = std::make_unique<THtDocument>(&GPCanvasClass(), false);
  THtBitmapGP Bitmap{1, 1};
};

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kLime = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kClear = 0;

// Blue ink, also where anti-aliasing shares a line between two pixels.
bool Bluish(QRgb P) { return qAlpha(P) > 0 && qBlue(P) > 100 && qRed(P) < 100; }  // the document paints no background of its own

TEST_F(TablePaint, EachCellPaintsItsBackground)
{
  Paint(u"<body style='margin:0'><table style='border-spacing:2px' cellpadding=0>"
        u"<tr><td style='width:40px;height:40px;background:#f00'></td><td style='width:40px;height:40px;background:#0f0'></td></tr>"
        u"<tr><td style='width:40px;height:40px;background:#00f'></td><td style='width:40px;height:40px;background:#ff0'></td></tr>"
        u"</table></body>");
  // Cells of 40 px from x 2 and 44, y 2 and 44.
  EXPECT_EQ(At(20, 20), kRed);
  EXPECT_EQ(At(60, 20), kLime);
  EXPECT_EQ(At(20, 60), kBlue);
  EXPECT_EQ(At(60, 60), kYellow);
  EXPECT_EQ(At(43, 20), kClear);  // the spacing between the cells
  EXPECT_EQ(At(20, 43), kClear);
}

// The second row has one cell of two columns' rows: where it has none, only
// a background running across the row shows.
TEST_F(TablePaint, RowBackgroundRunsAcrossTheRowOnlyWhereCellsTouch)
{
  for (const int Spacing : {0, 2}) {
    SCOPED_TRACE(Spacing);
    Document = std::make_unique<THtDocument>(&GPCanvasClass(), false);
    Paint(u"<body style='margin:0'><table cellpadding=0 style='border-spacing:" +
          qvx::Utf8ToString(std::to_string(Spacing)) +
          u"px'><tr><td style='width:40px;height:40px'></td><td style='width:40px;height:40px'></td></tr>"
          u"<tr style='background:#f00'><td style='width:40px;height:40px'></td></tr></table></body>");
    const int Second = 40 + 2 * Spacing + 20;  // the middle of the second row
    EXPECT_EQ(At(20, Second), kRed);
    EXPECT_EQ(At(60, Second), Spacing == 0 ? kRed : kClear);
    if (Spacing > 0) {
      EXPECT_EQ(At(1, Second), kClear);  // the spacing before the cell
    }
  }
}

// Our parser puts a caption after its table; the test moves it back in as
// the table's first child and has the table recognise it again.
TEST_F(TablePaint, TableBackgroundStartsBelowTheCaption)
{
  Document->Parse(u"<body style='margin:0'><table id=t style='background:#00f;border-spacing:0' cellpadding=0>"
                  u"<tr><td><div style='width:80px;height:40px'></div></td></tr></table>"
                  u"<caption id=c><div style='height:30px'></div></caption></body>",
                  heUTF16, 0);
  TElement& T = ById(u"t");
  std::unique_ptr<THtNode> Caption = Document->BodyElement->ChildNodeList()->Extract(&ById(u"c"));
  ASSERT_TRUE(Caption);
  Caption->SetParent(&T);
  T.ChildNodeList()->Insert(0, std::move(Caption));
  static_cast<TTableElement&>(T).Prepared = false;
  PaintLoaded();
  ASSERT_EQ(static_cast<TTableElement&>(T).Caption, &ById(u"c"));
  EXPECT_EQ(At(40, 15), kClear);
  EXPECT_EQ(At(40, 31), kBlue);
  EXPECT_EQ(At(40, 69), kBlue);
  EXPECT_EQ(At(40, 71), kClear);
}

TEST_F(TablePaint, ABorderedBodyFramesItsRows)
{
  Paint(u"<body style='margin:0'><table cellpadding=0 style='border-spacing:0'>"
        u"<tbody style='border:4px solid #0f0'>"
        u"<tr><td style='width:80px;height:30px'></td></tr><tr><td style='width:80px;height:30px'></td></tr>"
        u"</tbody></table></body>");
  EXPECT_EQ(At(1, 30), kLime);   // the left side beside both rows
  EXPECT_EQ(At(40, 1), kLime);   // the top over the first row
  EXPECT_EQ(At(40, 58), kLime);  // the bottom under the second row
  EXPECT_EQ(At(40, 30), kClear);
}

// Rows of 20 px from y 0 (no spacing): row 3 starts at y 60.
TEST_F(TablePaint, InsertionMarksAreADiscABarAndAWhitePlus)
{
  const String Rows = u"<tr><td style='width:80px;height:20px'></td><td style='width:80px;height:20px'></td></tr>";
  Document->Parse(u"<body style='margin:0'><table id=t cellpadding=0 style='margin:20px;border-spacing:0'>" + Rows +
                      Rows + Rows + Rows + u"</table></body>",
                  heUTF16, 0);
  Document->DesignerSelectionColor = kBlue;
  auto& T = static_cast<TTableElement&>(ById(u"t"));
  T.AddRowMark = 3;
  PaintLoaded();
  const int X = 20, Y = 80;
  EXPECT_EQ(At(X - 5, Y - 3), kBlue);            // inside the disc, clear of the plus
  EXPECT_EQ(At(X - 7, Y + 7), kClear);           // outside the 8 px radius at the corner
  EXPECT_EQ(At(X + 3, Y), 0xFFFFFFFFu);          // the plus's horizontal arm
  EXPECT_EQ(At(X, Y + 4), 0xFFFFFFFFu);          // its vertical arm
  // The bar's 1 px outline across the table, shared by two pixel rows where it
  // lies on their boundary.
  EXPECT_TRUE(Bluish(At(X + 100, Y - 1)));
  EXPECT_TRUE(Bluish(At(X + 100, Y + 1)) || Bluish(At(X + 100, Y + 2)));
  EXPECT_EQ(At(X + 100, Y + 5), kClear);

  T.AddRowMark = -1;
  T.AddColMark = T.ColCount;  // after the last column: at the right edge
  PaintLoaded();
  const int Right = 20 + 160;
  EXPECT_EQ(At(Right - 5, 20 - 8 - 3), kBlue);
  EXPECT_TRUE(Bluish(At(Right - 1, 60)));  // the column bar down the table
  EXPECT_EQ(At(Right - 6, 60), kClear);
}

// ---- hit testing ----

// Cells of 40 px at x 4..44 and 48..88, rows at y 4..44 and 48..88.
TEST_F(TablePaint, TheGapBetweenCellsHitsTheTableNotTheRow)
{
  Paint(u"<body style='margin:0'><table id=t cellpadding=0 style='border-spacing:4px'>"
        u"<tr id=r1><td id=a style='width:40px;height:40px'>x</td><td style='width:40px;height:40px'>y</td></tr>"
        u"<tr id=r2><td style='width:40px;height:40px'>z</td><td id=w style='width:40px;height:40px'>w</td></tr>"
        u"</table></body>");
  auto& T = static_cast<TTableElement&>(ById(u"t"));
  auto& Row = static_cast<TTableRow&>(ById(u"r1"));
  const auto RowHits = [&](float X, float Y) {
    return Row.ContainsPoint(X, Y, Row.GetRealLeft(), Row.GetRealTop(), false, false);
  };
  EXPECT_TRUE(RowHits(20, 20));   // in the first cell
  EXPECT_FALSE(RowHits(46, 20));  // between the cells
  EXPECT_FALSE(Row.ContainsPoint(20, 20, Row.GetRealLeft(), Row.GetRealTop(), true, false));
  EXPECT_TRUE(T.ContainsPoint(46, 20, T.GetRealLeft(), T.GetRealTop(), false, false));
  EXPECT_FALSE(T.ContainsPoint(46, 20, T.GetRealLeft(), T.GetRealTop(), true, false));
  EXPECT_FALSE(T.ContainsPoint(95, 20, T.GetRealLeft(), T.GetRealTop(), false, false));

  // At the second row's height, right of the table: the text run of the
  // nearest cell of that row.
  const auto CellOfRun = [](THtLineBlock* Run) -> TElement* {
    if (!Run) return nullptr;
    return Run->IsText() ? Run->E->Parent() : Run->E;
  };
  THtLineBlock* Block = T.GetNearestLineBlockAt(150, 60);
  ASSERT_NE(Block, nullptr);
  EXPECT_TRUE(Block->IsText());
  EXPECT_EQ(CellOfRun(Block), &ById(u"w"));
  EXPECT_EQ(CellOfRun(T.GetNearestLineBlockAt(2, 20)), &ById(u"a"));
  EXPECT_EQ(T.GetNearestLineBlockAt(20, 150), nullptr);
}

// ---- page by page ----

// The document laid out on screen, then switched to pages of Height px as
// paging does; each page lays the table out and paints it, which moves its
// page positions on.
class PagedTablePaint : public TablePaint {
protected:
  void Page(StringView Html, float Height)
  {
    Document->Parse(Html, heUTF16, 0);
    Document->CalcSize(200, static_cast<int>(Height));
    Document->Paged = true;
    Document->BeforeCalcLayout();
    Document->PageHeightPixels = Height;
    Document->PageBottom = Height;
  }
  void NextPage()
  {
    Document->SetFlag(efCompletelyDrawn, true, false, true);
    Document->PageOverflow = false;
    Tab().CalcLayout();
    Bitmap.SetSize(200, 200);
    Bitmap.Image().fill(Qt::transparent);
    Document->Draw(&Bitmap, TRect{0, 0, 200, 200});
  }
  TTableElement& Tab() { return static_cast<TTableElement&>(ById(u"t")); }
  // Pixels with ink that is neither clear nor one of the fills in the area.
  int Ink(const QRect& Area, std::initializer_list<QRgb> Fills) const
  {
    int Count = 0;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
      for (int X = Area.left(); X <= Area.right(); ++X)
        if (const QRgb P = At(X, Y); qAlpha(P) != 0 && std::find(Fills.begin(), Fills.end(), P) == Fills.end()) ++Count;
    return Count;
  }
};

// Rows of 60 px on pages of 150 px: rows 0 and 1 on page 1, row 2 on page 2.
TEST_F(PagedTablePaint, ARowSpanContinuesItsBoxButNotItsTextOnTheNextPage)
{
  Page(u"<body style='margin:0'><table id=t cellpadding=0 style='border-spacing:0'>"
       u"<tr style='page-break-inside:avoid'><td rowspan=3 style='width:60px;background:#f00;border:3px solid #00f;"
       u"font:20px \"DejaVu Sans\"'>AAA</td><td style='width:60px;height:54px;border:3px solid #00f'></td></tr>"
       u"<tr style='page-break-inside:avoid'><td style='height:54px;border:3px solid #00f'></td></tr>"
       u"<tr style='page-break-inside:avoid'><td style='height:54px;border:3px solid #00f'></td></tr></table></body>",
       150);
  NextPage();
  TTableElement& T = Tab();
  EXPECT_EQ(T.LastRowtoPrint, 1);
  EXPECT_GT(Ink(QRect(3, 3, 60, 100), {kRed, kBlue}), 0);  // the text on page 1
  EXPECT_EQ(T.FirstRowtoPrint, 2);  // painting moved on past the last row painted
  NextPage();
  EXPECT_EQ(T.FirstRowtoPrint, 3);
  // Page 2: the cell's background and border from the top of the page, no text.
  EXPECT_EQ(At(1, 1), kBlue);
  EXPECT_EQ(At(30, 30), kRed);
  EXPECT_EQ(At(1, 55), kBlue);
  EXPECT_EQ(Ink(QRect(3, 3, 60, 50), {kRed, kBlue}), 0);
}

// Two header rows of 40 px below 100 px of other content on a 150 px page:
// the second does not fit, so nothing of the table shows.
TEST_F(PagedTablePaint, APageWithoutRoomForTheHeaderRowsPaintsNothingOfTheTable)
{
  Page(u"<body style='margin:0'><div style='height:100px'></div><table id=t cellpadding=0 style='border-spacing:0;"
       u"border:2px solid #00f'><thead><tr style='page-break-inside:avoid;background:#0f0'><td style='height:40px'>"
       u"</td></tr><tr style='page-break-inside:avoid;background:#0f0'><td style='width:50px;height:40px'></td></tr>"
       u"</thead><tr><td style='height:20px'></td></tr></table></body>",
       150);
  NextPage();
  EXPECT_FALSE(Tab().HeaderFit);
  EXPECT_EQ(Ink(QRect(0, 100, 200, 100), {}), 0);
}

// The pager's pages, replayed: 40 rows of 20 px on pages of 340 px take
// three pages, and the last one starts with the header row again.
TEST(PagedTableReplay, TheLastPageStartsWithTheHeaderBackground)
{
  std::string Rows;
  for (int i = 0; i < 40; ++i) Rows += "<tr><td>r" + std::to_string(i) + "</td></tr>";
  THtDocument Document(&GPCanvasClass().PrintCanvasClass(), false);
  Document.ParseStyles(u"@page{size:100mm 90mm;margin:0} body{margin:0;line-height:20px}");
  Document.Parse(qvx::Utf8ToString("<table cellpadding=0 style='border-spacing:0;width:100px'><thead>"
                                   "<tr style='background:#0f0'><td>H</td></tr></thead>" + Rows + "</table>"),
                 heUTF16, 0);
  Document.GeneratePagesForPrint(0, 0, false, 0);
  auto& Recorder = dynamic_cast<THtMetaCanvas&>(*Document.Surface);
  ASSERT_EQ(Recorder.GetPageCount(), 3);
  THtCanvasGP Canvas;
  const QImage Page = PaintRecordedPage(Recorder.GetMetaPage(2), Canvas, 96);
  for (const int Y : {1, 10, 18}) EXPECT_EQ(Page.pixel(90, Y), kLime) << Y;
  EXPECT_NE(Page.pixel(90, 30), kLime);
  // The header's text "H" on the background.
  int Ink = 0;
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 20; ++X) Ink += qGreen(Page.pixel(X, Y)) < 128 ? 1 : 0;
  EXPECT_GT(Ink, 0);
}

// Outlook's status bar and a divider whose only cell holds a hidden element,
// on a page: both rows print with their height, background and border.
TEST(PagedTableReplay, RowsOfCellsShowingNothingPrint)
{
  THtDocument Document(&GPCanvasClass().PrintCanvasClass(), false);
  Document.ParseStyles(u"@page{size:100mm 90mm;margin:0} body{margin:0}");
  Document.Parse(u"<table width=100% cellpadding=0 cellspacing=0><tr><td bgcolor=#f00 height=10><!--[if mso]>&nbsp;<![endif]--></td></tr></table>"
                 u"<table width=100% cellpadding=0 cellspacing=0><tr><td style='border-top:3px solid #00f'><div style='display:none'>x</div></td></tr></table>",
                 heUTF16, 0);
  Document.GeneratePagesForPrint(0, 0, false, 0);
  auto& Recorder = dynamic_cast<THtMetaCanvas&>(*Document.Surface);
  THtCanvasGP Canvas;
  const QImage Page = PaintRecordedPage(Recorder.GetMetaPage(0), Canvas, 96);
  for (const int Y : {1, 5, 8}) EXPECT_EQ(Page.pixel(40, Y), kRed) << Y;
  EXPECT_EQ(Page.pixel(40, 11), kBlue);
  EXPECT_EQ(Page.pixel(40, 14), 0xFFFFFFFF);
}

}  // namespace
}  // namespace html
