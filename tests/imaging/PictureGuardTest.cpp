#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xWorkBudget.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieLimits.h"
#include "imaging/ieUnits.h"
#include "support/HostilePictures.h"

namespace imaging {
namespace {

using testing::TBytes;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(PictureGuard, AllowanceAndPixelsPerDataByteTakeTheirEdgeAndRefuseOneMore)
{
  // 2^24 pixels for any data; 1,024 more per byte; never past the decode limit.
  const struct {
    std::uint64_t Width, Height, DataBytes;
    bool Fits;
  } cases[] = {
      {4096, 4096, 0, true},
      {4097, 4096, 0, false},
      {4096, 4097, 4, true},   // 4,096 more pixels for 4 bytes
      {4096, 4097, 3, false},
      {16384, 8191, 64, false},
      {16384, 8191, (16384 * 8191 - (1 << 24)) / 1024 + 1, true},
      {16384, 8191, (16384 * 8191 - (1 << 24)) / 1024 - 1, false},
      {16384, 8192, std::uint64_t{1} << 40, true},
      {16384, 8193, std::uint64_t{1} << 40, false},  // the decode limit stays the ceiling
      {0, 5, 1000, false},
      {std::uint64_t{1} << 40, std::uint64_t{1} << 40, std::uint64_t{1} << 40, false},  // the product wraps
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitsDataLimit(c.Width, c.Height, c.DataBytes), c.Fits) << c.Width << " x " << c.Height << ", " << c.DataBytes;
}

TEST(PictureGuard, AdmittedBuffersAreChargedAndABufferOverTheBudgetIsRefused)
{
  EXPECT_TRUE(AdmitPicture(4096, 4096, 0, 32));  // no budget: nothing to charge
  qvx::TWorkBudget budget(0);  // the floor, 64 MiB
  const qvx::TWorkBudgetScope scope(budget);
  EXPECT_TRUE(AdmitPicture(1000, 1000, 0, 24));
  EXPECT_EQ(budget.Used(), 3000000u);
  EXPECT_TRUE(AdmitPicture(9, 2, 0, 1));  // whole bytes a row
  EXPECT_EQ(budget.Used(), 3000004u);
  // 4096 x 4096 at 32 bits is the whole floor: more than is left, so refused uncharged.
  EXPECT_FALSE(AdmitPicture(4096, 4096, 0, 32));
  EXPECT_EQ(budget.Used(), 3000004u);
  EXPECT_FALSE(AdmitPicture(16384, 8191, 64, 8));
  EXPECT_EQ(budget.Used(), 3000004u);
}

class PictureDecoders : public ::testing::Test {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

bool ReadPicture(const TBytes& Bytes, int FileType, TIEBitmap& Picture)
{
  qvx::TMemoryStream stream{std::string(Bytes.begin(), Bytes.end())};
  return Picture.Read(stream, FileType) && !Picture.IsEmpty();
}

// Every decoder refuses a header that claims 16384 x 8191 pixels over a few
// bytes before it allocates (before, each one sized the claimed picture), and
// still reads a small picture of its format.
TEST_F(PictureDecoders, EachRefusesAClaimItsBytesCannotHoldAndReadsASmallPicture)
{
  const struct {
    const char* Name;
    TBytes Claiming;
    int FileType;
  } cases[] = {
      {"BMP", testing::ClaimingBMP(), ioBMP},   {"RLE TGA", testing::ClaimingRLETGA(), ioTGA},
      {"PPM", testing::ClaimingPPM(), ioPXM},   {"RGBA deflate TIFF", testing::ClaimingDeflateRGBATIFF(), ioTIFF},
      {"GIF", testing::ClaimingGIF(), ioGIF},   {"JPEG", testing::ClaimingJPEG(), ioJPEG},
      {"PNG", testing::ClaimingPNG(), ioPNG},
  };
  for (const auto& c : cases) {
    qvx::TWorkBudget budget(c.Claiming.size());
    const qvx::TWorkBudgetScope scope(budget);
    TIEBitmap refused;
    EXPECT_FALSE(ReadPicture(c.Claiming, c.FileType, refused)) << c.Name;
    EXPECT_LT(budget.Used(), kMiB) << c.Name;

    TIEBitmap small(24, 16, ie24RGB);
    small.Fill(0.5);
    qvx::TMemoryStream written;
    ASSERT_TRUE(small.Write(written, c.FileType)) << c.Name;
    TIEBitmap read;
    EXPECT_TRUE(ReadPicture(TBytes(written.Data().begin(), written.Data().end()), c.FileType, read)) << c.Name;
    EXPECT_EQ(read.Width(), 24) << c.Name;
    EXPECT_EQ(read.Height(), 16) << c.Name;
  }
}

std::uint64_t PeakResidentBytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// A tile is read by the bytes the file holds for it and decoded only where it
// lies inside the page: a 1 x 1 page in one 16384 x 8176 tile costs kilobytes
// (it took 512 MiB, four bytes a tile pixel).
TEST_F(PictureDecoders, ATileCostsItsBytesAndThePartInsideThePage)
{
  const TBytes file = testing::OnePixelInAHugeTile();
  qvx::TWorkBudget budget(file.size());
  const std::uint64_t peak = PeakResidentBytes();
  TIEBitmap page;
  {
    const qvx::TWorkBudgetScope scope(budget);
    ASSERT_TRUE(ReadPicture(file, ioTIFF, page));
  }
  EXPECT_LT(PeakResidentBytes() - peak, 64 * kMiB);
  EXPECT_GT(budget.Used(), 0u);
  EXPECT_LT(budget.Used(), kMiB);
  ASSERT_EQ(page.Width(), 1);
  ASSERT_EQ(page.Height(), 1);
  EXPECT_EQ(page.GetPixel24RGB(0, 0), (TRGB{30, 20, 10}));  // blue, green, red
}

}  // namespace
}  // namespace imaging
