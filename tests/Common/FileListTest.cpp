/*
 * Exercises a list of file paths that can show its entries relative to a common base folder and
 * carries named data for each entry. Paths go in through Add, FindBasePath or SetBasePath then
 * shortens what GetFile returns, while GetPath still gives the full path. Data names are numbered
 * and their release routines registered outside the individual list, so tests use names of their
 * own and unregister what they set.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Common/xException.h"
#include "Common/xFileList.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"

using namespace qvx;

TEST(FileList, StoresFoldersOnceAndFindsTheCommonBase)
{
  TFileList list;
  int changes = 0;
  list.OnChange = [&] { ++changes; };
  list.Add(u"/m/In/a.eml");
  list.Add(u"/m/Out/b.eml");
  list.Add(u"/m/In/c.eml");
  // "/m/In/" and "/m/Out/" share "/m/", which becomes the base. The three Add calls did not
  // notify, so the single change counted below comes from here.
  list.FindBasePath();
  EXPECT_EQ(list.BasePath(), u"/m/");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.GetFile(0), u"In/a.eml");
  EXPECT_EQ(list.GetFile(1), u"Out/b.eml");
  EXPECT_EQ(list.GetPath(2), u"/m/In/c.eml");
  EXPECT_EQ(list.IndexOF(u"/m/Out/b.eml"), 1);
  EXPECT_EQ(list.IndexOF(u"/m/out/b.eml"), -1);  // paths compare with case on Linux

  // An absolute path added after the base was set is stored whole and kept apart.
  list.Add(u"/x/d.eml");
  EXPECT_EQ(list.GetPath(3), u"/x/d.eml");
  EXPECT_EQ(list.IndexOF(u"/x/d.eml"), -1);  // outside the base

  list.RemoveBasePath();
  EXPECT_EQ(list.GetFile(0), u"/m/In/a.eml");
  // The missing trailing delimiter is added. Only entries below the new base are shortened;
  // "/m/Out/b.eml" keeps its full path in GetFile too.
  list.SetBasePath(u"/m/In");
  EXPECT_EQ(list.BasePath(), u"/m/In/");
  EXPECT_EQ(list.GetFile(0), u"a.eml");
  EXPECT_EQ(list.GetFile(1), u"/m/Out/b.eml");
  EXPECT_EQ(list.GetPath(1), u"/m/Out/b.eml");
}

TEST(FileList, FoldersWithoutCommonPartLeaveTheBaseEmptyButStillNotify)
{
  TFileList list;
  int changes = 0;
  list.OnChange = [&] { ++changes; };
  list.Add(u"a/x.eml");
  list.Add(u"b/y.eml");
  list.FindBasePath();
  EXPECT_EQ(list.BasePath(), u"");
  EXPECT_EQ(list.GetFile(1), u"b/y.eml");
  EXPECT_EQ(changes, 1);
}

TEST(FileList, StringListsFollowStartAndCount)
{
  TFileList list;
  for (int i = 0; i < 10; ++i) list.Add(u"/f/" + IntToStr(i));
  // A count of 0 from the start gives the whole list, yet from position 5 it gives nothing. A
  // count past the end is clipped: 5 entries from position 8 of 10 give two.
  EXPECT_EQ(list.GetStringList(true, 0, 0).size(), 10u);
  EXPECT_EQ(list.GetStringList(true, 5, 0).size(), 0u);
  EXPECT_EQ(list.GetStringList(false, 8, 5), (TStringList{u"/f/8", u"/f/9"}));
  EXPECT_EQ(list.GetStringList(true, 2, 2), (TStringList{u"/f/2", u"/f/3"}));
}

TEST(FileList, ReleaseRoutinesRunExactlyOnce)
{
  int disposed = 0;
  int perList = 0;
  // This routine is registered by name, not with one list, and captures locals of the test by
  // reference. It therefore has to be unregistered at the end, before those locals go away.
  RegisterInfoDispose(u"test_release", [&](const String& name, TInfoData& data) {
    EXPECT_EQ(name, u"test_release");
    // The test stores 7, 17 and 27, so the last digit shows that the routine got the stored value.
    EXPECT_EQ(std::any_cast<int>(data) % 10, 7);
    ++disposed;
  });
  {
    TFileList list;
    list.SetOnDestroyCustomInfo(u"test_release", [&](TInfoData&) { ++perList; });
    for (int i = 0; i < 4; ++i) list.Add(u"/f/" + IntToStr(i));
    for (int i = 0; i < 4; ++i) list.SetInfo(i, u"test_release", 7);

    list.SetInfo(0, u"test_release", 17);  // replacing disposes the old data, no per-list routine
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(perList, 0);
    EXPECT_EQ(*list.GetInfoAs<int>(0, u"test_release"), 17);

    list.ClearInfo(0);
    EXPECT_EQ(disposed, 2);
    EXPECT_EQ(perList, 1);
    EXPECT_EQ(list.GetInfo(0, u"test_release"), nullptr);
    list.ClearInfo(0);  // nothing left to release
    list.Delete(1);
    EXPECT_EQ(disposed, 3);
    // Two entries still hold data after ClearInfo(0) and Delete(1), so disposed goes from 3 to 5
    // and perList from 2 to 4.
    list.Clear();
    EXPECT_EQ(disposed, 5);
    EXPECT_EQ(perList, 4);
    list.Add(u"/f/x");
    list.SetInfo(0, u"test_release", 27);
  }
  EXPECT_EQ(disposed, 6);  // the destructor releases what is left
  RegisterInfoDispose(u"test_release", nullptr);
}

TEST(FileList, InfoNamesAreNumberedByFirstUseAndEmptyIsZero)
{
  const int first = InfoNameNumber(u"test_name_a");
  // Names are matched without regard to case, and the spelling first used is the one InfoName
  // returns.
  EXPECT_EQ(InfoNameNumber(u"TEST_NAME_A"), first);
  // The next number holds only while nothing earlier in the process has used this second name.
  EXPECT_EQ(InfoNameNumber(u"test_name_b"), first + 1);
  EXPECT_EQ(InfoName(first), u"test_name_a");
  EXPECT_EQ(InfoNameNumber(u""), 0);

  TFileList list;
  list.Add(u"/f/a");
  list.SetInfo(0, u"", 5);
  EXPECT_EQ(*list.GetInfoAs<int>(0, u""), 5);
  // The list has one entry, so index 1 is out of range.
  EXPECT_THROW(list.SetInfo(1, u"x", 1), EListError);
}

TEST(FileList, SortAndMoveCarryTheInformation)
{
  TFileList list;
  const std::vector<String> names{u"d", u"b", u"e", u"a", u"c", u"b"};
  for (const auto& n : names) list.Add(u"/f/" + n);
  // Every entry carries its own path as data, so after sorting any mismatch between path and data
  // shows that the two came apart. The duplicate "b" covers equal keys.
  for (int i = 0; i < list.Count(); ++i) list.SetInfo(i, u"recno", list.GetFile(i));
  list.Sort([](const TFileList& l, int a, int b) { return l.GetFile(a).compare(l.GetFile(b)); });
  EXPECT_EQ(list.GetStringList(false), (TStringList{u"/f/a", u"/f/b", u"/f/b", u"/f/c", u"/f/d", u"/f/e"}));
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(*list.GetInfoAs<String>(i, u"recno"), list.GetFile(i));
  list.Move(0, 5);
  EXPECT_EQ(list.GetFile(5), u"/f/a");
  EXPECT_EQ(*list.GetInfoAs<String>(5, u"recno"), u"/f/a");

  TFileList other;
  for (int i = 0; i < list.Count(); ++i) other.Add(list.GetFile(i));
  // The data changes owner by position: the other list needs the same entries in the same order,
  // and this one is left with none.
  list.MoveCustomInfo(other);
  EXPECT_EQ(list.GetInfo(5, u"recno"), nullptr);
  EXPECT_EQ(*other.GetInfoAs<String>(5, u"recno"), u"/f/a");
}

TEST(FileList, ExtensionsAssignAndSearch)
{
  TFileList list;
  list.Add(u"/f/a.EML");
  list.Add(u"/f.d/noext");
  EXPECT_TRUE(list.ExtensionExists(u"msg;eml"));
  // The dot in "/f.d/noext" belongs to the folder, so it does not give that file an extension.
  EXPECT_FALSE(list.ExtensionExists(u"msg;.d"));
  TFileList copy;
  int changes = 0;
  copy.OnChange = [&] { ++changes; };
  copy.Assign(list);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(copy.GetPath(1), u"/f.d/noext");
  TFileListSearch search(copy);
  EXPECT_EQ(search.IndexOf(u"/f.d/noext"), 1);
  // The search compares with case, unlike the extension test above.
  EXPECT_EQ(search.IndexOf(u"/f/a.eml"), -1);
}

TEST(FileList, EveryEntryOfAFolderIsFoundAlsoInACopy)
{
  TFileList list;
  list.Add(u"/b/x/a.eml");
  list.Add(u"/b/y/q.eml");
  list.FindBasePath();
  list.Add(u"x/c.eml");  // the folder "x/" a second time, as added after the base was found
  EXPECT_EQ(list.IndexOF(u"/b/x/a.eml"), 0);
  EXPECT_EQ(list.IndexOF(u"/b/x/c.eml"), 2);
  EXPECT_EQ(list.IndexOF(u"/b/x/d.eml"), -1);

  TFileList copy;
  copy.Assign(list);
  copy.Add(u"/b/x/e.eml");  // added to the copy: "/b/x/" is the known first folder
  EXPECT_EQ(copy.GetFile(3), u"x/e.eml");
  EXPECT_EQ(copy.IndexOF(u"/b/x/e.eml"), 3);
  EXPECT_EQ(copy.IndexOF(u"/b/x/c.eml"), 2);
}

TEST(FileList, OwnedTemporaryFilesGoWithTheList)
{
  const std::filesystem::path folder(StringToUtf8(MakeTempPathName()));
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "one.eml") << "x";
  std::ofstream(folder / "sub" / "two.eml") << "y";
  {
    TFileList list;
    list.AddTemp(Utf8ToString((folder / "one.eml").string()), false);
    // The last argument also removes the folder that held the file, here "sub", which the first
    // call does not ask for.
    list.AddTemp(Utf8ToString((folder / "sub" / "two.eml").string()), true);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "one.eml"));
  EXPECT_FALSE(std::filesystem::exists(folder / "sub"));
  std::filesystem::remove_all(folder);
}
