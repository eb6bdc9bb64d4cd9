#pragma once
// EXIF blocks (an APP1 segment's data: "Exif", two zero bytes and a little
// TIFF structure) into the EXIF fields of the parameters. The TIFF reader does
// the decoding: IFD0 with its EXIF, GPS and interoperability directories, and
// the thumbnail as page 1.
#include <cstddef>
#include <cstdint>
#include <string>

namespace imaging {

class TIOParams;

// IsExifBlock, the header test, lives with the marker list (ieMarkers.h).

// With HasExifHeader the block must begin with "Exif" and a zero byte, else
// false and Params unchanged. Once accepted: the EXIF fields (a TIFF
// structure that cannot be read leaves the defaults), EXIF_HasEXIFData set,
// and EXIF_Bitmap the thumbnail turned upright, empty when it is missing,
// unreadable or larger than 400 pixels either way.
bool LoadEXIFFromBuffer(const std::uint8_t* Buffer, std::size_t BufferLength, TIOParams& Params, bool HasExifHeader);

// The EXIF fields of Params as a little-endian TIFF structure (IFD0 with the
// EXIF, GPS and interoperability directories), the thumbnail EXIF_Bitmap as
// a second page in old-style JPEG; with WriteExifHeader behind "Exif", 0, 0.
// A headed block (a JPEG's APP1) that the thumbnail would take past 65,533
// bytes is kept without it, so the marker stays valid. Writer failures are
// not reported: the block holds what was written.
std::string SaveEXIFToBuffer(TIOParams& Params, bool WriteExifHeader);

// The most data bytes one APP1 marker carries.
inline constexpr std::size_t kMaxAPP1Data = 65533;

}  // namespace imaging
