#include <gtest/gtest.h>

#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieBlend.h"

namespace imaging {
namespace {

TIEBitmap Solid(int Width, int Height, std::uint8_t Level)
{
  TIEBitmap b(Width, Height, ie24RGB);
  b.Fill(static_cast<double>(Level * 0x010101));
  return TIEBitmap(b);
}

TEST(ImagingRender, OneToOneOpaqueCopiesRows)
{
  TIEBitmap source(5, 3, ie24RGB), dest = Solid(5, 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) source.SetPixels(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7});
  source.RenderToTIEBitmapEx(dest, 0, 0, 5, 3, 0, 0, 5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dest.GetPixels(x, y), source.GetPixels(x, y));
}

TEST(ImagingRender, WeightsOfTransparencyAndAlpha)
{
  const struct {
    std::uint8_t Source, Dest;
    int Transparency;
    int Alpha;  // -1: no alpha channel
    double Opacity;
    int Expected;
  } cases[] = {
      {0, 255, 128, -1, 1.0, 127},  // 255 + floor(-255 x 128 / 256)
      {0, 255, 255, 0, 1.0, 255},   // alpha 0 leaves the destination
      {0, 255, 255, 255, 1.0, 0},   // d + floor((s - d) x 255 / 256)
      {255, 0, 255, 255, 1.0, 254},
      {255, 0, 255, 128, 1.0, 127},
      {255, 0, 200, 128, 0.5, 63},  // trunc(0.5 x min(128, 200)) = 64
      {255, 0, 255, -1, 0.5, 62},   // constant row trunc(255 x 0.5) = 127, weight trunc(0.5 x 127) = 63
  };
  for (const auto& c : cases) {
    TIEBitmap source = Solid(2, 2, c.Source), dest = Solid(2, 2, c.Dest);
    if (c.Alpha >= 0) {
      source.AlphaChannel().Fill(static_cast<double>(c.Alpha));
      source.SetAlpha(1, 1, 255 - 1);  // a channel that is not full
    }
    source.RenderToTIEBitmapEx(dest, 0, 0, 2, 2, 0, 0, 2, 2, true, c.Transparency, rfNone, ielNormal, c.Opacity);
    EXPECT_EQ(dest.GetPixels(0, 0).r, c.Expected) << int(c.Source) << " over " << int(c.Dest) << " T " << c.Transparency
                                                  << " alpha " << c.Alpha << " opacity " << c.Opacity;
  }
}

TEST(ImagingRender, PartlyLeftOfTheDestinationDrawsTheMatchingPart)
{
  TIEBitmap source(10, 1, ie24RGB), dest = Solid(4, 1, 200);
  for (int x = 0; x < 10; ++x) source.SetPixels(x, 0, {static_cast<std::uint8_t>(x), 0, 0});
  source.RenderToTIEBitmapEx(dest, -6, 0, 10, 1, 0, 0, 10, 1);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.GetPixels(x, 0).b, 6 + x);
  // Doubled: destination column x shows source column (x + 6) / 2.
  TIEBitmap wide = Solid(4, 1, 200);
  source.RenderToTIEBitmapEx(wide, -6, 0, 20, 2, 0, 0, 10, 1);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(wide.GetPixels(x, 0).b, (x + 6) / 2) << x;
}

TEST(ImagingRender, HugeDestinationRectangleBuildsTablesForTheVisiblePart)
{
  TIEBitmap source = Solid(200, 200, 9), dest = Solid(200, 200, 0);
  TIERenderTables tables;
  source.RenderToTIEBitmap(dest, &tables, nullptr, 0, 0, 1 << 15, 1 << 15, 0, 0, 200, 200, false, true, 200, rfNone,
                           ielNormal, 1.0);
  EXPECT_EQ(tables.XLUT.size(), 200u);
  EXPECT_EQ(tables.YLUT.size(), 200u);
  EXPECT_GT(dest.GetPixels(199, 199).r, 0);
  // A filter on the same rectangle resamples only what shows.
  TIEBitmap filtered = Solid(200, 200, 0);
  source.RenderToTIEBitmapEx(filtered, -(1 << 14), 0, 1 << 15, 1 << 15, 0, 0, 200, 200, false, 255, rfLanczos3);
  EXPECT_EQ(filtered.GetPixels(199, 199).r, 9);
}

