#include <gtest/gtest.h>

#include "html/image/htIEBitmap.h"
#include "imaging/ieDib.h"

namespace html {
namespace {

using imaging::TIEBitmap;
using imaging::TRGB;

TEST(HtIEBitmap, SixteenAndFifteenBitPixelsWiden)
{
  const struct {
    int Bits;
    std::uint16_t Value;
    TRGB Expected;
  } cases[] = {{16, 0xFFFF, {248, 252, 248}}, {15, 0x7FFF, {248, 248, 248}}, {16, 0xF800, {0, 0, 248}},
               {15, 0x001F, {248, 0, 0}}};
  for (const auto& c : cases) {
    THtBitmapData data(1, 1, c.Bits);
    data.GetScanLine(0)[0] = static_cast<std::uint8_t>(c.Value);
    data.GetScanLine(0)[1] = static_cast<std::uint8_t>(c.Value >> 8);
    TIEBitmap b;
    CopyFromBitmapData(b, data);
    ASSERT_EQ(b.PixelFormat(), imaging::ie24RGB);
    EXPECT_EQ(b.GetPixel24RGB(0, 0), c.Expected) << c.Bits << " " << c.Value;
  }
}

TEST(HtIEBitmap, RowsTravelTopRowFirst)
{
  THtBitmapData data(2, 2, 32);
  data.GetScanLine(0)[0] = 9;  // blue of the top-left pixel
  TIEBitmap b;
  CopyFromBitmapData(b, data);
  EXPECT_EQ(b.PixelFormat(), imaging::ie32RGB);
  EXPECT_EQ(b.GetPixel32RGB(0, 0).b, 9);
  THtBitmapData back;
  CopyToBitmapData(b, back);
  EXPECT_EQ(back.PixelBits(), 32);
  EXPECT_EQ(back.GetScanLine(0)[0], 9);
}

TEST(HtIEBitmap, GrayAndUnsupportedFormatsGoingOut)
{
  TIEBitmap gray(1, 1, imaging::ie16g);
  gray.SetPixel16g(0, 0, 0x1234);
  THtBitmapData data;
  CopyToBitmapData(gray, data);
  EXPECT_EQ(data.PixelBits(), 8);
  EXPECT_EQ(data.GetScanLine(0)[0], 0x12);
  TIEBitmap cmyk(1, 1, imaging::ieCMYK);
  EXPECT_THROW(CopyToBitmapData(cmyk, data), imaging::EIEException);
}

}  // namespace
}  // namespace html
