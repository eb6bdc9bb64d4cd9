/*
 * Runs JPEGReadRegistered on whole files in memory and checks the bitmap, the parameters it fills
 * in, and the abort flag. TRead holds these three together, so a test sets parameters first, calls
 * Run, and then inspects the same object. Fixture pictures are compared with the rows DecodeJPEG
 * gives for the same bytes, while generated pictures serve for scaling, resolution, markers and
 * damaged data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "support/MiniTiff.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Parameters set before Run steer the read, and they persist when the same object is run again.
struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  bool aborting = false;

  void Run(const TBytes& Data, bool Preview = false)
  {
    qvx::TMemoryStream stream{std::string(Data.begin(), Data.end())};
    TProgressRec rec;
    // The record is tied to the member flag, so the outcome can still be checked once Run has
    // returned.
    InitProgressRec(aborting, true, rec);
    JPEGReadRegistered(stream, bitmap, params, rec, Preview);
  }
};

class JPEGRead : public ::testing::Test {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

TBytes Fixture(const std::string& Name) { return testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/jpeg/" + Name); }

TBytes Gray(int W, int H, const TJPEGWriteOptions& Options = {})
{
  std::vector<std::uint8_t> row(static_cast<std::size_t>(W));
  // A horizontal ramp that is the same in every row and wraps past 255: x = 86 gives 258, stored
  // as 2.
  for (int x = 0; x < W; ++x) row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 3);
  TBytes out;
  EXPECT_TRUE(EncodeJPEG(W, H, TJPEGInput::Gray8, [&](int) { return row.data(); }, Options, out));
  return out;
}

TEST_F(JPEGRead, FixturesEqualTheEnginesDecodingWithTheirParameters)
{
  struct TCase {
    const char* Name;
    TIOJPEGColorSpace Space;
    int Samples;
  } cases[] = {{"rgb.jpg", ioJPEG_YCbCr, 3}, {"grey.jpg", ioJPEG_GRAYLEV, 1}, {"cmyk.jpg", ioJPEG_CMYK, 4}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes data = Fixture(c.Name);
    TRead r;
    r.Run(data);
    ASSERT_FALSE(r.aborting);
    EXPECT_EQ(r.params.JPEG_ColorSpace, c.Space);
    EXPECT_EQ(r.params.SamplesPerPixel, c.Samples);
    EXPECT_EQ(r.params.BitsPerSample, 8);
    EXPECT_EQ(r.params.ImageCount(), 1);
    ASSERT_EQ(r.bitmap.PixelFormat(), ie24RGB);
    if (c.Samples == 4) continue;  // CMYK goes through the colour profiles
    // The glue's own rows (the engine's decoding) are the reference.
    std::vector<TBytes> rows;
    TJPEGReadResult result;
    ASSERT_TRUE(DecodeJPEG(
        data, {},
        [&](const TJPEGHeader& h) {
          rows.assign(static_cast<std::size_t>(h.OutputHeight), TBytes(static_cast<std::size_t>(h.OutputWidth * c.Samples)));
          return true;
        },
        [&](int y) { return rows[y].data(); }, result));
    ASSERT_EQ(static_cast<int>(rows.size()), r.bitmap.Height());
    int most = 0;
    for (int y = 0; y < r.bitmap.Height(); ++y)
      for (int x = 0; x < r.bitmap.Width(); ++x)
        for (int k = 0; k < 3; ++k) {
          const int mine = r.bitmap.ScanLine(y)[3 * x + k];
          // Gray has one sample a pixel while the bitmap has three, so pixel 5 compares bitmap
          // bytes 15, 16 and 17 with the single sample rows[y][5].
          const int theirs = rows[y][c.Samples == 1 ? x : 3 * x + k];
          most = std::max(most, std::abs(mine - theirs));
        }
    EXPECT_EQ(most, 0);
  }
  TRead native;
  // With native formats asked for, CMYK and gray stay as they are instead of becoming 24-bit RGB.
  // The option remains set for the second Run.
  native.params.NativePixelFormat = true;
  native.Run(Fixture("cmyk.jpg"));
  EXPECT_EQ(native.bitmap.PixelFormat(), ieCMYK);
  native.Run(Fixture("grey.jpg"));
  EXPECT_EQ(native.bitmap.PixelFormat(), ie8g);
}

TEST_F(JPEGRead, AutomaticScaleTakesTheSmallestLargeEnough)
{
  // The largest divisor that still covers the request is taken. For 600 x 400, 8 would give only
  // 500 wide, so 4 is used with 1000 x 750. For 2001 x 10, even 2 falls one pixel short at 2000. A
  // request of 0 x 0 means no scaling.
  struct TCase {
    int W, H, Denominator;
  } cases[] = {{300, 300, 8}, {600, 400, 4}, {0, 0, 1}, {4000, 3000, 1}, {2001, 10, 1}};
  for (const TCase& c : cases) EXPECT_EQ(JPEGScaleDenominator(ioJPEG_AUTOCALC, 4000, 3000, c.W, c.H), c.Denominator);
  EXPECT_EQ(JPEGScaleDenominator(ioJPEG_QUARTER, 40, 30, 0, 0), 4);
  TRead r;
  r.params.JPEG_Scale = ioJPEG_AUTOCALC;
  r.params.Width = 30;
  r.params.Height = 30;
  r.Run(Gray(400, 300));
  ASSERT_FALSE(r.aborting);
  EXPECT_EQ(r.params.JPEG_Scale_Used, 8);
  // 400 / 8 is 50, and 300 / 8 = 37.5 is rounded up to 38.
  EXPECT_EQ(r.bitmap.Width(), 50);
  EXPECT_EQ(r.bitmap.Height(), 38);
  EXPECT_EQ(r.params.OriginalWidth, 400);
}

TEST_F(JPEGRead, ResolutionAndMarkers)
{
  TJPEGWriteOptions options;
  options.DensityUnit = 2;
  options.XDensity = options.YDensity = 118;
  options.Markers = {{0xE0, {'J', 'F', 'X', 'X', 0}}, {0xFE, {'c'}}};
  TRead r;
  // A preview fills in the parameters but leaves the bitmap empty.
  r.Run(Gray(8, 8, options), true);
  ASSERT_FALSE(r.aborting);
  // Unit 2 is dots per centimetre: 118 * 2.54 = 299.72, with the fraction dropped.
  EXPECT_EQ(r.params.DpiX(), 299);
  EXPECT_EQ(r.params.DpiY(), 299);
  EXPECT_EQ(r.params.Width, 8);
  // The JFIF header is left out; the second APP0 and the comment stay.
  const TIEMarkerList& markers = r.params.JPEG_MarkerList();
  ASSERT_EQ(markers.Count(), 2);
  EXPECT_EQ(markers.MarkerType(0), 0xE0);
  EXPECT_EQ(markers.MarkerType(1), 0xFE);
  EXPECT_TRUE(r.bitmap.IsEmpty());
  // An aspect ratio alone (unit 0, 1:1) keeps the default resolution.
  TRead aspect;
  const int before = aspect.params.DpiX();
  aspect.Run(Gray(8, 8), true);
  EXPECT_EQ(aspect.params.DpiX(), before);
}

TEST_F(JPEGRead, CutDataKeepTheirRowsWithAWarningAndHostileDataAbort)
{
  TJPEGWriteOptions options;
  options.Quality = 100;
  std::vector<std::uint8_t> row(256);
  // Neighbouring samples jump, so the picture compresses poorly and half of the file still ends
  // inside the scan data.
  for (int x = 0; x < 256; ++x) row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 37 % 251);
  TBytes jpeg;
  ASSERT_TRUE(EncodeJPEG(256, 256, TJPEGInput::Gray8, [&](int) { return row.data(); }, options, jpeg));
  jpeg.resize(jpeg.size() / 2);
  TRead cut;
  cut.Run(jpeg);
  EXPECT_FALSE(cut.aborting);
  EXPECT_GE(cut.params.JPEG_WarningTot, 1);
  // The bitmap keeps its full height although the data for the lower rows are missing.
  EXPECT_EQ(cut.bitmap.Height(), 256);
  // The first has no JPEG signature; the second has a frame header whose length of 4 is too short
  // for its fixed fields.
  for (const TBytes& bad : {TBytes(300, 0x11), TBytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 4}}) {
    TRead r;
    r.Run(bad);
    EXPECT_TRUE(r.aborting);
  }
}

}  // namespace
}  // namespace imaging
