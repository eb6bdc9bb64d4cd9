/*
 * Inflates a zlib stream held in memory into a vector that grows as needed up to the caller's
 * limit. One loop refills the input, makes room for output and calls inflate until the stream ends
 * or the limit is reached.
 */
#include "imaging/ieInflate.h"

#include <algorithm>

#include <zlib.h>

namespace imaging {
namespace {

[[noreturn]] void RaiseError()
{
  throw EZDecompressionError(u"Error");
}

}  // namespace

std::vector<std::uint8_t> InflateBuffer(std::span<const std::uint8_t> In, std::size_t OutEstimate,
                                        std::size_t OutLimit)
{
  // An input of 1000 bytes gives a step of 1024; an empty one gives 256, because a step of 0 would
  // never enlarge the output.
  const std::size_t step = (In.size() + 255) / 256 * 256 + (In.empty() ? 256 : 0);
  std::vector<std::uint8_t> out(std::min(OutEstimate > 0 ? OutEstimate : step, OutLimit));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) RaiseError();
  // zlib counts in 32 bits: the input goes in by pieces of at most 1 GiB.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t inAt = 0, produced = 0;
  int result = Z_OK;
  for (;;) {
    if (z.avail_in == 0 && inAt < In.size()) {
      const std::size_t n = std::min(kPiece, In.size() - inAt);
      z.next_in = const_cast<Bytef*>(In.data() + inAt);
      z.avail_in = static_cast<uInt>(n);
      inAt += n;
    }
    if (produced == out.size()) {
      if (out.size() >= OutLimit) break;  // the caller's bound
      out.resize(std::min(out.size() + step, OutLimit));
    }
    const std::size_t room = std::min(kPiece, out.size() - produced);
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(room);
    result = inflate(&z, Z_NO_FLUSH);
    // What inflate left unused in avail_out is subtracted from the room offered.
    produced += room - z.avail_out;
    if (result == Z_STREAM_END || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_NEED_DICT) break;
    if (result != Z_OK) {  // no progress: the input ended before the stream
      // z_stream has no destructor, so its memory is released before throwing.
      inflateEnd(&z);
      RaiseError();
    }
  }
  if (inflateEnd(&z) != Z_OK) RaiseError();
  out.resize(produced);
  out.shrink_to_fit();
  return out;
}

}  // namespace imaging
