#include <gtest/gtest.h>

#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xTempFile.h"
#include "Common/xUnicode.h"

using namespace qvx;

TEST(TemporaryFileStream, HoldsDataAndLeavesNoFileBehind)
{
  const std::filesystem::path folder(StringToUtf8(GetTempFolder()));
  const auto countFiles = [&] {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  };
  const auto before = countFiles();
  {
    TTemporaryFileStream stream;
    stream.WriteBytes("large part");
    stream.SetPosition(6);
    EXPECT_EQ(stream.ReadRest(), "part");
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
  }
  EXPECT_EQ(countFiles(), before);
}
