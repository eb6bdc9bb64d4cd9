#pragma once
// The writing half of the TIFF metadata: the blocks of a page (IPTC, XMP,
// annotations, ICC profile, Photoshop resources), the EXIF fields of the page
// directory and the EXIF, GPS and interoperability directories. Each adds its
// entries to a directory writer while its values go to a stream; short writes
// set Aborting.
#include <array>
#include <cstdint>
#include <string_view>

#include "Common/xStreams.h"
#include "imaging/ieTIFFIFD.h"

namespace imaging {

class TIOParams;

// IPTC 33723 (padded with zeros to whole LONGs), XMP 700, annotations 32932,
// the kit annotations under the settings' ObjectsTIFFTag, ICC 34675 (a valid
// profile not applied to the pixels), Photoshop 34377 and 37724, in this order.
void TIFFWriteBlocks(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIOParams& Params, bool& Aborting);

// The EXIF fields of the page directory, then the EXIF directory (with its
// interoperability directory) and tag 34665, then the GPS directory and tag
// 34853 when the parameters have a GPS version.
void TIFFWriteEXIFIFD(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIOParams& Params, bool& Aborting);
// Tag 37510: the 8-byte code, then UTF-16LE text and two zeros (code
// "UNICODE") or Latin-1 text and one zero; nothing for an empty text or a
// code that is not 8 bytes.
void TIFFWriteUserComment(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIOParams& Params, bool& Aborting);
// Tag 37500 by the settings' EXIFMakerNotesHandling: the raw bytes, or the
// decoded block written again, or nothing.
void TIFFWriteMakerNote(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, TIOParams& Params, bool& Aborting);

// "2.2" gives 2, 2, 0, 0: decimal parts joined by ".", zero-filled, cut to 4.
std::array<std::uint8_t, 4> GPSVersionFromText(std::string_view Text);

// Writes the directory's count, entries sorted by tag and a next offset of 0
// at the stream's next even position; answers that position.
std::int64_t TIFFWriteDirectory(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, bool& Aborting);
// A directory at DirectoryPos of Stream whose values were written to
// ValueStream from 0: adds Base to every offset that points out of an entry,
// following the EXIF, GPS and interoperability pointers and the maker note
// into ValueStream first. Stream's position is kept.
void TIFFRelocateIFD(qvx::TStream& Stream, qvx::TStream& ValueStream, std::int64_t Base, std::int64_t DirectoryPos);
// Writes the directory at Stream's next even position, relocates its values to
// right behind it and appends them there; answers the directory's position.
std::int64_t TIFFWriteRelocatedDirectory(TIETIFFIFDWriter& Ifd, qvx::TStream& Stream, qvx::TMemoryStream& Values,
                                         bool& Aborting);

}  // namespace imaging
