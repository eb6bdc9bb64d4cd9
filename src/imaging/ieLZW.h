#pragma once
// The TIFF LZW coders (codes most significant bit first, 9 to 12 bits, the
// width changing one code early, a clear code before code 4094), the
// defaults the start-up stores in the settings. The GIF coders are giflib's.
#include <cstddef>
#include <cstdint>

#include "Common/xStreams.h"

namespace imaging {

// Each call returns the next LineSize bytes of the strip (bytes the data do
// not reach are 0), valid until the next call; null after a broken code
// table. The first call (Id null) makes the state; a call with a null
// CompBuf frees it and returns null. Nothing past CompSize is read.
const std::uint8_t* TIFFLZWDecompress(const std::uint8_t* CompBuf, std::size_t CompSize, int LineSize, void*& Id,
                                      int FillOrder);
// Each call codes one row into the strip's code stream (codes run on across
// rows); a call with null InData ends the strip and frees the state.
void TIFFLZWCompress(const std::uint8_t* InData, int InputLen, qvx::TStream& OutStream, void*& Id);

}  // namespace imaging
