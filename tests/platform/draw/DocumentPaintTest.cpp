// Documents laid out and painted on the anti-aliased canvas, checked by
// their pixels.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htLineBlock.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drObjectsGP.h"

namespace html {
namespace {

class DocumentPaint : public ::testing::Test {
protected:
  // Parses, lays out at Width x Height and paints into Bitmap.
  void Paint(StringView Html, int Width = 200, int Height = 200)
  {
    Document.Parse(Html, heUTF16, 0);
    PaintLoaded(Width, Height);
  }
  void PaintLoaded(int Width, int Height)
  {
    Document.CalcSize(Width, Height);
    Bitmap.SetSize(Width, Height);
    Bitmap.Image().fill(Qt::white);
    Document.Draw(&Bitmap, TRect{0, 0, Width, Height});
  }
  QRgb At(int X, int Y) const { return Bitmap.Image().pixel(X, Y); }
  TElement& ById(StringView Id)
  {
    THtNode* Node = Document.FindNodebyAttr(u"", u"id", Id);
    EXPECT_NE(Node, nullptr) << qvx::StringToUtf8(Id);
    return *static_cast<TElement*>(Node);
  }
  // The middle of an element's border box on the surface.
  QPoint Middle(const TElement& E)
  {
    const TRectF R = E.BorderRect();
    return {static_cast<int>(E.GetRealLeft() + (R.Left + R.Right) / 2),
            static_cast<int>(E.GetRealTop() + (R.Top + R.Bottom) / 2)};
  }

  THtDocument Document{&GPCanvasClass(), false};
  THtBitmapGP Bitmap{1, 1};
};

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kLime = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;

TEST_F(DocumentPaint, LayersPaintInStackingOrder)
{
  Paint(u"<body style='margin:0'><div style='position:relative;z-index:0;width:100px;height:100px'>"
        u"<div style='position:absolute;z-index:-1;left:0;top:0;width:50px;height:50px;background:#f00'></div>"
        u"<div style='width:50px;height:50px;background:#0f0'></div>"
        u"<div style='position:absolute;left:25px;top:25px;width:50px;height:50px;background:#00f'></div>"
        u"</div></body>");
  EXPECT_EQ(At(10, 10), kLime);  // over the negative layer
  EXPECT_EQ(At(40, 40), kBlue);  // the positioned box over the normal flow
  EXPECT_EQ(At(70, 70), kBlue);
}

TEST_F(DocumentPaint, TransparentBoxesPaintNothingAndCountAsDrawn)
{
  Paint(u"<body style='margin:0'><div id=o style='opacity:0;width:50px;height:50px;background:#f00'>"
        u"<div id=c style='height:20px;background:#f00'></div></div></body>");
  EXPECT_NE(At(5, 5), kRed);
  EXPECT_NE(At(30, 30), kRed);
  EXPECT_TRUE(ById(u"c").Flags.Has(efCompletelyDrawn));
}

TEST_F(DocumentPaint, AZeroScalePaintsNothingAndLeavesTheStateAlone)
{
  Paint(u"<body style='margin:0'><div style='overflow:hidden;width:100px;height:100px'>"
        u"<div style='transform:scale(0);width:50px;height:50px;background:#f00'></div>"
        u"<div style='width:50px;height:50px;background:#0f0'></div></div>"
        u"<div style='width:150px;height:20px;background:#00f'></div></body>");
  EXPECT_NE(At(25, 25), kRed);
  EXPECT_EQ(At(25, 75), kLime);
  // Outside the clipping box once more: its clip was taken off.
  EXPECT_EQ(At(125, 110), kBlue);
}

TEST_F(DocumentPaint, HiddenOverflowWithARadiusClipsTheCorners)
{
  Paint(u"<body style='margin:0'><div style='overflow:hidden;border-radius:20px;width:60px;height:60px'>"
        u"<div style='height:60px;background:#f00'></div></div></body>");
  EXPECT_EQ(At(30, 30), kRed);
  for (const QPoint Corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 59), QPoint(59, 59), QPoint(2, 2)})
    EXPECT_NE(At(Corner.x(), Corner.y()), kRed) << Corner.x() << "," << Corner.y();
}

