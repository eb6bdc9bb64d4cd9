/*
 * Checks the compound-file writer and its two readers against each other and against outside
 * tools. Trees built with TCDFWriter are saved and read back through TCompoundFile, which gives
 * exact stream sizes, or through TCDFContainer, which looks entries up by index and hands out
 * streams in whole sectors. Listing turns a tree into sorted text, to be compared with a tool's
 * output or with an edited copy of the same file. Other tests patch header, table or directory
 * bytes and check what is accepted, reported or thrown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <iterator>
#include <set>
#include <sstream>

#include "Common/xByteOrder.h"
#include "Common/xDiagnostics.h"
#include "Common/xUnicode.h"
#include "storage/StructuredStorage.h"
#include "support/CDFEdit.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// The i >> 8 term sets one 256-byte block apart from the next: i * 131 alone repeats every 256
// bytes, so sectors joined in the wrong order could compare equal. A byte depends on its index and
// the seed but not on the size, so a shorter pattern is a prefix of a longer one with the same
// seed.
RawByteString Pattern(std::size_t size, unsigned seed)
{
  RawByteString data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
  return data;
}

// Both sums stay below 65521, so 32 bits never overflow, and an empty stream gives 00000001
// because a starts at 1.
std::uint32_t Adler32(const RawByteString& data)
{
  std::uint32_t a = 1, b = 0;
  for (const char c : data) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Lists a storage tree in cfb_list.py's form: sorted lines, paths joined by "/".
void ListTree(const TStorage& storage, const std::string& prefix, std::vector<std::string>& lines)
{
  for (const TStorageElement& e : storage.Elements()) {
    const std::string path = prefix + StringToUtf8(e.Name);
    if (e.Type == setStorage) {
      lines.push_back("storage " + path);
      ListTree(storage.OpenStorage(e.Name), path + "/", lines);
    } else {
      const RawByteString data = storage.ReadStream(e.Name);
      EXPECT_EQ(data.size(), e.Size) << path;
      char line[600];
      std::snprintf(line, sizeof line, "stream %s %zu %08x", path.c_str(), data.size(), Adler32(data));
      lines.push_back(line);
    }
  }
}

std::string Listing(const TStorage& root)
{
  std::vector<std::string> lines;
  ListTree(root, "", lines);
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// A tree that exercises the mini stream edges, regular sectors, nesting and a
// wide directory level.
void FillSample(TCDFStorageWriter& root)
{
  // Sizes sit on both sides of two limits: 63 and 64 bytes around one full mini sector, 4095 and
  // 4096 around the cut-off from which a stream gets regular sectors.
  const std::pair<const char16_t*, std::size_t> streams[] = {
      {u"empty", 0},   {u"small", 10},    {u"edge63", 63}, {u"mini64", 64},
      {u"below", 4095}, {u"exact", 4096}, {u"big", 100000}};
  unsigned seed = 1;
  // Seeds follow the order of the table: empty gets 1, small 2, exact 6 and big 7. Tests rebuild
  // the expected bytes from these numbers, so a new row belongs at the end.
  for (const auto& [name, size] : streams) root.CreateStream(name, Pattern(size, seed++));
  TCDFStorageWriter& sub = root.CreateStorage(u"Sub");
  sub.CreateStream(u"__substg1.0_0037001F", Pattern(30, 9));
  sub.CreateStorage(u"Inner").CreateStream(u"x", Pattern(5000, 10));
  for (int i = 0; i < 40; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "s%02d", i);
    sub.CreateStream(AsciiToString(name), Pattern(static_cast<std::size_t>(i * 37), 20 + i));
  }
}

RawByteString SampleBytes()
{
  TCDFWriter writer;
  FillSample(writer.Root());
  TMemoryStream out;
  writer.SaveToStream(out);
  return out.Data();
}

class CDFFiles : public TTempFolderTest {};

}  // namespace

TEST_F(CDFFiles, OlefileListsWhatWeWroteAndWeReadItBack)
{
  const std::string path = PathOf("sample.cfb");
  TCDFWriter writer;
  FillSample(writer.Root());
  writer.SaveToFile(Utf8ToString(path));

  const TCompoundFile file(Utf8ToString(path));
  const std::string ours = Listing(file.Root());
  EXPECT_NE(ours.find("stream Sub/Inner/x 5000"), std::string::npos);
  EXPECT_EQ(file.Root().OpenStorage(u"Sub").OpenStorage(u"Inner").ReadStream(u"x"), Pattern(5000, 10));
  EXPECT_TRUE(file.Root().ReadStream(u"big") == Pattern(100000, 7));

  // The read-back checks stand before this line so that they run even where the tool is not
  // installed.
  QVX_NEED_TOOL(HaveOlefile(), "python3-olefile");
  const TToolResult listed = RunTool("/usr/bin/python3 " + Quoted(FixturePath("cfb_list.py")) + " " + Quoted(path));
  ASSERT_EQ(listed.ExitCode, 0);
  EXPECT_EQ(listed.Output, ours);
}

TEST_F(CDFFiles, GsfListsWhatWeWrote)
{
  QVX_NEED_TOOL(HaveGsf(), "gsf (libgsf-bin)");
  const std::string path = PathOf("sample.cfb");
  TCDFWriter writer;
  FillSample(writer.Root());
  writer.SaveToFile(Utf8ToString(path));
  const TToolResult listed = RunTool("/usr/bin/gsf list " + Quoted(path));
  ASSERT_EQ(listed.ExitCode, 0);
  // "<kind> [<date> <time>] <size> <path>" after the line that names the file.
  std::set<std::string> gsf;
  std::istringstream lines(listed.Output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    // Size and path are taken from the end of the line, so it does not matter whether date and
    // time are there. This works because the sample's names hold no blanks.
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() < 3 || w.back() == "*root*") continue;
    if (w[0] == "f") gsf.insert("stream " + w.back() + " " + w[w.size() - 2]);
    if (w[0] == "d") gsf.insert("storage " + w.back());
  }
  std::set<std::string> ours;
  std::istringstream ourLines(Listing(TCompoundFile(Utf8ToString(path)).Root()));
  while (std::getline(ourLines, line)) {
    std::istringstream words(line);
    // A stream line has a fourth word, the checksum, which is left unread because gsf prints none.
    std::string kind, name, size;
    words >> kind >> name >> size;
    ours.insert(kind == "storage" ? line : kind + " " + name + " " + size);
  }
  EXPECT_EQ(gsf, ours) << listed.Output;
}

TEST_F(CDFFiles, ReadsACompoundFileMadeByGsf)
{
  QVX_NEED_TOOL(HaveGsf(), "gsf (libgsf-bin)");
  const std::string path = PathOf("gsf.cfb");
  ASSERT_EQ(RunTool("sh " + Quoted(FixturePath("make_cfb_gsf.sh")) + " " + Quoted(FFolder) + " " + Quoted(path))
                .ExitCode,
            0);
  TFileStream source(Utf8ToString(path), fmOpenRead);
  const TCDFContainer container(source);
  const std::int32_t tree = container.IndexOf(u"tree");
  // Index 0 is the root entry and -1 means not found, so a real hit is above 0.
  ASSERT_GT(tree, 0);
  const std::int32_t small = container.IndexOfChild(u"small", tree);
  ASSERT_GT(small, 0);
  EXPECT_EQ(container.GetStreamByIndex(small)->Data().substr(0, 5), "hello");

  const TCompoundFile file(Utf8ToString(path));
  const TStorage sub = file.Root().OpenStorage(u"tree").OpenStorage(u"Sub");
  EXPECT_EQ(sub.ReadStream(u"big"), RawByteString(5000, 'x'));
  EXPECT_EQ(sub.ReadStream(u"empty"), "");
  EXPECT_EQ(sub.OpenStorage(u"Deeper").ReadStream(u"leaf"), "inner");
  EXPECT_EQ(file.Root().OpenStorage(u"tree").ReadStream(u"small"), "hello");
}

// With 512-byte sectors, 8 MiB takes 16384 of them. One table sector describes 128, which makes at
// least 128 table sectors, 19 more than the 109 the header can list.
TEST_F(CDFFiles, LargeFileNeedsDIFATSectors)
{
  // More than 109 allocation-table sectors: the table is reached through a
  // DIFAT chain.
  const RawByteString big = Pattern(8 * 1024 * 1024, 3);
  TCDFWriter writer;
  writer.Root().CreateStream(u"huge", big);
  writer.Root().CreateStream(u"tiny", "abc");
  const std::string path = PathOf("large.cfb");
  writer.SaveToFile(Utf8ToString(path));
  const TCompoundFile file(Utf8ToString(path));
  EXPECT_TRUE(file.Root().ReadStream(u"huge") == big);
  EXPECT_EQ(file.Root().ReadStream(u"tiny"), "abc");
  QVX_NEED_TOOL(HaveOlefile(), "python3-olefile");
  const TToolResult listed = RunTool("/usr/bin/python3 " + Quoted(FixturePath("cfb_list.py")) + " " + Quoted(path));
  ASSERT_EQ(listed.ExitCode, 0);
  EXPECT_EQ(listed.Output, Listing(file.Root()));
}

TEST(CDFContainer, HeaderChecks)
{
  const RawByteString sample = SampleBytes();
  struct {
    // Sector size is 1 << shift. The accepted range runs from 7 (128 bytes) to 13 (8192 bytes),
    // and 6 and 14 lie just outside it.
    int shift;
    bool accepted;
  } const cases[] = {{6, false}, {7, true}, {9, true}, {13, true}, {14, false}};
  for (const auto& c : cases) {
    RawByteString bytes = sample;
    SetLE16(&bytes[0x1E], static_cast<std::uint16_t>(c.shift));
    TMemoryStream stream(bytes);
    // Only the header is judged here: the sample's sectors stay 512 bytes long whatever the
    // patched field says, so for the other shifts the layout no longer fits.
    EXPECT_EQ(TCDFContainer::CreateUnloaded(stream)->CheckHeader(), c.accepted) << c.shift;
  }
  RawByteString other = sample;
  other[1] = 'X';  // only the first signature byte counts
  TMemoryStream accepted(other);
  EXPECT_NO_THROW(TCDFContainer{accepted});
  other[0] = 0x09;
  TMemoryStream refused(other);
  const auto container = TCDFContainer::CreateUnloaded(refused);
  EXPECT_FALSE(container->CheckHeader());
  EXPECT_EQ(container->Header()[0], 0x09);  // kept for the caller's own test
  // One byte short of the 512-byte header.
  TMemoryStream shortStream(sample.substr(0, 511));
  EXPECT_THROW(TCDFContainer{shortStream}, EHtOfficeException);
}

TEST(CDFContainer, StreamsComeOutInWholeUnits)
{
  TMemoryStream source(SampleBytes());
  const TCDFContainer container(source);
  EXPECT_EQ(container.GetStream(u"small")->Size(), 64);  // one mini sector
  EXPECT_EQ(container.GetStream(u"small")->Data().substr(0, 10), Pattern(10, 2));
  EXPECT_EQ(container.GetStream(u"exact")->Data(), Pattern(4096, 6 - 0));
  EXPECT_EQ(container.GetStream(u"empty")->Size(), 0);
  try {
    container.GetStream(u"nothing");
    FAIL();
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"DirEntry nothing not found");
  }
}

// The same name occurs under two parents. A lookup by name alone must give the root's stream,
// IndexOfChild the one below the given entry.
TEST(CDFContainer, NamesByParentAndCase)
{
  TCDFWriter writer;
  writer.Root().CreateStream(u"Workbook", "root");
  writer.Root().CreateStorage(u"Inner").CreateStream(u"Workbook", "inner");
  TMemoryStream out;
  writer.SaveToStream(out);
  TMemoryStream source(out.Data());
  const TCDFContainer container(source);
  const std::int32_t inner = container.IndexOf(u"Inner");
  ASSERT_GT(inner, 0);
  EXPECT_EQ(container.GetStreamByIndex(container.IndexOf(u"Workbook"))->Data().substr(0, 4), "root");
  EXPECT_EQ(container.GetStreamByIndex(container.IndexOfChild(u"Workbook", inner))->Data().substr(0, 5), "inner");
  // This lookup minds case, whereas the writer treats names that differ only in case as the same.
  EXPECT_EQ(container.IndexOf(u"workbook"), -1);
  EXPECT_EQ(container.Entries()[0].Parent, -1);
}

TEST(CDFContainer, RootWithoutMiniStream)
{
  TCDFWriter writer;
  // 5000 bytes is above the 4096 cut-off and there is no other stream, so nothing goes into a mini
  // stream and the root entry has none to point to.
  writer.Root().CreateStream(u"big", Pattern(5000, 4));
  TMemoryStream out;
  writer.SaveToStream(out);
  const TCompoundFile file(out.Data());
  EXPECT_EQ(file.Root().ReadStream(u"big"), Pattern(5000, 4));
}

TEST(CDFWriter, RefusesBadNamesAndReplacesSameNames)
{
  TCDFWriter writer;
  // The last name has 34 characters; a directory entry has room for 31 and a terminator.
  for (const StringView bad : {StringView(u""), StringView(u"a/b"), StringView(u"a!"),
                               StringView(u"0123456789012345678901234567890123")})
    EXPECT_THROW(writer.Root().CreateStream(bad, "x"), EHtOfficeException);
  writer.Root().CreateStream(u"Name", "first");
  writer.Root().CreateStream(u"NAME", "second");
  ASSERT_EQ(writer.Root().Elements().size(), 1u);
  EXPECT_EQ(writer.Root().Elements()[0].Data, "second");
}

// A deleted stream leaves a free directory entry; the entries after it are
// still the file's.
TEST(CDFContainer, FreeEntriesAnywhereInTheDirectory)
{
  TCDFWriter writer;
  writer.Root().CreateStream(u"first", "one");
  writer.Root().CreateStream(u"second", "two");
  writer.Root().CreateStorage(u"Sub").CreateStream(u"inner", "three");
  TMemoryStream out;
  writer.SaveToStream(out);
  // Five entries: the last one moves into the second directory sector.
  for (std::uint32_t index = 1; index <= 4; ++index) {
    SCOPED_TRACE(index);
    const TCompoundFile file(FreeDirectoryEntry(out.Data(), index));
    EXPECT_EQ(Listing(file.Root()), Listing(TCompoundFile(out.Data()).Root()));
  }
}

// A stream whose sector chain stops early comes out short, and the reader
// says which stream and where its chain stopped.
TEST(CDFContainer, ACutChainIsReportedWhereItStops)
{
  TCDFWriter writer;
  writer.Root().CreateStream(u"big", Pattern(5000, 3));  // above the mini cut-off: whole sectors
  writer.Root().CreateStream(u"other", Pattern(4600, 4));
  TMemoryStream out;
  writer.SaveToStream(out);
  RawByteString bytes = out.Data();
  TMemoryStream probe(bytes);
  const TCDFContainer intact(probe);
  const std::int32_t start = intact.Entries()[static_cast<std::size_t>(intact.IndexOf(u"big"))].StartSector;
  // 0xFFFFFFFE marks the end of a chain. Written into the entry of the first sector, it leaves one
  // sector of 512 bytes out of the ten that 5000 bytes need.
  SetLE32(&bytes[FATEntryOffset(bytes, static_cast<std::uint32_t>(start))], 0xFFFFFFFE);

  TReadDiagnostics diagnostics;
  {
    const TReadDiagnosticsScope scope(diagnostics, u"cut.msg");
    const TCompoundFile file(bytes);
    EXPECT_EQ(file.Root().ReadStream(u"big"), Pattern(512, 3));
    EXPECT_EQ(file.Root().ReadStream(u"other"), Pattern(4600, 4));  // intact: nothing to say
  }
  const std::vector<TReadDiagnostic> entries = diagnostics.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Source, u"cut.msg");
  // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512: sector 0 at 512,
  // sector 3 at 2048.
  EXPECT_EQ(entries[0].Offset, (start + 1) * 512);
  EXPECT_EQ(entries[0].Message,
            u"Stream \"big\" is cut short: its sector chain ends after 512 of 5000 bytes, at sector " + IntToStr(start));
}

TEST_F(CDFFiles, ATruncatedFileNamesItselfInTheError)
{
  const String path = Utf8ToString(PathOf("truncated.msg"));
  TMemoryStream(SampleBytes().substr(0, 300)).SaveToFile(path);
  try {
    const TCompoundFile file(path);
    FAIL();
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"Office container file is corrupted");
    EXPECT_EQ(e.Source(), path);
    EXPECT_EQ(e.Offset(), 0);
  }
  // A sector number no file can hold names the offset it stands for.
  RawByteString bytes = SampleBytes();
  SetLE32(&bytes[0x30], 0x7FFFFF00);  // the first directory sector
  try {
    const TCompoundFile file(bytes);
    FAIL();
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"CDF header is corrupted");
    // Computed in 64 bits: the result, 0xFFFFFE0200, is just under 1 TiB and would not fit in 32.
    EXPECT_EQ(e.Offset(), (std::int64_t{0x7FFFFF00} + 1) * 512);
  }
}
