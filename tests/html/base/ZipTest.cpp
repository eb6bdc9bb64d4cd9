/*
 * Tests compression and inflating in memory, and the stream that inflates on reading. Data made
 * elsewhere and zlib's own compress2 serve as independent references, and round trips cover sizes
 * from zero to over 2 MiB. Other tests check that inflating stops at a size limit or work budget
 * and that damaged or shortened input raises. The stream tests rely on the position left by
 * earlier reads and seeks, so their order matters.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htZip.h"

using namespace html;

namespace {

// Turns each pair of hex digits into a byte. A single digit left at the end is ignored, because
// the loop needs a full pair.
TBytes FromHex(std::string_view hex)
{
  TBytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

TBytes Sample(std::size_t n)
{
  // The bytes follow a fixed formula, so each run gets the same data: i = 20 gives (400 + 2) % 251
  // = 151.
  TBytes data(n);
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>((i * i + i / 7) % 251);
  return data;
}

std::string AsText(const TBytes& bytes)
{
  // Building from iterators keeps zero bytes, which a conversion from a C string would stop at.
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(HtZip, InflatesPythonZlibOutput)
{
  // python3: zlib.compress(bytes((i*31)%251 for i in range(300)) + b'hello hello hello', 9)
  const TBytes packed = FromHex(
      "78da6390b78bad99bdebe60f19eba8ca19dbaf7d95b4082f9bbae5f22731d390e2491b2fbc17360a2ce85f77f68d80be5f6ecfea532f79"
      "75bcb33a571c7fc6a5e991deb6f4c8637635d794e645071fb0283b2536ccdf779751c13eae76ceee5b3f656da2ab66eeb8fe4dca32a27c"
      "dad62b9fc5cd424b266fbaf841c438a870c2fa736f050dfcf37ad79c7ec5a7eb93ddb5f2c4736e2dcf8cf665479f70a8bba5b62c3ef490"
      "55c539a971c1fe7b4c8a0ef17573f7dcfe25671b533d6be78defd2569115d3b75dfd22611e563a65f3a58fa226c14513379c7f27641890"
      "dfb7f6cc6b7e3ddf9cee55275ff0687b65762c3ff69453c33dad75c9e1476caa2ec94d0b0fdc6756724ca89fb7f70e03a95ecf48cdc9c9"
      "57402201008c99cc");
  TBytes expected;
  for (int i = 0; i < 300; ++i) expected.push_back(static_cast<std::uint8_t>((i * 31) % 251));
  for (char c : std::string("hello hello hello")) expected.push_back(static_cast<std::uint8_t>(c));
  TBytes out;
  THtZIP::ZDecompress(packed, out);
  EXPECT_EQ(out, expected);
  // Decompress fills a buffer the caller has already sized, here 300 + 17 = 317 bytes, whereas
  // ZDecompress sizes its output itself.
  TBytes sized(expected.size());
  THtZIP::Decompress(packed, sized);
  EXPECT_EQ(sized, expected);
}

TEST(HtZip, RoundTripsEmptyTinyAndLargeInputs)
{
  // The largest size is 2 MiB plus 17 bytes, so the data does not end on a round block boundary;
  // size 0 checks that empty input survives both pairs of calls.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1048576 * 2 + 17}}) {
    const TBytes data = Sample(n);
    for (bool fast : {false, true}) {
      TBytes packed, unpacked;
      THtZIP::ZCompress(data, packed, fast);
      THtZIP::ZDecompress(packed, unpacked);
      EXPECT_EQ(unpacked, data) << n;
    }
    TBytes packed;
    THtZIP::Compress(data, packed);
    TBytes unpacked(n);
    THtZIP::Decompress(packed, unpacked);
    EXPECT_EQ(unpacked, data) << n;
  }
}

// PDF streams are deflated at zlib's default level: the output is what
// compress2 gives at level 6, the fast form what it gives at level 1.
TEST(HtZip, ZCompressUsesTheDefaultLevelAndTheFastestOnRequest)
{
  const TBytes data = Sample(200000);
  for (const auto& [fast, level] : {std::pair{false, 6}, std::pair{true, 1}}) {
    TBytes packed;
    THtZIP::ZCompress(data, packed, fast);
    // length goes into compress2 as the room available and comes back as the bytes written, so the
    // buffer has to be cut to it before the comparison.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    TBytes expected(length);
    ASSERT_EQ(compress2(expected.data(), &length, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
    expected.resize(length);
    EXPECT_EQ(packed, expected) << level;
  }
}

TEST(HtZip, UntrustedInflateIsCappedAndCorruptDataRaises)
{
  const TBytes data(10000, 'a');
  TBytes packed, out;
  THtZIP::ZCompress(data, packed);
  // The limit is inclusive: 10000 bytes pass with a limit of 10000 and raise with 9999.
  THtZIP::ZDecompress(packed, out, data.size());  // exactly at the limit
  EXPECT_EQ(out.size(), data.size());
  EXPECT_THROW(THtZIP::ZDecompress(packed, out, data.size() - 1), EZDecompressionError);

  // The first two bytes are the zlib header, so this damages the start of the deflate data itself.
  packed[2] ^= 0xFF;
  try {
    THtZIP::ZDecompress(packed, out);
    FAIL();
  } catch (const EZDecompressionError& e) {
    EXPECT_FALSE(e.Message().empty());
  }
}

// Untrusted inflating is charged to the thread's work budget, which stops it
// long before the cap.
TEST(HtZip, UntrustedInflateIsChargedToTheBudget)
{
  const TBytes data(std::size_t{80} << 20, 0);
  TBytes packed, out;
  THtZIP::ZCompress(data, packed);
  {
    // The 80 MiB output fits although the budget is built with 64 MiB, so the real limit lies
    // above the number passed in. The inner block ends this scope before the second budget takes
    // over.
    qvx::TWorkBudget budget(std::uint64_t{64} << 20);
    const qvx::TWorkBudgetScope scope(budget);
    THtZIP::ZDecompress(packed, out);
    EXPECT_EQ(out.size(), data.size());
    EXPECT_GE(budget.Used(), data.size());
  }
  // The zeros pack to a tiny fraction of their size, so a budget built from the packed size cannot
  // cover the 80 MiB they inflate to.
  qvx::TWorkBudget small(packed.size());
  const qvx::TWorkBudgetScope scope(small);
  EXPECT_THROW(THtZIP::ZDecompress(packed, out), qvx::EWorkBudgetExceeded);
}

TEST(FixedZDecompressionStream, RawStreamStartsMidSourceAndStopsAtItsEnd)
{
  // python3: raw deflate (wbits -15) of b'raw deflate data, raw deflate data!'
  const TBytes raw = FromHex("2b4a2c5748494dcb492c495548492c49d451284213510400");
  qvx::TMemoryStream source("PREFIX" + AsText(raw) + "TRAILER");
  source.SetPosition(6);
  // Inflating begins at the source's current position, just behind the six bytes of PREFIX. The
  // negative window size selects raw deflate, which has no zlib header or checksum.
  TFixedZDecompressionStream stream(source, -15);
  char buffer[100];
  const std::size_t n = stream.Read(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), "raw deflate data, raw deflate data!");
  // The deflate data marks its own end, so the second read returns 0 and the TRAILER bytes are
  // never taken for input.
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
}

TEST(FixedZDecompressionStream, SeeksWithinTheUncompressedData)
{
  const TBytes data = Sample(50000);
  TBytes packed;
  THtZIP::ZCompress(data, packed);
  qvx::TMemoryStream source(AsText(packed));
  TFixedZDecompressionStream stream(source);
  // The zlib format does not store the inflated length, so finding it takes inflating; the
  // position must still be 0 afterwards.
  EXPECT_EQ(stream.Size(), 50000);
  EXPECT_EQ(stream.Position(), 0);

  TBytes first(100), again(100);
  stream.ReadBuffer(first.data(), 100);
  EXPECT_EQ(stream.Seek(20000, qvx::soCurrent), 20100);
  // Deflate data can only be inflated forwards, so going back to the start means beginning again;
  // the repeated read must give the same 100 bytes.
  EXPECT_EQ(stream.Seek(0, qvx::soBeginning), 0);
  stream.ReadBuffer(again.data(), 100);
  EXPECT_EQ(again, first);
  EXPECT_EQ(TBytes(data.begin(), data.begin() + 100), first);
  stream.SetPosition(49990);
  std::uint8_t tail[20];
  // Only 10 bytes remain from 49990, so the request for 20 is cut short and tail[9] is the very
  // last byte, at 49999.
  EXPECT_EQ(stream.Read(tail, 20), 10u);
  EXPECT_EQ(tail[9], data[49999]);

  try {
    // A negative offset from the current position is refused even though the stream stands at its
    // end; going back works through an absolute position. Offsets from the end and writing are
    // refused as well.
    stream.Seek(-1, qvx::soCurrent);
    FAIL();
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.Message(), u"Invalid ZStream operation!");
  }
  EXPECT_THROW(stream.Seek(-5, qvx::soEnd), EZDecompressionError);
  EXPECT_THROW(stream.Write("x", 1), EZDecompressionError);
}

TEST(FixedZDecompressionStream, OwnsItsSourceWhenGivenOne)
{
  TBytes packed;
  THtZIP::ZCompress(TBytes{'o', 'k'}, packed);
  // Passing a unique_ptr hands the source to the stream, so nothing else has to keep it alive. The
  // value 15 expects a zlib header, unlike the -15 used for raw data.
  TFixedZDecompressionStream stream(std::make_unique<qvx::TMemoryStream>(AsText(packed)), 15);
  EXPECT_EQ(stream.ReadRest(), "ok");
}

TEST(HtZip, TruncatedStreamsRaise)
{
  const TBytes data = Sample(100000);
  TBytes packed, out;
  THtZIP::ZCompress(data, packed);
  // The cuts leave half the data, all but one byte, and the two-byte header alone. In the second
  // case only the closing checksum is incomplete, and that must still raise.
  for (const std::size_t keep : {packed.size() / 2, packed.size() - 1, std::size_t{2}}) {
    const TBytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_THROW(THtZIP::ZDecompress(cut, out), EZDecompressionError) << keep;
  }

  // Raw deflate cut short, read through the stream.
  const TBytes raw = FromHex("2b4a2c5748494dcb492c495548492c49d451284213510400");
  // Raw data has no checksum to miss, so with 12 of its 24 bytes the error has to come from the
  // input running out before the final block ends.
  qvx::TMemoryStream source(AsText(raw).substr(0, raw.size() / 2));
  TFixedZDecompressionStream stream(source, -15);
  char buffer[100];
  EXPECT_THROW(stream.Read(buffer, sizeof buffer), EZDecompressionError);
}
