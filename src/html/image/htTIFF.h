#pragma once
// TIFF pages for the engine: every page of a TIFF stream through the imaging
// library's reader, each as PNG bytes.
#include <vector>

#include "Common/xStreams.h"
#include "html/fonts/htBitmapData.h"

namespace html {

// From the stream's position, the first MaxPages pages (pages past it are
// left out, and so are the pages after the decoded pixels reach 16,384 per
// byte of the file). False, with Pages empty, when the stream is no TIFF or any page
// read cannot be decoded (pages above the pixel cap included).
bool ReadTIFFPages(qvx::TStream& Data, std::vector<TBytes>& Pages, std::size_t MaxPages);

}  // namespace html
