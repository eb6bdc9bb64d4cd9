#pragma once
// What the picture codecs share: the pixel cap every decoder checks before a
// buffer is sized, and the forms a bitmap is encoded from.
#include <cstdint>
#include <optional>

#include "html/fonts/htBitmapData.h"

namespace html {

// 8192 x 8192 pixels: 256 MiB as 32-bit pixels.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;

// Both sides positive and their product within kMaxImagePixels.
bool FitsPixelCap(std::uint64_t width, std::uint64_t height);

// A bitmap as the encoders take it: 8 (grey), 24 and 32 bits as they are,
// 1, 2, 4, 16 and 48 bits converted to 32 into Converted; null for other
// depths and for an empty bitmap.
const THtBitmapData* EncodableBitmap(const THtBitmapData& Bitmap, std::optional<THtBitmapData>& Converted);

}  // namespace html
