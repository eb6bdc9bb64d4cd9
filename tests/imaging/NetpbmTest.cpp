#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieNetpbm.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using TReader = void (*)(qvx::TStream&, TIEBitmap&, TIOParams&, TProgressRec&, bool);
using TWriter = void (*)(qvx::TStream&, TIEBitmap&, TIOParams&, TProgressRec&);

struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  bool aborting = false;

  TRead(TReader Reader, const std::string& Data, bool Native = false)
  {
    params.NativePixelFormat = Native;
    qvx::TMemoryStream stream{Data};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    Reader(stream, bitmap, params, rec, false);
  }
};

std::string Written(TWriter Writer, TIEBitmap& Bitmap, TIOParams& Params)
{
  qvx::TMemoryStream stream;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  Writer(stream, Bitmap, Params, rec);
  EXPECT_FALSE(aborting);
  stream.SetPosition(0);
  const qvx::RawByteString bytes = stream.ReadRest();
  return {bytes.begin(), bytes.end()};
}

TEST(PXMRead, SamplesScaleByTheirMaximum)
{
  const TRGB white{255, 255, 255}, black{};
  TRead p1(PXMReadStream, "P1 2 1\n0 1");
  EXPECT_EQ(p1.bitmap.PixelFormat(), ie1g);
  EXPECT_EQ(p1.bitmap.GetPixels(0, 0), white);
  EXPECT_EQ(p1.bitmap.GetPixels(1, 0), black);
  TRead p4(PXMReadStream, std::string("P4\n2 1\n\x40", 8));
  EXPECT_EQ(p4.bitmap.GetPixels(0, 0), white);
  EXPECT_EQ(p4.bitmap.GetPixels(1, 0), black);
  EXPECT_EQ(TRead(PXMReadStream, "P5 1 1 15\n\x0F").bitmap.GetPixels(0, 0), white);
  EXPECT_EQ(TRead(PXMReadStream, "P5 1 1 255\n\x0F").bitmap.GetPixels(0, 0), (TRGB{15, 15, 15}));
  EXPECT_EQ(TRead(PXMReadStream, "P2 2 1 10 10 5").bitmap.GetPixels(1, 0), (TRGB{127, 127, 127}));
  EXPECT_EQ(TRead(PXMReadStream, "P3 1 1 255 1 2 3").bitmap.GetPixels(0, 0), (TRGB{3, 2, 1}));
  // 1000 as maximum: 16-bit samples, most significant byte first.
  const std::string p6 = std::string("P6 1 1 1000\n\x03\xE8\x01\xF4\0\0", 18);
  TRead wide(PXMReadStream, p6, true);
  EXPECT_EQ(wide.params.BitsPerSample, 16);
  ASSERT_EQ(wide.bitmap.PixelFormat(), ie48RGB);
  EXPECT_EQ(wide.bitmap.GetPixel48RGB(0, 0), (TRGB48{65535, 32767, 0}));
  EXPECT_EQ(TRead(PXMReadStream, p6).bitmap.GetPixels(0, 0), (TRGB{0, 127, 255}));
}

