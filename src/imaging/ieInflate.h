#pragma once
// Whole-buffer inflate of a zlib stream (the deflate-compressed TIFF strips).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Common/xException.h"

namespace imaging {

// imaging's own: the engine's zip layer, which has one of this name, lies above it.
class EZDecompressionError : public qvx::Exception {
public:
  using Exception::Exception;
};

// The inflated bytes, at most OutLimit of them (inflating stops there). The
// output starts at OutEstimate bytes (one step when 0) and grows in steps of
// the input size rounded up to 256. A data error, a memory error or a
// needed dictionary keep what was inflated before; input that ends before
// the stream does raises EZDecompressionError "Error".
std::vector<std::uint8_t> InflateBuffer(std::span<const std::uint8_t> In, std::size_t OutEstimate,
                                        std::size_t OutLimit);

}  // namespace imaging
