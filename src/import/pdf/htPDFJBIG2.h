#pragma once
// JBIG2Decode images through jbig2dec (embedded streams with their global
// segments), behind an allocator bounded by the one picture.
#include <cstdint>

#include "import/pdf/htPDFObjects.h"

namespace html {

class TJBIG2Image {
public:
  // What jbig2dec may allocate besides the page itself (symbols, regions).
  static constexpr std::uint64_t kWorkingMemory = std::uint64_t{64} << 20;

  // The page of Data (with Globals' segments first, when given) as rows of
  // ceil(Width / 8) bytes, 0 black. A page whose declared size passes the
  // pixel cap is refused before decoding. Raises EHtOfficeException
  // "Invalid JBIG2 image" for anything jbig2dec rejects.
  static RawByteString Decode(const RawByteString& Data, const RawByteString* Globals, int& Width, int& Height);
};

}  // namespace html
