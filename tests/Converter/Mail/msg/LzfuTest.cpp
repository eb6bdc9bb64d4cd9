/*
 * Runs the LZFu decoder over small byte strings and compares result code, error, size and output
 * with known answers. Decode is the shared path: it hands a buffer of a chosen capacity to
 * lzfu_decompress and returns what comes back, so success and failure are checked alike. The input
 * starts with a 16-byte little-endian header: the number of bytes after the first field, the
 * unpacked size, the signature and the CRC. The failure cases alter one of these fields, the
 * length of the data or the capacity.
 */
#include <gtest/gtest.h>

#include "Common/xByteOrder.h"
#include "Converter/Mail/msg/lzfu.h"

using namespace qvx;

namespace {

// Reads two digits per byte and stops at the end of the string, so a last digit without a partner
// is dropped.
RawByteString Hex(const char* hex)
{
  RawByteString out;
  for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

// The two examples of the public format description.
const RawByteString kHelloWorld =
    Hex("2d0000002b0000004c5a4675f1c5c7a703000a007263706731323542320af32068656c0900206277"
        "05b06c647d0a800fa0");
const RawByteString kRepeated = Hex("1a0000001c0000004c5a4675e2d44b51410004205758595a0d6e7d010eb0");

// Size goes in as the capacity and comes out as the size the decoder reports, which on failure
// need not be the number of bytes written.
struct TDecoded {
  int Result;
  std::size_t Size;
  RawByteString Output;
  TLzfuError Error;
};

TDecoded Decode(const RawByteString& data, std::size_t capacity)
{
  // The 0x55 fill makes bytes the decoder left alone differ from the zeros that the end reference
  // writes.
  TDecoded d{0, capacity, RawByteString(capacity, '\x55'), {}};
  d.Result = lzfu_decompress(reinterpret_cast<std::uint8_t*>(d.Output.data()), &d.Size,
                             reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::int64_t>(data.size()),
                             &d.Error);
  // A failed call keeps the full buffer; only after success does Size give the length of the
  // output.
  if (d.Result == 1) d.Output.resize(d.Size);
  return d;
}

const std::uint8_t* Bytes(const RawByteString& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

TEST(Lzfu, PublicExamplesDecodeToTheirRTF)
{
  struct {
    const RawByteString& data;
    const char* rtf;
  } const cases[] = {{kHelloWorld, "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"},
                     {kRepeated, "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}"}};
  for (const auto& c : cases) {
    std::size_t size = 0;
    ASSERT_EQ(lzfu_get_uncompressed_data_size(Bytes(c.data), static_cast<std::int64_t>(c.data.size()), &size), 1);
    // The size call answers two more than the header's field: 43 becomes 45 for the first example
    // and 28 becomes 30 for the second.
    EXPECT_EQ(size, std::strlen(c.rtf) + 2);
    const TDecoded d = Decode(c.data, size);
    ASSERT_EQ(d.Result, 1) << d.Error.Message;
    // The end reference copies two zero bytes.
    EXPECT_EQ(d.Output, RawByteString(c.rtf) + RawByteString(2, '\0'));
    RawByteString bytes;
    ASSERT_TRUE(LzfuDecompressBytes(c.data, bytes));
    EXPECT_EQ(bytes, d.Output);
  }
}

TEST(Lzfu, UncompressedFormGivesItsBytes)
{
  RawByteString mela;
  // The first field leaves itself out: 12 bytes of remaining header plus 5 of data.
  AppendLE32(mela, 12 + 5);
  AppendLE32(mela, 5);
  AppendLE32(mela, 0x414C454D);
  AppendLE32(mela, 0);
  mela += "{\\rtf";
  // Capacity 7 is more than the 5 bytes stored, so the reported size has to shrink to match; this
  // form has no end reference to add zeros.
  const TDecoded d = Decode(mela, 7);
  ASSERT_EQ(d.Result, 1);
  EXPECT_EQ(d.Output, "{\\rtf");
}

TEST(Lzfu, FailuresCarryTheirMessages)
{
  RawByteString badCRC = kHelloWorld;
  badCRC[12] ^= 1;
  RawByteString badSignature = kHelloWorld;
  badSignature[8] = 'X';
  struct {
    const char* what;
    RawByteString data;
    std::size_t capacity;
    TLzfuErrorKind kind;
    const char* message;
    // The body sizes in the messages follow from the header: 45 - 12 = 33 bytes announced, against
    // 50 - 16 = 34 with a byte added and 10 - 16 = -6 for the cut header. A buffer that is too
    // small reports the size needed, 43; the other cases leave the capacity of 100.
    std::size_t reportedSize;
  } const cases[] = {
      {"bad crc", badCRC, 100, lekCRCMismatch, "lzfu_decompress: mismatch in crc ( 2814887408 != 2814887409 ).", 100},
      {"one byte short", kHelloWorld, 42, lekOutputTooSmall, "lzfu_decompress: uncompressed data too small.", 43},
      {"one byte too many", kHelloWorld + "x", 100, lekSizeMismatch,
       "lzfu_decompress: mismatch in compressed data size (33 != 34).", 100},
      {"signature", badSignature, 100, lekUnsupportedSignature,
       "lzfu_decompress: unsupported compression signature: 0x75465a58.", 100},
      {"cut header", kHelloWorld.substr(0, 10), 100, lekSizeMismatch,
       "lzfu_decompress: mismatch in compressed data size (33 != -6).", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TDecoded d = Decode(c.data, c.capacity);
    EXPECT_EQ(d.Result, -1);
    EXPECT_EQ(d.Error.Kind, c.kind);
    EXPECT_EQ(d.Error.Message, c.message);
    EXPECT_EQ(d.Size, c.reportedSize);
  }
}

TEST(Lzfu, ReferenceSplitByTheEndIsMissingData)
{
  // One control byte announcing a reference, then only one of its two bytes.
  RawByteString data;
  // The length is given because the literal contains a zero byte. Bit 0 of the control byte is
  // set, so the first item is a reference.
  const RawByteString body("\x01\x00", 2);
  AppendLE32(data, 12 + static_cast<std::uint32_t>(body.size()));
  AppendLE32(data, 2);
  AppendLE32(data, 0x75465A4C);
  // This CRC starts at 0 and is not inverted at the end, unlike the common CRC-32. It has to
  // match, or the checksum error would hide the one under test.
  std::uint32_t crc = 0;
  {  // the format's CRC of the body, computed the slow way
    for (const char ch : body) {
      crc ^= static_cast<std::uint8_t>(ch);
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
  }
  AppendLE32(data, crc);
  data += body;
  const TDecoded d = Decode(data, 10);
  EXPECT_EQ(d.Result, -1);
  EXPECT_EQ(d.Error.Message, "lzfu_decompress: missing compressed data.");
  EXPECT_EQ(d.Size, 0u);
}

TEST(Lzfu, ForgedSizesAreRefusedBeforeAllocation)
{
  RawByteString huge = kHelloWorld;
  // Offset 4 is the unpacked size; a body of 33 bytes cannot grow to nearly 4 GB.
  SetLE32(huge.data() + 4, 0xFFFFFFF0);
  std::size_t size = 0;
  TLzfuError error;
  EXPECT_EQ(lzfu_get_uncompressed_data_size(Bytes(huge), static_cast<std::int64_t>(huge.size()), &size, &error), -1);
  EXPECT_EQ(error.Kind, lekImplausibleSize);
  RawByteString mela = Hex("1000000010000000" "4d454c41" "00000000" "abcd");
  // Now the first field agrees with the 18 bytes present (14 + 4), so the remaining contradiction
  // is 16 unpacked bytes claimed for 2 stored ones.
  SetLE32(mela.data(), 12 + 2);
  EXPECT_EQ(lzfu_get_uncompressed_data_size(Bytes(mela), static_cast<std::int64_t>(mela.size()), &size, &error), -1);
  RawByteString out;
  EXPECT_FALSE(LzfuDecompressBytes(mela, out));
  EXPECT_FALSE(LzfuDecompressBytes("", out));
  EXPECT_EQ(lzfu_get_uncompressed_data_size(nullptr, 0, &size, &error), -1);
  EXPECT_EQ(error.Message, "lzfu_get_uncompressed_data_size: invalid compressed data.");
  EXPECT_EQ(lzfu_get_uncompressed_data_size(Bytes(kHelloWorld), -1, &size, &error), -1);
  EXPECT_EQ(error.Message, "lzfu_get_uncompressed_data_size: invalid compressed data size value exceeds maximum.");
}
