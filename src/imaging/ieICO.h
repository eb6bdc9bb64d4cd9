#pragma once
// Windows icons and cursors: the directory, its count and the reader of one
// bitmap entry with its AND mask or alpha bytes.
#include <memory>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParams;

// The directory's count; the stream position is kept.
int ICOGetImageCount(qvx::TStream& Stream);

// Reads entry ICO_ImageIndex (an index out of range reads nothing and is no
// failure); a stream that starts with "BM" is read as a BMP. PNG-coded
// entries cannot be decoded here (the PNG decoder lives in the engine, above
// this library): their parameters are filled and the aborting flag is set.
// Unless IgnoreAlpha, transparency comes back in
// AlphaMask (none when the image is fully opaque). The aborting flag is also
// set for an entry whose data lies past the stream, a bit count that cannot be
// worked out and a picture beyond the decode limit.
void ICOReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha);
// Entry CUR_ImageIndex of a cursor, its hot spot into CUR_XHotSpot/CUR_YHotSpot.
void CURReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha);

// The registry's read procedures: a returned mask becomes the alpha channel.
void ICOReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview);
void CURReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview);

}  // namespace imaging
