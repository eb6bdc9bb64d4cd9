#pragma once
// The GIF reader over the giflib glue: one image of a GIF stream, the one
// GIF_ImageIndex selects, into a buffer and the GIF fields of the parameters.
#include <memory>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParams;

// Reads from the stream's position to its end. NumImages counts the image
// descriptors met. Preview fills the parameters only. Unless IgnoreAlpha, a
// transparent index that pixels use gives AlphaMask (0 where transparent).
// Failure sets the progress record's aborting flag: no GIF, a header that
// ends the stream, an image the picture guard refuses.
void GIFReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, int& NumImages, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha);

// The registry's reader of "GIF Image": the selected image with its
// transparency mask moved into the buffer's alpha channel (none under Preview).
void GIFReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview);

// Writes the buffer as a whole single-image GIF through giflib's encoder: the
// palette of 2^BitsPerSample entries (at most 8 bits; one entry kept for
// transparency when the buffer has alpha), a control extension and a comment
// extension always, whatever GIF_Version says. A short write sets the flag.
void GIFWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace imaging
