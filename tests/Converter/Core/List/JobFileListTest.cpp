#include <gtest/gtest.h>

#include "Converter/Core/List/JobFileList.h"
#include "support/ListStoreTestSupport.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

class TProgress final : public IEnumFilesProgress {
public:
  void Open() override { ++Opened; }
  bool Step(const String& Folder, int Count) override
  {
    Steps.push_back(Folder + u" " + IntToStr(Count));
    return !CancelAt || static_cast<int>(Steps.size()) < CancelAt;
  }
  int Opened = 0;
  int CancelAt = 0;
  TStringList Steps;
};

class JobFileList : public ::testing::Test {
protected:
  JobFileList()
  {
    dir.File(u"b.eml");
    dir.File(u"A10.eml");
    dir.File(u"a9.eml");
    dir.File(u"junk.tmp");
    dir.Folder(u"sub");
    dir.File(u"sub/s1.eml");
    Reload();
  }
  // The list of the folder as the browse frame loads it: folders are rows too.
  void Reload()
  {
    store->AllowFolders = true;
    store->Clear();
    store->BeginUpdate();
    CreateFileEnum(store->EnumClient(), nullptr)->EnumFiles(dir.Path());
    store->EnumComplete();
    store->EndUpdate();
  }
  int Row(StringView name) const { return store->Data().IndexOf(dir.Path() + String(name)); }
  // The job's files relative to the folder.
  TStringList Names(const TFileList& list) const
  {
    TStringList names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetPath(i).substr(dir.Path().size()));
    return names;
  }

  TempFolder dir;
  TStoreEvents events{u"files"};
  std::unique_ptr<TFakeStore> store = TDataStore::Create<TFakeStore>(u"files");
  TJobFileList job{*store};
  TJobListSettings settings;
};

}  // namespace

TEST_F(JobFileList, TakesCheckedElseSelectedElseFocusedRows)
{
  TFileList selected;
  job.PopulateList(selected, {{-1}, {Row(u"b.eml"), Row(u"a9.eml")}, Row(u"A10.eml")}, dir.Path(), settings);
  EXPECT_EQ(Names(selected), (TStringList{u"b.eml", u"a9.eml"}));
  EXPECT_EQ(selected.Tag, store.get());
  EXPECT_EQ(*selected.GetInfoAs<int>(1, u"recno"), Row(u"a9.eml"));
  EXPECT_EQ(selected.BasePath(), dir.Path());
  EXPECT_TRUE(job.CanRestoreLast(dir.Path()));

  TFileList focused;
  job.PopulateList(focused, {{}, {}, Row(u"A10.eml")}, dir.Path(), settings);
  EXPECT_EQ(Names(focused), (TStringList{u"A10.eml"}));
  EXPECT_FALSE(job.CanRestoreLast(dir.Path()));

  TFileList checked;
  job.PopulateList(checked, {{Row(u"junk.tmp")}, {Row(u"b.eml")}, Row(u"A10.eml")}, dir.Path(), settings);
  EXPECT_EQ(Names(checked), (TStringList{u"junk.tmp"}));
}

TEST_F(JobFileList, ExpandsACheckedFolderInNaturalOrderAsTheSortOrderSays)
{
  struct Case {
    TSortOrder order;
    TStringList expected;
  };
  const Case cases[] = {
      {sotFilesAfterFolders, {u"sub/s1.eml", u"a9.eml", u"A10.eml", u"b.eml", u"junk.tmp"}},
      {sotFilesBeforeFolders, {u"a9.eml", u"A10.eml", u"b.eml", u"junk.tmp", u"sub/s1.eml"}},
  };
  TempFolder outer;
  outer.Link(u"mail", dir.Path());
  store->Clear();
  store->BeginUpdate();
  CreateFileEnum(store->EnumClient(), nullptr)->EnumFiles(outer.Path());
  store->EndUpdate();
  ASSERT_EQ(store->Data().RecordCount(), 1);  // the folder row, reached through the link
  for (const Case& c : cases) {
    settings.SortOrder = c.order;
    TProgress progress;
    settings.Progress = &progress;
    TFileList list;
    job.PopulateList(list, {{1}, {}, {}}, outer.Path(), settings);
    EXPECT_EQ(Names(list), c.expected);
    EXPECT_EQ(list.GetInfoAs<TVirtualPath>(0, u"virtual_path")->Path, outer.Path() + u"mail");
    EXPECT_EQ(list.GetInfo(0, u"recno"), nullptr);
    EXPECT_EQ(progress.Opened, 1);
    EXPECT_EQ(progress.Steps.size(), 2u);
  }
}

