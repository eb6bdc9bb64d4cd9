#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/xByteOrder.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieICO.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "imaging/iePNGLib.h"

namespace imaging {
namespace {

std::string LE16(int v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string LE32(std::uint32_t v) { return LE16(static_cast<int>(v & 0xFFFF)) + LE16(static_cast<int>(v >> 16)); }

// A 40-byte info header of twice the height, its palette, colour rows and AND rows.
std::string Entry(int Width, int Height, int Bits, const std::string& Palette, const std::string& Colours,
                  const std::string& Ands)
{
  return LE32(40) + LE32(static_cast<std::uint32_t>(Width)) + LE32(static_cast<std::uint32_t>(Height * 2)) + LE16(1) +
         LE16(Bits) + std::string(24, '\0') + Palette + Colours + Ands;
}

// A directory of Count entries all pointing at one image (planes and bit count as given).
std::string Directory(int Type, int Count, int Width, int Height, int Planes, int BitCount, const std::string& Image)
{
  std::string d = LE16(0) + LE16(Type) + LE16(Count);
  for (int i = 0; i < Count; ++i)
    d += std::string{static_cast<char>(Width), static_cast<char>(Height), 0, 0} + LE16(Planes) + LE16(BitCount) +
         LE32(static_cast<std::uint32_t>(Image.size())) + LE32(static_cast<std::uint32_t>(6 + 16 * Count));
  return d + Image;
}

struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  std::unique_ptr<TIEMask> mask;
  bool aborting = false;

  explicit TRead(const std::string& Data, bool Cursor = false, int Index = 0, bool Native = false,
                 TRGB Background = {1, 2, 3})
  {
    params.SetImageIndex(Index);
    params.NativePixelFormat = Native;
    params.ICO_Background = Background;
    qvx::TMemoryStream stream{Data};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    (Cursor ? CURReadStream : ICOReadStream)(stream, bitmap, params, false, rec, mask, false);
  }
};

// 2 x 2 at 4 bits: bottom row indexes 1, 2; top row 3, 1; AND bit on the top-left pixel.
const std::string kPalette4 =
    std::string("\0\0\0\0\x10\x20\x30\0\x40\x50\x60\0\x70\x80\x90\0", 16) + std::string(48, '\0');
const std::string kFourBit = Entry(2, 2, 4, kPalette4, std::string("\x12\0\0\0\x31\0\0\0", 8),
                                   std::string("\0\0\0\0\x80\0\0\0", 8));

TEST(ICORead, FourBitsTakeTheBackgroundWhereMasked)
{
  TRead read(Directory(1, 1, 2, 2, 1, 4, kFourBit));
  ASSERT_FALSE(read.aborting);
  EXPECT_EQ(read.bitmap.GetPixels(0, 0), (TRGB{1, 2, 3}));
  EXPECT_EQ(read.bitmap.GetPixels(1, 0), (TRGB{0x10, 0x20, 0x30}));
  EXPECT_EQ(read.bitmap.GetPixels(0, 1), (TRGB{0x10, 0x20, 0x30}));
  EXPECT_EQ(read.bitmap.GetPixels(1, 1), (TRGB{0x40, 0x50, 0x60}));
  ASSERT_NE(read.mask, nullptr);
  EXPECT_EQ(read.mask->GetPixel(0, 0), 0);
  EXPECT_EQ(read.mask->GetPixel(1, 0), 255);
  EXPECT_EQ(read.params.ICO_Sizes[0].Width, 2);
  EXPECT_EQ(read.params.ICO_BitCount[0], 4);
  EXPECT_EQ(read.params.ImageCount(), 1);
}

TEST(ICORead, NativeIndexesAndBilevelRows)
{
  TRead native(Directory(1, 1, 2, 2, 1, 4, kFourBit), false, 0, true);
  ASSERT_EQ(native.bitmap.PixelFormat(), ie8p);
  EXPECT_EQ(native.bitmap.ScanLine(0)[0], 3);
  EXPECT_EQ(native.bitmap.ScanLine(1)[1], 2);
  // 1 bit: a masked pixel is inverted on a white background, kept otherwise.
  const std::string bilevel = Entry(2, 1, 1, std::string(8, '\0'), std::string("\x40\0\0\0", 4), std::string("\x80\0\0\0", 4));
  TRead kept(Directory(1, 1, 2, 1, 1, 1, bilevel));
  EXPECT_EQ(kept.bitmap.ScanLine(0)[0] & 0xC0, 0x40);
  TRead inverted(Directory(1, 1, 2, 1, 1, 1, bilevel), false, 0, false, TRGB{255, 255, 255});
  EXPECT_EQ(inverted.bitmap.ScanLine(0)[0] & 0xC0, 0xC0);
  ASSERT_NE(inverted.mask, nullptr);
  EXPECT_EQ(inverted.mask->GetPixel(0, 0), 0);
}

TEST(ICORead, ThirtyTwoBitAlphaOrTheANDMask)
{
  const std::string ands("\x80\0\0\0", 4);
  TRead clear(Directory(1, 1, 1, 1, 1, 32, Entry(1, 1, 32, "", std::string("\x01\x02\x03\x00", 4), ands)));
  ASSERT_NE(clear.mask, nullptr);
  EXPECT_EQ(clear.mask->GetPixel(0, 0), 0);
  TRead half(Directory(1, 1, 1, 1, 1, 32, Entry(1, 1, 32, "", std::string("\x01\x02\x03\x80", 4), ands)));
  ASSERT_NE(half.mask, nullptr);
  EXPECT_EQ(half.mask->GetPixel(0, 0), 128);
  TRead opaque(Directory(1, 1, 1, 1, 1, 32, Entry(1, 1, 32, "", std::string("\x01\x02\x03\xFF", 4), ands)));
  EXPECT_EQ(opaque.mask, nullptr);
  EXPECT_EQ(opaque.bitmap.GetPixels(0, 0), (TRGB{1, 2, 3}));
}

TEST(ICORead, CursorHotSpotIndexesAndHandOver)
{
  const std::string image = Entry(1, 1, 24, "", std::string("\x01\x02\x03\0", 4), std::string(4, '\0'));
  TRead cursor(Directory(2, 1, 1, 1, 5, 7, image), true);
  EXPECT_FALSE(cursor.aborting);
  EXPECT_EQ(cursor.params.CUR_XHotSpot, 5);
  EXPECT_EQ(cursor.params.CUR_YHotSpot, 7);
  EXPECT_EQ(cursor.bitmap.GetPixels(0, 0), (TRGB{1, 2, 3}));
  TRead beyond(Directory(1, 2, 1, 1, 1, 24, image), false, 3);
  EXPECT_FALSE(beyond.aborting);
  EXPECT_TRUE(beyond.bitmap.IsEmpty());
  const std::string bmp = "BM" + LE32(14 + 40 + 4) + LE32(0) + LE32(54) + image.substr(0, 8) + LE32(1) + image.substr(12);
  TRead handed(bmp);
  EXPECT_FALSE(handed.aborting);
  EXPECT_EQ(handed.bitmap.GetPixels(0, 0), (TRGB{1, 2, 3}));
  qvx::TMemoryStream counted{Directory(1, 3, 1, 1, 1, 24, image)};
  EXPECT_EQ(ICOGetImageCount(counted), 3);
  EXPECT_EQ(counted.Position(), 0);
}

// A W x H PNG whose pixels are (x, y, x + y) with alpha x * 16, or opaque.
std::string PNGImage(int W, int H, bool Alpha)
{
  std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(H), std::vector<std::uint8_t>(static_cast<std::size_t>(W) * 4));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint8_t* p = rows[y].data() + x * 4;
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = static_cast<std::uint8_t>(x + y);
      p[3] = Alpha ? static_cast<std::uint8_t>(x * 16) : 255;
    }
  std::vector<std::uint8_t> out;
  TPNGWriteOptions options;
  options.XPerMetre = options.YPerMetre = 3780;
  EXPECT_TRUE(EncodePNG(W, H, TPNGInput::BGRA32, [&](int y) { return rows[y].data(); }, options, out));
  return std::string(out.begin(), out.end());
}

