#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include "Common/xUnicode.h"
#include "html/fonts/htOTFData.h"

#include "html/canvas/htMetaCanvas.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drDirect2D.h"
#include "html/fonts/htFontLookup.h"
#include "platform/draw/drImageDX.h"
#include "support/SceneTest.h"
#include "support/ToolRun.h"
#include "TestImages.h"

namespace html {
namespace {

using CanvasDX = TSceneTest<THtCanvasDX, THtBitmapDX>;

TEST(DeviceDX, TheRasterLayerIsSupported)
{
  EXPECT_TRUE(THtCanvasDX::IsDirectXSupported());
  auto& device = qvx::draw::THtD2DHelper::Instance();
  EXPECT_TRUE(device.CreateTarget(0, 5).isNull());
  const QImage target = device.CreateTarget(3, 2);
  ASSERT_FALSE(target.isNull());
  EXPECT_EQ(target.pixel(2, 1), 0u);
}

TEST_F(CanvasDX, RectanglesAreFilledWhereTheyLieWithBothFractionalEdgesBlended)
{
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 10.5f, 10, 20, 20);
  const QImage& image = Pixels();
  EXPECT_NEAR(qGray(image.pixel(10, 15)), 128, 3);  // not moved onto the grid
  EXPECT_EQ(image.pixel(11, 15), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(29, 15), qRgb(0, 0, 0));
  EXPECT_NEAR(qGray(image.pixel(30, 15)), 128, 3);
  EXPECT_EQ(image.pixel(9, 15), kWhite);
}

TEST_F(CanvasDX, WholeRectangleSetsExactlyItsPixels)
{
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 10, 10, 20, 20);
  EXPECT_EQ(Painted(), 400);
}

TEST_F(CanvasDX, ClearMakesATransparentColourOpaque)
{
  Canvas.Clear(0x00FF0000);
  EXPECT_EQ(Pixels().pixel(5, 5), qRgb(255, 0, 0));
}

TEST_F(CanvasDX, SnappingFollowsTheMatrixKind)
{
  struct Case {
    float In, Snapped, Centre;
  };
  // Identity: rounded, no centre snapping.
  for (const Case c : {Case{1.5f, 2, 1.5f}, Case{-1.5f, -2, -1.5f}, Case{2.4f, 2, 2.4f}}) {
    EXPECT_FLOAT_EQ(Canvas.SnapToPixel(c.In), c.Snapped);
    EXPECT_FLOAT_EQ(Canvas.SnapToPixelCentre(c.In, true), c.Centre);
  }
  Canvas.ScaleTransform(2, 2);
  for (const Case c : {Case{1.2f, 1.0f, 0.75f}, Case{1.25f, 1.5f, 1.25f}, Case{-1.25f, -1.5f, -1.75f}}) {
    EXPECT_FLOAT_EQ(Canvas.SnapToPixel(c.In), c.Snapped);
    EXPECT_FLOAT_EQ(Canvas.SnapToPixelCentre(c.In, true), c.Centre);
  }
  EXPECT_FLOAT_EQ(Canvas.SnapLineWidth(0.00001f), 0);
  EXPECT_FLOAT_EQ(Canvas.SnapLineWidth(0.1f), 0.5f);
  Canvas.ScaleTransform(5, 5);  // 10: beyond centre snapping
  EXPECT_FLOAT_EQ(Canvas.SnapToPixelCentre(1.23f, true), 1.23f);
  Canvas.RotateTransform(30);
  EXPECT_FLOAT_EQ(Canvas.SnapToPixel(1.2f), 1.2f);
}

TEST_F(CanvasDX, StraightLinesSnapToPixelsUnlessRotated)
{
  THtPen& pen = Canvas.GetPen(kBlack, 2);
  Canvas.DrawLine(pen, 10.4f, 5, 10.4f, 35);
  const QImage snapped = Pixels().copy();
  SetUp();
  Canvas.DrawLine(pen, 10, 5, 10, 35);
  EXPECT_EQ(Pixels(), snapped);
  EXPECT_EQ(snapped.pixel(9, 20), qRgb(0, 0, 0));
  EXPECT_EQ(snapped.pixel(10, 20), qRgb(0, 0, 0));
  EXPECT_EQ(snapped.pixel(11, 20), kWhite);
}

