/*
 * Checks packing to ZIP, unpacking to disk and to memory, and copying, moving and trashing files.
 * Input archives come from Python's modules or straight from libarchive, and the ZIP packed here
 * is read back by Python, so each direction is compared with an independent implementation.
 * Unpacking to disk fills a TFileList whose files disappear with it, while unpacking to memory
 * asks a handler for a stream per member. Extract budgets cap entries and bytes. Two tests change
 * process-wide state, the working directory and an environment variable, and restore it before
 * checking results.
 */
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Common/xFileList.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Core/ShellFileOp.h"
#include "EngineTestSupport.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// Writes a ZIP archive with python3's zipfile: one member per "name=content" argument.
void MakeZip(const String& archive, const std::string& members)
{
  // The members string reaches the shell unquoted, so spaces separate the members and a name or
  // content cannot contain one. Each is split at its first "=" only. A failing ASSERT leaves just
  // this helper, and the calling test goes on.
  ASSERT_EQ(RunPython("import sys, zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
                      "  for m in sys.argv[2:]:\n"
                      "    n, c = m.split(\"=\", 1)\n"
                      "    z.writestr(n, c)\n",
                      "\"" + StringToUtf8(archive) + "\" " + members),
            0);
}

// A tar archive with one symbolic link named "link" to target.
void MakeTarWithLink(const String& archive, const std::string& target)
{
  // tarfile stores the target as given, which allows links that lead outside the folder.
  ASSERT_EQ(RunPython("import sys, tarfile\n"
                      "with tarfile.open(sys.argv[1], \"w\") as t:\n"
                      "  i = tarfile.TarInfo(\"link\"); i.type = tarfile.SYMTYPE; i.linkname = sys.argv[2]\n"
                      "  t.addfile(i)\n",
                      "\"" + StringToUtf8(archive) + "\" \"" + target + "\""),
            0);
}

}  // namespace

