#pragma once
// The engine's lists: TIDList, a sorted array of integer ids each carrying an
// object and a tag (base of the cascade's weight list and the key-frame list);
// THtObjectList, a list of objects it may own; TFastStringList, lines with
// objects, sorted or not, with an ordinal binary search.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/xException.h"
#include "Common/xHash.h"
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

// The object lists' ownership is their value type: std::unique_ptr<T> owns
// (an object is freed when its item is deleted, replaced or cleared, and handed
// back by Extract), T* borrows.
template <qvx::HashObjectPointer P>
using TListObject = typename std::pointer_traits<P>::element_type;

// A list of objects, owning or not by its value type.
template <qvx::HashObjectPointer P>
class THtObjectList {
public:
  using T = TListObject<P>;

  THtObjectList() = default;
  THtObjectList(const THtObjectList&) = delete;
  THtObjectList& operator=(const THtObjectList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  T* operator[](int Index) const { return Items(Index); }
  T* Items(int Index) const { return std::to_address(FItems[CheckedIndex(Index, Count() - 1)]); }
  // Replaces the item (an owning list frees the replaced object).
  void SetItem(int Index, P Item) { FItems[CheckedIndex(Index, Count() - 1)] = std::move(Item); }
  T* Last() const { return FItems.empty() ? nullptr : std::to_address(FItems.back()); }

  int Add(P Item)
  {
    FItems.push_back(std::move(Item));
    return Count() - 1;
  }
  void Insert(int Index, P Item) { FItems.insert(FItems.begin() + CheckedIndex(Index, Count()), std::move(Item)); }
  void Delete(int Index) { Extract(Index); }
  // Deletes the item when present; answers its former index, -1 when absent.
  int Delete(const T* Item)
  {
    const int index = IndexOf(Item);
    if (index >= 0) Delete(index);
    return index;
  }
  // Takes the item out without freeing it.
  P Extract(int Index)
  {
    const auto it = FItems.begin() + CheckedIndex(Index, Count() - 1);
    P item = std::move(*it);
    FItems.erase(it);
    return item;
  }
  // Nil when absent.
  P Extract(const T* Item)
  {
    const int index = IndexOf(Item);
    return index >= 0 ? Extract(index) : P();
  }
  int IndexOf(const T* Item) const
  {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (std::to_address(FItems[i]) == Item) return static_cast<int>(i);
    return -1;
  }
  void Exchange(int Index1, int Index2)
  {
    std::swap(FItems[CheckedIndex(Index1, Count() - 1)], FItems[CheckedIndex(Index2, Count() - 1)]);
  }
  // Moves the item at CurIndex to NewIndex; the items between shift by one.
  void Move(int CurIndex, int NewIndex)
  {
    const auto from = FItems.begin() + CheckedIndex(CurIndex, Count() - 1);
    const auto to = FItems.begin() + CheckedIndex(NewIndex, Count() - 1);
    if (from < to) std::rotate(from, from + 1, to + 1);
    else std::rotate(to, from, from + 1);
  }
  // Orders by Less(a, b) on the objects; equal objects keep their order.
  template <class Less>
  void Sort(Less less)
  {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&less](const P& a, const P& b) { return less(std::to_address(a), std::to_address(b)); });
  }
  void Clear() { FItems.clear(); }

private:
  static std::size_t CheckedIndex(int Index, int Max)
  {
    if (Index < 0 || Index > Max) RaiseListIndexError(Index);
    return static_cast<std::size_t>(Index);
  }

  std::vector<P> FItems;
};

// Lines with objects, owning or not by the object type. A sorted list keeps
// its lines in ordinal UTF-16 order (Add and AddObject insert in place, Find
// searches); an unsorted one keeps them as added.
template <qvx::HashObjectPointer P>
class TFastStringList {
public:
  using T = TListObject<P>;
  struct TStringItem {
    String FString;
    P FObject{};
  };

  TFastStringList() = default;
  TFastStringList(const TFastStringList&) = delete;
  TFastStringList& operator=(const TFastStringList&) = delete;

  // A repeated line in a sorted list: ignored (the present index is answered),
  // accepted after its equals, or refused with "SDuplicateString".
  TDuplicates Duplicates = dupIgnore;

  bool Sorted() const { return FSorted; }
  // Switching it on sorts the lines first.
  void SetSorted(bool value)
  {
    if (value && !FSorted)
      std::stable_sort(FItems.begin(), FItems.end(),
                       [](const TStringItem& a, const TStringItem& b) { return a.FString < b.FString; });
    FSorted = value;
  }

  const std::vector<TStringItem>& List() const { return FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }
  const String& Strings(int Index) const { return FItems[CheckedIndex(Index)].FString; }
  T* Objects(int Index) const { return std::to_address(FItems[CheckedIndex(Index)].FObject); }
  // Replaces the line's object (an owning list frees the replaced one).
  void SetObject(int Index, P AObject) { FItems[CheckedIndex(Index)].FObject = std::move(AObject); }

  int Add(String S) { return AddObject(std::move(S), P()); }
  int AddObject(String S, P AObject)
  {
    int index = Count();
    if (FSorted && Find(S, index)) {
      if (Duplicates == dupIgnore) return index;
      if (Duplicates == dupError) RaiseDuplicateError();
      while (index < Count() && FItems[static_cast<std::size_t>(index)].FString == S) ++index;
    }
    FItems.insert(FItems.begin() + index, TStringItem{std::move(S), std::move(AObject)});
    return index;
  }
  void Delete(int Index) { FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(Index))); }
  void Clear() { FItems.clear(); }

  // Binary search of a sorted list: true and the first equal line's index, or
  // false and the insertion position.
  bool Find(StringView S, int& Index) const
  {
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), S,
                                     [](const TStringItem& item, StringView k) { return StringView(item.FString) < k; });
    Index = static_cast<int>(it - FItems.begin());
    return it != FItems.end() && StringView(it->FString) == S;
  }
  // -1 when absent; searches a sorted list, scans an unsorted one.
  int IndexOf(StringView S) const
  {
    int index = -1;
    if (FSorted) return Find(S, index) ? index : -1;
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].FString == S) return static_cast<int>(i);
    return -1;
  }
  // Binary search over lines the user keeps in ordinal order: true and Index on
  // a hit, false and Index unchanged otherwise.
  bool FindPChar(const char16_t* p, std::size_t Len, int& Index) const
  {
    int index;
    if (!Find(StringView(p, Len), index)) return false;
    Index = index;
    return true;
  }

private:
  std::size_t CheckedIndex(int Index) const
  {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    return static_cast<std::size_t>(Index);
  }

  std::vector<TStringItem> FItems;
  bool FSorted = false;
};

}  // namespace html
