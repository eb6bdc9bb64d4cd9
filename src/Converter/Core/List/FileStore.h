#pragma once
// The list store of files and folders. It receives the reports of a folder
// enumeration, turns the acceptable ones into rows with their file columns
// filled at once (path, name, type, size, modification date), numbers the rows
// in natural order when the enumeration is complete, and gives each file's path
// to its information tasks. The information columns are a descendant's.
#include <unordered_set>

#include "Converter/Core/FileEnum.h"
#include "Converter/Core/List/DataStore.h"

namespace qvx {

class TFileStore : public TDataStore, public IFileEnumClient, public IFileEnumClient2 {
public:
  using TDataStore::Locate;

  // Enumerator reports; only those of the current enumerator (FileEnum) are taken.
  void AddFile(IFileEnum& Enum, const String& FileName) override;
  void AddFolder(IFileEnum& Enum, const String& Folder) override;
  // Adds a file without an enumerator (taken only while none feeds the store).
  void AddFile(const String& FileName);
  IFileEnum* GetFileEnum() override { return FEnum; }
  void SetFileEnum(IFileEnum* FileEnum) override { FEnum = FileEnum; }
  // The store as an enumerator's client, without ownership: the store lives as
  // long as the DataStoreManager keeps it.
  std::shared_ptr<IFileEnumClient> EnumClient() { return std::shared_ptr<IFileEnumClient>(std::shared_ptr<void>(), this); }
  // Tells the current enumerator to stop and forgets it.
  void CancelEnum();
  // Numbers OrderID in natural order of FileName, folders first.
  void EnumComplete();
  // Moves to the row of the path (compared with case); false when none.
  bool Locate(const String& FileName);

  void Clear() override;
  String GetMainField() const override { return u"FileName"; }
  TRowField& GetIDField() const override { return *FfieldFilePath; }

  // Whether a file may become a row (and join a job when its folder is expanded).
  virtual bool AllowFile(const String& /*FileName*/) { return true; }

  // Folders become rows.
  bool AllowFolders = false;
  // Reported folders are enumerated too.
  bool ProcessSubfolders = false;

protected:
  explicit TFileStore(String AName) : TDataStore(std::move(AName)) {}
  void CreateFields() override;

  // Worker threads, several files at once: the information of a file, nullptr for none.
  virtual TInfoObjectPtr GetInfoObject(const String& FileName, int Level) = 0;
  // After a new row's columns are set, before it is posted.
  virtual void BeforePostFile() {}

  TInfoObjectPtr GetInfoObject(const TFieldValue& ID, int Level) final;
  void AfterUpdate() override;
  void CollectInfoID(TFileIDList& List) override;
  void NotifyDelete() override;

  TRowField* FfieldName = nullptr;
  TRowField* FfieldFilePath = nullptr;
  TRowField* FfieldVirtualPath = nullptr;
  TRowField* FfieldFileType = nullptr;
  TRowField* FfieldFileSize = nullptr;
  TRowField* FfieldModifyDate = nullptr;

private:
  void AddFileFrom(IFileEnum* Enum, const String& FileName);
  // Size and date from the find record of the item.
  void SetFileInfo(const TSearchRec& Rec);
  // Announces a row added outside a fill.
  void RowAdded();

  IFileEnum* FEnum = nullptr;
  // A fill has ended: later additions skip paths already listed.
  bool FCheckAdd = false;
  std::unordered_set<String> FFolderHash;  // folders handled in this fill, compared with case
};

// The class of the file browse frames' store; the mail library's start-up sets it.
extern const TDataStoreClass* FileStoreClass;

}  // namespace qvx
