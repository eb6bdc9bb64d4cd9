#include "Converter/Core/List/DataStore.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

namespace {

// More than this between two batches sends the results found so far.
constexpr std::chrono::milliseconds kInfoBatchInterval(300);

}  // namespace

// Every store alive, so that all are stopped at exit before the program's
// statics they post to (the dispatcher, the bus) go. Never destroyed itself, so
// a store that a static owns may still leave it.
class TDataStore::TLiveStores {
public:
  static TLiveStores& Get()
  {
    static TLiveStores* const stores = [] {
      WindowDispatcher();  // made before the exit handler, so destroyed after it
      auto* live = new TLiveStores;
      std::atexit([] { Get().StopAll(); });
      return live;
    }();
    return *stores;
  }
  void Add(TDataStore* Store)
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FStores.insert(Store);
  }
  void Remove(TDataStore* Store)
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FStores.erase(Store);
  }

private:
  void StopAll()
  {
    const std::lock_guard<std::mutex> lock(FLock);
    for (TDataStore* store : FStores) store->StopUpdate();
  }

  std::mutex FLock;
  std::set<TDataStore*> FStores;
};

// The link from posted results back to the store; it dies with the store.
struct TDataStore::TMonitor {
  TDataStore* Store;
};

// One information task: a worker thread that takes lists of rows from its
// queue, computes each row's information and posts the results to the window
// thread. It never touches the table.
class TDataStore::TInfoTask {
public:
  TInfoTask(TDataStore& Store, int Level, std::uint64_t Generation)
      : FStore(Store),
        FLevel(Level),
        FGeneration(Generation),
        FMonitor(Store.FInfoTaskDispatch),
        FThread([this](std::stop_token st) { Run(st); })
  {
  }
  // Terminates the task and waits for it.
  ~TInfoTask()
  {
    FThread.request_stop();
    FThread.join();
  }

  void Send(std::unique_ptr<TFileIDList> List)
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FQueue.push_back(std::move(List));
    }
    FArrived.notify_one();
  }

private:
  void Run(std::stop_token Stop);
  void ProcessList(const TFileIDList& List, const std::stop_token& Stop);
  void PostBatch(std::unique_ptr<TFileInfoList> Batch);
  void PostFinish();

  TDataStore& FStore;
  const int FLevel;
  const std::uint64_t FGeneration;
  const std::weak_ptr<TMonitor> FMonitor;
  std::mutex FLock;
  std::condition_variable_any FArrived;
  std::deque<std::unique_ptr<TFileIDList>> FQueue;
  // Last member: the thread starts once everything it reads exists.
  std::jthread FThread;
};

void TDataStore::TInfoTask::Run(std::stop_token Stop)
{
  const std::string name = StringToUtf8(FStore.FName + u"_FileInfo").substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
  FStore.InitInfo(FLevel);
  while (true) {
    std::unique_ptr<TFileIDList> list;
    {
      std::unique_lock<std::mutex> lock(FLock);
      if (!FArrived.wait(lock, Stop, [this] { return !FQueue.empty(); })) break;
      list = std::move(FQueue.front());
      FQueue.pop_front();
    }
    ProcessList(*list, Stop);
  }
  FStore.FinalizeInfo(FLevel);
}

void TDataStore::TInfoTask::ProcessList(const TFileIDList& List, const std::stop_token& Stop)
{
  using Clock = std::chrono::steady_clock;
  auto batchStart = Clock::now();
  auto batch = std::make_unique<TFileInfoList>();
  for (int i = 0; i < List.Count() && !Stop.stop_requested(); ++i) {
    TInfoObjectPtr info;
    try {
      info = FStore.GetInfoObject(List.GetID(i), FLevel);
    } catch (...) {
      // A row whose information cannot be read simply gets none.
    }
    if (info) batch->Add(List.Item(i).RecNo, std::move(info));
    if (batch->Count() > 0 && Clock::now() - batchStart > kInfoBatchInterval) {
      PostBatch(std::move(batch));
      batch = std::make_unique<TFileInfoList>();
      batchStart = Clock::now();
    }
  }
  if (Stop.stop_requested()) return;
  PostBatch(std::move(batch));
  PostFinish();
}

void TDataStore::TInfoTask::PostBatch(std::unique_ptr<TFileInfoList> Batch)
{
  std::shared_ptr<TFileInfoList> batch(std::move(Batch));
  // Asked on every post: the window layer may install its dispatcher after the store was made.
  WindowDispatcher()->Post([monitor = FMonitor, generation = FGeneration, level = FLevel, batch] {
    if (const auto m = monitor.lock()) m->Store->HandleInfoBatch(generation, level, *batch);
  });
}

void TDataStore::TInfoTask::PostFinish()
{
  WindowDispatcher()->Post([monitor = FMonitor, generation = FGeneration] {
    if (const auto m = monitor.lock()) m->Store->HandleInfoFinish(generation);
  });
}

// ---------------------------------------------------------------- TDataStore

TDataStore::TDataStore(String AName) : FName(std::move(AName)) {}

TDataStore::~TDataStore()
{
  TLiveStores::Get().Remove(this);
}

