/*
 * Fills a shared file store from one folder and keeps it in step with folder and filter changes,
 * refresh messages and dropped files. These routes end in ReloadStore, which empties the store,
 * enumerates the current folder and puts the focus back. FolderChanged stands in front of it: a
 * request that arrives while a reload runs is parked in FWaitFolder and tried again by a timer.
 * The constructor requests the store and the destructor releases it, so the two must stay paired.
 */
#include "gui/frFileBrowse.h"

#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

// The wait before a parked folder is tried again; if a reload still runs by then, FolderChanged
// arms the timer once more.
constexpr int kWaitFolderDelay = 100;

TFileStore& RequestFileStore()
{
  QVX_ASSERT(FileStoreClass != nullptr, "FileStoreClass not assigned");
  // The reference cast throws std::bad_cast for a store of another class, so FStore is never null.
  return dynamic_cast<TFileStore&>(DataStoreManager().RequestStore(u"files", *FileStoreClass));
}

// Puts one dropped file into Folder under a free name; false when it failed
// (the name reserved for it is given back). A file that cannot be placed is
// left out; the others go on.
bool PlaceDroppedFile(const String& Source, const String& Folder, Qt::DropAction Action)
{
  namespace fs = std::filesystem;
  const fs::path source(StringToUtf8(Source));
  const fs::path target(StringToUtf8(MakeUniqueFileName(Folder + ExtractFileNameAny(Source))));
  std::error_code ec;
  switch (Action) {
    case Qt::MoveAction:
      fs::rename(source, target, ec);
      if (!ec) break;
      ec.clear();
      // A rename fails between file systems, so the move becomes a copy and a delete. If the
      // source cannot be deleted, ec stays set and the copy is removed below, leaving the file
      // only where it was.
      if (fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) fs::remove(source, ec);
      break;
    case Qt::LinkAction:
      // A symbolic link cannot be created over an existing name, so the reserved empty file has to
      // go first.
      fs::remove(target, ec);
      if (!ec) fs::create_symlink(source, target, ec);
      break;
    default:
      fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
      break;
  }
  if (!ec) return true;
  // The name is ours: reserved empty, or partly written.
  fs::remove(target, ec);
  return false;
}

}  // namespace

std::vector<String> DroppedFiles(const QMimeData& Data, bool WithFolders)
{
  std::vector<String> files;
  for (const QUrl& url : Data.urls()) {
    if (!url.isLocalFile()) continue;
    const String path = FromQString(url.toLocalFile());
    std::error_code ec;
    const std::filesystem::path native(StringToUtf8(path));
    // With ec passed in, a path that cannot be examined counts as neither file nor folder and is
    // skipped instead of throwing.
    if (std::filesystem::is_regular_file(native, ec) || (WithFolders && std::filesystem::is_directory(native, ec)))
      files.push_back(path);
  }
  return files;
}

TFileBrowseFrame::TFileBrowseFrame(QWidget* Parent) : TBrowseFrame(Parent), FStore(&RequestFileStore())
{
  if (!GlobalBus) return;
  GlobalBus->Subscribe(u"browse.refresh", TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant&) {
                         if (Active()) ReloadStore(false);
                       }));
  GlobalBus->Subscribe(u"store.request", TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                         VariantToInterface(Data)->SetValue(static_cast<TDataStore*>(FStore));
                       }));
}

bool TFileBrowseFrame::CanDropData(const QMimeData& Data) const
{
  return !FCurrentFolder.empty() && !DroppedFiles(Data).empty();
}

void TFileBrowseFrame::DropData(const QMimeData& Data, Qt::DropAction Action)
{
  const String folder = IncludePathDelimiterEx(FCurrentFolder);
  bool placed = false;
  // Files already in this folder are skipped. The call stands left of the "||" so that one success
  // does not stop the later files from being placed.
  for (const String& file : DroppedFiles(Data))
    if (ExtractFilePathAny(file) != folder) placed = PlaceDroppedFile(file, folder, Action) || placed;
  if (placed) ReloadStore(false);
}

TFileBrowseFrame::~TFileBrowseFrame()
{
  if (GlobalTimers) GlobalTimers->DelTimers(this);
  DataStoreManager().ReleaseStore(FStore);
}

void TFileBrowseFrame::ActiveChanged(bool Value)
{
  TBrowseFrame::ActiveChanged(Value);
  if (Value) StoreLoaded();
}

void TFileBrowseFrame::FilterChanged(const TFilterProperties* Filter)
{
  TBrowseFrame::FilterChanged(Filter);
  // An inactive frame only stores the filter here; its next reload applies it. A null filter
  // leaves the previous one in force.
  if (Filter) Filter->AssignTo(FFilter);
  if (Active()) ReloadStore(false);
}

void TFileBrowseFrame::Init(TxmlNode* Node)
{
  TBrowseFrame::Init(Node);
  TRowField& order = FStore->Data().FieldByName(u"OrderID");
  order.Visible = (Options & boOrder) != 0;
  order.SystemField = !order.Visible;
}

void TFileBrowseFrame::FolderChanged(const String& Folder)
{
  const String timer = TimerName(u"WaitFolderChange_");
  if (InProcess()) {
    FWaitFolder = Folder;
    if (GlobalTimers) {
      // Going back to the folder being loaded cancels the wait: during a reload of A, a request
      // for B and then A leaves nothing to do.
      if (Folder == FCurrentFolder)
        GlobalTimers->DelTimer(timer);
      else
        GlobalTimers->AddTimer(kWaitFolderDelay, TTimerEvent(this, &TFileBrowseFrame::WaitFolderElapsed), timer, toReset);
    }
    return;
  }
  if (GlobalTimers) GlobalTimers->DelTimer(timer);
  FWaitFolder.reset();
  // Compared before FCurrentFolder is overwritten; the same folder reloads with its focus kept,
  // another one starts without.
  const bool same = Folder == FCurrentFolder;
  FCurrentFolder = Folder;
  ReloadStore(!same);
}

void TFileBrowseFrame::WaitFolderElapsed()
{
  if (!FWaitFolder) return;
  // A copy is needed because FolderChanged resets FWaitFolder while still using the name it was
  // given.
  const String folder = *FWaitFolder;
  FolderChanged(folder);
}

void TFileBrowseFrame::ReloadStore(bool NewFolder)
{
  BeginProcess();
  // The focused file is read before Clear empties the rows, and located again only after
  // EndUpdate. Both catch blocks rethrow, so a failed reload still closes the update and the
  // process.
  const String focused = NewFolder ? String() : FocusedFile();
  try {
    FStore->CancelEnum();
    FStore->BeginUpdate();
    try {
      FStore->Clear();
      const auto enumerator = CreateFileEnum(FStore->EnumClient(), nullptr);
      const String mask = FFilter.GetExt();
      // An empty mask or "*" sets no filter at all, so the enumeration runs unfiltered.
      if (FStoreFiltered && !mask.empty() && mask != u"*") enumerator->SetFilter(&FFilter);
      ConfigureEnum(*enumerator);
      if (!FCurrentFolder.empty()) enumerator->EnumFiles(IncludePathDelimiterEx(FCurrentFolder));
      FStore->EnumComplete();
      StoreLoaded();
    } catch (...) {
      FStore->EndUpdate();
      throw;
    }
    FStore->EndUpdate();
    if (!focused.empty()) Locate(focused);
    if (AfterReloadStore) AfterReloadStore(*this);
  } catch (...) {
    EndProcess();
    throw;
  }
  EndProcess();
}

}  // namespace qvx::gui
