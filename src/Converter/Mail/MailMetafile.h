#pragma once
// The metafile format of message pictures: WMF and EMF files, also
// gzip-packed (EMZ, WMZ), read through the imaging library's picture
// interface (the metafile interpreter) and rasterised within MaxImageEMFSize,
// flattened on white. It takes the place of the imaging library's own WMF and
// EMF entries (ids 9 and 10) in the format registry.
#include <cstddef>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace qvx {

constexpr int kMailMetafileFormat = 10237;

// Removes the registry's entries 9 and 10 and registers "Windows Metafile"
// (kMailMetafileFormat, "emf;wmf;emz;wmz") with the reader and the content
// test below, no writer. Starts the imaging layer when it is not running; a
// second call changes nothing.
void RegisterMailMetafileFormat();

// True for an EMF header record (when more than 108 bytes remain) or a
// placeable WMF header whose checksum holds. The position is kept.
bool MetafileTryStream(TStream& Stream, int TryingFormat);

// Reads the picture (unpacked first when it is gzip data, up to
// kMaxUnpackedMetafile bytes); the parameters get its size, 96 dpi, 8 bits by
// 3 samples, and under Preview nothing more. Otherwise the picture is fitted
// into MaxImageEMFSize square; a picture whose side is above half of that,
// or a thumbnail, is drawn at that size, a smaller one four times as large
// (while that stays within the bound) and reduced with the Lanczos filter.
// The thumbnail flag tells which. Sets the aborting flag for what cannot be
// read or drawn.
void MetafileReadStream(TStream& Stream, imaging::TIEBitmap& Bitmap, imaging::TIOParams& Params,
                        imaging::TProgressRec& Progress, bool Preview);

// The most a gzip-packed metafile unpacks to.
constexpr std::size_t kMaxUnpackedMetafile = std::size_t{64} << 20;

}  // namespace qvx