TEST(ICORead, PNGCodedEntriesDecodeWithTheirAlpha)
{
  TRead big(Directory(1, 1, 0, 0, 1, 32, PNGImage(256, 256, true)));
  ASSERT_FALSE(big.aborting);
  EXPECT_EQ(big.params.ICO_Sizes[0].Width, 256);
  EXPECT_EQ(big.params.ICO_Sizes[0].Height, 256);
  EXPECT_EQ(big.params.DpiX(), 96);
  ASSERT_EQ(big.bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(big.bitmap.GetPixels(5, 7), (TRGB{5, 7, 12}));
  ASSERT_NE(big.mask, nullptr);
  EXPECT_EQ(big.mask->GetPixel(5, 7), 80);
  EXPECT_EQ(big.mask->GetPixel(0, 0), 0);

  TRead opaque(Directory(1, 1, 4, 3, 1, 32, PNGImage(4, 3, false)));
  ASSERT_FALSE(opaque.aborting);
  EXPECT_EQ(opaque.bitmap.GetPixels(3, 2), (TRGB{3, 2, 5}));
  EXPECT_EQ(opaque.mask, nullptr);

  // Cut inside the pixels: the rows before the cut stay, with the aborting flag.
  const std::string png = PNGImage(64, 64, true);
  TRead cut(Directory(1, 1, 64, 64, 1, 32, png.substr(0, png.size() / 2)));
  EXPECT_TRUE(cut.aborting);
  EXPECT_EQ(cut.bitmap.Width(), 64);

  TRead cursor(Directory(2, 1, 4, 3, 1, 1, PNGImage(4, 3, false)), true);
  EXPECT_TRUE(cursor.aborting);
}

TEST(ICORead, HostileEntriesAreRefused)
{
  const std::string image = Entry(1, 1, 24, "", std::string("\x01\x02\x03\0", 4), std::string(4, '\0'));
  std::string pastTheFile = Directory(1, 1, 1, 1, 1, 24, image);
  pastTheFile.replace(18, 4, LE32(0x7FFFFFF0));
  std::string png = Directory(1, 1, 1, 1, 1, 32, image);
  png.replace(22, 8, "\x89PNG\r\n\x1a\n");
  struct TCase {
    const char* name;
    std::string data;
    bool aborting;
  } cases[] = {
      {"data past the file", pastTheFile, true},
      {"PNG entry that is no PNG", png, true},
      {"no bit count anywhere", Directory(1, 1, 1, 1, 0, 0, Entry(1, 1, 0, "", std::string(8, '\0'), "")), true},
      {"header beyond the decode limit", Directory(1, 1, 0, 0, 1, 24, Entry(1 << 20, 1 << 20, 24, "", "", "")), true},
      // 26,624 x 2,816 pixels from a few bytes: within the decode limit, not within what the data can describe.
      {"header beyond its data", Directory(1, 1, 0, 0, 1, 24, Entry(26624, 2816, 24, "", "", "")), true},
      {"count of 65535 cut short", LE16(0) + LE16(1) + LE16(65535) + std::string(40, '\0'), false},
      {"rows cut short", Directory(1, 1, 0, 0, 1, 8, Entry(255, 255, 8, std::string(1024, '\0'), "\x01", "")), false},
  };
  for (const TCase& c : cases) {
    TRead read(c.data);
    EXPECT_EQ(read.aborting, c.aborting) << c.name;
  }
}

}  // namespace
}  // namespace imaging