TEST(ArchiveFiles, ZipMembersReadBackWithPython)
{
  TempFolder dir;
  WriteFile(dir / u"a.txt", "alpha");
  WriteFile(dir / u"sub/b.txt", std::string(5000, 'b'));
  // A file already stands at the target, so packing has to replace it.
  WriteFile(dir / u"out.zip", "old archive");
  WriteZipArchive(dir / u"out.zip", {{dir / u"a.txt", u"a.txt"}, {dir / u"sub/b.txt", u"sub/b.txt"}});
  // A failed Python assert ends the script with a nonzero exit code, which fails the comparison
  // with 0. The name list is compared in order as well.
  EXPECT_EQ(RunPython("import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "assert z.namelist() == [\"a.txt\", \"sub/b.txt\"], z.namelist()\n"
                      "assert z.read(\"a.txt\") == b\"alpha\"\n"
                      "assert z.read(\"sub/b.txt\") == b\"b\" * 5000\n"
                      "assert z.getinfo(\"sub/b.txt\").compress_type == zipfile.ZIP_DEFLATED\n",
                      StringToUtf8(dir / u"out.zip")),
            0);
}

TEST(ArchiveFiles, FailedPackingLeavesTheOldArchive)
{
  TempFolder dir;
  WriteFile(dir / u"out.zip", "old archive");
  EXPECT_THROW(WriteZipArchive(dir / u"out.zip", {{dir / u"missing.txt", u"missing.txt"}}), Exception);
  EXPECT_EQ(ReadFile(dir / u"out.zip"), "old archive");
  TStringList left;
  // Nothing but out.zip may be left, so a partly written file from the failed packing would show
  // here.
  EnumFolderFiles(dir.Path(), left, true, u"", u"", false);
  EXPECT_EQ(left, TStringList{dir / u"out.zip"});
}

TEST(ArchiveFiles, ExtractedFilesJoinTheListAsTemporaryFiles)
{
  TempFolder dir;
  WriteFile(dir / u"inner/c.txt", "gamma");
  ASSERT_EQ(RunPython("import sys, tarfile\n"
                      "with tarfile.open(sys.argv[1], \"w\") as t: t.add(sys.argv[2], \"c.txt\")\n",
                      StringToUtf8(dir / u"inner.tar") + " " + StringToUtf8(dir / u"inner/c.txt")),
            0);
  // The tar goes in as a member of the ZIP, so reaching "gamma" takes a second round of unpacking.
  ASSERT_EQ(RunPython("import sys, zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
                      "  z.writestr(\"a.eml\", \"alpha\"); z.writestr(\"sub/b.eml\", \"beta\"); z.write(sys.argv[2], \"inner.tar\")\n",
                      StringToUtf8(dir / u"in.zip") + " " + StringToUtf8(dir / u"inner.tar")),
            0);
  String folder;
  {
    TFileList list;
    ExtractArchiveToList(dir / u"in.zip", list);
    // Two mails from the ZIP and c.txt from the inner tar. The tar itself is replaced by its
    // content and does not count.
    ASSERT_EQ(list.Count(), 3);
    std::vector<std::string> contents;
    for (int i = 0; i < list.Count(); ++i) contents.push_back(ReadFile(list.GetPath(i)));
    // Sorting makes the comparison independent of the order in the list.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    // Holds the path of the first extracted file, copied out so that it can be checked after the
    // list is destroyed.
    folder = list.GetPath(0);
    for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(FileHasExt(list.GetPath(i), u"tar"));
  }
  EXPECT_FALSE(Exists(folder));  // deleted with the list
}

TEST(ArchiveFiles, UnsafeEntriesFailTheWholeArchive)
{
  TempFolder dir;
  // The archives sit three levels down, so that an entry climbing upwards would still land inside
  // the test's own folder, where it can be looked for.
  const String deep = dir / u"a/b/c/";
  ForceFolder(deep);
  // An acceptable entry comes first, so the empty list checked below shows that it is dropped
  // along with the bad one.
  MakeZip(deep + u"slip.zip", "good.txt=ok ../../x=evil");
  MakeZip(deep + u"absolute.zip", "/tmp/qvx-absolute-entry=evil");
  MakeTarWithLink(deep + u"uplink.tar", "../../..");
  MakeTarWithLink(deep + u"rootlink.tar", "/etc");
  for (const StringView name : {u"slip.zip", u"absolute.zip", u"uplink.tar", u"rootlink.tar"}) {
    TFileList list;
    EXPECT_THROW(ExtractArchiveToList(deep + String(name), list), EArchiveError) << StringToUtf8(name);
    EXPECT_EQ(list.Count(), 0);
  }
  // From a/b/c/ the name ../../x leads to a/x, and from a folder inside a/b/c/ it leads to a/b/x,
  // so both places are checked.
  EXPECT_FALSE(Exists(dir / u"a/x"));
  EXPECT_FALSE(Exists(dir / u"a/b/x"));
  EXPECT_FALSE(Exists(u"/tmp/qvx-absolute-entry"));

  // A link that stays below its own folder is accepted on disk, even though its target does not
  // exist in the archive. Unpacking to memory refuses the same link.
  MakeTarWithLink(deep + u"downlink.tar", "sub/file");
  TFileList list;
  EXPECT_NO_THROW(ExtractArchiveToList(deep + u"downlink.tar", list));
}

TEST(ArchiveFiles, CapsStopOversizedArchives)
{
  TempFolder dir;
  MakeZip(dir / u"many.zip", "a=1 b=2 c=3");
  TExtractBudget few;
  few.Entries = 2;
  EXPECT_THROW(ExtractArchive(dir / u"many.zip", dir.Path(), few), EArchiveError);
  TExtractBudget small;
  // The three members have one byte each, so every one fits the cap alone and only their sum of 3
  // exceeds it.
  small.Bytes = 2;
  EXPECT_THROW(ExtractArchive(dir / u"many.zip", MakeTempFolder(), small), EArchiveError);
}

TEST(ArchiveFiles, GzipFileBecomesOneFileAndPlainFilesAreNoArchives)
{
  TempFolder dir;
  ASSERT_EQ(RunPython("import sys, gzip\nopen(sys.argv[1], \"wb\").write(gzip.compress(b\"message\"))\n",
                      StringToUtf8(dir / u"mail.eml.gz")),
            0);
  TFileList list;
  ExtractArchiveToList(dir / u"mail.eml.gz", list);
  ASSERT_EQ(list.Count(), 1);
  // The file name is that of the archive without its .gz ending.
  EXPECT_EQ(ExtractFileNameAny(list.GetPath(0)), u"mail.eml");
  EXPECT_EQ(ReadFile(list.GetPath(0)), "message");

  WriteFile(dir / u"broken.zip", "this is no archive");
  EXPECT_THROW(ExtractArchiveToList(dir / u"broken.zip", list), EArchiveError);
  // The failed call leaves the entry from the earlier archive in the list.
  EXPECT_EQ(list.Count(), 1);
}

TEST(ShellFileOp, MovesNeverReplaceWithoutBeingTold)
{
  TempFolder dir;
  WriteFile(dir / u"src/a.eml", "new");
  WriteFile(dir / u"src/b.eml", "bee");
  WriteFile(dir / u"done/a.eml", "old");
  // No callback is passed, so a taken name is resolved by numbering: the new a.eml becomes "a
  // (0).eml" and the old one stays. b.eml meets no conflict and keeps its name.
  TFileOpResult result = ShellFileOperation(fokMove, {dir / u"src/a.eml", dir / u"src/b.eml"}, dir / u"done");
  EXPECT_EQ(result.Done, 2);
  EXPECT_EQ(ReadFile(dir / u"done/a.eml"), "old");
  EXPECT_EQ(ReadFile(dir / u"done/a (0).eml"), "new");
  EXPECT_EQ(ReadFile(dir / u"done/b.eml"), "bee");
  EXPECT_FALSE(Exists(dir / u"src/a.eml"));

  // The move above took b.eml away, so it is written anew with other content to tell the copies
  // apart.
  WriteFile(dir / u"src/b.eml", "second");
  // One answer is used per conflict, in this order across the next three calls. The counter is
  // captured by reference and carries on from call to call.
  std::vector<TExistsAnswer> script{eaSkip, eaOverwrite, eaCancel};
  std::size_t asked = 0;
  const TAskExists ask = [&](const String&, const String& target) {
    EXPECT_EQ(target, dir / u"done/b.eml");
    return script[asked++];
  };
  result = ShellFileOperation(fokCopy, {dir / u"src/b.eml"}, dir / u"done", ask);
  EXPECT_EQ(ReadFile(dir / u"done/b.eml"), "bee");
  result = ShellFileOperation(fokCopy, {dir / u"src/b.eml"}, dir / u"done", ask);
  EXPECT_EQ(ReadFile(dir / u"done/b.eml"), "second");
  EXPECT_TRUE(Exists(dir / u"src/b.eml"));
  // The cancel comes at the conflict over b.eml, so that file stays at its source.
  result = ShellFileOperation(fokMove, {dir / u"src/b.eml", dir / u"src/missing"}, dir / u"done", ask);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_TRUE(Exists(dir / u"src/b.eml"));

  result = ShellFileOperation(fokMove, {dir / u"src/missing", dir / u"src"}, dir / u"done");
  // The folder src counts as a failure just like the missing path, so this move takes files only.
  EXPECT_EQ(result.Failed, 2);
}

TEST(ShellFileOp, TrashKeepsTheFileAndWhereItCameFrom)
{
  TempFolder dir;
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned. Afterwards saved only
  // tells whether the variable was set.
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", StringToUtf8(dir / u"data").c_str(), 1);
  WriteFile(dir / u"my mail.eml", "one");
  WriteFile(dir / u"other/my mail.eml", "two");
  // Both files have the same name, so the second needs a new one in the trash, "my mail (2).eml",
  // and must not replace the first.
  const TFileOpResult result =
      ShellFileOperation(fokTrash, {dir / u"my mail.eml", dir / u"other/my mail.eml"}, String());
  // A variable that was unset is removed again, since setting it to an empty string would be a
  // different state.
  if (saved)
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(result.Done, 2);
  EXPECT_FALSE(Exists(dir / u"my mail.eml"));
  EXPECT_EQ(ReadFile(dir / u"data/Trash/files/my mail.eml"), "one");
  EXPECT_EQ(ReadFile(dir / u"data/Trash/files/my mail (2).eml"), "two");
  const std::string info = ReadFile(dir / u"data/Trash/info/my mail.eml.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=/", 0), 0u) << info;
  // The path is stored percent-encoded, with the space as %20. Of the date only the first two
  // digits are compared, as the rest depends on the clock.
  EXPECT_NE(info.find("/my%20mail.eml\nDeletionDate=20"), std::string::npos) << info;
}

