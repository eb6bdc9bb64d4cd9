/*
 * Finds a picture's pixel size from a few header bytes at fixed offsets, or for JPEG by stepping
 * from segment to segment until the first scan. ReadPictureSize takes the declared size and passes
 * it on only if the imaging data limit admits it for that many bytes. The byte readers check no
 * bounds, so each caller tests the span's length before using them.
 */
#include "html/canvas/htImageHeader.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "html/canvas/htDrawObjects.h"
#include "imaging/ieLimits.h"

namespace html {

namespace {

// Bytes 01 02 give 258 here and 513 in LittleEndian; four bytes fill the result, so Size must not
// exceed 4.
std::uint32_t BigEndian(std::span<const std::uint8_t> B, std::size_t At, int Size)
{
  std::uint32_t value = 0;
  for (int i = 0; i < Size; ++i) value = value << 8 | B[At + i];
  return value;
}

std::uint32_t LittleEndian(std::span<const std::uint8_t> B, std::size_t At, int Size)
{
  std::uint32_t value = 0;
  for (int i = Size - 1; i >= 0; --i) value = value << 8 | B[At + i];
  return value;
}

// The sides come in as 64-bit numbers so that an unsigned PNG field of 0x80000000 is refused
// instead of turning negative. The outputs stay untouched on false.
bool Declared(std::int64_t W, std::int64_t H, int& Width, int& Height)
{
  constexpr std::int64_t kIntMax = 2147483647;
  if (W <= 0 || H <= 0 || W > kIntMax || H > kIntMax) return false;
  Width = static_cast<int>(W);
  Height = static_cast<int>(H);
  return true;
}

}  // namespace

std::optional<TJpegFrame> ReadJpegFrame(std::span<const std::uint8_t> B)
{
  if (B.size() < 4 || B[0] != 0xFF || B[1] != 0xD8) return std::nullopt;
  std::optional<TJpegFrame> frame;
  bool adobe = false;
  std::size_t at = 2;
  while (at + 4 <= B.size()) {
    if (B[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = B[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the first scan, or the end
    // TEM and the restart markers stand alone, without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
    // followed by one at 20. Clamping the end to the buffer keeps the reads inside a truncated
    // segment.
    const std::size_t length = BigEndian(B, at + 2, 2);
    if (length < 2) return std::nullopt;
    const std::size_t data = at + 4, end = std::min(B.size(), at + 2 + length);
    // Start-of-frame markers C0 to CF, except DHT (C4), JPG (C8) and DAC (CC).
    const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // Only the first frame counts, yet the walk goes on, since the Adobe segment may also come
    // after it.
    if (isFrame && !frame) {
      if (data + 6 > end) return std::nullopt;
      TJpegFrame f;
      f.Height = static_cast<int>(BigEndian(B, data + 1, 2));
      f.Width = static_cast<int>(BigEndian(B, data + 3, 2));
      f.Components = B[data + 5];
      if (f.Width == 0 || f.Height == 0) return std::nullopt;
      frame = f;
    }
    // APP14 with "Adobe" and its twelve bytes of data.
    constexpr std::string_view kAdobe = "Adobe";
    if (marker == 0xEE && length >= 14 && data + kAdobe.size() <= end &&
        std::equal(kAdobe.begin(), kAdobe.end(), B.begin() + data))
      adobe = true;
    at += 2 + length;
  }
  if (frame) frame->Adobe = adobe;
  return frame;
}

bool ReadDeclaredPictureSize(std::span<const std::uint8_t> B, int& Width, int& Height)
{
  switch (THtImage::SniffImageType(B)) {
    case itPNG:
      return B.size() >= 24 && Declared(BigEndian(B, 16, 4), BigEndian(B, 20, 4), Width, Height);
    case itGIF:
      return B.size() >= 10 && Declared(LittleEndian(B, 6, 2), LittleEndian(B, 8, 2), Width, Height);
    case itBMP: {
      if (B.size() < 26) return false;
      // A negative height is a picture stored top row first.
      const auto height = static_cast<std::int32_t>(LittleEndian(B, 22, 4));
      // llabs widens first, so a stored height of -2147483648 becomes 2147483648 and Declared
      // refuses it.
      return Declared(static_cast<std::int32_t>(LittleEndian(B, 18, 4)), std::llabs(height), Width, Height);
    }
    case itJPEG: {
      const std::optional<TJpegFrame> frame = ReadJpegFrame(B);
      return frame && Declared(frame->Width, frame->Height, Width, Height);
    }
    default:
      return false;
  }
}

bool ReadPictureSize(std::span<const std::uint8_t> Bytes, int& Width, int& Height)
{
  // Locals keep the caller's values unchanged when the data limit refuses a size that was read.
  int width = 0, height = 0;
  if (!ReadDeclaredPictureSize(Bytes, width, height) ||
      !imaging::FitsDataLimit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), Bytes.size()))
    return false;
  Width = width;
  Height = height;
  return true;
}

}  // namespace html
