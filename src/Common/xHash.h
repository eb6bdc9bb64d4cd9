#pragma once
// Insertion-ordered hash tables: one container (TOrderedHash) and the typed tables
// built on it. Entries keep the order in which they were added. Deleting a key
// leaves a hole in that order which the next insertion fills (so a new key can take
// an earlier position); packing closes the holes and keeps the order of the rest.
// Index access is 0-based over the slots; touching a deleted slot raises EListError.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Common/xCodePage.h"
#include "Common/xTypes.h"

namespace qvx {

// ---------------------------------------------------------------------------
// Key rules: how a table hashes and compares its keys.

// Whether a string-keyed table tells keys apart by case.
enum TKeyCase { kcIgnoreCase, kcMatchCase };

// Unicode string keys. With kcIgnoreCase, keys compare by simple Unicode case
// folding of each code point (and equal UTF-16 length), and hash in folded form.
struct THashStringKey {
  using Key = String;
  using View = StringView;
  TKeyCase Case = kcIgnoreCase;
  std::uint64_t Hash(View key) const;
  bool Equal(View a, View b) const;
};

// Byte-string keys. Our 8-bit text is UTF-8, so ignoring case folds the ASCII
// letters only: folding bytes above 127 would mix up parts of multi-byte characters.
struct THashByteKey {
  using Key = RawByteString;
  using View = std::string_view;
  TKeyCase Case = kcIgnoreCase;
  std::uint64_t Hash(View key) const;
  bool Equal(View a, View b) const;
};

// 32-bit integer keys.
struct THashIntegerKey {
  using Key = int;
  using View = int;
  std::uint64_t Hash(View key) const { return static_cast<std::uint32_t>(key); }
  bool Equal(View a, View b) const { return a == b; }
};

namespace detail {

[[noreturn]] void RaiseHashSlotError(std::size_t index, bool deleted);

// What a lookup hands out for a stored value: owned objects as plain pointers,
// everything else (numbers, strings, counted references, routines) as a copy.
template <class V>
struct THashValue {
  using Out = V;
  static const V& Read(const V& value) { return value; }
};
template <class T>
struct THashValue<std::unique_ptr<T>> {
  using Out = T*;
  static T* Read(const std::unique_ptr<T>& value) { return value.get(); }
};

template <class T>
struct IsUniquePtr : std::false_type {};
template <class T>
struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {};

template <class T>
void DestroyObject(T*& object)
{
  delete object;
  object = nullptr;
}
template <class T>
void DestroyObject(std::unique_ptr<T>& object)
{
  object.reset();
}

// The key rule a THash uses for its key type.
template <class K>
struct THashKeyRule;
template <>
struct THashKeyRule<String> {
  using Type = THashStringKey;
};
template <>
struct THashKeyRule<RawByteString> {
  using Type = THashByteKey;
};
template <>
struct THashKeyRule<int> {
  using Type = THashIntegerKey;
};

}  // namespace detail

// Values of the object tables: std::unique_ptr<T> when the table owns its objects,
// T* when it does not.
template <class P>
concept HashObjectPointer = std::is_pointer_v<P> || detail::IsUniquePtr<P>::value;

// ---------------------------------------------------------------------------
// The container: a slot vector in insertion order, and an open-addressing index
// (linear probing, backward-shift deletion) from key hash to slot.

template <class Rule, class V>
class TOrderedHash {
public:
  using Key = typename Rule::Key;
  using View = typename Rule::View;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  explicit TOrderedHash(Rule rule = {}) : FRule(rule) {}

  // Live entries.
  std::size_t Count() const { return FSlots.size() - FFree.size(); }
  // Slots, deleted ones included: index access runs over 0 .. SlotCount() - 1.
  std::size_t SlotCount() const { return FSlots.size(); }

  // The slot of key, npos when absent.
  std::size_t Find(View key) const
  {
    const std::size_t pos = FindPos(key, HashOf(key));
    return pos == npos ? npos : FIndex[pos].Slot;
  }
  const V* Lookup(View key) const
  {
    const std::size_t slot = Find(key);
    return slot == npos ? nullptr : &FSlots[slot].value;
  }

  // Adds key with value unless the key is present (then nothing changes); answers
  // whether it was added.
  bool Insert(View key, V value) { return Emplace(key, value).second; }
  // Replaces the value of key, or adds key.
  void Assign(View key, V value)
  {
    const auto [slot, added] = Emplace(key, value);
    if (!added) FSlots[slot].value = std::move(value);
  }