TEST_F(CanvasDX, EmptyClipHidesEverythingUntilRestored)
{
  Canvas.SaveState();
  Canvas.IntersectClip(TRectF{10, 10, 10, 30});
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 0, 0, 40, 40);
  Canvas.RestoreState();
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 0, 0, 2, 2);
  EXPECT_EQ(Painted(), 4);
}

TEST_F(CanvasDX, LinearGradientRunsFromTheCornerAtItsAngle)
{
  // At 90 degrees from the bottom-left to the bottom-right corner: left dark, right light.
  auto brush = Canvas.CreateBrush(0);
  brush->CreateGradient({0, 0, 40, 40}, 90, {0, 0, 40, 40});
  brush->SetGradientColors({0, 1}, {kBlack, 0xFFFFFFFF});
  Canvas.FillRectangle(*brush, 0, 0, 40, 40);
  const QImage& image = Pixels();
  EXPECT_LT(qGray(image.pixel(2, 20)), 30);
  EXPECT_GT(qGray(image.pixel(37, 20)), 225);
  EXPECT_NEAR(qGray(image.pixel(2, 2)), qGray(image.pixel(2, 37)), 2);
}

// --- paths ---

TEST(PathDX, FiguresFollowTheScreenRules)
{
  THtPathDX path(false);
  path.LineTo(5, 5);  // begins a figure and draws nothing
  EXPECT_TRUE(path.Geometry().boundingRect().isEmpty());
  path.LineTo(15, 5);
  path.AddRectangle(20, 20, 5, 5);  // continues the open figure, then closes it
  EXPECT_FALSE(path.GetFillModeWinding());
  EXPECT_EQ(path.Geometry().elementCount(), 7);

  THtPathDX rects(false);
  rects.AddRectangle(0, 0, 10, 10);
  rects.AddRectangle(2, 2, 4, 4);
  EXPECT_TRUE(rects.GetFillModeWinding());
  EXPECT_TRUE(rects.Geometry().contains(QPointF(3, 3)));  // winding: the inner square stays filled

  THtPathDX empty(false);
  const TRectF none = empty.GetBounds(nullptr);
  EXPECT_EQ(none.Right, 0);
  EXPECT_TRUE(empty.Empty());
}

TEST(PathDX, ArcsRunClockwiseFromTheirPolarStart)
{
  THtPathDX path(false);
  path.AddArc(0, 0, 100, 100, 0, 90, 1);
  const QPainterPath& g = path.Geometry();
  EXPECT_NEAR(g.elementAt(0).x, 100, 1e-3);
  EXPECT_NEAR(g.elementAt(0).y, 50, 1e-3);
  EXPECT_NEAR(g.currentPosition().x(), 50, 1e-3);
  EXPECT_NEAR(g.currentPosition().y(), 100, 1e-3);
  // On an ellipse the start is where the ray at the angle meets it.
  THtPathDX ellipse(false);
  ellipse.AddArc(0, 0, 200, 100, 45, 10, 1);
  const QPointF start = ellipse.Geometry().elementAt(0);
  EXPECT_NEAR(start.y() - 50, start.x() - 100, 0.05);  // Qt places arcs on its curve approximation
  THtPathDX line(false);
  line.MoveTo(1, 1);
  line.AddArc(10, 20, 0, 5, 0, 90, 1);
  EXPECT_EQ(line.Geometry().currentPosition(), QPointF(10, 20));
}

