#include <gtest/gtest.h>

#include <string>

#include "Common/xStreams.h"
#include "imaging/ieDib.h"
#include "imaging/ieStreams.h"

namespace imaging {
namespace {

qvx::TMemoryStream Numbered(int size)
{
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (int i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return qvx::TMemoryStream(bytes);
}

TEST(ImagingReadStream, RelativePositionsStartWhereTheInputStood)
{
  qvx::TMemoryStream input = Numbered(250);
  input.SetPosition(100);
  {
    TIEBufferedReadStream stream(input, 16, true);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Size(), 150);
    std::uint8_t byte = 0;
    stream.Seek(40, qvx::soBeginning);
    EXPECT_EQ(stream.Seek(0, qvx::soBeginning), 0);
    ASSERT_EQ(stream.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 100);
  }
  // Freed, the input continues at the logical position, not the window's end.
  EXPECT_EQ(input.Position(), 101);
}

TEST(ImagingReadStream, ShortReadSetsOverPositionUntilTheNextFullRead)
{
  qvx::TMemoryStream input = Numbered(50);
  TIEBufferedReadStream stream(input, 8, false);
  stream.Seek(30, qvx::soBeginning);
  std::uint8_t bytes[20] = {};
  ASSERT_EQ(stream.Read(bytes, 16), 16u);  // across two windows
  EXPECT_EQ(bytes[0], 30);
  EXPECT_EQ(bytes[15], 45);
  EXPECT_FALSE(stream.OverPosition());
  EXPECT_EQ(stream.Read(bytes, 10), 4u);
  EXPECT_EQ(bytes[3], 49);
  EXPECT_TRUE(stream.OverPosition());
  stream.Seek(0, qvx::soBeginning);
  EXPECT_EQ(stream.Read(bytes, 3), 3u);
  EXPECT_FALSE(stream.OverPosition());
}

TEST(ImagingReadStream, SeekFromTheEndCountsBackwardsWhateverTheSign)
{
  qvx::TMemoryStream input = Numbered(64);
  TIEBufferedReadStream stream(input, 1024, false);
  EXPECT_EQ(stream.Seek(-4, qvx::soEnd), 60);
  EXPECT_EQ(stream.Seek(4, qvx::soEnd), 60);
  EXPECT_FALSE(stream.OverPosition());
  EXPECT_EQ(stream.Seek(0, qvx::soEnd), 64);
  EXPECT_TRUE(stream.OverPosition());
  EXPECT_EQ(stream.Seek(-500, qvx::soCurrent), 0);
}

TEST(ImagingReadStream, PassThroughWithoutBufferAndRefusesToWrite)
{
  qvx::TMemoryStream input = Numbered(10);
  TIEBufferedReadStream stream(input, 0, false);
  std::uint8_t bytes[4] = {};
  EXPECT_EQ(stream.Read(bytes, 4), 4u);
  EXPECT_EQ(input.Position(), 4);
  EXPECT_THROW(stream.Write(bytes, 1), EIEException);
}

// Counts the writes that reach the output.
class TCountingStream : public qvx::TMemoryStream {
public:
  std::size_t Write(const void* buffer, std::size_t count) override
  {
    ++Writes;
    return TMemoryStream::Write(buffer, count);
  }
  int Writes = 0;
};

TEST(ImagingWriteStream, FlushesWhenFullAndTheRestWhenFreed)
{
  TCountingStream output;
  const std::string data(20000, 'x');
  {
    TIEBufferedWriteStream stream(output, 8192);
    for (std::size_t at = 0; at < data.size(); at += 1000) EXPECT_EQ(stream.Write(data.data() + at, 1000), 1000u);
    EXPECT_EQ(output.Writes, 2);
    EXPECT_EQ(output.Size(), 16384);
    std::uint8_t byte = 0;
    EXPECT_THROW(stream.Read(&byte, 1), EIEException);
  }
  EXPECT_EQ(output.Writes, 3);
  EXPECT_EQ(output.Data(), data);
}

TEST(ImagingWriteStream, SeekFlushesFirst)
{
  qvx::TMemoryStream output;
  TIEBufferedWriteStream stream(output, 8192);
  stream.Write("abcdef", 6);
  EXPECT_EQ(stream.Seek(2, qvx::soBeginning), 2);
  stream.Write("Z", 1);
  stream.Flush();
  EXPECT_EQ(output.Data(), "abZdef");
}

}  // namespace
}  // namespace imaging
