#pragma once
// Truevision Targa 2.0: the reader (colour maps of 15, 16, 24 and 32 bits,
// raw and run-length rows, either row order and right-to-left rows, footer
// and extension area) and the writer (1, 4, 8, 24 and 32 bits).
#include <memory>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParams;

// One image from the stream's position. Preview fills the parameters only.
// Unless IgnoreAlpha, a 32-bit image (or one whose colour map has 32-bit
// entries) gives AlphaMask; a mask that stays 0 everywhere is dropped. The
// aborting flag is set for an unknown image type or depth, a zero side, a
// colour map entry size other than 15, 16, 24 or 32, and a picture the
// picture guard refuses. Rows the data does not reach stay black.
void TGAReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha);

// Writes an ie24RGB or ie1g buffer (any other writes nothing), then the
// extension area and the footer. AlphaMask, when given, makes a 32-bit file.
void TGAWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    TIEMask* AlphaMask);

// The registry's procedures of "Targa Image": a returned mask becomes the
// alpha channel; the alpha channel is written as the fourth byte.
void TGAReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview);
void TGAWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace imaging
