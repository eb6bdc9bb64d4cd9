// The HTML panel in an offscreen window: what it paints (by the pixels of a
// grab), how it scrolls and zooms, the clicks and resource requests it
// reports, and what it copies.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Linearity.h"

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/fonts/htFontService.h"

#include "html/layout/htDocument.h"
#include "html/layout/htSelection.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/ui/uiHtPanel.h"
#include "platform/ui/uiQtString.h"

namespace qvx {
namespace {

using html::TElement;

// A pixel darker than the background: text ink.
bool IsInk(QRgb Pixel)
{
  return qGray(Pixel) < 160;
}

// The rows (top, bottom + 1) holding ink in the image; (0, 0) when none.
std::pair<int, int> InkRows(const QImage& Image)
{
  int Top = -1, Bottom = -1;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (IsInk(Image.pixel(X, Y))) {
        if (Top < 0) Top = Y;
        Bottom = Y;
        break;
      }
  return Top < 0 ? std::pair{0, 0} : std::pair{Top, Bottom + 1};
}

// The columns holding ink, left to right.
std::vector<int> InkColumns(const QImage& Image)
{
  std::vector<int> Columns;
  for (int X = 0; X < Image.width(); ++X)
    for (int Y = 0; Y < Image.height(); ++Y)
      if (IsInk(Image.pixel(X, Y))) {
        Columns.push_back(X);
        break;
      }
  return Columns;
}

class HtPanel : public ::testing::Test {
protected:
  HtPanel()
  {
    Panel.resize(400, 300);
    Panel.show();
  }
  // Loads the document and lets the scroll area show or hide its bars
  // (Qt does that in a queued call).
  void Load(StringView Html)
  {
    Panel.LoadFromString(String(Html));
    QCoreApplication::processEvents();
  }
  QImage Grab() { return Panel.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // The middle of an element's border box in viewport pixels.
  QPoint Middle(StringView Id)
  {
    auto* E = static_cast<TElement*>(Panel.Doc().FindNodebyAttr(u"", u"id", Id));
    EXPECT_NE(E, nullptr);
    const html::TRectF R = E->BorderRect();
    const html::TPointF P = Panel.Doc().DocumenttoViewport(
        {E->GetRealLeft() + (R.Left + R.Right) / 2, E->GetRealTop() + (R.Top + R.Bottom) / 2});
    return {static_cast<int>(P.X), static_cast<int>(P.Y)};
  }
  TElement* ById(StringView Id) { return static_cast<TElement*>(Panel.Doc().FindNodebyAttr(u"", u"id", Id)); }

  THtPanel Panel;
};

TEST_F(HtPanel, ShowsTextAtTheTopLeftLaidOutForTheViewport)
{
  Load(u"<p>Hello</p>");
  const QImage Image = Grab();
  ASSERT_EQ(Image.size(), QSize(400, 300));
  // All the ink lies in the top left corner, and there is some.
  const auto [Top, Bottom] = InkRows(Image);
  EXPECT_GT(Bottom, Top);
  EXPECT_EQ(InkRows(Image.copy(0, 0, 80, 60)), InkRows(Image));
  EXPECT_EQ(InkRows(Image.copy(80, 0, 320, 300)), std::pair(0, 0));
  EXPECT_EQ(Panel.Doc().ClientWidth, 400);
}

TEST_F(HtPanel, ScrollsATallDocumentByItsBar)
{
  Load(
      u"<body style='margin:0'><div style='height:2850px;padding-top:150px'>"
      u"<div style='height:20px;background:#000'></div></div></body>");
  QScrollBar& Bar = *Panel.verticalScrollBar();
  EXPECT_TRUE(Bar.isVisible());
  EXPECT_EQ(Bar.maximum(), 3000 - Panel.viewport()->height());
  EXPECT_EQ(InkRows(Grab()), std::pair(150, 170));
  Bar.setValue(100);
  EXPECT_EQ(InkRows(Grab()), std::pair(50, 70));
}

// The vertical bar a document brings narrows the view. A tall document is
// laid out once, for the width the bar leaves; a short one at the full width.
TEST_F(HtPanel, ATallDocumentIsLaidOutOnceForTheWidthItsBarLeaves)
{
  const struct {
    const char16_t* Html;
    bool Tall;
  } cases[] = {{u"<div style='height:3000px'>tall</div>", true}, {u"<p>short</p>", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tall);
    Load(u"<p>before</p>");  // no bar
    ASSERT_FALSE(Panel.verticalScrollBar()->isVisible());
    Load(c.Html);
    EXPECT_EQ(Panel.verticalScrollBar()->isVisible(), c.Tall);
    EXPECT_EQ(Panel.Doc().ClientWidth, Panel.viewport()->width());
    EXPECT_EQ(Panel.viewport()->width(), c.Tall ? 400 - Panel.verticalScrollBar()->width() : 400);
    if (c.Tall) {
      EXPECT_EQ(Panel.Doc().LayoutCount, 1);
    }
  }
}

// A view that only gets taller or shorter keeps a layout that read no
// viewport height: a long document shown above a header that grows is laid
// out once. One that read the height, or a new width, lays out again.
TEST_F(HtPanel, AResizeLaysOutAgainOnlyWhenTheLayoutDependsOnTheChange)
{
  const String Tall = u"<div style='height:3000px'>tall</div>";
  const struct {
    const char* Name;
    String Html;
    QSize Change;
    bool LaysOut;
  } cases[] = {
      {"long, shorter", Tall, {0, -50}, false},
      {"long, taller", Tall, {0, 50}, false},
      {"long, narrower", Tall, {-50, 0}, true},
      {"vh length, shorter", u"<div style='height:100vh'></div>" + Tall, {0, -50}, true},
      {"percentage height, shorter", u"<div style='height:50%'></div>" + Tall, {0, -50}, true},
      {"short, shorter", u"<p>short</p>", {0, -50}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Panel.resize(400, 300);
    Load(c.Html);
    const int Before = Panel.LayoutCount();
    Panel.resize(QSize(400, 300) + c.Change);
    QCoreApplication::processEvents();
    Grab();
    EXPECT_EQ(Panel.LayoutCount() > Before, c.LaysOut);
    // The scroll range follows the new view either way.
    EXPECT_EQ(Panel.verticalScrollBar()->maximum(),
              std::max(0, Panel.Doc().DocumentHeight - Panel.viewport()->height()));
  }
}

TEST_F(HtPanel, AClickOnALinkRaisesTheLinkEventElsewhereTheElementEvent)
{
  Load(
      u"<body style='margin:0'><a id=a href='x' style='display:block;height:40px'>link</a>"
      u"<div id=d style='height:40px'>text</div></body>");
  Grab();
  std::vector<TElement*> Links, Elements;
  std::vector<Qt::MouseButton> Buttons;
  std::vector<bool> Doubles;
  int Presses = 0, DoubleClicks = 0;
  Panel.OnMouseDown = [&](Qt::MouseButton, html::TShiftState, QPoint) { ++Presses; };
  Panel.OnDblClick = [&] { ++DoubleClicks; };
  Panel.OnURLClick = [&](TElement* E) { Links.push_back(E); };
  Panel.OnElementClick = [&](TElement* E, Qt::MouseButton Button, html::TShiftState Shift) {
    Elements.push_back(E);
    Buttons.push_back(Button);
    Doubles.push_back(Shift.Has(html::ssDouble));
  };
  QTest::mouseClick(Panel.viewport(), Qt::LeftButton, {}, Middle(u"a"));
  ASSERT_EQ(Links.size(), 1u);
  EXPECT_EQ(Links[0], ById(u"a"));
  EXPECT_TRUE(Elements.empty());

  QTest::mouseClick(Panel.viewport(), Qt::LeftButton, {}, Middle(u"d"));
  ASSERT_EQ(Elements.size(), 1u);
  EXPECT_TRUE(Elements[0] == ById(u"d") || Elements[0]->Parent() == ById(u"d"));
  EXPECT_EQ(Buttons[0], Qt::LeftButton);

  QTest::mouseClick(Panel.viewport(), Qt::RightButton, {}, Middle(u"a"));
  ASSERT_EQ(Elements.size(), 2u);
  EXPECT_EQ(Buttons[1], Qt::RightButton);
  EXPECT_EQ(Links.size(), 1u);

  // Qt's order: press, release, double-click press, release.
  QTest::mouseClick(Panel.viewport(), Qt::LeftButton, {}, Middle(u"d"));
  QTest::mouseDClick(Panel.viewport(), Qt::LeftButton, {}, Middle(u"d"));
  QTest::mouseRelease(Panel.viewport(), Qt::LeftButton, {}, Middle(u"d"));
  ASSERT_FALSE(Doubles.empty());
  EXPECT_TRUE(Doubles.back());
  EXPECT_EQ(Buttons.back(), Qt::LeftButton);
  EXPECT_EQ(Presses, 5);
  EXPECT_EQ(DoubleClicks, 1);
}

QByteArray RedPng()
{
  QImage Image(10, 10, QImage::Format_RGB32);
  Image.fill(Qt::red);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Bytes;
}

TEST_F(HtPanel, AsksTheImageEventOnceAndShowsThePicture)
{
  std::vector<String> Asked;
  Panel.OnGetImage = [&](const String& Source) {
    Asked.push_back(Source);
    const QByteArray Png = RedPng();
    return TBytes(Png.begin(), Png.end());
  };
  Load(u"<body style='margin:0'><img src='cid:a' width=10 height=10><img src='cid:a' width=10 height=10></body>");
  const QImage Image = Grab();
  EXPECT_EQ(Asked, std::vector<String>{u"cid:a"});
  EXPECT_EQ(Image.pixel(5, 5), 0xFFFF0000u);
}

TEST_F(HtPanel, AtScale200TheInkIsTwiceAsTallAndTheScrollRangeDoubles)
{
  Load(u"<body style='margin:0;font:20px sans-serif'><div style='height:3000px'>Hello</div></body>");
  const auto [Top, Bottom] = InkRows(Grab().copy(0, 0, 200, 100));
  QScrollBar& Bar = *Panel.verticalScrollBar();
  const int Extent = Bar.maximum() + Bar.pageStep();
  EXPECT_EQ(Extent, 3000);
  Panel.SetScale(200);
  QCoreApplication::processEvents();
  EXPECT_EQ(Panel.Scale(), 200);
  const auto [Top2, Bottom2] = InkRows(Grab().copy(0, 0, 200, 200));
  EXPECT_NEAR(Bottom2 - Top2, 2 * (Bottom - Top), 2);
  EXPECT_NEAR(Top2, 2 * Top, 2);
  EXPECT_EQ(Bar.maximum() + Bar.pageStep(), 2 * Extent);
}

TEST_F(HtPanel, ALinkedStyleSheetAsksTheResourceEvent)
{
  std::vector<String> Asked;
  Panel.OnGetURL = [&](const String& Url) {
    Asked.push_back(Url);
    return String(u"div{background-color:#FF0000}");
  };
  Load(
      u"<html><head><link rel=stylesheet href='s.css'></head>"
      u"<body style='margin:0'><div style='height:50px'></div></body></html>");
  EXPECT_EQ(Asked, std::vector<String>{u"s.css"});
  EXPECT_EQ(Grab().pixel(10, 10), 0xFFFF0000u);
}

TEST_F(HtPanel, AnUnansweredRequestLeavesAMissingPictureAndNothingElse)
{
  // A picture the panel could read from disk itself: it must not.
  QImage Red(10, 10, QImage::Format_RGB32);
  Red.fill(Qt::red);
  const QString File = QDir::temp().filePath(QStringLiteral("qvx-panel-red.png"));
  ASSERT_TRUE(Red.save(File, "PNG"));
  int Images = 0, Urls = 0;
  Panel.OnGetImage = [&](const String&) {
    ++Images;
    return TBytes{};
  };
  Panel.OnGetURL = [&](const String&) {
    ++Urls;
    return String();
  };
  Load(u"<body style='margin:0'><img src='file://" + FromQString(File) +
       u"' width=10 height=10><img src='cid:b' width=10 height=10></body>");
  const QImage Image = Grab();
  Grab();
  EXPECT_EQ(Images, 2);
  EXPECT_EQ(Urls, 0);
  EXPECT_NE(Image.pixel(5, 5), 0xFFFF0000u);
  QFile::remove(File);
}

TEST_F(HtPanel, CopiesTheWholeDocumentOrTheDraggedWord)
{
  Panel.SetSelectionEnabled(true);
  Load(u"<body style='margin:0;font:20px sans-serif'>Hello world</body>");
  Grab();
  Panel.Copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Hello world"));
  Panel.SelectAll();
  Panel.Copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Hello world"));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasHtml());

  // From the first ink of the second word to just after its last ink.
  const auto [Top, Bottom] = InkRows(Grab());
  const std::vector<int> Columns = InkColumns(Grab());
  ASSERT_GE(Columns.size(), 2u);
  std::size_t Gap = 1;  // the widest gap between ink columns: the space
  for (std::size_t I = 2; I < Columns.size(); ++I)
    if (Columns[I] - Columns[I - 1] > Columns[Gap] - Columns[Gap - 1]) Gap = I;
  const int Y = (Top + Bottom) / 2;
  const QPoint From(Columns[Gap], Y), To(Columns.back() + 2, Y);
  QTest::mousePress(Panel.viewport(), Qt::LeftButton, {}, From);
  QMouseEvent Move(QEvent::MouseMove, To, Panel.viewport()->mapToGlobal(To), Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(Panel.viewport(), &Move);
  QTest::mouseRelease(Panel.viewport(), Qt::LeftButton, {}, To);
  Panel.Copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("world"));
}

// Pixels in a band of the image that are not the white background.
int Marked(const QImage& Image, const QRect& Band, bool (*Test)(QRgb))
{
  int Count = 0;
  for (int Y = Band.top(); Y <= Band.bottom(); ++Y)
    for (int X = Band.left(); X <= Band.right(); ++X)
      if (Test(Image.pixel(X, Y))) ++Count;
  return Count;
}

bool NotWhite(QRgb Pixel)
{
  return Pixel != 0xFFFFFFFFu;
}

// The touch handles' translucent blue over white.
bool HandleBlue(QRgb Pixel)
{
  return qBlue(Pixel) - qRed(Pixel) > 30 && qRed(Pixel) == qGreen(Pixel);
}

TEST_F(HtPanel, DraggingAResizableBoxEdgeShowsItsSizeAboveTheBox)
{
  Load(u"<body style='margin:0'><div id=d style='resize:both;overflow:hidden;width:200px;height:100px;"
       u"margin-top:50px'></div></body>");
  const QRect Label(200, 20, 140, 28);  // above the box's top-right corner
  EXPECT_EQ(Marked(Grab(), Label, NotWhite), 0);
  const QPoint Edge(199, 100), To(240, 100);
  const auto MoveTo = [&](QPoint P, Qt::MouseButtons Buttons) {
    QMouseEvent Move(QEvent::MouseMove, P, Panel.viewport()->mapToGlobal(P), Qt::NoButton, Buttons, {});
    QCoreApplication::sendEvent(Panel.viewport(), &Move);
  };
  MoveTo(Edge, Qt::NoButton);
  QTest::mousePress(Panel.viewport(), Qt::LeftButton, {}, Edge);
  MoveTo(To, Qt::LeftButton);
  const QImage Dragging = Grab();
  EXPECT_GT(Marked(Dragging, Label, NotWhite), 500);  // the label's box
  EXPECT_GT(Marked(Dragging, Label, [](QRgb P) { return qGray(P) < 180; }), 10);  // its text
  QTest::mouseRelease(Panel.viewport(), Qt::LeftButton, {}, To);
  EXPECT_EQ(Marked(Grab(), Label, NotWhite), 0);
  EXPECT_NEAR(ById(u"d")->BorderRect().Right - ById(u"d")->BorderRect().Left, 241, 2);
}

TEST_F(HtPanel, WithTouchInputTheSelectionShowsHandlesThatPickUpItsEnds)
{
  Panel.SetSelectionEnabled(true);
  Load(u"<body style='margin:0 40px;font:20px sans-serif'>Hello world</body>");
  Panel.Doc().TouchEnabled = true;
  const QRect Below(0, 30, 400, 20);  // under the line, where the knobs hang
  Panel.SelectAll();
  Panel.Doc().TouchEnabled = false;
  EXPECT_EQ(Marked(Grab(), Below, HandleBlue), 0);
  Panel.Doc().TouchEnabled = true;
  const QImage Shown = Grab();
  // A knob under each end: blue at the left margin and past the text.
  EXPECT_GT(Marked(Shown, QRect(30, 30, 20, 20), HandleBlue), 20);
  const std::vector<int> Columns = InkColumns(Shown.copy(0, 0, 400, 25));
  ASSERT_FALSE(Columns.empty());
  EXPECT_GT(Marked(Shown, QRect(Columns.back() - 8, 30, 20, 20), HandleBlue), 20);
  // A press on the end's knob holds that end instead of clearing the selection.
  const html::TPointF End = Panel.Doc().DocumenttoViewport(Panel.Doc().Selection->RightPoint);
  const QPoint Knob(static_cast<int>(End.X), static_cast<int>(End.Y));
  QTest::mousePress(Panel.viewport(), Qt::LeftButton, {}, Knob);
  EXPECT_EQ(Panel.Doc().TouchMarkerTracking, html::tmRight);
  QTest::mouseRelease(Panel.viewport(), Qt::LeftButton, {}, Knob);
  EXPECT_EQ(Panel.Doc().TouchMarkerTracking, html::tmNone);
  EXPECT_FALSE(Panel.Doc().Selection->Empty());
}

TEST_F(HtPanel, TheExtraStyleApplies)
{
  Panel.SetStyles(u"body{background-color:#FF0000}");
  Load(u"<p>Hello</p>");
  EXPECT_EQ(Grab().pixel(390, 290), 0xFFFF0000u);
}

// The grey levels between background and ink in the image.
int EdgePixels(const QImage& Image)
{
  int Count = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (const int G = qGray(Image.pixel(X, Y)); G > 0 && G < 255) ++Count;
  return Count;
}

TEST_F(HtPanel, ThePlainCanvasClassPaintsTheSameTextWithSmoothEdges)
{
  Load(u"<body style='margin:0;font:20px sans-serif'>Hello world</body>");
  const QImage Smooth = Grab();
  Panel.SetCanvasClass(html::GDICanvasClass());
  EXPECT_EQ(&Panel.CanvasClass(), &html::GDICanvasClass());
  EXPECT_EQ(&Panel.Doc().CanvasClass->PrintCanvasClass(), &html::GDICanvasClass().PrintCanvasClass());
  const QImage Plain = Grab();
  EXPECT_GT(EdgePixels(Smooth), 0);
  EXPECT_GT(EdgePixels(Plain), 0);
  const auto [Top, Bottom] = InkRows(Smooth);
  const auto [PlainTop, PlainBottom] = InkRows(Plain);
  EXPECT_NEAR(PlainTop, Top, 2);
  EXPECT_NEAR(PlainBottom, Bottom, 2);
}

TEST_F(HtPanel, AnOverflowingBoxGetsWorkingScrollBars)
{
  Load(
      u"<body style='margin:0'><div style='overflow:auto;width:200px;height:100px'>"
      u"<div style='height:150px'></div><div style='height:20px;background:#000'></div>"
      u"<div style='height:300px'></div></div></body>");
  Grab();
  QScrollBar* Bar = nullptr;
  for (QScrollBar* B : Panel.viewport()->findChildren<QScrollBar*>())
    if (B->orientation() == Qt::Vertical && B->isVisible()) Bar = B;
  ASSERT_NE(Bar, nullptr);
  EXPECT_LE(Bar->geometry().right(), 200);
  EXPECT_EQ(InkRows(Grab().copy(0, 0, 150, 300)), std::pair(0, 0));
  Bar->setValue(100);  // as the user drags it
  EXPECT_EQ(InkRows(Grab().copy(0, 0, 150, 300)), std::pair(50, 70));
}

TEST_F(HtPanel, TheHandCursorShowsOverALink)
{
  Load(
      u"<body style='margin:0'><a id=a href='x' style='display:block;height:40px'>link</a>"
      u"<div id=d style='height:40px'>text</div></body>");
  Grab();
  const auto MoveTo = [&](QPoint P) {
    QMouseEvent Move(QEvent::MouseMove, P, Panel.viewport()->mapToGlobal(P), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(Panel.viewport(), &Move);
  };
  MoveTo(Middle(u"a"));
  EXPECT_EQ(Panel.viewport()->cursor().shape(), Qt::PointingHandCursor);
  MoveTo(Middle(u"d"));
  EXPECT_NE(Panel.viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(HtPanel, CtrlWheelZoomsOnlyWithUserScalingThenRaisesTheWheelEvent)
{
  Load(u"<p>Hello</p>");
  std::vector<int> Wheels;
  Panel.OnMouseWheel = [&](html::TShiftState Shift, int Delta, QPoint) {
    EXPECT_TRUE(Shift.Has(html::ssCtrl));
    Wheels.push_back(Panel.Scale());
    (void)Delta;
  };
  const auto CtrlWheel = [&](int Delta) {
    const QPointF At(50, 50);
    QWheelEvent Wheel(At, Panel.viewport()->mapToGlobal(At), {}, {0, Delta}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Panel.viewport(), &Wheel);
  };
  CtrlWheel(120);
  EXPECT_EQ(Panel.Scale(), 100);
  Panel.UserScaling = true;
  CtrlWheel(120);
  EXPECT_EQ(Panel.Scale(), 110);
  Panel.SetScale(25);
  CtrlWheel(-120);
  EXPECT_EQ(Panel.Scale(), THtPanel::kMinWheelZoom);
  EXPECT_EQ(Wheels, (std::vector<int>{100, 110, THtPanel::kMinWheelZoom}));
}

TEST_F(HtPanel, ARepaintInTheMiddleOfAMillionPixelsCostsWhatItCostsAtTheTop)
{
  // Blocks of 500 px, each with a line of text: Blocks x 500 px in all.
  const auto LoadBlocks = [&](int Blocks) {
    String Html = u"<body style='margin:0'>";
    for (int I = 0; I < Blocks; ++I) Html += u"<div style='height:500px'>line of text<br>and another</div>";
    Load(Html + u"</body>");
    Grab();
  };
  const auto Repaint = [&](int) { Grab(); };
  LoadBlocks(2000);
  QScrollBar& Bar = *Panel.verticalScrollBar();
  ASSERT_GE(Bar.maximum() + Bar.pageStep(), 1000000);
  const double Top = qvx::testing::FastestRun(Repaint, 0, 5);
  Bar.setValue(Bar.maximum() / 2);
  Grab();
  const double Middle = qvx::testing::FastestRun(Repaint, 0, 5);
  EXPECT_LT(Middle, 3 * Top + 0.005) << Top << " s at the top, " << Middle << " s in the middle";
}

// ---------------------------------------------------------------- animations

// A GIF of 10 x 10 pixels with two frames of 100 ms, red then blue, looping.
TBytes RedBlueGif()
{
  std::string Gif("GIF89a\x0a\x00\x0a\x00\x80\x00\x00", 13);
  Gif += std::string("\xff\x00\x00\x00\x00\xff", 6);  // the colour table: red, blue
  Gif += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (const char Index : {'\0', '\1'}) {
    Gif += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);  // 10 hundredths of a second
    Gif += std::string("\x2c\x00\x00\x00\x00\x0a\x00\x0a\x00\x00", 10);
    // Clear, then the index for all 100 pixels as literal codes of 3 bits
    // (a clear before the table fills up), then the end code.
    std::vector<int> Codes{4};
    for (int i = 0; i < 100; ++i) {
      Codes.push_back(Index);
      if (i % 2 == 1) Codes.push_back(4);
    }
    Codes.push_back(5);
    std::string Data;
    unsigned Bits = 0, Count = 0;
    for (const int Code : Codes) {
      Bits |= static_cast<unsigned>(Code) << Count;
      Count += 3;
      while (Count >= 8) {
        Data += static_cast<char>(Bits & 0xFF);
        Bits >>= 8;
        Count -= 8;
      }
    }
    if (Count > 0) Data += static_cast<char>(Bits & 0xFF);
    Gif += '\x02';
    Gif += static_cast<char>(Data.size());
    Gif += Data;
    Gif += '\0';
  }
  Gif += '\x3b';
  return TBytes(Gif.begin(), Gif.end());
}

// The panel steps its document's animations on the window thread's timer:
// an animated picture shows its next frame, and stays still while the panel
// is hidden. (The GDI class's pictures play their GIF frames.)
TEST_F(HtPanel, AnAnimatedPictureStepsItsFramesWhileThePanelShows)
{
  Panel.SetCanvasClass(html::GDICanvasClass());
  Panel.OnGetImage = [](const String&) { return RedBlueGif(); };
  Load(u"<body style='margin:0'><img src='cid:a' width=10 height=10></body>");
  EXPECT_EQ(Grab().pixel(5, 5), 0xFFFF0000u);
  const auto Shows = [this](QRgb Colour) {
    return QTest::qWaitFor([&] { return Grab().pixel(5, 5) == Colour; }, 2000);
  };
  EXPECT_TRUE(Shows(0xFF0000FFu));
  EXPECT_TRUE(Shows(0xFFFF0000u));
  Panel.hide();
  const QRgb Still = Grab().pixel(5, 5);
  for (int i = 0; i < 25; ++i) {
    QTest::qWait(20);
    ASSERT_EQ(Grab().pixel(5, 5), Still) << "a frame moved on while the panel was hidden";
  }
  Panel.show();
  EXPECT_TRUE(Shows(Still == 0xFFFF0000u ? 0xFF0000FFu : 0xFFFF0000u));
}

// A restyled box goes from its old width to its new one over the
// transition's time instead of jumping to the end.
TEST_F(HtPanel, ATransitionRunsOverItsTime)
{
  Load(u"<body style='margin:0'><div id=a style='width:100px;height:20px;transition:width 400ms linear'></div></body>");
  Grab();
  TElement& E = *ById(u"a");
  E.SetAttribute(u"style", u"width:300px;height:20px;transition:width 400ms linear");
  Panel.RepaintDocument();
  Grab();
  EXPECT_LT(E.CalcWidth(), 300);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        Grab();
        return E.CalcWidth() == 300;
      },
      3000));
}

// The columns from the first ink to the last in the image; 0 when none.
int InkWidth(const QImage& Image)
{
  const std::vector<int> Columns = InkColumns(Image);
  return Columns.empty() ? 0 : Columns.back() - Columns.front() + 1;
}

// An installed font file as a data: address of a WOFF font, made at test time.
String WebFontAddress(const char* Path)
{
  std::ifstream In(Path, std::ios::binary);
  const TBytes Font{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  const TBytes Woff = html::RepackFontAsWOFF(Font, u"");
  return u"data:font/woff;base64," +
         Utf8ToString(EncodeBase64(std::string_view(reinterpret_cast<const char*>(Woff.data()), Woff.size())));
}

// A web font the message carries inline is loaded and draws its text: the
// monospaced face gives narrow letters the width of wide ones.
TEST_F(HtPanel, ADataWebFontDrawsItsText)
{
  const String Text = u"<p style='margin:0;font:20px %'>iiiiiiiiii</p>";
  const auto WidthIn = [&](StringView Family, StringView Style = u"") {
    String Html = String(Style) + Text;
    Html.replace(Html.find(u'%'), 1, Family);
    Load(u"<body style='margin:0'>" + Html + u"</body>");
    return InkWidth(Grab());
  };
  const int Installed = WidthIn(u"\"DejaVu Sans Mono\"");
  const int Proportional = WidthIn(u"\"DejaVu Sans\"");
  ASSERT_GT(Installed, Proportional * 3 / 2);
  const String Face = u"<style>@font-face{font-family:Web;src:url(" +
                      WebFontAddress("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf") +
                      u") format('woff')}</style>";
  EXPECT_NEAR(WidthIn(u"Web,\"DejaVu Sans\"", Face), Installed, 2);
}

}  // namespace
}  // namespace qvx
