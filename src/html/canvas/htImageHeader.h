#pragma once
// A picture's size from its header, without decoding it: layout needs only
// the size, and the full decode waits for the first paint.
#include <cstdint>
#include <span>

namespace html {

// The pixel size a PNG, GIF, BMP or JPEG header gives; false for anything
// else, a truncated header or a side that is not positive.
bool ReadPictureSize(std::span<const std::uint8_t> Bytes, int& Width, int& Height);

}  // namespace html
