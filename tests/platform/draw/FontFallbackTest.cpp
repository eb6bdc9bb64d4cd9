// Font fallback on every back-end: text the requested face lacks measures and
// draws as in the face fontconfig offers for it, wherever a canvas shapes
// (measuring, plain and extended strings, the screen canvas's text objects).
#include <gtest/gtest.h>

#include <QImage>

#include "Common/xUnicode.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drCanvasGDI.h"
#include "platform/draw/drCanvasGP.h"
#include "platform/draw/drImageDX.h"

namespace html {
namespace {

struct TFallbackCase {
  const char16_t* Text;
  const char16_t* Family;  // the face fontconfig offers for the text
};

const TFallbackCase kCases[] = {
    {u"\u0645\u0631\u062D\u0628\u0627", u"DejaVu Sans"},  // Arabic in an "Arial" run
    {u"\u4E2D\u6587", u"WenQuanYi Micro Hei"},            // CJK
    {u"\U0001F680\U0001F355", u"Symbola"},                // emoji DejaVu lacks
};

constexpr int kWidth = 160, kHeight = 50;

// Which columns of the image hold ink: the same glyphs give the same columns
// whatever the baseline.
std::vector<bool> InkColumns(const QImage& image)
{
  std::vector<bool> columns(static_cast<std::size_t>(image.width()), false);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) columns[static_cast<std::size_t>(x)] = true;
  return columns;
}

template <class TCanvas, class TBitmap>
struct TBackend {
  using Canvas = TCanvas;
  using Bitmap = TBitmap;
};

template <class T>
class FontFallback : public ::testing::Test {
protected:
  typename T::Canvas Canvas;

  // The ink columns of the text drawn in the family by draw.
  template <class TDraw>
  std::vector<bool> Drawn(const char16_t* family, TDraw draw)
  {
    typename T::Bitmap bitmap(kWidth, kHeight);
    bitmap.Image().fill(Qt::white);
    THtCanvasScene scene;
    scene.Init({0, 0, kWidth, kHeight}, &bitmap);
    Canvas.BeginScene(scene);
    const auto font = Canvas.CreateFont(family, 24, {});
    draw(*font);
    Canvas.BeforeEndScene();
    Canvas.EndScene();
    return InkColumns(bitmap.Image());
  }

  static THtTextStyle Black()
  {
    THtTextStyle style;
    style.Color = 0xFF000000;
    style.DecorationColor = 0xFF000000;
    return style;
  }
};

using Backends = ::testing::Types<TBackend<THtCanvasGP, THtBitmapGP>, TBackend<THtCanvasGDI, THtBitmapGP>,
                                  TBackend<THtCanvasDX, THtBitmapDX>>;
TYPED_TEST_SUITE(FontFallback, Backends);

TYPED_TEST(FontFallback, MissingCharactersMeasureAndDrawInTheOfferedFace)
{
  auto& canvas = this->Canvas;
  const THtTextStyle style = this->Black();
  const TRectF r{4, 4, kWidth - 4, kHeight - 4};
  for (const TFallbackCase& c : kCases) {
    const std::string name = qvx::StringToUtf8(c.Text);
    const auto arial = canvas.CreateFont(u"Arial", 24, {});
    const auto offered = canvas.CreateFont(c.Family, 24, {});
    EXPECT_NEAR(canvas.MeasureString(c.Text, *arial, style, 1, 1, -1),
                canvas.MeasureString(c.Text, *offered, style, 1, 1, -1), 0.01)
        << name;
    const auto plain = [&](THtFont& font) { canvas.DrawString(c.Text, r, font, style, 1, -1); };
    const std::vector<bool> expected = this->Drawn(c.Family, plain);
    EXPECT_NE(std::count(expected.begin(), expected.end(), true), 0) << name;
    EXPECT_EQ(this->Drawn(u"Arial", plain), expected) << name;
    const auto extended = [&](THtFont& font) {
      const auto fill = canvas.CreateBrush(0xFF000000);
      canvas.DrawStringEx(c.Text, r, font, style, {}, fill.get(), nullptr, 1, -1);
    };
    EXPECT_EQ(this->Drawn(u"Arial", extended), this->Drawn(c.Family, extended)) << name;
  }
}

using ScreenFallback = FontFallback<TBackend<THtCanvasDX, THtBitmapDX>>;

TEST_F(ScreenFallback, TextObjectsTakeTheOfferedFace)
{
  const THtTextStyle style = Black();
  for (const TFallbackCase& c : kCases) {
    const auto object = [&](THtFont& font) {
      auto text = Canvas.CreateTextObject(c.Text, font, style, {4, 4, kWidth - 4, kHeight - 4}, 1, -1);
      Canvas.DrawTextObject(*text, {4, 4, kWidth - 4, kHeight - 4}, font);
    };
    EXPECT_EQ(Drawn(u"Arial", object), Drawn(c.Family, object)) << qvx::StringToUtf8(c.Text);
  }
}

}  // namespace
}  // namespace html
