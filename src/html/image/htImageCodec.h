#pragma once
// What the picture codecs share: the pixel cap every decoder checks before a
// buffer is sized (kept with the header reader, which refuses the same sizes),
// and the forms a bitmap is encoded from.
#include <cstdint>
#include <optional>

#include "html/canvas/htImageHeader.h"
#include "html/fonts/htBitmapData.h"

namespace html {

// A bitmap as the encoders take it: 8 (grey), 24 and 32 bits as they are,
// 1, 2, 4, 16 and 48 bits converted to 32 into Converted; null for other
// depths and for an empty bitmap.
const THtBitmapData* EncodableBitmap(const THtBitmapData& Bitmap, std::optional<THtBitmapData>& Converted);

}  // namespace html
