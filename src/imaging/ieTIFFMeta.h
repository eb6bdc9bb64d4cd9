#pragma once
// The reading half of the TIFF metadata: the blocks of a page (IPTC, XMP,
// Photoshop resources, annotations, ICC profile), the EXIF fields of the page
// directory, and the EXIF, GPS and interoperability directories.
#include <span>
#include <string>

#include "imaging/ieTIFFIFD.h"

namespace imaging {

class TIOParams;

// IPTC 33723, XMP 700 (BYTE or UNDEFINED only), Photoshop 34377 and 37724,
// annotations 32932 and the settings' ObjectsTIFFTag, ICC 34675.
void TIFFReadBlocks(const TIETIFFIFDReader& Page, TIOParams& Params);
// The EXIF fields TIFF keeps in the page directory.
void TIFFReadPageEXIF(const TIETIFFIFDReader& Page, TIOParams& Params);
// The EXIF directory's fields, its user comment and maker note.
void TIFFReadEXIFIFD(const TIETIFFIFDReader& Exif, TIOParams& Params);
// The GPS directory (when it has entries), then the coordinates normalised.
void TIFFReadGPSIFD(const TIETIFFIFDReader& Gps, TIOParams& Params);
void TIFFReadInteropIFD(const TIETIFFIFDReader& Interop, TIOParams& Params);

// Tag 37500 through the maker-note handler, by the settings'
// EXIFMakerNotesHandling; the parameters' maker note is emptied first.
void TIFFReadMakerNote(const TIETIFFIFDReader& Exif, TIOParams& Params);
// Under 9 bytes: code "UNICODE" and a zero byte, no text; else the first 8
// bytes are the code and the rest UTF-16LE (code "UNICODE") or Latin-1.
void TIFFReadUserComment(std::span<const std::uint8_t> Value, TIOParams& Params);
// The bytes up to the first zero (2, 2, 0, 0 when none) as decimals joined by ".".
std::string GPSVersionToText(std::span<const std::uint8_t> Bytes);

}  // namespace imaging
