#pragma once
// The engine's lists: TIDList, a sorted array of integer ids each carrying an
// object and a tag (base of the cascade's weight list and the key-frame list);
// THtObjectList, a list of objects it may own; TFastStringList, lines with
// objects and an ordinal binary search.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

// Errors of the lists; the message is the error's identifier ("SListIndexError",
// "SSortedListError", "SDuplicateString"); an index error carries the index.
class EStringListError : public qvx::EListError {
public:
  explicit EStringListError(const char16_t* identifier, std::int64_t index = -1)
      : EListError(identifier), FIndex(index) {}
  std::int64_t Index() const { return FIndex; }

private:
  std::int64_t FIndex;
};

[[noreturn]] void RaiseListIndexError(std::int64_t index);
[[noreturn]] void RaiseSortedListError();
[[noreturn]] void RaiseDuplicateError();

enum TDuplicates { dupIgnore, dupAccept, dupError };

template <class T>
struct TIDItem {
  std::int32_t FID = 0;
  T* FObject = nullptr;
  std::uint32_t FTag = 0;  // free for the list's user
};

// Capacity after growing a full list: +4 up to 8, +16 up to 64, then +25%.
int IDListGrowth(int capacity);

template <class T>
class TIDList {
public:
  using TItem = TIDItem<T>;

  explicit TIDList(int ACapacity = 0) { SetCapacity(ACapacity); }
  virtual ~TIDList() = default;
  TIDList(const TIDList&) = delete;
  TIDList& operator=(const TIDList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  int Capacity() const { return FCapacity; }
  // Never below Count.
  virtual void SetCapacity(int value)
  {
    FCapacity = std::max(value, Count());
    FItems.reserve(static_cast<std::size_t>(FCapacity));
  }
  const TItem* List() const { return FItems.data(); }
  TItem& Item(int Index)
  {
    CheckIndex(Index, Count() - 1);
    return FItems[static_cast<std::size_t>(Index)];
  }

  bool Sorted() const { return FSorted; }
  // Switching it on sorts the list first.
  void SetSorted(bool value)
  {
    if (value == FSorted) return;
    if (value) Sort();
    FSorted = value;
  }
  TDuplicates Duplicates = dupIgnore;
  std::int32_t Tag = 0;

  // Inserts the id with object and tag cleared and returns its index: at the end
  // of an unsorted list; in a sorted list after any equal ids (an id outside the
  // range of the list goes to its start or end without a search).
  virtual int Add(std::int32_t ID)
  {
    int index = Count();
    if (FSorted && Count() > 0) {
      if (ID < FItems.front().FID) {
        index = 0;
      } else if (ID <= FItems.back().FID) {
        if (Find(ID, index)) {
          if (Duplicates == dupError) RaiseDuplicateError();
          while (index < Count() && FItems[static_cast<std::size_t>(index)].FID == ID) ++index;
        }
      }
    }
    InsertItem(index, ID);
    return index;
  }
  int AddObject(std::int32_t ID, T* APointer)
  {
    const int index = Add(ID);
    FItems[static_cast<std::size_t>(index)].FObject = APointer;
    return index;
  }
  // Index 0 to Count; refused on a sorted list.
  virtual void Insert(int Index, std::int32_t ID)
  {
    if (FSorted) RaiseSortedListError();
    CheckIndex(Index, Count());
    InsertItem(Index, ID);
  }
  void InsertObject(int Index, std::int32_t ID, T* AObject)
  {
    Insert(Index, ID);
    PutObject(Index, AObject);
  }
  virtual void Delete(int Index)
  {
    CheckIndex(Index, Count() - 1);
    FItems.erase(FItems.begin() + Index);
  }
  // Through Get/Put, so refused on a sorted list.
  virtual void Exchange(int Index1, int Index2)
  {
    const std::int32_t id = Get(Index1);
    T* object = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, id);
    PutObject(Index2, object);
  }
  virtual std::int32_t Get(int Index) const
  {
    CheckIndex(Index, Count() - 1);
    return FItems[static_cast<std::size_t>(Index)].FID;
  }
  virtual void Put(int Index, std::int32_t ID)
  {
    if (FSorted) RaiseSortedListError();
    CheckIndex(Index, Count() - 1);
    FItems[static_cast<std::size_t>(Index)].FID = ID;
  }
  virtual T* GetObject(int Index) const
  {
    CheckIndex(Index, Count() - 1);
    return FItems[static_cast<std::size_t>(Index)].FObject;
  }
  virtual void PutObject(int Index, T* APointer)
  {
    CheckIndex(Index, Count() - 1);
    FItems[static_cast<std::size_t>(Index)].FObject = APointer;
  }
  // Binary search, signed (Find) or unsigned (FindCardinal) order: true and the
  // index of an equal item (one of a run, not necessarily the first), or false
  // and the insertion position.
  virtual bool Find(std::int32_t ID, int& Index) const { return Search(ID, Index); }
  virtual bool FindCardinal(std::uint32_t ID, int& Index) const { return Search(ID, Index); }
  virtual int IndexOf(std::int32_t ID) const
  {
    int index;
    return Find(ID, index) ? index : -1;
  }
  int IndexOfObject(const T* AObject) const
  {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].FObject == AObject) return static_cast<int>(i);
    return -1;
  }
  // Orders by id as unsigned values; only a list not flagged sorted is sorted.
  virtual void Sort()
  {
    if (FSorted || FItems.size() < 2) return;
    std::sort(FItems.begin(), FItems.end(), [](const TItem& a, const TItem& b) {
      return static_cast<std::uint32_t>(a.FID) < static_cast<std::uint32_t>(b.FID);
    });
  }
  // Count 0; the array stays allocated.
  virtual void Clear() { FItems.clear(); }
  // Frees every item's object; ids, object references and Count stay.
  void FreeObjects()
  {
    for (TItem& item : FItems) delete item.FObject;
  }

