// Documents laid out and painted on the anti-aliased canvas, checked by
// their pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Common/xUnicode.h"
#include "html/canvas/htShadow.h"
#include "html/layout/htDocument.h"
#include "html/layout/htLineBlock.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drCanvasGP.h"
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
  void PaintLoaded(int Width, int Height) { PaintOn(Document, Width, Height); }
  // Paints Html on a document of its own (a document parses once); answers it.
  THtDocument& PaintAnew(StringView Html, int Width = 200, int Height = 200)
  {
    Fresh = std::make_unique<THtDocument>(&GPCanvasClass(), false);
    Fresh->Parse(Html, heUTF16, 0);
    PaintOn(*Fresh, Width, Height);
    return *Fresh;
  }
  void PaintOn(THtDocument& Doc, int Width, int Height)
  {
    Doc.CalcSize(Width, Height);
    Bitmap.SetSize(Width, Height);
    Bitmap.Image().fill(Qt::white);
    Doc.Draw(&Bitmap, TRect{0, 0, Width, Height});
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
  std::unique_ptr<THtDocument> Fresh;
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

// The anti-aliased canvas, adding up the pixels of every bitmap it makes: a
// shadow is rendered into one, and its blur's work follows its size.
class TCountingCanvasGP : public THtCanvasGP {
public:
  static inline std::uint64_t Pixels = 0;
  std::unique_ptr<THtCanvasBitmap> CreateBitmap(int width, int height) const override
  {
    Pixels += static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0));
    return THtCanvasGP::CreateBitmap(width, height);
  }
};

TEST_F(DocumentPaint, HostileShadowsStayBoundedAndHairlinesShow)
{
  static const THtCanvasClass counting([] { return std::make_unique<TCountingCanvasGP>(); });
  Fresh = std::make_unique<THtDocument>(&counting, false);
  Fresh->Parse(u"<body style='margin:0'><div style='width:100px;height:50px;box-shadow:1000000px 0 1000px red'></div>"
               u"<div style='margin-top:20px;width:600px;height:400px;background:#fff;box-shadow:0 1px 0 #000'></div></body>",
               heUTF16, 0);
  TCountingCanvasGP::Pixels = 0;
  PaintOn(*Fresh, 800, 600);
  // What shows of the shadows, with the widest blur's margin around the view:
  // the far offset and the huge blur cost no more than that.
  const std::uint64_t margin = 2 * static_cast<std::uint64_t>(ShadowMargin(kMaxShadowBlur));
  EXPECT_LE(TCountingCanvasGP::Pixels, (800 + margin) * (600 + margin));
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

// ---- backgrounds ----

// A PNG of one colour as a data: address.
String PngDataUrl(int Width, int Height, QRgb Colour)
{
  QImage Image(Width, Height, QImage::Format_ARGB32);
  Image.fill(Colour);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return u"data:image/png;base64," + qvx::Utf8ToString(Bytes.toBase64().toStdString());
}

// A 10-px red square on a 100-px box at the page's corner: where the
// repeat keyword says, and only there.
TEST_F(DocumentPaint, BackgroundRepeatKeywordsTakeEffect)
{
  const String Url = PngDataUrl(10, 10, kRed);
  struct TCase {
    const char16_t* Declarations;  // %s stands for the picture's address
    bool AcrossRed, DownRed;       // at (55, 5) and at (5, 55)
  } const Cases[] = {
      {u"background:url(%s)", true, true},
      {u"background:url(%s) no-repeat", false, false},
      {u"background-image:url(%s);background-repeat:no-repeat", false, false},
      {u"background:url(%s) repeat-x", true, false},
      {u"background-image:url(%s);background-repeat:repeat-y", false, true},
  };
  for (const TCase& C : Cases) {
    String Style = C.Declarations;
    Style.replace(Style.find(u"%s"), 2, Url);
    SCOPED_TRACE(qvx::StringToUtf8(C.Declarations));
    PaintAnew(u"<body style='margin:0'><div style='width:100px;height:100px;" + Style + u"'></div></body>");
    EXPECT_EQ(At(5, 5), kRed);
    EXPECT_EQ(At(55, 5) == kRed, C.AcrossRed);
    EXPECT_EQ(At(5, 55) == kRed, C.DownRed);
    EXPECT_EQ(At(55, 55) == kRed, C.AcrossRed && C.DownRed);
  }
}

// ---- text ----

// Ink: an opaque dark pixel (the unpainted surface is transparent).
bool IsDark(QRgb P)
{
  return qAlpha(P) > 128 && qGray(P) < 128;
}

// Dark pixels inside the element's border box on the surface.
int DarkPixelsIn(const QImage& Image, const TElement& E)
{
  const TRectF R = E.BorderRect();
  const int Left = static_cast<int>(E.GetRealLeft() + R.Left), Top = static_cast<int>(E.GetRealTop() + R.Top);
  const int Right = static_cast<int>(E.GetRealLeft() + R.Right), Bottom = static_cast<int>(E.GetRealTop() + R.Bottom);
  int Dark = 0;
  for (int Y = std::max(Top, 0); Y < std::min(Bottom, Image.height()); ++Y)
    for (int X = std::max(Left, 0); X < std::min(Right, Image.width()); ++X) Dark += IsDark(Image.pixel(X, Y));
  return Dark;
}

// Text cut by its box's edge ends in an ellipsis: the last ink is its dots,
// low on the line, lower than the last ink of the text merely clipped.
TEST_F(DocumentPaint, TextOverflowEllipsisEndsInDots)
{
  // The top ink row of the last three ink columns, and of all the ink.
  const auto Tops = [&](StringView Overflow) {
    PaintAnew(u"<body style='margin:0'><div style='width:80px;overflow:hidden;white-space:nowrap;"
              u"font:16px \"DejaVu Sans\";text-overflow:" + String(Overflow) + u"'>HHHHHHHHHHHHHH</div></body>");
    const QImage& Image = Bitmap.Image();
    int Top = Image.height(), LastColumns = Image.height(), Right = -1;
    for (int X = Image.width() - 1; X >= 0 && Right < 0; --X)
      for (int Y = 0; Y < Image.height(); ++Y)
        if (IsDark(Image.pixel(X, Y))) Right = X;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X <= Right; ++X)
        if (IsDark(Image.pixel(X, Y))) {
          Top = std::min(Top, Y);
          if (X > Right - 3) LastColumns = std::min(LastColumns, Y);
        }
    return std::pair{Top, LastColumns};
  };
  const auto [ClipTop, ClipLast] = Tops(u"clip");
  const auto [Top, Last] = Tops(u"ellipsis");
  EXPECT_EQ(Top, ClipTop);
  EXPECT_GT(Last, ClipLast);
  EXPECT_GT(Last, Top + 6);
}

