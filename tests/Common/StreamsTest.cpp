#include <gtest/gtest.h>

#include <unistd.h>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"

using namespace qvx;

TEST(MemoryStream, ReadsWritesSeeksAndGrows)
{
  TMemoryStream s;
  s.WriteBytes("hello");
  s.SetPosition(3);
  s.WriteBytes("p me");
  EXPECT_EQ(s.Data(), "help me");
  s.SetPosition(5);
  EXPECT_EQ(s.ReadRest(), "me");
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0u);
  EXPECT_THROW(s.ReadBuffer(&c, 1), EReadError);
  s.SetSize(4);
  EXPECT_EQ(s.Data(), "help");
  EXPECT_EQ(s.Position(), 4);
}

TEST(MemoryStream, CopyFromZeroCopiesTheWholeSource)
{
  TMemoryStream source("abcdef");
  source.SetPosition(4);
  TMemoryStream dest;
  EXPECT_EQ(dest.CopyFrom(source, 0), 6);
  EXPECT_EQ(dest.Data(), "abcdef");
  source.SetPosition(1);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(source, 3), 3);
  EXPECT_EQ(part.Data(), "bcd");
}

TEST(FileStream, RoundTripsThroughAFileAndNamesMissingFiles)
{
  char dir[] = "/tmp/qvx-streamXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const String name = Utf8ToString(std::string(dir) + "/caf\xC3\xA9.bin");
  TMemoryStream(RawByteString("\0\x01\xFFz", 4)).SaveToFile(name);
  TMemoryStream loaded;
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.Data(), RawByteString("\0\x01\xFFz", 4));
  {
    TFileStream file(name, fmOpenReadWrite);
    EXPECT_EQ(file.Size(), 4);
    file.SetSize(2);
  }
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.Data().size(), 2u);
  unlink(StringToUtf8(name).c_str());
  rmdir(dir);
  try {
    TFileStream missing(name, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(name), String::npos);
  }
}
