#pragma once
// Pictures of messages read through the registered image service.
#include "Common/xStreams.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace html {
class THtBitmapData;
}

namespace qvx {

// Decodes the JPEG, PNG, GIF or BMP picture at the start of the stream; false
// without an image service and for data it cannot read (TIFF, others).
bool ReadMailPicture(TStream& Content, html::THtBitmapData& Bitmap);

// The size from the header of a picture ReadMailPicture would take (same
// service and format checks), without decoding its pixels.
bool ReadMailPictureSize(TStream& Content, int& Width, int& Height);

// A picture ReadMailPicture would take whose header declares more pixels than
// its bytes can hold: the picture guard refuses it, so it is never decoded.
bool MailPictureRefused(TStream& Content);

}  // namespace qvx