namespace {

// The members unpacked into memory, by name, in order.
struct TMemoryMembers {
  // The streams sit behind unique_ptr, so raw pointers handed out earlier stay valid when the
  // vector grows and moves its items.
  std::vector<std::pair<String, std::unique_ptr<TMemoryStream>>> Items;

  // The handler captures this, so the object must outlive the unpacking. A member is recorded
  // before its data arrives, which lets the tests count what was unpacked even after an exception.
  TArchiveMemberHandler Handler()
  {
    return [this](int, String& name, TStream*& stream) {
      Items.emplace_back(name, std::make_unique<TMemoryStream>());
      stream = Items.back().second.get();
      return true;
    };
  }
  std::int64_t Bytes() const
  {
    std::int64_t total = 0;
    for (const auto& item : Items) total += item.second->Size();
    return total;
  }
};

// A ZIP of the (name, content) members, written by libarchive in memory, so
// that names no packer of ours would write and many members are cheap to make.
TMemoryStream MakeZipInMemory(const std::vector<std::pair<std::string, std::string>>& members,
                              const char* compression = "deflate")
{
  // libarchive writes into this fixed 16 MiB buffer and does not enlarge it, so a test archive has
  // to fit. The unused tail is cut off at the end.
  std::string buffer(std::size_t(16) << 20, '\0');
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_set_format_option(writer, "zip", "compression", compression);
  EXPECT_EQ(archive_write_open_memory(writer, buffer.data(), buffer.size(), &used), ARCHIVE_OK);
  for (const auto& [name, content] : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    // A name ending in a slash becomes a folder entry, everything else a regular file.
    archive_entry_set_filetype(entry, name.ends_with('/') ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
    if (!content.empty()) archive_write_data(writer, content.data(), content.size());
    archive_entry_free(entry);
  }
  // Closing writes the ZIP's central directory, so used has its final value only after this call.
  EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK);
  archive_write_free(writer);
  buffer.resize(used);
  return TMemoryStream(buffer);
}

}  // namespace

