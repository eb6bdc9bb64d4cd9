#include "Converter/Core/List/DataStore.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <system_error>
#include <thread>

#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

namespace {

// More than this between two batches sends the results found so far.
constexpr std::chrono::milliseconds kInfoBatchInterval(300);
// The first batch of a list goes as soon as it holds this many results: a
// screen of rows is filled without waiting for the interval.
constexpr int kFirstBatchCount = 100;
// A list's information is read by this many helper threads at most (fewer on
// a machine with fewer cores), at most kAheadRows rows ahead of the worker
// that hands the results over in row order.
constexpr unsigned kMaxInfoHelpers = 4;
constexpr int kAheadRows = 256;

// A row whose information cannot be read simply gets none.
template <class TProduceRow>
TInfoObjectPtr ProduceSafely(const TProduceRow& Produce, int Index)
{
  try {
    return Produce(Index);
  } catch (...) {
    return nullptr;
  }
}

int InfoHelpers()
{
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxInfoHelpers));
}

// Computes the result of each row of a list on helper threads and hands the
// results over in row order. Once Stop is requested, or the object goes,
// no further row is started; the rows being computed are finished first.
class TOrderedResults {
public:
  using TProduce = std::function<TInfoObjectPtr(int Index)>;

  TOrderedResults(int Count, int Helpers, TProduce Produce, std::stop_token Stop)
      : FCount(Count), FProduce(std::move(Produce)), FStop(std::move(Stop)), FSlots(kAheadRows)
  {
    try {
      for (int i = 0; i < Helpers; ++i) FHelpers.emplace_back([this] { Help(); });
    } catch (...) {
      // The helpers that started must not wait for a taker that never comes.
      Abandon();
      throw;
    }
  }
  ~TOrderedResults() { Abandon(); }
  TOrderedResults(const TOrderedResults&) = delete;
  TOrderedResults& operator=(const TOrderedResults&) = delete;

  // The result of row Index, taken in order 0, 1, ...; false once Stop is requested.
  bool Take(int Index, TInfoObjectPtr& Info)
  {
    std::unique_lock<std::mutex> lock(FLock);
    TSlot& slot = FSlots[static_cast<std::size_t>(Index % kAheadRows)];
    if (!FFilled.wait(lock, FStop, [&slot] { return slot.Filled; })) return false;
    Info = std::move(slot.Info);
    slot.Filled = false;
    FTaken = Index + 1;
    lock.unlock();
    FRoom.notify_one();
    return true;
  }

private:
  struct TSlot {
    TInfoObjectPtr Info;
    bool Filled = false;
  };

  // Lets the helpers end after the rows they are computing, and waits for them.
  void Abandon()
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FAbandoned = true;
    }
    FRoom.notify_all();
    FHelpers.clear();
  }

  void Help()
  {
    for (;;) {
      int index = 0;
      {
        std::unique_lock<std::mutex> lock(FLock);
        const auto free = [this] { return FAbandoned || FNext >= FCount || FNext < FTaken + kAheadRows; };
        if (!FRoom.wait(lock, FStop, free) || FStop.stop_requested() || FAbandoned || FNext >= FCount) return;
        index = FNext++;
      }
      TInfoObjectPtr info = ProduceSafely(FProduce, index);
      {
        const std::lock_guard<std::mutex> lock(FLock);
        TSlot& slot = FSlots[static_cast<std::size_t>(index % kAheadRows)];
        slot.Info = std::move(info);
        slot.Filled = true;
      }
      FFilled.notify_one();
    }
  }

  const int FCount;
  const TProduce FProduce;
  const std::stop_token FStop;
  std::mutex FLock;
  // The taker waits for its row's slot; the helpers wait for room in the ring.
  std::condition_variable_any FFilled;
  std::condition_variable_any FRoom;
  // A ring: row i in slot i % kAheadRows, rows FTaken .. FNext - 1 in flight.
  std::vector<TSlot> FSlots;
  int FNext = 0;
  int FTaken = 0;
  bool FAbandoned = false;
  // Last member: the helpers start once everything they read exists.
  std::vector<std::jthread> FHelpers;
};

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

// One information task: a worker thread that takes jobs over lists of rows
// from its queue, computes something for each row and posts the results to the
// window thread. It never touches the table.
class TDataStore::TInfoTask {
public:
  // Worker thread: what a job computes for one row (nullptr: nothing).
  using TProduce = std::function<TInfoObjectPtr(const TFieldValue& ID)>;
  // Window thread: what becomes of a batch of results.
  using TDeliver = std::function<void(TDataStore& Store, const TFileInfoList& Batch)>;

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

  // The information of the level for each row of the list, then the end of the list.
  void Send(std::unique_ptr<TFileIDList> List)
  {
    std::shared_ptr<const TFileIDList> list(std::move(List));
    Queue([this, list](const std::stop_token& Stop) {
      const int level = FLevel;
      const bool complete = ProcessList(
          *list, Stop, InfoHelpers(), [this, level](const TFieldValue& ID) { return FStore.GetInfoObject(ID, level); },
          [level](TDataStore& Store, const TFileInfoList& Batch) { Store.HandleInfoBatch(level, Batch); });
      if (complete) PostToStore([](TDataStore& Store) { Store.HandleInfoFinish(); });
    });
  }

