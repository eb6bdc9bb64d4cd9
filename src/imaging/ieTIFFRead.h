#pragma once
// The TIFF reader: one page of a classic or BigTIFF stream in either byte
// order into a buffer and the TIFF fields of the parameters. JPEG pages
// (compressions 7 and old-style 6) decode through imaging's libjpeg glue.
#include <cstdint>
#include <memory>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParams;

struct TTIFFHeaderInfo {
  bool LittleEndian = true;
  std::int64_t FirstIFD = 0;
  int DataPosSize = 4;
  bool BigTIFF = false;
};

// Reads the header at the stream's position (or from the 8-byte Provided
// record): "II" or "MM", version 43 with offset size 8 and reserved 0 for
// BigTIFF, any other version as classic; accepted when the first directory
// offset is positive (or the header was provided) and inside the stream.
bool TIFFReadHeader(qvx::TStream& Stream, TTIFFHeaderInfo& Header, const std::uint8_t* Provided = nullptr);

// Reads page TIFF_ImageIndex (or its SubIFD TIFF_SubIndex, or tile
// TIFF_GetTile) into Bitmap, which may be null for a page count. numi gets
// the pages of the main chain. Preview reads the parameters only.
// TranslateBase: offsets count from the stream position at entry. An index
// past the last page changes nothing and is no failure. Failures set the
// progress record's aborting flag; a truncated deflate strip raises
// EZDecompressionError.
void TIFFReadStream(TIEBitmap* Bitmap, qvx::TStream& Stream, int& numi, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview, std::unique_ptr<TIEMask>& AlphaChannel, bool TranslateBase, bool IgnoreAlpha,
                    bool IsExifThumb, bool IsEXIFData, const std::uint8_t* ProvidedHeader = nullptr);

// The registry's reader of "TIFF Image": the page with its alpha samples in
// the buffer's alpha channel (none under Preview).
void TIFFReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                        bool Preview);

}  // namespace imaging
