#pragma once
// Netpbm (P1 to P6, 16-bit samples, comments) and the wireless bitmap (type 0).
#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Reads the picture at the stream's position; Preview fills the parameters
// only. The aborting flag is set for a width or height that is not positive,
// a picture the picture guard refuses, an unknown magic and a maximum value
// outside 1 to 65535. Reading stops where the data ends; the rest stays blank.
void PXMReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);
// P4 for 1 bit, P5 for 8-bit gray, P6 with 255 or 65535; PXM_Comments go
// between the magic and the width. Other buffers than ie1g, ie24RGB and
// ie48RGB write nothing.
void PXMWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// The aborting flag for a type or fixed header other than 0, a zero side and
// a picture the picture guard refuses.
void WBMPReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview);
// 1 bit; a picture over 255 pixels on a side is cut to its top-left part of
// that aspect.
void WBMPWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace imaging
