#pragma once
// Raw pixel files: headerless samples laid out as the BMPRAW_ parameters say
// (channel order, interleaved or planar, row alignment, a header to skip,
// binary, decimal or hexadecimal text), into and from a buffer whose size and
// pixel format the caller has set.
#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Fills the sized buffer (ie1g, ie8p, ie8g, ie16g, ie32f, ie24RGB, ieCMYK or
// ie48RGB; others read nothing) from the stream; reading stops where the data
// ends. Text samples above the sample's range take its largest value.
// Hexadecimal text for ie32f raises EIEException "Format unsupported".
void BMPRAWReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
// Writes the buffer in the same layout (no header); text samples end with a
// line feed, hexadecimal ones as four digits. The buffer is not changed.
void BMPRAWWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// The registry's read procedure: Preview reads nothing (a raw file has no
// parameters of its own).
void BMPRAWReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                          bool Preview);

}  // namespace imaging
