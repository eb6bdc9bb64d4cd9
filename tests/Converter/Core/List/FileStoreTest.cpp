/*
 * Fills a fake store from real temporary folders and checks which rows appear, in what order, and
 * what their fields hold. An enumerator reports paths to the store, which turns them into rows and
 * announces them as events. Fields are read from the current row, so a test calls Locate before
 * reading one. The last test needs no store and checks only how a field turns its value into text.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/ListStoreTestSupport.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

class FileStore : public ::testing::Test {
protected:
  // One fill of the store from a folder, as the browse frame does it.
  void Fill(const String& Folder)
  {
    // The order matters: old rows go first, the enumerator reports inside the update, and
    // EndUpdate comes last so that the whole folder is announced as one addition.
    store->Clear();
    store->BeginUpdate();
    CreateFileEnum(store->EnumClient(), nullptr)->EnumFiles(Folder);
    store->EnumComplete();
    store->EndUpdate();
  }
  // FileName of each row in OrderID order.
  std::vector<String> Listed()
  {
    // The map sorts by OrderID, whatever the row numbers are. Two rows with the same OrderID would
    // leave only one name, so a repeated number shows up as a list that is too short. Afterwards
    // the last row is the current one.
    std::map<int, String> byOrder;
    for (int recNo = 1; recNo <= store->Data().RecordCount(); ++recNo) {
      store->Locate(recNo);
      byOrder[field(u"OrderID").AsInteger()] = field(u"FileName").AsString();
    }
    std::vector<String> names;
    for (const auto& [order, name] : byOrder) names.push_back(name);
    return names;
  }
  TRowField& field(StringView name) { return store->Data().FieldByName(name); }

  // Members are destroyed in reverse order: the store first, then its event listener, and the
  // folder last.
  TempFolder dir;
  TStoreEvents events{u"files"};
  std::unique_ptr<TFakeStore> store = TDataStore::Create<TFakeStore>(u"files");
};

}  // namespace

TEST_F(FileStore, ListsFoldersFirstThenFilesInNaturalOrder)
{
  dir.File(u"a10.eml", u"0123456789");
  dir.File(u"a9.eml");
  dir.File(u"X.Eml");
  dir.File(u".hidden.eml");
  dir.File(u"noext");
  dir.File(u"b.longextension");
  dir.Folder(u"sub");
  store->AllowFolders = true;
  Fill(dir.Path());
  // Digits compare as numbers, so a9 comes before a10, and case is ignored, so noext comes before
  // X. The hidden file gets no row.
  EXPECT_EQ(Listed(), (std::vector<String>{u"sub", u"a9.eml", u"a10.eml", u"b.longextension", u"noext", u"X.Eml"}));
  EXPECT_EQ(events.Log.back(), u"add 1");

  // A folder's path ends with a slash. Its row counts as loaded at once, while a file's row waits
  // for its information.
  ASSERT_TRUE(store->Locate(dir.Path() + u"sub/"));
  EXPECT_EQ(field(u"FileType").AsString(), u"folder");
  EXPECT_TRUE(field(u"FileSize").IsNull());
  EXPECT_TRUE(field(u"IsFolder").AsBoolean());
  EXPECT_TRUE(field(u"IsLoaded").AsBoolean());
  ASSERT_TRUE(store->Locate(dir.Path() + u"a10.eml"));
  EXPECT_EQ(field(u"FileSize").AsLargeInt(), 10);
  EXPECT_NE(field(u"ModifyDate").AsDateTime(), 0);
  EXPECT_FALSE(field(u"IsLoaded").AsBoolean());
  ASSERT_TRUE(store->Locate(dir.Path() + u"X.Eml"));
  EXPECT_EQ(field(u"FileType").AsString(), u"eml");
  ASSERT_TRUE(store->Locate(dir.Path() + u"noext"));
  EXPECT_EQ(field(u"FileType").AsString(), u"");
  ASSERT_TRUE(store->Locate(dir.Path() + u"b.longextension"));
  // The type is cut to six characters.
  EXPECT_EQ(field(u"FileType").AsString(), u"longex");
  EXPECT_FALSE(store->Locate(dir.Path() + u".hidden.eml"));
  EXPECT_FALSE(store->Locate(dir.Path() + u"x.eml"));  // paths compare with case
  events.PumpUntilFinished();
}

TEST_F(FileStore, ListsAFolderReachedThroughALinkUnderTheLinkNameAndAFolderOnce)
{
  TempFolder other;
  const String projects = other.Folder(u"projects");
  dir.Link(u"Projects", projects);
  // Both links lead to the same folder, which gets a single row. Either link may be met first, so
  // both names are accepted below.
  dir.Link(u"again", projects);
  store->AllowFolders = true;
  Fill(dir.Path());
  ASSERT_EQ(store->Data().RecordCount(), 1);
  store->Locate(1);
  const String name = field(u"FileName").AsString();
  EXPECT_TRUE(name == u"Projects" || name == u"again");
  // VirtualPath keeps the path through the link, while FilePath holds the folder it leads to.
  EXPECT_EQ(field(u"VirtualPath").AsString(), dir.Path() + name);
  EXPECT_EQ(field(u"FilePath").AsString(), projects);
}

TEST_F(FileStore, WithoutAllowFoldersFoldersMakeNoRows)
{
  dir.Folder(u"sub");
  CreateFileEnum(store->EnumClient(), nullptr)->EnumFiles(dir.Path());
  EXPECT_EQ(store->Data().RecordCount(), 0);
  EXPECT_TRUE(events.Log.empty());
}

TEST_F(FileStore, AddsAfterAFillOnlyPathsNotListedYet)
{
  const String a = dir.File(u"a.eml");
  Fill(dir.Path());
  events.PumpUntilFinished();
  events.Log.clear();
  // Already listed by the fill, so no row is added and nothing is announced.
  store->AddFile(a);
  EXPECT_EQ(store->Data().RecordCount(), 1);
  const String b = dir.File(u"b.eml");
  store->AddFile(b);  // outside an update: announced at once
  EXPECT_EQ(store->Data().RecordCount(), 2);
  EXPECT_EQ(events.Log, (std::vector<String>{u"add 2"}));
  // After Clear, with no new fill, paths are not compared with the listed ones, so adding the same
  // path twice makes two rows.
  store->Clear();
  store->AddFile(a);
  store->AddFile(a);
  EXPECT_EQ(store->Data().RecordCount(), 2);
}

TEST_F(FileStore, KeepsLongPathsWholeAndLeavesSizeAndDateOfMissingFilesEmpty)
{
  // 1515 characters in all, and no such file exists. The name comes from the text of the path
  // alone, while size and date stay null.
  const String path = u"/no/such/" + String(1500, u'd') + u"/m.eml";
  store->AddFile(path);
  ASSERT_TRUE(store->Locate(path));
  EXPECT_EQ(field(u"FilePath").AsString(), path);
  EXPECT_EQ(field(u"FileName").AsString(), u"m.eml");
  EXPECT_TRUE(field(u"FileSize").IsNull());
  EXPECT_TRUE(field(u"ModifyDate").IsNull());
}

TEST_F(FileStore, TakesReportsOnlyFromItsCurrentEnumerator)
{
  dir.File(u"a.eml");
  auto first = CreateFileEnum(store->EnumClient(), nullptr);
  // Creating an enumerator for the same client replaces the earlier one, whose reports are then
  // ignored.
  auto second = CreateFileEnum(store->EnumClient(), nullptr);  // now the current one
  first->EnumFiles(dir.Path());
  EXPECT_EQ(store->Data().RecordCount(), 0);
  // Ignored as well: while an enumerator is set, only its own reports make rows.
  store->AddFile(dir.Path() + u"a.eml");  // a direct call while an enumerator feeds the store
  EXPECT_EQ(store->Data().RecordCount(), 0);
  second->EnumFiles(dir.Path());
  EXPECT_EQ(store->Data().RecordCount(), 1);
  store->CancelEnum();
  EXPECT_EQ(store->GetFileEnum(), nullptr);
}

TEST_F(FileStore, DeleteAnnouncesTheRowsPath)
{
  const String a = dir.File(u"a.eml");
  store->AddFile(a);
  // Drops the announcement made by AddFile, so that only the deletion is compared.
  events.Log.clear();
  store->Delete(1);
  EXPECT_EQ(events.Log, (std::vector<String>{u"delete " + a}));
}

TEST_F(FileStore, ShowsSizesFormattedAndRightAlignedAndOtherValuesInTheirPlainForm)
{
  dir.File(u"small.eml", String(1500, u'x'));
  dir.Folder(u"sub");
  store->AllowFolders = true;
  Fill(dir.Path());
  ASSERT_TRUE(store->Locate(dir.Path() + u"small.eml"));
  // Thousands are grouped for display, and the folder's null size below shows as empty text, not
  // as 0.
  EXPECT_EQ(field(u"FileSize").DisplayText(), u"1,500");
  EXPECT_EQ(field(u"FileSize").Alignment, taRightJustify);
  EXPECT_EQ(field(u"FileName").Alignment, taLeftJustify);
  EXPECT_EQ(field(u"IsLoaded").DisplayText(), u"False");
  ASSERT_TRUE(store->Locate(dir.Path() + u"sub/"));
  EXPECT_EQ(field(u"FileSize").DisplayText(), u"");
}

TEST(RowField, DisplayTextIsThePlainFormOfEachType)
{
  // The byte string is read as UTF-8, so its two bytes c3 a9 become one character. A date counts
  // days, with the time as the fraction: 45000.5 is noon. The last value, 2 to the power of 40,
  // does not fit in 32 bits.
  const struct {
    TFieldType Type;
    TFieldValue Value;
    String Text;
  } cases[] = {
      {ftInteger, std::monostate(), u""},
      {ftInteger, std::int32_t(-7), u"-7"},
      {ftBoolean, true, u"True"},
      {ftWideString, String(u"caf\u00e9"), u"caf\u00e9"},
      {ftString, RawByteString("caf\xc3\xa9"), u"caf\u00e9"},
      {ftDateTime, TDateTime(45000.5), u"2023-03-15 12:00"},
      {ftLargeint, std::int64_t(1) << 40, u"1099511627776"},
  };
  for (const auto& c : cases) {
    // A new table for each case, because the field's type is fixed when it is added.
    TRowTable table;
    TRowField& field = table.AddField(u"F", c.Type, 0, true);
    table.Append();
    field.SetValue(c.Value);
    table.Post();
    EXPECT_EQ(field.DisplayText(), c.Text);
  }
}
