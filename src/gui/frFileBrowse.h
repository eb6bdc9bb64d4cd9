#pragma once
// A browse frame over the shared file store "files": it reloads the store from
// a folder, follows folder changes (one that arrives during a reload waits for
// its end, and only the last one counts) and applies the user's filter.
#include <Qt>
#include <optional>
#include <vector>

#include "Converter/Core/FileEnum.h"
#include "Converter/Core/List/FileStore.h"
#include "gui/frBrowse.h"

class QMimeData;

namespace qvx::gui {

// The local files among dropped data (file URLs of existing regular files,
// and of existing folders too with WithFolders).
std::vector<String> DroppedFiles(const QMimeData& Data, bool WithFolders = false);

class TFileBrowseFrame : public TBrowseFrame {
public:
  // Asserts "FileStoreClass not assigned" when no store class is registered.
  explicit TFileBrowseFrame(QWidget* Parent = nullptr);
  ~TFileBrowseFrame() override;

  TFileStore& Store() const { return *FStore; }
  const String& CurrentFolder() const { return FCurrentFolder; }
  // Shows another folder (or reloads this one); deferred while a reload runs.
  virtual void FolderChanged(const String& Folder);
  // Fills the store from the current folder; unless NewFolder, the focused file stays focused.
  void ReloadStore(bool NewFolder);
  // After every reload.
  std::function<void(TFileBrowseFrame& Sender)> AfterReloadStore;

  void ActiveChanged(bool Value) override;
  void FilterChanged(const TFilterProperties* Filter) override;
  void Init(TxmlNode* Node) override;
  int FileCount() const override { return FStore->Data().RecordCount(); }
  // Focuses the file's row.
  virtual void Locate(const String& FileName) = 0;

  // The drop target of the shown folder: files dragged here from other programs
  // are copied, moved or linked into it (never opened or run); a name taken in
  // the folder gets a number.
  bool CanDropData(const QMimeData& Data) const;
  void DropData(const QMimeData& Data, Qt::DropAction Action);

protected:
  // Inside the store's update, after the enumeration.
  virtual void StoreLoaded() {}
  // Before the enumeration runs.
  virtual void ConfigureEnum(IFileEnum& /*Enum*/) {}

  // The enumeration applies FFilter.
  bool FStoreFiltered = true;
  TAdvancedFileFilter FFilter{u""};

private:
  void WaitFolderElapsed();

  TFileStore* FStore;
  String FCurrentFolder;
  std::optional<String> FWaitFolder;
};

}  // namespace qvx::gui
