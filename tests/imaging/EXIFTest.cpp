#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "support/MiniTiff.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieEXIF.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

class EXIF : public ::testing::Test {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

std::string FixturePath(const std::string& Name) { return std::string(QVX_FIXTURES) + "/image/jpeg/" + Name; }

struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  bool aborting = false;

  void Run(const std::string& Name)
  {
    const TBytes data = testing::LoadBytes(FixturePath(Name));
    ASSERT_FALSE(data.empty()) << Name;
    qvx::TMemoryStream stream{std::string(data.begin(), data.end())};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    JPEGReadRegistered(stream, bitmap, params, rec, false);
  }
};

// Largest channel difference between a buffer (blue, green, red) and the raw
// RGB rows of make_exif.py; -1 when the sizes differ.
int MostDifference(TIEBitmap& Bitmap, const std::string& RawName)
{
  const TBytes raw = testing::LoadBytes(FixturePath(RawName));
  if (raw.size() < 4) return -1;
  const int w = raw[0] | raw[1] << 8, h = raw[2] | raw[3] << 8;
  if (Bitmap.Width() != w || Bitmap.Height() != h || Bitmap.PixelFormat() != ie24RGB) return -1;
  int most = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        const int mine = Bitmap.ScanLine(y)[3 * x + 2 - k];
        const int theirs = raw[4 + static_cast<std::size_t>((y * w + x) * 3 + k)];
        most = std::max(most, std::abs(mine - theirs));
      }
  return most;
}

TEST_F(EXIF, BlockHeaderIsExifAndAZeroByte)
{
  struct TCase {
    std::string Data;
    bool Block;
  } cases[] = {{"Exi", false},
               {"Exif", true},
               {std::string("Exif\0\0MM", 8), true},
               {std::string("Exif\1\0", 6), false},
               {"Exig", false}};
  for (const TCase& c : cases)
    EXPECT_EQ(IsExifBlock(reinterpret_cast<const std::uint8_t*>(c.Data.data()), static_cast<int>(c.Data.size())), c.Block)
        << c.Data;
  // Refused headers leave the parameters alone; an accepted one with no TIFF
  // structure behind marks the data present and leaves the thumbnail empty.
  TIOParams p;
  const std::string refused("Exif\1\0II*\0", 10);
  EXPECT_FALSE(LoadEXIFFromBuffer(reinterpret_cast<const std::uint8_t*>(refused.data()), refused.size(), p, true));
  EXPECT_FALSE(p.EXIF_HasEXIFData);
  EXPECT_FALSE(p.EXIF_Bitmap);
  const std::string junk("Exif\0\0not a tiff", 16);
  EXPECT_TRUE(LoadEXIFFromBuffer(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size(), p, true));
  EXPECT_TRUE(p.EXIF_HasEXIFData);
  ASSERT_TRUE(p.EXIF_Bitmap);
  EXPECT_TRUE(p.EXIF_Bitmap->IsEmpty());
}

// exif-orient6.jpg: what exiftool wrote (make_exif.py) reads as exiftool reports it.
TEST_F(EXIF, JPEGFieldsResolutionAndThumbnailAsExiftoolWroteThem)
{
  TRead r;
  r.Run("exif-orient6.jpg");
  ASSERT_FALSE(r.aborting);
  const TIOParams& p = r.params;
  EXPECT_TRUE(p.EXIF_HasEXIFData);
  EXPECT_EQ(p.EXIF_Make, "Nestwick");
  EXPECT_EQ(p.EXIF_Model, "Model One");
  EXPECT_EQ(p.EXIF_DateTimeOriginal, "2024:01:02 03:04:05");
  EXPECT_EQ(p.EXIF_GPSLatitudeRef, "N");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees + p.EXIF_GPSLatitudeMinutes / 60 + p.EXIF_GPSLatitudeSeconds / 3600, 48.5);
  EXPECT_EQ(p.EXIF_GPSLongitudeRef, "E");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLongitudeDegrees + p.EXIF_GPSLongitudeMinutes / 60 + p.EXIF_GPSLongitudeSeconds / 3600,
                   11.25);
  EXPECT_EQ(p.EXIF_Orientation(), 6);
  EXPECT_EQ(p.TIFF_Orientation(), 6);
  // The JFIF density is 1 x 1: the EXIF resolution counts.
  EXPECT_EQ(p.DpiX(), 180);
  EXPECT_EQ(p.DpiY(), 180);
  // Without the switch the picture stays as stored.
  EXPECT_EQ(r.bitmap.Width(), 40);
  EXPECT_EQ(r.bitmap.Height(), 24);
  // The 16 x 12 thumbnail, turned upright like the picture.
  ASSERT_TRUE(p.EXIF_Bitmap);
  TIEBitmap thumb;
  thumb.Assign(*p.EXIF_Bitmap);
  EXPECT_LE(MostDifference(thumb, "exif-orient6-thumb.rgb"), 2);
  EXPECT_GE(MostDifference(thumb, "exif-orient6-thumb.rgb"), 0);
}

TEST_F(EXIF, AdjustedOrientationEqualsPillowsTransposeAndBecomesOne)
{
  TRead r;
  r.params.JPEG_EnableAdjustOrientation = true;
  r.Run("exif-orient6.jpg");
  ASSERT_FALSE(r.aborting);
  EXPECT_EQ(r.params.EXIF_Orientation(), 1);
  EXPECT_EQ(r.params.Width, 24);
  EXPECT_EQ(r.params.Height, 40);
  const int most = MostDifference(r.bitmap, "exif-orient6-upright.rgb");
  EXPECT_GE(most, 0);
  EXPECT_LE(most, 2);
}