TEST_F(DocumentPaint, ABackgroundFillsExactlyItsBorderBox)
{
  Paint(u"<body style='margin:0'><div style='margin:10px;width:20px;height:20px;background:#f00'></div></body>");
  for (int I = 10; I < 30; ++I) {
    EXPECT_EQ(At(I, 10), kRed) << I;
    EXPECT_EQ(At(I, 29), kRed) << I;
    EXPECT_EQ(At(10, I), kRed) << I;
    EXPECT_EQ(At(29, I), kRed) << I;
  }
  for (int I = 9; I <= 30; ++I) {
    EXPECT_NE(At(I, 9), kRed) << I;
    EXPECT_NE(At(9, I), kRed) << I;
    EXPECT_NE(At(I, 30), kRed) << I;
    EXPECT_NE(At(30, I), kRed) << I;
  }
}

TEST_F(DocumentPaint, AGradientToTheBottomEndsOnTheBottomRow)
{
  Paint(u"<body style='margin:0'><div style='width:10px;height:100px;"
        u"background-image:linear-gradient(to bottom,#f00,#00f 100%)'></div></body>");
  EXPECT_GE(qBlue(At(5, 99)), 250);
  EXPECT_LE(qRed(At(5, 99)), 5);
  EXPECT_GE(qRed(At(5, 0)), 250);
}

TEST_F(DocumentPaint, ABitmapAtScaleTwoIsDrawnAt192Dpi)
{
  Document.Parse(u"<body style='margin:0'><div style='width:20px;height:20px;background:#f00'></div></body>",
                 heUTF16, 0);
  Document.CalcSize(100, 100);
  const std::unique_ptr<THtCanvasBitmap> Result = Document.AsBitmap({0, 0, 200, 200}, {0, 0, 200, 200}, 2);
  ASSERT_NE(Result, nullptr);
  EXPECT_EQ(Document.DPI, 192);
  EXPECT_EQ(Document.Surface->DPI, 192);
  const QImage& Image = static_cast<THtBitmapGP&>(*Result).Image();
  EXPECT_EQ(Image.pixel(39, 39), kRed);
  EXPECT_NE(Image.pixel(41, 41), kRed);
}

TEST_F(DocumentPaint, HostileShadowsStayBoundedAndHairlinesShow)
{
  const auto Started = std::chrono::steady_clock::now();
  Paint(u"<body style='margin:0'><div style='width:100px;height:50px;box-shadow:1000000px 0 1000px red'></div>"
        u"<div style='margin-top:20px;width:600px;height:400px;background:#fff;box-shadow:0 1px 0 #000'></div></body>",
        800, 600);
  EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(5));
  // The hairline under the large box.
  EXPECT_EQ(At(300, 470), 0xFF000000u);
  EXPECT_NE(At(300, 471), 0xFF000000u);
}

TEST_F(DocumentPaint, TheNewsletterShowsItsBands)
{
  Document.LoadfromFile(qvx::Utf8ToString(QVX_FIXTURES "/html/newsletter.html"));
  PaintLoaded(800, 1200);
  const QPoint Hero = Middle(ById(u"hero"));
  EXPECT_EQ(At(Hero.x() - 250, Hero.y()), 0xFF2A6F4Eu);
  TElement& Button = ById(u"hero-button");
  const QPoint Fill = Middle(Button);
  const auto ButtonLeft = static_cast<int>(Button.GetRealLeft() + Button.BorderRect().Left);
  // In the left padding, clear of the button's text.
  EXPECT_EQ(At(ButtonLeft + 8, Fill.y()), 0xFFF2B632u);
  EXPECT_EQ(At(ButtonLeft, Fill.y()), 0xFF1D4D36u);
  // The page beside the centred wrapper.
  EXPECT_EQ(At(50, Hero.y()), 0xFFEEF1F4u);
}

// ---- text ----

