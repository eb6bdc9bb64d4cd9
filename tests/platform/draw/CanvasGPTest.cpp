/*
 * Checks the anti-aliased GP canvas and its images, paths, pens and bitmaps against exact pixels
 * and values. Tests on the fixture draw through Canvas and then read Pixels() or count with
 * Painted(); a scene is already open when they start, so those that set up another scene end it
 * first. Edges off the pixel grid are expected as middle greys with a small tolerance, while
 * straight lines and snapped edges must be pure black or white. Changes a drawing call makes for
 * itself, such as smoothing off or a solid pen, must be gone afterwards.
 */
#include <gtest/gtest.h>

#include "platform/draw/drCanvasGP.h"
#include "html/fonts/htFontLookup.h"
#include "support/SceneTest.h"
#include "TestImages.h"

namespace html {
namespace {

using CanvasGP = TSceneTest<THtCanvasGP, THtBitmapGP>;

// The animation timer steps an animated GIF on the anti-aliased canvas too:
// once its time reaches the frame's delay the next frame is drawn.
TEST_F(CanvasGP, AnAnimatedGifDrawsTheFrameItsTimeHasReached)
{
  THtImageGP image;
  image.LoadFromBytes(kTwoFrameGif);
  ASSERT_TRUE(image.Valid());
  ASSERT_TRUE(image.Animated);
  EXPECT_EQ(image.FrameCount, 2);
  Canvas.DrawImage(image, {0, 0, 4, 4}, 1);
  EXPECT_FALSE(image.AdvanceFrame(99));
  EXPECT_TRUE(image.AdvanceFrame(1));
  Canvas.DrawImage(image, {10, 0, 14, 4}, 1);
  EXPECT_TRUE(image.AdvanceFrame(100));  // back to the first frame
  Canvas.DrawImage(image, {20, 0, 24, 4}, 1);
  const QImage& pixels = Pixels();
  EXPECT_EQ(pixels.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(pixels.pixel(11, 1), qRgb(0, 0, 255));
  EXPECT_EQ(pixels.pixel(21, 1), qRgb(255, 0, 0));
}

// Each frame keeps its own delay; a delay of 0 is read as 10 hundredths, as
// Qt's GIF reader gives it; a still picture never steps.
TEST(ImageGP, EachFrameShowsForItsOwnDelay)
{
  struct Case {
    std::uint8_t Hundredths;
    int FirstFrameMS;
  };
  // Times are the file's hundredths times ten, without the faster speed of THtImageGDI: 30 gives
  // 300 ms here and 250 there.
  for (const Case c : {Case{10, 100}, Case{0, 100}, Case{30, 300}}) {
    TBytes gif = kTwoFrameGif;
    gif[kTwoFrameGifFirstDelay] = c.Hundredths;
    THtImageGP image;
    image.LoadFromBytes(gif);
    EXPECT_FALSE(image.AdvanceFrame(c.FirstFrameMS - 1)) << int(c.Hundredths);
    EXPECT_TRUE(image.AdvanceFrame(1)) << int(c.Hundredths);
    EXPECT_FALSE(image.AdvanceFrame(99)) << "the second frame's own 10 hundredths";
    EXPECT_TRUE(image.AdvanceFrame(1));
    EXPECT_EQ(image.CurrentFrame, 0);
  }
  THtImageGP still;
  still.SetPicture(QImage(2, 2, QImage::Format_ARGB32));
  EXPECT_FALSE(still.Animated);
  EXPECT_FALSE(still.AdvanceFrame(1000));
}

TEST_F(CanvasGP, WholeRectangleSetsExactlyItsPixels)
{
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 10, 10, 20, 20);
  EXPECT_EQ(Painted(), 400);
  EXPECT_EQ(Bitmap.Image().pixel(10, 10), kBlack);
  EXPECT_EQ(Bitmap.Image().pixel(29, 29), kBlack);
}

TEST_F(CanvasGP, RectangleSnapsItsCornerAndBlendsItsFractionalEdge)
{
  // The corner moves onto the pixel grid; the width is kept, so the right edge blends.
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 10.3f, 10, 20.5f, 20);
  const QImage& image = Pixels();
  EXPECT_EQ(image.pixel(9, 15), kWhite);
  EXPECT_EQ(image.pixel(10, 15), kBlack);
  EXPECT_EQ(image.pixel(29, 15), kBlack);
  // The left edge 10.3 snaps to 10 and the width 20.5 is kept, so the right edge is 30.5 and half
  // of column 30 is covered.
  EXPECT_NEAR(qGray(image.pixel(30, 15)), 128, 3);
  EXPECT_EQ(image.pixel(31, 15), kWhite);
}

TEST_F(CanvasGP, SnappingFollowsTheScale)
{
  Canvas.ScaleTransform(2, 2);
  struct Case {
    float In, Snapped;
  };
  // At scale 2 the device grid is 0.5 wide. 1.2 becomes 2.4, rounds to 2 and returns 1.0; 1.25
  // becomes 2.5 and rounds away from zero to 3, giving 1.5, and the negative mirrors it.
  for (const Case c : {Case{1.2f, 1.0f}, Case{1.25f, 1.5f}, Case{-1.25f, -1.5f}}) EXPECT_FLOAT_EQ(Canvas.SnapToPixel(c.In), c.Snapped);
  EXPECT_FLOAT_EQ(Canvas.SnapLineWidth(0), 0);
  EXPECT_FLOAT_EQ(Canvas.SnapLineWidth(0.1f), 0.5f);  // at least one device pixel
  // Widths are cut down and not rounded: 2.6 device pixels become 2, which is 1.0 in user units.
  EXPECT_FLOAT_EQ(Canvas.SnapLineWidth(1.3f), 1.0f);
  Canvas.RotateTransform(30);
  EXPECT_FLOAT_EQ(Canvas.SnapToPixel(1.2f), 1.2f);
}

TEST_F(CanvasGP, StraightLinesAreHardAndSmoothingComesBack)
{
  Canvas.DrawLine(Canvas.GetPen(kBlack, 1), 5, 10.5f, 35, 10.5f);
  // Drawn after the line to show that its hard edges did not stay switched on: the right edge 20.5
  // must blend in column 20.
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 10, 20, 10.5f, 5);
  const QImage& image = Pixels();
  for (int x = 5; x < 35; ++x)
    for (int y = 8; y < 13; ++y) EXPECT_TRUE(image.pixel(x, y) == kBlack || image.pixel(x, y) == kWhite) << x << "," << y;
  EXPECT_NEAR(qGray(image.pixel(20, 22)), 128, 3);
}

