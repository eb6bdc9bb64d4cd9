/*
 * Checks the GIF parser that turns a byte block into a description plus the indices of one
 * selected image. The parser walks the blocks to the end whichever image is asked for, so the
 * image count and late comments are complete. Other images are passed over without being kept. Its
 * return value tells whether the data could be read as a GIF; whether the image exists or was
 * fully decoded is told by flags in the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ieGIFLib.h"
#include "GifBuilder.h"

namespace imaging {
namespace {

using namespace imaging::testing;

TEST(GIFLib, SelectedImageDecodedOthersSkipped)
{
  // The disposal method sits in bits 2 to 4 of the control flags and transparency in bit 0. So
  // 0x09 means disposal 2 with transparency, and 0x0C means disposal 3 without it.
  const TBytes gif = TGifBuilder(4, 2)
                         .Comment("first")
                         .Control(0x09, 10, 1)  // transparency, disposal 2
                         .Image(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
                         .Image(1, 0, 2, 2, {1, 1, 1, 1})
                         .Control(0x0C, 25, 0)
                         .Image(0, 1, 2, 1, {3, 2})
                         .Comment("last")
                         .End();
  TGIFContent c;
  ASSERT_TRUE(ReadGIFContent(gif, 2, true, c));
  EXPECT_EQ(c.Version, "GIF89a");
  EXPECT_EQ(c.ScreenWidth, 4);
  EXPECT_EQ(c.ImageCount, 3);
  EXPECT_EQ(c.Comments, (std::vector<std::string>{"first", "last"}));
  ASSERT_EQ(c.GlobalPalette.size(), 4u);
  EXPECT_EQ(c.GlobalPalette[2], (TRGB{0, 0, 255}));  // red, in blue-green-red order
  ASSERT_TRUE(c.FrameFound);
  EXPECT_TRUE(c.Frame.Complete);
  EXPECT_EQ(c.Frame.Top, 1);
  EXPECT_EQ(c.Frame.Indices, (std::vector<std::uint8_t>{3, 2}));
  EXPECT_EQ(c.Frame.Control.DelayTime, 25);
  EXPECT_EQ(c.Frame.Control.Disposal(), 3);
  EXPECT_FALSE(c.Frame.Control.HasTransparency());

  // The control block before image 0 is not image 1's.
  ASSERT_TRUE(ReadGIFContent(gif, 1, true, c));
  EXPECT_FALSE(c.Frame.Control.Present);
  EXPECT_EQ(c.Frame.Indices, (std::vector<std::uint8_t>{1, 1, 1, 1}));
  // The same result object is used again, so a call must clear what the last one left, here the
  // decoded indices.
  ASSERT_TRUE(ReadGIFContent(gif, 0, false, c));
  EXPECT_TRUE(c.Frame.Control.HasTransparency());
  EXPECT_EQ(c.Frame.Control.TransparentIndex, 1);
  EXPECT_TRUE(c.Frame.Indices.empty());  // described only
  EXPECT_EQ(c.ImageCount, 3);

  // An index past the end is no error: the call succeeds, FrameFound is false and the count is
  // still right.
  ASSERT_TRUE(ReadGIFContent(gif, 5, true, c));
  EXPECT_FALSE(c.FrameFound);
  EXPECT_EQ(c.ImageCount, 3);
}

TEST(GIFLib, InterlacedRowsComeInDisplayOrder)
{
  // Stored order of 5 rows: 0, 4, 2, 1, 3.
  const TBytes gif = TGifBuilder(1, 5).Image(0, 0, 1, 5, {0, 3, 2, 1, 1}, true).End();
  TGIFContent c;
  ASSERT_TRUE(ReadGIFContent(gif, 0, true, c));
  EXPECT_TRUE(c.Frame.Interlaced);
  // Stored rows 0, 3, 2, 1, 1 belong to display rows 0, 4, 2, 1, 3; sorted by display row that
  // gives 0, 1, 2, 1, 3.
  EXPECT_EQ(c.Frame.Indices, (std::vector<std::uint8_t>{0, 1, 2, 1, 3}));
}

TEST(GIFLib, BrokenAndHostileData)
{
  // The pixels are 3 throughout, so a 0 in the output can only mean a pixel that was not reached.
  const TBytes whole = TGifBuilder(8, 8).Image(0, 0, 8, 8, std::vector<std::uint8_t>(64, 3)).End();
  // Every cut: no read past the end, and pixels not reached are 0.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    TGIFContent c;
    if (!ReadGIFContent(std::span(whole.data(), length), 0, true, c)) continue;
    // The pixels decoded (all 3) come first, the rest stay 0.
    const auto& px = c.Frame.Indices;
    const auto firstZero = std::find(px.begin(), px.end(), 0);
    EXPECT_TRUE(std::all_of(px.begin(), firstZero, [](std::uint8_t v) { return v == 3; })) << length;
    EXPECT_TRUE(std::all_of(firstZero, px.end(), [](std::uint8_t v) { return v == 0; })) << length;
    if (c.Frame.Complete) EXPECT_EQ(firstZero, px.end()) << length;
  }
  TGIFContent c;
  EXPECT_FALSE(ReadGIFContent({}, 0, true, c));
  EXPECT_FALSE(ReadGIFContent(TBytes{'G', 'I', 'F', '8'}, 0, true, c));

  // A frame beyond the decode limit is refused before its pixels are sized.
  TBytes huge = TGifBuilder(1, 1).bytes;
  huge.push_back(0x2C);
  for (int v : {0, 0, 60000, 60000})
    Put16(huge, v);
  // No local palette, a code size of 2, then a one-byte data block, its end and the trailer. In
  // 0x44 the low three bits are the clear code 4 and the next three are index 0.
  huge.insert(huge.end(), {0, 2, 1, 0x44, 0, 0x3B});
  // The data still counts as readable. The refusal shows in Complete being false and in the empty
  // index list.
  ASSERT_TRUE(ReadGIFContent(huge, 0, true, c));
  EXPECT_TRUE(c.FrameFound);
  EXPECT_FALSE(c.Frame.Complete);
  EXPECT_TRUE(c.Frame.Indices.empty());

  // A thousand frames: the last one asked for, the others passed over.
  TGifBuilder many(2, 1);
  for (int i = 0; i < 1000; ++i)
    many.Image(0, 0, 2, 1, {static_cast<std::uint8_t>(i % 4), 1});
  // Frame 999 starts with index 999 % 4 = 3, which tells it from its neighbours.
  ASSERT_TRUE(ReadGIFContent(many.End(), 999, true, c));
  EXPECT_EQ(c.ImageCount, 1000);
  EXPECT_EQ(c.Frame.Indices, (std::vector<std::uint8_t>{3, 1}));
}

}  // namespace
}  // namespace imaging
