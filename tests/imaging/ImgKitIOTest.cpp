#include <gtest/gtest.h>

#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"

namespace imaging {
namespace {

TEST(ImgKitIO, OwnsItsBufferAndParameters)
{
  TImgKitIO io;
  ASSERT_NE(io.IEBitmap(), nullptr);
  EXPECT_EQ(&io.Params(), &io.OwnParams());
  EXPECT_EQ(io.Params().ImgKitIO(), &io);
  EXPECT_EQ(io.Params().AttachedBitmap(), nullptr);
  EXPECT_EQ(io.Background(), 0u);
  EXPECT_FALSE(io.Aborting());
  io.SetNativePixelFormat(true);
  EXPECT_TRUE(io.Params().NativePixelFormat);

  // The defaults of a load/save object's parameters take its picture's size
  // and the default resolution.
  io.IEBitmap()->Allocate(640, 480, ie24RGB);
  io.Params().SetDpi(96);
  io.Params().SetDefaultParams();
  EXPECT_EQ(io.Params().Width, 640);
  EXPECT_EQ(io.Params().Height, 480);
  EXPECT_EQ(io.Params().DpiX(), 300);
}

TEST(ImgKitIO, AnAttachedBufferStaysTheCallers)
{
  TIEBitmap outside(8, 4, ie8g);
  {
    auto io = TImgKitIO::CreateFromBitmap(&outside);
    EXPECT_EQ(io->IEBitmap(), &outside);
    EXPECT_EQ(&io->Params(), &io->OwnParams());
    outside.SetParamsEnabled(true);  // a buffer with parameters of its own lends them
    EXPECT_EQ(&io->Params(), outside.Params());
    io->Params().SetDefaultParams();
    EXPECT_EQ(io->OwnParams().Width, 0);
    EXPECT_EQ(outside.Params()->Width, 8);
    io->SetAttachedIEBitmap(nullptr);
    EXPECT_EQ(io->IEBitmap(), nullptr);
    io->OwnParams().SetDefaultParams();  // bufferless: no size, nothing read
    EXPECT_EQ(io->OwnParams().Width, 0);
  }
  EXPECT_EQ(outside.Width(), 8);  // not freed with the object
  EXPECT_NE(outside.ScanLine(3), nullptr);
}

TEST(ImgKitIO, FinishingReportsOneHundredOnceAndCodecsSeeTheAbortFlag)
{
  TImgKitIO io;
  std::vector<int> seen;
  int finished = 0;
  io.OnProgress = [&](TImgKitIO& Sender, int Percent) {
    EXPECT_EQ(&Sender, &io);
    seen.push_back(Percent);
  };
  io.OnFinishWork = [&](TImgKitIO&) { ++finished; };
  TProgressRec rec = io.MakeProgressRec();
  EXPECT_EQ(rec.Sender, &io);
  rec.fOnProgress(rec.Sender, 40);
  *rec.Aborting = true;  // a codec failing
  EXPECT_TRUE(io.Aborting());
  io.DoFinishWork();
  EXPECT_EQ(seen, (std::vector<int>{40, 100}));
  EXPECT_EQ(finished, 1);
  io.SetAborting(false);
  EXPECT_FALSE(*rec.Aborting);
}

}  // namespace
}  // namespace imaging