TEST(ArchiveFiles, MembersUnpackIntoMemoryUnderSafeNames)
{
  TMemoryStream zip = MakeZipInMemory({{"..\\..\\evil.txt", "e"},
                                       {"../up.txt", "u"},
                                       {"/abs.txt", "a"},
                                       {"d/./b.txt", "b"},
                                       {"folder/", ""},
                                       {"..", "x"}});
  TempFolder work;
  const auto before = std::filesystem::current_path();
  // The current folder is an empty one during unpacking, so a file written under a relative member
  // name would turn up in the listing below.
  std::filesystem::current_path(StringToUtf8(work.Path()));
  TMemoryMembers members;
  TExtractBudget budget = kMemoryExtractBudget;
  ExtractArchiveStream(zip, u"made.zip", members.Handler(), budget);
  std::filesystem::current_path(before);

  std::vector<std::pair<String, std::string>> got;
  for (const auto& item : members.Items) got.emplace_back(item.first, item.second->Data());
  // Leading "..", slashes and backslash parts are dropped and "." is removed from the middle:
  // "..\..\evil.txt" becomes "evil.txt" and "d/./b.txt" becomes "d/b.txt". The folder entry and
  // the bare ".." yield no member.
  const std::vector<std::pair<String, std::string>> expected = {
    {u"evil.txt", "e"}, {u"up.txt", "u"}, {u"abs.txt", "a"}, {u"d/b.txt", "b"}};
  EXPECT_EQ(got, expected);
  TStringList written;
  EnumFolderFiles(work.Path(), written, true, u"", u"", true);
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(Exists(u"/abs.txt"));
}

