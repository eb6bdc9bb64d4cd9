// OfficeArt shapes written as HTML, laid out by the engine and painted on the
// plain canvas as the document pane paints them: the fill shows inside.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "html/layout/htDocument.h"
#include "import/drawings/htOfficeArtShape.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drObjectsGP.h"

namespace html {
namespace {

constexpr std::uint16_t kFillColor = 0x181;

std::unique_ptr<TOfficeArtShape> Shape(std::int32_t Type, std::uint32_t Fill, const TRect& Anchor)
{
  auto shape = std::make_unique<TOfficeArtShape>(nullptr, false);
  shape->ShapeType = Type;
  shape->Anchor = Anchor;
  shape->Properties.push_back({kFillColor, static_cast<std::int32_t>(Fill), {}});
  return shape;
}

QImage Painted(TOfficeArtShape& Shape)
{
  std::int32_t counter = 0;
  const String html = Shape.AsHTML(counter, std::nullopt, u"position: absolute;");
  THtDocument document(&GDICanvasClass(), false);
  document.Parse(u"<body style='margin:0'><div style='position:relative'>" + html + u"</div></body>", heUTF16, 0);
  document.CalcSize(200, 200);
  THtBitmapGP bitmap{200, 200};
  bitmap.Image().fill(Qt::white);
  document.Draw(&bitmap, TRect{0, 0, 200, 200});
  return bitmap.Image();
}

TEST(OfficeArtPaint, FilledRectangleAndPresetTriangleShowTheirFill)
{
  // Windows byte order: 0x00FF00 is green, 0xFF0000 blue.
  auto rectangle = Shape(1, 0x00FF00, {20, 20, 120, 80});
  EXPECT_EQ(Painted(*rectangle).pixel(70, 50), 0xFF00FF00u);
  auto triangle = Shape(5, 0xFF0000, {20, 20, 120, 120});
  const QImage image = Painted(*triangle);
  EXPECT_EQ(image.pixel(70, 80), 0xFF0000FFu);
  // Beside the apex the box shows the page as outside it: the geometry, not the box, is filled.
  EXPECT_EQ(image.pixel(25, 25), image.pixel(5, 5));
  EXPECT_NE(image.pixel(5, 5), 0xFF0000FFu);
}

}  // namespace
}  // namespace html
