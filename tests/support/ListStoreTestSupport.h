#pragma once
// A file store whose information is the file's own path (read on the worker
// thread, optionally slowly), and a recorder of what a store publishes.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Common/MessageBus.h"
#include "Common/xUnicode.h"
#include "Converter/Core/List/FileStore.h"
#include "Converter/Core/dmProject.h"

namespace qvx::testing {

struct TPathInfo final : TInfoObject {
  explicit TPathInfo(String APath) : Path(std::move(APath)) {}
  String Path;
};

class TFakeStore : public TFileStore {
public:
  static inline std::atomic<int> Alive{0};
  ~TFakeStore() override { --Alive; }

  String GetMainField() const override { return u"FileName"; }
  // Paths asked for, in order.
  std::vector<String> Asked() const
  {
    const std::lock_guard<std::mutex> lock(FLock);
    return FAsked;
  }

  // The most rows whose information was being read at the same time.
  int MostAtOnce() const
  {
    const std::lock_guard<std::mutex> lock(FLock);
    return FMostAtOnce;
  }

  std::chrono::milliseconds Delay{0};
  // Names containing "nil" give no information; names containing "throw" fail,
  // those containing "unwritable" fail when their row is written. Level 0 gives
  // none when NoLevel0 is set.
  bool NoLevel0 = false;
  TRowField* FfieldInfo = nullptr;

protected:
  explicit TFakeStore(const String& AName) : TFileStore(AName) { ++Alive; }

  void CreateFields() override
  {
    TFileStore::CreateFields();
    FfieldInfo = &AddField(u"Info", ftWideString, 0, true);
  }
  TInfoObjectPtr GetInfoObject(const String& FileName, int Level) override
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FAsked.push_back(FileName);
      FMostAtOnce = std::max(FMostAtOnce, ++FRunning);
    }
    std::this_thread::sleep_for(Delay);
    {
      const std::lock_guard<std::mutex> lock(FLock);
      --FRunning;
    }
    if (FileName.find(u"throw") != String::npos) throw Exception(u"unreadable");
    if (FileName.find(u"nil") != String::npos || (NoLevel0 && Level == 0)) return nullptr;
    return std::make_unique<TPathInfo>(FileName);
  }
  void PostInfoObject(TInfoObject& Info, int Level) override
  {
    if (static_cast<TPathInfo&>(Info).Path.find(u"unwritable") != String::npos) throw Exception(u"row refused");
    FfieldInfo->SetAsString(static_cast<TPathInfo&>(Info).Path + u"@" + IntToStr(Level));
  }

private:
  mutable std::mutex FLock;
  std::vector<String> FAsked;
  int FRunning = 0;
  int FMostAtOnce = 0;
};

// Installs a bus and a hand-pumped dispatcher, and records the store's publications.
class TStoreEvents {
public:
  explicit TStoreEvents(const String& StoreName, std::shared_ptr<IDispatcher> Dispatcher = nullptr)
      : FDispatcher(Dispatcher ? Dispatcher : std::make_shared<TQueuedDispatcher>())
  {
    SetWindowDispatcher(FDispatcher);
    GlobalBus = &Bus;
    Bus.Subscribe(StoreName + u".file.update", TMessageBusClientDataEvent(this, [this](IMessageBusEx&, const String&, TBusData* data) {
                    const auto& update = dynamic_cast<const TFileUpdateData&>(*data);
                    Updates.push_back({update.RecNo, update.Level});
                    Log.push_back(u"update");
                  }),
                  nullptr);
    Bus.Subscribe(StoreName + u".file.update.finish",
                  TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant&) { Log.push_back(u"finish"); }));
    Bus.Subscribe(StoreName + u".file.add", TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& v) {
                    Log.push_back(u"add " + IntToStr(std::any_cast<int>(v)));
                  }));
    Bus.Subscribe(StoreName + u".file.delete", TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& v) {
                    Log.push_back(u"delete " + std::any_cast<String>(v));
                  }));
  }
  ~TStoreEvents()
  {
    GlobalBus = nullptr;
    SetWindowDispatcher(std::make_shared<TQueuedDispatcher>());
  }

  int Finishes() const { return static_cast<int>(std::count(Log.begin(), Log.end(), u"finish")); }
  // Pumps the dispatcher until Done (at most 20 s).
  void PumpUntil(const std::function<bool()>& Done)
  {
    auto* queue = dynamic_cast<TQueuedDispatcher*>(FDispatcher.get());
    for (int i = 0; i < 200 && !Done(); ++i) queue->Pump(std::chrono::milliseconds(100));
  }
  // Until the fill reports its end.
  void PumpUntilFinished(int finishes = 1)
  {
    PumpUntil([&] { return Finishes() >= finishes; });
  }
  // Runs what is queued now, without waiting.
  void PumpOnce() { dynamic_cast<TQueuedDispatcher&>(*FDispatcher).Pump(); }

  TMessageBus Bus;
  struct TUpdate {
    int RecNo;
    int Level;
  };
  std::vector<TUpdate> Updates;
  std::vector<String> Log;

private:
  std::shared_ptr<IDispatcher> FDispatcher;
};

}  // namespace qvx::testing
