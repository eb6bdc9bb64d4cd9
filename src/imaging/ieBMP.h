#pragma once
// Windows and OS/2 bitmaps: the reader (file and resource headers, OS/2
// 12-byte, 40-, 64-, V4 and V5 headers, 1 to 32 bits, bit fields, RLE4 and
// RLE8) and the writer (12-, 40- and 64-byte headers, palettes by the
// quantizer, RLE coding).
#include <memory>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParams;

// One image from the stream's position. BitmapSize is the bytes of the whole
// BMP from there (0 = unknown; the file header's size stands in). NoFileHeader
// (or IOParams.IsResource) reads a resource bitmap that starts at its info
// header. Preview, or a zero width or height, fills the parameters only.
// Unless IgnoreAlpha, a 32-bit file whose fourth bytes are neither all 0 nor
// all 255 gives AlphaMask. Failure sets the progress record's aborting flag:
// no "BM", a negative width, a picture the picture guard refuses.
void BMPReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, std::int64_t BitmapSize, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, bool NoFileHeader, std::unique_ptr<TIEMask>& AlphaMask,
                   bool IgnoreAlpha);

// Writes the buffer at the stream's position and leaves the stream after it.
// Without SaveAlpha an alpha channel is blended onto white first (the buffer
// is given back unchanged). V4 and V5 versions write the 40-byte header.
void BMPWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, bool SaveAlpha,
                    TProgressRec& Progress);

// The registry's procedures of "Windows Bitmap": alpha kept only with
// BMP_HandleTransparency, a returned mask moved into the alpha channel.
void BMPReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview);
void BMPWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace imaging
