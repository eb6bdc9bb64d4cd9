#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Common/xByteOrder.h"
#include "Common/xStreams.h"
#include "imaging/ieMakerNote.h"

namespace imaging {
namespace {

// A directory in either byte order: entries of {tag, type, count, value or offset}.
struct TDirectory {
  bool LittleEndian = true;
  std::string Bytes;
  void Put(std::uint32_t v, int n)
  {
    for (int i = 0; i < n; ++i) {
      const int shift = LittleEndian ? 8 * i : 8 * (n - 1 - i);
      Bytes += static_cast<char>(v >> shift);
    }
  }
  void Entries(std::initializer_list<std::array<std::uint32_t, 4>> entries)
  {
    Put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& e : entries) {
      Put(e[0], 2);
      Put(e[1], 2);
      Put(e[2], 4);
      Put(e[3], 4);
    }
    Put(0, 4);
  }
};

// A SHORT value inside an entry: left-justified in the four bytes.
std::uint32_t ShortInEntry(std::uint16_t v, bool le) { return le ? v : std::uint32_t{v} << 16; }

TEST(ImagingMakerNote, FujifilmIsLittleEndianAndWrittenWithOffsetTwelve)
{
  TDirectory d;
  d.Bytes = std::string("FUJIFILM\x0C\0\0\0", 12);
  // Directory at 12: two entries (2 + 24 + 4 bytes), the text at 42.
  d.Entries({{0x1000, ttShort, 1, 7}, {0x1001, ttAscii, 10, 42}});
  d.Bytes += std::string("FINE FUJI\0", 10);
  qvx::TMemoryStream stream(std::string(50, 'x') + d.Bytes);
  stream.SetPosition(50);
  TIETagsHandler handler;
  ASSERT_TRUE(handler.ReadFromStream(stream, static_cast<std::int64_t>(d.Bytes.size()), false, 0, true));
  EXPECT_TRUE(handler.IFD().LittleEndian);
  EXPECT_EQ(handler.IFD().ReadInteger(0x1000, 0, -1), 7);
  EXPECT_EQ(handler.IFD().ReadString(0x1001, true), "FINE FUJI");

  qvx::TMemoryStream out(std::string(31, 'y'));
  out.Seek(0, qvx::soEnd);
  const int length = handler.WriteToStream(out, 0);
  const std::string block = out.Data().substr(31);
  ASSERT_EQ(length, static_cast<int>(block.size()));
  EXPECT_EQ(block.substr(0, 12), std::string("FUJIFILM\x0C\0\0\0", 12));
  // The text's offset counts from the block's start.
  const std::uint32_t offset = qvx::GetLE32(block.data() + 12 + 2 + 12 + 8);
  EXPECT_EQ(block.substr(offset, 10), std::string("FINE FUJI\0", 10));
}

TEST(ImagingMakerNote, NikonTypeThreeKeepsItsInnerByteOrder)
{
  TDirectory d;
  d.LittleEndian = false;
  d.Bytes = std::string("Nikon\0\x02\x10\0\0" "MM\0\x2A\0\0\0\x08", 18);
  // Offsets count from the inner header at 10: the directory at 8, the text at 8 + 30.
  d.Entries({{0x0002, ttShort, 2, 0x00000064}, {0x0004, ttAscii, 8, 38}});
  d.Bytes += std::string("NORMAL \0", 8);
  qvx::TMemoryStream stream(d.Bytes);
  TIETagsHandler handler;
  ASSERT_TRUE(handler.ReadFromStream(stream, static_cast<std::int64_t>(d.Bytes.size()), true, 0, true));
  EXPECT_FALSE(handler.IFD().LittleEndian);
  EXPECT_EQ(handler.IFD().ReadInteger(2, 1, -1), 100);
  EXPECT_EQ(handler.IFD().ReadString(4, true), "NORMAL ");

  qvx::TMemoryStream out;
  ASSERT_GT(handler.WriteToStream(out, 0), 0);
  EXPECT_EQ(out.Data().substr(10, 8), std::string("MM\0\x2A\0\0\0\x08", 8));
  out.SetPosition(0);
  TIETagsHandler again;
  ASSERT_TRUE(again.ReadFromStream(out, out.Size(), true, 0, true));
  EXPECT_EQ(again.IFD().ReadInteger(2, 1, -1), 100);
  EXPECT_EQ(again.IFD().ReadString(4, true), "NORMAL ");
}

TEST(ImagingMakerNote, CasioIsBigEndianWhateverTheExifOrder)
{
  for (const bool exifLittle : {true, false}) {
    TDirectory d;
    d.LittleEndian = false;
    d.Bytes = std::string("QVC\0\0\0", 6);
    d.Entries({{0x0008, ttShort, 1, ShortInEntry(3, false)}});
    qvx::TMemoryStream stream(d.Bytes);
    TIETagsHandler handler;
    ASSERT_TRUE(handler.ReadFromStream(stream, stream.Size(), exifLittle, 0, true));
    EXPECT_FALSE(handler.IFD().LittleEndian);
    EXPECT_EQ(handler.IFD().ReadInteger(8, 0, -1), 3);
    // Written and read again, the block stays big-endian and keeps its value.
    qvx::TMemoryStream out;
    handler.WriteToStream(out, 0);
    out.SetPosition(0);
    TIETagsHandler again;
    ASSERT_TRUE(again.ReadFromStream(out, out.Size(), exifLittle, 0, true));
    EXPECT_EQ(again.IFD().ReadInteger(8, 0, -1), 3);
  }
}

TEST(ImagingMakerNote, UnparsableBlocksAndValuesPastTheEnd)
{
  TDirectory many;
  many.Put(300, 2);
  many.Bytes += std::string(3600, '\0');
  qvx::TMemoryStream manyStream(many.Bytes);
  TIETagsHandler handler;
  EXPECT_FALSE(handler.ReadFromStream(manyStream, manyStream.Size(), true, 0, false));
  EXPECT_EQ(handler.UnparsedData(), many.Bytes);
  EXPECT_EQ(handler.IFD().NumTags(), 0);
  manyStream.SetPosition(0);
  EXPECT_FALSE(handler.ReadFromStream(manyStream, manyStream.Size(), true, 0, true));
  EXPECT_TRUE(handler.UnparsedData().empty());

  TDirectory past;
  past.Entries({{1, ttLong, 4, 1000}, {2, ttShort, 1, 9}});
  qvx::TMemoryStream pastStream(past.Bytes);
  ASSERT_TRUE(handler.ReadFromStream(pastStream, pastStream.Size(), true, 0, true));
  ASSERT_EQ(handler.IFD().NumTags(), 2);
  EXPECT_EQ(handler.IFD().GetDataNum(0), 0u);
  EXPECT_EQ(handler.IFD().GetDataPos(0), 0u);
  EXPECT_EQ(handler.IFD().ReadInteger(2, 0, -1), 9);
}

TEST(ImagingMakerNote, RelocatedBlockKeepsEveryValueReachable)
{
  // A plain block at 100 of its file: offsets are positions in the file.
  TDirectory d;
  d.Entries({{1, ttAscii, 6, 100 + 42}, {2, ttLong, 2, 100 + 48}, {3, ttShort, 1, 5}});
  d.Bytes += std::string("Hello\0", 6) + std::string("\x01\0\0\0\x02\0\0\0", 8);
  qvx::TMemoryStream original(std::string(100, '\0') + d.Bytes);
  original.SetPosition(100);
  TIETagsHandler source;
  ASSERT_TRUE(source.ReadFromStream(original, static_cast<std::int64_t>(d.Bytes.size()), true, 0, true));

  qvx::TMemoryStream written(std::string(100, '\0'));
  written.Seek(0, qvx::soEnd);
  const int length = source.WriteToStream(written, 0);
  ASSERT_GT(length, 0);
  // Moved 1000 bytes later, then relocated.
  qvx::TMemoryStream moved(std::string(1000, '\0') + written.Data());
  TIETagsHandlerRelocator(moved, 1100, 1000, true).Relocate();
  moved.SetPosition(1100);
  TIETagsHandler again;
  ASSERT_TRUE(again.ReadFromStream(moved, length, true, 0, true));
  EXPECT_EQ(again.IFD().ReadString(1, true), "Hello");
  EXPECT_EQ(again.IFD().ReadInteger(2, 1, -1), 2);
  EXPECT_EQ(again.IFD().ReadInteger(3, 0, -1), 5);
}

TEST(ImagingMakerNote, AssignCopiesTheBlockAndItsEntries)
{
  TDirectory d;
  d.Entries({{1, ttAscii, 6, 18}});
  d.Bytes += std::string("Hello\0", 6);
  qvx::TMemoryStream stream(d.Bytes);
  TIETagsHandler source;
  ASSERT_TRUE(source.ReadFromStream(stream, stream.Size(), true, 0, true));
  TIETagsHandler copy;
  copy.Assign(source);
  source.Clear();
  EXPECT_EQ(copy.IFD().ReadString(1, true), "Hello");
  EXPECT_EQ(copy.UnparsedData(), d.Bytes);
}

TEST(ImagingMakerNote, OversizedBlockIsGivenUp)
{
  TDirectory d;
  d.Entries({{1, ttUndefined, 40000, 18}, {2, ttUndefined, 30000, 18}});
  d.Bytes += std::string(40000, 'v');
  qvx::TMemoryStream stream(d.Bytes);
  TIETagsHandler handler;
  ASSERT_TRUE(handler.ReadFromStream(stream, stream.Size(), true, 0, true));
  qvx::TMemoryStream out(std::string("abc"));
  out.Seek(0, qvx::soEnd);
  EXPECT_EQ(handler.WriteToStream(out, 0), 0);
  EXPECT_EQ(out.Position(), 3);
}

}  // namespace
}  // namespace imaging
