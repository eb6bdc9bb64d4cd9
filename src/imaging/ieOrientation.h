#pragma once
// Turning a picture upright by its EXIF or TIFF orientation value, and the XMP
// packet of a JPEG APP1 segment.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace imaging {

class TIEBitmap;

// Orientation 2 to 8 as the EXIF and TIFF standards define them, by exact
// quarter turns and mirrors; any other value changes nothing.
void ApplyOrientation(TIEBitmap& Bitmap, int Orientation);

// Where the packet of an XMP APP1 segment's data begins (after the namespace
// identifier's NUL); none for data shorter than 30 bytes or another identifier.
std::optional<std::size_t> FindXMPPayload(std::string_view Data);
// Until the I/O parameters exist the packet goes to the caller's XMP_Info.
bool LoadXMPFromAPP1(std::string_view Data, std::string& XMP_Info);
// The namespace identifier, its NUL and the packet.
std::string BuildXMPAPP1(std::string_view XMP_Info);

}  // namespace imaging