TEST(ImagingRender, BuiltBlendModesFollowTheW3CFormulas)
{
  const TRGB sources[] = {{30, 100, 200}, {0, 0, 0}, {128, 128, 128}, {128, 0, 255}};
  const TRGB dests[] = {{240, 180, 50}, {255, 255, 255}, {10, 200, 64}, {90, 60, 30}};
  struct TRgb {
    int r, g, b;
  };
  // Computed from the published formulas (red, green, blue).
  const struct {
    TIERenderOperation Operation;
    TRgb Expected[4];
  } cases[] = {
      {ielMul, {{39, 71, 28}, {0, 0, 0}, {32, 100, 5}, {30, 0, 45}}},
      {ielScreen, {{211, 209, 242}, {255, 255, 255}, {160, 228, 133}, {255, 60, 173}}},
      {ielOverlay, {{78, 164, 229}, {255, 255, 255}, {64, 200, 10}, {60, 0, 90}}},
      {ielMIN, {{50, 100, 30}, {0, 0, 0}, {64, 128, 10}, {30, 0, 90}}},
      {ielMAX, {{200, 180, 240}, {255, 255, 255}, {128, 200, 128}, {255, 60, 128}}},
      {ielColorBurn, {{0, 64, 127}, {255, 255, 255}, {0, 145, 0}, {30, 0, 0}}},
      {ielHardLight, {{167, 141, 56}, {0, 0, 0}, {65, 200, 11}, {255, 0, 91}}},
      {ielSoftLight, {{86, 169, 229}, {255, 255, 255}, {64, 200, 10}, {84, 14, 90}}},
      {ielExclusion, {{172, 139, 214}, {255, 255, 255}, {128, 127, 128}, {225, 60, 128}}},
      {ielHue, {{234, 123, 44}, {255, 255, 255}, {138, 138, 138}, {93, 33, 63}}},
      {ielSaturation, {{60, 177, 230}, {255, 255, 255}, {138, 138, 138}, {0, 67, 134}}},
      {ielColor, {{225, 125, 55}, {255, 255, 255}, {138, 138, 138}, {153, 0, 77}}},
      {ielLuminosity, {{25, 155, 215}, {0, 0, 0}, {54, 190, 0}, {66, 96, 126}}},
  };
  for (const auto& c : cases)
    for (int i = 0; i < 4; ++i) {
      TIEBitmap source(1, 1, ie24RGB), dest(1, 1, ie24RGB);
      source.SetPixels(0, 0, sources[i]);
      dest.SetPixels(0, 0, dests[i]);
      source.RenderToTIEBitmapEx(dest, 0, 0, 1, 1, 0, 0, 1, 1, false, 255, rfNone, c.Operation);
      const TRGB got = dest.GetPixels(0, 0);
      EXPECT_EQ((std::vector<int>{got.r, got.g, got.b}), (std::vector<int>{c.Expected[i].r, c.Expected[i].g, c.Expected[i].b}))
          << "mode " << c.Operation << " pair " << i;
    }
}

TEST(ImagingRender, UnbuiltModesDrawAsNormal)
{
  for (const TIERenderOperation op : {ielAdd, ielXOR, ielStereoOdd, ielLuminosity2, ielGlow}) {
    EXPECT_EQ(RenderOperationBuilt(op), ielNormal);
    EXPECT_EQ(CombineColors(op, {1, 2, 3}, {200, 100, 50}), (TRGB{1, 2, 3}));
  }
}

TEST(ImagingRender, MergeWithAlphaComposesOver)
{
  TIEBitmap dest = Solid(3, 1, 0), layer = Solid(3, 1, 255);
  dest.AlphaChannel().Fill(255.0);
  layer.AlphaChannel().Fill(0.0);
  layer.SetAlpha(1, 0, 255);
  layer.SetAlpha(2, 0, 128);
  dest.MergeWithAlpha(layer, -1, 0);  // moves the source start: layer column x + 1 lands on x
  EXPECT_EQ(dest.GetPixels(0, 0).r, 255);
  EXPECT_EQ(dest.GetPixels(1, 0).r, 128);
  EXPECT_EQ(dest.GetPixels(2, 0).r, 0);
  EXPECT_EQ(dest.GetAlpha(1, 0), 255);

  TIEBitmap clear = Solid(1, 1, 0);
  clear.AlphaChannel().Fill(0.0);
  TIEBitmap half = Solid(1, 1, 200);
  half.AlphaChannel().Fill(100.0);
  clear.MergeWithAlpha(half);
  EXPECT_EQ(clear.GetPixels(0, 0).r, 200);  // over nothing the colour stays
  EXPECT_EQ(clear.GetAlpha(0, 0), 100);
}

TEST(ImagingRender, StretchRectToCopiesAndSetsAlpha)
{
  TIEBitmap source(2, 1, ie24RGB), dest = Solid(4, 2, 9);
  source.SetPixels(0, 0, {1, 1, 1});
  source.SetPixels(1, 0, {2, 2, 2});
  source.StretchRectTo(dest, 0, 0, 4, 2, 0, 0, 2, 1, rfNone, 200, 0.5);
  EXPECT_EQ(dest.GetPixels(1, 1).r, 1);
  EXPECT_EQ(dest.GetPixels(2, 0).r, 2);
  EXPECT_EQ(dest.GetAlpha(3, 1), 100);
}

}  // namespace
}  // namespace imaging