namespace imaging {
namespace {

// A W x H ie24RGB picture: left half red, right half blue; alpha 0 on the top row when asked.
void Picture(TIEBitmap& b, int W, int H, bool TopRowClear)
{
  b.Allocate(W, H, ie24RGB);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) reinterpret_cast<TRGB*>(b.ScanLine(y))[x] = x < W / 2 ? TRGB{0, 0, 255} : TRGB{255, 0, 0};
  if (TopRowClear) {
    TIEBitmap& alpha = b.AlphaChannel();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) alpha.ScanLine(y)[x] = y == 0 ? 0 : 255;
  }
}

std::string Write(TIEBitmap& b, TIOParams& p, bool& aborting)
{
  qvx::TMemoryStream stream;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  ICOWriteRegistered(stream, b, p, rec);
  return stream.Data();
}

int Byte(const std::string& s, std::size_t at) { return static_cast<std::uint8_t>(s[at]); }
std::uint32_t Get32(const std::string& s, std::size_t at)
{
  return static_cast<std::uint32_t>(Byte(s, at) | Byte(s, at + 1) << 8 | Byte(s, at + 2) << 16 | Byte(s, at + 3) << 24);
}

TEST(ICOWrite, DefaultIsOne64By64EntryOfEightBits)
{
  TIEBitmap b;
  Picture(b, 32, 32, true);
  TIOParams p;
  bool aborting = false;
  const std::string ico = Write(b, p, aborting);
  ASSERT_FALSE(aborting);
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
  EXPECT_EQ(ico.substr(6, 8), std::string("\x40\x40\xFF\0\0\0\0\0", 8));  // colour count 255, planes 0, bit count 0
  EXPECT_EQ(Get32(ico, 14), ico.size() - 22);
  EXPECT_EQ(Get32(ico, 18), 22u);
  EXPECT_EQ(Get32(ico, 22 + 8), 128u);  // twice the height
  EXPECT_EQ(Get32(ico, 22 + 40), 0u);  // palette entry 0 black
  // AND rows come last, bottom-up: the bottom row clear, the top row (last) all set.
  const std::size_t andRow = 8;
  EXPECT_EQ(ico.substr(ico.size() - 64 * andRow, andRow), std::string(andRow, '\0'));
  EXPECT_EQ(ico.substr(ico.size() - andRow), std::string(andRow, '\xFF'));
  // Palette indices of opaque pixels start at 1.
  const std::size_t rows = 22 + 40 + 1024;
  EXPECT_NE(Byte(ico, rows), 0);
}