  // Deletes key without packing; its slot is taken by the next insertion.
  bool Erase(View key)
  {
    const std::size_t pos = FindPos(key, HashOf(key));
    if (pos == npos) return false;
    ErasePos(pos);
    return true;
  }
  void EraseAt(std::size_t index)
  {
    CheckLive(index);
    ErasePos(FindPos(FSlots[index].key, HashOf(FSlots[index].key)));
  }

  // Removes the deleted slots; the others keep their order.
  void Pack()
  {
    if (FFree.empty()) return;
    std::vector<std::uint32_t> moved(FSlots.size());
    std::size_t live = 0;
    for (std::size_t i = 0; i < FSlots.size(); ++i) {
      if (FSlots[i].deleted) continue;
      if (live != i) FSlots[live] = std::move(FSlots[i]);
      moved[i] = static_cast<std::uint32_t>(live++);
    }
    FSlots.resize(live);
    FFree.clear();
    for (TIndexEntry& entry : FIndex)
      if (entry.Slot != kEmpty) entry.Slot = moved[entry.Slot];
  }

  void Clear()
  {
    // Values are released after the table is consistent again, in case releasing
    // one reaches back into the table.
    std::vector<TSlot> released;
    released.swap(FSlots);
    FIndex.clear();
    FFree.clear();
  }

  bool IsDeleted(std::size_t index) const
  {
    if (index >= FSlots.size()) detail::RaiseHashSlotError(index, false);
    return FSlots[index].deleted;
  }
  const Key& KeyAt(std::size_t index) const
  {
    CheckLive(index);
    return FSlots[index].key;
  }
  const V& ValueAt(std::size_t index) const
  {
    CheckLive(index);
    return FSlots[index].value;
  }
  V& ValueAt(std::size_t index)
  {
    CheckLive(index);
    return FSlots[index].value;
  }

private:
  struct TSlot {
    Key key;
    V value;
    bool deleted = false;
  };
  // Index entries carry the key's hash, so probing and growing never rehash keys.
  struct TIndexEntry {
    std::uint32_t Slot;
    std::uint32_t Hash;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  static constexpr std::size_t kMinIndexSize = 8;

  std::uint32_t HashOf(View key) const
  {
    // Final mix so that the low bits, which pick the bucket, depend on every bit.
    std::uint64_t h = FRule.Hash(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
  }
  std::size_t Mask() const { return FIndex.size() - 1; }

  // Index position of key, npos when absent.
  std::size_t FindPos(View key, std::uint32_t hash) const
  {
    if (FIndex.empty()) return npos;
    for (std::size_t pos = hash & Mask();; pos = (pos + 1) & Mask()) {
      const TIndexEntry& entry = FIndex[pos];
      if (entry.Slot == kEmpty) return npos;
      if (entry.Hash == hash && FRule.Equal(FSlots[entry.Slot].key, key)) return pos;
    }
  }

  // The slot of key; when absent, key is added with value (moved from) and second is true.
  std::pair<std::size_t, bool> Emplace(View key, V& value)
  {
    const std::uint32_t hash = HashOf(key);
    const std::size_t found = FindPos(key, hash);
    if (found != npos) return {FIndex[found].Slot, false};
    if ((Count() + 1) * 2 > FIndex.size()) Rehash(FIndex.empty() ? kMinIndexSize : FIndex.size() * 2);
    std::size_t slot;
    if (FFree.empty()) {
      if (FSlots.size() >= kEmpty) detail::RaiseHashSlotError(FSlots.size(), false);
      slot = FSlots.size();
      FSlots.push_back(TSlot{Key(key), std::move(value)});
    } else {
      slot = FFree.back();
      FFree.pop_back();
      FSlots[slot] = TSlot{Key(key), std::move(value)};
    }
    Place({static_cast<std::uint32_t>(slot), hash});
    return {slot, true};
  }

  void Place(TIndexEntry entry)
  {
    std::size_t pos = entry.Hash & Mask();
    while (FIndex[pos].Slot != kEmpty) pos = (pos + 1) & Mask();
    FIndex[pos] = entry;
  }

  void Rehash(std::size_t size)
  {
    std::vector<TIndexEntry> old(size, TIndexEntry{kEmpty, 0});
    old.swap(FIndex);
    for (const TIndexEntry& entry : old)
      if (entry.Slot != kEmpty) Place(entry);
  }

  void ErasePos(std::size_t pos)
  {
    const std::size_t slot = FIndex[pos].Slot;
    // Backward shift: pull later entries of the probe run into the gap when their
    // home bucket allows, so that no run is broken.
    std::size_t gap = pos;
    for (std::size_t next = (gap + 1) & Mask(); FIndex[next].Slot != kEmpty; next = (next + 1) & Mask()) {
      const std::size_t home = FIndex[next].Hash & Mask();
      if (((next - home) & Mask()) >= ((next - gap) & Mask())) {
        FIndex[gap] = FIndex[next];
        gap = next;
      }
    }
    FIndex[gap].Slot = kEmpty;
    // The key and value are released only after the table is consistent again.
    [[maybe_unused]] TSlot released = std::exchange(FSlots[slot], TSlot{Key(), V(), true});
    FFree.push_back(static_cast<std::uint32_t>(slot));
  }

  void CheckLive(std::size_t index) const
  {
    if (index >= FSlots.size() || FSlots[index].deleted) detail::RaiseHashSlotError(index, index < FSlots.size());
  }

  Rule FRule;
  std::vector<TSlot> FSlots;
  std::vector<TIndexEntry> FIndex;
  std::vector<std::uint32_t> FFree;  // deleted slots, the most recent last
};

// ---------------------------------------------------------------------------
// The operations every table shares; each table names the rest after its kind.

template <class Rule, class V>
class TCustomHash {
public:
  using Key = typename Rule::Key;
  using KeyView = typename Rule::View;
  using Value = typename detail::THashValue<V>::Out;

