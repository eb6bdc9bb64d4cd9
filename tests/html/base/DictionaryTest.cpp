/*
 * Exercises the hash functions, the table sizing and the dictionaries built on them, including
 * which slot an entry takes. A lookup that fails returns the bitwise complement of a slot, so a
 * negative result still tells where the key belongs. Tables of unique_ptr own their objects, while
 * tables of plain pointers borrow them; TNamed counts its living instances to make the difference
 * visible. The random test compares a table with a std::map given the same operations.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>

#include "html/base/htDictionary.h"

using namespace html;

namespace {

// Live refers to a counter in the test, which must be declared before the table so that it
// outlives the objects the table frees.
struct TNamed {
  TNamed(String name, int& live) : Name(std::move(name)), Live(live) { ++Live; }
  ~TNamed() { --Live; }
  String Name;
  int& Live;
};

// Every key hashes to 7: all entries collide.
std::uint32_t ConstantHash(const char16_t*, std::size_t)
{
  return 7;
}

}  // namespace

TEST(HtHash, FunctionsGiveTheirDefinedValues)
{
  EXPECT_EQ(HtStringHash(u"", 0), 0u);
  // One unit: (0 * m + 'a' + 0x59D65D2F) * 0x90C03487.
  EXPECT_EQ(HtStringHash(u"a", 1), (0x61u + 0x59D65D2Fu) * 0x90C03487u);
  const String texts[] = {u"", u"a", u"abc", u"abcd", u"abcdefghi", u"\uFFFFxyz\u00E9"};
  for (const String& t : texts) EXPECT_EQ(HtStringHashUnrolled(t.data(), t.size()), HtStringHash(t.data(), t.size()));
  // The first character is scaled by the product of both constants and the second is just added;
  // unsigned arithmetic wraps modulo 2^32.
  EXPECT_EQ(RSHash(u"ab", 2), 0x61u * (63689u * 378551u) + 0x62u);
}

TEST(HtHash, TableSizes)
{
  EXPECT_EQ(ShaTableSize(0, 0), 4u);
  EXPECT_EQ(ShaTableSize(16, 0), 32u);
  // A table of 32 takes 24 entries, three quarters of its length. A request for 24 already reaches
  // that limit and gets 64, while 16 stays at 32.
  EXPECT_EQ(ShaTableSize(24, 0), 64u);
  EXPECT_EQ(ShaTableSize(511, 0), 1024u);
  EXPECT_EQ(ShaTableSize(0, 12), 32u);
  EXPECT_EQ(ShaThreshold(32, 0), 24u);
  // The largest size is returned as it is, without the usual spare room; one more throws.
  EXPECT_EQ(ShaTableSize(kHtMaxTableSize, 0), kHtMaxTableSize);
  EXPECT_THROW(ShaTableSize(kHtMaxTableSize + 1, 0), std::bad_alloc);
}

TEST(HtIdObjectDictionary, CollidingKeysShareAHomeAndShiftBackOnRemoval)
{
  int live = 0;
  THtIdObjectDictionary<std::unique_ptr<TNamed>> table(16);
  ASSERT_EQ(table.Length(), 32u);
  EXPECT_EQ(table.IndexOf(0), ~1);  // empty table: key 0 belongs at slot 1
  table.SetValue(3, std::make_unique<TNamed>(u"first", live));
  // 35 is 32 + 3, so in 32 slots it shares home slot 4 with key 3 and moves on to slot 5.
  table.SetValue(35, std::make_unique<TNamed>(u"second", live));
  EXPECT_EQ(table.IndexOf(3), 4);
  EXPECT_EQ(table.IndexOf(35), 5);
  // A gap left at slot 4 would end the search for 35 too early, so the entry behind it has to move
  // back.
  table.Remove(3);
  EXPECT_EQ(live, 1);
  EXPECT_EQ(table.IndexOf(35), 4);  // moved back to its home
  TNamed* found = nullptr;
  EXPECT_TRUE(table.TryGetValue(35, found));
  EXPECT_EQ(found->Name, u"second");
  EXPECT_FALSE(table.TryGetValue(3, found));
  EXPECT_EQ(found, nullptr);

  auto other = std::make_unique<TNamed>(u"other", live);
  TNamed* otherObject = other.get();
  // The key exists, so the result is the complement of its slot and ownership stays with other.
  const int existing = table.TryAdd(35, std::move(other));
  EXPECT_LT(existing, 0);
  EXPECT_EQ(~existing, 4);
  ASSERT_NE(other, nullptr);  // not taken
  EXPECT_EQ(table.Item(4).Value->Name, u"second");
  table.SetValue(35, std::move(other));  // replaces and frees the old one
  EXPECT_EQ(live, 1);
  // Extract hands the object over without freeing it, so live drops at the reset below and not
  // here.
  std::unique_ptr<TNamed> extracted = table.Extract(35);
  EXPECT_EQ(extracted.get(), otherObject);
  EXPECT_EQ(table.Count(), 0);
  extracted.reset();
  EXPECT_EQ(live, 0);
}

TEST(HtIdObjectDictionary, GrowsAtTheLoadLimitAndKeepsEveryEntry)
{
  THtIdObjectDictionary<int*> table(16);
  std::vector<int> values(25);
  // In 32 slots these keys share one home, so they form a single run of 24 entries, which is
  // exactly the load limit.
  for (int i = 0; i < 24; ++i) table.SetValue(i * 32 + 3, &values[static_cast<std::size_t>(i)]);
  EXPECT_EQ(table.Length(), 32u);
  table.SetValue(24 * 32 + 3, &values[24]);
  EXPECT_EQ(table.Length(), 64u);
  for (int i = 0; i < 25; ++i) {
    int* v = nullptr;
    ASSERT_TRUE(table.TryGetValue(i * 32 + 3, v)) << i;
    EXPECT_EQ(v, &values[static_cast<std::size_t>(i)]);
  }

  std::size_t position = 0;
  std::set<int*> seen;
  int visited = 0;
  // Next keeps its place in position and returns null at the end, also when called again. The set
  // shows that no entry came up twice, which the count alone would not.
  while (int* v = table.Next(position)) {
    seen.insert(v);
    ++visited;
  }
  EXPECT_EQ(visited, 25);
  EXPECT_EQ(seen.size(), 25u);
  EXPECT_EQ(table.Next(position), nullptr);
}

TEST(HtIdObjectDictionary, RandomInsertsAndRemovalsMatchAMap)
{
  std::mt19937 random(12345);
  THtIdObjectDictionary<int*> table(4);
  std::map<std::int32_t, int*> model;
  std::vector<int> storage(4096);
  for (int step = 0; step < 20000; ++step) {
    // Few distinct low bits so that clusters form and wrap around.
    const auto key = static_cast<std::int32_t>((random() % 600) * 64 + (random() % 3) - 1);
    // About one step in three removes a key, which may well be absent; both sides must then do
    // nothing.
    if (random() % 3 == 0) {
      table.Remove(key);
      model.erase(key);
    } else {
      int* value = &storage[random() % storage.size()];
      table.SetValue(key, value);
      model[key] = value;
    }
  }
  ASSERT_EQ(table.Count(), static_cast<int>(model.size()));
  for (const auto& [key, value] : model) {
    int* v = nullptr;
    ASSERT_TRUE(table.TryGetValue(key, v)) << key;
    EXPECT_EQ(v, value);
  }
  // Steps of 17 also visit keys that were not inserted, so false hits show up as well as lost
  // entries.
  for (std::int32_t key = -64; key < 600 * 64; key += 17) {
    int* v;
    EXPECT_EQ(table.TryGetValue(key, v), model.count(key) == 1) << key;
  }
}

TEST(HtIdObjectDictionary, ClearKeepsOrReplacesTheArray)
{
  int live = 0;
  THtIdObjectDictionary<std::unique_ptr<TNamed>> table(16);
  table.SetValue(1, std::make_unique<TNamed>(u"a", live));
  table.Clear(16);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(table.Length(), 32u);
  EXPECT_EQ(table.IndexOf(1), ~2);
  table.Clear(100);
  // 100 exceeds 96, the limit of 128 slots, so the table gets 256.
  EXPECT_EQ(table.Length(), 256u);
  table.SetCapacity(4);  // an empty table may shrink
  EXPECT_EQ(table.Length(), 8u);
  table.SetValue(1, std::make_unique<TNamed>(u"b", live));
  table.SetCapacity(0);  // one holding entries never does
  EXPECT_EQ(table.Length(), 8u);
}

TEST(HtObjectDictionary, KeysComeFromTheObjectsAndCollisionsAreResolvedByString)
{
  int live = 0;
  THtObjectDictionary<std::unique_ptr<TNamed>> table(16, ConstantHash, &TNamed::Name);
  auto* a = table.AddObject(std::make_unique<TNamed>(u"alpha", live));
  auto* b = table.AddObject(std::make_unique<TNamed>(u"beta", live));
  table.AddObject(std::make_unique<TNamed>(u"gamma", live));
  TNamed* found = nullptr;
  EXPECT_TRUE(table.TryGetValue(u"beta", found));
  EXPECT_EQ(found, b);
  EXPECT_FALSE(table.TryGetValue(u"Beta", found));
  // The first of three colliding entries goes, and the other two must still be found.
  table.Remove(u"alpha");
  EXPECT_EQ(live, 2);
  EXPECT_TRUE(table.TryGetValue(u"gamma", found));
  EXPECT_TRUE(table.TryGetValue(u"beta", found));
  EXPECT_EQ(table.Extract(u"alpha"), nullptr);
  (void)a;

  // An equal key replaces the object and frees the old one: live stays 2 and b is no longer valid.
  auto* replacement = table.AddObject(std::make_unique<TNamed>(u"beta", live));
  EXPECT_EQ(live, 2);
  EXPECT_TRUE(table.TryGetValue(u"beta", found));
  EXPECT_EQ(found, replacement);
}

TEST(HtPointerDictionary, InsertsAndReplacesRecords)
{
  struct TRecord {
    String Key;
    int Value;
  };
  TRecord one{u"one", 1}, uno{u"one", 11}, two{u"two", 2};
  THtPointerDictionary<TRecord> table(16, nullptr, &TRecord::Key);
  table.Add(table.Hash(u"one"), u"one", &one);
  table.Add(table.Hash(u"two"), u"two", &two);
  // An equal key replaces the pointer, so Count stays 2. The records live on the stack and are not
  // owned by the table.
  table.Add(table.Hash(u"one"), u"one", &uno);
  EXPECT_EQ(table.Count(), 2);
  TRecord* found = nullptr;
  EXPECT_TRUE(table.TryGetValue(u"one", found));
  EXPECT_EQ(found->Value, 11);
  EXPECT_FALSE(table.TryGetValue(u"three", found));

  THtIdPointerDictionary<TRecord> byId(16);
  const int slot = byId.SetValue(5, &one);
  EXPECT_EQ(byId.SetValue(5, &two), slot);
  EXPECT_EQ(byId.Item(slot).Value, &two);
}

TEST(HtStringList, ReplacingANameFreesTheOldPair)
{
  int live = 0;
  {
    // The inner block destroys the list before live is checked for 0.
    THtStringList<std::unique_ptr<TNamed>> list(16);
    list.Add(u"x", std::make_unique<TNamed>(u"1", live));
    list.Add(u"x", std::make_unique<TNamed>(u"2", live));
    EXPECT_EQ(live, 1);
    EXPECT_EQ(list.GetObject(u"x")->Name, u"2");
    EXPECT_TRUE(list.Contains(u"x"));
    EXPECT_FALSE(list.Contains(u"y"));
    EXPECT_EQ(list.GetObject(u"y"), nullptr);
  }
  EXPECT_EQ(live, 0);

  THtStringList<TNamed*> borrowing(16);
  TNamed kept(u"k", live);
  // With a plain pointer type Remove drops the entry and leaves the object alone, so live stays 1.
  borrowing.Add(u"k", &kept);
  borrowing.Remove(u"k");
  EXPECT_EQ(live, 1);
}

TEST(ShaIntegerBox, StoresEachKeyOnce)
{
  for (bool scramble : {false, true}) {
    TShaIntegerBox box(16, scramble);
    const int slot = box.Add(42);
    EXPECT_GE(slot, 0);
    EXPECT_EQ(box.Add(42), ~slot);
    EXPECT_EQ(box.Count(), 1);
    EXPECT_TRUE(box.Find(42));
    EXPECT_FALSE(box.Find(43));
    // The range includes 42 again, and 1000 keys outgrow the starting capacity, so earlier keys
    // must survive the growth.
    for (int i = 0; i < 1000; ++i) box.Add(i * 7);
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(box.Find(i * 7));
  }
}
