#pragma once
// The model behind every list the user browses: one row per listed item in a
// row table. Whoever adds rows fills the cheap columns at once; the expensive
// ones are filled by background information tasks (one per information level),
// which send their results back to the window thread in batches; the window
// thread writes each result into its row and announces the row on the bus:
//   N.file.update         TFileUpdateData {row, level}, once per row written
//   N.file.update.finish  a fill's information is complete
//   N.file.add            integer: the first row added by a fill, or one added row
//   N.file.delete         string: the file path of a row being deleted
// where N is the store's name. Stores are shared by name through the
// DataStoreManager, which counts references.
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "Common/MessageBusIntf.h"
#include "Common/xDispatcher.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/List/FileInfoLst.h"
#include "Converter/Core/List/RowTable.h"

namespace qvx {

// The record of N + ".file.update"; the bus frees it after delivery.
struct TFileUpdateData final : TBusData {
  TFileUpdateData(int ARecNo, int ALevel) : RecNo(ARecNo), Level(ALevel) {}
  int RecNo;
  int Level;
};

class TDataStore;
// A store class: creates a store of that class with a name.
using TDataStoreClass = TClassOf<TDataStore, const String&>;

class TDataStore {
public:
  // Makes a store of class T and declares its fields.
  template <class T>
  static std::unique_ptr<T> Create(const String& AName)
  {
    std::unique_ptr<T> store(new TInstance<T>(AName));
    store->Setup();
    return store;
  }
  virtual ~TDataStore();
  TDataStore(const TDataStore&) = delete;
  TDataStore& operator=(const TDataStore&) = delete;

  const String& Name() const { return FName; }
  TRowTable& Data() { return FData; }
  const TRowTable& Data() const { return FData; }
  int UpdateCount() const { return FUpdateCount; }

  // A field of the store's table; Visible makes it a user field (a column the
  // user is offered), anything else is a system field.
  TRowField& AddField(const String& Name, TFieldType FieldType, int Size, bool Visible);
  TRowField& AddField(const String& Name, TFieldType FieldType, bool Visible) { return AddField(Name, FieldType, 0, Visible); }

  // Bracket a fill: only the rows added inside the outermost pair are sent to
  // the information tasks, when it ends.
  void BeginUpdate();
  void EndUpdate();
  // Terminates every information task and waits for it; results it already
  // sent are dropped.
  void StopUpdate();
  // Stops the tasks and removes every row.
  virtual void Clear();
  // Worker thread: whether the row of that ID passes a search.
  using TRowTest = std::function<bool(const TFieldValue& ID)>;
  // Window thread: table rows that passed.
  using TFoundRows = std::function<void(const std::vector<int>& RecNos)>;
  // Tests the rows (table row numbers) on the first information task's worker,
  // after the information queued before, and hands the rows that pass to Found
  // on the window thread, batch by batch. Once Stop is requested, or a new fill
  // stops the tasks, nothing more is tested or handed over.
  void SearchRows(const std::vector<int>& RecNos, TRowTest Test, TFoundRows Found, std::stop_token Stop);
  void Locate(int RecNo) { FData.SetRecNo(RecNo); }
  // Moves to the row and announces its deletion (NotifyDelete).
  void Delete(int RecNo);
  void SetInfoLevels(int Count);
  int InfoLevels() const { return FInfoLevels; }

  void AddRef() { ++FRefCount; }
  // True when the last reference went.
  bool Release() { return --FRefCount == 0; }

  // Name of the field that carries the check box and the icon.
  virtual String GetMainField() const = 0;
  // Name of the field rows are grouped by; empty: no grouping.
  virtual String GetGroupField() const { return String(); }
  // The field whose value identifies a row to the tasks.
  virtual TRowField& GetIDField() const = 0;
  // Whether the view gives the current row a check box.
  virtual bool CanCheckRecord() const { return true; }

protected:
  explicit TDataStore(String AName);
  // Declares the fields; a descendant declares its own after calling this.
  virtual void CreateFields();

  // Worker threads, several rows at once: the information of one row, nullptr
  // for none. Exceptions count as none.
  virtual TInfoObjectPtr GetInfoObject(const TFieldValue& ID, int Level) = 0;
  // Window thread, inside an edit of the row: writes the information into it.
  virtual void PostInfoObject(TInfoObject& Info, int Level) = 0;
  // Worker thread: once before a task's first object, once when the task ends.
  virtual void InitInfo(int /*Level*/) {}
  virtual void FinalizeInfo(int /*Level*/) {}
  // Called when the outermost update ends, before the rows are collected.
  virtual void AfterUpdate() {}
  // Adds the current row to List when it needs information.
  virtual void CollectInfoID(TFileIDList& List) = 0;
  // In the row's edit, before PostInfoObject.
  virtual void BeforePostInfo() {}
  // On the row Delete was given.
  virtual void NotifyDelete() {}

  // Publishes on the process bus when there is one.
  void Publish(const String& Suffix, const Variant& Data) const;

  TRowField* FfieldOrderID = nullptr;
  TRowField* FfieldIsLoaded = nullptr;
  TRowField* FfieldOwner = nullptr;
  TRowField* FfieldOwnerID = nullptr;
  TRowField* FfieldVisible = nullptr;
  TRowField* FfieldIsFolder = nullptr;
  TRowField* FfieldIsOwner = nullptr;

private:
  class TInfoTask;
  class TLiveStores;
  struct TMonitor;

  // The most derived class of every store: its destructor stops the tasks
  // before any part of the store they call into is gone. Results still on their
  // way are dropped.
  template <class T>
  class TInstance final : public T {
  public:
    explicit TInstance(const String& AName) : T(AName) {}
    ~TInstance() override { this->StopUpdate(); }
  };

  void Setup();
  void StartInfoTasks(const TFileIDList& List);
  // The task of the level, started when there is none.
  TInfoTask& InfoTask(int Level);
  // Window thread, during the fill the results were computed for: a batch of
  // information of Level, or the end of a list.
  void HandleInfoBatch(int Level, const TFileInfoList& Batch);
  void HandleInfoFinish();

  String FName;
  TRowTable FData;
  int FUpdateCount = 0;
  int FLastRecNo = 0;
  int FInfoLevels = 0;
  int FRefCount = 0;
  // Fills are numbered; a result carries its fill's number and is written only
  // while that fill is current, so a stopped fill can never touch a newer one.
  std::uint64_t FGeneration = 0;
  std::vector<std::unique_ptr<TInfoTask>> FFileInfoTask;
  // Results on their way to the window thread reach the store only while this lives.
  std::shared_ptr<TMonitor> FInfoTaskDispatch;
};

// The one registry of shared stores: by name and class, names compared ignoring case.
class TDataStoreManager {
public:
  // The store of that name and class, created on first request; counts a reference.
  TDataStore& RequestStore(const String& Name, const TDataStoreClass& StoreClass);
  // Drops a reference (nothing for nullptr); the last one frees the store.
  void ReleaseStore(TDataStore* Store);

private:
  TWideStringObjectHash<std::unique_ptr<TDataStore>> FStores;
};

TDataStoreManager& DataStoreManager();

// The class reference of a store class T named ClassName.
template <class T>
const TDataStoreClass& DataStoreClassOf(const String& ClassName)
{
  static const TDataStoreClass reference(ClassName, [](const String& Name) {
    return std::unique_ptr<TDataStore>(TDataStore::Create<T>(Name));
  });
  return reference;
}

}  // namespace qvx