  std::size_t Count() const { return FHash.Count(); }
  void Clear() { FHash.Clear(); }
  bool Exists(KeyView key) const { return FHash.Find(key) != FHash.npos; }
  const Key& GetKey(std::size_t index) const { return FHash.KeyAt(index); }

  // Adds key; a key already present keeps its old value.
  bool Add(KeyView key, V value)
    requires(!std::is_same_v<V, std::monostate>)
  {
    return FHash.Insert(key, std::move(value));
  }
  // The value of key; the zero value (0, nullptr, empty) when absent.
  Value Get(KeyView key) const
    requires(!std::is_same_v<V, std::monostate>)
  {
    const V* value = FHash.Lookup(key);
    return value ? Value(detail::THashValue<V>::Read(*value)) : Value();
  }

protected:
  explicit TCustomHash(Rule rule = {}) : FHash(rule) {}

  bool TryGet(KeyView key, Value& value) const
  {
    const V* found = FHash.Lookup(key);
    value = found ? Value(detail::THashValue<V>::Read(*found)) : Value();
    return found != nullptr;
  }
  Value ValueAt(std::size_t index) const { return detail::THashValue<V>::Read(FHash.ValueAt(index)); }
  bool EraseAndPack(KeyView key)
  {
    const bool found = FHash.Erase(key);
    FHash.Pack();
    return found;
  }

  TOrderedHash<Rule, V> FHash;
};

// Tables of objects: owned (P = std::unique_ptr<T>, freed when their entry goes)
// or not (P = T*). Deleting a key packs the table.
template <class Rule, HashObjectPointer P>
class TCustomObjectHash : public TCustomHash<Rule, P> {
public:
  using Object = typename TCustomHash<Rule, P>::Value;

  Object GetObject(std::size_t index) const { return this->ValueAt(index); }
  bool Delete(typename Rule::View key) { return this->EraseAndPack(key); }
  // Frees every stored object and empties the table, also when the table does not
  // own them.
  void DestroyObjects()
  {
    for (std::size_t i = 0; i < this->FHash.SlotCount(); ++i)
      if (!this->FHash.IsDeleted(i)) detail::DestroyObject(this->FHash.ValueAt(i));
    this->FHash.Clear();
  }

protected:
  using TCustomHash<Rule, P>::TCustomHash;
};

// ---------------------------------------------------------------------------
// The typed tables.

// Integer keys to strings.
class TIntegerWideStringHash : public TCustomHash<THashIntegerKey, String> {
public:
  using TCustomHash::Get;
  bool Get(int key, String& value) const { return TryGet(key, value); }
  void SetValue(int key, String value) { FHash.Assign(key, std::move(value)); }
  bool Delete(int key) { return FHash.Erase(key); }
};

// Integer keys to integers.
class TIntegerIntegerHash : public TCustomHash<THashIntegerKey, int> {
public:
  int GetValue(std::size_t index) const { return ValueAt(index); }
  void Put(int key, int value) { FHash.Assign(key, value); }
  bool Delete(int key) { return FHash.Erase(key); }
};

// Integer keys to pointers that the table does not own.
template <class T>
class TIntegerPointerHash : public TCustomHash<THashIntegerKey, T*> {
public:
  T* GetValue(std::size_t index) const { return this->ValueAt(index); }
  bool Delete(int key) { return this->FHash.Erase(key); }
};

// Unicode string keys (case-insensitive by default) to objects.
template <HashObjectPointer P>
class TWideStringObjectHash : public TCustomObjectHash<THashStringKey, P> {
public:
  explicit TWideStringObjectHash(TKeyCase keyCase = kcIgnoreCase)
    : TCustomObjectHash<THashStringKey, P>(THashStringKey{keyCase})
  {
  }
  bool IsDeleted(std::size_t index) const { return this->FHash.IsDeleted(index); }
};

// Byte-string keys (ASCII case ignored) to objects; the overloads taking a Unicode
// string look it up in its 8-bit form.
template <HashObjectPointer P>
class TStringObjectHash : public TCustomObjectHash<THashByteKey, P> {
  using Base = TCustomObjectHash<THashByteKey, P>;

public:
  using typename Base::Object;
  using Base::Add;
  using Base::Delete;
  using Base::Exists;
  using Base::Get;