  // The rows of the list that pass Test; Search ends it early.
  void Search(TFileIDList List, TRowTest Test, TFoundRows Found, std::stop_token Search)
  {
    auto list = std::make_shared<const TFileIDList>(std::move(List));
    Queue([this, list, Test = std::move(Test), Found = std::move(Found), Search](const std::stop_token& Stop) {
      std::stop_source either;
      const std::stop_callback task(Stop, [&either] { either.request_stop(); });
      const std::stop_callback search(Search, [&either] { either.request_stop(); });
      // A row that passes gets an empty information object: its row number
      // travels in the batch.
      ProcessList(
          *list, either.get_token(), 1,
          [&Test](const TFieldValue& ID) { return Test(ID) ? std::make_unique<TInfoObject>() : nullptr; },
          [Found, Search](TDataStore&, const TFileInfoList& Batch) {
            if (Search.stop_requested()) return;
            std::vector<int> recNos;
            for (int i = 0; i < Batch.Count(); ++i) recNos.push_back(Batch.RecNo(i));
            Found(recNos);
          });
    });
  }

private:
  using TJob = std::function<void(const std::stop_token& Stop)>;

  void Queue(TJob Job)
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FQueue.push_back(std::move(Job));
    }
    FArrived.notify_one();
  }
  void Run(std::stop_token Stop);
  // Produces a result for each row (on helper threads when Helpers > 1) and
  // delivers them in row order, in batches; false when Stop ended it early.
  bool ProcessList(const TFileIDList& List, const std::stop_token& Stop, int Helpers, const TProduce& Produce,
                   const TDeliver& Deliver);
  // Runs Proc on the window thread while the store lives and the fill this
  // task was started for is current.
  void PostToStore(std::function<void(TDataStore& Store)> Proc);

  TDataStore& FStore;
  const int FLevel;
  const std::uint64_t FGeneration;
  const std::weak_ptr<TMonitor> FMonitor;
  std::mutex FLock;
  std::condition_variable_any FArrived;
  std::deque<TJob> FQueue;
  // Last member: the thread starts once everything it reads exists.
  std::jthread FThread;
};

void TDataStore::TInfoTask::Run(std::stop_token Stop)
{
  const std::string name = StringToUtf8(FStore.FName + u"_FileInfo").substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
  FStore.InitInfo(FLevel);
  while (true) {
    TJob job;
    {
      std::unique_lock<std::mutex> lock(FLock);
      if (!FArrived.wait(lock, Stop, [this] { return !FQueue.empty(); })) break;
      job = std::move(FQueue.front());
      FQueue.pop_front();
    }
    job(Stop);
  }
  FStore.FinalizeInfo(FLevel);
}

bool TDataStore::TInfoTask::ProcessList(const TFileIDList& List, const std::stop_token& Stop, int Helpers,
                                        const TProduce& Produce, const TDeliver& Deliver)
{
  const auto produceRow = [&](int Index) { return Produce(List.GetID(Index)); };
  std::optional<TOrderedResults> parallel;
  if (Helpers > 1 && List.Count() > 1) {
    try {
      parallel.emplace(List.Count(), Helpers, produceRow, Stop);
    } catch (const std::system_error&) {
      // No thread to spare: the worker reads the rows itself.
    }
  }
  using Clock = std::chrono::steady_clock;
  auto batchStart = Clock::now();
  auto batch = std::make_unique<TFileInfoList>();
  bool first = true;
  const auto post = [&] {
    first = false;
    std::shared_ptr<const TFileInfoList> posted(std::move(batch));
    PostToStore([Deliver, posted](TDataStore& Store) { Deliver(Store, *posted); });
    batch = std::make_unique<TFileInfoList>();
    batchStart = Clock::now();
  };
  for (int i = 0; i < List.Count() && !Stop.stop_requested(); ++i) {
    TInfoObjectPtr info;
    if (!parallel)
      info = ProduceSafely(produceRow, i);
    else if (!parallel->Take(i, info))
      break;
    if (info) batch->Add(List.Item(i).RecNo, std::move(info));
    if ((first && batch->Count() >= kFirstBatchCount) ||
        (batch->Count() > 0 && Clock::now() - batchStart > kInfoBatchInterval)) {
      post();
    }
  }
  if (Stop.stop_requested()) return false;
  if (batch->Count() > 0) post();
  return true;
}

void TDataStore::TInfoTask::PostToStore(std::function<void(TDataStore& Store)> Proc)
{
  // Asked on every post: the window layer may install its dispatcher after the store was made.
  WindowDispatcher()->Post([monitor = FMonitor, generation = FGeneration, Proc = std::move(Proc)] {
    const auto m = monitor.lock();
    if (m && m->Store->FGeneration == generation) Proc(*m->Store);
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
    InfoTask(level).Send(std::move(copy));
  }
}

TDataStore::TInfoTask& TDataStore::InfoTask(int Level)
{
  auto& task = FFileInfoTask.at(static_cast<std::size_t>(Level));
  if (!task) task = std::make_unique<TInfoTask>(*this, Level, FGeneration);
  return *task;
}

void TDataStore::SearchRows(const std::vector<int>& RecNos, TRowTest Test, TFoundRows Found, std::stop_token Stop)
{
  QVX_ASSERT_WINDOW_THREAD();
  if (FInfoLevels == 0) return;
  TFileIDList list;
  for (const int recNo : RecNos) {
    FData.SetRecNo(recNo);
    list.Add(recNo, GetIDField().Value());
  }
  InfoTask(0).Search(std::move(list), std::move(Test), std::move(Found), std::move(Stop));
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

void TDataStore::HandleInfoBatch(int Level, const TFileInfoList& Batch)
{
  QVX_ASSERT_WINDOW_THREAD();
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

void TDataStore::HandleInfoFinish()
{
  QVX_ASSERT_WINDOW_THREAD();
  Publish(u".file.update.finish", Variant());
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
