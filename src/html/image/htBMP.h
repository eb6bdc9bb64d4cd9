#pragma once
// BMP for the engine through the imaging library's reader.
#include "html/fonts/htBitmapData.h"

namespace html {

// The picture as 24-bit rows, or 32-bit ARGB when its fourth bytes carry
// alpha. False, Res unchanged, for data the reader
// refuses (a picture over the decode limit among them) and for an empty picture.
bool ReadBMP(const TBytes& Data, THtBitmapData& Res);

}  // namespace html
