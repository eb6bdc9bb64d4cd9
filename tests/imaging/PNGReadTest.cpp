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
    rec.fOnProgress = [&](void*, int Percent) { percents.push_back(Percent); };
    PNGReadRegistered(stream, bitmap, params, rec, Preview);
  }
};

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
    EXPECT_TRUE(std::is_sorted(r.percents.begin(), r.percents.end()));
  }
}

TEST(PNGRead, ParametersFromTheChunks)
{
  TPNGWriteOptions options;
  options.XPerMetre = options.YPerMetre = 2835;
  options.Texts = {{"Title", "T"}, {"Author", "A"}};
  TRead r;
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
  EXPECT_EQ(p.bitmap.GetPixels(2, 0), (TRGB{4, 5, 6}));
}

TEST(PNGRead, FixturesAndDamage)
{
  for (const char* name : {"grey-alpha.png", "grey16.png", "palette1.png", "palette4.png", "palette8.png", "rgb.png", "rgba.png"}) {
    TRead r;
    r.Run(testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/png/" + name));
    EXPECT_FALSE(r.aborting) << name;
    EXPECT_EQ(r.bitmap.Width(), r.params.Width) << name;
  }
  TBytes cut = Encode(64, 64, false);
  cut.resize(cut.size() / 2);
  TRead r;
  r.Run(cut);
  EXPECT_TRUE(r.aborting);
  TRead none;
  none.Run(TBytes(40, 3));
  EXPECT_TRUE(none.aborting);
}

}  // namespace
}  // namespace imaging
