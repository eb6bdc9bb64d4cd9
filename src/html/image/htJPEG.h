#pragma once
// JPEG for the engine, the image service and the PDF writer, over imaging's
// JPEG glue (imaging/ieJPEGLib.h).
#include "html/fonts/htBitmapData.h"

namespace html {

// Grey pictures give 8 bits, colour ones 24 (blue, green, red), CMYK and YCCK
// ones 32-bit ARGB (an Adobe picture's inverted samples read as such). False,
// Res unchanged, for data libjpeg cannot read, for data that ends before the
// picture does (the work stops there), and for pictures over the pixel cap, which are refused from
// the header before anything is sized.
bool ReadJPEG(const TBytes& Data, THtBitmapData& Res);
// Quality 1 to 100. 8-bit bitmaps are written grey, the others as colour
// (alpha dropped); false for a depth without an encoding.
bool WriteJPEG(const THtBitmapData& Bitmap, int Quality, TBytes& Res);

}  // namespace html