TEST_F(CanvasGP, DashesAreDrawnAtTheirLengths)
{
  auto pen = Canvas.CreatePen(kBlack, 1);
  const float dashes[] = {3, 2};
  pen->SetDashes(dashes);  // drawn as 4 on, 2 off
  Canvas.DrawLine(*pen, 0, 10.5f, 12, 10.5f);
  const QImage& image = Pixels();
  std::string row;
  for (int x = 0; x < 12; ++x) row += image.pixel(x, 10) == kBlack ? '#' : '.';
  EXPECT_EQ(row, "####..####..");
}

TEST_F(CanvasGP, InsetOutlineStaysInsideTheRectangle)
{
  auto pen = Canvas.CreatePen(kBlack, 1);
  Canvas.DrawRectangle(*pen, 10, 10, 20, 20);
  EXPECT_EQ(Painted(), 4 * 19);
  EXPECT_EQ(Bitmap.Image().pixel(10, 10), kBlack);
  EXPECT_EQ(Bitmap.Image().pixel(29, 29), kBlack);
  // The outline lies inside the rectangle, yet the pen must not be left set to inset.
  EXPECT_FALSE(pen->GetAlignInset());
}

TEST_F(CanvasGP, HugeDashedOutlineIsSolidAndThePenStaysDashed)
{
  auto pen = Canvas.CreatePen(kBlack, 1);
  pen->SetStyle(hpsDash);
  Canvas.DrawRectangle(*pen, 0, 5, 2000, 20);
  const QImage& image = Pixels();
  for (int x = 0; x < 40; ++x) EXPECT_EQ(image.pixel(x, 5), kBlack) << x;
  // The solid stroke is for this one call; the caller's pen must still say dashed.
  EXPECT_EQ(pen->GetStyle(), hpsDash);
}

