/*
 * Checks the folder enumerator on real temporary trees. The enumerator reports each entry to a
 * client, and the recording client stores it as text with its path and recursion level. Descending
 * is the client's choice: it calls EnumFiles again from inside AddFolder, which raises the level,
 * and it can stop the whole run with Abort. Tests compare the stored texts, sorted where the order
 * of a folder's entries is not fixed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/FileEnum.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;
namespace fs = std::filesystem;

namespace {

// Records every report; descends into folders when Recurse is set.
class TRecorder final : public IFileEnumClient, public IFileEnumClient2, public IFileEnumClient3 {
public:
  void AddFile(IFileEnum& Enum, const String& FileName) override
  {
    Reports.push_back(u"file " + FileName + u" @" + IntToStr(Enum.CurrentRecurseLevel()));
    // The search record is available during the callback; once EnumFiles has returned,
    // CurrentSearchRec gives null.
    Attrs.push_back(Enum.CurrentSearchRec()->Attr);
    // Zero means no limit. The report is stored before the comparison, so a value of 2 ends with
    // exactly two reports.
    if (AbortAfter && Reports.size() == AbortAfter) Enum.Abort();
  }
  void AddFolder(IFileEnum& Enum, const String& Folder) override
  {
    Reports.push_back(u"folder " + Folder + u" @" + IntToStr(Enum.CurrentRecurseLevel()));
    Attrs.push_back(Enum.CurrentSearchRec()->Attr);
    // The folder is recorded before the nested call, so in Reports it stands ahead of its content.
    if (Recurse) Enum.EnumFiles(Folder);
  }
  IFileEnum* GetFileEnum() override { return Current; }
  // A plain pointer without ownership. The enumerator sets it when created and resets it to null
  // when destroyed, so it does not outlive its target.
  void SetFileEnum(IFileEnum* FileEnum) override { Current = FileEnum; }
  void FolderDone(IFileEnum&) override { ++Done; }

  std::vector<String> Sorted() const
  {
    // Sorts a copy, because a file system lists entries in no fixed order; Reports keeps the order
    // of arrival.
    std::vector<String> sorted = Reports;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

  std::vector<String> Reports;
  std::vector<std::uint32_t> Attrs;
  bool Recurse = false;
  std::size_t AbortAfter = 0;
  IFileEnum* Current = nullptr;
  int Done = 0;
};

}  // namespace

TEST(FileEnum, ReportsFilteredFilesAndFoldersOnceWithoutDescending)
{
  TempFolder temp;
  temp.File(u"a.eml");
  temp.File(u"b.txt");
  temp.File(u".hidden.eml");
  temp.Folder(u"s");
  temp.File(u"s/c.eml");
  // The filter drops b.txt but does not apply to the folder s, which is reported. Its c.eml is
  // absent because the client does not descend.
  const TFileFilter filter(u"eml");
  auto client = std::make_shared<TRecorder>();
  std::shared_ptr<IFileEnum> fileEnum = CreateFileEnum(client, &filter);
  EXPECT_EQ(client->Current, fileEnum.get());
  fileEnum->EnumFiles(temp.Path());
  EXPECT_EQ(client->Sorted(), (std::vector<String>{u"file " + temp.Path() + u".hidden.eml @0",
                                                   u"file " + temp.Path() + u"a.eml @0",
                                                   u"folder " + temp.Path() + u"s/ @0"}));
  EXPECT_EQ(client->Done, 1);
  EXPECT_EQ(fileEnum->CurrentSearchRec(), nullptr);

  // Nothing new on a second pass over the same folder.
  client->Reports.clear();
  fileEnum->EnumFiles(temp.Path());
  // The enumerator remembers the folders it has listed, and a path without its final delimiter
  // counts as the same folder.
  fileEnum->EnumFiles(ExcludePathDelimiterEx(temp.Path()));
  EXPECT_TRUE(client->Reports.empty());

  fileEnum.reset();
  EXPECT_EQ(client->Current, nullptr);
}

TEST(FileEnum, ClientsDescendAndLevelsFollow)
{
  TempFolder temp;
  temp.Folder(u"s/t");
  temp.File(u"s/t/deep.eml");
  temp.Folder(u"locked");
  // A folder that cannot be read gives no report and does not stop the next path in the list.
  fs::permissions(StringToUtf8(temp.Path() + u"locked"), fs::perms::none);
  auto client = std::make_shared<TRecorder>();
  client->Recurse = true;
  CreateFileEnum(client, nullptr)->EnumFiles(TStringList{temp.Path() + u"locked", temp.Path() + u"s"});
  // Access is given back before temp goes out of scope, since a folder without permissions cannot
  // be listed during cleanup.
  fs::permissions(StringToUtf8(temp.Path() + u"locked"), fs::perms::owner_all);
  // The given path s is not reported itself. Its entry t is at level 0, and deep.eml, found by the
  // nested call, is at level 1.
  EXPECT_EQ(client->Reports, (std::vector<String>{u"folder " + temp.Path() + u"s/t/ @0",
                                                  u"file " + temp.Path() + u"s/t/deep.eml @1"}));
}

TEST(FileEnum, AbortStopsEveryLevelAndProgressCanCancel)
{
  TempFolder temp;
  for (const char16_t* name : {u"s/1.eml", u"s/2.eml", u"s/3.eml", u"4.eml", u"5.eml"}) {
    temp.Folder(u"s");
    temp.File(name);
  }
  auto client = std::make_shared<TRecorder>();
  client->Recurse = true;
  // The tree could give six reports, five files and one folder. Two must come out whether the
  // abort happens inside s or at the top level, so it has to end the outer loops as well.
  client->AbortAfter = 2;
  auto fileEnum = CreateFileEnum(client, nullptr);
  std::vector<String> progress;
  fileEnum->SetOnProgress([&](const String& folder, bool&) { progress.push_back(folder); });
  fileEnum->EnumFiles(temp.Path());
  EXPECT_EQ(client->Reports.size(), 2u);
  EXPECT_GE(progress.size(), 1u);
  EXPECT_EQ(progress.front(), temp.Path());

  std::vector<String> found;
  auto proc = [&](IFileEnum& Enum, const String& name, bool) {
    found.push_back(name);
    Enum.GetOnProgress();
  };
  EXPECT_TRUE(EnumFilesToProc(temp.Path() + u"s/", proc, u"eml"));
  EXPECT_EQ(found.size(), 3u);

  auto cancelled = std::make_shared<TRecorder>();
  auto cancelling = CreateFileEnum(cancelled, nullptr);
  // Cancelling on the first progress call comes before any entry is reported, so the client stays
  // empty.
  cancelling->SetOnProgress([](const String&, bool& cancel) { cancel = true; });
  cancelling->EnumFiles(temp.Path());
  EXPECT_TRUE(cancelling->Canceled());
  EXPECT_TRUE(cancelled->Reports.empty());
}

TEST(FileEnum, SymbolicLinksAreShortcuts)
{
  TempFolder temp;
  const String target = temp.Folder(u"m");
  const String mail = temp.File(u"m/a.eml");
  temp.Folder(u"list");
  // x leads to the folder m, y to the file m/a.eml, and up back to list itself, which makes a
  // cycle. The recursion ends because the enumerator does not list the same folder twice.
  temp.Link(u"list/x", ExcludePathDelimiterEx(target));
  temp.Link(u"list/y", mail);
  temp.Link(u"list/up", ExcludePathDelimiterEx(temp.Path() + u"list"));
  const TFileFilter filter(u"eml");
  {
    auto client = std::make_shared<TRecorder>();
    // A link to a file goes by its target's name and is reported under its own
    // path; the link back up reaches a folder already listed.
    client->Recurse = true;
    CreateFileEnum(client, &filter)->EnumFiles(temp.Path() + u"list/");
    const std::vector<String> sorted = client->Sorted();
    EXPECT_EQ(sorted, (std::vector<String>{u"file " + temp.Path() + u"list/y @0", u"file " + target + u"a.eml @1",
                                           u"folder " + temp.Path() + u"list/ @0", u"folder " + target + u" @0"}));
  }
  {
    auto client = std::make_shared<TRecorder>();
    auto fileEnum = CreateFileEnum(client, &filter);
    // Flags of 0 turn off the resolving of links found inside a folder, so the filter sees names
    // without an extension and refuses them.
    fileEnum->SetFlags(0);
    fileEnum->EnumFiles(temp.Path() + u"list/");
    EXPECT_TRUE(client->Reports.empty());  // unresolved links are files named x, y and up
    auto resolving = std::make_shared<TRecorder>();  // a link given as a path is followed
    CreateFileEnum(resolving, &filter)->EnumFiles(TStringList{temp.Path() + u"list/y"});
    EXPECT_EQ(resolving->Reports, (std::vector<String>{u"file " + mail + u" @0"}));
  }
}

TEST(FileEnum, DroppedPathsAndZipRules)
{
  TempFolder temp;
  const String zip = temp.File(u"pack.zip");
  const String mail = temp.File(u"one.eml");
  std::vector<String> found;
  const TEnumProc proc = [&](IFileEnum&, const String& name, bool folder) {
    found.push_back((folder ? u"folder " : u"file ") + name);
  };
  // The path gone.eml passes the extension list but does not exist, so it is left out. The other
  // two keep the order in which they were given.
  EnumDroppedFiles(TStringList{mail, zip, temp.Path() + u"gone.eml"}, proc, u"eml;zip");
  EXPECT_EQ(found, (std::vector<String>{u"file " + mail, u"file " + zip}));

  auto client = std::make_shared<TRecorder>();
  auto fileEnum = CreateFileEnum(client, nullptr);
  // With feProcessZip the archive itself is not reported as a file. With feZipAsFolders below it
  // is reported as a folder, with a slash added to its path.
  fileEnum->SetFlags(feProcessZip);
  fileEnum->EnumFiles(TStringList{zip});
  EXPECT_TRUE(client->Reports.empty());
  fileEnum->SetFlags(feZipAsFolders);
  fileEnum->EnumFiles(temp.Path());
  EXPECT_EQ(client->Sorted(), (std::vector<String>{u"file " + mail + u" @0", u"folder " + zip + u"/ @0"}));
}
