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

}  // namespace qvx
