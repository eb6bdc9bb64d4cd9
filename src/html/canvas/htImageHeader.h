#pragma once
// A picture's size from its header, without decoding it: layout needs only
// the size, and the full decode waits for the first paint.
#include <cstdint>
#include <optional>
#include <span>

namespace html {

// What a JPEG's markers say before anything is decoded.
struct TJpegFrame {
  int Width = 0, Height = 0;
  int Components = 0;  // 1 grey, 3 YCbCr or RGB, 4 CMYK or YCCK
  // An Adobe marker: by the convention of the programs that write it, its
  // CMYK values are stored inverted.
  bool Adobe = false;
};

// The first frame header and the markers up to the first scan or the end;
// none for data that is no JPEG, a broken segment chain, or no frame of a
// non-zero size before the first scan.
std::optional<TJpegFrame> ReadJpegFrame(std::span<const std::uint8_t> Bytes);

// The pixel size a PNG, GIF, BMP or JPEG header declares; false for anything
// else, a truncated header or a side that is not positive or not an int.
bool ReadDeclaredPictureSize(std::span<const std::uint8_t> Bytes, int& Width, int& Height);

// The declared size, when the picture guard admits it for Bytes
// (imaging::FitsDataLimit: else the picture is never decoded).
bool ReadPictureSize(std::span<const std::uint8_t> Bytes, int& Width, int& Height);

}  // namespace html