TEST(PathDX, TransformsMoveTheDrawnGeometryAndRoundRectanglesKeepEarlierFigures)
{
  THtPathDX path(false);
  path.AddRectangle(0, 0, 10, 10);
  THtMatrixData shift;
  shift.Translate(20, 0);
  path.Transform(shift);
  EXPECT_TRUE(path.Geometry().contains(QPointF(25, 5)));
  EXPECT_FALSE(path.Geometry().contains(QPointF(5, 5)));
  path.AddRoundRect(0, 20, 10, 10, 2, 2);
  EXPECT_TRUE(path.Geometry().contains(QPointF(25, 5)));
  EXPECT_TRUE(path.Geometry().contains(QPointF(5, 25)));
  const auto clone = path.Clone();
  EXPECT_FALSE(clone->Empty());
  THtPathDX copy(false);
  copy.AddPath(path);
  EXPECT_TRUE(copy.Geometry().contains(QPointF(25, 5)));
}

TEST_F(CanvasDX, PathsFillAndClipWithTheirGeometry)
{
  THtPathDX clip(true);
  clip.AddArc(0, 0, 20, 20, 0, 360, 1);
  Canvas.SaveState();
  Canvas.IntersectClip(clip);
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 0, 0, 40, 40);
  Canvas.RestoreState();
  const QImage& image = Pixels();
  EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(1, 1), kWhite);
  EXPECT_EQ(image.pixel(30, 30), kWhite);
}

// --- text ---

TEST(TextDX, MeasuresTheShapedAdvanceAndKerns)
{
  THtCanvasDX canvas;
  const auto font = canvas.CreateFont(u"DejaVu Sans", 16, {});
  const auto& dx = dynamic_cast<const THtFontDX&>(*font);
  const std::vector<qvx::draw::TFontFeature> none;
  EXPECT_NEAR(canvas.MeasureString(u"Hello", *font, {}, 1, 1, -1), dx.Face().Shape(u"Hello", 16, {}).Width, 0.01);
  EXPECT_NEAR(canvas.MeasureString(u"Hello", *font, {}, 1, 1, -1),
              dx.Face().Shape(u"Hello", 16, {.Features = &none}).Width, 0.01);
  const auto unkerned = canvas.CreateFont(u"DejaVu Sans", 16, {});
  unkerned->FontFeatureSettings = {u"kern=0"};
  const THtFontDX plain(u"DejaVu Sans", 16, {}, u"DejaVu Sans", nullptr);
  THtTextStyle spaced;
  spaced.LetterSpacing = 2;
  EXPECT_FLOAT_EQ(canvas.MeasureString(u"ab", *font, spaced, 1, 1, -1), canvas.MeasureString(u"ab", *font, {}, 1, 1, -1) + 4);
  EXPECT_FLOAT_EQ(canvas.MeasureString(u"a\rb", *font, {}, 1, 1, -1), canvas.MeasureString(u"a b", *font, {}, 1, 1, -1));
  EXPECT_FLOAT_EQ(canvas.MeasureString(u"abc", *font, {}, 1, 1, 0), 0);
  // Kerning: the default typography kerns, "kern=0" does not.
  EXPECT_EQ(MakeTypography({u"smcp", u"kern=0", u"auto", u"abcde"}).size(), 11u);
  EXPECT_EQ(MakeTypography({u"auto"}).size(), 0u);
  const auto noKern = MakeTypography({u"kern=0"});
  EXPECT_LT(dx.Face().Shape(u"AV", 16, {}).Width, dx.Face().Shape(u"AV", 16, {.Features = &noKern}).Width - 0.1f);
}

TEST(TextDX, FamiliesResolveBySuffixAliasAndSubstitute)
{
  THtCanvasDX canvas;
  struct Case {
    const char16_t* Request;
    const char16_t* RealName;
    bool Bold;
  };
  const Case cases[] = {
      {u"DejaVu Sans Bold", u"DEJAVU SANS", true},
      {u"Arial", u"ARIAL", false},
      {u"Helvetica", u"HELVETICA", false},  // the configuration's alias
      {u"No Such Family 42", nullptr, false},  // fontconfig's substitute
  };
  for (const Case& c : cases) {
    const auto font = canvas.CreateFont(c.Request, 14, {});
    const auto& dx = dynamic_cast<const THtFontDX&>(*font);
    if (c.RealName) {
      EXPECT_EQ(dx.RealName, c.RealName) << qvx::StringToUtf8(c.Request);
    }
    EXPECT_FALSE(dx.RealName.empty());
    EXPECT_EQ(dx.Face().Bold(), c.Bold) << qvx::StringToUtf8(c.Request);
    EXPECT_FALSE(dx.Custom);
    EXPECT_FLOAT_EQ(dx.LineHeight, dx.Ascent + dx.Descent);
    EXPECT_GE(dx.UnderlineHeight, 1);
  }
}

