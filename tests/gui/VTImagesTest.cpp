#include <gtest/gtest.h>

#include "Common/xResources.h"
#include "gui/vtImages.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

// A white square with a near-white and a black bar, so the button keeps both bars.
constexpr std::string_view kPicture = R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12">
  <rect width="12" height="12" fill="#ffffff"/><rect y="2" width="12" height="2" fill="#fefefe"/>
  <rect y="8" width="12" height="2" fill="#000000"/></svg>)";

}  // namespace

TEST(VTImagesTest, PureWhiteBecomesTransparentNearWhiteStays)
{
  RegisterResource(u"VT_EXPANDSVG", kPicture);
  const TVTImages images;
  ASSERT_EQ(images.Plus().size(), QSize(16, 16));
  const struct {
    int Y;
    QColor Colour;
  } cases[] = {
      {1, Qt::transparent},           // outside the picture, which is centred 2 pixels in
      {3, Qt::transparent},           // the picture's white
      {5, QColor(0xFE, 0xFE, 0xFE)},  // near white
      {11, QColor(0, 0, 0)},
  };
  for (const auto& c : cases) {
    const QColor pixel = images.Plus().pixelColor(8, c.Y);
    EXPECT_EQ(pixel.alpha(), c.Colour.alpha()) << c.Y;
    if (c.Colour.alpha() != 0) {
      EXPECT_EQ(pixel.rgb(), c.Colour.rgb()) << c.Y;
    }
  }
  QImage plus, plusHot, plusSelected, minus, minusHot, minusSelected;
  QSize size;
  images.TreePrepareButtonImages(plus, plusHot, plusSelected, minus, minusHot, minusSelected, size);
  EXPECT_EQ(size, QSize(16, 16));
  EXPECT_EQ(plusSelected, images.Plus());
  EXPECT_EQ(minusHot, images.Minus());
}
