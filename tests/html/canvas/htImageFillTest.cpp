#include <gtest/gtest.h>

#include "TestCanvas.h"

namespace html {
namespace {

using qvx::testing::TTestCanvas;

TEST(HtImageFill, TilesStartAtTheOriginOffset)
{
  const struct {
    float OriginX;
    const char* Calls;
  } cases[] = {
      {10, "image (-10,0,20,30)\nimage (20,0,50,30)\nimage (50,0,80,30)\nimage (80,0,110,30)\n"},
      {-10, "image (-20,0,10,30)\nimage (10,0,40,30)\nimage (40,0,70,30)\nimage (70,0,100,30)\n"},
      {60, "image (0,0,30,30)\nimage (30,0,60,30)\nimage (60,0,90,30)\nimage (90,0,120,30)\n"},
  };
  const THtImage image;
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.TileImage(image, {0, 0, 100, 30}, 30, 30, {c.OriginX, 0}, true, false, 1, 0);
    EXPECT_EQ(canvas.Calls(), c.Calls) << c.OriginX;
  }
}

TEST(HtImageFill, TilesInBothDirectionsGoRowByRow)
{
  TTestCanvas canvas;
  canvas.TileImage(THtImage(), {0, 0, 40, 40}, 20, 25, {0, 0}, true, true, 1, 0);
  EXPECT_EQ(canvas.Calls(), "image (0,0,20,25)\nimage (20,0,40,25)\nimage (0,25,20,50)\nimage (20,25,40,50)\n");
}

TEST(HtImageFill, WavyLineZigZags)
{
  const struct {
    float X2;
    const char* Calls;
  } cases[] = {
      {10, "stroke M0 6l3 -2 3 2 3 -2  width 1\n"},  // (0,6) (3,4) (6,6) (9,4)
      {8, "stroke M0 6l3 -2 3 2 2 -2  width 1\n"},   // (0,6) (3,4) (6,6) (8,4)
  };
  for (const auto& c : cases) {
    TTestCanvas canvas;
    canvas.DrawWavyLine(0, 5, c.X2, 5, canvas.GetPen(0xFF000000, 1));
    EXPECT_EQ(canvas.Calls(), c.Calls) << c.X2;
  }
}

TEST(HtImageFill, VectorImageIsScaledByItsWidth)
{
  struct TDrawing : IHtRecordedDrawing {
    mutable TPointF Mapped;
    void Play(THtCanvas& canvas, float) const override { Mapped = canvas.CurrentMatrix().TransformPoint(TPointF{1, 1}); }
  };
  auto drawing = std::make_shared<TDrawing>();
  THtImage image;
  image.Width = 50;
  image.Height = 25;
  image.Drawing = drawing;
  TTestCanvas canvas;
  canvas.DrawImage(image, {10, 10, 110, 60}, 1);
  EXPECT_EQ(drawing->Mapped, (TPointF{12, 12}));
  EXPECT_EQ(canvas.CurrentMatrix().Flags, mfIdentity);
  EXPECT_EQ(canvas.Calls(), "clip (10,10,110,60)\n");
}

TEST(HtImageFill, ControlGlyphs)
{
  TTestCanvas check;
  check.DrawCheck({0, 0, 16, 16}, 96, true, false, false, false);
  EXPECT_EQ(check.Calls(),
            "stroke M1 1h14 v14 h-14 z  width 1\n"
            "stroke M4 8l2 3  width 2\n"
            "stroke M6 11l5 -8  width 2\n");

  TTestCanvas radio;
  radio.DrawRadio({0, 0, 16, 16}, 96, false, false, true, false);
  EXPECT_EQ(radio.Calls(), "stroke M13 6.5A6.5 6.5 0 0 1 0 6.5 6.5 6.5 0 0 1 13 6.5 z  width 1\n");

  TTestCanvas button;
  button.DrawButton({0, 0, 40, 20}, 96, false, true, false, false);
  ASSERT_EQ(button.Log->Calls.size(), 2u);
  EXPECT_TRUE(button.Log->Calls[0].starts_with("fill "));
  EXPECT_TRUE(button.Log->Calls[1].starts_with("stroke "));
}

}  // namespace
}  // namespace html
