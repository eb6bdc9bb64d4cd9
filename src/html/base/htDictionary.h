#pragma once
// The engine's hash tables: open addressing over a power-of-two array, linear
// probing in Robin Hood order, growth at a fixed load. A slot is empty when its
// key equals its own index (a stored key never does: its home is key + 1), so
// slots carry no flag and no stored distance. Keys compare exactly; callers
// that want case-insensitive keys lower-case them first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "Common/xHash.h"
#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

using THtHashFunction = std::uint32_t (*)(const char16_t* p, std::size_t count);

// h = h * 0x3E0F83E1 + c + 0x59D65D2F per unit, then h * 0x90C03487.
std::uint32_t HtStringHash(const char16_t* p, std::size_t count);
// The same values, four units per step.
std::uint32_t HtStringHashUnrolled(const char16_t* p, std::size_t count);
std::uint32_t RSHash(const char16_t* p, std::size_t count);

constexpr std::size_t kHtMaxTableSize = std::size_t{1} << 30;

// The array length for a capacity: the smallest power of two from 4 whose load
// limit (3/4, or 7/8 above 100,000 entries) exceeds both capacity and count;
// at most 2^30. A capacity above 2^30 raises std::bad_alloc.
std::size_t ShaTableSize(std::size_t capacity, std::size_t count);
// The entry count at which an array of that length grows.
std::size_t ShaThreshold(std::size_t length, std::size_t count);

// The slot array and its probing, shared by every table.
template <class V>
class THtSlotTable {
public:
  struct TSlot {
    std::int32_t Key;
    V Value;
  };

  THtSlotTable(const THtSlotTable&) = delete;
  THtSlotTable& operator=(const THtSlotTable&) = delete;

  int Count() const { return static_cast<int>(FCount); }
  std::size_t Length() const { return FItems.size(); }
  const TSlot& Item(int slot) const { return FItems[static_cast<std::size_t>(slot)]; }
  bool IsOccupied(std::size_t slot) const { return Distance(slot) != 0; }

  // The slot of the key, or the complement of the slot where it belongs.
  int IndexOf(std::int32_t key) const
  {
    return Probe(static_cast<std::uint32_t>(key), [](const V&) { return true; });
  }

  // Resizes for the capacity; never shrinks a table that holds entries.
  void SetCapacity(std::size_t capacity)
  {
    const std::size_t n = ShaTableSize(capacity, FCount);
    if (n == FItems.size() || (n < FItems.size() && FCount > 0)) return;
    std::vector<TSlot> old = std::move(FItems);
    Allocate(n);
    if (FCount == 0) return;
    std::size_t start = 0;
    for (std::size_t i = old.size(); i-- > 0;)
      if (static_cast<std::uint32_t>(old[i].Key) == i) {
        start = (i + 1) % old.size();
        break;
      }
    // Visiting the old slots from just after an empty one keeps the entries in
    // home order, so each can take the first free slot from its home.
    for (std::size_t k = 0; k < old.size(); ++k) {
      TSlot& slot = old[(start + k) % old.size()];
      if (static_cast<std::uint32_t>(slot.Key) == (start + k) % old.size()) continue;
      std::uint32_t i = static_cast<std::uint32_t>(slot.Key);
      do i = (i + 1) & FMask;
      while (IsOccupied(i));
      FItems[i] = std::move(slot);
    }
  }

protected:
  explicit THtSlotTable(std::size_t capacity) { Allocate(ShaTableSize(capacity, 0)); }
  ~THtSlotTable() = default;

  std::uint32_t Distance(std::size_t slot) const
  {
    return (static_cast<std::uint32_t>(slot) - static_cast<std::uint32_t>(FItems[slot].Key)) & FMask;
  }

  // Probes from the key's home: the slot of the first entry with that key that
  // Match accepts, else the complement of the slot where the key belongs.
  template <class Match>
  int Probe(std::uint32_t key, Match&& match) const
  {
    std::uint32_t i = key;
    for (std::uint32_t j = 1;; ++j) {
      i = (i + 1) & FMask;
      if (Distance(i) < j) return ~static_cast<int>(i);
      if (static_cast<std::uint32_t>(FItems[i].Key) == key && match(FItems[i].Value)) return static_cast<int>(i);
    }
  }

  template <class T>
  int ProbeString(std::uint32_t hash, StringView key, String T::*field) const
  {
    return Probe(hash, [&](const V& value) { return StringView(std::to_address(value)->*field) == key; });
  }

  // Stores an absent key at the slot its lookup returned; returns the slot.
  int InsertAbsent(int slot, std::int32_t key, V value)
  {
    if (FCount >= FThreshold) {
      if (FItems.size() == kHtMaxTableSize && FCount + 1 >= kHtMaxTableSize) throw std::bad_alloc();
      SetCapacity(0);
      slot = ~Probe(static_cast<std::uint32_t>(key), [](const V&) { return false; });
    }
    const auto s = static_cast<std::uint32_t>(slot);
    if (IsOccupied(s)) {
      std::uint32_t e = s;
      do e = (e + 1) & FMask;
      while (IsOccupied(e));
      for (std::uint32_t i = e; i != s;) {
        const std::uint32_t prev = (i - 1) & FMask;
        FItems[i] = std::move(FItems[prev]);
        i = prev;
      }
    }
    FItems[s] = TSlot{key, std::move(value)};
    ++FCount;
    return slot;
  }

