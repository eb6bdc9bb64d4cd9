#pragma once
// Pictures as PostScript Level 2 documents with structuring comments: one page
// per picture, fitted into the paper of the parameters at its top-left corner,
// as fax, run-length or JPEG data in ASCII85 text. Lines end with CR LF.
#include <cstdint>
#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Between the header and the trailer: where the "%%Pages:" line and the next
// page begin, the pages so far, and whether a write or a page failed (then
// the trailer is not written, so the file does not read as whole).
struct TPSDocument {
  std::int64_t PagesLine = 0;
  std::int64_t NextPage = 0;
  int Pages = 0;
  bool Failed = false;
};

std::unique_ptr<TPSDocument> PSWriteHeader(qvx::TStream& Stream, const TIOParams& IOParams);
// Adds the picture as the next page and counts it on the "%%Pages:" line in
// place. A refused picture or a failed write sets the aborting flag.
void PSWritePage(TPSDocument& State, qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress);
// "%%Trailer" and "%%EOF" after the last page, unless the document failed;
// frees the state. False when nothing or not all was written.
bool PSWriteTrailer(std::unique_ptr<TPSDocument>& State, qvx::TStream& Stream);
// Header, one page and trailer (the registry's writer of PostScript).
void PSWriteImage(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace imaging
