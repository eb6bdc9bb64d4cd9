#include "html/canvas/htImageHeader.h"

#include <cstdlib>

#include "html/canvas/htDrawObjects.h"

namespace html {

namespace {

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

bool Positive(std::int64_t W, std::int64_t H, int& Width, int& Height)
{
  constexpr std::int64_t kMax = 0x7FFFFFFF;
  if (W <= 0 || H <= 0 || W > kMax || H > kMax) return false;
  Width = static_cast<int>(W);
  Height = static_cast<int>(H);
  return true;
}

// The frame header (SOF) of a JPEG, found by skipping the segments before it.
bool JpegSize(std::span<const std::uint8_t> B, int& Width, int& Height)
{
  std::size_t at = 2;
  while (at + 4 <= B.size()) {
    if (B[at] != 0xFF) return false;
    const std::uint8_t marker = B[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const bool standalone = marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
    if (standalone) {
      at += 2;
      continue;
    }
    const std::size_t length = BigEndian(B, at + 2, 2);
    if (length < 2) return false;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > B.size()) return false;
      return Positive(BigEndian(B, at + 7, 2), BigEndian(B, at + 5, 2), Width, Height);
    }
    at += 2 + length;
  }
  return false;
}

}  // namespace

bool ReadPictureSize(std::span<const std::uint8_t> B, int& Width, int& Height)
{
  switch (THtImage::SniffImageType(B)) {
    case itPNG:
      return B.size() >= 24 && Positive(BigEndian(B, 16, 4), BigEndian(B, 20, 4), Width, Height);
    case itGIF:
      return B.size() >= 10 && Positive(LittleEndian(B, 6, 2), LittleEndian(B, 8, 2), Width, Height);
    case itBMP: {
      if (B.size() < 26) return false;
      // A negative height is a picture stored top row first.
      const auto height = static_cast<std::int32_t>(LittleEndian(B, 22, 4));
      return Positive(static_cast<std::int32_t>(LittleEndian(B, 18, 4)), std::llabs(height), Width, Height);
    }
    case itJPEG:
      return JpegSize(B, Width, Height);
    default:
      return false;
  }
}

}  // namespace html