  // Removes the entry at the slot (backward shift) and returns its value.
  V RemoveAt(int slot)
  {
    auto i = static_cast<std::uint32_t>(slot);
    V value = std::move(FItems[i].Value);
    for (std::uint32_t next = (i + 1) & FMask; Distance(next) >= 2; next = (next + 1) & FMask) {
      FItems[i] = std::move(FItems[next]);
      i = next;
    }
    FItems[i] = EmptySlot(i);
    --FCount;
    return value;
  }

  // Count 0; keeps the array when the capacity needs the same length.
  void ResetSlots(std::size_t capacity)
  {
    FCount = 0;
    const std::size_t n = ShaTableSize(capacity, 0);
    if (n != FItems.size()) {
      Allocate(n);
      return;
    }
    for (std::size_t i = 0; i < FItems.size(); ++i) FItems[i] = EmptySlot(i);
  }

  TSlot& MutableItem(int slot) { return FItems[static_cast<std::size_t>(slot)]; }

  template <class F>
  void ForEachValue(F&& f)
  {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (IsOccupied(i)) f(FItems[i].Value);
  }

private:
  static TSlot EmptySlot(std::size_t i) { return TSlot{static_cast<std::int32_t>(i), V{}}; }
  void Allocate(std::size_t n)
  {
    FItems.clear();
    FItems.reserve(n);
    for (std::size_t i = 0; i < n; ++i) FItems.push_back(EmptySlot(i));
    FMask = static_cast<std::uint32_t>(n - 1);
    FThreshold = ShaThreshold(n, FCount);
  }

  std::vector<TSlot> FItems;
  std::size_t FCount = 0;
  std::size_t FThreshold = 0;
  std::uint32_t FMask = 0;
};

// Objects by integer key, owned or not by the value type: P is
// std::unique_ptr<T> for a table that frees the objects it replaces, removes,
// clears or holds at destruction (Extract hands them back), T* for one that
// never frees them.
template <qvx::HashObjectPointer P>
class THtIdObjectDictionary : public THtSlotTable<P> {
  using Base = THtSlotTable<P>;

public:
  using T = typename std::pointer_traits<P>::element_type;

  explicit THtIdObjectDictionary(std::size_t capacity) : Base(capacity) {}

  void Clear(std::size_t capacity) { this->ResetSlots(capacity); }
  bool TryGetValue(std::int32_t key, T*& value) const
  {
    const int slot = this->IndexOf(key);
    value = slot >= 0 ? std::to_address(this->Item(slot).Value) : nullptr;
    return slot >= 0;
  }
  // The new slot, or the complement of the existing one (table unchanged, and
  // value left with the caller).
  int TryAdd(std::int32_t key, P&& value)
  {
    const int slot = this->IndexOf(key);
    return slot >= 0 ? ~slot : this->InsertAbsent(~slot, key, std::move(value));
  }
  // Inserts or replaces (an owning table frees the replaced object).
  void SetValue(std::int32_t key, P value)
  {
    const int slot = this->IndexOf(key);
    if (slot < 0) this->InsertAbsent(~slot, key, std::move(value));
    else this->MutableItem(slot).Value = std::move(value);
  }
  P Extract(std::int32_t key)
  {
    const int slot = this->IndexOf(key);
    return slot >= 0 ? this->RemoveAt(slot) : P();
  }
  void Remove(std::int32_t key) { Extract(key); }
  // The object of the first occupied slot at or after Position, which moves past
  // that slot; nil when none is left. Walk from Position 0.
  T* Next(std::size_t& Position) const
  {
    for (; Position < this->Length(); ++Position)
      if (this->IsOccupied(Position)) return std::to_address(this->Item(static_cast<int>(Position++)).Value);
    return nullptr;
  }
};

// Objects keyed by a string field of their own (KeyField); the slot key is the
// string's hash.
template <qvx::HashObjectPointer P>
class THtObjectDictionary : public THtIdObjectDictionary<P> {
  using Base = THtIdObjectDictionary<P>;

public:
  using T = typename Base::T;

  THtObjectDictionary(std::size_t capacity, THtHashFunction HashFunction, String T::*KeyField)
      : Base(capacity), FHash(HashFunction ? HashFunction : HtStringHash), FKeyField(KeyField)
  {
  }

  using Base::Extract;
  using Base::Remove;
  using Base::TryGetValue;

  std::uint32_t Hash(StringView key) const { return FHash(key.data(), key.size()); }
  // The slot of the entry with that hash and key string, else the complement
  // of the slot where it belongs.
  int IndexOfKey(std::uint32_t hash, StringView key) const { return this->ProbeString(hash, key, FKeyField); }