TEST(ICOWrite, EveryDepthReadsBack)
{
  TIEBitmap b;
  Picture(b, 20, 20, true);
  TIOParams p;
  p.ICO_Sizes.fill(TIOSize{});
  const int bits[] = {1, 4, 8, 24, 32};
  for (int i = 0; i < 5; ++i) {
    p.ICO_Sizes[static_cast<std::size_t>(i)] = {16 + i * 8, 16};
    p.ICO_BitCount[static_cast<std::size_t>(i)] = bits[i];
  }
  bool aborting = false;
  const std::string ico = Write(b, p, aborting);
  ASSERT_FALSE(aborting);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(bits[i]);
    TRead read(ico, false, i);
    ASSERT_FALSE(read.aborting);
    EXPECT_EQ(read.params.ImageCount(), 5);
    EXPECT_EQ(read.bitmap.Width(), 16 + i * 8);
    EXPECT_EQ(read.params.ICO_BitCount[static_cast<std::size_t>(i)], bits[i]);
    if (bits[i] == 1) continue;  // the two colours become black and white
    EXPECT_EQ(read.bitmap.GetPixels(1, 8), (TRGB{0, 0, 255}));
    EXPECT_EQ(read.bitmap.GetPixels(read.bitmap.Width() - 2, 8), (TRGB{255, 0, 0}));
    ASSERT_NE(read.mask, nullptr);
    EXPECT_LT(read.mask->GetPixel(3, 0), 255);  // the clear top row, blended by the resampling
    EXPECT_EQ(read.mask->GetPixel(3, 10), 255);
  }
}

