// Tables painted on the anti-aliased canvas, checked by their pixels.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <memory>
#include <string>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTable.h"
#include "platform/draw/drCanvasClasses.h"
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
constexpr QRgb kClear = 0;  // the document paints no background of its own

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

}  // namespace
}  // namespace html