  bool TryGetValue(StringView key, T*& value) const
  {
    const int slot = IndexOfKey(Hash(key), key);
    value = slot >= 0 ? std::to_address(this->Item(slot).Value) : nullptr;
    return slot >= 0;
  }
  // Inserts, or replaces the object of a present key; returns the slot.
  int Add(StringView key, P value)
  {
    const std::uint32_t hash = Hash(key);
    const int slot = IndexOfKey(hash, key);
    if (slot < 0) return this->InsertAbsent(~slot, static_cast<std::int32_t>(hash), std::move(value));
    this->MutableItem(slot).Value = std::move(value);
    return slot;
  }
  // Adds the object under its own key string; answers it.
  T* AddObject(P value)
  {
    T* object = std::to_address(value);
    Add(object->*FKeyField, std::move(value));
    return object;
  }
  P Extract(StringView key)
  {
    const int slot = IndexOfKey(Hash(key), key);
    return slot >= 0 ? this->RemoveAt(slot) : P();
  }
  void Remove(StringView key) { Extract(key); }

private:
  THtHashFunction FHash;
  String T::*FKeyField;
};

// Plain pointers by integer key; never frees them.
template <class T>
class THtIdPointerDictionary : public THtSlotTable<T*> {
public:
  explicit THtIdPointerDictionary(std::size_t capacity) : THtSlotTable<T*>(capacity) {}

  void Clear(std::size_t capacity) { this->ResetSlots(capacity); }
  // Inserts or replaces; returns the slot.
  int SetValue(std::int32_t key, T* value) { return Store(this->IndexOf(key), key, value); }

protected:
  int Store(int slot, std::int32_t key, T* value)
  {
    if (slot < 0) return this->InsertAbsent(~slot, key, value);
    this->MutableItem(slot).Value = value;
    return slot;
  }
};

// Plain pointers to records keyed by a string field of their own.
template <class T>
class THtPointerDictionary : public THtIdPointerDictionary<T> {
public:
  THtPointerDictionary(std::size_t capacity, THtHashFunction HashFunction, String T::*KeyField)
      : THtIdPointerDictionary<T>(capacity), FHash(HashFunction ? HashFunction : HtStringHashUnrolled),
        FKeyField(KeyField)
  {
  }

  std::uint32_t Hash(StringView key) const { return FHash(key.data(), key.size()); }
  int IndexOfKey(std::uint32_t hash, StringView key) const { return this->ProbeString(hash, key, FKeyField); }
  bool TryGetValue(StringView key, T*& value) const
  {
    const int slot = IndexOfKey(Hash(key), key);
    value = slot >= 0 ? this->Item(slot).Value : nullptr;
    return slot >= 0;
  }
  // Inserts or replaces the pointer stored under the key; returns the slot.
  int Add(std::uint32_t hash, StringView key, T* value)
  {
    return this->Store(IndexOfKey(hash, key), static_cast<std::int32_t>(hash), value);
  }

private:
  THtHashFunction FHash;
  String T::*FKeyField;
};

// A name and its object, owned or not by the object type.
template <qvx::HashObjectPointer P>
struct THtNameObjectPair {
  String Name;
  P Object;
};

// Objects by name; the list owns its pairs, and through them the objects when
// P is std::unique_ptr.
template <qvx::HashObjectPointer P>
class THtStringList : public THtObjectDictionary<std::unique_ptr<THtNameObjectPair<P>>> {
  using TPair = THtNameObjectPair<P>;
  using Base = THtObjectDictionary<std::unique_ptr<TPair>>;

public:
  using T = typename std::pointer_traits<P>::element_type;

  explicit THtStringList(std::size_t capacity) : Base(capacity, nullptr, &TPair::Name) {}

  // Stores the object under the name; a pair of that name is replaced and freed.
  void Add(StringView name, P value) { Base::Add(name, std::make_unique<TPair>(TPair{String(name), std::move(value)})); }
  T* GetObject(StringView name) const
  {
    TPair* pair;
    return Base::TryGetValue(name, pair) ? std::to_address(pair->Object) : nullptr;
  }
  bool Contains(StringView name) const { return Base::IndexOfKey(Base::Hash(name), name) >= 0; }
};

// A set of integers, optionally scrambled before they are stored.
class TShaIntegerBox : private THtSlotTable<bool> {
public:
  explicit TShaIntegerBox(std::size_t capacity, bool Scramble = false)
      : THtSlotTable<bool>(capacity), FScramble(Scramble)
  {
  }
  using THtSlotTable<bool>::Count;

  bool Find(std::int32_t key) const { return IndexOf(Stored(key)) >= 0; }
  // The new slot, or the complement of the key's slot when it is present.
  int Add(std::int32_t key)
  {
    const std::int32_t stored = Stored(key);
    const int slot = IndexOf(stored);
    return slot >= 0 ? ~slot : InsertAbsent(~slot, stored, false);
  }

private:
  std::int32_t Stored(std::int32_t key) const;
  bool FScramble;
};

}  // namespace html