// Colour entries are resampled by the settings' filter: rfNone takes the
// nearest pixels, the default (rfFastLinear) blends where the colours meet
// and writes what it always wrote.
TEST(ICOWrite, ColourEntriesResampleByTheDefaultFilter)
{
  TIEBitmap b;
  Picture(b, 2, 1, false);  // blue | red
  TIOParams p;
  p.ICO_Sizes[0] = {16, 4};
  p.ICO_BitCount[0] = 24;
  TIEImgKitGlobalSettings& g = IEGlobalSettings();
  ASSERT_EQ(g.DefaultResampleFilter, rfFastLinear);
  bool aborting = false;
  const std::string byDefault = Write(b, p, aborting);
  g.DefaultResampleFilter = rfNone;
  const std::string nearest = Write(b, p, aborting);
  g.DefaultResampleFilter = rfFastLinear;
  EXPECT_EQ(Write(b, p, aborting), byDefault);
  ASSERT_FALSE(aborting);
  TRead blended(byDefault), exact(nearest);
  int mixed = 0;
  for (int x = 0; x < 16; ++x) {
    const TRGB c = exact.bitmap.GetPixels(x, 1);
    EXPECT_EQ(c, x < 8 ? (TRGB{0, 0, 255}) : (TRGB{255, 0, 0})) << x;
    const TRGB d = blended.bitmap.GetPixels(x, 1);
    if (d != TRGB{0, 0, 255} && d != TRGB{255, 0, 0}) ++mixed;
  }
  EXPECT_GT(mixed, 0);
}

TEST(ICOWrite, PillowReadsWhatWeWrite)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3") &&
                    qvx::testing::RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0,
                "python3-pil");
  qvx::testing::TempFolder folder;
  const std::string path = qvx::StringToUtf8(folder / u"out.ico");
  TIEBitmap b;
  Picture(b, 16, 16, true);
  for (const int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    TIOParams p;
    p.ICO_Sizes[0] = {16, 16};
    p.ICO_BitCount[0] = bits;
    bool aborting = false;
    const std::string ico = Write(b, p, aborting);
    std::ofstream(path, std::ios::binary) << ico;
    const std::string pillow = qvx::testing::RunTool(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; sys.stdout.buffer.write(Image.open(sys.argv[1])"
        ".convert(\"RGBA\").tobytes())' " + qvx::testing::Quoted(path)).Output;
    ASSERT_EQ(pillow.size(), 16u * 16 * 4);
    TRead ours(ico);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const auto* theirs = reinterpret_cast<const std::uint8_t*>(pillow.data()) + (y * 16 + x) * 4;
        const int alpha = ours.mask ? ours.mask->GetPixel(x, y) : 255;
        TRGB mine = ours.bitmap.GetPixels(x, y);
        if (bits == 1) {
          const int v = ours.bitmap.GetPixel1g(x, y) ? 255 : 0;  // black and white, Pillow the same
          mine = TRGB{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)};
        }
        if (theirs[3] != alpha) ++wrong;
        if (alpha == 255 && (theirs[0] != mine.r || theirs[1] != mine.g || theirs[2] != mine.b)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ICOWrite, SizesOutsideTheFormatAreRefused)
{
  TIEBitmap b;
  Picture(b, 4, 4, false);
  for (const TIOSize size : {TIOSize{257, 16}, TIOSize{16, 0}, TIOSize{16, 100000}}) {
    TIOParams p;
    p.ICO_Sizes[0] = size;
    bool aborting = false;
    EXPECT_TRUE(Write(b, p, aborting).empty());
    EXPECT_TRUE(aborting);
  }
}

}  // namespace
}  // namespace imaging
