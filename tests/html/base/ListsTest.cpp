/*
 * Exercises the id list, the object list and the string list: their order, duplicate policy,
 * growth, search and ownership. An instance counter shows exactly when an owning list destroys an
 * object, while lists of plain pointers are checked for leaving theirs alone. Many tests build on
 * the list state left by the lines before, so inserting or reordering a call changes the indexes
 * and live counts expected further down.
 */
#include <gtest/gtest.h>

#include "html/base/htLists.h"

using namespace html;

namespace {

// Tracks how many instances exist through a counter owned by the test. That counter has to be
// declared before any list holding these objects, since the destructor writes to it through the
// reference.
struct TCounted {
  explicit TCounted(int& live) : Live(live) { ++Live; }
  ~TCounted() { --Live; }
  int& Live;
};

std::vector<std::int32_t> Ids(const TIDList<int>& list)
{
  std::vector<std::int32_t> ids;
  for (int i = 0; i < list.Count(); ++i) ids.push_back(list.Get(i));
  return ids;
}

}  // namespace

TEST(IDList, SortedAddPlacesRepeatsAfterTheirEquals)
{
  TIDList<int> list;
  int a = 1, b = 2;
  list.Add(5);
  list.Add(3);
  list.AddObject(5, &a);
  list.Add(4);
  // The list sorts without being asked. The second 5, added with an object, lands behind the
  // first, which is why the object is found at index 3.
  EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{3, 4, 5, 5}));
  EXPECT_EQ(list.GetObject(3), &a);
  EXPECT_EQ(list.AddObject(5, &b), 4);  // equal to the last id: after the run
  EXPECT_EQ(list.IndexOfObject(&b), 4);
  EXPECT_EQ(list.IndexOf(4), 1);
  EXPECT_EQ(list.IndexOf(7), -1);

  list.Duplicates = dupError;
  try {
    list.Add(4);
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), u"SDuplicateString");
  }
  list.Add(1);  // below the first: no search, no duplicate check needed
  EXPECT_EQ(list.Get(0), 1);
}

TEST(IDList, RefusesBadIndexesAndPositionalWritesWhenSorted)
{
  TIDList<int> list;
  list.Add(1);
  try {
    list.Get(1);
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), u"SListIndexError");
    EXPECT_EQ(e.Index(), 1);
  }
  EXPECT_THROW(list.Delete(-1), EStringListError);
  EXPECT_THROW(list.Insert(0, 7), EStringListError);
  EXPECT_THROW(list.Put(0, 7), EStringListError);
  // Positional writes are refused while the list is sorted because they could break its order.
  // With sorting off, inserting at Count is an append, but index 2 in a list of one item is out of
  // range.
  list.SetSorted(false);
  EXPECT_THROW(list.Insert(2, 7), EStringListError);
  list.Insert(1, 7);
  list.Insert(0, 9);
  list.Exchange(0, 2);
  // The steps run from 1 to 1,7, then 9,1,7, and the exchange of the two ends gives 7,1,9.
  EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{7, 1, 9}));
}

TEST(IDList, GrowsInTheFixedSteps)
{
  TIDList<int> list;
  std::vector<int> capacities;
  for (int i = 0; i < 95; ++i) {
    list.Add(i);
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // Capacity grows by 4 up to 12, then by 16 up to 76, and after that by a quarter: 76 + 19 = 95.
  // The loop adds exactly 95 items, so the last block is just filled.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 95);
}

TEST(IDList, SortingIsUnsignedAndAgreesWithFindCardinal)
{
  TIDList<int> list;
  list.SetSorted(false);
  // As a signed number this id is negative and would sort first; compared as unsigned it is the
  // largest and goes last.
  list.Add(static_cast<std::int32_t>(0xFF000000u));
  list.Add(2);
  list.Add(1);
  list.SetSorted(true);
  EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{1, 2, static_cast<std::int32_t>(0xFF000000u)}));
  int index = -1;
  EXPECT_TRUE(list.FindCardinal(0xFF000000u, index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.FindCardinal(3, index));
  // 3 is absent, and 2 is also the position where it would be inserted, between 2 and FF000000h.
  EXPECT_EQ(index, 2);
}

TEST(IDList, FreeObjectsFreesButKeepsTheItems)
{
  int live = 0;
  TIDList<TCounted> list;
  list.AddObject(1, new TCounted(live));
  list.AddObject(2, new TCounted(live));
  list.FreeObjects();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(list.Count(), 2);
}

