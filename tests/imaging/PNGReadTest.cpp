/*
 * Reads encoded PNG data through the registered reader and checks the bitmap, the parameters and
 * the progress it leaves behind. Most inputs come from the encoder with known pixels, while
 * fixture files supply forms written by another program. TRead keeps everything one read touches,
 * so a test sets its parameters first, calls Run, and then looks at the abort flag before trusting
 * the pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "support/MiniTiff.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/iePNG.h"
#include "imaging/iePNGLib.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Holds the targets of one read. params is input as well as output: NativePixelFormat must be set
// before Run, which passes the same object to the reader.
struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  bool aborting = false;
  std::vector<int> percents;

  void Run(const TBytes& Data, bool Preview = false)
  {
    qvx::TMemoryStream stream{std::string(Data.begin(), Data.end())};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    // Records every reported percentage in order, so that a test can check the whole sequence and
    // not just the last value.
    rec.fOnProgress = [&](void*, int Percent) { percents.push_back(Percent); };
    PNGReadRegistered(stream, bitmap, params, rec, Preview);
  }
};

// Blue is x, green is y and red is fixed, so a misplaced pixel names its origin. Alpha wraps at
// 256: x 49, y 39 gives 284, stored as 28, so transparent, opaque and partial values are all
// covered.
TBytes Encode(int W, int H, bool Interlaced, const TPNGWriteOptions& Base = {})
{
  std::vector<TBytes> rows(static_cast<std::size_t>(H), TBytes(static_cast<std::size_t>(W) * 4));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint8_t* p = rows[y].data() + x * 4;
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 7;
      p[3] = static_cast<std::uint8_t>(x * 5 + y);
    }
  TPNGWriteOptions options = Base;
  options.Interlaced = Interlaced;
  TBytes out;
  EXPECT_TRUE(EncodePNG(W, H, TPNGInput::BGRA32, [&](int y) { return rows[y].data(); }, options, out));
  return out;
}

TEST(PNGRead, InterlacedRGBAReportsEveryPassAndKeepsAllAlpha)
{
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    TRead r;
    r.Run(Encode(50, 40, interlaced));
    ASSERT_FALSE(r.aborting);
    EXPECT_EQ(r.params.PNG_Interlaced, interlaced);
    // The four-byte pixels are split up: colour goes to a 24-bit bitmap and alpha to a channel of
    // its own.
    ASSERT_EQ(r.bitmap.PixelFormat(), ie24RGB);
    ASSERT_TRUE(r.bitmap.HasAlphaChannel());
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x)
        if (r.bitmap.GetPixels(x, y) != TRGB{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7} ||
            r.bitmap.AlphaChannel().ScanLine(y)[x] != static_cast<std::uint8_t>(x * 5 + y))
          ++wrong;
    EXPECT_EQ(wrong, 0);
    // Over height x 7 rows when interlaced: every percent once, ending at 100.
    ASSERT_FALSE(r.percents.empty());
    EXPECT_EQ(*std::max_element(r.percents.begin(), r.percents.end()), 100);
    // A percentage counted afresh for each pass would drop back when the next one starts and fail
    // here.
    EXPECT_TRUE(std::is_sorted(r.percents.begin(), r.percents.end()));
  }
}

TEST(PNGRead, ParametersFromTheChunks)
{
  TPNGWriteOptions options;
  // 2835 pixels per metre times 0.0254 is 72.009, which must come out as 72 dpi.
  options.XPerMetre = options.YPerMetre = 2835;
  options.Texts = {{"Title", "T"}, {"Author", "A"}};
  TRead r;
  // The last argument asks for a preview: the parameters are filled from the header and chunks,
  // but the bitmap stays empty.
  r.Run(Encode(4, 3, false, options), true);
  ASSERT_FALSE(r.aborting);
  EXPECT_EQ(r.params.DpiX(), 72);
  EXPECT_EQ(r.params.Width, 4);
  EXPECT_EQ(r.params.SamplesPerPixel, 4);
  EXPECT_EQ(r.params.BitsPerSample, 8);
  EXPECT_EQ(r.params.PNG_TextKeys, (std::vector<std::string>{"Title", "Author"}));
  EXPECT_EQ(r.params.PNG_TextValues, (std::vector<std::string>{"T", "A"}));
  EXPECT_TRUE(r.bitmap.IsEmpty());
  TRead plain;
  plain.Run(Encode(4, 3, false), true);
  // Options that set no resolution read back as 300 dpi.
  EXPECT_EQ(plain.params.DpiX(), 300);

  TPNGWriteOptions palette;
  palette.Palette = {{1, 2, 3}, {4, 5, 6}};
  TBytes indexed;
  const TBytes row = {0, 1, 1};
  ASSERT_TRUE(EncodePNG(3, 1, TPNGInput::Index8, [&](int) { return row.data(); }, palette, indexed));
  TRead p;
  p.Run(indexed);
  ASSERT_FALSE(p.aborting);
  EXPECT_EQ(p.params.ColorMapCount(), 2);
  EXPECT_EQ(p.params.SamplesPerPixel, 1);
  EXPECT_FALSE(p.bitmap.HasAlphaChannel());
  // The third pixel has index 1, so it shows the second palette entry.
  EXPECT_EQ(p.bitmap.GetPixels(2, 0), (TRGB{4, 5, 6}));
}

// Makes one row of four pixels where pixel x has index x. Entry i has 10 * i as its first
// component, so index 3 is {30, 5, 200}. Alpha may be shorter than the palette or empty.
TBytes Indexed8(const std::vector<std::uint8_t>& Alpha)
{
  TPNGWriteOptions options;
  for (int i = 0; i < 4; ++i) options.Palette.push_back({static_cast<std::uint8_t>(10 * i), 5, 200});
  options.PaletteAlpha = Alpha;
  const TBytes row = {0, 1, 2, 3};
  TBytes out;
  EXPECT_TRUE(EncodePNG(4, 1, TPNGInput::Index8, [&](int) { return row.data(); }, options, out));
  return out;
}

TEST(PNGRead, NativeForms)
{
  // 1-bit gray is ie1g with or without the native choice.
  const TBytes bits = {0xA0};
  TBytes bilevel;
  ASSERT_TRUE(EncodePNG(3, 1, TPNGInput::Gray1, [&](int) { return bits.data(); }, {}, bilevel));
  for (const bool native : {false, true}) {
    TRead r;
    r.params.NativePixelFormat = native;
    r.Run(bilevel);
    ASSERT_EQ(r.bitmap.PixelFormat(), ie1g);
    // 0xA0 is 1010 0000 in bits and the highest bit is the leftmost pixel, which gives white,
    // black, white.
    EXPECT_EQ(r.bitmap.GetPixels(0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(r.bitmap.GetPixels(1, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(r.bitmap.GetPixels(2, 0), (TRGB{255, 255, 255}));
  }
  // 1-bit indexed (Pillow: palette black, yellow; row 0 is 0 0 0 0 1 1 1 1).
  TRead two;
  two.params.NativePixelFormat = true;
  two.Run(testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/png/palette1.png"));
  ASSERT_EQ(two.bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(two.bitmap.GetPixels(3, 0), (TRGB{0, 0, 0}));
  // TRGB lists blue first, so yellow is {0, 255, 255}.
  EXPECT_EQ(two.bitmap.GetPixels(4, 0), (TRGB{0, 255, 255}));
  // 16-bit gray: native keeps the samples (Pillow: 4660 at 0,0 and 65280 at 15,7).
  for (const bool native : {false, true}) {
    TRead r;
    r.params.NativePixelFormat = native;
    r.Run(testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/png/grey16.png"));
    ASSERT_FALSE(r.aborting);
    ASSERT_EQ(r.bitmap.PixelFormat(), native ? ie16g : ie24RGB);
    if (native) {
      EXPECT_EQ(r.bitmap.GetPixel16g(0, 0), 4660);
      EXPECT_EQ(r.bitmap.GetPixel16g(15, 7), 65280);
    } else {
      // 4660 is 0x1234; the 8-bit form keeps the high byte, 0x12, in all three components.
      EXPECT_EQ(r.bitmap.GetPixels(0, 0), (TRGB{0x12, 0x12, 0x12}));
    }
  }
}

TEST(PNGRead, IndexedKeepsItsIndicesAndPerIndexAlpha)
{
  struct TCase {
    // Alpha values for the first palette entries. Entries past its end are opaque, so {0, 128}
    // gives 0, 128, 255, 255 over the four pixels.
    std::vector<std::uint8_t> Chunk;
    std::vector<int> Alpha;  // -1: no alpha channel
  } cases[] = {{{0, 128}, {0, 128, 255, 255}}, {{}, {-1}}, {{7, 8, 9, 10}, {7, 8, 9, 10}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Chunk.size());
    TRead r;
    r.params.NativePixelFormat = true;
    r.Run(Indexed8(c.Chunk));
    ASSERT_FALSE(r.aborting);
    ASSERT_EQ(r.bitmap.PixelFormat(), ie8p);
    // The scan line holds the index itself, while GetPixels looks the colour up in the palette.
    EXPECT_EQ(r.bitmap.ScanLine(0)[2], 2);
    EXPECT_EQ(r.bitmap.GetPixels(3, 0), (TRGB{30, 5, 200}));
    ASSERT_EQ(r.bitmap.HasAlphaChannel(), c.Alpha[0] >= 0);
    // The condition on Alpha[0] keeps the loop from running where no channel is expected; the list
    // then has a single element and must not be indexed by x.
    for (int x = 0; c.Alpha[0] >= 0 && x < 4; ++x) EXPECT_EQ(r.bitmap.AlphaChannel().ScanLine(0)[x], c.Alpha[x]) << x;
  }
  // Without the native choice: colour, the chunk as alpha.
  TRead colour;
  colour.Run(Indexed8({0, 128}));
  ASSERT_EQ(colour.bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(colour.bitmap.AlphaChannel().ScanLine(0)[1], 128);
}

TEST(PNGRead, FixturesAndDamage)
{
  for (const char* name : {"grey-alpha.png", "grey16.png", "palette1.png", "palette4.png", "palette8.png", "rgb.png", "rgba.png"}) {
    TRead r;
    r.Run(testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/png/" + name));
    EXPECT_FALSE(r.aborting) << name;
    EXPECT_EQ(r.bitmap.Width(), r.params.Width) << name;
  }
  // The decoder accepts cut data and marks them incomplete, but the registered reader must report
  // the same damage by setting the abort flag.
  TBytes cut = Encode(64, 64, false);
  cut.resize(cut.size() / 2);
  TRead r;
  r.Run(cut);
  EXPECT_TRUE(r.aborting);
  TRead none;
  // Forty bytes of value 3 have no PNG signature, so there is no header to read.
  none.Run(TBytes(40, 3));
  EXPECT_TRUE(none.aborting);
}

}  // namespace
}  // namespace imaging
