/*
 * Writes 100000 patterned bytes to a temporary file and reads them back through
 * THtBufferedFileStream at positions chosen around its buffer, comparing bytes, length and new
 * position each time.
 */
#include <gtest/gtest.h>

#include "Common/xStreams.h"
#include "import/base/htBufferedFile.h"
#include "support/TempFolder.h"

namespace {

using html::THtBufferedFileStream;

TEST(BufferedFile, ReadsWhatTheFileHoldsAcrossItsBuffer)
{
  const qvx::testing::TempFolder folder;
  std::string data(100000, '\0');
  // i * 7 alone repeats every 256 bytes; adding i / 256 makes neighbouring blocks differ, so a
  // read from the wrong block shows.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 256);
  qvx::TMemoryStream(data).SaveToFile(folder.Path() + u"data.bin");
  THtBufferedFileStream file(folder.Path() + u"data.bin");
  EXPECT_EQ(file.Size(), 100000);
  // Position, then count: inside the first buffer, across its end, larger
  // than a buffer, backwards, and past the end of the file.
  const std::pair<std::int64_t, std::size_t> reads[] = {
      {0, 10}, {10, 5}, {32760, 20}, {32770, 40000}, {100, 70000}, {5, 3}, {99990, 100}, {100000, 1}, {200000, 4},
  };
  for (const auto& [position, count] : reads) {
    file.SetPosition(position);
    std::string got(count, '\0');
    // Read returns what it could deliver: 100 bytes asked at 99990 give 10.
    got.resize(file.Read(got.data(), count));
    const std::string expected = position < 100000 ? data.substr(static_cast<std::size_t>(position), count) : "";
    EXPECT_EQ(got, expected) << position << " " << count;
    EXPECT_EQ(file.Position(), position + static_cast<std::int64_t>(expected.size()));
  }
  EXPECT_THROW(file.Write("x", 1), qvx::EWriteError);
  EXPECT_THROW(THtBufferedFileStream(folder.Path() + u"missing.bin"), qvx::EFOpenError);
}

}  // namespace