TEST(HtObjectList, OwningListFreesOnDeleteReplaceAndClearNotOnExtract)
{
  int live = 0;
  {
    THtObjectList<std::unique_ptr<TCounted>> list;
    list.Add(std::make_unique<TCounted>(live));
    // The raw pointer stays behind as a key, so the object can still be looked up after its
    // ownership has moved into the list.
    auto* kept = new TCounted(live);
    list.Add(std::unique_ptr<TCounted>(kept));
    list.Insert(0, std::make_unique<TCounted>(live));
    EXPECT_EQ(live, 3);
    list.Delete(0);
    EXPECT_EQ(live, 2);
    // Extraction hands the object back alive; the count of live objects only falls when the
    // returned pointer replaces the other item below.
    std::unique_ptr<TCounted> extracted = list.Extract(kept);
    EXPECT_EQ(extracted.get(), kept);
    EXPECT_EQ(list.IndexOf(kept), -1);
    EXPECT_EQ(list.Extract(kept), nullptr);
    list.SetItem(0, std::move(extracted));
    EXPECT_EQ(live, 1);
    EXPECT_EQ(list.Last(), kept);
    EXPECT_EQ(list.Delete(kept), 0);
    EXPECT_EQ(live, 0);
    list.Add(std::make_unique<TCounted>(live));
    std::unique_ptr<TCounted> taken = list.Extract(0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(live, 1);
    list.Add(std::make_unique<TCounted>(live));
    list.Clear();
    // The one survivor is held by taken, which the list gave up earlier; Clear freed only the
    // object added after that.
    EXPECT_EQ(live, 1);
    list.Add(std::make_unique<TCounted>(live));
  }
  EXPECT_EQ(live, 0);

  THtObjectList<TCounted*> borrowed;
  TCounted item(live);
  borrowed.Add(&item);
  borrowed.Delete(0);
  EXPECT_EQ(live, 1);
  EXPECT_THROW(borrowed.Delete(0), EStringListError);
  // On an empty list Last returns null, whereas Delete with a bad index raises.
  EXPECT_EQ(borrowed.Last(), nullptr);
}

TEST(HtObjectList, ExchangeMoveAndSortReorder)
{
  int values[] = {0, 1, 2, 3, 4};
  THtObjectList<int*> list;
  for (int& v : values) list.Add(&v);
  // Every value starts out equal to its index, so the printed order shows directly where each item
  // went.
  const auto order = [&list] {
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(*list[i]);
    return out;
  };
  // The target index counts after removal: 0 is taken out, the rest close up, and it goes back in
  // at position 3.
  list.Move(0, 3);
  EXPECT_EQ(order(), (std::vector<int>{1, 2, 3, 0, 4}));
  list.Move(4, 1);
  EXPECT_EQ(order(), (std::vector<int>{1, 4, 2, 3, 0}));
  list.Exchange(0, 4);
  EXPECT_EQ(order(), (std::vector<int>{0, 4, 2, 3, 1}));
  list.Sort([](const int* a, const int* b) { return *a < *b; });
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_THROW(list.Move(0, 5), EStringListError);
  EXPECT_THROW(list.Exchange(-1, 0), EStringListError);
}

TEST(FastStringList, FindPCharSearchesOrdinally)
{
  TFastStringList<int*> list;
  // The lines are added in ordinal order by hand, because sorting has not been switched on for
  // this list.
  for (const char16_t* line : {u"", u"a", u"ab", u"b"}) list.Add(line);
  int index = -1;
  EXPECT_TRUE(list.FindPChar(u"ab", 2, index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(list.FindPChar(u"", 0, index));
  EXPECT_EQ(index, 0);
  index = 42;
  EXPECT_FALSE(list.FindPChar(u"c", 1, index));
  EXPECT_FALSE(list.FindPChar(u"aa", 2, index));
  // A failed search leaves the index as it was, unlike Find, which reports the insertion position.
  EXPECT_EQ(index, 42);
}

TEST(FastStringList, SortedListInsertsInOrderAndHonoursDuplicates)
{
  int objects[4] = {};
  TFastStringList<int*> list;
  list.SetSorted(true);
  // The object is chosen by the count before the insertion, so it records the order of arrival:
  // "ab" came second and carries objects[1] wherever it is sorted to.
  for (const char16_t* line : {u"b", u"ab", u"a", u"B"}) list.AddObject(line, &objects[list.Count()]);
  ASSERT_EQ(list.Count(), 4);
  // Ordinal comparison puts upper case first, since B is 42h and a is 61h.
  EXPECT_EQ(list.Strings(0), u"B");
  EXPECT_EQ(list.Strings(1), u"a");
  EXPECT_EQ(list.Strings(2), u"ab");
  EXPECT_EQ(list.Strings(3), u"b");
  EXPECT_EQ(list.Objects(2), &objects[1]);
  EXPECT_EQ(list.IndexOf(u"b"), 3);
  EXPECT_EQ(list.IndexOf(u"c"), -1);
  int index = -1;
  EXPECT_FALSE(list.Find(u"aa", index));
  EXPECT_EQ(index, 2);

  EXPECT_EQ(list.Add(u"ab"), 2);  // ignored
  EXPECT_EQ(list.Count(), 4);
  list.Duplicates = dupAccept;
  // With duplicates accepted the new line goes behind its equal at 2, and the list now has five
  // lines; index 5 below is therefore one past the end.
  EXPECT_EQ(list.Add(u"ab"), 3);
  list.Duplicates = dupError;
  EXPECT_THROW(list.Add(u"ab"), EStringListError);
  EXPECT_THROW(list.Objects(5), EStringListError);
}

TEST(FastStringList, UnsortedListKeepsOrderUntilSorted)
{
  TFastStringList<int*> list;
  list.Add(u"z");
  list.Add(u"a");
  EXPECT_EQ(list.IndexOf(u"a"), 1);
  list.SetSorted(true);
  EXPECT_EQ(list.Strings(0), u"a");
  EXPECT_EQ(list.IndexOf(u"z"), 1);
}

TEST(FastStringList, OwningListFreesItsObjects)
{
  int live = 0;
  {
    TFastStringList<std::unique_ptr<TCounted>> list;
    list.AddObject(u"x", std::make_unique<TCounted>(live));
    list.AddObject(u"y", std::make_unique<TCounted>(live));
    list.AddObject(u"z", std::make_unique<TCounted>(live));
    // Replacing the object by null frees the old one but keeps the line, so index 1 is still "y".
    list.SetObject(0, nullptr);
    EXPECT_EQ(live, 2);
    list.Delete(1);
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}
