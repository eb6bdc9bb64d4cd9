#pragma once
// JPEG datastreams walked marker by marker without libjpeg: the length of a
// datastream (old-style JPEG TIFF pages) and the ICC profile carried in APP2
// "ICC_PROFILE" chunks, read into the parameters and cut back into markers.
// The start-of-image search (JpegFindSOI) lives with content detection.
#include <cstdint>

#include "Common/xStreams.h"

namespace imaging {

class TIOParams;

// Bytes from the current position to the end of the datastream's EOI marker,
// or to the end of the stream when none comes; the position is restored.
std::int64_t JpegStreamLength(qvx::TStream& Stream);

// Joins the "ICC_PROFILE" APP2 chunks that come before the first frame
// marker, in sequence order (chunks missing give nothing), into
// InputICCProfile when they hold at least one byte; the position is restored.
void JpegReadICCProfile(qvx::TStream& Stream, TIOParams& IOParams);

// Replaces every APP2 marker of JPEG_MarkerList by the chunks of
// InputICCProfile, 32,000 profile bytes each, numbered 1 to n of n. A profile
// that needs more than 255 chunks (above 8,160,000 bytes) cannot be numbered
// and is left out.
void JpegAddICCMarkers(TIOParams& IOParams);

inline constexpr int kICCChunkBytes = 32000;

}  // namespace imaging