TEST(ArchiveFiles, MemoryUnpackingStaysWithinItsBudget)
{
  {
    // 3 MiB of zeros deflate to a small archive, so the 1 MiB budget has to be held against the
    // unpacked bytes, not the size of the ZIP.
    TMemoryStream zip = MakeZipInMemory({{"big.bin", std::string(3 << 20, '\0')}});
    TMemoryMembers members;
    TExtractBudget budget = kMemoryExtractBudget;
    budget.Bytes = std::int64_t(1) << 20;
    EXPECT_THROW(ExtractArchiveStream(zip, u"big.zip", members.Handler(), budget), EArchiveError);
    EXPECT_LE(members.Bytes(), std::int64_t(1) << 20);
  }
  {
    std::vector<std::pair<std::string, std::string>> empty;
    // Empty members use no bytes, so only the entry limit can stop them. The test needs that limit
    // to be below 100000.
    for (int i = 0; i < 100000; ++i) empty.emplace_back(std::to_string(i), "");
    TMemoryStream zip = MakeZipInMemory(empty, "store");
    TMemoryMembers members;
    TExtractBudget budget = kMemoryExtractBudget;
    EXPECT_THROW(ExtractArchiveStream(zip, u"many.zip", members.Handler(), budget), EArchiveError);
    EXPECT_LE(members.Items.size(), std::size_t(kMemoryExtractBudget.Entries));
  }
}

TEST(ArchiveFiles, MemoryUnpackingRefusesLinksAndReadsLoneCompressedFiles)
{
  TempFolder dir;
  MakeTarWithLink(dir / u"link.tar", "sub/file");
  TMemoryStream tar;
  tar.LoadFromFile(dir / u"link.tar");
  TMemoryMembers members;
  TExtractBudget budget = kMemoryExtractBudget;
  // The target lies below the link's own folder, yet it is refused, because in memory links are
  // not accepted at all.
  EXPECT_THROW(ExtractArchiveStream(tar, u"link.tar", members.Handler(), budget), EArchiveError);

  ASSERT_EQ(RunPython("import sys, gzip\nopen(sys.argv[1], \"wb\").write(gzip.compress(b\"message\"))\n",
                      StringToUtf8(dir / u"mail.eml.gz")),
            0);
  TMemoryStream gz;
  gz.LoadFromFile(dir / u"mail.eml.gz");
  TMemoryMembers lone;
  ExtractArchiveStream(gz, u"mail.eml.gz", lone.Handler(), budget);
  ASSERT_EQ(lone.Items.size(), 1u);
  // As with unpacking to disk, the member's name comes from the archive name passed in, less .gz.
  EXPECT_EQ(lone.Items[0].first, u"mail.eml");
  EXPECT_EQ(lone.Items[0].second->Data(), "message");

  TMemoryStream plain(std::string("this is no archive"));
  EXPECT_THROW(ExtractArchiveStream(plain, u"plain.zip", lone.Handler(), budget), EArchiveError);
}