// The pixels of Image with ink (neither white nor transparent) outside
// Inside; those inside go to InkInside.
int InkOutside(const QImage& Image, const QRect& Inside, int& InkInside)
{
  int Outside = 0;
  InkInside = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) {
      const QRgb P = Image.pixel(X, Y);
      if (qAlpha(P) == 0 || P == 0xFFFFFFFF) continue;
      (Inside.contains(X, Y) ? InkInside : Outside) += 1;
    }
  return Outside;
}

QRect RunRect(TElement& Paragraph)
{
  const TRectF R = static_cast<TElement*>(Paragraph.LastChild())->LineBlocks->First()->RealRect();
  return QRect(QPoint(static_cast<int>(std::floor(R.Left)), static_cast<int>(std::floor(R.Top))),
               QPoint(static_cast<int>(std::ceil(R.Right)) - 1, static_cast<int>(std::ceil(R.Bottom)) - 1));
}

TEST_F(DocumentPaint, TextLeavesInkOnlyInsideItsRun)
{
  Paint(u"<body style='margin:0'><p id=p style='margin:10px;font:16px \"DejaVu Sans\"'>Hello</p></body>");
  const QRect Run = RunRect(ById(u"p"));
  int Inside = 0;
  EXPECT_EQ(InkOutside(Bitmap.Image(), Run, Inside), 0);
  EXPECT_GT(Inside, 20);
}

TEST_F(DocumentPaint, AnUnderlineIsADarkRowAcrossTheRun)
{
  Paint(u"<body style='margin:0'><p id=p style='margin:10px;font:16px \"DejaVu Sans\";"
        u"text-decoration:underline'>Hello</p></body>");
  const QRect Run = RunRect(ById(u"p"));
  bool Found = false;
  for (int Y = Run.top(); Y <= Run.bottom() && !Found; ++Y) {
    bool Dark = true;
    for (int X = Run.left() + 1; X < Run.right() - 1; ++X) Dark = Dark && qGray(At(X, Y)) < 128;
    Found = Dark;
  }
  EXPECT_TRUE(Found);
}

TEST_F(DocumentPaint, ATextShadowAddsRedBelowAndRightOfTheGlyphs)
{
  Paint(u"<body style='margin:0'><p style='margin:10px;font:16px \"DejaVu Sans\";text-shadow:2px 2px red'>"
        u"Hello</p></body>");
  int Red = 0;
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 200; ++X) {
      const QRgb P = At(X, Y);
      // A red pixel whose glyph pixel 2 px up and left is dark.
      if (qRed(P) > 200 && qGreen(P) < 100 && qBlue(P) < 100 && X >= 2 && Y >= 2 && qGray(At(X - 2, Y - 2)) < 128)
        ++Red;
    }
  EXPECT_GT(Red, 10);
}

TEST_F(DocumentPaint, AnArabicWordInArialPaintsAsInDejaVuSans)
{
  const String Word = u"\u0645\u0631\u062D\u0628\u0627";
  const auto PaintIn = [&](const String& Family, float& Width) {
    THtDocument Doc{&GPCanvasClass(), false};
    Doc.Parse(u"<body style='margin:0'><p id=p style='margin:10px;font:16px " + Family + u"'>" + Word + u"</p></body>",
              heUTF16, 0);
    Doc.CalcSize(200, 100);
    THtBitmapGP Image{200, 100};
    Image.Image().fill(Qt::white);
    Doc.Draw(&Image, TRect{0, 0, 200, 100});
    auto& P = *static_cast<TElement*>(Doc.FindNodebyAttr(u"", u"id", u"p"));
    Width = static_cast<TElement*>(P.LastChild())->LineBlocks->First()->LogicalWidth;
    return Image.Image().copy();
  };
  float ArialWidth = 0, DejaVuWidth = 0;
  const QImage Arial = PaintIn(u"Arial", ArialWidth);
  const QImage DejaVu = PaintIn(u"\"DejaVu Sans\"", DejaVuWidth);
  EXPECT_GT(DejaVuWidth, 0);
  EXPECT_FLOAT_EQ(ArialWidth, DejaVuWidth);
  EXPECT_TRUE(Arial == DejaVu);
}

}  // namespace
}  // namespace html