TEST_F(JobFileList, ExpandsAFolderCheckedTwiceOnce)
{
  const String folderRow = dir.Path() + u"sub/";
  TFileList list;
  job.PopulateList(list, {{store->Data().IndexOf(folderRow), store->Data().IndexOf(folderRow)}, {}, {}}, dir.Path(),
                   settings);
  EXPECT_EQ(Names(list), (TStringList{u"sub/s1.eml"}));
}

TEST_F(JobFileList, LeavesIgnoredExtensionsOutOfExpansionsOnly)
{
  TxmlNode filter(u"filter");
  TxmlNode* item = filter.Add(u"item");
  item->SetValues(u"options", u"IGNORE");
  item->SetValues(u"ext", u"tmp");
  filter.Add(u"item")->SetValues(u"ext", u"eml");
  EXPECT_FALSE(TFilterIgnore(&filter).IsNull());
  EXPECT_TRUE(TFilterIgnore(nullptr).IsNull());
  bool accept = true;
  TFilterIgnore(&filter).AcceptFile(u"/x/a.TMP", accept);
  EXPECT_FALSE(accept);

  settings.SchemeFilter = &filter;
  TempFolder outer;
  outer.Link(u"mail", dir.Path());
  TFileList list;
  job.PopulateList(list, {{Row(u"junk.tmp")}, {}, {}}, dir.Path(), settings);
  EXPECT_EQ(Names(list), (TStringList{u"junk.tmp"}));
  TFileList expanded;
  job.PopulateList(expanded, {{Row(u"sub/"), Row(u"junk.tmp")}, {}, {}}, dir.Path(), settings);
  EXPECT_EQ(Names(expanded), (TStringList{u"sub/s1.eml", u"junk.tmp"}));
  settings.SortOrder = sotFilesBeforeFolders;
  store->Clear();
  store->BeginUpdate();
  CreateFileEnum(store->EnumClient(), nullptr)->EnumFiles(outer.Path());
  store->EndUpdate();
  TFileList whole;
  job.PopulateList(whole, {{1}, {}, {}}, outer.Path(), settings);
  EXPECT_EQ(whole.Count(), 4);
}

TEST_F(JobFileList, CancellingTheExpansionAbortsAndKeepsWhatWasAdded)
{
  TProgress progress;
  progress.CancelAt = 1;
  settings.Progress = &progress;
  TFileList list;
  try {
    job.PopulateList(list, {{Row(u"b.eml"), Row(u"sub/")}, {}, {}}, dir.Path(), settings);
    FAIL() << "no abort";
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), u"Enum files cancel");
  }
  EXPECT_EQ(Names(list), (TStringList{u"b.eml", u"sub/s1.eml"}));
}

TEST_F(JobFileList, ALargeFolderCanBeCancelledWhileItIsListed)
{
  dir.Folder(u"big");
  for (int i = 0; i < 300; ++i) dir.File(u"big/m" + IntToStr(i) + u".eml");
  Reload();
  TProgress progress;
  progress.CancelAt = 1;
  settings.Progress = &progress;
  TFileList list;
  EXPECT_THROW(job.PopulateList(list, {{Row(u"big/")}, {}, {}}, dir.Path(), settings), EAbort);
  ASSERT_EQ(progress.Steps.size(), 1u);
  // Asked within the folder, before all of it was listed.
  EXPECT_TRUE(progress.Steps[0].starts_with(dir.Path() + u"big/ ")) << StringToUtf8(progress.Steps[0]);
  EXPECT_NE(progress.Steps[0], dir.Path() + u"big/ 300");
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(JobFileList, RestoresTheLastSelectionAfterAReload)
{
  TFileList list;
  job.PopulateList(list, {{Row(u"b.eml"), Row(u"a9.eml"), Row(u"A10.eml")}, {}, {}}, dir.Path(), settings);
  Reload();
  ASSERT_TRUE(job.CanRestoreLast(dir.Path()));
  TStringList restored;
  for (int recNo = 1; recNo <= store->Data().RecordCount(); ++recNo)
    if (job.InLastSelection(recNo)) restored.push_back(store->Data().FieldByName(u"FileName").AsString());
  std::sort(restored.begin(), restored.end());
  EXPECT_EQ(restored, (TStringList{u"A10.eml", u"a9.eml", u"b.eml"}));
  EXPECT_FALSE(job.CanRestoreLast(dir.Path() + u"sub/"));
}
