/*
 * Walks a JPEG stream marker by marker to find where it ends and to gather its embedded ICC
 * profile, and cuts a profile back into APP2 markers for saving. The two stream functions share
 * one pattern: a position guard, then a marker walk that reads a code and, for codes with a length
 * field, steps over the body. The writing side touches no stream; it only rebuilds the APP2
 * entries of the parameters' marker list.
 */
#include "imaging/ieJPEGScan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieStreams.h"

namespace imaging {
namespace {

constexpr int kReadAhead = 65536;
constexpr std::uint8_t kAPP2 = 0xE2, kEOI = 0xD9;
constexpr char kICCSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// Keeps the caller's position whatever the walk does.
class TRestorePosition {
 public:
  explicit TRestorePosition(qvx::TStream& Stream) : fStream(Stream), fAt(Stream.Position()) {}
  ~TRestorePosition() { fStream.SetPosition(fAt); }
  TRestorePosition(const TRestorePosition&) = delete;
  TRestorePosition& operator=(const TRestorePosition&) = delete;

 private:
  qvx::TStream& fStream;
  std::int64_t fAt;
};

// A marker walk over a read-ahead window: Next finds the next FF and its code.
class TMarkerWalk {
 public:
  explicit TMarkerWalk(qvx::TStream& Stream) : fIn(Stream, kReadAhead, true) {}

  // The code after the next FF; false at the end of the stream.
  bool Next(std::uint8_t& Code)
  {
    std::uint8_t b = 0;
    do {
      if (fIn.Read(&b, 1) != 1) return false;
    } while (b != 0xFF);
    return fIn.Read(&Code, 1) == 1;
  }
  // The segment's length field (counting itself); 0 at the end of the stream.
  int Length()
  {
    // Big-endian: bytes 01 02 give 258.
    std::uint8_t l[2] = {};
    return fIn.Read(l, 2) == 2 ? l[0] << 8 | l[1] : 0;
  }
  // Moves past a segment whose length field was just read; never backwards.
  void Skip(int Length) { fIn.Seek(std::max(Length - 2, 0), qvx::soCurrent); }
  std::size_t Read(void* Buffer, std::size_t Count) { return fIn.Read(Buffer, Count); }
  std::int64_t Position() { return fIn.Position(); }

 private:
  TIEBufferedReadStream fIn;
};

// The codes left out, such as the stuffed 00 and the restart markers D0 to D7, have no length
// field, so the walk passes through the compressed data after a scan header byte by byte.
bool IsSegment(std::uint8_t Code) { return (Code >= 0xC0 && Code <= 0xCF) || (Code >= 0xDA && Code <= 0xFE); }
// C4, C8 and CC lie in the same range but start no frame.
bool IsFrame(std::uint8_t Code) { return Code >= 0xC0 && Code <= 0xCF && Code != 0xC4 && Code != 0xC8 && Code != 0xCC; }

}  // namespace

std::int64_t JpegStreamLength(qvx::TStream& Stream)
{
  // Declared before the walk and so destroyed after it: the position is set back once the walk is
  // gone.
  TRestorePosition restore(Stream);
  TMarkerWalk walk(Stream);
  std::uint8_t code = 0;
  while (walk.Next(code)) {
    if (code == kEOI) break;
    if (IsSegment(code)) walk.Skip(walk.Length());
  }
  return walk.Position();
}

void JpegReadICCProfile(qvx::TStream& Stream, TIOParams& IOParams)
{
  TRestorePosition restore(Stream);
  TMarkerWalk walk(Stream);
  // At most 256 chunks (the sequence byte) of at most 65,519 bytes each.
  std::vector<std::vector<std::uint8_t>> chunks;
  int counted = 0;
  std::uint8_t code = 0;
  while (walk.Next(code)) {
    if (code == kEOI || IsFrame(code)) break;
    if (!IsSegment(code)) continue;
    const int length = walk.Length();
    if (code != kAPP2) {
      walk.Skip(length);
      continue;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max(length - 2, 0)));
    data.resize(walk.Read(data.data(), data.size()));
    // Fewer than 14 bytes would leave no sequence and count bytes to read. The body is already
    // consumed, so no skip is needed here.
    if (data.size() < 14 || std::memcmp(data.data(), kICCSignature, sizeof kICCSignature) != 0) continue;
    // Sequence numbers start at 1, so chunk 3 goes to slot 2 and chunks stored out of order still
    // join correctly.
    const std::size_t index = static_cast<std::uint8_t>(data[12] - 1);
    if (chunks.size() <= index) chunks.resize(index + 1);
    chunks[index].assign(data.begin() + 14, data.end());
    if (++counted == data[13]) break;
  }
  std::vector<std::uint8_t> profile;
  for (const auto& chunk : chunks) profile.insert(profile.end(), chunk.begin(), chunk.end());
  if (!profile.empty()) IOParams.InputICCProfile().LoadFromBuffer(profile.data(), profile.size());
}

void JpegAddICCMarkers(TIOParams& IOParams)
{
  TIEMarkerList& markers = IOParams.JPEG_MarkerList();
  // Deleted before the early returns, so no outdated profile stays in the list.
  markers.DeleteMarkerInstances(kAPP2);
  if (!IOParams.HasInputICCProfile()) return;
  const qvx::TBytes& profile = IOParams.InputICCProfile().Raw();
  // Rounds up: one byte more than a full chunk gives 2.
  const std::size_t count = (profile.size() + kICCChunkBytes - 1) / kICCChunkBytes;
  // The number and the count are each stored in one byte.
  if (count == 0 || count > 255) return;
  std::vector<std::uint8_t> chunk(14 + kICCChunkBytes);
  std::memcpy(chunk.data(), kICCSignature, sizeof kICCSignature);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = i * kICCChunkBytes, n = std::min<std::size_t>(kICCChunkBytes, profile.size() - from);
    chunk[12] = static_cast<std::uint8_t>(i + 1);
    chunk[13] = static_cast<std::uint8_t>(count);
    std::memcpy(chunk.data() + 14, profile.data() + from, n);
    markers.AddMarker(kAPP2, chunk.data(), static_cast<std::uint16_t>(n + 14));
  }
}

}  // namespace imaging