private:
  static void CheckIndex(int Index, int Max)
  {
    if (Index < 0 || Index > Max) RaiseListIndexError(Index);
  }
  void InsertItem(int Index, std::int32_t ID)
  {
    if (Count() == FCapacity) SetCapacity(IDListGrowth(FCapacity));
    FItems.insert(FItems.begin() + Index, TItem{ID, nullptr, 0});
  }
  template <class TKey>
  bool Search(TKey ID, int& Index) const
  {
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const auto id = static_cast<TKey>(FItems[static_cast<std::size_t>(mid)].FID);
      if (id < ID) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (id == ID) {
          found = true;
          lo = mid;
        }
      }
    }
    Index = lo;
    return found;
  }

  std::vector<TItem> FItems;
  int FCapacity = 0;
  bool FSorted = true;
};

// A list of objects; an owning list frees an object when it is deleted or
// cleared, not when it is extracted.
template <class T>
class THtObjectList {
public:
  explicit THtObjectList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}
  virtual ~THtObjectList() { Clear(); }
  THtObjectList(const THtObjectList&) = delete;
  THtObjectList& operator=(const THtObjectList&) = delete;

  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value) { FOwnsObjects = value; }
  int Count() const { return static_cast<int>(FItems.size()); }
  T* operator[](int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }

  int Add(T* Item)
  {
    FItems.push_back(Item);
    return Count() - 1;
  }
  void Insert(int Index, T* Item) { FItems.insert(FItems.begin() + CheckedIndex(Index, Count()), Item); }
  void Delete(int Index)
  {
    const auto it = FItems.begin() + CheckedIndex(Index, Count() - 1);
    T* item = *it;
    FItems.erase(it);
    if (FOwnsObjects) delete item;
  }
  // Removes the item without freeing it; nil when absent.
  T* Extract(T* Item)
  {
    const auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it == FItems.end()) return nullptr;
    FItems.erase(it);
    return Item;
  }
  int IndexOf(const T* Item) const
  {
    const auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
  }
  void Clear()
  {
    if (FOwnsObjects)
      for (T*& item : FItems) {
        delete item;
        item = nullptr;
      }
    FItems.clear();
  }

private:
  static int CheckedIndex(int Index, int Max)
  {
    if (Index < 0 || Index > Max) RaiseListIndexError(Index);
    return Index;
  }

  std::vector<T*> FItems;
  bool FOwnsObjects;
};

// Lines with objects, kept by the user in ordinal order for FindPChar.
template <class T>
class TFastStringList {
public:
  struct TStringItem {
    String FString;
    T* FObject = nullptr;
  };

  TFastStringList() = default;
  ~TFastStringList()
  {
    if (OwnsObjects) FreeListObjects();
  }
  TFastStringList(const TFastStringList&) = delete;
  TFastStringList& operator=(const TFastStringList&) = delete;

  bool OwnsObjects = false;

  const std::vector<TStringItem>& List() const { return FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }
  int Add(String S, T* AObject = nullptr)
  {
    FItems.push_back({std::move(S), AObject});
    return Count() - 1;
  }

  // Binary search comparing UTF-16 units ordinally (a shorter equal prefix
  // sorts first): true and Index on a hit, false and Index unchanged otherwise.
  bool FindPChar(const char16_t* p, std::size_t Len, int& Index) const
  {
    const StringView key(p, Len);
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), key,
                                     [](const TStringItem& item, StringView k) { return StringView(item.FString) < k; });
    if (it == FItems.end() || StringView(it->FString) != key) return false;
    Index = static_cast<int>(it - FItems.begin());
    return true;
  }
  // Frees every line's object, then clears the list.
  void FreeListObjects()
  {
    for (TStringItem& item : FItems) {
      delete item.FObject;
      item.FObject = nullptr;
    }
    FItems.clear();
  }

private:
  std::vector<TStringItem> FItems;
};

}  // namespace html