TEST_F(CanvasGP, ClipByPathAndByRectangle)
{
  auto path = Canvas.CreatePath(true);
  path->MoveTo(0, 0);
  path->LineTo(40, 0);
  path->LineTo(0, 40);
  path->CloseFigure();
  Canvas.SaveState();
  Canvas.IntersectClip(*path);
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 0, 0, 40, 40);
  Canvas.RestoreState();
  // Clips intersect, so the triangle has to be undone first: its inside has x + y below 40, and
  // the rectangle starting at (30, 30) would share nothing with it.
  Canvas.SaveState();
  Canvas.IntersectClip(TRectF{30, 30, 35, 35});
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 0, 0, 40, 40);
  Canvas.RestoreState();
  const QImage& image = Pixels();
  EXPECT_EQ(image.pixel(5, 5), kBlack);
  EXPECT_EQ(image.pixel(30, 20), kWhite);
  EXPECT_EQ(image.pixel(32, 32), kBlack);
  EXPECT_EQ(image.pixel(36, 36), kWhite);
}

TEST_F(CanvasGP, ClearReplacesTheUpdateRectanglesOnly)
{
  Canvas.FillRectangle(Canvas.GetBrush(kBlack), 0, 0, 40, 40);
  Canvas.EndScene();
  Scene.Init({0, 0, 40, 40}, &Bitmap);
  Scene.AddUpdateRect({5, 5, 15, 10});
  Canvas.BeginScene(Scene);
  Canvas.ScaleTransform(3, 3);  // the rectangles are device pixels whatever the matrix
  Canvas.Clear(0x80FF0000);
  const QImage& image = Pixels();
  // The translucent red is stored as given; blended over the black it would come out opaque and
  // darker.
  EXPECT_EQ(image.pixelColor(5, 5).rgba(), 0x80FF0000u);
  EXPECT_EQ(image.pixelColor(14, 9).rgba(), 0x80FF0000u);
  EXPECT_EQ(image.pixel(15, 9), kBlack);
  EXPECT_EQ(image.pixel(14, 10), kBlack);
}

TEST_F(CanvasGP, StateAndTargetErrors)
{
  EXPECT_THROW(Canvas.RestoreState(), EHtCanvasError);
  Canvas.EndScene();
  THtCanvasScene other;
  other.Init({0, 0, 10, 10}, nullptr);
  EXPECT_THROW(Canvas.BeginScene(other), EHtCanvasError);
  Begin();
}

TEST_F(CanvasGP, ImagesGoThroughTheColorMatrixWithTheOpacityAsAlphaScale)
{
  QImage red(4, 4, QImage::Format_ARGB32);
  red.fill(QColor(255, 0, 0));
  THtImageGP image;
  image.SetPicture(red);
  // Value-initialised to zeros, so the entries for green, alpha and the last diagonal have to be
  // set besides the two swapped ones.
  THtColorMatrix swap{};  // red and blue trade places
  swap[0][2] = swap[2][0] = swap[1][1] = swap[3][3] = swap[4][4] = 1;
  Canvas.SetImageColorMatrix(swap);
  Canvas.DrawImage(image, {0, 0, 4, 4}, 1);
  Canvas.DrawImage(image, {10, 0, 14, 4}, 0.5f);
  const QImage& pixels = Pixels();
  EXPECT_EQ(pixels.pixel(1, 1), qRgb(0, 0, 255));
  const QRgb half = pixels.pixel(11, 1);
  EXPECT_NEAR(qRed(half), 128, 2);
  EXPECT_NEAR(qGreen(half), 128, 2);
  EXPECT_EQ(qBlue(half), 255);
}

TEST_F(CanvasGP, BitmapsAreLeftOutWhilePrinting)
{
  THtBitmapGP black(4, 4);
  black.Image().fill(Qt::black);
  for (const bool printing : {false, true}) {
    // Each pass needs its own scene, or the 16 pixels of the first would still be counted while
    // printing.
    Begin();
    Canvas.Printing = printing;
    Canvas.DrawBitmap(black, {0, 0, 4, 4}, {0, 0, 4, 4}, 1);
    EXPECT_EQ(Painted(), printing ? 0 : 16) << printing;
  }
}

