#pragma once
// How far RTF is read. RTF is read in three places (message bodies, RTF
// attachments, the text and HTML kept in Outlook's compressed RTF); the same
// document must stop at the same bounds in each, so they are decided here once.
#include <cstdint>

namespace qvx {

// Groups nested deeper than this are not kept as groups of their own.
constexpr int kMaxRTFGroupDepth = 512;

// Tables in table cells (\itap) nest at most this deep; a deeper level reads
// as the deepest.
constexpr int kMaxRTFTableNesting = 64;
constexpr int RTFTableNesting(std::int64_t Itap)
{
  return static_cast<int>(Itap < 0 ? 0 : Itap > kMaxRTFTableNesting ? kMaxRTFTableNesting : Itap);
}

// Cells of a row beyond this many are not kept: no table holds more columns.
constexpr int kMaxRTFCellsPerRow = 4096;

// The bytes one \bin run or one picture holds; a larger count claims more
// than is kept, and the run never reaches past the data's end.
constexpr std::int64_t kMaxRTFBinBytes = std::int64_t{64} << 20;
constexpr std::int64_t RTFBinBytes(std::int64_t Claimed, std::int64_t Left)
{
  const std::int64_t n = Claimed < Left ? Claimed : Left;
  return n < 0 ? 0 : n > kMaxRTFBinBytes ? kMaxRTFBinBytes : n;
}

// Entries of the font and colour tables kept; later ones are read and dropped.
constexpr int kMaxRTFFonts = 32767;
constexpr int kMaxRTFColors = 32767;

}  // namespace qvx
