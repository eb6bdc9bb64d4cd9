/*
 * Checks a TIFF directory reader and writer from both sides. Fixture files are read entry by entry
 * and compared with what tiffdump lists, and directories built by hand in memory cover loops, odd
 * values and impossible counts. The reader tests share one order: parse the header, point a reader
 * at the stream with the right byte order and field sizes, call ReadIFD for a page, then ask for
 * values by tag. The writer tests go the other way, collecting tags while long values go to the
 * stream, and one of them feeds the finished bytes back through tiffdump.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Common/xByteOrder.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "imaging/ieTIFFIFD.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using qvx::testing::FixturePath;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

// One entry as tiffdump lists it: tag, type, count and the values text.
struct TDumpedEntry {
  int Tag = 0, Type = 0;
  std::uint64_t Count = 0;
  std::string Values;
};

// tiffdump's directories, each a list of entries.
std::vector<std::vector<TDumpedEntry>> TiffDump(const std::string& path)
{
  // A failing tool only records an expectation, so the callers assert the number of directories
  // before they index the result.
  const auto result = RunTool("/usr/bin/tiffdump " + Quoted(path));
  EXPECT_EQ(result.ExitCode, 0) << result.Output;
  std::vector<std::vector<TDumpedEntry>> directories;
  // Matches a line such as "ImageWidth (256) SHORT (3) 1<4>" and keeps 256, 3, 1 and 4. The names
  // are dropped, so the comparison rests on the numeric tag and type.
  static const std::regex kEntry(R"(^\S+ \((\d+)\) \S+ \((\d+)\) (\d+)<(.*)>$)");
  std::istringstream lines(result.Output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // A heading opens a new list and the entry lines after it go into the last one. Lines that are
    // neither, and entries before the first heading, are skipped.
    if (line.starts_with("Directory ")) directories.emplace_back();
    else if (std::regex_match(line, m, kEntry) && !directories.empty())
      directories.back().push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoull(m[3]), m[4]});
  }
  return directories;
}

// Our reader's view of an entry in tiffdump's notation.
std::string ValuesText(const TIETIFFIFDReader& reader, const TBigTIFFTAG& entry)
{
  // The string is read untrimmed, so its terminating zeros are compared too; tiffdump prints each
  // as a backslash and a 0.
  if (entry.DataType == ttAscii) {
    std::string text = reader.ReadString(entry.IdTag, false);
    std::string out;
    for (char c : text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
  }
  std::string out;
  for (std::uint64_t i = 0; i < entry.DataNum; ++i) {
    if (i) out += ' ';
    // The stream prints 72.0 as "72", as tiffdump does, where std::to_string would give
    // "72.000000".
    if (entry.DataType == ttRational) {
      std::ostringstream number;
      number << reader.ReadRational(entry.IdTag, static_cast<std::int64_t>(i), -1);
      out += number.str();
    } else {
      // The default of -1 is what shows up in the text if a value can't be read, and it then
      // differs from the dump.
      out += std::to_string(reader.ReadInteger(entry.IdTag, static_cast<std::int64_t>(i), -1));
    }
  }
  return out;
}

struct THeader {
  bool LittleEndian = true, Big = false;
  std::int64_t FirstIFD = 0;
};

// Takes the byte order from the first two bytes, since each later field needs it, and leaves the
// stream wherever the last read ended.
THeader ReadHeader(qvx::TMemoryStream& stream)
{
  THeader h;
  h.LittleEndian = stream.Data().substr(0, 2) == "II";
  stream.SetPosition(2);
  // The version word is 42 in a classic file and 43 in a BigTIFF.
  h.Big = ReadWordEndian(stream, !h.LittleEndian) == 43;
  // A classic header has its 4-byte directory offset at 4. BigTIFF puts the offset size and a
  // reserved word there, so its 8-byte offset starts at 8.
  stream.SetPosition(h.Big ? 8 : 4);
  h.FirstIFD = h.Big ? static_cast<std::int64_t>(ReadInt64Endian(stream, !h.LittleEndian))
                     : ReadDWordEndian(stream, !h.LittleEndian);
  return h;
}

void Configure(TIETIFFIFDReader& reader, qvx::TMemoryStream& stream, const THeader& h)
{
  // The reader gets a pointer to the caller's stream, which therefore has to outlive the reader's
  // use of it.
  reader.Stream = &stream;
  reader.LittleEndian = h.LittleEndian;
  reader.IsBigTIFF = h.Big;
  // Width of the field in an entry that holds either the value itself or its offset.
  reader.DataPosSize = h.Big ? 8 : 4;
}

class ImagingTiffFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(ImagingTiffFixture, ReadsEveryEntryAsTiffdumpListsIt)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/tiffdump"), "libtiff-tools");
  const std::string path = FixturePath("image/tiff/") + GetParam();
  const auto dumped = TiffDump(path);
  // Each fixture has two directories. Asserting it here keeps the indexing by page below in range.
  ASSERT_EQ(dumped.size(), 2u);
  qvx::TMemoryStream stream;
  stream.LoadFromFile(qvx::Utf8ToString(path));
  const THeader h = ReadHeader(stream);
  for (int page = 0; page < 2; ++page) {
    TIETIFFIFDReader reader;
    Configure(reader, stream, h);
    int count = 0;
    // The count is the length of the whole directory chain, not the page index, so both pages
    // report 2.
    ASSERT_TRUE(reader.ReadIFD(page, h.FirstIFD, count));
    EXPECT_EQ(count, 2);
    const auto& expected = dumped[static_cast<std::size_t>(page)];
    // An assertion rather than an expectation, because the loop indexes the dumped list by the
    // reader's tag numbers.
    ASSERT_EQ(reader.NumTags(), static_cast<int>(expected.size()));
    for (int i = 0; i < reader.NumTags(); ++i) {
      const TBigTIFFTAG& entry = reader.GetEntry(i);
      SCOPED_TRACE(entry.IdTag);
      EXPECT_EQ(entry.IdTag, expected[static_cast<std::size_t>(i)].Tag);
      EXPECT_EQ(entry.DataType, expected[static_cast<std::size_t>(i)].Type);
      EXPECT_EQ(entry.DataNum, expected[static_cast<std::size_t>(i)].Count);
      EXPECT_EQ(ValuesText(reader, entry), expected[static_cast<std::size_t>(i)].Values);
    }
  }
}

// The same expectations run over little-endian, big-endian and BigTIFF files.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ImagingTiffFixture, ::testing::Values("ii.tif", "mm.tif", "big.tif"));

TEST(ImagingTiffReader, BigEndianShortReadsAsItsLittleEndianTwin)
{
  for (const char* name : {"ii.tif", "mm.tif"}) {
    qvx::TMemoryStream stream;
    stream.LoadFromFile(qvx::Utf8ToString(FixturePath("image/tiff/") + name));
    const THeader h = ReadHeader(stream);
    TIETIFFIFDReader reader;
    Configure(reader, stream, h);
    int count = 0;
    ASSERT_TRUE(reader.ReadIFD(1, h.FirstIFD, count));
    // Fixed values instead of a dump, so this test needs no outside tool. Page 1 is the second
    // directory.
    EXPECT_EQ(reader.ReadInteger(256, 0, -1), 4) << name;
    EXPECT_EQ(reader.ReadInteger(258, 2, -1), 8) << name;
    // A tag that is absent gives back the caller's default, here -7.
    EXPECT_EQ(reader.ReadInteger(999, 0, -7), -7) << name;
    EXPECT_EQ(reader.ReadString(270, true), "second page") << name;
    EXPECT_EQ(reader.ReadArrayIntegers(258), (std::vector<std::int64_t>{8, 8, 8})) << name;
    // Past the last page: nothing loaded, the pages still counted.
    EXPECT_FALSE(reader.ReadIFD(5, h.FirstIFD, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(reader.NumTags(), 0);
  }
}

// A little-endian classic structure built by hand: the header, then the
// directories one after another at the given offsets.
struct TTiffBuilder {
  // The length is passed because the literal contains zeros. The first-directory offset in the
  // header stays 0; the tests hand ReadIFD the offset 8 directly.
  std::string Bytes = std::string("II*\0\0\0\0\0", 8);
  // Appends a directory of 2 + 12 * n + 4 bytes: 18 for one entry, 30 for two. Callers work out
  // value offsets from these sizes, so changing the number of entries moves everything behind
  // them. Each entry is tag, type, count, then value or offset, and a next of 0 ends the chain.
  void Directory(std::initializer_list<std::array<std::uint32_t, 4>> entries, std::uint32_t next)
  {
    qvx::AppendLE16(Bytes, static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) {
      qvx::AppendLE16(Bytes, static_cast<std::uint16_t>(e[0]));
      qvx::AppendLE16(Bytes, static_cast<std::uint16_t>(e[1]));
      qvx::AppendLE32(Bytes, e[2]);
      qvx::AppendLE32(Bytes, e[3]);
    }
    qvx::AppendLE32(Bytes, next);
  }
};

TEST(ImagingTiffReader, RationalStringAndLoopCases)
{
  TTiffBuilder b;
  // Directory at 8 (one entry, 18 bytes) and at 26; the second points back at the first.
  b.Directory({{282, ttRational, 1, 44}}, 26);
  // Offsets follow from the sizes: 8 + 18 + 18 = 44 for the rational, and 8 bytes more gives 52
  // for the string.
  b.Directory({{305, ttAscii, 10, 52}}, 8);
  b.Bytes += std::string("\x01\0\0\0\0\0\0\0", 8);       // 44: 1/0
  b.Bytes += std::string("Camera\0\0\0\0", 10);           // 52
  qvx::TMemoryStream stream(b.Bytes);
  TIETIFFIFDReader reader;
  reader.Stream = &stream;
  int count = 0;
  ASSERT_TRUE(reader.ReadIFD(0, 8, count));
  EXPECT_EQ(count, 2);  // A -> B -> A ends at the visited A
  // A zero denominator neither divides nor falls back to the default of -1: 1/0 reads as 1.
  EXPECT_DOUBLE_EQ(reader.ReadRational(282, 0, -1), 1.0);
  ASSERT_TRUE(reader.ReadIFD(1, 8, count));
  // With true the trailing zeros are cut off, with false all ten counted bytes come back.
  EXPECT_EQ(reader.ReadString(305, true), "Camera");
  EXPECT_EQ(reader.ReadString(305, false), std::string("Camera\0\0\0\0", 10));
}

TEST(ImagingTiffReader, WideStringIsLowByteFirstInEitherOrder)
{
  for (const bool little : {true, false}) {
    TTiffBuilder b;
    // The text starts at 8 + 2 + 2 * 12 + 4 = 38. The second entry holds a single byte, too short
    // for one UTF-16 unit, and must read as empty.
    b.Directory({{40091, ttByte, 6, 38}, {40092, ttByte, 1, 0}}, 0);
    b.Bytes += std::string("A\0\x01\x04\0\0", 6);  // "A", U+0401, NUL
    if (!little) {
      // The same structure big-endian: header and entry fields swapped, the bytes as they are.
      b.Bytes.replace(0, 8, std::string("MM\0*\0\0\0\x08", 8));
      std::swap(b.Bytes[8], b.Bytes[9]);  // the entry count
      // Visits the entries at 10 and 22, swapping tag and type and reversing the count. The second
      // entry's value and the next offset are zero and read the same in either order.
      for (std::size_t e = 10; e < 34; e += 12) {
        std::swap(b.Bytes[e], b.Bytes[e + 1]);
        std::swap(b.Bytes[e + 2], b.Bytes[e + 3]);
        std::reverse(b.Bytes.begin() + static_cast<std::ptrdiff_t>(e + 4), b.Bytes.begin() + static_cast<std::ptrdiff_t>(e + 8));
      }
      std::reverse(b.Bytes.begin() + 18, b.Bytes.begin() + 22);  // the first entry's offset
    }
    qvx::TMemoryStream stream(b.Bytes);
    TIETIFFIFDReader reader;
    reader.Stream = &stream;
    reader.LittleEndian = little;
    int count = 0;
    ASSERT_TRUE(reader.ReadIFD(0, 8, count)) << little;
    EXPECT_EQ(reader.ReadWideString(40091), qvx::String(u"A\u0401")) << little;
    EXPECT_TRUE(reader.ReadWideString(40092).empty()) << little;
  }
}

TEST(ImagingTiffReader, SelfLinkCountsOnceAndHostileCountsAreRefused)
{
  TTiffBuilder b;
  // The directory links to itself at 8. 0x40000000 values of 4 bytes make 2^32 bytes, which is
  // zero in 32-bit arithmetic, so a size check done in 32 bits would let it through.
  b.Directory({{256, ttLong, 0x40000000, 0}, {257, ttByte, 0xFFFFFFF0u, 0}}, 8);
  qvx::TMemoryStream stream(b.Bytes);
  TIETIFFIFDReader reader;
  reader.Stream = &stream;
  int count = 0;
  ASSERT_TRUE(reader.ReadIFD(0, 8, count));
  EXPECT_EQ(count, 1);
  // The directory itself loads; the impossible counts are refused when the values are asked for,
  // with an empty result.
  EXPECT_TRUE(reader.ReadArrayIntegers(256).empty());
  EXPECT_TRUE(reader.ReadString(257, false).empty());
  EXPECT_TRUE(reader.ReadRawData(257).empty());
  EXPECT_EQ(reader.GetItem(0, 0x40000000), 0u);  // beyond the count
  // The index is within the claimed count, but 1000 * 4 lies far past the 38 bytes of the stream.
  EXPECT_EQ(reader.GetItem(0, 1000), 0u);        // beyond the stream
  // A BigTIFF count far beyond the stream loads nothing.
  std::string big("II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0", 16);
  // The header points at 16, where this 8-byte entry count is all that follows.
  qvx::AppendLE64(big, 0x00FFFFFFFFFFFFFFull);
  qvx::TMemoryStream bigStream(big);
  // The same reader is switched to the new layout; all three fields have to change together.
  reader.Stream = &bigStream;
  reader.IsBigTIFF = true;
  reader.DataPosSize = 8;
  EXPECT_FALSE(reader.ReadIFD(0, 16, count));
  EXPECT_EQ(count, 0);
}

TEST(ImagingTiffWriter, RationalsByContinuedFractions)
{
  struct TCase {
    double Value;
    std::int32_t Numerator, Denominator;
  };
  // The sign belongs to the numerator, and 1/3 has to come out as 1/3 although the double is not
  // exact. A positive value too small to represent becomes 1/999999999 instead of zero, while a
  // true zero is 0/1.
  const TCase cases[] = {{0.5, 1, 2}, {72, 72, 1}, {1.0 / 3, 1, 3}, {-0.25, -1, 4}, {1e-20, 1, 999999999},
                         {0, 0, 1}};
  for (const TCase& c : cases) {
    const TIERational r = DoubleToRational(c.Value);
    EXPECT_EQ(r.Numerator, c.Numerator) << c.Value;
    EXPECT_EQ(r.Denominator, c.Denominator) << c.Value;
  }
}

// Writes a one-directory TIFF with our writer: header, values, directory.
std::string WriteTiff(TIETIFFIFDWriter& writer, qvx::TMemoryStream& stream)
{
  // The stream must already hold the 8-byte header and the values, because the tags carry offsets
  // into it.
  bool aborting = false;
  // The directory has to start at an even offset, and that position goes into the header below.
  const std::int64_t dir = AlignStreamToWord(stream, aborting);
  writer.ReorderTags();
  std::string tail;
  qvx::AppendLE16(tail, static_cast<std::uint16_t>(writer.GetCount()));
  // Copies each tag's memory as it stands, so this relies on TTIFFTAG being laid out as the
  // 12-byte entry and on a little-endian machine.
  for (int i = 0; i < writer.GetCount(); ++i) tail.append(reinterpret_cast<const char*>(&writer.GetTag(i)), 12);
  qvx::AppendLE32(tail, 0);
  stream.WriteBytes(tail);
  std::string bytes = stream.Data();
  // Patches the directory offset into the returned copy only; the stream keeps its zero there.
  qvx::SetLE32(bytes.data() + 4, static_cast<std::uint32_t>(dir));
  EXPECT_FALSE(aborting);
  return bytes;
}

class ImagingTiffWriterDump : public qvx::testing::TTempFolderTest {};

TEST_F(ImagingTiffWriterDump, WrittenDirectoryReadsBackThroughTiffdump)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/tiffdump"), "libtiff-tools");
  qvx::TMemoryStream stream;
  stream.WriteBytes(std::string("II*\0\0\0\0\0", 8));
  stream.WriteBytes("x");  // the next value starts at an odd position
  TIETIFFIFDWriter writer;
  bool aborting = false;
  // Seven bytes with the terminator don't fit the 4-byte value field, so they go to the stream.
  // "Ann" below takes exactly four and stays in the entry.
  writer.WriteString(stream, 305, "Nestwi", aborting);
  writer.WriteString(stream, 315, "Ann", aborting);
  const std::uint16_t widths[] = {8, 8, 8};
  writer.WriteMultiShort(stream, 258, widths, aborting);
  writer.WriteSingleRational(stream, 282, 72, aborting);
  // Added after higher tags on purpose, so that the order checked below comes from sorting.
  writer.WriteSingleLong(256, 4);
  writer.WriteSingleShort(257, 2);
  const std::uint16_t onlyThese[] = {1};
  writer.WriteSingleShort(262, 2, onlyThese);  // not in the list: not recorded
  const std::string bytes = WriteTiff(writer, stream);
  ASSERT_EQ(writer.GetCount(), 6);
  // Sorted, and the six letters at an even offset behind one padding zero.
  EXPECT_EQ(writer.GetTag(0).IdTag, 256);
  // The sorted tags are 256, 257, 258, 282, 305 and 315, hence index 4. The header and the "x"
  // fill bytes 0 to 8, the padding is byte 9, and the text starts at 10.
  const TTIFFTAG& software = writer.GetTag(4);
  EXPECT_EQ(software.IdTag, 305);
  EXPECT_EQ(software.DataPos, 10u);
  EXPECT_EQ(bytes[9], '\0');
  EXPECT_EQ(bytes.substr(10, 7), std::string("Nestwi\0", 7));
  EXPECT_EQ(writer.GetTag(5).DataNum, 4u);  // "Ann" and its zero fill the entry
  EXPECT_EQ(writer.GetTag(5).DataPos, qvx::GetLE32("Ann"));

  const std::string path = PathOf("ours.tif");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // tiffdump opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  const auto dumped = TiffDump(path);
  ASSERT_EQ(dumped.size(), 1u);
  const std::vector<std::string> expected = {"256 4 1 4", "257 3 1 2", "258 3 3 8 8 8", "282 5 1 72",
                                             "305 2 7 Nestwi\\0", "315 2 4 Ann\\0"};
  ASSERT_EQ(dumped[0].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& e = dumped[0][i];
    EXPECT_EQ(std::to_string(e.Tag) + " " + std::to_string(e.Type) + " " + std::to_string(e.Count) + " " + e.Values,
              expected[i]);
  }
}

TEST(ImagingTiffWriter, InEntryFormsAndNegativeRationalBytes)
{
  qvx::TMemoryStream stream;
  TIETIFFIFDWriter writer;
  bool aborting = false;
  // "A" and its terminator are two UTF-16 units, 4 bytes, which fit in the entry as 0x41.
  writer.WriteWideString(stream, 40091, u"A", aborting);
  const std::uint16_t pair[] = {3, 9};
  writer.WriteMultiShort(stream, 530, pair, aborting);
  writer.WriteSingleRational(stream, 37380, -0.25, aborting);
  ASSERT_EQ(writer.GetCount(), 3);
  EXPECT_EQ(writer.GetTag(0).DataNum, 4u);
  EXPECT_EQ(writer.GetTag(0).DataPos, 0x41u);
  // Two shorts share the value field, the first in the low half. The tags stand in writing order
  // here, since nothing has sorted them.
  EXPECT_EQ(writer.GetTag(1).DataPos, 3u | 9u << 16);
  // Only the rational reached the stream: -1 in two's complement, then 4.
  EXPECT_EQ(stream.Data(), std::string("\xFF\xFF\xFF\xFF\x04\0\0\0", 8));
}

}  // namespace
}  // namespace imaging