TBytes FontFileBytes(const String& family)
{
  const auto location = html::LocateSystemFont(family, false, false);
  if (!location) return {};
  QFile file(QString::fromStdString(location->File));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  return TBytes(data.begin(), data.end());
}

TEST(TextDX, WebFontsResolveForTheirDocumentOnlyAndGoWithIt)
{
  const TBytes serif = FontFileBytes(u"DejaVu Serif");
  ASSERT_FALSE(serif.empty());
  std::weak_ptr<const TFontFace> face;
  EXPECT_NE(dynamic_cast<THtDXFontCollection*>(THtCanvasDX().CreateFontCollection().get()), nullptr);
  EXPECT_EQ(THtCanvasDX().SharedFontCollection(), &THtDXFontCollection::Shared());
  {
    const auto document = std::make_unique<THtDXFontCollection>(false);
    document->AddFontBytes(u"Web Face", serif);
    document->AddFontBytes(u"Other Name", serif);  // equal bytes: one face
    EXPECT_EQ(document->HasFont(u"WEB FACE"), document->HasFont(u"other name"));
    THtCanvasDX own(document.get());
    const auto font = own.CreateFont(u"web face", 16, {});
    EXPECT_TRUE(font->Custom);
    face = dynamic_cast<const THtFontDX&>(*font).FaceRef();

    THtCanvasDX other;
    EXPECT_FALSE(other.CreateFont(u"web face", 16, {})->Custom);
    EXPECT_THROW(document->AddFontBytes(u"Broken", TBytes{1, 2, 3, 4}), EHtFontException);
  }
  EXPECT_TRUE(face.expired());
}

TEST_F(CanvasDX, TextInksFromItsOriginAndUnderlinesSpacesToo)
{
  auto font = Canvas.CreateFont(u"DejaVu Sans", 16, {});
  THtTextStyle style;
  style.Color = kBlack;
  Canvas.DrawString(u"Wi", {5, 5, 35, 30}, *font, style, 1, -1);
  const int text = Painted();
  EXPECT_GT(text, 20);
  SetUp();
  font->SetStyle({hfsUnderline});
  style.DecorationColor = kBlack;
  Canvas.DrawString(u"   ", {5, 5, 35, 30}, *font, style, 1, -1);
  EXPECT_EQ(Painted(), 30 * dynamic_cast<const THtFontDX&>(*font).UnderlineHeight);
}

// --- images ---

TBytes PngBytes(const QImage& image)
{
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return TBytes(data.begin(), data.end());
}

