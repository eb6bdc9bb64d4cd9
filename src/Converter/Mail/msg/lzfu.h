#pragma once
// The compressed RTF of Outlook messages (LZFu, with the uncompressed "MELA"
// form): a 16-byte header, then LZ77 data over a 4,096-byte dictionary that
// starts with a fixed RTF prefix.
#include <cstdint>
#include <string>

#include "Common/xTypes.h"

namespace qvx {

enum TLzfuErrorKind {
  lekNone,
  lekInvalidArgument,      // missing or negative arguments
  lekUnsupportedSignature,
  lekSizeMismatch,         // the data is not COMPSIZE + 4 bytes
  lekImplausibleSize,      // RAWSIZE beyond what the data can hold
  lekOutputTooSmall,
  lekCRCMismatch,
  lekMissingData,          // a reference cut off by the end of the data
};

struct TLzfuError {
  TLzfuErrorKind Kind = lekNone;
  std::string Message;  // begins with the function's name and a colon
};

// Sets outSize to RAWSIZE + 2 (room for the end reference) and answers 1, or
// answers -1 and fills error.
int lzfu_get_uncompressed_data_size(const std::uint8_t* data, std::int64_t dataSize, std::size_t* outSize,
                                    TLzfuError* error = nullptr);
// Decodes into output (outSize bytes); answers 1 with outSize set to the bytes
// produced, or -1 with error filled.
int lzfu_decompress(std::uint8_t* output, std::size_t* outSize, const std::uint8_t* data, std::int64_t dataSize,
                    TLzfuError* error = nullptr);

// Both steps on a whole compressed stream: false when it cannot be decoded.
bool LzfuDecompressBytes(std::string_view data, RawByteString& result);

}  // namespace qvx
