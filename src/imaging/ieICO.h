#pragma once
// Windows icons and cursors: the directory, its count and the reader of one
// bitmap entry with its AND mask or alpha bytes.
#include <memory>
#include <span>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParams;

// The directory's count; the stream position is kept.
int ICOGetImageCount(qvx::TStream& Stream);

// Reads entry ICO_ImageIndex (an index out of range reads nothing and is no
// failure); a stream that starts with "BM" is read as a BMP. PNG-coded
// entries decode through the PNG glue (colour and alpha; parameters only
// with Preview); a cursor's PNG-coded entry sets the aborting flag.
// Unless IgnoreAlpha, transparency comes back in
// AlphaMask (none when the image is fully opaque). The aborting flag is also
// set for an entry whose data lies past the stream, a bit count that cannot be
// worked out and a picture the picture guard refuses.
void ICOReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha);
// Entry CUR_ImageIndex of a cursor, its hot spot into CUR_XHotSpot/CUR_YHotSpot.
void CURReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha);

// Writes one image per size (at most 16, each side 1 to 256; otherwise the
// aborting flag and nothing written) with the bit count beside it (0: the
// parameters' depth; 1, 4, 8, 32, anything else 24): each entry the image
// resampled, its AND mask set where alpha is below 255. 4- and 8-bit entries
// keep palette entry 0 black for transparent pixels and take the quantizer's
// colours after it (an ie8p image its own palette and indices), which also
// become the parameters' colour map. The directory is written last.
void ICOWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    std::span<const TIOSize> Sizes, std::span<const int> BitCounts);
// The registry's writer: the image as ie24RGB unless it is ie24RGB or ie1g,
// the leading ICO_Sizes of positive width with their ICO_BitCount.
void ICOWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// The registry's read procedures: a returned mask becomes the alpha channel.
void ICOReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview);
void CURReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview);

}  // namespace imaging
