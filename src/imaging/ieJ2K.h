#pragma once
// JPEG 2000 through OpenJPEG: the JP2 file (boxes around a code stream) and
// the bare code stream, read and written. OpenJPEG has no allocator hook, so
// the reader bounds what it may allocate from the code stream's own header
// before OpenJPEG sees the data.
#include <cstdint>
#include <string>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Reads the JP2 file or code stream at the stream's position (either form,
// whatever the caller's type says): one component of 1 bit reads as ie1g, of
// more bits as ie8g (ie16g with NativePixelFormat and more than 8 bits); three
// or more colour components as ie24RGB (YCC and CMYK converted), a component
// marked as opacity into the alpha channel. Preview fills the parameters only.
// The aborting flag is set, before anything is sized, for data that is no
// JPEG 2000, more than four components, a picture the picture guard refuses, more tiles than the data can hold, and
// for a code stream OpenJPEG cannot decode.
void JP2ReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);
void J2KReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

// Writes the buffer as a JP2 file or a bare code stream. ie1g, ie8g and ie16g
// are written as one component, ie24RGB as three; other formats as ie24RGB.
// J2000_ColorSpace ioJ2000_GRAYLEV writes gray, ioJ2000_YCbCr uses the colour
// transform; J2000_Rate in (0, 1) is the compressed size as a fraction of the
// samples' (irreversible), anything else lossless; J2000_ScalableBy orders the
// stream by quality layer or by resolution. An empty buffer, an encoder
// failure or a short write sets the aborting flag.
void JP2WriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
void J2KWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// The colour samples of a JPEG 2000 picture in memory (either form) as PDF's
// JPXDecode gives them: 8 bits a component, components interleaved in their
// order, rows top to bottom without padding; opacity components are left
// out. False, with nothing changed, where the reader above fails.
bool DecodeJPEG2000Samples(const std::string& Data, std::string& Samples, int& Width, int& Height, int& Components);

}  // namespace imaging
