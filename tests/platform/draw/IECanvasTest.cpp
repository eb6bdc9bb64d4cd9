#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/ieBitmap.h"
#include "imaging/ieCanvas.h"
#include "platform/draw/drIECanvas.h"
#include "platform/draw/drMetaCanvas.h"

namespace qvx::draw {
namespace {

using imaging::TIEBitmap;

TEST(ImagingCanvas, BufferCanvasComesFromTheInstalledFactory)
{
  TIEBitmap b(8, 4, imaging::ie24RGB);
  b.Fill(static_cast<double>(imaging::clWhite));
  b.SetOrigin(imaging::ieboTOPLEFT);
  imaging::SetIECanvasFactory({});
  EXPECT_EQ(b.Canvas(), nullptr);
  InstallImagingCanvas();
  {
    auto canvas = b.Canvas();
    ASSERT_NE(canvas, nullptr);
    canvas->SetPen(imaging::clBlack, 2);
    canvas->Line(0, 0, 8, 0);
  }
  EXPECT_LT(b.GetPixels(3, 0).r, 128);  // the first image row
  EXPECT_EQ(b.GetPixels(3, 3).r, 255);
  TIEBitmap gray(2, 2, imaging::ie8g);
  EXPECT_EQ(gray.Canvas(), nullptr);
}

TEST(ImagingCanvas, HalfTransparentPictureOnAWhiteRasterCanvas)
{
  TIEBitmap picture(4, 4, imaging::ie24RGB);
  picture.Fill(0.0);
  picture.AlphaChannel().Fill(128.0);
  const struct {
    int Transparency;
    int Expected;  // d + floor((s - d) x min(alpha, T) / 256)
  } cases[] = {{255, 127}, {64, 191}};
  for (const auto& c : cases) {
    TIEBitmap page(6, 6, imaging::ie24RGB);
    page.Fill(static_cast<double>(imaging::clWhite));
    {
      auto canvas = CreateBufferCanvas(page);
      picture.RenderToCanvasWithAlpha(*canvas, 1, 1, 4, 4, 0, 0, 4, 4, c.Transparency);
    }
    EXPECT_NEAR(page.GetPixels(2, 2).g, c.Expected, 1) << c.Transparency;
    EXPECT_EQ(page.GetPixels(0, 0).g, 255);
  }
}

TEST(ImagingCanvas, RecordingCanvasRecordsOneImage)
{
  html::THtMetaCanvasGP recorder;
  recorder.BeginPaging(40 * 25.4f / 96, 40 * 25.4f / 96, 96, html::coPortrait);
  const int before = recorder.Meta()->Count();
  TIEBitmap picture(4, 4, imaging::ie24RGB);
  picture.Fill(0.0);
  picture.AlphaChannel().Fill(100.0);
  {
    TIECanvasOverHt canvas(recorder);
    picture.RenderToCanvasWithAlpha(canvas, 0, 0, 8, 8, 0, 0, 4, 4);
    ASSERT_EQ(recorder.Meta()->Count(), before + 1);
    EXPECT_EQ(recorder.Meta()->GetRec(before).Kind(), html::mrkImage);
    recorder.Meta()->Unify();
  }
  recorder.EndPaging();
}

TEST(ImagingCanvas, RegionCanvasDrawsInTheImagesCoordinatesInsideTheRegion)
{
  InstallImagingCanvas();
  TIEBitmap b(100, 100, imaging::ie24RGB);
  b.Fill(static_cast<double>(imaging::clWhite));
  b.SetOrigin(imaging::ieboTOPLEFT);
  {
    auto canvas = b.CreateROICanvas({10, 20, 29, 39});
    ASSERT_NE(canvas, nullptr);
    canvas->SetPen(imaging::clBlack, 0);
    canvas->SetBrush(imaging::clBlack, true);
    canvas->Rectangle({0, 0, 100, 100});  // the whole image, cut to the region
    EXPECT_EQ(b.GetPixels(15, 25).r, 255);  // not before the release
  }
  int black = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) black += b.GetPixels(x, y).r < 128;
  EXPECT_EQ(black, 20 * 20);
  EXPECT_LT(b.GetPixels(10, 20).r, 128);
  EXPECT_LT(b.GetPixels(29, 39).r, 128);
  {
    auto canvas = b.CreateROICanvas({50, 50, 59, 59});
    canvas->SetPen(imaging::clBlack, 2);
    canvas->Line(50, 55, 60, 55);  // the image's row 55: the region's row 5
  }
  EXPECT_LT(b.GetPixels(55, 55).r, 128);
  EXPECT_EQ(b.GetPixels(55, 50).r, 255);
}

}  // namespace
}  // namespace qvx::draw
