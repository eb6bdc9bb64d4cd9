/*
 * Builds the rows of a file list from what an enumerator reports, or from single paths handed in
 * directly. A file is taken when its source matches FEnum, so cancelling or finishing a fill also
 * cuts off files reported late. Repeats are held off by the path index for files, once a fill has
 * ended, and by a hash for folders. Rows enter in the order they arrive; the natural order is
 * written afterwards, as numbers in OrderID.
 */
#include "Converter/Core/List/FileStore.h"

#include <algorithm>
#include <numeric>

#include "Common/xFileUtil.h"
#include "Common/xTextUtil.h"

namespace qvx {

const TDataStoreClass* FileStoreClass = nullptr;

void TFileStore::CreateFields()
{
  TDataStore::CreateFields();
  // Paths are kept whole: a cut path would name another file.
  FfieldFilePath = &AddField(u"FilePath", ftWideString, 0, false);
  FfieldVirtualPath = &AddField(u"VirtualPath", ftWideString, 0, false);
  FfieldName = &AddField(u"FileName", ftWideString, 255, true);
  FfieldName->DisplayLabel = u"File name";
  FfieldFileType = &AddField(u"FileType", ftWideString, 6, true);
  FfieldFileType->DisplayLabel = u"File type";
  FfieldModifyDate = &AddField(u"ModifyDate", ftDateTime, true);
  FfieldModifyDate->DisplayLabel = u"Modify date";
  FfieldFileSize = &AddField(u"FileSize", ftLargeint, true);
  FfieldFileSize->DisplayLabel = u"File size";
  FfieldFileSize->Alignment = taRightJustify;
  FfieldFileSize->OnGetText = [](const TRowField& Field) {
    return Field.IsNull() ? String() : FormatFileSize(false, Field.AsLargeInt());
  };
  // The repeat check in AddFileFrom and Locate by path both look rows up through this index.
  Data().SetIndexField(*FfieldFilePath);
}

TInfoObjectPtr TFileStore::GetInfoObject(const TFieldValue& ID, int Level)
{
  const auto* fileName = std::get_if<String>(&ID);
  return fileName ? GetInfoObject(*fileName, Level) : nullptr;
}

void TFileStore::AddFile(IFileEnum& Enum, const String& FileName)
{
  AddFileFrom(&Enum, FileName);
}

void TFileStore::AddFile(const String& FileName)
{
  AddFileFrom(nullptr, FileName);
}

void TFileStore::AddFileFrom(IFileEnum* Enum, const String& FileName)
{
  // A null Enum stands for a direct addition, so it passes only while no enumerator is set.
  if (Enum != FEnum) return;
  // After a Clear, paths are not looked up until a fill has ended; from then on a listed path is
  // skipped. IndexOf gives 0 for an absent path.
  if (FCheckAdd && Data().IndexOf(FileName) != 0) return;
  TSearchRec found;
  // The enumerator already holds the find record, while a direct addition has to look the file up.
  // If there is no record the file can still be added, with size and date left unset. The hidden
  // test below applies to enumerated files only.
  const TSearchRec* rec = Enum ? Enum->CurrentSearchRec() : (GetSearchRec(FileName, found) ? &found : nullptr);
  if (Enum && rec && (rec->Attr & faHidden)) return;
  if (!AllowFile(FileName)) return;
  TRowTable& data = Data();
  data.Append();
  FfieldFilePath->SetAsString(FileName);
  FfieldOrderID->SetAsInteger(data.RecordCount() + 1);
  FfieldIsLoaded->SetAsBoolean(false);
  FfieldVisible->SetAsBoolean(true);
  FfieldName->SetAsString(ExtractFileNameAny(FileName));
  FfieldFileType->SetAsString(GetFileExtLower(FileName));
  if (rec) SetFileInfo(*rec);
  BeforePostFile();
  // The hook above is virtual and may end or replace the enumeration; the unposted row is then
  // dropped, as its source is no longer current.
  if (FEnum != Enum) {
    data.Cancel();
    return;
  }
  data.Post();
  RowAdded();
}

void TFileStore::AddFolder(IFileEnum& Enum, const String& Folder)
{
  // Recorded even when folders get no rows, so a folder reported again before the next Clear is
  // neither listed nor enumerated twice.
  if (!FFolderHash.insert(Folder).second) return;
  if (AllowFolders) {
    TRowTable& data = Data();
    const TSearchRec* rec = Enum.CurrentSearchRec();
    data.Append();
    FfieldFilePath->SetAsString(Folder);
    const String path = ExcludePathDelimiterEx(Folder);
    const String name = ExtractFileNameAny(path);
    FfieldName->SetAsString(name.empty() ? path : name);
    // Counts as loaded from the start, because CollectInfoID sends no folders to the tasks.
    FfieldIsLoaded->SetAsBoolean(true);
    FfieldIsFolder->SetAsBoolean(true);
    FfieldOrderID->SetAsInteger(data.RecordCount() + 1);
    FfieldVisible->SetAsBoolean(true);
    FfieldFileType->SetAsString(u"folder");
    if (rec && (rec->Attr & faSymLink)) {
      // Reached through a link: listed under the link's name, in the folder that holds the link.
      FfieldName->SetAsString(rec->Name);
      FfieldVirtualPath->SetAsString(IncludePathDelimiterEx(Enum.CurrentFolder()) + rec->Name);
    }
    if (rec) SetFileInfo(*rec);
    data.Post();
    RowAdded();
  }
  // Runs after Post, so files reported back during this call find the folder's own row finished.
  if (ProcessSubfolders) Enum.EnumFiles(Folder);
}

void TFileStore::SetFileInfo(const TSearchRec& Rec)
{
  if (Rec.Attr & faDirectory)
    FfieldFileSize->Clear();
  else
    FfieldFileSize->SetAsLargeInt(Rec.Size);
  if (Rec.Time != 0)
    FfieldModifyDate->SetAsDateTime(Rec.Time);
  else
    FfieldModifyDate->Clear();
}

void TFileStore::RowAdded()
{
  // Inside a fill single rows stay unannounced; the fill reports its first row instead.
  if (UpdateCount() == 0) Publish(u".file.add", Variant(Data().RecNo()));
}

void TFileStore::CancelEnum()
{
  if (FEnum) FEnum->Abort();
  FEnum = nullptr;
}

// Sorts row numbers, not rows: the table keeps its order and just OrderID changes. With row 1
// "b10.txt", row 2 "b2.txt" and row 3 a folder "z", the sorted list is 3, 2, 1, so row 3 gets
// OrderID 1, row 2 gets 2 and row 1 gets 3. Equal names keep the order in which they were added.
void TFileStore::EnumComplete()
{
  const TRowTable& data = Data();
  std::vector<int> rows(static_cast<std::size_t>(data.RecordCount()));
  std::iota(rows.begin(), rows.end(), 1);
  const auto isFolder = [&](int recNo) {
    const auto* folder = std::get_if<bool>(&data.StoredValue(recNo, *FfieldIsFolder));
    return folder && *folder;
  };
  const auto name = [&](int recNo) -> StringView {
    const auto* text = std::get_if<String>(&data.StoredValue(recNo, *FfieldName));
    return text ? StringView(*text) : StringView();
  };
  std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
    const bool folderA = isFolder(a), folderB = isFolder(b);
    if (folderA != folderB) return folderA;
    return CompareLogical(name(a), name(b)) < 0;
  });
  for (std::size_t i = 0; i < rows.size(); ++i)
    Data().SetStoredValue(rows[i], *FfieldOrderID, static_cast<std::int32_t>(i + 1));
}

bool TFileStore::Locate(const String& FileName)
{
  const int recNo = Data().IndexOf(FileName);
  if (recNo == 0) return false;
  Locate(recNo);
  return true;
}

void TFileStore::Clear()
{
  TDataStore::Clear();
  FCheckAdd = false;
  FFolderHash.clear();
}

void TFileStore::AfterUpdate()
{
  // From here on additions are checked for repeats, and with FEnum cleared direct additions are
  // taken again.
  FCheckAdd = true;
  FEnum = nullptr;
}

void TFileStore::CollectInfoID(TFileIDList& List)
{
  // A row with an owner is left out, as folders are.
  if (!FfieldIsFolder->AsBoolean() && FfieldOwner->IsNull()) List.Add(Data().RecNo(), FfieldFilePath->Value());
}

void TFileStore::NotifyDelete()
{
  Publish(u".file.delete", Variant(FfieldFilePath->AsString()));
}

}  // namespace qvx
