// Every back-end fades text by the opacity of the element that holds it.
#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>

#include "BackEnds.h"

namespace html {
namespace {

// The darkest grey of the picture.
int Darkest(const QImage& Picture)
{
  int Found = 255;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) Found = std::min(Found, qGray(Picture.pixel(X, Y)));
  return Found;
}

TEST(TextOpacity, BlackTextAtOpacityPoint36IsDrawnLight)
{
  struct TCase {
    float Opacity;
    int Lightest, Darkest;  // of the darkest dot
  };
  // A full block covers whole dots: 255 - 0.36 x 255 = 163 there.
  const TCase cases[] = {{1, 0, 40}, {0.36f, 140, 185}};
  for (const TBackEnd& BackEnd : kBackEnds)
    for (const TCase& C : cases) {
      const auto Canvas = BackEnd.MakeCanvas();
      auto Font = Canvas->CreateFont(u"DejaVu Sans", 32, {});
      THtTextStyle Style;
      Style.Color = 0xFF000000;
      Style.Opacity = C.Opacity;
      const QImage Picture =
          Painted(*Canvas, [&](THtCanvas& T) { T.DrawString(u"\u2588", {4, 2, 36, 38}, *Font, Style, 1, -1); });
      const int Dark = Darkest(Picture);
      EXPECT_GE(Dark, C.Lightest) << BackEnd.Name << " at " << C.Opacity;
      EXPECT_LE(Dark, C.Darkest) << BackEnd.Name << " at " << C.Opacity;
    }
}

}  // namespace
}  // namespace html
