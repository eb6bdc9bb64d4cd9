#pragma once
// EXIF blocks (an APP1 segment's data: "Exif", two zero bytes and a little
// TIFF structure) into the EXIF fields of the parameters. The TIFF reader does
// the decoding: IFD0 with its EXIF, GPS and interoperability directories, and
// the thumbnail as page 1.
#include <cstddef>
#include <cstdint>

namespace imaging {

class TIOParams;

// IsExifBlock, the header test, lives with the marker list (ieMarkers.h).

// With HasExifHeader the block must begin with "Exif" and a zero byte, else
// false and Params unchanged. Once accepted: the EXIF fields (a TIFF
// structure that cannot be read leaves the defaults), EXIF_HasEXIFData set,
// and EXIF_Bitmap the thumbnail turned upright, empty when it is missing,
// unreadable or larger than 400 pixels either way.
bool LoadEXIFFromBuffer(const std::uint8_t* Buffer, std::size_t BufferLength, TIOParams& Params, bool HasExifHeader);

}  // namespace imaging
