#pragma once
// The PNG reader of the load/save front end over imaging's libpng glue: the
// picture into a buffer with its alpha channel and the PNG fields of the
// parameters.
#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Reads the PNG at the stream's position: size, depth, samples, resolution
// (pixels per metre to dots per inch rounded half to even; none: the default),
// palette into the colour map, interlacing, background and text chunks; with
// Preview nothing more. 1-bit gray reads as ie1g, 1-bit indexed as ie24RGB in
// its two colours. With NativePixelFormat 8-bit gray reads as ie8g, 16-bit
// gray as ie16g and 8-bit indexed as ie8p with an alpha channel from its tRNS
// chunk (255 past it). Everything else becomes ie24RGB, with an alpha channel
// when the picture has alpha or a transparent colour. Interlaced pictures
// report progress over height x 7 rows. A failure or data ending inside the
// pixels sets the aborting flag, the rows read before staying.
void PNGReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview);

// Writes the buffer as a PNG. One sample of 1 bit: 1-bit gray (two colours
// keep the lighter one white). One sample of more bits: gray when the picture
// is gray, else 8-bit indexed through the quantizer; with an alpha channel
// that makes anything transparent, 255 colours after entry 0, the transparent
// background, and every pixel not fully opaque on 0. More samples: colour,
// with alpha when the channel makes anything transparent. Resolution as pixels
// per metre, PNG_Filter, PNG_Compression, PNG_Interlaced, the background and
// one text chunk per key that has a value. An empty buffer, a failure or a
// short write sets the aborting flag.
void PNGWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace imaging
