#pragma once
// PNG for the HTML engine, the image service and the PDF writer, over
// imaging's PNG glue (imaging/iePNGLib.h).
#include "html/fonts/htBitmapData.h"

namespace html {

// Grey pictures without transparency give 8 bits, colour ones 24 (blue,
// green, red); pictures with an alpha channel or a transparent colour, and
// palette pictures of every depth, give 32-bit ARGB. 16-bit samples are
// scaled to 8. False, Res unchanged, for data libpng cannot read and for
// pictures over the pixel cap, refused from the header before anything is sized.
bool ReadPNG(const TBytes& Data, THtBitmapData& Res);
// 8 bits as grey, 24 as colour, 32 as colour with alpha; false for a depth
// without an encoding.
bool WritePNG(const THtBitmapData& Bitmap, TBytes& Res);

}  // namespace html
