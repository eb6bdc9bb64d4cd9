#pragma once
// The two pixel limits of the program and the one picture guard. Sides and
// products are 64-bit and are checked before anything is sized, so a header's
// hostile numbers never reach an allocation.
#include <cstdint>

namespace imaging {

// Pictures decoded from a file: the ceiling of the picture guard below, however
// many bytes the data hold. 2^27 pixels (16384 x 8192) is 512 MiB as 32-bit
// pixels; so no higher.
inline constexpr std::uint64_t kMaxDecodePixels = std::uint64_t{1} << 27;

// Pages and canvases the program sizes itself (TIFF output pages): checked by
// TIEBitmap::Allocate. 2^28 pixels (16384 x 16384).
inline constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 28;

// Both sides positive and their product within the limit (no wrap-around).
bool FitsDecodeLimit(std::uint64_t Width, std::uint64_t Height);
bool FitsCanvasLimit(std::uint64_t Width, std::uint64_t Height);

// The one picture guard. Missing data decode blank (or stop the decoder), so
// a header alone could buy a picture near the decode limit: a picture may
// claim a fixed allowance of pixels, and beyond it at most this many pixels
// per byte of its data present (run-length rows need about 510 a byte, flat
// deflate or LZW areas under 1,024).
inline constexpr std::uint64_t kMaxPixelsPerDataByte = 1024;
inline constexpr std::uint64_t kPixelAllowance = std::uint64_t{1} << 24;
// FitsDecodeLimit, and the picture within what DataBytes can describe. Checks
// only; readers of a header that size nothing call it alone.
bool FitsDataLimit(std::uint64_t Width, std::uint64_t Height, std::uint64_t DataBytes);
// What every decoder calls right before it allocates a picture's buffer:
// FitsDataLimit, then the buffer's bytes (BitsPerPixel a pixel) charged to the
// calling thread's work budget, so the pictures of one import share its floor.
// False refuses the picture (nothing is charged then); a stop request still
// raises qvx::EWorkCancelled.
bool AdmitPicture(std::uint64_t Width, std::uint64_t Height, std::uint64_t DataBytes, int BitsPerPixel);

}  // namespace imaging
