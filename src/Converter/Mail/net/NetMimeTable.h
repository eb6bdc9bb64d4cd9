#pragma once
// The system's table of media types and file extensions (/etc/mime.types,
// from Debian's media-types), read once.
#include "Common/xTypes.h"

namespace qvx {

// The first extension the table gives a media type, with its dot; empty when none.
String ExtensionOfMimeType(StringView contentType);
// The media type of an extension (without dot, any case); empty when none.
String MimeTypeOfExtension(StringView extension);

}  // namespace qvx
