/*
 * Exercises EncodeJPEG, DecodeJPEG and ReadJPEGHeader directly on buffers in memory. Most tests
 * encode a generated pattern, sometimes damage or extend the bytes, then decode them and look at
 * the outcome. The Decode helper records separately whether the call succeeded and whether its
 * start callback ran, so that a refusal ahead of any output can be told from a decoding that ended
 * early.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/ieJPEGLib.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Default options with one member set.
template <class TOptions, class TValue>
TOptions With(TValue TOptions::*Member, TValue Value)
{
  // Lets a test change one option inside an expression. TValue is deduced from both arguments, so
  // the value must have exactly the member's type.
  TOptions options;
  options.*Member = Value;
  return options;
}

// Smooth colour rows, bytes a pixel as asked: JPEG keeps them within a few levels.
std::vector<TBytes> Pattern(int w, int h, int bytes)
{
  // In the 24 x 16 round trip the largest value is 40 + 23 * 2 + 15 * 4 = 146, so nothing wraps
  // there and the rows stay smooth. The 256 x 256 picture does wrap.
  std::vector<TBytes> rows(static_cast<std::size_t>(h), TBytes(static_cast<std::size_t>(w * bytes)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bytes; ++c) rows[y][x * bytes + c] = static_cast<std::uint8_t>(40 + x * 2 + y * (c + 1));
  return rows;
}

TBytes Encode(const std::vector<TBytes>& rows, int w, TJPEGInput input, const TJPEGWriteOptions& options = {})
{
  TBytes out;
  EXPECT_TRUE(EncodeJPEG(w, static_cast<int>(rows.size()), input, [&](int y) { return rows[y].data(); }, options, out));
  return out;
}

// Rows is sized to the full output height as soon as decoding starts; Result.Rows tells how many
// of them were really delivered.
struct TDecoded {
  bool Ok = false;
  bool Started = false;
  TJPEGReadResult Result;
  std::vector<TBytes> Rows;
};

TDecoded Decode(const TBytes& data, const TJPEGReadOptions& options = {})
{
  TDecoded d;
  const auto start = [&](const TJPEGHeader& h) {
    d.Started = true;
    const int bytes = JPEGOutputBytes(h.Space);
    d.Rows.assign(static_cast<std::size_t>(h.OutputHeight), TBytes(static_cast<std::size_t>(h.OutputWidth * bytes)));
    return true;
  };
  d.Ok = DecodeJPEG(data, options, start, [&](int y) { return d.Rows[y].data(); }, d.Result);
  return d;
}

int MaxDifference(const std::vector<TBytes>& a, const std::vector<TBytes>& b)
{
  // The sizes are taken from a, so b must be at least as large. Samples promote to int before the
  // subtraction, which lets the difference go negative ahead of abs.
  int most = 0;
  for (std::size_t y = 0; y < a.size(); ++y)
    for (std::size_t i = 0; i < a[y].size(); ++i) most = std::max(most, std::abs(a[y][i] - b[y][i]));
  return most;
}

TEST(JPEGLib, EachInputFormRoundTripsInItsColourSpace)
{
  // Unknown leaves the choice of stored colour space to the encoder; Read is the space the decoded
  // header must then report.
  struct TCase {
    TJPEGInput Input;
    int Bytes;
    TJPEGSpace Stored, Read;
  } cases[] = {
      {TJPEGInput::Gray8, 1, TJPEGSpace::Unknown, TJPEGSpace::Gray},
      {TJPEGInput::BGR24, 3, TJPEGSpace::Unknown, TJPEGSpace::YCbCr},
      // Stored as RGB: libjpeg-turbo hands the samples back blue first, red and blue not exchanged.
      {TJPEGInput::BGR24, 3, TJPEGSpace::RGB, TJPEGSpace::RGB},
      {TJPEGInput::CMYK32, 4, TJPEGSpace::Unknown, TJPEGSpace::CMYK},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    const auto rows = Pattern(24, 16, c.Bytes);
    TJPEGWriteOptions options;
    // Full quality and no chroma subsampling keep the loss small enough for the limit of 3 levels
    // below.
    options.Quality = 100;
    options.Sampling = TJPEGSampling::None;
    options.Stored = c.Stored;
    const TDecoded d = Decode(Encode(rows, 24, c.Input, options));
    ASSERT_TRUE(d.Ok);
    EXPECT_TRUE(d.Result.Complete);
    EXPECT_EQ(d.Result.Header.Space, c.Read);
    EXPECT_EQ(d.Result.Rows, 16);
    EXPECT_LE(MaxDifference(rows, d.Rows), 3);
  }
}

TEST(JPEGLib, ScaleDenominatorShrinksTheOutput)
{
  const TBytes jpeg = Encode(Pattern(64, 48, 3), 64, TJPEGInput::BGR24);
  // The denominator divides both sides, so 8 turns 64 x 48 into 8 x 6. A denominator of 3 gives
  // the same size as 2. Header.Width stays at the stored 64 throughout.
  for (const auto& [denominator, w, h] : {std::tuple{1, 64, 48}, {2, 32, 24}, {4, 16, 12}, {8, 8, 6}, {3, 32, 24}}) {
    TJPEGHeader header;
    ASSERT_TRUE(ReadJPEGHeader(jpeg, With(&TJPEGReadOptions::ScaleDenominator, denominator), header));
    EXPECT_EQ(header.Width, 64);
    EXPECT_EQ(header.OutputWidth, w);
    EXPECT_EQ(header.OutputHeight, h);
  }
}

TEST(JPEGLib, MarkersAndDensityTravelBothWays)
{
  TJPEGWriteOptions options;
  options.DensityUnit = 2;
  options.XDensity = 118;
  options.YDensity = 59;
  options.Markers = {{0xFE, {'h', 'i'}}, {0xE1, {'E', 'x', 'i', 'f', 0, 0}}, {0xE0, {'A'}}};
  const TBytes jpeg = Encode(Pattern(8, 8, 1), 8, TJPEGInput::Gray8, options);
  TJPEGHeader header;
  ASSERT_TRUE(ReadJPEGHeader(jpeg, With(&TJPEGReadOptions::SaveMarkers, true), header));
  EXPECT_TRUE(header.JFIF);
  EXPECT_EQ(header.DensityUnit, 2);
  EXPECT_EQ(header.XDensity, 118);
  EXPECT_EQ(header.YDensity, 59);
  ASSERT_EQ(header.Markers.size(), 4u);  // the JFIF header first, then ours in order
  EXPECT_EQ(header.Markers[0].Code, 0xE0);
  EXPECT_EQ(header.Markers[1].Code, 0xFE);
  EXPECT_EQ(header.Markers[1].Data, (TBytes{'h', 'i'}));
  EXPECT_EQ(header.Markers[2].Code, 0xE1);
  EXPECT_EQ(header.Markers[3].Data, (TBytes{'A'}));
  // Saving markers is opt-in: the same bytes read with default options give an empty list.
  TJPEGHeader unsaved;
  ASSERT_TRUE(ReadJPEGHeader(jpeg, {}, unsaved));
  EXPECT_TRUE(unsaved.Markers.empty());
}

TEST(JPEGLib, CutDataKeepsTheRowsBeforeTheCutWithAWarning)
{
  TBytes jpeg = Encode(Pattern(256, 256, 3), 256, TJPEGInput::BGR24, With(&TJPEGWriteOptions::Quality, 100));
  // Half the bytes end inside the compressed data. That still counts as a success; the loss shows
  // only in Complete, Rows and Warnings.
  jpeg.resize(jpeg.size() / 2);
  const TDecoded d = Decode(jpeg);
  ASSERT_TRUE(d.Ok);
  EXPECT_FALSE(d.Result.Complete);
  EXPECT_GT(d.Result.Rows, 0);
  EXPECT_LT(d.Result.Rows, 256);
  EXPECT_GE(d.Result.Warnings, 1);
}

TEST(JPEGLib, MaxRowsStopsEarlyWithoutFailure)
{
  // Stopping at 10 of 40 rows was asked for, so the result is reported as complete, unlike cut
  // data.
  const TDecoded d = Decode(Encode(Pattern(16, 40, 1), 16, TJPEGInput::Gray8), With(&TJPEGReadOptions::MaxRows, 10));
  ASSERT_TRUE(d.Ok);
  EXPECT_EQ(d.Result.Rows, 10);
  EXPECT_TRUE(d.Result.Complete);
}

TEST(JPEGLib, HostileHeadersAreRefusedBeforeStart)
{
  TBytes huge = Encode(Pattern(8, 8, 1), 8, TJPEGInput::Gray8);
  // SOF0: FF C0, length, precision, height, width.
  for (std::size_t i = 0; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      // Only the high bytes of height and width change. The low bytes keep their 0x08, so both
      // sides become 0xFF08.
      huge[i + 5] = huge[i + 7] = 0xFF;  // 65,288 × 65,288
      break;
    }
  // Besides the huge frame: no data at all, data ending right after the first marker prefix, and
  // bytes without a JPEG signature.
  const TBytes cases[] = {huge, {}, {0xFF, 0xD8, 0xFF}, TBytes(100, 0x55)};
  for (const TBytes& data : cases) {
    const TDecoded d = Decode(data);
    EXPECT_FALSE(d.Ok);
    EXPECT_FALSE(d.Started);
  }
}

// The progressive data with its first scan repeated Times more times.
TBytes RepeatFirstScan(const TBytes& jpeg, int Times)
{
  // The data must contain a start-of-scan marker, FF DA, since the search has no other stop.
  std::size_t sos = 0;
  while (!(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  // The segment length counts its own two bytes but not the marker, hence the 2. With three
  // components the length is 12, so the compressed data begins at sos + 14. The loop below then
  // passes over stuffed FF 00 pairs and restart markers D0 to D7, which belong to the scan.
  std::size_t end = sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
  while (!(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7))) ++end;
  TBytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  // Each copy spans the scan header and its data; the tables ahead of the first scan are not
  // repeated.
  for (int i = 0; i < Times; ++i) out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(sos), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
  return out;
}

TEST(JPEGLib, ProgressiveScansAreCapped)
{
  const TBytes jpeg = Encode(Pattern(16, 16, 3), 16, TJPEGInput::BGR24, With(&TJPEGWriteOptions::Progressive, true));
  // The margin of 20 leaves room for the scans the file already has. In the second call the
  // repeats alone exceed the cap, and no row may come out.
  const TDecoded within = Decode(RepeatFirstScan(jpeg, kMaxJPEGScans - 20));
  ASSERT_TRUE(within.Ok);
  EXPECT_TRUE(within.Result.Header.Progressive);
  EXPECT_TRUE(within.Result.Complete);
  const TDecoded beyond = Decode(RepeatFirstScan(jpeg, kMaxJPEGScans + 5));
  EXPECT_FALSE(beyond.Result.Complete);
  EXPECT_EQ(beyond.Result.Rows, 0);
}

TEST(JPEGLib, EncoderRefusesEmptySides)
{
  // The buffer starts with one byte so that the test can see a refused call leave it untouched.
  TBytes out{1};
  const std::uint8_t row[4] = {};
  EXPECT_FALSE(EncodeJPEG(0, 0, TJPEGInput::Gray8, [&](int) { return row; }, {}, out));
  EXPECT_EQ(out, TBytes{1});
}

}  // namespace
}  // namespace imaging
