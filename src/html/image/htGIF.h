#pragma once
// GIF through imaging's giflib glue: the first frame of a picture.
#include "html/fonts/htBitmapData.h"

namespace html {

// The first frame as 32-bit ARGB on the picture's logical screen (the
// frame's own size when the screen is empty); the frame's transparent index
// and the screen outside the frame have alpha 0. False, Res unchanged, for
// data giflib cannot read and for a screen or frame over the pixel cap,
// the frame refused before anything is sized for it.
bool ReadGIF(const TBytes& Data, THtBitmapData& Res);

}  // namespace html
