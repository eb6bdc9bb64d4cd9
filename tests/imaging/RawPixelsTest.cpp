#include <gtest/gtest.h>

#include <string>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieDib.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieRawPixels.h"

namespace imaging {
namespace {

// The BMPRAW_ parameters of one case.
struct TLayout {
  TIOBMPRAWDataFormat Format;
  TIOBMPRAWPlanes Planes = plInterleaved;
  TIOBMPRAWChannelOrder Order = coRGB;
  int Align = 8, Header = 0;

  void To(TIOParams& p) const
  {
    p.BMPRAW_DataFormat = Format, p.BMPRAW_Planes = Planes, p.BMPRAW_ChannelOrder = Order;
    p.BMPRAW_RowAlign = Align, p.BMPRAW_HeaderSize = Header;
  }
};

void Read(const std::string& Data, TIEBitmap& Bitmap, const TLayout& Layout)
{
  TIOParams params;
  Layout.To(params);
  qvx::TMemoryStream stream{Data};
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  BMPRAWReadStream(stream, Bitmap, params, rec);
}

std::string Written(TIEBitmap& Bitmap, const TLayout& Layout)
{
  TIOParams params;
  Layout.To(params);
  qvx::TMemoryStream stream;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  BMPRAWWriteStream(stream, Bitmap, params, rec);
  EXPECT_FALSE(aborting);
  stream.SetPosition(0);
  const qvx::RawByteString bytes = stream.ReadRest();
  return {bytes.begin(), bytes.end()};
}

TEST(RawPixels, ReadsEveryDataFormAndLayout)
{
  struct TCase {
    const char* name;
    TIEPixelFormat format;
    TLayout layout;
    std::string data;
    TRGB first, second;
  } cases[] = {
      {"hex text", ie8g, TLayout{dfTextHex}, "00FF\n0010\n", {255, 255, 255}, {16, 16, 16}},
      {"decimal text above the range", ie8g, TLayout{dfTextDecimal}, "7 99999999999999999999999999999999999999999",
       {7, 7, 7}, {255, 255, 255}},
      {"binary RGB", ie24RGB, TLayout{dfBinary}, "\x01\x02\x03\x04\x05\x06", {3, 2, 1}, {6, 5, 4}},
      {"binary BGR", ie24RGB, TLayout{dfBinary, plInterleaved, coBGR}, "\x01\x02\x03\x04\x05\x06", {1, 2, 3}, {4, 5, 6}},
      {"planar RGB", ie24RGB, TLayout{dfBinary, plPlanar}, "\x01\x02\x03\x04\x05\x06", {5, 3, 1}, {6, 4, 2}},
      {"header skipped", ie8g, TLayout{dfBinary, plInterleaved, coRGB, 8, 3}, "abc\x09\x0A", {9, 9, 9}, {10, 10, 10}},
  };
  for (const TCase& c : cases) {
    TIEBitmap b;
    b.Allocate(2, 1, c.format);
    Read(c.data, b, c.layout);
    EXPECT_EQ(b.GetPixels(0, 0), c.first) << c.name;
    EXPECT_EQ(b.GetPixels(1, 0), c.second) << c.name;
  }
}

TEST(RawPixels, RowAlignmentPadsEveryRow)
{
  TIEBitmap b;
  b.Allocate(1, 2, ie8g);
  Read(std::string("\x05\0\0\0\x07\0\0\0", 8), b, TLayout{dfBinary, plInterleaved, coRGB, 32});
  EXPECT_EQ(b.GetPixels(0, 1), (TRGB{7, 7, 7}));
  EXPECT_EQ(Written(b, TLayout{dfBinary, plInterleaved, coRGB, 32}), std::string("\x05\0\0\0\x07\0\0\0", 8));
  // An alignment of no whole bytes counts as 8 bits.
  EXPECT_EQ(Written(b, TLayout{dfBinary, plInterleaved, coRGB, 12}), "\x05\x07");
}

TEST(RawPixels, WritesPlanesAndTextInOrder)
{
  TIEBitmap b;
  b.Allocate(2, 1, ie24RGB);
  b.SetPixels(0, 0, TRGB{1, 2, 3});  // blue 1, green 2, red 3
  b.SetPixels(1, 0, TRGB{4, 5, 6});
  EXPECT_EQ(Written(b, TLayout{dfBinary, plPlanar}), "\x03\x06\x02\x05\x01\x04");
  EXPECT_EQ(Written(b, TLayout{dfBinary, plPlanar, coBGR}), "\x01\x04\x02\x05\x03\x06");
  EXPECT_EQ(Written(b, TLayout{dfTextHex}), "0003\n0002\n0001\n0006\n0005\n0004\n");
  EXPECT_EQ(b.GetPixels(0, 0), (TRGB{1, 2, 3}));
  TIEBitmap back;
  back.Allocate(2, 1, ie24RGB);
  Read(Written(b, TLayout{dfTextDecimal, plPlanar}), back, TLayout{dfTextDecimal, plPlanar});
  EXPECT_EQ(back.GetPixels(1, 0), (TRGB{4, 5, 6}));
}

TEST(RawPixels, HostileInputStaysInItsBuffer)
{
  TIEBitmap b;
  b.Allocate(3, 3, ie48RGB);
  Read("\x01", b, TLayout{dfBinary, plPlanar, coRGB, 128, 1 << 30});
  Read("\x01\x02\x03", b, TLayout{dfBinary, plPlanar, coRGB, -8, -5});
  Read(std::string(5000, '9'), b, TLayout{dfTextDecimal});
  EXPECT_EQ(b.GetPixel48RGB(0, 0).r, 65535);
  TIEBitmap f;
  f.Allocate(1, 1, ie32f);
  EXPECT_THROW(Read("00FF", f, TLayout{dfTextHex}), EIEException);
}

}  // namespace
}  // namespace imaging
