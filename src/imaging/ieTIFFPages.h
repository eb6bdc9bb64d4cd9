#pragma once
// Operations on whole TIFF files that work on the directory chain rather
// than on pixels: counting pages, copying one page into a file of its own,
// loading the directory of page N, and replacing the EXIF tags of a page.
#include <cstdint>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace imaging {

class TIETIFFIFDReader;
class TIOParams;

// The directories of the main chain; 0 when the stream holds no TIFF.
int TIFFGetPageCount(qvx::TStream& Stream);

// Page PageIndex of the classic TIFF in Source (from its position 0) as a
// complete single-page TIFF in its byte order, written at Destination's
// position: the page's blocks and values in entry order, the EXIF, GPS and
// interoperability directories copied with it, next offset 0. Nothing for a
// source that is not a classic TIFF; a header alone for an index past the
// last page.
void TIFFExtractPage(qvx::TStream& Source, int PageIndex, qvx::TStream& Destination);

// Unlinks page PageIndex from the main chain of the little-endian classic
// TIFF that begins at the stream's position 0 (its blocks stay, unreferenced).
// False, with nothing written, for another kind of file, a broken or looping
// chain, or an index past the last page.
bool TIFFDeletePage(qvx::TStream& Stream, int PageIndex);

// Loads directory Index into Reader (classic or BigTIFF, either byte order);
// Count gets the number of directories.
bool TIFFReadIFDByIndex(qvx::TStream& Stream, int& Count, int Index, TIETIFFIFDReader& Reader);

// Replaces tags 271, 272, 306, 274, 282, 283, 296, 305, 315, 318, 531, 319,
// 529, 532, 33432, 18246, 40091 to 40095, 34665 and 34853 of page PageIndex
// by those the EXIF fields of IOParams encode (the EXIF and GPS directories
// whole); tags the parameters do not produce stay. Either the streams
// (Output may be Input: written back where Input began) or the file names
// are given. A big-endian target is written back unchanged. Answers 1.
int TIFFInjectEXIF(qvx::TStream* InputStream, qvx::TStream* OutputStream, const qvx::String& InputFileName,
                   TIOParams& IOParams, int PageIndex, const qvx::String& OutputFileName);

}  // namespace imaging