void TDataStore::Setup()
{
  CreateFields();
  FfieldOrderID = &FData.FieldByName(u"OrderID");
  FfieldIsLoaded = &FData.FieldByName(u"IsLoaded");
  FfieldOwner = &FData.FieldByName(u"Owner");
  FfieldOwnerID = &FData.FieldByName(u"OwnerID");
  FfieldVisible = &FData.FieldByName(u"Visible");
  FfieldIsFolder = &FData.FieldByName(u"IsFolder");
  FfieldIsOwner = &FData.FieldByName(u"IsOwner");
  FData.FieldByName(u"RecId").SystemField = true;
  TLiveStores::Get().Add(this);
  FInfoTaskDispatch = std::make_shared<TMonitor>(TMonitor{this});
  SetInfoLevels(1);
}

void TDataStore::CreateFields()
{
  AddField(u"OrderID", ftInteger, false).DisplayLabel = u"Order";
  AddField(u"IsLoaded", ftBoolean, false);
  AddField(u"Owner", ftWideString, 255, false);
  AddField(u"OwnerID", ftInteger, false);
  AddField(u"Visible", ftBoolean, false);
  AddField(u"IsFolder", ftBoolean, false);
  AddField(u"IsOwner", ftBoolean, false);
}

TRowField& TDataStore::AddField(const String& Name, TFieldType FieldType, int Size, bool Visible)
{
  TRowField& field = FData.AddField(Name, FieldType, Size, Visible);
  field.SystemField = !Visible;
  return field;
}

void TDataStore::SetInfoLevels(int Count)
{
  StopUpdate();
  FInfoLevels = Count;
  FFileInfoTask.resize(static_cast<std::size_t>(Count));
}

void TDataStore::Publish(const String& Suffix, const Variant& Data) const
{
  if (GlobalBus) GlobalBus->Publish(FName + Suffix, Data);
}

void TDataStore::BeginUpdate()
{
  QVX_ASSERT_WINDOW_THREAD();
  if (FUpdateCount == 0) FLastRecNo = FData.RecordCount();
  ++FUpdateCount;
}

void TDataStore::EndUpdate()
{
  QVX_ASSERT_WINDOW_THREAD();
  if (--FUpdateCount > 0) return;
  StopUpdate();
  AfterUpdate();
  TFileIDList list;
  for (int recNo = FLastRecNo + 1; recNo <= FData.RecordCount(); ++recNo) {
    FData.SetRecNo(recNo);
    CollectInfoID(list);
  }
  if (list.Count() == 0)
    Publish(u".file.update.finish", Variant());
  else
    StartInfoTasks(list);
  Publish(u".file.add", Variant(FLastRecNo + 1));
}

void TDataStore::StartInfoTasks(const TFileIDList& List)
{
  for (int level = 0; level < FInfoLevels; ++level) {
    auto copy = std::make_unique<TFileIDList>();
    copy->Assign(List);
    auto& task = FFileInfoTask[static_cast<std::size_t>(level)];
    if (!task) task = std::make_unique<TInfoTask>(*this, level, FGeneration);
    task->Send(std::move(copy));
  }
}

void TDataStore::StopUpdate()
{
  for (auto& task : FFileInfoTask) task.reset();
  ++FGeneration;
}

void TDataStore::Clear()
{
  StopUpdate();
  FData.EmptyTable();
  FLastRecNo = 0;
}

void TDataStore::Delete(int RecNo)
{
  Locate(RecNo);
  NotifyDelete();
}

void TDataStore::HandleInfoBatch(std::uint64_t Generation, int Level, const TFileInfoList& Batch)
{
  QVX_ASSERT_WINDOW_THREAD();
  if (Generation != FGeneration) return;
  for (int i = 0; i < Batch.Count(); ++i) {
    const int recNo = Batch.RecNo(i);
    FData.SetRecNo(recNo);
    FData.Edit();
    try {
      BeforePostInfo();
      PostInfoObject(Batch.GetInfo(i), Level);
      if (Level == 0) FfieldIsLoaded->SetAsBoolean(true);
      FData.Post();
    } catch (const std::exception& e) {
      // One row that cannot take its information keeps the rest of the batch.
      FData.Cancel();
      std::cerr << StringToUtf8(FName) << ": row " << recNo << ": " << e.what() << std::endl;
      continue;
    }
    if (GlobalBus) GlobalBus->Publish(FName + u".file.update", new TFileUpdateData(recNo, Level), true);
  }
}

void TDataStore::HandleInfoFinish(std::uint64_t Generation)
{
  QVX_ASSERT_WINDOW_THREAD();
  if (Generation == FGeneration) Publish(u".file.update.finish", Variant());
}

// ---------------------------------------------------------------- TDataStoreManager

TDataStore& TDataStoreManager::RequestStore(const String& Name, const TDataStoreClass& StoreClass)
{
  const String key = Name + u"_" + StoreClass.ClassName();
  TDataStore* store = FStores.Get(key);
  if (!store) {
    FStores.Add(key, StoreClass.Create(Name));
    store = FStores.Get(key);
  }
  store->AddRef();
  return *store;
}

void TDataStoreManager::ReleaseStore(TDataStore* Store)
{
  if (!Store || !Store->Release()) return;
  for (std::size_t i = 0; i < FStores.Count(); ++i)
    if (FStores.GetObject(i) == Store) {
      FStores.Delete(String(FStores.GetKey(i)));
      return;
    }
}

TDataStoreManager& DataStoreManager()
{
  static TDataStoreManager manager;
  return manager;
}

}  // namespace qvx