TEST_F(EXIF, ThumbnailShortcutDeliversTheThumbnail)
{
  TRead r;
  r.params.SetJPEG_GetExifThumbnail(true);
  r.Run("exif-orient6.jpg");
  ASSERT_FALSE(r.aborting);
  EXPECT_EQ(r.params.Width, 12);
  EXPECT_EQ(r.params.Height, 16);
  EXPECT_LE(MostDifference(r.bitmap, "exif-orient6-thumb.rgb"), 2);
  EXPECT_GE(MostDifference(r.bitmap, "exif-orient6-thumb.rgb"), 0);
}

TEST_F(EXIF, CentimetreResolutionAndATooWideThumbnail)
{
  TRead r;
  r.params.SetJPEG_GetExifThumbnail(true);  // no thumbnail: the picture itself
  r.Run("exif-cm-bigthumb.jpg");
  ASSERT_FALSE(r.aborting);
  EXPECT_EQ(r.params.EXIF_Make, "Nestwick");
  EXPECT_EQ(r.params.DpiX(), 72);
  EXPECT_EQ(r.params.DpiY(), 72);
  ASSERT_TRUE(r.params.EXIF_Bitmap);
  EXPECT_TRUE(r.params.EXIF_Bitmap->IsEmpty());
  EXPECT_EQ(r.bitmap.Width(), 24);
}

// Little-endian TIFF structures built entry by entry, for what no tool writes.
struct TBlock {
  TBytes b{'I', 'I', 42, 0, 8, 0, 0, 0};
  void U16(std::uint32_t v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }
  void U32(std::uint32_t v)
  {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Entry(int Tag, int Type, std::uint32_t Count, std::uint32_t Value)
  {
    U16(static_cast<std::uint32_t>(Tag));
    U16(static_cast<std::uint32_t>(Type));
    U32(Count);
    U32(Value);
  }
};

// One directory at 8 of the given entries and the given next-directory offset,
// then "Nestwick" at the end, where a Make entry of count 9 may point.
TBytes Directory(const std::vector<std::array<std::uint32_t, 4>>& Entries, std::uint32_t Next)
{
  TBlock t;
  t.U16(static_cast<std::uint32_t>(Entries.size()));
  for (const auto& e : Entries) t.Entry(static_cast<int>(e[0]), static_cast<int>(e[1]), e[2], e[3]);
  t.U32(Next);
  const std::string make("Nestwick");
  t.b.insert(t.b.end(), make.begin(), make.end() + 1);
  return t.b;
}

TEST_F(EXIF, HostileDirectoriesEndQuietly)
{
  // Offset of the "Nestwick" text in a block of N entries.
  const auto text = [](std::uint32_t N) { return 8 + 2 + 12 * N + 4; };
  struct TCase {
    const char* Name;
    TBytes Tiff;
    bool MakeRead;
  } cases[] = {
      {"directory loops onto itself", Directory({{271, 2, 9, text(1)}}, 8), true},
      {"EXIF directory is IFD0", Directory({{271, 2, 9, text(2)}, {34665, 4, 1, 8}}, 0), true},
      {"EXIF directory past the block", Directory({{271, 2, 9, text(2)}, {34665, 4, 1, 0x7FFFFFF0}}, 0), true},
      {"count 2^32 - 1", Directory({{271, 2, 0xFFFFFFFF, text(2)}, {282, 5, 0xFFFFFFFF, 8}}, 0), false},
      {"value past the block", Directory({{271, 2, 9, 0xFFFFFFF0}}, 0), false},
      {"thumbnail past the block", Directory({{271, 2, 9, text(1)}}, text(1) + 9), true},
      {"thumbnail of 2^32 - 1 pixels", Directory({{271, 2, 9, text(1)}}, 0), true},
  };
  // The two thumbnail cases: a second directory after the text with an
  // old-style JPEG thumbnail whose data lie past the block, or whose size is hostile.
  {
    TBlock ifd1;
    ifd1.b.clear();
    ifd1.U16(5);
    ifd1.Entry(256, 4, 1, 16), ifd1.Entry(257, 4, 1, 16), ifd1.Entry(259, 3, 1, 6), ifd1.Entry(513, 4, 1, 0x7FFFFFF0), ifd1.Entry(514, 4, 1, 0xFFFFFFFF);
    ifd1.U32(0);
    cases[5].Tiff.insert(cases[5].Tiff.end(), ifd1.b.begin(), ifd1.b.end());
    TBlock huge;
    huge.b.clear();
    huge.U16(3);
    huge.Entry(256, 4, 1, 0xFFFFFFFF), huge.Entry(257, 4, 1, 0xFFFFFFFF), huge.Entry(259, 3, 1, 6);
    huge.U32(8);  // and back to IFD0
    const std::uint32_t at = static_cast<std::uint32_t>(cases[6].Tiff.size());
    cases[6].Tiff.insert(cases[6].Tiff.end(), huge.b.begin(), huge.b.end());
    cases[6].Tiff[8 + 2 + 12] = static_cast<std::uint8_t>(at);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes block{'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), c.Tiff.begin(), c.Tiff.end());
    TIOParams p;
    EXPECT_TRUE(LoadEXIFFromBuffer(block.data(), block.size(), p, true));
    EXPECT_TRUE(p.EXIF_HasEXIFData);
    EXPECT_EQ(p.EXIF_Make, c.MakeRead ? "Nestwick" : "");
    ASSERT_TRUE(p.EXIF_Bitmap);
    EXPECT_TRUE(p.EXIF_Bitmap->IsEmpty());
  }
}

}  // namespace
}  // namespace imaging
