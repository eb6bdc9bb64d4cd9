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
// Preview nothing more. The pixels become ie24RGB, with an alpha channel when
// the picture has alpha or a transparent colour; interlaced pictures report
// progress over height x 7 rows. A failure or data ending inside the pixels
// sets the aborting flag, the rows read before staying. Native forms (ie1g,
// ie8p, ie16g) are not built: every picture reads as ie24RGB.
void PNGReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview);

}  // namespace imaging
