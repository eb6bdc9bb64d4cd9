/*
 * Exercises TIEBitmap's pixel storage: row length, row order, size limits, palette, alpha channel,
 * and the choice between one heap block, heap fragments and a temporary file. Several tests steer
 * that choice with SetMinFileSize before Allocate, where 0 sends the image to a file and INT64_MAX
 * keeps it in memory, and then compare pixels after a change. TBlockLimit caps the heap block to
 * force the fallbacks, while StorageFiles and Exists look at the disk itself. The cap and the
 * global settings outlive a single bitmap, so a test that changes them must put them back.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieSettings.h"
#include "imaging/ieStorageSeam.h"

namespace imaging {
namespace {

// The image buffers' temporary files now in the private temporary folder.
int StorageFiles()
{
  const std::string folder = qvx::StringToUtf8(qvx::GetTempFolder());
  int count = 0;
  // A folder that cannot be opened counts as holding no files, so callers compare a count with an
  // earlier one instead of expecting an absolute number.
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::strncmp(entry->d_name, "IMG-", 4) == 0) ++count;
    closedir(dir);
  }
  return count;
}

// An empty path counts as absent, which is what StorageFileName gives for an image held in memory.
bool Exists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

// Lowers the largest block the heap hands out for one test.
struct TBlockLimit {
  // The destructor sets INT64_MAX rather than the previous value, so limits must not be nested:
  // the inner one would lift the outer one too early.
  explicit TBlockLimit(std::int64_t bytes) { detail::SetMaxBlockBytes(bytes); }
  ~TBlockLimit() { detail::SetMaxBlockBytes(INT64_MAX); }
};

TEST(ImagingBitmap, RowLengthFollowsTheBitAlignment)
{
  const struct {
    TIEPixelFormat Format;
    int Alignment;
    std::int64_t RowLen;
  } cases[] = {{ie1g, 32, 4}, {ie24RGB, 32, 16}, {ie1g, 8, 1}, {ie24RGB, 8, 15}, {ie48RGB, 32, 32}, {ie32f, 8, 20}};
  for (const auto& c : cases) {
    TIEBitmap bitmap;
    bitmap.SetBitAlignment(c.Alignment);
    ASSERT_TRUE(bitmap.Allocate(5, 3, c.Format));
    EXPECT_EQ(bitmap.RowLen(), c.RowLen) << c.Format << " aligned to " << c.Alignment;
  }
}

TEST(ImagingBitmap, OriginPlacesRowZeroAtTheEndOrTheStartOfTheBlock)
{
  for (const TIEBitmapOrigin origin : {ieboBOTTOMLEFT, ieboTOPLEFT}) {
    TIEBitmap bitmap;
    bitmap.SetOrigin(origin);
    ASSERT_TRUE(bitmap.Allocate(7, 4, ie8g));
    ASSERT_EQ(bitmap.Location(), ieMemory);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bitmap.Memory()) % 64, 0u);
    // With a bottom-left origin the rows lie in reverse, so row 0 of 4 starts after three full
    // rows. With a top-left origin it starts the block.
    const std::uint8_t* expected = origin == ieboBOTTOMLEFT ? bitmap.Memory() + 3 * bitmap.RowLen() : bitmap.Memory();
    EXPECT_EQ(bitmap.ScanLine(0), expected) << origin;
  }
}

TEST(ImagingBitmap, ChangingOriginOrLocationKeepsThePicture)
{
  // The first pass starts in a file and the second in memory, so the relocation below is tried in
  // both directions.
  for (const std::int64_t minFile : {std::int64_t{0}, INT64_MAX}) {
    TIEBitmap bitmap;
    bitmap.SetMinFileSize(minFile);
    ASSERT_TRUE(bitmap.Allocate(3, 5, ie8g));
    for (int y = 0; y < 5; ++y) bitmap.SetPixel8(1, y, static_cast<std::uint8_t>(y + 1));
    bitmap.SetOrigin(ieboTOPLEFT);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(bitmap.GetPixel8(1, y), y + 1) << minFile;
    // Swaps 0 and INT64_MAX. It has to come before SetLocation, because an image above the minimum
    // file size goes to a file even when memory is requested.
    bitmap.SetMinFileSize(INT64_MAX - minFile);
    bitmap.SetLocation(minFile == 0 ? ieMemory : ieFile);
    EXPECT_EQ(bitmap.Location(), minFile == 0 ? ieMemory : ieFile);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(bitmap.GetPixel8(1, y), y + 1) << minFile;
    // Rows of 3 bytes were padded to 4; at 8-bit alignment they need no padding, so the pixels
    // must be found again at new offsets.
    bitmap.SetBitAlignment(8);
    EXPECT_EQ(bitmap.GetPixel8(1, 4), 5);
  }
}

TEST(ImagingBitmap, AllocateRefusesAnEmptySizeOrNoFormatAndLeavesZeroByZero)
{
  const struct {
    int Width, Height;
    TIEPixelFormat Format;
  } cases[] = {{0, 10, ie24RGB}, {10, 10, ienull}, {-3, 10, ie8g}};
  for (const auto& c : cases) {
    // Starts from a valid 4 by 4 image, so the checks show that a refused Allocate also drops the
    // image that was there before.
    TIEBitmap bitmap(4, 4, ie8g);
    EXPECT_FALSE(bitmap.Allocate(c.Width, c.Height, c.Format));
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_TRUE(bitmap.IsEmpty());
  }
}

TEST(ImagingBitmap, SizeAboveMinFileSizeGoesToAFileThatFreeImageRemoves)
{
  TIEBitmap above;
  above.SetMinFileSize(100 * 10 - 1);  // one byte below the image
  above.SetLocation(ieMemory);
  ASSERT_TRUE(above.Allocate(100, 10, ie8g));
  EXPECT_EQ(above.Location(), ieFile);
  // Copied before FreeImage, so the path can still be looked up once the bitmap has let the image
  // go.
  const std::string file = above.StorageFileName();
  EXPECT_TRUE(Exists(file));
  EXPECT_NE(file.find("/IMG-"), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 4), ".tmp");
  above.FreeImage();
  EXPECT_FALSE(Exists(file));

  TIEBitmap at;
  // The boundary itself: 1,000 bytes are not above a minimum of 1,000, so the image stays in
  // memory although a file is the default request.
  at.SetMinFileSize(100 * 10);
  ASSERT_TRUE(at.Allocate(100, 10, ie8g));  // file storage requested by default
  EXPECT_EQ(at.Location(), ieMemory);
  EXPECT_TRUE(at.StorageFileName().empty());
}

TEST(ImagingBitmap, RowWritesReadBackInMemoryFragmentsAndFileStorage)
{
  enum TStorage { Memory, Fragments, File };
  for (const TStorage storage : {Memory, Fragments, File})
    for (const TIEBitmapOrigin origin : {ieboBOTTOMLEFT, ieboTOPLEFT}) {
      SCOPED_TRACE(testing::Message() << "storage " << storage << ", origin " << origin);
      // A row is 150 bytes padded to 152, so a 2,000-byte block holds at most 13 rows. Three
      // blocks reach 39 of the 40 rows, which makes four the fewest that fit.
      const int w = 50, h = 40;
      // Fragments: no single block of the whole image, four of a quarter.
      TBlockLimit limit(storage == Fragments ? 2000 : INT64_MAX);  // the image: 6,080 bytes; a quarter: 1,520
      TIEBitmap bitmap;
      bitmap.SetOrigin(origin);
      bitmap.SetMinFileSize(storage == File ? 0 : INT64_MAX);
      ASSERT_TRUE(bitmap.Allocate(w, h, ie24RGB));
      EXPECT_EQ(bitmap.Location(), storage == File ? ieFile : ieMemory);
      EXPECT_EQ(bitmap.FragmentsCount(), storage == Fragments ? 4 : 0);
      for (int y = 0; y < h; ++y) {
        TRGB* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
        for (int x = 0; x < w; ++x) row[x] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
      }
      // Reads from the last row to the first, the reverse of the writing order, so a row cannot
      // pass merely because it was the one mapped last.
      for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; x += 7) EXPECT_EQ(bitmap.GetPixel24RGB(x, y), (TRGB{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7}));
      // Rows held at once through GetRow stay mapped until FreeRow.
      std::uint8_t* first = bitmap.GetRow(0);
      std::uint8_t* last = bitmap.GetRow(h - 1);
      // Green of pixel (0, y) is y, so the swap puts h - 1 = 39 in the top row and 0 in the last.
      // Both pointers must be valid at the same time for this to work.
      std::swap(first[1], last[1]);  // the green bytes of the first pixels
      bitmap.FreeRow(0);
      bitmap.FreeRow(h - 1);
      EXPECT_EQ(bitmap.GetPixel24RGB(0, 0).g, h - 1);
      EXPECT_EQ(bitmap.GetPixel24RGB(0, h - 1).g, 0);
    }
}

// No block for the image: fragments, else a file, else failure, as the
// settings allow.
TEST(ImagingBitmap, AllocationFallsBackToFragmentsThenAFile)
{
  const struct {
    bool Fragment, Disk;
    bool Allocated;
    TIELocation Location;
    int Fragments;
  } cases[] = {{true, true, true, ieMemory, 4}, {false, true, true, ieFile, 0}, {false, false, false, ieMemory, 0}};
  // The settings are shared by the whole process. The loop uses EXPECT and no ASSERT, since a
  // fatal failure would return before the reset at its end and leave later tests with changed
  // settings.
  TIEImgKitGlobalSettings& s = IEGlobalSettings();
  for (const auto& c : cases) {
    s.AutoFragmentBitmap = c.Fragment;
    s.AutoLocateOnDisk = c.Disk;
    {
      // The 6,080-byte image cannot get a single block under this limit, so the outcome depends on
      // the two settings alone.
      TBlockLimit limit(2000);
      TIEBitmap bitmap;
      bitmap.SetMinFileSize(INT64_MAX);
      EXPECT_EQ(bitmap.Allocate(50, 40, ie24RGB), c.Allocated) << c.Fragment << c.Disk;
      EXPECT_EQ(bitmap.Location(), c.Location);
      EXPECT_EQ(bitmap.FragmentsCount(), c.Fragments);
    }
    s.AutoFragmentBitmap = s.AutoLocateOnDisk = true;
  }
}

TEST(ImagingBitmap, GrowingWidthKeepsTheOldPixelsAtTheLeft)
{
  for (const std::int64_t minFile : {std::int64_t{0}, INT64_MAX}) {
    TIEBitmap bitmap;
    bitmap.SetMinFileSize(minFile);
    ASSERT_TRUE(bitmap.Allocate(3, 4, ie8g));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 3; ++x) bitmap.SetPixel8(x, y, static_cast<std::uint8_t>(10 * y + x));
    // Writing through AlphaChannel creates the channel at the old width, which lets the checks
    // below show that SetWidth widens it together with the image.
    bitmap.AlphaChannel().SetPixel8(2, 3, 9);
    bitmap.SetWidth(6);
    ASSERT_EQ(bitmap.Width(), 6);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(bitmap.GetPixel8(x, y), 10 * y + x) << minFile;
    EXPECT_EQ(bitmap.AlphaChannel().Width(), 6);
    EXPECT_EQ(bitmap.GetAlpha(2, 3), 9);
    // Shrinking must keep the rows that remain: pixel (2, 1) was written as 10 * 1 + 2 = 12.
    bitmap.SetHeight(2);
    EXPECT_EQ(bitmap.GetPixel8(2, 1), 12);
  }
}

TEST(ImagingBitmap, AlphaChannelIsMadeOpaqueOnFirstRead)
{
  TIEBitmap bitmap(4, 3, ie24RGB);
  EXPECT_FALSE(bitmap.HasAlphaChannel());
  // Asking for the channel creates it with the size of the image and 255 in its pixels, which is
  // why HasAlphaChannel is checked before and after.
  TIEBitmap& alpha = bitmap.AlphaChannel();
  EXPECT_TRUE(bitmap.HasAlphaChannel());
  EXPECT_TRUE(alpha.IsAlpha());
  EXPECT_EQ(alpha.PixelFormat(), ie8g);
  EXPECT_EQ(alpha.Width(), 4);
  EXPECT_EQ(alpha.GetPixel8(3, 2), 255);
  EXPECT_TRUE(alpha.Full());
  // A new geometry drops the channel of the old one.
  ASSERT_TRUE(bitmap.Allocate(40, 30, ie24RGB));
  // Must precede GetAlpha, so that the answer reflects Allocate alone. Pixel (39, 29) lies outside
  // the old 4 by 3 channel.
  EXPECT_FALSE(bitmap.HasAlphaChannel());
  EXPECT_EQ(bitmap.GetAlpha(39, 29), 255);
}

TEST(ImagingBitmap, PaletteAndSwitchTo)
{
  TIEBitmap bitmap(2, 2, ie8p);
  EXPECT_EQ(bitmap.PaletteLength(), 256);
  bitmap.SetPalette(5, {1, 2, 3});
  bitmap.SetPalette(256, {9, 9, 9});  // outside: ignored
  EXPECT_EQ(bitmap.GetPalette(5), (TRGB{1, 2, 3}));
  // An index outside the palette reads as a default TRGB instead of failing.
  EXPECT_EQ(bitmap.GetPalette(-1), TRGB{});
  bitmap.SetPixel8(1, 1, 5);
  TIEBitmap target;
  // Hands pixels and palette to the target and leaves the source empty with no format, unlike the
  // copy constructor below, which leaves its source's image readable.
  bitmap.SwitchTo(target);
  EXPECT_EQ(bitmap.PixelFormat(), ienull);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(target.GetPixel8(1, 1), 5);
  EXPECT_EQ(target.GetPalette(5), (TRGB{1, 2, 3}));
  TIEBitmap copy(target);
  EXPECT_EQ(copy.GetPixel8(1, 1), 5);
  EXPECT_EQ(copy.GetPalette(5), (TRGB{1, 2, 3}));
}

TEST(ImagingBitmap, AllocateTakesTheCanvasLimitAndRefusesBeyondWithoutStorage)
{
  // Taken as a baseline, since the folder may already hold files of other images.
  const int before = StorageFiles();
  TIEBitmap edge;
  edge.SetMinFileSize(0);  // a 32 MiB file rather than memory
  ASSERT_TRUE(edge.Allocate(16384, 16384, ie1g));
  EXPECT_EQ(edge.Location(), ieFile);
  EXPECT_EQ(StorageFiles(), before + 1);
  edge.FreeImage();
  // The first size is one column too wide. The second has 4,900,000,000 pixels, more than 32 bits
  // can count, so a check made on a wrapped product would let it through.
  for (const auto& [w, h] : {std::pair{16385, 16384}, {70000, 70000}}) {
    for (const std::int64_t minFile : {std::int64_t{0}, INT64_MAX}) {
      TIEBitmap over;
      over.SetMinFileSize(minFile);
      EXPECT_FALSE(over.Allocate(w, h, ie1g)) << w;
      EXPECT_EQ(over.Memory(), nullptr);
      EXPECT_EQ(over.FragmentsCount(), 0);
      EXPECT_TRUE(over.StorageFileName().empty());
      EXPECT_EQ(StorageFiles(), before);
      EXPECT_EQ(over.Width(), 0);
    }
  }
}

}  // namespace
}  // namespace imaging
