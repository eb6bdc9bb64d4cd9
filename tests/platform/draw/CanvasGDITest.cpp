/*
 * Paints with the GDI canvas onto a bitmap and reads the pixels back, pinning its rounding, line,
 * clip, gradient, text and image rules to exact numbers. Tests on the fixture draw through Canvas,
 * then measure with Pixels() or Ink(); those that draw a second, separate picture call SetUp()
 * again first, because ink left from before would be measured too. Paths, pens, pictures and font
 * collections are also checked directly, without painting. The image converter belongs to the
 * whole process, so the test that swaps it puts back what it found.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/xUnicode.h"
#include "TestImages.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htFontLookup.h"
#include "html/fonts/htOTFData.h"
#include "html/image/htImage.h"
#include "platform/draw/drCanvasGDI.h"
#include "support/SceneTest.h"

namespace html {
namespace {

class CanvasGDI : public TSceneTest<THtCanvasGDI, THtBitmapGP> {
protected:
  // The painted pixels' bounds and count; Grey counts those neither white nor black.
  struct TInk {
    QRect Bounds;
    int Count = 0;
    int Grey = 0;
  };
  // Joins a one-pixel rectangle into Bounds for each pixel that is not white. A null QRect is
  // neutral in a union, so the first such pixel sets the bounds, and an unpainted bitmap returns a
  // null rectangle with both counts 0.
  TInk Ink()
  {
    const QImage& image = Pixels();
    TInk ink;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (p == kWhite) continue;
        ++ink.Count;
        ink.Grey += p != kBlack;
        ink.Bounds |= QRect(x, y, 1, 1);
      }
    return ink;
  }
};

TEST_F(CanvasGDI, RectanglesFillWholePixelsWithoutBlending)
{
  struct Case {
    TRectF R;  // x, y, w, h
    QRect Pixels;
  };
  // Both edges round separately, and the size follows from them. In the last case x runs from 2.5
  // to 7.5, which rounds to 2 and 8, so 6 columns; y runs from 3.5 to 8.5, which rounds to 4 and
  // 8, so 4 rows.
  for (const Case c : {Case{{10, 10, 20, 20}, QRect(10, 10, 20, 20)},
                       Case{{10.3f, 10, 20.5f, 20}, QRect(10, 10, 21, 20)},  // right edge 30.8 rounds to 31
                       Case{{2.5f, 3.5f, 5, 5}, QRect(2, 4, 6, 4)}}) {       // halves round to even
    SetUp();
    Canvas.FillRectangle(Canvas.GetBrush(kBlack), c.R.Left, c.R.Top, c.R.Right, c.R.Bottom);
    const TInk ink = Ink();
    EXPECT_EQ(ink.Bounds, c.Pixels);
    EXPECT_EQ(ink.Count, c.Pixels.width() * c.Pixels.height());
    EXPECT_EQ(ink.Grey, 0);
  }
}

TEST_F(CanvasGDI, TranslucentRectangleBlendsSmoothOnlyWhereTheSmoothRouteIsAllowed)
{
  Canvas.FillRectangle(Canvas.GetBrush(0x80000000), 10, 10, 10.5f, 10);
  EXPECT_EQ(Ink().Bounds, QRect(10, 10, 11, 10));  // the half pixel blends in
  const int edge = qGray(Bitmap.Image().pixel(20, 15));
  EXPECT_GT(edge, qGray(Bitmap.Image().pixel(15, 15)));

  SetUp();
  Canvas.AllowGDIP = false;
  Canvas.FillRectangle(Canvas.GetBrush(0x80000000), 10, 10, 10.5f, 10);
  // With the smooth route off, the right edge 20.5 rounds to the even 20: ten columns, 10 to 19,
  // and the last has the same blend as the first.
  EXPECT_EQ(Ink().Bounds, QRect(10, 10, 10, 10));
  EXPECT_EQ(Bitmap.Image().pixel(19, 15), Bitmap.Image().pixel(10, 10));
}

TEST_F(CanvasGDI, LinesSnapAndStopBeforeTheirLastPixel)
{
  THtPen& pen = Canvas.GetPen(kBlack, 1);
  Canvas.DrawLine(pen, 5, 10, 15, 10);
  TInk ink = Ink();
  // Eleven pixels, x 5 to 15: the pixel at the end coordinate is painted as well.
  EXPECT_EQ(ink.Bounds, QRect(5, 10, 11, 1));
  EXPECT_EQ(ink.Grey, 0);

  SetUp();
  Canvas.DrawLine(Canvas.GetPen(kBlack, 1), 7, 2, 7, 12);
  ink = Ink();
  EXPECT_EQ(ink.Bounds, QRect(7, 2, 1, 11));
  EXPECT_EQ(ink.Grey, 0);
}

TEST_F(CanvasGDI, OutlineLiesInsideTheRectangleAndBlendsOnce)
{
  Canvas.DrawRectangle(Canvas.GetPen(kBlack, 1), 10, 10, 20, 20);
  TInk ink = Ink();
  EXPECT_EQ(ink.Bounds, QRect(10, 10, 20, 20));
  EXPECT_EQ(ink.Count, 4 * 20 - 4);

  SetUp();
  Canvas.DrawRectangle(Canvas.GetPen(0x80000000, 2), 10, 10, 20, 20);
  const QImage& image = Pixels();
  // Sides that overlapped at a corner would blend a translucent colour there a second time, making
  // (10, 10) darker than the middle of the top side.
  EXPECT_EQ(image.pixel(10, 10), image.pixel(20, 10));  // the corners are not blended twice
  EXPECT_EQ(image.pixel(11, 20), image.pixel(20, 11));
  EXPECT_EQ(image.pixel(12, 12), kWhite);
}

TEST_F(CanvasGDI, ClipPathRectanglesReachOnePixelFurther)
{
  auto clip = Canvas.CreatePath(true);
  clip->AddRectangle(10, 10, 10, 10);
  clip->LineTo(10, 10);  // not a plain rectangle: clipped by the path itself
  Canvas.IntersectClip(*clip);
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 0, 0, 40, 40);
  // The clip lets through x and y 10 to 20; the same rectangle filled as an area further down
  // covers just 10 to 19, hence its count of 100.
  EXPECT_EQ(Ink().Bounds, QRect(10, 10, 11, 11));

  SetUp();
  auto area = Canvas.CreatePath(false);
  area->AddRectangle(10, 10, 10, 10);
  Canvas.FillPath(Canvas.GetBrush(kBlack), *area);
  EXPECT_EQ(Ink().Count, 100);
}

TEST_F(CanvasGDI, OnePointClipPathLeavesTheClip)
{
  auto clip = Canvas.CreatePath(true);
  clip->MoveTo(5, 5);
  Canvas.IntersectClip(*clip);
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 0, 0, 40, 40);
  // One point encloses nothing, and taken as a clip it would stop the fill; the full 40 x 40 shows
  // that it is ignored.
  EXPECT_EQ(Ink().Count, 1600);
}

TEST_F(CanvasGDI, GradientFillsRunDownAt180DegreesAndAcrossOtherwise)
{
  for (const float angle : {180.0f, 90.0f}) {
    SetUp();
    THtBrush& brush = Canvas.GetBrush(kBlack);
    auto gradient = brush.Clone();
    gradient->CreateGradient({0, 0, 40, 40}, angle, {0, 0, 40, 40});
    gradient->SetGradientColors({0, 1}, {0xFF000000, 0xFFFFFFFF});
    Canvas.FillRectangle(*gradient, 0, 0, 38, 38);
    const QImage& image = Pixels();
    const bool down = angle == 180;
    // The gradient runs from black to white, so brightness must rise from (2, 2) along its
    // direction and must not rise across it.
    EXPECT_EQ(qGray(image.pixel(2, 30)) > qGray(image.pixel(2, 2)), down) << angle;
    EXPECT_EQ(qGray(image.pixel(30, 2)) > qGray(image.pixel(2, 2)), !down) << angle;
  }
}

TEST_F(CanvasGDI, PathsRoundTheirPointsAndKeepShortcuts)
{
  THtPathGDI rect(false);
  rect.AddRectangle(1.4f, 2.6f, 10, 10);
  EXPECT_TRUE(rect.IsRect());
  EXPECT_FALSE(rect.HasCurves());
  const TRectF b = rect.GetBounds(nullptr);
  EXPECT_EQ((std::array{b.Left, b.Top, b.Right, b.Bottom}), (std::array{1.0f, 3.0f, 11.0f, 13.0f}));
  rect.AddLine(0, 0, 5, 5);
  EXPECT_FALSE(rect.IsRect());
  EXPECT_TRUE(rect.HasCurves());  // a slanted line

  THtPathGDI round(false);
  round.AddRoundRect(0, 0, 20, 10, 3, 3);
  EXPECT_TRUE(round.IsRoundRect());
  EXPECT_TRUE(round.HasCurves());
  const auto copy = round.Clone();
  // The reference cast throws if Clone() returns another path type, so this checks the type
  // together with the kept shortcut.
  EXPECT_TRUE(dynamic_cast<const THtPathGDI&>(*copy).IsRoundRect());
  EXPECT_TRUE(Canvas.PointInPath(10.4f, 5, round));
  EXPECT_FALSE(Canvas.PointInPath(25, 5, round));

  THtPathGP other(false);
  EXPECT_THROW(round.AddPath(other), EInvalidCast);
}

TEST_F(CanvasGDI, DashedPenBuildsItsLengthsAtTheDeviceScale)
{
  THtPenGDI pen(kBlack, 1);
  pen.SetDashes(std::array{2.0f, 3.0f});
  // The scale comes after the dashes, so setting it has to rebuild the pattern: 2 x 1.5 = 3 and 3
  // x 1.5 = 4.5.
  pen.SetScale(1.5f);
  EXPECT_EQ(pen.Pen.dashPattern(), (QList<qreal>{3, 4}));  // 4.5 rounds to the even 4
  THtPenGDI wide(0x40FF0000, 2.5f);
  EXPECT_EQ(wide.Pen.widthF(), 2);
  EXPECT_EQ(wide.Pen.color().alpha(), 255);  // pens draw without alpha
}

TEST_F(CanvasGDI, StateAndFlags)
{
  EXPECT_TRUE(Canvas.GetFlags().Has(hcfIntCoordinates));
  try {
    Canvas.RestoreState();
    FAIL();
  } catch (const EHtCanvasError& e) {
    EXPECT_STREQ(e.what(), "Restore from empty GDI state stack");
  }
  String family = u"font awesome 5 free";
  Canvas.DecodeFontFamily(family);
  EXPECT_EQ(family, u"Font Awesome 5 Free Solid");
  family = u"serif";
  Canvas.DecodeFontFamily(family);
  EXPECT_EQ(family, u"Times New Roman");
}

TEST_F(CanvasGDI, TinyPicturesStayInvalid)
{
  THtImageGDI image;
  image.LoadFromBytes(TBytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0});
  EXPECT_FALSE(image.Valid());
}

// JPEG and PNG pictures are the image service's: without one they stay
// invalid; with it they carry its pixels, alpha included.
TEST_F(CanvasGDI, JpegAndPngPicturesAreDecodedByTheImageService)
{
  const auto fixture = [](const std::string& name) {
    std::ifstream file(std::string(QVX_FIXTURES) + "/image/" + name, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  const std::shared_ptr<IHtImageConverter> registered = THtDocumentConverter::ImageConverter();
  THtDocumentConverter::UnRegisterImageConverter();
  THtImageGDI without;
  without.LoadFromBytes(fixture("png/rgba.png"));
  EXPECT_FALSE(without.Valid());
  InitImageUnits();
  THtImageGDI png;
  png.LoadFromBytes(fixture("png/rgba.png"));
  THtImageGDI jpeg;
  jpeg.LoadFromBytes(fixture("jpeg/rgb.jpg"));
  // The converter is shared by the process, so the earlier one goes back before the first ASSERT,
  // which would leave the test at once on failure and skip the restoring.
  THtDocumentConverter::RegisterImageConverter(registered);
  ASSERT_TRUE(png.Valid());
  EXPECT_EQ(std::make_pair(png.Width, png.Height), std::make_pair(16, 8));
  EXPECT_EQ(png.Picture.pixelColor(1, 1), QColor(255, 0, 0));
  EXPECT_EQ(png.Picture.pixelColor(14, 1).alpha(), 64);
  ASSERT_TRUE(jpeg.Valid());
  EXPECT_GT(jpeg.Picture.pixelColor(2, 8).red(), 230);
  EXPECT_LT(jpeg.Picture.pixelColor(2, 8).blue(), 30);
}

TEST_F(CanvasGDI, AnAnimatedGifDrawsItsCurrentFrame)
{
  THtImageGDI image;
  image.LoadFromBytes(kTwoFrameGif);
  ASSERT_TRUE(image.Valid());
  EXPECT_TRUE(image.Animated);
  EXPECT_EQ(image.FrameCount, 2);
  Canvas.DrawImage(image, {0, 0, 4, 4}, 1);
  // Elapsed time adds up across calls: FrameDelay - 1 is one millisecond short, and the next 1
  // completes the delay. The three draws stand side by side so that one bitmap shows each state.
  EXPECT_FALSE(image.AdvanceFrame(image.FrameDelay - 1));
  EXPECT_TRUE(image.AdvanceFrame(1));
  Canvas.DrawImage(image, {10, 0, 14, 4}, 1);
  EXPECT_TRUE(image.AdvanceFrame(image.FrameDelay));  // back to the first frame
  Canvas.DrawImage(image, {20, 0, 24, 4}, 1);
  const QImage& pixels = Pixels();
  EXPECT_EQ(pixels.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(pixels.pixel(11, 1), qRgb(0, 0, 255));
  EXPECT_EQ(pixels.pixel(21, 1), qRgb(255, 0, 0));
}

TEST(ImageGDI, GifFramesShowForTheFirstDelayAtTheAnimationSpeed)
{
  struct Case {
    std::uint8_t Hundredths;
    int DelayMS;
  };
  // The expected delays match the file's time divided by 1.2: 100 ms gives 83 and 300 ms gives
  // 250. A stored 0 counts as 10 hundredths.
  for (const Case c : {Case{10, 83}, Case{0, 83}, Case{30, 250}}) {
    TBytes gif = kTwoFrameGif;
    gif[kTwoFrameGifFirstDelay] = c.Hundredths;
    THtImageGDI image;
    image.LoadFromBytes(gif);
    EXPECT_EQ(image.FrameDelay, c.DelayMS) << int(c.Hundredths);
  }
  THtImageGDI reloaded;  // another picture ends the animation
  reloaded.LoadFromBytes(kTwoFrameGif);
  reloaded.LoadFromBytes(TBytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0});
  EXPECT_FALSE(reloaded.Animated);
  EXPECT_FALSE(reloaded.AdvanceFrame(1000));
}

TEST_F(CanvasGDI, TextAdvancesInThousandthsOfTheEm)
{
  const auto font = Canvas.CreateFont(u"DejaVu Sans", 16, {});
  const float width = Canvas.MeasureString(u"Hello", *font, {}, 1, 1, -1);
  // At size 16 an advance of 500 thousandths is 8 pixels; converting back must give a whole
  // number, apart from float error.
  const float em = width * 1000 / 16;
  EXPECT_NEAR(em, std::round(em), 1e-2);
  EXPECT_GT(width, 30);
  EXPECT_FLOAT_EQ(font->SpaceWidth, Canvas.MeasureString(u" ", *font, {}, 1, 1, -1));
}

TEST_F(CanvasGDI, TextDrawsNothingWhenInvisibleAndUnderlinesAboveTheCellBottom)
{
  const auto font = Canvas.CreateFont(u"DejaVu Sans", 16, {});
  THtTextStyle style;
  style.Color = 0x00000000;
  Canvas.DrawString(u"Hi", {2, 2, 30, 22}, *font, style, 1, -1);
  style.Color = kBlack;
  style.Opacity = 0;
  Canvas.DrawString(u"Hi", {2, 2, 30, 22}, *font, style, 1, -1);
  EXPECT_EQ(Ink().Count, 0);

  SetUp();
  const auto underlined = Canvas.CreateFont(u"DejaVu Sans", 16, THtFontStyles{hfsUnderline});
  style.Opacity = 1;
  style.DecorationColor = kBlack;
  // Spaces leave no glyph ink, so what is found is the underline. It spans the rectangle, 2 to 30,
  // and not the text's own width, in the last pixel row above the cell bottom.
  Canvas.DrawString(u"  ", {2, 2, 30, 22}, *underlined, style, 1, -1);
  const int y = static_cast<int>(std::nearbyint(2 + underlined->Ascent + underlined->Descent)) - 1;
  EXPECT_EQ(Ink().Bounds, QRect(2, y, 28, 1));
}

TEST_F(CanvasGDI, BlurSoftensTheSceneBitmapInPlace)
{
  Canvas.EndScene();
  Scene.Bitmap = &Bitmap;
  Canvas.BeginScene(Scene);
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 20, 0, 20, 40);
  // The black starts at column 20 inside a blur area of 10 to 30, so its edge mixes both ways:
  // column 18 darkens and column 21 lightens.
  Canvas.BlurRect({10, 10, 30, 30}, nullptr, 2);
  const QImage& image = Pixels();
  EXPECT_LT(qGray(image.pixel(18, 20)), 255);  // black spreads left inside the rectangle
  EXPECT_GT(qGray(image.pixel(21, 20)), 0);
  EXPECT_EQ(image.pixel(18, 5), kWhite);  // outside it nothing moves
}

TEST_F(CanvasGDI, ShadowNeverPaintsUnderItsBox)
{
  THtShadowProps props = MakeShadowProps({10, 10, 20, 20}, true, kBlack, 0, 3, 3, 0, 255, false);
  Canvas.DrawShadow(nullptr, props);
  const QImage& image = Pixels();
  EXPECT_EQ(image.pixel(15, 15), kWhite);
  EXPECT_NE(image.pixel(21, 21), kWhite);
}

TEST(FontCollectionGDI, DocumentFontsAreFoundByTheirFamilyName)
{
  THtCanvasGDI canvas;
  ASSERT_NE(canvas.SharedFontCollection(), nullptr);
  EXPECT_TRUE(canvas.SharedFontCollection()->Shared());
  const auto collection = canvas.CreateFontCollection();
  auto* own = dynamic_cast<THtFontCollectionGDI*>(collection.get());
  ASSERT_NE(own, nullptr);
  own->AddFontFile(u"ignored", u"/nonexistent/font.ttf");  // missing files are ignored
  const auto location = html::LocateSystemFont(u"DejaVu Serif", false, false);
  ASSERT_TRUE(location);
  own->AddFontFile(u"Any Name", qvx::Utf8ToString(location->File));
  // The font is filed under the family name read from the file; the name passed to AddFontFile is
  // not used, so asking for it gives a font that is not Custom.
  EXPECT_TRUE(own->GetFont(u"DejaVu Serif", {}, {}, 16).Custom);
  EXPECT_FALSE(own->GetFont(u"Any Name", {}, {}, 16).Custom);
  qvx::TMemoryStream broken(qvx::RawByteString(64, '\7'));
  EXPECT_THROW(own->AddFontStream(u"Broken", broken), EHtFontException);
}

}  // namespace
}  // namespace html

// The process-wide collections hold realized fonts to the very end: ending
// the process must not free them after Qt has torn down its font storage.
TEST(SharedFontCollections, HoldRealizedFontsWhenTheProcessEnds)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process. std::exit runs the destructors of static objects, and a
  // crash there would end the child by a signal or a code other than 0.
  EXPECT_EXIT(
      {
        html::THtFontCollectionGDI::Shared().GetFont(u"DejaVu Sans", {}, {}, 16);
        html::THtGPFontCollection::Shared().GetFont(u"DejaVu Sans", {}, {}, 16);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