TEST_F(CanvasDX, ImagesAtTheirOwnSizeSnapToPixels)
{
  QImage red(4, 4, QImage::Format_ARGB32);
  red.fill(Qt::red);
  THtImageDX image;
  image.LoadFromBytes(PngBytes(red));
  ASSERT_TRUE(image.Valid());
  Canvas.DrawImage(image, {10.3f, 10.3f, 14.3f, 14.3f}, 1);
  const QImage& pixels = Pixels();
  EXPECT_EQ(pixels.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(pixels.pixel(13, 13), qRgb(255, 0, 0));
  EXPECT_EQ(pixels.pixel(14, 14), kWhite);
}

TEST_F(CanvasDX, AnImageClipMasksByItsTiledAlphaUntilRestored)
{
  QImage stripes(2, 1, QImage::Format_ARGB32);
  stripes.setPixel(0, 0, qRgba(0, 0, 0, 255));
  stripes.setPixel(1, 0, qRgba(0, 0, 0, 0));
  THtImageDX mask;
  mask.LoadFromBytes(PngBytes(stripes));
  ASSERT_TRUE(mask.Valid());
  THtBrush& black = Canvas.GetBrush(kBlack);
  Canvas.SaveState();
  Canvas.TranslateTransform(11, 0);  // the tiles start at the origin of this moment
  Canvas.IntersectClip(mask);
  Canvas.SaveState();
  Canvas.IntersectClip(TRectF{-11, 0, -3, 8});
  Canvas.FillRectangle(black, -11, 0, 20, 20);
  Canvas.RestoreState();
  Canvas.RestoreState();
  Canvas.FillRectangle(black, 30, 30, 4, 4);
  const QImage& pixels = Pixels();
  EXPECT_EQ(pixels.pixel(0, 0), kWhite);  // odd from the tiles' origin at 11
  EXPECT_EQ(pixels.pixel(1, 0), kBlack);
  EXPECT_EQ(pixels.pixel(6, 7), kWhite);
  EXPECT_EQ(pixels.pixel(7, 7), kBlack);
  EXPECT_EQ(pixels.pixel(0, 8), kWhite);  // the inner clip held inside the layer
  EXPECT_EQ(pixels.pixel(11, 0), kWhite);
  EXPECT_EQ(pixels.pixel(30, 30), kBlack);  // unmasked after RestoreState
  EXPECT_EQ(pixels.pixel(31, 31), kBlack);
}

TEST_F(CanvasDX, ScaledBitmapIsKeptWhileItIsWideEnoughAndNeverLargerThanTheFrame)
{
  QImage blue(100, 100, QImage::Format_ARGB32);
  blue.fill(Qt::blue);
  THtImageDX image;
  image.LoadFromBytes(PngBytes(blue));
  const QImage* large = image.EnsureImageBitmap(30, 30);
  ASSERT_TRUE(large);
  EXPECT_EQ(image.EnsureImageBitmap(20, 20)->width(), 30);  // smaller: kept
  EXPECT_EQ(image.EnsureImageBitmap(31, 31)->width(), 30);  // within 2 pixels
  EXPECT_EQ(image.EnsureImageBitmap(40, 40)->width(), 40);
  EXPECT_EQ(image.EnsureImageBitmap(100, 100)->width(), 100);
  EXPECT_EQ(image.EnsureImageBitmap(12000, 12000)->size(), QSize(100, 100));  // the painter scales beyond
}

TEST_F(CanvasDX, ScaledPicturesAreKeptAcrossScenes)
{
  QImage blue(100, 100, QImage::Format_ARGB32);
  blue.fill(Qt::blue);
  THtImageDX image;
  image.LoadFromBytes(PngBytes(blue));
  Canvas.DrawImage(image, {0, 0, 30, 30}, 1);
  const qint64 first = image.ScaledCopy().cacheKey();
  Pixels();
  SetUp();
  Canvas.DrawImage(image, {5, 5, 35, 35}, 1);
  EXPECT_EQ(image.ScaledCopy().cacheKey(), first);
  EXPECT_EQ(Pixels().pixel(20, 20), qRgb(0, 0, 255));
}

TEST_F(CanvasDX, BlurWithoutRadiusChangesNothingAndWithOneSoftensEdges)
{
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 10, 10, 20, 20);
  Canvas.BlurRect({0, 0, 40, 40}, nullptr, 0);
  const QImage sharp = Pixels().copy();
  EXPECT_EQ(sharp.pixel(9, 20), kWhite);
  SetUp();
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 10, 10, 20, 20);
  Canvas.BlurRect({0, 0, 40, 40}, nullptr, 2);
  EXPECT_NE(Pixels().pixel(9, 20), kWhite);
}

