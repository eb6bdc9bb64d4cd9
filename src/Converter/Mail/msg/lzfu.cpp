/*
 * Decodes a compressed RTF stream, or copies out a stored one, after checking its header against
 * the bytes really given. Callers ask for the buffer size, allocate it, then decode;
 * LzfuDecompressBytes does all of this. Both entry points check the header through ReadHeader, so
 * decoding does not rely on the earlier size call. Failures go through Fail, which fills the
 * optional error and gives the -1 that is passed back up.
 */
#include "Converter/Mail/msg/lzfu.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Common/xByteOrder.h"

namespace qvx {

namespace {

constexpr std::uint32_t kSignatureCompressed = 0x75465A4C;    // "LZFu"
constexpr std::uint32_t kSignatureUncompressed = 0x414C454D;  // "MELA"
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kDictionarySize = 4096;
// One control byte and eight references of two bytes give at most 8 * 17 bytes.
constexpr std::uint64_t kMaxExpansion = 8;

constexpr char kInitialDictionary[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
// Drops the terminating NUL that sizeof counts. The length is also the first write position, so
// one character more or less in the prefix would shift what references point at; hence the assert.
constexpr std::size_t kInitialDictionaryLength = sizeof kInitialDictionary - 1;
static_assert(kInitialDictionaryLength == 207);

const std::array<std::uint32_t, 256>& CRCTable()
{
  static std::array<std::uint32_t, 256> table;
  static std::once_flag built;
  std::call_once(built, [] {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  });
  return table;
}

// Starts at 0 and does not invert the result, unlike the common CRC-32, so a stock routine with
// the same polynomial gives other values.
std::uint32_t ComputeCRC(const std::uint8_t* data, std::size_t size)
{
  const auto& table = CRCTable();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

template <typename... Args>
int Fail(TLzfuError* error, TLzfuErrorKind kind, const char* format, Args... args)
{
  if (error) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    error->Kind = kind;
    error->Message = text;
  }
  return -1;
}

struct THeader {
  std::uint32_t CompSize, RawSize, CompType, CRC;
};

// Reads and checks the header; answers 1 or -1 as the entry points do.
int ReadHeader(const char* function, const std::uint8_t* data, std::int64_t dataSize, THeader& header,
               TLzfuError* error)
{
  // Must come first: the header reads below need all 16 bytes. Even the size shown in the message
  // is read only when its 4 bytes are there.
  if (dataSize < static_cast<std::int64_t>(kHeaderSize))
    return Fail(error, lekSizeMismatch, "%s: mismatch in compressed data size (%" PRIu32 " != %" PRId64 ").",
                function, dataSize >= 4 ? GetLE32(data) - 12 : 0u, dataSize - 16);
  header = {GetLE32(data), GetLE32(data + 4), GetLE32(data + 8), GetLE32(data + 12)};
  if (header.CompType != kSignatureCompressed && header.CompType != kSignatureUncompressed)
    return Fail(error, lekUnsupportedSignature, "%s: unsupported compression signature: 0x%08" PRIx32 ".", function,
                header.CompType);
  // CompSize counts what follows its own 4 bytes, so it includes the other 12 header bytes: a
  // 10-byte body means dataSize 26 and CompSize 22, and both sides give 10.
  if (static_cast<std::int64_t>(header.CompSize) - 12 != dataSize - 16)
    return Fail(error, lekSizeMismatch, "%s: mismatch in compressed data size (%" PRIu32 " != %" PRId64 ").",
                function, header.CompSize - 12, dataSize - 16);
  // Bounds RawSize before a caller allocates by it: a 17-byte compressed body may claim at most
  // 136 bytes, a stored one no more than its own length, which the copy in lzfu_decompress relies
  // on.
  const std::uint64_t body = static_cast<std::uint64_t>(dataSize) - kHeaderSize;
  const std::uint64_t most = header.CompType == kSignatureUncompressed ? body : body * kMaxExpansion;
  if (header.RawSize > most)
    return Fail(error, lekImplausibleSize, "%s: uncompressed data size exceeds what the data can hold.", function);
  return 1;
}

}  // namespace

int lzfu_get_uncompressed_data_size(const std::uint8_t* data, std::int64_t dataSize, std::size_t* outSize,
                                    TLzfuError* error)
{
  static const char function[] = "lzfu_get_uncompressed_data_size";
  if (!data) return Fail(error, lekInvalidArgument, "%s: invalid compressed data.", function);
  if (dataSize < 0)
    return Fail(error, lekInvalidArgument, "%s: invalid compressed data size value exceeds maximum.", function);
  if (!outSize) return Fail(error, lekInvalidArgument, "%s: invalid uncompressed data size.", function);
  THeader header;
  if (ReadHeader(function, data, dataSize, header, error) < 0) return -1;
  *outSize = static_cast<std::size_t>(header.RawSize) + 2;
  return 1;
}

int lzfu_decompress(std::uint8_t* output, std::size_t* outSize, const std::uint8_t* data, std::int64_t dataSize,
                    TLzfuError* error)
{
  static const char function[] = "lzfu_decompress";
  if (!output) return Fail(error, lekInvalidArgument, "%s: invalid uncompressed data.", function);
  if (!outSize) return Fail(error, lekInvalidArgument, "%s: invalid uncompressed data size.", function);
  if (!data) return Fail(error, lekInvalidArgument, "%s: invalid compressed data.", function);
  if (dataSize < 0)
    return Fail(error, lekInvalidArgument, "%s: invalid compressed data size value exceeds maximum.", function);

  std::uint8_t dictionary[kDictionarySize] = {};
  std::memcpy(dictionary, kInitialDictionary, kInitialDictionaryLength);
  std::size_t writePos = kInitialDictionaryLength;

  THeader header;
  if (ReadHeader(function, data, dataSize, header, error) < 0) return -1;
  const std::size_t capacity = *outSize;
  if (capacity < header.RawSize) {
    *outSize = header.RawSize;
    return Fail(error, lekOutputTooSmall, "%s: uncompressed data too small.", function);
  }
  const std::uint8_t* body = data + kHeaderSize;
  const std::size_t bodySize = static_cast<std::size_t>(dataSize) - kHeaderSize;
  if (header.CompType == kSignatureUncompressed) {
    std::memcpy(output, body, header.RawSize);
    *outSize = header.RawSize;
    return 1;
  }
  const std::uint32_t crc = ComputeCRC(body, bodySize);
  if (crc != header.CRC)
    return Fail(error, lekCRCMismatch, "%s: mismatch in crc ( %" PRIu32 " != %" PRIu32 " ).", function, header.CRC,
                crc);

  std::size_t produced = 0;
  const auto put = [&](std::uint8_t b) {
    output[produced++] = b;
    dictionary[writePos] = b;
    writePos = (writePos + 1) % kDictionarySize;
    // Zeroes the slot ahead, so a reference to the write position itself copies zeros instead of
    // bytes left from the previous lap of the dictionary.
    dictionary[writePos] = 0;
  };
  std::size_t pos = 0;
  while (pos < bodySize) {
    const std::uint8_t control = body[pos++];
    // Control bits go from the lowest up: 0 is a literal byte, 1 a two-byte reference. The data
    // may end before all 8 bits are used.
    for (int bit = 0; bit < 8 && pos < bodySize; ++bit) {
      if ((control & (1 << bit)) == 0) {
        if (produced >= capacity) {
          *outSize = produced;
          return Fail(error, lekOutputTooSmall, "%s: uncompressed data too small.", function);
        }
        put(body[pos++]);
        continue;
      }
      if (bodySize - pos < 2) {
        *outSize = 0;
        return Fail(error, lekMissingData, "%s: missing compressed data.", function);
      }
      // High byte first: 12 bits of dictionary offset, then 4 bits of length less 2. Bytes 0C F3
      // give offset 207, the first slot after the prefix, and length 5.
      const std::uint16_t reference = static_cast<std::uint16_t>((body[pos] << 8) | body[pos + 1]);
      pos += 2;
      std::size_t offset = reference >> 4;
      const std::size_t length = (reference & 0x0F) + 2;
      if (capacity - produced < length) {
        *outSize = produced + length;
        return Fail(error, lekOutputTooSmall, "%s: uncompressed data too small.", function);
      }
      // Copies byte by byte, since the source may run into bytes this same reference writes: an
      // offset one slot behind the write position with length 5 repeats that byte five times.
      for (std::size_t i = 0; i < length; ++i) {
        put(dictionary[offset]);
        offset = (offset + 1) % kDictionarySize;
      }
    }
  }
  *outSize = produced;
  return 1;
}

bool LzfuDecompressBytes(std::string_view data, RawByteString& result)
{
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t size = 0;
  if (lzfu_get_uncompressed_data_size(bytes, static_cast<std::int64_t>(data.size()), &size) < 0) return false;
  RawByteString buffer(size, '\0');
  // size goes in as the buffer's capacity and comes back as the bytes produced, which the resize
  // below cuts to. result is assigned only after success, so a failure leaves it as it was.
  if (lzfu_decompress(reinterpret_cast<std::uint8_t*>(buffer.data()), &size, bytes,
                      static_cast<std::int64_t>(data.size())) < 0)
    return false;
  buffer.resize(size);
  result = std::move(buffer);
  return true;
}

}  // namespace qvx
