#include "gui/frFileBrowse.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/dmProject.h"

namespace qvx::gui {

namespace {

constexpr int kWaitFolderDelay = 100;

TFileStore& RequestFileStore()
{
  QVX_ASSERT(FileStoreClass != nullptr, "FileStoreClass not assigned");
  return dynamic_cast<TFileStore&>(DataStoreManager().RequestStore(u"files", *FileStoreClass));
}

}  // namespace

TFileBrowseFrame::TFileBrowseFrame(QWidget* Parent) : TBrowseFrame(Parent), FStore(&RequestFileStore())
{
  if (GlobalBus)
    GlobalBus->Subscribe(u"browse.refresh", TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant&) {
                           if (Active()) ReloadStore(false);
                         }));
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
      if (Folder == FCurrentFolder)
        GlobalTimers->DelTimer(timer);
      else
        GlobalTimers->AddTimer(kWaitFolderDelay, TTimerEvent(this, &TFileBrowseFrame::WaitFolderElapsed), timer, toReset);
    }
    return;
  }
  if (GlobalTimers) GlobalTimers->DelTimer(timer);
  FWaitFolder.reset();
  const bool same = Folder == FCurrentFolder;
  FCurrentFolder = Folder;
  ReloadStore(!same);
}

void TFileBrowseFrame::WaitFolderElapsed()
{
  if (!FWaitFolder) return;
  const String folder = *FWaitFolder;
  FolderChanged(folder);
}

void TFileBrowseFrame::ReloadStore(bool NewFolder)
{
  BeginProcess();
  const String focused = NewFolder ? String() : FocusedFile();
  try {
    FStore->CancelEnum();
    FStore->BeginUpdate();
    try {
      FStore->Clear();
      const auto enumerator = CreateFileEnum(FStore->EnumClient(), nullptr);
      const String mask = FFilter.GetExt();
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
