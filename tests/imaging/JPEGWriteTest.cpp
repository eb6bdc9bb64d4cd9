#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

class JPEGWrite : public ::testing::Test {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

// A 16 x 16 ie24RGB picture of one colour (given red, green, blue).
void Solid(TIEBitmap& Bitmap, std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
  ASSERT_TRUE(Bitmap.Allocate(16, 16, ie24RGB));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = Bitmap.ScanLine(y) + 3 * x;
      p[0] = B, p[1] = G, p[2] = R;
    }
}

struct TWrite {
  TIOParams params;
  bool aborting = false;
  TBytes out;

  void Run(TIEBitmap& Bitmap)
  {
    qvx::TMemoryStream stream;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    FindFileFormatByType(ioJPEG)->WriteFunction(stream, Bitmap, params, rec);
    out.assign(stream.Data().begin(), stream.Data().end());
  }
};

// The first pixel as the glue decodes it, red first.
std::vector<int> FirstPixel(const TBytes& Jpeg)
{
  TJPEGReadOptions options;
  options.RGBOrder = true;
  std::vector<TBytes> rows;
  TJPEGReadResult result;
  const bool ok = DecodeJPEG(
      Jpeg, options,
      [&](const TJPEGHeader& h) {
        rows.assign(static_cast<std::size_t>(h.OutputHeight),
                    TBytes(static_cast<std::size_t>(h.OutputWidth * JPEGOutputBytes(h.Space))));
        return true;
      },
      [&](int y) { return rows[static_cast<std::size_t>(y)].data(); }, result);
  if (!ok || rows.empty()) return {};
  const TBytes& r = rows[0];
  return r.size() == 16 ? std::vector<int>{r[0], r[0], r[0]} : std::vector<int>{r[0], r[1], r[2]};
}

TJPEGHeader Header(const TBytes& Jpeg)
{
  TJPEGReadOptions options;
  options.SaveMarkers = true;
  TJPEGHeader h;
  EXPECT_TRUE(ReadJPEGHeader(Jpeg, options, h));
  return h;
}

TEST_F(JPEGWrite, EmptyBufferAbortsAndWritesNothing)
{
  TIEBitmap empty;
  TWrite w;
  w.Run(empty);
  EXPECT_TRUE(w.aborting);
  EXPECT_TRUE(w.out.empty());
}

TEST_F(JPEGWrite, StoredColourSpacesKeepRedAndBlueApart)
{
  struct TCase {
    TIOJPEGColorSpace Asked;
    TJPEGSpace Stored;
    bool Gray;
  } cases[] = {{ioJPEG_RGB, TJPEGSpace::RGB, false}, {ioJPEG_YCbCr, TJPEGSpace::YCbCr, false},
               {ioJPEG_GRAYLEV, TJPEGSpace::Gray, true}, {ioJPEG_CMYK, TJPEGSpace::YCbCr, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Asked));
    TIEBitmap red;
    Solid(red, 250, 10, 20);
    TWrite w;
    w.params.JPEG_ColorSpace = c.Asked;
    w.params.JPEG_Quality = 95;
    w.Run(red);
    ASSERT_FALSE(w.aborting);
    EXPECT_EQ(Header(w.out).Space, c.Stored);
    const std::vector<int> px = FirstPixel(w.out);
    ASSERT_EQ(px.size(), 3u);
    if (c.Gray) {
      EXPECT_NEAR(px[0], (250 * 299 + 10 * 587 + 20 * 114) / 1000, 3);
    } else {
      EXPECT_NEAR(px[0], 250, 4);
      EXPECT_NEAR(px[1], 10, 4);
      EXPECT_NEAR(px[2], 20, 4);
    }
  }
}

TEST_F(JPEGWrite, AlphaIsBlendedOnWhite)
{
  TIEBitmap red;
  Solid(red, 255, 0, 0);
  red.AlphaChannel().Fill(0.0);
  TWrite w;
  w.params.JPEG_Quality = 95;
  w.Run(red);
  ASSERT_FALSE(w.aborting);
  const std::vector<int> px = FirstPixel(w.out);
  ASSERT_EQ(px.size(), 3u);
  for (int v : px) EXPECT_GE(v, 250);
  EXPECT_TRUE(red.HasAlphaChannel());  // the caller's buffer is left alone
}

