// The HTML panel in an offscreen window: what it paints (by the pixels of a
// grab), how it scrolls and zooms, the clicks and resource requests it
// reports, and what it copies.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <vector>

#include "html/layout/htDocument.h"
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

TEST_F(HtPanel, AClickOnALinkRaisesTheLinkEventElsewhereTheElementEvent)
{
  Load(
      u"<body style='margin:0'><a id=a href='x' style='display:block;height:40px'>link</a>"
      u"<div id=d style='height:40px'>text</div></body>");
  Grab();
  std::vector<TElement*> Links, Elements;
  std::vector<Qt::MouseButton> Buttons;
  std::vector<bool> Doubles;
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

}  // namespace
}  // namespace qvx
