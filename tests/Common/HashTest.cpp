/*
 * Exercises the hash tables through lookup, insertion, replacement and deletion, and checks which
 * slot each entry ends up in. Entries sit in numbered slots in order of insertion. Some tables
 * close the gap when a key is deleted, which shifts later indexes, while others leave a hole that
 * the next new key takes. One test drives the underlying container with random operations beside a
 * simple model and compares the two at the end. Tests on object ownership share a live-instance
 * counter, which their fixture zeroes before the test body and expects to be zero again
 * afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>

#include "Common/xException.h"
#include "Common/xHash.h"
#include "Common/xUnicode.h"

using namespace qvx;

namespace {

// Counts live instances, so tests can see when a table frees its objects.
struct TTracked {
  // The implicit copy constructor does not count up, yet the copy's destructor counts down. Tests
  // must therefore hold these objects by pointer, or Alive would drop too low.
  explicit TTracked(int id) : Id(id) { ++Alive; }
  ~TTracked() { --Alive; }
  int Id;
  static inline int Alive = 0;
};

class HashObjects : public ::testing::Test {
protected:
  // The counter is static and outlives a test, so without this reset a leak in one test would also
  // fail the next.
  void SetUp() override { TTracked::Alive = 0; }
  // Runs after the test body has returned, so its local tables are already destroyed and must have
  // given up their objects.
  void TearDown() override { EXPECT_EQ(TTracked::Alive, 0); }
};

}  // namespace

TEST(HashKeys, UnicodeKeysCompareBySimpleCaseFolding)
{
  struct Case { StringView stored, probe; bool same; };
  const Case cases[] = {
    {u"Eml", u"EML", true},
    {u"\u00C9t\u00C9", u"\u00E9t\u00E9", true},      // Latin-1 letters
    {u"\u212A", u"k", true},                          // Kelvin sign folds to k
    {u"\u03A3", u"\u03C2", true},                     // capital sigma and final sigma
    {u"\u1E9E", u"\u00DF", true},                     // capital sharp s
    {u"\U00010400", u"\U00010428", true},             // Deseret, outside the BMP
    {u"\u00DF", u"ss", false},                        // full folding is not used
    {u"\u0130", u"i", false},                         // dotted I has no simple folding
    {u"a\xD800", u"A\xD800", true},                   // unpaired surrogate stands for itself
    {u"a\xD800", u"a\xD801", false},
    {u"eml", u"emlx", false},
    {u"", u"", true},
  };
  for (const Case& c : cases) {
    // A new set for each case keeps a key stored earlier from matching the probe by accident.
    TWideStringHash set;
    set.Add(c.stored);
    EXPECT_EQ(set.Exists(c.probe), c.same) << StringToUtf8(c.stored) << " / " << StringToUtf8(c.probe);
  }
}

TEST(HashKeys, ByteKeysFoldAsciiLettersOnly)
{
  TStringStringHash insensitive(kcIgnoreCase);
  insensitive.Add("Content-Type", "text/plain");
  EXPECT_EQ(insensitive.Get("content-TYPE"), "text/plain");
  insensitive.Add("caf\xC3\xA9", "lower");  // UTF-8 bytes above 127 stay as they are
  // C3 89 is the capital of C3 A9. The ASCII part folds and matches, but the last bytes 89 and A9
  // still differ, so the key is not found.
  EXPECT_FALSE(insensitive.Exists("CAF\xC3\x89"));
  EXPECT_TRUE(insensitive.Exists("CAF\xC3\xA9"));

  TStringStringHash sensitive(kcMatchCase);
  sensitive.Add("a", "1");
  sensitive.Add("A", "2");
  EXPECT_EQ(sensitive.Count(), 2u);
  EXPECT_EQ(sensitive.Get("A"), "2");
  EXPECT_EQ(sensitive.Get("b"), "");
}

TEST(HashKeys, CaseSensitiveObjectTableKeepsSpellingsApart)
{
  int a = 1, b = 2;
  TWideStringObjectHash<int*> table(kcMatchCase);
  EXPECT_TRUE(table.Add(u"a", &a));
  EXPECT_TRUE(table.Add(u"A", &b));
  EXPECT_EQ(table.Get(u"A"), &b);
  EXPECT_EQ(table.Get(u"b"), nullptr);

  // Without an argument the table ignores case, so "A" meets the stored "a": Add refuses it and
  // the first pointer stays.
  TWideStringObjectHash<int*> folded;
  folded.Add(u"a", &a);
  EXPECT_FALSE(folded.Add(u"A", &b));
  EXPECT_EQ(folded.Get(u"A"), &a);
}

TEST(HashTables, AddKeepsTheFirstValueAndReplaceOperationsOverwrite)
{
  TWideStringIntegerHash numbers;
  EXPECT_TRUE(numbers.Add(u"Eml", 1));
  EXPECT_FALSE(numbers.Add(u"EML", 2));
  EXPECT_TRUE(numbers.Exists(u"eml"));
  EXPECT_EQ(numbers.Get(u"eml"), 1);
  EXPECT_EQ(numbers.GetKey(0), u"Eml");
  // Update overwrites the value under an existing key and adds an absent one, so "msg" becomes the
  // second entry, at index 1.
  numbers.Update(u"EML", 7);
  numbers.Update(u"msg", 3);
  EXPECT_EQ(numbers.Get(u"eml"), 7);
  EXPECT_EQ(numbers.GetNumber(1), 3);
  EXPECT_EQ(numbers.Get(u"absent"), 0);

  // Inc treats an absent key as 0 and stores 1; for an existing key it adds one, here 5 to 6.
  numbers.Inc(u"new");
  numbers.Update(u"five", 5);
  numbers.Inc(u"FIVE");
  EXPECT_EQ(numbers.Get(u"new"), 1);
  EXPECT_EQ(numbers.Get(u"five"), 6);

  TIntegerWideStringHash strings;
  strings.SetValue(4, u"four");
  strings.SetValue(4, u"FOUR");
  // The old text shows that a failed Get clears the output argument instead of leaving it alone.
  String value = u"stale";
  EXPECT_TRUE(strings.Get(4, value));
  EXPECT_EQ(value, u"FOUR");
  EXPECT_FALSE(strings.Get(5, value));
  EXPECT_EQ(value, u"");
  EXPECT_EQ(strings.Get(5), u"");

  TStringStringHash pairs(kcIgnoreCase);
  pairs.SetValue("k", "1");
  pairs.SetValue("K", "2");
  RawByteString text;
  EXPECT_TRUE(pairs.Get("k", text));
  EXPECT_EQ(text, "2");
  EXPECT_EQ(pairs.GetValue(0), "2");
}

TEST(HashTables, PackingDeletionKeepsOrder)
{
  TWideStringIntegerHash numbers;
  numbers.Add(u"one", 1);
  numbers.Add(u"two", 2);
  numbers.Add(u"three", 3);
  // Deletion packs this table: "three" moves from index 2 to 1, so an index taken before a Delete
  // may afterwards name another entry or lie past the end.
  EXPECT_TRUE(numbers.Delete(u"TWO"));
  EXPECT_FALSE(numbers.Delete(u"two"));
  EXPECT_EQ(numbers.Count(), 2u);
  EXPECT_EQ(numbers.GetKey(1), u"three");
  EXPECT_EQ(numbers.GetNumber(1), 3);
  EXPECT_FALSE(numbers.IsDeleted(1));
  EXPECT_THROW(numbers.GetKey(2), EListError);
  EXPECT_THROW(numbers.IsDeleted(2), EListError);

  TWideStringHash set;
  set.LoadArray({u"a", u"b", u"c"});
  EXPECT_TRUE(set.Remove(u"A"));
  EXPECT_EQ(set.GetString(0), u"b");
  EXPECT_EQ(set.GetString(1), u"c");
}

TEST(HashTables, DeletionWithoutPackingLeavesAHoleTheNextKeyFills)
{
  TIntegerIntegerHash table;
  for (int key = 1; key <= 4; ++key) table.Add(key, key * 10);
  // Keys 1 to 4 sit in slots 0 to 3. Deleting keys 1 and 3 empties slots 0 and 2, and key 4 stays
  // in slot 3. Count gives 2, the live entries, so it is no upper bound for slot indexes here.
  table.Delete(1);
  table.Delete(3);
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_THROW(table.GetKey(0), EListError);
  EXPECT_THROW(table.GetValue(2), EListError);
  EXPECT_EQ(table.GetKey(3), 4);

  // The most recently deleted slot is reused first.
  table.Add(5, 50);
  EXPECT_EQ(table.GetKey(2), 5);
  table.Put(6, 60);
  // Slot 0 was emptied before slot 2, so it is filled second. With both holes taken the table
  // still has four slots, and index 4 is out of range.
  EXPECT_EQ(table.GetKey(0), 6);
  EXPECT_EQ(table.GetValue(0), 60);
  EXPECT_EQ(table.Get(1), 0);
  EXPECT_EQ(table.Count(), 4u);
  EXPECT_THROW(table.GetKey(4), EListError);
}

// Random insertions, replacements, deletions and packing against a plain model of
// the slot vector: checks the slot order, the reuse of holes and every lookup.
TEST(HashTables, ContainerMatchesASlotModelUnderRandomOperations)
{
  // The model has three parts: slots holds the entries, with nullopt for a hole; holes is a stack
  // of free slots, last freed on top; where maps each live key to its slot.
  TOrderedHash<THashIntegerKey, int> table;
  std::vector<std::optional<std::pair<int, int>>> slots;
  std::vector<std::size_t> holes;
  std::map<int, std::size_t> where;
  // The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
  std::mt19937 random(42);
  constexpr int kKeys = 600;

  for (int step = 0; step < 20000; ++step) {
    // Keys run from -300 to 299. With 20000 steps over 600 keys, operations meet both present and
    // absent keys, negative ones included.
    const int key = static_cast<int>(random() % kKeys) - kKeys / 2;
    const int value = static_cast<int>(random());
    const unsigned op = random() % 100;
    // Out of 100 draws about 45 insert, 10 assign, 44 erase and 1 packs. Packing is kept rare so
    // that holes can pile up between two packs.
    if (op < 45) {
      const bool added = table.Insert(key, value);
      // Read before the model changes, so where still tells whether the key was present. A refused
      // Insert must leave the old value, hence the model is left alone too.
      EXPECT_EQ(added, !where.count(key));
      if (added) {
        std::size_t slot = slots.size();
        if (holes.empty()) {
          slots.emplace_back();
        } else {
          slot = holes.back();
          holes.pop_back();
        }
        slots[slot] = std::pair(key, value);
        where[key] = slot;
      }
    } else if (op < 55) {
      table.Assign(key, value);
      if (where.count(key)) {
        // Assigning to a present key changes its value but not its slot.
        slots[where[key]]->second = value;
      } else {
        std::size_t slot = slots.size();
        if (holes.empty()) {
          slots.emplace_back();
        } else {
          slot = holes.back();
          holes.pop_back();
        }
        slots[slot] = std::pair(key, value);
        where[key] = slot;
      }
    } else if (op < 99) {
      EXPECT_EQ(table.Erase(key), where.count(key) == 1);
      if (where.count(key)) {
        slots[where[key]].reset();
        // The slot number must be pushed before the key leaves where, because where[key] would
        // otherwise create a new entry with slot 0.
        holes.push_back(where[key]);
        where.erase(key);
      }
    } else {
      table.Pack();
      // Removing the empty slots keeps the order of the rest but changes their indexes. The hole
      // stack is therefore emptied and where rebuilt from the new positions.
      std::erase(slots, std::nullopt);
      holes.clear();
      where.clear();
      for (std::size_t i = 0; i < slots.size(); ++i) where[slots[i]->first] = i;
    }
  }

  // SlotCount includes holes, Count does not. These assertions stop the test before the loop could
  // index past the end of either side.
  ASSERT_EQ(table.SlotCount(), slots.size());
  ASSERT_EQ(table.Count(), where.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    ASSERT_EQ(table.IsDeleted(i), !slots[i].has_value()) << i;
    if (slots[i]) {
      EXPECT_EQ(table.KeyAt(i), slots[i]->first);
      EXPECT_EQ(table.ValueAt(i), slots[i]->second);
    }
  }
  // Covers the whole range that keys are drawn from, so absent keys are checked as well and must
  // give npos.
  for (int key = -kKeys / 2; key < kKeys / 2; ++key) {
    const auto it = where.find(key);
    EXPECT_EQ(table.Find(key), it == where.end() ? table.npos : it->second) << key;
  }
}

TEST_F(HashObjects, OwnedObjectsAreFreedWithTheirEntry)
{
  {
    TWideStringObjectHash<std::unique_ptr<TTracked>> table;
    table.Add(u"a", std::make_unique<TTracked>(1));
    table.Add(u"b", std::make_unique<TTracked>(2));
    table.Add(u"c", std::make_unique<TTracked>(3));
    EXPECT_FALSE(table.Add(u"A", std::make_unique<TTracked>(9)));  // the rejected object is freed
    EXPECT_EQ(TTracked::Alive, 3);
    EXPECT_EQ(table.Get(u"A")->Id, 1);
    EXPECT_TRUE(table.Delete(u"b"));
    EXPECT_EQ(TTracked::Alive, 2);
    EXPECT_EQ(table.GetObject(1)->Id, 3);
    // Clear frees the objects but leaves the table usable; "d" is then added so that the table's
    // destructor has something to free at the end of the block.
    table.Clear();
    EXPECT_EQ(TTracked::Alive, 0);
    table.Add(u"d", std::make_unique<TTracked>(4));
  }
  EXPECT_EQ(TTracked::Alive, 0);  // freed with the table
}

TEST_F(HashObjects, ByteStringObjectTableUpdatesDeletesByIndexAndTakesUnicodeKeys)
{
  TStringObjectHash<std::unique_ptr<TTracked>> table;
  table.Add("First", std::make_unique<TTracked>(1));
  // Replacing frees the object stored before, so one instance is left, not two.
  table.Update("FIRST", std::make_unique<TTracked>(2));
  EXPECT_EQ(TTracked::Alive, 1);
  EXPECT_EQ(table.Get("first")->Id, 2);

  table.Add(u"Caf\u00E9", std::make_unique<TTracked>(3));
  // The wide key was stored as UTF-8, so byte and wide lookups reach the same entry. Folding still
  // covers ASCII letters alone, which is why the capital accented letter below fails.
  EXPECT_TRUE(table.Exists("caf\xC3\xA9"));
  EXPECT_TRUE(table.Exists(u"CAF\u00E9"));
  EXPECT_FALSE(table.Exists(u"CAF\u00C9"));
  EXPECT_EQ(table.Get(u"cAf\u00E9")->Id, 3);
  EXPECT_EQ(table.GetKey(1), "Caf\xC3\xA9");

  table.Add("third", std::make_unique<TTracked>(4));
  // The std::size_t argument selects deletion by index. The entries behind it move down, so
  // objects 3 and 4 end up at 0 and 1.
  table.Delete(std::size_t{0});
  EXPECT_EQ(TTracked::Alive, 2);
  EXPECT_EQ(table.GetObject(0)->Id, 3);
  EXPECT_EQ(table.GetObject(1)->Id, 4);
  EXPECT_THROW(table.Delete(std::size_t{2}), EListError);
  table.DestroyObjects();
  EXPECT_EQ(table.Count(), 0u);
}

TEST_F(HashObjects, DestroyObjectsAlsoFreesObjectsTheTableDoesNotOwn)
{
  TWideStringObjectHash<TTracked*> borrowed;
  auto* kept = new TTracked(2);
  borrowed.Add(u"x", new TTracked(1));
  borrowed.Add(u"y", kept);
  borrowed.Add(u"z", new TTracked(3));
  borrowed.Delete(u"y");
  EXPECT_EQ(TTracked::Alive, 3);  // deleting a key leaves a borrowed object alone
  // Its key is already gone, so the table no longer refers to it and DestroyObjects will not free
  // it a second time.
  delete kept;
  borrowed.DestroyObjects();
  EXPECT_EQ(TTracked::Alive, 0);
  EXPECT_EQ(borrowed.Count(), 0u);
}

TEST(GenericHash, AbsentKeysGiveTheZeroValue)
{
  THash<int, int> numbers;
  numbers.Add(1, 11);
  EXPECT_EQ(numbers.Get(2), 0);
  int value = 99;
  EXPECT_FALSE(numbers.Get(2, value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(numbers.Get(1, value));
  EXPECT_EQ(value, 11);

  THash<String, int> names;
  names.Add(u"Mail", 1);
  names.Put(u"MAIL", 2);
  names.Put(u"recno", 3);
  EXPECT_EQ(names.Get(u"mail"), 2);
  EXPECT_EQ(names.GetValue(1), 3);
  EXPECT_TRUE(names.Remove(u"Mail"));
  EXPECT_EQ(names.Count(), 1u);
  EXPECT_THROW(names.GetKey(0), EListError);  // no packing
  EXPECT_EQ(names.GetKey(1), u"recno");

  THash<RawByteString, TTracked*> bytes;
  EXPECT_EQ(bytes.Get("x"), nullptr);
  bytes.Add("ID", nullptr);
  // A null value is still an entry. Get returns nullptr for an absent key too, so Exists is needed
  // to tell the two apart.
  EXPECT_TRUE(bytes.Exists("id"));
}

TEST(GenericHash, CountedReferencesAreGivenBackWhenTheirEntryGoes)
{
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  {
    THash<int, std::shared_ptr<int>> table;
    table.Add(1, first);
    table.Add(2, second);
    EXPECT_EQ(first.use_count(), 2);
    EXPECT_EQ(*table.Get(1), 1);
    table.Put(1, second);
    EXPECT_EQ(first.use_count(), 1);
    // The three owners are the local variable and the entries under keys 1 and 2.
    EXPECT_EQ(second.use_count(), 3);
    table.Remove(2);
    EXPECT_EQ(second.use_count(), 2);
    // Left in the table on purpose, so that the end of the block shows the destructor giving the
    // reference back.
    table.Add(3, first);
  }
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(second.use_count(), 1);

  int calls = 0;
  THash<int, std::function<void(int&)>> routines;
  routines.Add(7, [](int& n) { n += 7; });
  routines.Get(7)(calls);
  EXPECT_EQ(calls, 7);
  // An absent key yields an empty std::function, which tests as false; calling it would throw
  // std::bad_function_call.
  EXPECT_FALSE(routines.Get(8));
}

TEST_F(HashObjects, GenericTableOwnsUniquePointerValues)
{
  THash<String, std::unique_ptr<TTracked>> table;
  table.Add(u"a", std::make_unique<TTracked>(1));
  table.Put(u"A", std::make_unique<TTracked>(2));
  EXPECT_EQ(TTracked::Alive, 1);
  TTracked* found = nullptr;
  // Hands out a plain pointer while the table stays the owner, so found dangles once the entry is
  // removed below.
  EXPECT_TRUE(table.Get(u"a", found));
  EXPECT_EQ(found->Id, 2);
  table.Remove(u"a");
  EXPECT_EQ(TTracked::Alive, 0);
}

TEST(WideStringHash, LoadFileMaskAddsExtensionsWithTheirDot)
{
  struct Case { StringView mask; TStringList extensions; };
  const Case cases[] = {
    {u"", {}},
    {u";;", {}},
    {u"eml;.msg;EMLX", {u".eml", u".msg", u".EMLX"}},
    {u"eml;EML;.eml", {u".eml"}},
    {u" eml;*.txt", {u". eml", u".*.txt"}},  // no trimming, no wildcards
  };
  for (const Case& c : cases) {
    TWideStringHash set;
    // Empty parts are skipped. The dot is added before keys are compared, so "eml", "EML" and
    // ".eml" become one entry with the first spelling.
    set.LoadFileMask(c.mask);
    ASSERT_EQ(set.Count(), c.extensions.size()) << StringToUtf8(c.mask);
    for (std::size_t i = 0; i < c.extensions.size(); ++i) EXPECT_EQ(set.GetString(i), c.extensions[i]);
  }
  TWideStringHash set;
  set.LoadFileMask(u"eml;msg");
  EXPECT_TRUE(set.Exists(u".EML"));
}

TEST(WideStringHash, KeyPointerGivesTheFirstSpelling)
{
  TWideStringHash set;
  set.LoadStrings({u"Inbox", u"INBOX", u"Sent"});
  EXPECT_EQ(set.Count(), 2u);
  ASSERT_NE(set.KeyPointer(u"inbox"), nullptr);
  EXPECT_EQ(*set.KeyPointer(u"inbox"), u"Inbox");
  EXPECT_EQ(set.KeyPointer(u"Drafts"), nullptr);
}
