/*
 * Round-trips small pictures through the PNG encoder and decoder, working on byte rows in memory
 * with no bitmap class between. Pattern makes the rows, Encode turns them into PNG bytes, and
 * Decode returns new rows with the result record for comparison. Decode's row storage exists only
 * after its start callback has seen the header, so a decode that never starts allocates no rows.
 * Further tests cut the data short or falsify the header to check what is kept and what is
 * refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "imaging/iePNGLib.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Each coordinate has its own step, so swapped channels or shifted rows change the bytes. Sums
// wrap at 256: x 4, y 2, channel 3 gives 68 + 10 + 180 = 258, stored as 2.
std::vector<TBytes> Pattern(int w, int h, int bytes)
{
  std::vector<TBytes> rows(static_cast<std::size_t>(h), TBytes(static_cast<std::size_t>(w * bytes)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bytes; ++c) rows[y][x * bytes + c] = static_cast<std::uint8_t>(x * 17 + y * 5 + c * 60);
  return rows;
}

// The height is the number of rows, and each row must hold w pixels in the layout that input
// names. The callback hands out pointers into rows, which outlives the call.
TBytes Encode(const std::vector<TBytes>& rows, int w, TPNGInput input, const TPNGWriteOptions& options = {})
{
  TBytes out;
  EXPECT_TRUE(EncodePNG(w, static_cast<int>(rows.size()), input, [&](int y) { return rows[y].data(); }, options, out));
  return out;
}

struct TDecoded {
  bool Ok = false;
  bool Started = false;
  TPNGReadResult Result;
  std::vector<TBytes> Rows;
};

TPNGReadOptions FormOnly(TPNGForm form)
{
  TPNGReadOptions options;
  options.Form = form;
  return options;
}

TDecoded Decode(const TBytes& data, TPNGForm form = TPNGForm::Natural)
{
  TDecoded d;
  // Sizes the rows from OutputBytes, the pixel size of the form asked for and not of the file. It
  // has to run before the row callback, which indexes d.Rows.
  const auto start = [&](const TPNGHeader& h) {
    d.Started = true;
    d.Rows.assign(static_cast<std::size_t>(h.Height), TBytes(static_cast<std::size_t>(h.Width * h.OutputBytes)));
    return true;
  };
  d.Ok = DecodePNG(data, FormOnly(form), start, [&](int y) { return d.Rows[y].data(); }, d.Result);
  return d;
}

TEST(PNGLib, FormsGiveTheirBytesAndOrder)
{
  const auto bgra = Pattern(5, 3, 4);
  const TBytes png = Encode(bgra, 5, TPNGInput::BGRA32);
  const TDecoded natural = Decode(png);
  ASSERT_TRUE(natural.Ok);
  EXPECT_EQ(natural.Result.Header.OutputBytes, 4);
  EXPECT_EQ(natural.Rows, bgra);
  const TDecoded rgba = Decode(png, TPNGForm::RGBA);
  ASSERT_TRUE(rgba.Ok);
  // Red is byte 2 in BGRA and byte 0 in RGBA, so the outer two bytes trade places while green and
  // alpha stay.
  EXPECT_EQ(rgba.Rows[1][0], bgra[1][2]);
  EXPECT_EQ(rgba.Rows[1][2], bgra[1][0]);
  EXPECT_EQ(rgba.Rows[1][3], bgra[1][3]);

  const auto gray = Pattern(4, 2, 1);
  const TBytes grayPng = Encode(gray, 4, TPNGInput::Gray8);
  EXPECT_EQ(Decode(grayPng).Result.Header.OutputBytes, 1);
  const TDecoded grayAsBgra = Decode(grayPng, TPNGForm::BGRA);
  ASSERT_TRUE(grayAsBgra.Ok);
  // Byte 4 is the blue of the second pixel, a copy of its gray value 17 + 5 = 22. Byte 7 is that
  // pixel's alpha, filled in as opaque.
  EXPECT_EQ(grayAsBgra.Rows[1][4], gray[1][1]);
  EXPECT_EQ(grayAsBgra.Rows[1][7], 255);

  const auto bgr = Pattern(3, 2, 3);
  const TDecoded colour = Decode(Encode(bgr, 3, TPNGInput::BGR24));
  EXPECT_EQ(colour.Result.Header.OutputBytes, 3);
  EXPECT_EQ(colour.Rows, bgr);
}

TEST(PNGLib, InterlacedPicturesReadEveryPassIntoTheSameRows)
{
  const auto bgra = Pattern(13, 11, 4);
  TPNGWriteOptions options;
  options.Interlaced = true;
  const TDecoded d = Decode(Encode(bgra, 13, TPNGInput::BGRA32, options));
  ASSERT_TRUE(d.Ok);
  EXPECT_TRUE(d.Result.Header.Interlaced);
  EXPECT_EQ(d.Result.Passes, 7);
  // Every pass counts the full height, giving 77. The callback returns the same buffer for a given
  // y in each pass, so a pass must leave the pixels of earlier ones alone.
  EXPECT_EQ(d.Result.RowsRead, 7 * 11);
  EXPECT_TRUE(d.Result.Complete);
  EXPECT_EQ(d.Rows, bgra);
}

TEST(PNGLib, PaletteTransparencyResolutionAndTextsTravel)
{
  TPNGWriteOptions options;
  options.Palette = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  options.PaletteAlpha = {0, 128};
  // About 300 and 72 dpi; unequal values show up swapped axes.
  options.XPerMetre = 11811;
  options.YPerMetre = 2835;
  options.Texts = {{"Title", "A title"}, {"Author", "Me"}};
  const std::vector<TBytes> indices = {{0, 1, 2}, {2, 1, 0}};
  const TBytes png = Encode(indices, 3, TPNGInput::Index8, options);
  const TDecoded d = Decode(png);
  ASSERT_TRUE(d.Ok);
  const TPNGHeader& h = d.Result.Header;
  EXPECT_EQ(h.ColorType, 3);
  EXPECT_EQ(h.Palette, options.Palette);
  EXPECT_EQ(h.PaletteAlpha, options.PaletteAlpha);
  EXPECT_TRUE(h.HasResolution);
  EXPECT_EQ(h.XPerMetre, 11811u);
  EXPECT_EQ(h.YPerMetre, 2835u);
  ASSERT_EQ(h.Texts.size(), 2u);
  EXPECT_EQ(h.Texts[1].Key, "Author");
  EXPECT_EQ(h.Texts[1].Value, "Me");
  // Index 0 transparent, 1 half, 2 (past the transparency chunk) opaque.
  EXPECT_EQ(d.Rows[0], (TBytes{0, 0, 255, 0, 0, 255, 0, 128, 255, 0, 0, 255}));
}

// Without compression the data grow evenly with the rows, so half of the file holds roughly half
// of the picture.
TPNGWriteOptions Stored()
{
  TPNGWriteOptions options;
  options.Compression = 0;
  return options;
}

TEST(PNGLib, CutDataKeepTheRowsBeforeTheCut)
{
  // Stored rows in several data chunks: the cut falls after the first ones.
  TBytes png = Encode(Pattern(256, 64, 3), 256, TPNGInput::BGR24, Stored());
  png.resize(png.size() / 2);
  const TDecoded d = Decode(png);
  ASSERT_TRUE(d.Ok);
  EXPECT_FALSE(d.Result.Complete);
  EXPECT_GT(d.Result.RowsRead, 0);
  EXPECT_LT(d.Result.RowsRead, 64);
}

// A 1 × 1 picture whose header says Width × Height, its checksum mended.
TBytes WithSize(std::uint32_t width, std::uint32_t height)
{
  TBytes png = Encode({{0}}, 1, TPNGInput::Gray8);
  // Writes v with the highest byte first, as PNG stores numbers: 20000 is 0x4E20 and becomes 00 00
  // 4E 20.
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  // The checksum covers the four type bytes and 13 header bytes from offset 12, and sits right
  // after them at 29. Left stale, it could cause the refusal in place of the size.
  put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

TEST(PNGLib, HostileInputIsRefusedOrBounded)
{
  // A huge area, an extreme width, half a signature and 64 bytes of 7. Started must stay false
  // because the start callback would allocate the rows.
  for (const TBytes& data : {WithSize(20000, 20000), WithSize(0x7FFFFFFF, 1), TBytes{137, 80, 78, 71}, TBytes(64, 7)}) {
    const TDecoded d = Decode(data);
    EXPECT_FALSE(d.Ok);
    EXPECT_FALSE(d.Started);
  }
  TPNGWriteOptions many;
  for (int i = 0; i < 1500; ++i) many.Texts.push_back({"k", std::to_string(i)});
  const TDecoded d = Decode(Encode({{0}}, 1, TPNGInput::Gray8, many));
  ASSERT_TRUE(d.Ok);
  // Surplus texts are dropped without failing the picture.
  EXPECT_LT(d.Result.Header.Texts.size(), kMaxPNGChunks);
}

}  // namespace
}  // namespace imaging
