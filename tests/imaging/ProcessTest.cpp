#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieKitHelpers.h"
#include "imaging/ieOrientation.h"
#include "imaging/ieProcess.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using qvx::testing::Quoted;
using qvx::testing::RunTool;

// Raw RGB rows, top row first: the form the Pillow script reads and writes.
std::vector<std::uint8_t> ToRgb(TIEBitmap& b)
{
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(b.Width()) * static_cast<std::size_t>(b.Height()) * 3);
  for (int y = 0; y < b.Height(); ++y) {
    const auto* row = reinterpret_cast<const TRGB*>(b.ScanLine(y));
    for (int x = 0; x < b.Width(); ++x) out.insert(out.end(), {row[x].r, row[x].g, row[x].b});
  }
  return out;
}

// A picture with no symmetry: every pixel different along both axes.
TIEBitmap Pattern(int Width, int Height)
{
  TIEBitmap b(Width, Height, ie24RGB);
  std::uint32_t seed = 12345;
  for (int y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<TRGB*>(b.ScanLine(y));
    for (int x = 0; x < Width; ++x) {
      seed = seed * 1103515245u + 12345u;
      row[x] = {static_cast<std::uint8_t>(seed >> 16), static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 13)};
    }
  }
  return TIEBitmap(b);
}

class ImagingPillow : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override
  {
    QVX_NEED_TOOL(RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0, "python3-pil");
  }

  // Pillow's answer for Op on Source (and a new size for "lanczos").
  std::vector<std::uint8_t> Reference(const std::string& Op, TIEBitmap& Source, int NewWidth = 0, int NewHeight = 0)
  {
    const std::string in = PathOf("in.rgb"), out = PathOf("out.rgb");
    const std::vector<std::uint8_t> bytes = ToRgb(Source);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string command = "/usr/bin/python3 " + Quoted(qvx::testing::FixturePath("image/pillow_geometry.py")) + " " + Op +
                                " " + Quoted(in) + " " + std::to_string(Source.Width()) + " " +
                                std::to_string(Source.Height()) + " " + Quoted(out) + " " + std::to_string(NewWidth) + " " +
                                std::to_string(NewHeight);
    EXPECT_EQ(RunTool(command).ExitCode, 0) << command;
    std::ifstream file(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
};

TEST_F(ImagingPillow, TurnsAndFlipsEqualTranspose)
{
  const struct {
    const char* Op;
    double Angle;  // or a flip when 0
    TFlipDir Dir;
  } cases[] = {{"rotate90", 90, fdHorizontal},  {"rotate180", 180, fdHorizontal}, {"rotate270", 270, fdHorizontal},
               {"rotate90", -270, fdHorizontal}, {"flip_lr", 0, fdHorizontal},    {"flip_tb", 0, fdVertical}};
  for (const auto& c : cases) {
    TIEBitmap picture = Pattern(7, 5);
    const std::vector<std::uint8_t> expected = Reference(c.Op, picture);
    if (c.Angle != 0)
      picture.Rotate(c.Angle);
    else
      picture.Flip(c.Dir);
    EXPECT_EQ(ToRgb(picture), expected) << c.Op << " " << c.Angle;
  }
}

TEST_F(ImagingPillow, LanczosReductionIsCloseToPillow)
{
  TIEBitmap picture(4000, 3000, ie24RGB);
  for (int y = 0; y < 3000; ++y) {
    auto* row = reinterpret_cast<TRGB*>(picture.ScanLine(y));
    for (int x = 0; x < 4000; ++x) {
      // Smooth ramps and a checkerboard of 37-pixel squares (hard edges that ring).
      const bool dark = (x / 37 + y / 37) % 2 == 0;
      row[x] = {static_cast<std::uint8_t>(dark ? 0 : 255), static_cast<std::uint8_t>(x * 255 / 3999),
                static_cast<std::uint8_t>(y * 255 / 2999)};
    }
  }
  const std::vector<std::uint8_t> expected = Reference("lanczos", picture, 800, 600);
  picture.Resample(800, 600, rfLanczos3);
  const std::vector<std::uint8_t> ours = ToRgb(picture);
  ASSERT_EQ(ours.size(), expected.size());
  double total = 0;
  int worst = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const int d = std::abs(ours[i] - expected[i]);
    total += d;
    worst = std::max(worst, d);
  }
  EXPECT_LT(total / static_cast<double>(ours.size()), 0.5);
  EXPECT_LE(worst, 3);
}

TEST(ImagingProcess, FiltersFallBackToTheNearestBuiltOne)
{
  const struct {
    TResampleFilter Filter, Built;
  } cases[] = {{rfNearest, rfNone},         {rfWICNearestNeighbor, rfNone}, {rfTriangle, rfFastLinear},
               {rfBilinear, rfFastLinear},  {rfHermite, rfFastLinear},      {rfBicubic, rfLanczos3},
               {rfMitchell, rfLanczos3},    {rfWICFant, rfLanczos3},        {rfProjectWB, rfProjectWB}};
  for (const auto& c : cases) EXPECT_EQ(ResampleFilterBuilt(c.Filter), c.Built) << c.Filter;
}

TEST(ImagingProcess, ProjectingReductionKeepsAThinBlackLine)
{
  TIEBitmap page(40, 40, ie1g);
  page.Fill(1.0);
  for (int y = 0; y < 40; ++y) page.SetPixel1g(17, y, false);
  TIEBitmap bw(page), wb(page), plain(page);
  bw.Resample(10, 10, rfProjectBW);
  wb.Resample(10, 10, rfProjectWB);
  ASSERT_EQ(bw.PixelFormat(), ie1g);
  EXPECT_FALSE(bw.GetPixel1g(4, 5));  // 17 / 4 = column 4 keeps the line
  EXPECT_TRUE(bw.GetPixel1g(3, 5));
  EXPECT_TRUE(wb.GetPixel1g(4, 5));
  plain.Resample(10, 10, rfLanczos3);
  EXPECT_EQ(plain.PixelFormat(), ie24RGB);
}