TEST_F(CanvasDX, BlurSeesWhatAnOpenMaskLayerHolds)
{
  QImage opaque(1, 1, QImage::Format_ARGB32);
  opaque.fill(qRgba(0, 0, 0, 255));
  THtImageDX mask;
  mask.LoadFromBytes(PngBytes(opaque));
  ASSERT_TRUE(mask.Valid());
  Canvas.SaveState();
  Canvas.IntersectClip(mask);
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 10, 10, 20, 20);
  Canvas.BlurRect({0, 0, 40, 40}, nullptr, 2);
  Canvas.RestoreState();
  const QImage& pixels = Pixels();
  EXPECT_EQ(pixels.pixel(20, 20), kBlack);  // the square is blurred, not covered by the blurred background
  EXPECT_NE(pixels.pixel(9, 20), kWhite);
}

TEST_F(CanvasDX, ControlGlyphsAreDrawnThroughABitmap)
{
  Canvas.DrawCheck({10, 10, 23, 23}, 96, true, false, false, false);
  EXPECT_GT(Painted(), 20);
}

// --- recorded pages ---

void PaintPage(THtCanvas& canvas, THtFont& font)
{
  THtTextStyle style;
  style.Color = 0xFF203040;
  canvas.FillRectangle(canvas.GetBrush(0xFF80C0FF), 3.5f, 4, 30, 12);
  canvas.DrawLine(canvas.GetPen(kBlack, 1), 2, 30.3f, 38, 30.3f);
  auto path = canvas.CreatePath(false);
  path->MoveTo(5, 35);
  path->LineTo(20, 20);
  path->LineTo(35, 35);
  path->CloseFigure();
  canvas.FillPath(canvas.GetBrush(0xFF308030), *path);
  canvas.DrawString(u"Ab", {6, 2, 38, 22}, font, style, 1, -1);
}

TEST_F(CanvasDX, ARecordedPageReplaysAsDirectPainting)
{
  const auto font = Canvas.CreateFont(u"DejaVu Sans", 14, {});
  PaintPage(Canvas, *font);
  const QImage direct = Pixels().copy();

  THtMetaCanvas recorder(std::make_shared<THtCanvasDX>());
  THtCanvasScene recordScene;
  recordScene.Init({0, 0, 40, 40}, nullptr);
  recorder.BeginScene(recordScene);
  const auto recordedFont = recorder.CreateFont(u"DejaVu Sans", 14, {});
  PaintPage(recorder, *recordedFont);
  recorder.EndScene();
  ASSERT_TRUE(recorder.Meta());

  SetUp();
  recorder.Meta()->Play(Canvas, 1);
  const QImage& replayed = Pixels();
  int different = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const QRgb a = direct.pixel(x, y), b = replayed.pixel(x, y);
      different += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                   std::abs(qBlue(a) - qBlue(b)) > 8;
    }
  EXPECT_LE(different, 4);
  EXPECT_NE(direct, QImage());
}

}  // namespace
}  // namespace html

namespace html {
namespace {

class TextObjectDX : public CanvasDX {};

TEST_F(TextObjectDX, RangesTakeTheirColourAndTouchingUnderlinesOfOneColourJoin)
{
  auto font = Canvas.CreateFont(u"DejaVu Sans", 16, {});
  THtTextStyle style;
  style.Color = kBlack;
  auto object = Canvas.CreateTextObject(u"WWW", *font, style, {2, 5, 38, 30}, 1, -1);
  ASSERT_TRUE(object);
  object->SetColor(0xFFFF0000, 3, 1);
  object->SetStyle({hfsUnderline}, 1, 1, kBlack, tsSolid);
  object->SetStyle({hfsUnderline}, 2, 1, kBlack, tsSolid);
  object->SetStyle({hfsUnderline}, 3, 1, 0xFF0000FF, tsSolid);
  const auto& dx = dynamic_cast<const THtTextObjectDX&>(*object);
  ASSERT_EQ(dx.Underlines.size(), 2u);
  EXPECT_EQ(dx.Underlines[0].ulength, 2);
  Canvas.DrawTextObject(*object, {2, 5, 38, 30}, *font);
  const QImage& image = Pixels();
  int red = 0, black = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const QRgb p = image.pixel(x, y);
      red += qRed(p) > 200 && qGreen(p) < 60;
      black += qRed(p) < 60 && qGreen(p) < 60;
    }
  EXPECT_GT(red, 10);
  EXPECT_GT(black, 20);
}

TEST_F(TextObjectDX, VerticalTextIsTurnedAboutTheCorner)
{
  auto font = Canvas.CreateFont(u"DejaVu Sans", 12, {});
  THtTextStyle style;
  style.Color = kBlack;
  style.WritingMode = wmVerticalRL;
  auto object = Canvas.CreateTextObject(u"IIIIII", *font, style, {20, 2, 60, 20}, 1, -1);
  Canvas.DrawTextObject(*object, {20, 2, 60, 20}, *font);
  const QImage& image = Pixels();
  int left = 40, right = -1, top = 40, bottom = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (image.pixel(x, y) != kWhite) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_GT(bottom - top, 2 * (right - left));  // a column, not a row
  EXPECT_GE(left, 20);  // turned clockwise: from the corner to the right, one font height wide
  EXPECT_LE(right, 33);
}

}  // namespace
}  // namespace html

