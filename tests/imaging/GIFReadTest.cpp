#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieGIF.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "GifBuilder.h"

namespace imaging {
namespace {

using namespace imaging::testing;

struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  std::unique_ptr<TIEMask> mask;
  int images = -1;
  bool aborting = false;
  std::vector<int> progress;

  void Run(const TBytes& Gif, bool Preview = false, bool IgnoreAlpha = false)
  {
    qvx::TMemoryStream stream{std::string(Gif.begin(), Gif.end())};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    rec.fOnProgress = [this](void*, int Percent) { progress.push_back(Percent); };
    GIFReadStream(stream, bitmap, images, params, rec, Preview, mask, IgnoreAlpha);
  }
};

const TBytes kThree = TGifBuilder(4, 2, {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255}, 2)
                          .Comment("before")
                          .Control(0x09, 10, 1)
                          .Image(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
                          .Image(1, 0, 2, 2, {1, 1, 1, 1})
                          .Control(0x0D, 25, 3)
                          .Image(2, 1, 2, 1, {3, 2})
                          .Comment("after")
                          .End();

TEST(GIFRead, TheSelectedImageAndItsFields)
{
  TRead r;
  r.params.SetImageIndex(2);
  r.Run(kThree);
  EXPECT_FALSE(r.aborting);
  EXPECT_EQ(r.images, 3);
  EXPECT_EQ(r.params.GIF_ImageCount(), 3);
  EXPECT_EQ(r.params.GIF_Version, "GIF89a");
  EXPECT_EQ(r.params.GIF_WinWidth, 4);
  EXPECT_EQ(r.params.GIF_Background, (TRGB{0, 0, 255}));  // index 2, red
  EXPECT_EQ(r.params.GIF_Comments, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(r.params.GIF_XPos, 2);
  EXPECT_EQ(r.params.GIF_YPos, 1);
  EXPECT_EQ(r.params.Width, 2);
  EXPECT_EQ(r.params.GIF_DelayTime, 25);
  EXPECT_TRUE(r.params.GIF_FlagTranspColor);
  EXPECT_EQ(r.params.GIF_Action, ioGIF_RestorePrev);
  EXPECT_EQ(r.params.GIF_TranspColor, (TRGB{255, 0, 0}));  // index 3, blue
  EXPECT_EQ(r.params.BitsPerSample, 2);
  EXPECT_EQ(r.params.ColorMapCount(), 4);
  EXPECT_EQ(r.params.DpiX(), 300);
  ASSERT_EQ(r.bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(r.bitmap.GetPixel24RGB(1, 0), (TRGB{0, 0, 255}));
  ASSERT_NE(r.mask, nullptr);
  EXPECT_EQ(r.mask->GetPixel(0, 0), 0);
  EXPECT_EQ(r.mask->GetPixel(1, 0), 255);
  EXPECT_EQ(r.progress, (std::vector<int>{0, 30, 70, 100}));
}

TEST(GIFRead, ControlBlocksBelongToTheirImageAndAnAbsentIndexKeepsTheFields)
{
  TRead one;
  one.params.SetImageIndex(1);
  one.Run(kThree);
  EXPECT_EQ(one.params.GIF_DelayTime, 0);
  EXPECT_FALSE(one.params.GIF_FlagTranspColor);
  EXPECT_EQ(one.mask, nullptr);

  TRead none;
  none.params.SetImageIndex(5);
  none.params.Width = 77;
  none.Run(kThree);
  EXPECT_FALSE(none.aborting);
  EXPECT_EQ(none.images, 3);
  EXPECT_EQ(none.params.Width, 77);
  EXPECT_EQ(none.bitmap.Width(), 0);

  // An unused transparent index makes no mask.
  TRead unused;
  unused.Run(TGifBuilder(2, 1).Control(0x01, 0, 3).Image(0, 0, 2, 1, {0, 1}).End());
  EXPECT_TRUE(unused.params.GIF_FlagTranspColor);
  EXPECT_EQ(unused.mask, nullptr);
}

TEST(GIFRead, TwoColourPalettesAndTheNativeForm)
{
  const std::vector<std::uint8_t> pixels{0, 1, 1, 0};
  TRead bw;
  bw.Run(TGifBuilder(4, 1, {0, 0, 0, 255, 255, 255}).Image(0, 0, 4, 1, pixels).End());
  ASSERT_EQ(bw.bitmap.PixelFormat(), ie1g);
  EXPECT_EQ(bw.bitmap.ScanLine(0)[0] & 0xF0, 0x60);
  TRead wb;
  wb.Run(TGifBuilder(4, 1, {255, 255, 255, 0, 0, 0}).Image(0, 0, 4, 1, pixels).End());
  EXPECT_EQ(wb.bitmap.PixelFormat(), ie24RGB);
  TRead native;
  native.params.NativePixelFormat = true;
  native.Run(TGifBuilder(4, 1, {255, 255, 255, 0, 0, 0}).Image(0, 0, 4, 1, pixels).End());
  ASSERT_EQ(native.bitmap.PixelFormat(), ie8p);
  EXPECT_EQ(native.bitmap.ScanLine(0)[1], 1);
  EXPECT_EQ(native.bitmap.GetPalette(0), (TRGB{255, 255, 255}));
}

TEST(GIFRead, FailuresSetTheAbortFlag)
{
  TRead notGif;
  notGif.Run(TBytes{'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(notGif.aborting);
  TRead headerOnly;
  headerOnly.Run(TGifBuilder(2, 2).bytes);
  EXPECT_TRUE(headerOnly.aborting);
  // A frame beyond the decode limit: refused before anything is sized, and
  // reported (a picture-less success would hide it).
  TBytes huge = TGifBuilder(1, 1).bytes;
  huge.push_back(0x2C);
  for (int v : {0, 0, 60000, 60000})
    Put16(huge, v);
  huge.insert(huge.end(), {0, 2, 1, 0x44, 0, 0x3B});
  TRead big;
  big.Run(huge);
  EXPECT_TRUE(big.aborting);
  EXPECT_EQ(big.bitmap.Width(), 0);
  // Parameters only: nothing decoded, no flag.
  TRead preview;
  preview.Run(kThree, true);
  EXPECT_FALSE(preview.aborting);
  EXPECT_EQ(preview.params.Width, 4);
  EXPECT_EQ(preview.bitmap.Width(), 0);
}

}  // namespace
}  // namespace imaging