TEST(ImagingProcess, FreeAngleTurnGrowsToTheBoundsAndFillsTheCorners)
{
  TIEBitmap b(40, 20, ie24RGB);
  b.Fill(static_cast<double>(0x0000FF));  // red
  b.Rotate(45, ierBilinear, 0x00FF00);    // on green
  EXPECT_EQ(b.Width(), 43);  // 40 cos 45 + 20 sin 45 = 42.43
  EXPECT_EQ(b.Height(), 43);
  EXPECT_EQ(b.GetPixels(0, 0), (TRGB{0, 255, 0}));
  EXPECT_EQ(b.GetPixels(21, 21), (TRGB{0, 0, 255}));
}

TEST(ImagingProcess, KitHelpers)
{
  TIEBitmap two(3, 1, ie24RGB);
  two.SetPixels(0, 0, {200, 200, 200});
  two.SetPixels(1, 0, {10, 10, 10});
  two.SetPixels(2, 0, {200, 200, 200});
  auto reduced = ReduceToTwoColors(two);
  ASSERT_TRUE(reduced);
  EXPECT_TRUE(reduced->GetPixel1g(0, 0));
  EXPECT_FALSE(reduced->GetPixel1g(1, 0));
  EXPECT_EQ(reduced->GetPalette(0), (TRGB{10, 10, 10}));
  two.SetPixels(2, 0, {1, 2, 3});
  EXPECT_FALSE(ReduceToTwoColors(two));

  const TRGB palette[] = {{0, 0, 0}, {250, 250, 250}, {10, 10, 10}, {250, 250, 250}};
  EXPECT_EQ(NearestPaletteIndex(palette, 4, {240, 250, 255}), 1);
  EXPECT_EQ(NearestPaletteIndex(palette, 0, {1, 1, 1}), -1);

  const std::uint8_t indexes[] = {0, 1, 2, 1, 0};
  std::uint8_t nibbles[3] = {}, bits[1] = {};
  EXPECT_EQ(ConvertRowBitDepth(indexes, 8, nibbles, 4, 5, palette, 4, nullptr), 3);
  EXPECT_EQ(nibbles[0], 0x01);
  EXPECT_EQ(nibbles[1], 0x21);
  EXPECT_EQ(ConvertRowBitDepth(indexes, 8, bits, 1, 5, palette, 4, nullptr), 1);
  EXPECT_EQ(bits[0], 0x50);  // only the light entries set their bit
  EXPECT_EQ(ConvertRowBitDepth(indexes, 2, bits, 1, 5, palette, 4, nullptr), 0);

  TIEBitmap mono(9, 1, ie1g);
  mono.Fill(0.0);
  InvertBits(mono);
  EXPECT_TRUE(mono.GetPixel1g(8, 0));
}

TEST_F(ImagingPillow, OrientationsEqualExifTranspose)
{
  for (int orientation = 2; orientation <= 8; ++orientation) {
    TIEBitmap picture = Pattern(7, 4);
    const std::vector<std::uint8_t> expected = Reference("orient" + std::to_string(orientation), picture);
    ApplyOrientation(picture, orientation);
    EXPECT_EQ(picture.Width(), orientation >= 5 ? 4 : 7) << orientation;
    EXPECT_EQ(ToRgb(picture), expected) << orientation;
  }
}

TEST(ImagingOrientation, QuarterTurnTransposeAndValuesOutsideTheTable)
{
  TIEBitmap turned = Pattern(3, 2);
  TIEBitmap original = Pattern(3, 2);
  ApplyOrientation(turned, 6);
  ASSERT_EQ(turned.Width(), 2);
  ASSERT_EQ(turned.Height(), 3);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(turned.GetPixels(1, x), original.GetPixels(x, 0)) << x;
  TIEBitmap twice = Pattern(3, 2);
  ApplyOrientation(twice, 5);
  EXPECT_EQ(twice.GetPixels(1, 2), original.GetPixels(2, 1));
  ApplyOrientation(twice, 5);
  EXPECT_EQ(ToRgb(twice), ToRgb(original));
  for (const int value : {0, 1, 9, -6}) {
    TIEBitmap same = Pattern(3, 2);
    ApplyOrientation(same, value);
    EXPECT_EQ(ToRgb(same), ToRgb(original)) << value;
  }
}

TEST(ImagingXMP, App1PacketFoundBuiltAndRefused)
{
  const std::string identifier("http://ns.adobe.com/xap/1.0/\0", 29);
  EXPECT_EQ(BuildXMPAPP1(""), identifier);
  const std::string segment = BuildXMPAPP1("<x:xmpmeta/>");
  std::string packet;
  ASSERT_TRUE(LoadXMPFromAPP1(segment, packet));
  EXPECT_EQ(packet, "<x:xmpmeta/>");
  EXPECT_FALSE(FindXMPPayload(identifier).has_value());                       // 29 bytes
  EXPECT_EQ(FindXMPPayload(identifier + "x"), 29u);
  EXPECT_FALSE(FindXMPPayload(std::string("http://ns.adobe.com/xmp/extension/\0", 35)).has_value());
  EXPECT_FALSE(FindXMPPayload(std::string("http://ns.adobe.com/xap/1.0/ no NUL here")).has_value());
  packet = "kept";
  EXPECT_FALSE(LoadXMPFromAPP1("Exif", packet));
  EXPECT_EQ(packet, "kept");
}

}  // namespace
}  // namespace imaging
