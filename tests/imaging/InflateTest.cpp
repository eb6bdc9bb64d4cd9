/*
 * Checks that InflateBuffer unpacks zlib data to its exact size, stops at the caller's bound, and
 * tells cut input from damaged input. The test data is packed with zlib itself, so the results do
 * not rest on the code under test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <zlib.h>

#include "imaging/ieInflate.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Deflate(const TBytes& Data)
{
  // compressBound is the worst case; compress2 then sets size to the bytes used.
  uLongf size = compressBound(static_cast<uLong>(Data.size()));
  TBytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, Data.data(), static_cast<uLong>(Data.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

TBytes Pattern(std::size_t Size)
{
  TBytes data(Size);
  // In each full run of 251 bytes 200 are zero, so the data pack well.
  for (std::size_t i = 0; i < Size; ++i)
    data[i] = static_cast<std::uint8_t>(i % 251 < 200 ? 0 : i * 7);
  return data;
}

TEST(InflateBuffer, GrowsInStepsToTheExactSize)
{
  const TBytes data = Pattern(300000);  // many times its deflated size
  const TBytes packed = Deflate(data);
  ASSERT_LT(packed.size() * 20, data.size());
  // The second argument, whether too small or exact, must not change the result.
  EXPECT_EQ(InflateBuffer(packed, 0, data.size() * 4), data);
  EXPECT_EQ(InflateBuffer(packed, 1000, data.size() * 4), data);
  EXPECT_EQ(InflateBuffer(packed, data.size(), data.size()), data);
}

TEST(InflateBuffer, StopsAtTheCallersBound)
{
  const TBytes bomb = Deflate(TBytes(20 << 20, 0));  // 20 MiB of zeros in a few KB
  ASSERT_LT(bomb.size(), 64u << 10);
  const TBytes out = InflateBuffer(bomb, 0, 1 << 20);
  // Output past the bound is dropped without an exception.
  EXPECT_EQ(out.size(), 1u << 20);
  EXPECT_TRUE(InflateBuffer(bomb, 0, 0).empty());
}

TEST(InflateBuffer, CutStreamsRaiseAndDamagedOnesKeepTheirStart)
{
  const TBytes data = Pattern(50000);
  const TBytes packed = Deflate(data);
  const TBytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
  try {
    InflateBuffer(cut, 0, 1 << 20);
    ADD_FAILURE() << "a cut stream inflated";
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.Message(), u"Error");
  }
  EXPECT_THROW(InflateBuffer({}, 0, 100), EZDecompressionError);
  TBytes damaged = packed;
  // Fails at the header, so the start that is kept is empty.
  damaged[0] = 0x00;  // no zlib header
  EXPECT_TRUE(InflateBuffer(damaged, 0, 1 << 20).empty());
}

}  // namespace
}  // namespace imaging
