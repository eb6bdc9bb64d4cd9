/*
 * Tests the functions that walk JPEG segments in a stream without decoding the picture: measuring
 * the length of an embedded file, and moving ICC profiles in and out of APP2 markers. A profile is
 * split into numbered chunks in the marker list; these are put into a real JPEG, shuffled or
 * misplaced, and read back. The measuring and the profile reading must both leave the stream
 * position as they found it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieJPEGScan.h"
#include "imaging/ieMarkers.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

// A noisy gray JPEG (stuffed FF 00 bytes in its scan) with the markers given.
TBytes Jpeg(const std::vector<TJPEGMarker>& Markers = {})
{
  std::vector<TBytes> rows(32, TBytes(32));
  // Noise at full quality makes FF bytes in the compressed data likely; the first test asserts
  // that a stuffed one is present.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) rows[y][x] = static_cast<std::uint8_t>((x * 7919 + y * 104729) % 251);
  TJPEGWriteOptions options;
  options.Quality = 100;
  options.Markers = Markers;
  TBytes out;
  EXPECT_TRUE(EncodeJPEG(32, 32, TJPEGInput::Gray8, [&](int y) { return rows[y].data(); }, options, out));
  return out;
}

std::string Text(const TBytes& b) { return std::string(b.begin(), b.end()); }

TBytes Profile(std::size_t Size)
{
  TBytes p(Size);
  // i * 31 alone repeats every 256 bytes, and a chunk of 32,000 bytes is exactly 125 such periods,
  // so the first two chunks would be identical. The added i / 256 makes them differ, and a wrong
  // order shows.
  for (std::size_t i = 0; i < Size; ++i) p[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
  return p;
}

TEST(JPEGScan, StreamLengthEndsAfterTheEOI)
{
  const TBytes jpeg = Jpeg();
  const std::uint8_t stuffed[] = {0xFF, 0x00};
  ASSERT_NE(std::search(jpeg.begin(), jpeg.end(), std::begin(stuffed), std::end(stuffed)), jpeg.end());
  qvx::TMemoryStream stream{"junk!" + Text(jpeg) + "trailer"};
  // Measuring starts at the current position, here just past the five bytes of "junk!", and must
  // stop before the trailer.
  stream.SetPosition(5);
  EXPECT_EQ(JpegStreamLength(stream), static_cast<std::int64_t>(jpeg.size()));
  EXPECT_EQ(stream.Position(), 5);
  // Without the two bytes of the end marker, the length runs to the end of the stream.
  TBytes cut(jpeg.begin(), jpeg.end() - 2);
  qvx::TMemoryStream noEnd{Text(cut)};
  EXPECT_EQ(JpegStreamLength(noEnd), static_cast<std::int64_t>(cut.size()));
}

TEST(JPEGScan, ProfilesBecomeNumberedChunksAndComeBackInOrder)
{
  TIOParams params;
  const TBytes profile = Profile(70000);
  params.InputICCProfile().LoadFromBuffer(profile.data(), profile.size());
  // An APP2 marker already in the list is dropped, while the comment stays: 1 + 3 chunks make the
  // 4 markers expected below.
  params.JPEG_MarkerList().AddMarker(0xE2, "old", 3);
  params.JPEG_MarkerList().AddMarker(0xFE, "comment", 7);
  JpegAddICCMarkers(params);
  const TIEMarkerList& list = params.JPEG_MarkerList();
  ASSERT_EQ(list.Count(), 4);
  std::vector<TJPEGMarker> chunks;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.MarkerType(i) != 0xE2) continue;
    chunks.push_back({0xE2, TBytes(list.MarkerData(i), list.MarkerData(i) + list.MarkerLength(i))});
  }
  ASSERT_EQ(chunks.size(), 3u);
  // 70,000 bytes split into 32,000 + 32,000 + 6,000, each with a header of 14 bytes: the
  // zero-terminated "ICC_PROFILE", then at offset 12 the number counted from 1, and at 13 the
  // total.
  const std::size_t sizes[] = {32014, 32014, 6014};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(chunks[i].Data.size(), sizes[i]);
    EXPECT_EQ(std::string(chunks[i].Data.begin(), chunks[i].Data.begin() + 11), "ICC_PROFILE");
    EXPECT_EQ(chunks[i].Data[12], i + 1);
    EXPECT_EQ(chunks[i].Data[13], 3);
  }
  // Written out of order, read back joined in sequence order.
  const TBytes jpeg = Jpeg({chunks[2], chunks[0], chunks[1]});
  TIOParams read;
  qvx::TMemoryStream stream{Text(jpeg)};
  JpegReadICCProfile(stream, read);
  EXPECT_EQ(stream.Position(), 0);
  ASSERT_TRUE(read.HasInputICCProfile());
  EXPECT_EQ(read.InputICCProfile().Raw(), profile);
}

TEST(JPEGScan, ChunksAfterTheFrameHeaderAreNotRead)
{
  TIOParams params;
  const TBytes profile = Profile(100);
  params.InputICCProfile().LoadFromBuffer(profile.data(), profile.size());
  JpegAddICCMarkers(params);
  const TIEMarkerList& list = params.JPEG_MarkerList();
  ASSERT_EQ(list.Count(), 1);
  TBytes jpeg = Jpeg();
  // The APP2 segment placed right after the SOF0 segment.
  TBytes segment = {0xFF, 0xE2, static_cast<std::uint8_t>((list.MarkerLength(0) + 2) >> 8),
                    static_cast<std::uint8_t>(list.MarkerLength(0) + 2)};
  // The two length bytes above count themselves, so a profile of 100 bytes gives 100 + 14 + 2 =
  // 116.
  segment.insert(segment.end(), list.MarkerData(0), list.MarkerData(0) + list.MarkerLength(0));
  std::size_t sof = 2;
  while (!(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  // Start of the next segment: two marker bytes plus the length, which includes its own field. A
  // gray frame header has length 11, so this is sof + 13.
  const std::size_t after = sof + 2 + (jpeg[sof + 2] << 8 | jpeg[sof + 3]);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(after), segment.begin(), segment.end());
  TIOParams read;
  qvx::TMemoryStream stream{Text(jpeg)};
  JpegReadICCProfile(stream, read);
  EXPECT_FALSE(read.HasInputICCProfile());
}

TEST(JPEGScan, ProfilesBeyond255ChunksAreLeftOut)
{
  TIOParams params;
  // One chunk more than the single byte for number and total can express. No marker is added at
  // all, not even the first 255.
  const TBytes profile(256 * kICCChunkBytes);
  params.InputICCProfile().LoadFromBuffer(profile.data(), profile.size());
  JpegAddICCMarkers(params);
  EXPECT_EQ(params.JPEG_MarkerList().Count(), 0);
}

}  // namespace
}  // namespace imaging
