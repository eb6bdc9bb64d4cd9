/*
 * Builds tiny bitmaps from literal bytes, runs one conversion, mask, combination or load on them,
 * and checks pixels or raw bytes. Most tests start from a helper that wraps SetData, and several
 * depend on the state an earlier call left in the same bitmap. Expected values show the byte
 * order: GetPixel returns alpha in the top byte, then red, green and blue, while 24-bit and 32-bit
 * data store blue first. The DIB loader and the box blur, which works on a plain buffer, are
 * tested at the end.
 */
#include <gtest/gtest.h>

#include "Common/xStreams.h"
#include "html/fonts/htBitmapData.h"

namespace html {
namespace {

struct TStrideCase {
  int Width, Bits, Stride;
};

// Bits are rounded up to bytes and then to a multiple of four: 3 pixels of 24 bits are 9 bytes and
// take 12, and 33 pixels of 1 bit are 5 bytes and take 8. An empty row takes 0. Depths of 0 and 49
// are refused, while 48 is accepted.
TEST(BitmapDataTest, StrideIsWholeBytesRoundedToFour)
{
  const TStrideCase cases[] = {{3, 24, 12}, {1, 1, 4}, {33, 1, 8}, {32, 1, 4}, {5, 4, 4}, {3, 48, 20}, {0, 8, 0}};
  for (const auto& c : cases) EXPECT_EQ(THtBitmapData::CalcStride(c.Width, c.Bits), c.Stride) << c.Width << "x" << c.Bits;
  EXPECT_THROW(THtBitmapData::CalcStride(1, 49), qvx::EAssertionFailed);
  EXPECT_THROW(THtBitmapData::CalcStride(1, 0), qvx::EAssertionFailed);
}

// Single rows may be passed without the padding up to the stride. With several rows the bytes
// include it, so a 1-bit row takes four bytes.
THtBitmapData Make(int width, int height, int bits, TBytes bytes)
{
  THtBitmapData bitmap;
  bitmap.SetData(std::move(bytes), width, height, bits);
  return bitmap;
}

struct TExpandCase {
  const char* Name;
  int Width, Bits;
  TBytes Data;
  // Must hold one value per pixel of Width, because the check indexes it by column.
  std::vector<std::uint32_t> Pixels;
};

TEST(BitmapDataTest, ExpandsEveryDepthToOpaque32Bits)
{
  // One-bit pixels start at the top bit, so 0x40 reads 0, 1, 0. Four-bit values are copied into
  // the channels without scaling, so 1 becomes 010101. The 16-bit words are little-endian: 001F
  // has the low five bits set and gives full blue, 7C00 gives full red. At 48 bits the second byte
  // of each pair is the high one, and only that byte survives.
  const TExpandCase cases[] = {
      {"1 bit: 0 black, 1 white", 3, 1, {0x40}, {0xFF000000, 0xFFFFFFFF, 0xFF000000}},
      {"4 bits: low nibble first", 2, 4, {0x21}, {0xFF010101, 0xFF020202}},
      {"8 bits: grey", 2, 8, {0x00, 0x80}, {0xFF000000, 0xFF808080}},
      {"16 bits: 5-5-5", 2, 16, {0x1F, 0x00, 0x00, 0x7C}, {0xFF0000FF, 0xFFFF0000}},
      {"24 bits", 1, 24, {0x11, 0x22, 0x33}, {0xFF332211}},
      {"48 bits: high bytes", 1, 48, {0x01, 0x11, 0x02, 0x22, 0x03, 0x33}, {0xFF332211}},
  };
  for (const auto& c : cases) {
    THtBitmapData bitmap = Make(c.Width, 1, c.Bits, c.Data);
    bitmap.Convertto32();
    EXPECT_EQ(bitmap.PixelBits(), 32) << c.Name;
    for (int x = 0; x < c.Width; ++x) EXPECT_EQ(bitmap.GetPixel(x, 0), c.Pixels[x]) << c.Name << " pixel " << x;
  }
}

TEST(BitmapDataTest, FortyEightBitDataKeepsItsDepthAndSamples)
{
  const TBytes samples = {0x01, 0x11, 0x02, 0x22, 0x03, 0x33, 0x04, 0x44, 0x05, 0x55, 0x06, 0x66};
  THtBitmapData bitmap = Make(2, 1, 48, samples);
  EXPECT_EQ(bitmap.PixelBits(), 48);
  // Two pixels of 48 bits fill 12 bytes exactly, so there is no padding, and the low bytes are
  // still there because nothing has reduced the depth yet.
  EXPECT_EQ(bitmap.Stride(), 12);
  EXPECT_EQ(TBytes(bitmap.Data().begin(), bitmap.Data().begin() + 12), samples);
}

class TSwapColorSpace : public THtColorSpace {
public:
  // Moves the lowest byte into red and drops the rest, so a result shows what was passed in: index
  // 1 gives FF010000 and grey 40 gives FF400000.
  std::uint32_t ConvertColor(std::uint32_t c) const override { return 0xFF000000 | (c & 0xFF) << 16; }
  bool IsIdentity() const override { return false; }
};

TEST(BitmapDataTest, ColorSpaceMapsIndexesAndSamples)
{
  const TSwapColorSpace space;
  THtBitmapData indexed = Make(2, 1, 4, {0x21});
  indexed.Convertto32(&space);
  EXPECT_EQ(indexed.GetPixel(0, 0), 0xFF010000u);
  EXPECT_EQ(indexed.GetPixel(1, 0), 0xFF020000u);
  THtBitmapData grey = Make(1, 1, 8, {0x40});
  grey.Convertto32(&space);
  EXPECT_EQ(grey.GetPixel(0, 0), 0xFF400000u);
}

TEST(BitmapDataTest, OneBitMaskSetsAlpha)
{
  THtBitmapData image(8, 1, 32);
  image.Clear(0xFF123456);
  // In a one-bit mask a set bit hides the pixel. 0x0F has its first four bits clear, so columns 0
  // to 3 stay opaque and 4 to 7 become transparent.
  image.ApplyMask(Make(8, 1, 1, {0x0F}));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(image.GetPixel(x, 0) >> 24, x < 4 ? 255u : 0u) << x;
}

TEST(BitmapDataTest, MasksOfEveryDepthAndSize)
{
  THtBitmapData image = Make(2, 1, 24, {1, 2, 3, 4, 5, 6});
  image.Convertto32Mask(Make(1, 1, 8, {0x80}));  // stretched over both pixels
  EXPECT_EQ(image.GetPixel(0, 0), 0x80030201u);
  EXPECT_EQ(image.GetPixel(1, 0), 0x80060504u);
  THtBitmapData four(2, 1, 32);
  // Deeper masks hold the alpha itself, without scaling: 0x73 gives 3 to the first pixel, from the
  // low nibble, and 7 to the second. A 24-bit mask is refused.
  four.ApplyMask(Make(2, 1, 4, {0x73}));
  EXPECT_EQ(four.GetPixel(0, 0) >> 24, 3u);
  EXPECT_EQ(four.GetPixel(1, 0) >> 24, 7u);
  THtBitmapData plain = Make(1, 1, 24, {0, 0, 0});
  EXPECT_THROW(plain.Convertto32Mask(Make(1, 1, 24, {0, 0, 0})), EHtBitmapDataError);
}

TEST(BitmapDataTest, ColorRangeMaskAndStencil)
{
  THtBitmapData image = Make(2, 1, 24, {1, 2, 3, 200, 200, 200});
  // The limits come in pairs, one per channel. The pixel 1, 2, 3 lies inside all three ranges and
  // turns transparent; the one with 200s lies outside and stays opaque until the second call
  // covers it.
  image.ApplyColorRangeMask(0, 10, 0, 10, 0, 10);
  EXPECT_EQ(image.GetPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(image.GetPixel(1, 0) >> 24, 255u);
  image.ApplyColorRangeMask(0, 255, 0, 255, 0, 255);
  EXPECT_EQ(image.GetPixel(1, 0) >> 24, 0u);

  THtBitmapData stencil = Make(8, 1, 1, {0xF0});
  // The bits work as in a one-bit mask: 0xF0 makes the first four pixels transparent, though they
  // still carry the colour, and the clear bits are painted opaque.
  stencil.ApplyColorMask(0xFF00FF00);
  EXPECT_EQ(stencil.PixelBits(), 32);
  EXPECT_EQ(stencil.GetPixel(0, 0), 0x0000FF00u);
  EXPECT_EQ(stencil.GetPixel(7, 0), 0xFF00FF00u);
}

TEST(BitmapDataTest, CmykCornersGiveTheirColours)
{
  // Each pixel is four bytes: cyan, magenta, yellow, black. No ink gives white. Black alone gives
  // a dark grey and not zero, as 0.1373 of 255 is 35.01, cut to 35, or 0x23.
  THtBitmapData image = Make(3, 1, 32, {0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0});
  image.CMYKtoRGBA();
  EXPECT_EQ(image.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(image.GetPixel(1, 0), 0xFF231F20u);  // 0.1373, 0.1216, 0.1255 of 255, truncated
  EXPECT_EQ(image.GetPixel(2, 0), 0xFF00ACEFu);
}

TEST(BitmapDataTest, ResizeCropFlipAndPixelAccess)
{
  THtBitmapData wide = Make(1, 2, 32, {1, 2, 3, 4, 5, 6, 7, 8});
  // The single column is repeated across the new width and the rows keep their content. The bytes
  // 1, 2, 3, 4 read as 04030201 because the lowest byte comes first.
  wide.Resize(3, 2);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(wide.GetPixel(x, 0), 0x04030201u);
    EXPECT_EQ(wide.GetPixel(x, 1), 0x08070605u);
  }
  EXPECT_EQ(wide.GetPixel(-1, 0), 0u);
  wide.SetPixel(5, 5, 1);  // outside: ignored
  wide.FlipVertical();
  EXPECT_EQ(wide.GetPixel(0, 0), 0x08070605u);
  // The flip has moved the original first row to the bottom, so cropping to row 1 brings back
  // 04030201, with two columns left.
  wide.Crop({1, 1, 3, 2});
  EXPECT_EQ(wide.Width(), 2);
  EXPECT_EQ(wide.Height(), 1);
  EXPECT_EQ(wide.GetPixel(1, 0), 0x04030201u);

  THtBitmapData nibbles = Make(2, 1, 4, {0x12});
  nibbles.Resize(4, 1);
  EXPECT_EQ(nibbles.Data()[0], 0x11);
  EXPECT_EQ(nibbles.Data()[1], 0x22);
}

struct TCombineCase {
  THtPixelOperation Operation;
  std::uint8_t Result;
};

TEST(BitmapDataTest, CombineShiftsOneBitSourcesIntoPlace)
{
  // Source ones over destination zeros at columns 2..5; column 0 stays set.
  const TCombineCase cases[] = {{poOr, 0xBC}, {poAnd, 0x80}, {poXor, 0xBC}, {poNXor, 0x80}, {poCopy, 0xBC}};
  for (const auto& c : cases) {
    THtBitmapData dest = Make(8, 1, 1, {0x80});
    dest.Combine(Make(4, 1, 1, {0xF0}), 2, 0, c.Operation);
    EXPECT_EQ(dest.Data()[0], c.Result) << c.Operation;
  }
  THtBitmapData dest = Make(2, 2, 1, {0, 0, 0, 0, 0, 0, 0, 0});
  // The offset puts source columns 1 and 2 over the destination's second row. The rest falls
  // outside and has to be clipped, and the first row stays clear.
  dest.Combine(Make(8, 8, 1, TBytes(32, 0xFF)), -1, 1, poOr);  // mostly outside
  EXPECT_EQ(dest.GetPixel(0, 1), 1u);
  EXPECT_EQ(dest.GetPixel(0, 0), 0u);
}

TEST(BitmapDataTest, PaletteBitmapFromDib)
{
  // 2 × 2 pixels, 8 bits, two palette entries, rows bottom-up.
  std::string dib(40, '\0');
  // Header fields are little-endian, so a small value needs only its lowest byte: width at 4,
  // height at 8, planes at 12 and bits per pixel at 14.
  dib[0] = 40;
  dib[4] = 2;
  dib[8] = 2;
  dib[12] = 1;
  dib[14] = 8;
  dib[32] = 2;  // colours used
  // The length is given because the bytes contain zeros, at which a plain literal would end.
  dib += std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
  // Each row is padded to four bytes. The file's last row holds indexes 1, 0 and ends up on top,
  // so pixel 0, 0 shows the second entry and pixel 1, 0 the first.
  dib += std::string("\x00\x01\x00\x00\x01\x00\x00\x00", 8);
  qvx::TMemoryStream stream(dib);
  THtBitmapData bitmap;
  bitmap.LoadfromDIB(stream, nullptr, 24, true);
  EXPECT_EQ(bitmap.PixelBits(), 24);
  // Entries are kept as red, green, blue bytes; the flip puts the file's last row on top.
  EXPECT_EQ(bitmap.GetPixel(0, 0), 0x405060u);
  EXPECT_EQ(bitmap.GetPixel(1, 1), 0x405060u);
  EXPECT_EQ(bitmap.GetPixel(1, 0), 0x102030u);
}

TEST(BitmapDataTest, DamagedDibsAreRefused)
{
  std::string header(40, '\0');
  header[0] = 40;
  header[4] = 2;
  header[8] = 2;
  header[14] = 24;
  std::string huge = header;
  // Makes the width 00FFFFFF, or 16777215, so the loader has to refuse sizes the stream can't
  // back.
  huge[4] = '\xFF';
  huge[5] = '\xFF';
  huge[6] = '\xFF';
  huge[20] = '\xFF';  // image size far past the stream
  huge[21] = '\xFF';
  // The cases are a header cut at 20 bytes, a full header without pixels, the oversized one, and 5
  // bytes where two rows of 8 are needed.
  for (const std::string& dib : {header.substr(0, 20), header, huge, header + std::string(5, '\0')}) {
    qvx::TMemoryStream stream(dib);
    THtBitmapData bitmap;
    EXPECT_THROW(bitmap.LoadfromDIB(stream, nullptr, 24, false), qvx::Exception);
  }
}

TEST(BitmapDataTest, BoxBlurSpreadsAndKeepsFlatAreas)
{
  constexpr int kSize = 8;
  TBytes pixels(kSize * kSize * 4, 0);
  // Sets the four channels of the pixel in column 3, row 3, which start at byte 108; the rest of
  // the image is zero.
  for (int i = 0; i < 4; ++i) pixels[(3 * kSize + 3) * 4 + i] = 225;
  BoxBlur(pixels.data(), kSize, kSize, 1, {0, 0, kSize, kSize}, kSize * 4);
  int total = 0;
  // Only the first channel is summed. Each pixel is rounded to a whole number, so the total may
  // drift a little from 225.
  for (std::size_t i = 0; i < pixels.size(); i += 4) total += pixels[i];
  EXPECT_NEAR(total, 225, 20);  // the mass is spread, not lost
  EXPECT_LT(pixels[(3 * kSize + 3) * 4], 225);
  TBytes flat(kSize * kSize * 4, 77);
  // The rectangle reaches past the 8 by 8 image and has to be clipped. Averaging equal values
  // changes nothing, so an edge pixel that moved off 77 would mean values from outside had been
  // mixed in.
  BoxBlur(flat.data(), kSize, kSize, 2, {-5, -5, 50, 50}, kSize * 4);
  EXPECT_EQ(flat, TBytes(kSize * kSize * 4, 77));
}

}  // namespace
}  // namespace html
