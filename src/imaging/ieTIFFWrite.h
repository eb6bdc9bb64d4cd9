#pragma once
// The TIFF writer: one picture as one page of a little-endian classic TIFF,
// either a new file or a page inserted into an existing "II" file, in any of
// the compressions the parameters offer; or, without a picture, a directory
// of metadata only (the TIFF structure of an EXIF block).
#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Writes Bitmap (none: metadata only) with IOParams, which keep the values
// the writer settled on. A new file begins at the stream's position; Insert
// takes a TIFF that begins at the stream's position 0 and links the new page
// in as page TIFF_ImageIndex (at the end when the index is past the last).
// Answers 1 for a new file, the page count after an insertion, 0 when the
// insertion is refused ("MM", BigTIFF, no TIFF, a looping or broken chain)
// or the page is empty or above the canvas limit; those set the aborting
// flag. A short write, or an offset past 4 GiB, sets the aborting flag and
// writes no directory, so nothing half-written is linked.
int TIFFWriteStream(qvx::TStream& Stream, bool Insert, TIEBitmap* Bitmap, TProgressRec& Progress, TIOParams& IOParams);

// The registry's writer of "TIFF Image": a new single-page file.
void TIFFWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace imaging