// The text a positioned or z-indexed box holds itself paints in the box's
// layer 0, beside its children; a fieldset's legend is such a box.
TEST_F(DocumentPaint, TextDirectlyInsideAPositionedBoxShows)
{
  const struct {
    const char* Name;
    const char16_t* Body;
  } Cases[] = {
      {"absolute", u"<div id=b style='position:absolute;left:20px;top:20px;width:120px;height:30px'>Hello</div>"},
      {"fixed", u"<div id=b style='position:fixed;left:20px;top:20px;width:120px;height:30px'>Hello</div>"},
      {"relative with a z-index", u"<div id=b style='position:relative;z-index:2;width:120px'>Hello</div>"},
      {"translucent inside a relative box", u"<div style='position:relative'><div id=b style='opacity:0.99'>Hello</div></div>"},
      {"legend", u"<fieldset style='margin:20px'><legend id=b>Legend</legend>in the set</fieldset>"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    THtDocument& Doc = PaintAnew(u"<body style='margin:0;font:16px \"DejaVu Sans\"'>" + String(C.Body) + u"</body>");
    const auto* Box = static_cast<const TElement*>(Doc.FindNodebyAttr(u"", u"id", u"b"));
    ASSERT_NE(Box, nullptr);
    EXPECT_GT(DarkPixelsIn(Bitmap.Image(), *Box), 20);
  }
}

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

// An outline written as a shorthand paints in its colour outside the box's
// border edge, whatever the order of its width, style and colour.
TEST_F(DocumentPaint, AnOutlineShorthandPaintsItsColour)
{
  for (const char16_t* Outline : {u"4px solid red", u"red solid 4px", u"4px dashed #f00"}) {
    SCOPED_TRACE(qvx::StringToUtf8(Outline));
    PaintAnew(u"<body style='margin:20px'><div style='width:60px;height:60px;outline:" + String(Outline) +
              u"'></div></body>");
    int Red = 0;  // down the column just left of the box
    for (int Y = 16; Y < 84; ++Y) Red += At(18, Y) == kRed;
    EXPECT_GT(Red, 30);
    EXPECT_NE(At(21, 50), kRed);  // the box itself is left alone
    EXPECT_NE(At(50, 50), kRed);
  }
}

}  // namespace
}  // namespace html