TEST_F(JPEGWrite, SamplingDensityAndQuality)
{
  struct TCase {
    TIOJPEGCromaSubsampling Sampling;
    std::uint8_t Factors;
  } cases[] = {{ioJPEG_HIGH, 0x22}, {ioJPEG_MEDIUM, 0x21}, {ioJPEG_NONE, 0x11}};
  for (const TCase& c : cases) {
    TIEBitmap pic;
    Solid(pic, 1, 2, 3);
    TWrite w;
    w.params.JPEG_CromaSubsampling = c.Sampling;
    w.params.SetDpiX(150);
    w.params.SetDpiY(300);
    w.Run(pic);
    ASSERT_FALSE(w.aborting);
    const std::uint8_t sofMarker[] = {0xFF, 0xC0};
    const auto sof = std::search(w.out.begin(), w.out.end(), std::begin(sofMarker), std::end(sofMarker));
    ASSERT_LT(sof + 11, w.out.end());
    EXPECT_EQ(sof[11], c.Factors);  // component 1's sampling factors
    const TJPEGHeader h = Header(w.out);
    EXPECT_EQ(h.DensityUnit, 1);
    EXPECT_EQ(h.XDensity, 150);
    EXPECT_EQ(h.YDensity, 300);
  }
  std::vector<std::size_t> sizes;
  for (int quality : {10, 95}) {
    TIEBitmap pic;
    ASSERT_TRUE(pic.Allocate(64, 64, ie24RGB));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 192; ++x) pic.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 37 + y * 101);
    TWrite w;
    w.params.JPEG_Quality = quality;
    w.Run(pic);
    sizes.push_back(w.out.size());
  }
  EXPECT_LT(sizes[0] * 2, sizes[1]);
}

// The reader gives back the quality libjpeg's scaled tables were made at,
// low ones capped at 255 included; no quality (0) writes the default.
TEST_F(JPEGWrite, TheQualityReadsBackFromTheTables)
{
  TIEBitmap pic;
  Solid(pic, 200, 100, 50);
  for (const int quality : {1, 12, 37, 80, 100, 0}) {
    SCOPED_TRACE(quality);
    TWrite w;
    w.params.JPEG_Quality = quality;
    w.Run(pic);
    ASSERT_FALSE(w.aborting);
    EXPECT_EQ(Header(w.out).Quality, quality == 0 ? kDefaultJPEGQuality : quality);
    qvx::TMemoryStream stream(std::string(w.out.begin(), w.out.end()));
    TIEBitmap read;
    TIOParams back;
    bool aborting = false;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    JPEGReadRegistered(stream, read, back, rec, true);
    EXPECT_EQ(back.JPEG_Quality, quality == 0 ? kDefaultJPEGQuality : quality);
  }
  // A table libjpeg's scaling cannot make tells no quality.
  TBytes own = [&] {
    TWrite w;
    w.Run(pic);
    return w.out;
  }();
  const std::uint8_t dqt[] = {0xFF, 0xDB};
  const auto at = std::search(own.begin(), own.end(), std::begin(dqt), std::end(dqt));
  ASSERT_LT(at + 6, own.end());
  at[6] = 3;  // the first step of the luminance table
  EXPECT_EQ(Header(own).Quality, 0);
}

TEST_F(JPEGWrite, MarkersAreWrittenOnceSortedWithoutAPP14)
{
  TIEBitmap pic;
  Solid(pic, 9, 9, 9);
  TWrite w;
  TIEMarkerList& list = w.params.JPEG_MarkerList();
  const std::uint8_t comment[] = {'c'}, adobe[] = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};
  const std::uint8_t app3[] = {'x', 'y'};
  list.AddMarker(0xFE, comment, 1);
  list.AddMarker(0xEE, adobe, sizeof adobe);
  list.AddMarker(0xE3, app3, 2);
  w.Run(pic);
  ASSERT_FALSE(w.aborting);
  const TJPEGHeader h = Header(w.out);
  std::vector<int> codes;
  for (const TJPEGMarker& m : h.Markers) codes.push_back(m.Code);
  EXPECT_EQ(codes, (std::vector<int>{0xE0, 0xE3, 0xFE}));  // the JFIF header first
  EXPECT_FALSE(h.AdobeMarker);
}

// A profile that still describes the pixels travels in APP2 chunks in place
// of the old ones, and reads back byte for byte.
TEST_F(JPEGWrite, InputProfileRoundTrips)
{
  TIEBitmap pic;
  Solid(pic, 200, 100, 50);
  TWrite w;
  w.params.InputICCProfile().Assign_AdobeRGB1998();
  ASSERT_TRUE(w.params.InputICCProfile().IsValid());
  const std::uint8_t stale[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 7};
  w.params.JPEG_MarkerList().AddMarker(0xE2, stale, sizeof stale);
  w.Run(pic);
  ASSERT_FALSE(w.aborting);
  TIOParams back;
  TIEBitmap read;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  qvx::TMemoryStream stream{std::string(w.out.begin(), w.out.end())};
  JPEGReadRegistered(stream, read, back, rec, true);
  ASSERT_FALSE(aborting);
  ASSERT_TRUE(back.HasInputICCProfile());
  EXPECT_EQ(back.InputICCProfile().Raw(), w.params.InputICCProfile().Raw());
}

}  // namespace
}  // namespace imaging
