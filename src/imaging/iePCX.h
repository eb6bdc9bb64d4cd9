#pragma once
// ZSoft PCX and its multi-page fax form DCX: the reader (1-bit, 2- and 4-bit
// packed or in planes with the header's palette, 8-bit with the trailing
// 256-colour palette, 24-bit in three planes; run-length or raw lines, padded
// lines) and the writer (1-bit and 24-bit, runs within a line). A DCX file is
// the magic 0x3ADE68B1, a table of up to 1,023 page offsets ended by 0 and
// the PCX pages.
#include <cstdint>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

inline constexpr std::uint32_t kDCXMagic = 0x3ADE68B1;
inline constexpr int kDCXMaxPages = 1023;

// One picture from the stream's position whose data end at End (the stream's
// size for a file of its own, the next page for a DCX page). Preview fills
// the parameters only. The aborting flag is set for a header that is not
// PCX, a depth and plane count not listed above, lines shorter than the
// picture, and a picture the picture guard refuses. Rows the data do not
// reach stay black; an 8-bit picture without its palette is gray.
void PCXReadPicture(qvx::TStream& Stream, std::int64_t End, TIEBitmap& Bitmap, TIOParams& IOParams,
                    TProgressRec& Progress, bool Preview);
// The registry's shape: the picture's data run to the stream's end.
void PCXReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);
// Writes an ie1g or ie24RGB buffer (any other writes nothing) at the stream's
// position, run-length coded unless PCX_Compression says otherwise.
void PCXWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// Page DCX_ImageIndex of a DCX file at the stream's position; ImageCount is
// the number of pages. A page past the table, or an offset inside the table
// or past the data, sets the aborting flag.
void DCXReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);
// Replaces the stream's whole content by a DCX of one page, the buffer (1-bit
// and 24-bit as they are, any other format as a 24-bit copy).
void DCXWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
// Appends the buffer as the last page of the DCX file the stream holds; the
// new page count, 0 with the aborting flag for a stream that is no DCX or
// whose table is full. A table too short for one more offset is rewritten
// whole first.
int DCXInsertStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace imaging
