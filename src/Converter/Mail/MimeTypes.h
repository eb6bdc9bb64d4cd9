#pragma once
// What an attachment or a picture is when its name does not say: the file
// extension of a MIME content type, and the raster format of a stream's first
// bytes.
#include <cstdint>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace qvx {

// The extension (with its dot) of a bare content type ("image/jpeg" gives
// ".jpg"), letter case ignored; empty for a type the table does not hold.
// Parameters are not cut off: "image/gif; name=a" is not found. Any thread.
String MimeTypeToExt(StringView ContentType);

// What DetectImageFormat recognises; callers index their own tables by it.
enum TDetectedImageFormat : std::uint8_t { difNone, difJPEG, difGIF, difPNG, difBMP, difTIFF };

// The format of the picture at the stream's position; the position is the
// same afterwards.
TDetectedImageFormat DetectImageFormat(TStream& Stream);

// The absolute position of the first FF D8 FF at one of the 150 positions
// from the current one, -1 when none; the position is the same afterwards.
std::int64_t FindJpegStart(TStream& Stream);

}  // namespace qvx
