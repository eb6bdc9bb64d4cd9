#pragma once
// TIFF pages for the engine: every page of a TIFF stream through the imaging
// library's reader, each as PNG bytes.
#include <vector>

#include "Common/xStreams.h"
#include "html/fonts/htBitmapData.h"

namespace html {

// From the stream's position. False, with Pages empty, when the stream is no
// TIFF or any page cannot be decoded (pages above the pixel cap included).
bool ReadTIFFPages(qvx::TStream& Data, std::vector<TBytes>& Pages);

}  // namespace html