namespace html {
namespace {

TEST(ImageDX, AGifPlaysItsLoopsAndStopsOnItsLastFrame)
{
  THtImageDX image;
  image.LoadFromBytes(kTwoFrameGif);
  ASSERT_TRUE(image.Valid());
  EXPECT_TRUE(image.Animated);
  EXPECT_EQ(image.FrameCount, 2);
  EXPECT_EQ(image.LoopCount, 2);
  EXPECT_EQ(image.Frame().pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_FALSE(image.AdvanceFrame(50));
  const bool expected[] = {true, true, true, false, false};  // blue, red, blue, then stopped
  for (const bool advances : expected) EXPECT_EQ(image.AdvanceFrame(100), advances);
  EXPECT_EQ(image.Frame().pixel(1, 1), qRgb(0, 0, 255));
}

TEST(ImageDX, AFrameStepLeavesTheDrawnPictureUntilItIsDrawnAgain)
{
  THtImageDX image;
  image.LoadFromBytes(kTwoFrameGif);
  const QImage* held = image.EnsureImageBitmap(image.Width, image.Height);
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(image.AdvanceFrame(100));
  EXPECT_EQ(held->pixel(0, 0), qRgb(255, 0, 0));  // still the frame being drawn
  EXPECT_EQ(image.EnsureImageBitmap(image.Width, image.Height)->pixel(0, 0), qRgb(0, 0, 255));
}

// A header over the pixel cap gives no size to lay out, and the picture
// behind it can never be decoded.
TEST(ImageDX, AHeaderOverThePixelCapIsNoValidPicture)
{
  QFile file(QString::fromStdString(qvx::testing::FixturePath("regress/jpeg/declares-16384-square.jpg")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  THtImageDX image;
  image.LoadFromBytes(TBytes(bytes.begin(), bytes.end()));
  EXPECT_FALSE(image.Valid());
}

TEST(ImageDX, DataThatIsNoImageStaysInvalid)
{
  THtImageDX image;
  image.LoadFromBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3});
  EXPECT_FALSE(image.Valid());
}

}  // namespace
}  // namespace html

namespace html {
namespace {

TEST(FontCollectionDX, MakesScreenFontsWithGenericNamesDecodedAndTheDocumentFontsFirst)
{
  const TBytes serif = FontFileBytes(u"DejaVu Serif");
  ASSERT_FALSE(serif.empty());
  THtDXFontCollection document;
  document.AddFontBytes(u"Brand", serif);
  THtFont& brand = document.GetFont(u"brand", {}, {}, 15);
  EXPECT_TRUE(brand.Custom);
  EXPECT_NE(dynamic_cast<THtFontDX*>(&brand), nullptr);
  EXPECT_EQ(document.GetFont(u"serif", {}, {}, 15).RealName, u"TIMES NEW ROMAN");
}

}  // namespace
}  // namespace html