  TStringObjectHash() : Base(THashByteKey{kcIgnoreCase}) {}

  bool Add(StringView key, P object) { return Base::Add(StringToAnsi(key), std::move(object)); }
  Object Get(StringView key) const { return Base::Get(StringToAnsi(key)); }
  bool Exists(StringView key) const { return Base::Exists(StringToAnsi(key)); }
  // Replaces the object of key (an owned old one is freed), or adds key.
  void Update(std::string_view key, P object) { this->FHash.Assign(key, std::move(object)); }
  // Deletes the key at slot index, and packs.
  void Delete(std::size_t index)
  {
    this->FHash.EraseAt(index);
    this->FHash.Pack();
  }
};

// Unicode string keys (case-insensitive) to integers.
class TWideStringIntegerHash : public TCustomHash<THashStringKey, int> {
public:
  int GetNumber(std::size_t index) const { return ValueAt(index); }
  bool IsDeleted(std::size_t index) const { return FHash.IsDeleted(index); }
  void Update(StringView key, int number) { FHash.Assign(key, number); }
  // Adds one to the number of key; an absent key becomes 1.
  void Inc(StringView key) { Update(key, Get(key) + 1); }
  bool Delete(StringView key) { return EraseAndPack(key); }
};

// Byte-string keys (with kcIgnoreCase, ASCII case ignored) to byte strings.
class TStringStringHash : public TCustomHash<THashByteKey, RawByteString> {
public:
  explicit TStringStringHash(TKeyCase keyCase) : TCustomHash(THashByteKey{keyCase}) {}
  using TCustomHash::Get;
  bool Get(std::string_view key, RawByteString& value) const { return TryGet(key, value); }
  RawByteString GetValue(std::size_t index) const { return ValueAt(index); }
  void SetValue(std::string_view key, RawByteString value) { FHash.Assign(key, std::move(value)); }
};

// A set of Unicode strings (case-insensitive).
class TWideStringHash : public TCustomHash<THashStringKey, std::monostate> {
public:
  bool Add(StringView key) { return FHash.Insert(key, {}); }
  // Deletes key and packs.
  bool Remove(StringView key) { return EraseAndPack(key); }
  const String& GetString(std::size_t index) const { return GetKey(index); }
  // The stored form of key (its first spelling), nullptr when absent.
  const String* KeyPointer(StringView key) const;

  void LoadArray(std::initializer_list<StringView> items);
  void LoadStrings(const TStringList& lines);
  // Adds each ";"-separated item of an extension mask with a leading "." (kept when
  // present); empty items are skipped. No wildcards: "eml;.msg" gives .eml and .msg.
  void LoadFileMask(StringView fileMask);
};

// The generic table. String and byte-string keys ignore case, integer keys compare
// by value. Values of type std::unique_ptr<T> are owned (Get hands out T*);
// std::shared_ptr and std::function values are held as counted references.
template <class K, class V>
class THash : public TCustomHash<typename detail::THashKeyRule<K>::Type, V> {
  using Base = TCustomHash<typename detail::THashKeyRule<K>::Type, V>;

public:
  using typename Base::KeyView;
  using typename Base::Value;
  using Base::Get;

  bool Get(KeyView key, Value& value) const { return this->TryGet(key, value); }
  Value GetValue(std::size_t index) const { return this->ValueAt(index); }
  // Replaces the value of key, or adds key.
  void Put(KeyView key, V value) { this->FHash.Assign(key, std::move(value)); }
  // Deletes key without packing.
  bool Remove(KeyView key) { return this->FHash.Erase(key); }
};

}  // namespace qvx