TEST(FastScaleGP, ScalesTheSceneBitmapIntoTheNewRectangle)
{
  THtCanvasGP canvas;
  THtCanvasScene scene;
  scene.ViewPort = {0, 0, 40, 40};
  EXPECT_FALSE(canvas.FastScale(scene, {0, 0, 20, 20}));  // no scene bitmap
  THtBitmapGP bitmap(30, 30);
  bitmap.Image().fill(Qt::white);
  bitmap.FillRect({0, 0, 10, 10}, kBlack);
  scene.Bitmap = &bitmap;
  // Viewport 40 to rectangle 20 is a factor of 0.5, so the black 10 x 10 square shrinks to 5 x 5.
  EXPECT_TRUE(canvas.FastScale(scene, {0, 0, 20, 20}));
  const QImage& image = bitmap.Image();
  ASSERT_EQ(image.size(), QSize(40, 40));  // sized to the viewport first
  EXPECT_EQ(image.pixel(2, 2), kBlack);
  EXPECT_EQ(image.pixel(8, 8), kWhite);
  EXPECT_EQ(image.pixel(25, 25), kWhite);  // beyond the new rectangle: as it was

  THtBitmapGP window(40, 40);  // wider than the viewport: shown on the scene's target too
  window.Image().fill(Qt::white);
  scene.Canvas = &window;
  // From 40 to 80 is a factor of 2. The scene bitmap is scaled too, not just the window: its
  // square goes from 5 back to 10 here, and to 20 in the next call, which is why (15, 15) is black
  // there.
  EXPECT_TRUE(canvas.FastScale(scene, {0, 0, 80, 80}));
  EXPECT_EQ(window.Image().pixel(5, 5), kBlack);
  EXPECT_EQ(window.Image().pixel(12, 12), kWhite);
  scene.Canvas = &bitmap;  // the bitmap as its own target
  EXPECT_TRUE(canvas.FastScale(scene, {0, 0, 80, 80}));
  EXPECT_EQ(bitmap.Image().pixel(15, 15), kBlack);
  scene.Canvas = nullptr;  // a huge zoom shows the corner pixel without making the whole picture
  EXPECT_TRUE(canvas.FastScale(scene, {0, 0, 1e6f, 1e6f}));
  EXPECT_EQ(bitmap.Image().pixel(39, 39), kBlack);
}

TEST(PathGP, EqualLineEndsStartANewFigure)
{
  THtPathGP path(false);
  path.MoveTo(0, 0);
  path.LineTo(10, 0);
  // Equal ends add no line but start a figure, so the elements are move, line, move, line.
  path.AddLine(20, 20, 20, 20);
  path.LineTo(30, 20);
  ASSERT_EQ(path.Path.elementCount(), 4);
  EXPECT_TRUE(path.Path.elementAt(2).isMoveTo());
  EXPECT_EQ(QPointF(path.Path.elementAt(2)), QPointF(20, 20));
}

TEST(PathGP, TransformMovesTheGeometryOfBothForms)
{
  THtPathGP path(false);
  path.AddRectangle(0, 0, 10, 10);
  THtMatrixData m;
  m.Init(2, 0, 0, 2, 5, 5);
  path.Transform(m);
  const TRectF expected{5, 5, 25, 25};
  EXPECT_EQ(path.GetBounds(nullptr), expected);
  // CustomPath() gives the second form of the path; in both, scale 2 and shift 5 must take 0 to 5
  // and 10 to 25.
  EXPECT_EQ(path.CustomPath()->GetBounds(nullptr), expected);
}

TEST(PenGP, DashesGrowByTheCap)
{
  THtPenGP pen(kBlack, 1);
  const float dashes[] = {3, 2};
  pen.SetDashes(dashes);
  EXPECT_EQ(pen.Dashes, (TSingleArray{4, 2}));
  EXPECT_EQ(pen.Pen.dashPattern(), (QList<qreal>{4, 2}));
  // The clone takes over the grown lengths; growing them again would give 5.
  EXPECT_EQ(pen.Clone()->Dashes, (TSingleArray{4, 2}));
}

TEST(BitmapGP, ResizeKeepsTheOverlap)
{
  THtBitmapGP bitmap(4, 4);
  bitmap.FillRect({0, 0, 4, 4}, kBlack);
  bitmap.SetSize(6, 2);
  EXPECT_EQ(bitmap.Image().pixel(3, 1), kBlack);
  // Columns 4 and 5 are new and start transparent, while the 4 x 2 overlap stays black.
  EXPECT_EQ(qAlpha(bitmap.Image().pixel(5, 1)), 0);
  EXPECT_EQ(bitmap.GetCanvas(), &bitmap);
}

}  // namespace
}  // namespace html