TEST(PXMRead, CommentsAreKeptTrimmed)
{
  TRead read(PXMReadStream, "P2\n#  first  \n2 # second\n1 255 0 0");
  EXPECT_FALSE(read.aborting);
  EXPECT_EQ(read.params.PXM_Comments, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(read.params.Width, 2);
}

TEST(PXMRead, BadHeadersAbortAndShortDataStops)
{
  for (const char* bad : {"P5 1 1 0\n\x01", "P5 1 1 x\n\x01", "P5 1 1 65536\n\x01", "P7 1 1 255\n",
                          "P5 0 1 255\n", "P5 1\n", "P6 16384 16384 255\n", "P6 999999999999 1 255\n"}) {
    EXPECT_TRUE(TRead(PXMReadStream, bad).aborting) << bad;
  }
  // A big picture with a few bytes: the rows that have no data stay as they are.
  for (const char* shortData : {"P6 2000 2000 255\nabc", "P3 2000 2000 255 1 2", "P1 2000 2000 0101", "P4 2000 2000\n\xFF"}) {
    TRead read(PXMReadStream, shortData);
    EXPECT_FALSE(read.aborting) << shortData;
    EXPECT_EQ(read.bitmap.Width(), 2000);
  }
}

TEST(PXMWrite, FormsAndComments)
{
  TIEBitmap rgb(2, 1, ie24RGB);
  rgb.SetPixels(0, 0, TRGB{3, 2, 1});
  rgb.SetPixels(1, 0, TRGB{255, 255, 255});
  TIOParams params;
  params.PXM_Comments = {"one", "two"};
  EXPECT_EQ(Written(PXMWriteStream, rgb, params), std::string("P6 \n# one\n\n# two\n2 1 255\n\x01\x02\x03\xFF\xFF\xFF", 31));
  params.PXM_Comments.clear();
  params.BitsPerSample = 16, params.SamplesPerPixel = 3;
  EXPECT_EQ(Written(PXMWriteStream, rgb, params), std::string("P6 2 1 65535\n\x01\x01\x02\x02\x03\x03\xFF\xFF\xFF\xFF\xFF\xFF", 25));
  params.BitsPerSample = 8, params.SamplesPerPixel = 1;
  EXPECT_EQ(Written(PXMWriteStream, rgb, params).substr(0, 11), "P5 2 1 255\n");
  TIEBitmap bits(9, 1, ie1g);
  bits.Fill(255.0);
  bits.SetPixel1g(8, 0, false);
  EXPECT_EQ(Written(PXMWriteStream, bits, params), std::string("P4 9 1\n\0\x80", 9));
}

TEST(PXMWrite, PillowReadsWhatWeWrite)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3") &&
                    qvx::testing::RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0,
                "python3-pil");
  qvx::testing::TempFolder folder;
  TIEBitmap rgb(5, 3, ie24RGB);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      rgb.SetPixels(x, y, TRGB{static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 100), 200});
  TIEBitmap bits(5, 3, ie1g);
  bits.CopyAndConvertFormat(rgb);
  const struct {
    TIEBitmap* bitmap;
    int bits, samples;
    const char* mode;
  } cases[] = {{&bits, 1, 1, "1"}, {&rgb, 8, 1, "L"}, {&rgb, 8, 3, "RGB"}};
  for (const auto& c : cases) {
    TIOParams params;
    params.BitsPerSample = c.bits, params.SamplesPerPixel = c.samples;
    const std::string path = qvx::StringToUtf8(folder / u"out.pnm");
    std::ofstream(path, std::ios::binary) << Written(PXMWriteStream, *c.bitmap, params);
    const qvx::testing::TToolResult pillow = qvx::testing::RunTool(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
        "print(i.mode, i.size[0], i.size[1], i.convert(\"RGB\").getpixel((4, 2)))' " +
        qvx::testing::Quoted(path));
    std::ifstream file(path, std::ios::binary);
    TRead back(PXMReadStream, std::string(std::istreambuf_iterator<char>(file), {}));
    const TRGB p = back.bitmap.GetPixels(4, 2);
    EXPECT_EQ(pillow.Output, std::string(c.mode) + " 5 3 (" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " +
                                 std::to_string(p.b) + ")\n");
  }
}

TEST(WBMP, RoundTripsAndCodesSidesInSevenBitBytes)
{
  std::string file("\0\0\x40\x30", 4);
  for (int i = 0; i < 48 * 8; ++i) file += static_cast<char>(i * 37);
  TRead read(WBMPReadStream, file);
  ASSERT_FALSE(read.aborting);
  EXPECT_EQ(read.bitmap.Width(), 64);
  TIOParams params;
  EXPECT_EQ(Written(WBMPWriteStream, read.bitmap, params), file);
  TIEBitmap wide(200, 100, ie1g);
  EXPECT_EQ(Written(WBMPWriteStream, wide, params).substr(0, 5), std::string("\0\0\x81\x48\x64", 5));
  TIEBitmap big(600, 300, ie1g);
  EXPECT_EQ(Written(WBMPWriteStream, big, params).substr(0, 5), std::string("\0\0\x81\x7F\x7F", 5));
  for (const std::string bad : {std::string("\1\0\1\1", 4), std::string("\0\1\1\1", 4), std::string("\0\0\0\1", 4),
                                std::string("\0\0\xFF\xFF\xFF\x7F\x01", 7)})
    EXPECT_TRUE(TRead(WBMPReadStream, bad).aborting);
}

}  // namespace
}  // namespace imaging
