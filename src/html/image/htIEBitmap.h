#pragma once
// Exchange between the engine's raster (THtBitmapData, rows top first) and
// imaging's buffer: imaging cannot name the engine, so the adapter sits here.
#include "html/fonts/htBitmapData.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieMask.h"

namespace html {

// 1 bit gives ie1g, 8 bits ie8g, 15 and 16 bits (5-5-5, 5-6-5) and 24 bits
// ie24RGB, 32 bits ie32RGB; other depths copy nothing.
void CopyFromBitmapData(imaging::TIEBitmap& Dest, const THtBitmapData& Source);
// ie1g gives 1 bit, ie8g, ie16g (high byte) and ie32f (trunc(v x 255)) 8 bits,
// ie8p and ie24RGB 24 bits, ie32RGB 32 bits; CMYK, 48-bit and L*a*b* buffers
// raise imaging::EIEException.
void CopyToBitmapData(imaging::TIEBitmap& Source, THtBitmapData& Dest);
// The same, then with a mask 32-bit ARGB whose alpha is the mask.
THtBitmapData ToBitmapDataWithMask(imaging::TIEBitmap& Source, imaging::TIEMask* Mask);

}  // namespace html
