/*
 * Checks TIEDictionary, which finds its keys whatever their case and holds text, numbers, flags,
 * lists or further dictionaries. Get answers a pointer to the stored value, or null for a missing
 * key, and a value's typed accessors answer null when it is of another kind.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/ieDictionary.h"

namespace imaging {
namespace {

TEST(Dictionary, NamesAreFoundWhateverTheirCase)
{
  TIEDictionary d;
  d.Insert(u"Title", u"first");
  d.Insert(u"tiTLE", u"second");  // replaces, keeps the first spelling
  d.Insert(u"Count", 3.0);
  d.Insert(u"Flag", true);
  ASSERT_EQ(d.Count(), 3u);
  ASSERT_NE(d.Get(u"TITLE"), nullptr);
  EXPECT_EQ(*d.Get(u"title")->Text(), u"second");
  EXPECT_EQ(*d.Get(u"count")->Number(), 3.0);
  EXPECT_EQ(d.Get(u"count")->Text(), nullptr);
  EXPECT_TRUE(*d.Get(u"FLAG")->Bool());
  EXPECT_EQ(d.Get(u"missing"), nullptr);
  auto keys = d.Keys();
  // Sorted so that the check does not depend on the order in which Keys lists them.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<qvx::String>{u"Count", u"Flag", u"Title"}));
  EXPECT_TRUE(d.Remove(u"COUNT"));
  EXPECT_FALSE(d.Remove(u"count"));
  d.Clear();
  EXPECT_TRUE(d.Empty());
}

TEST(Dictionary, CopiesAreDeep)
{
  TIEDictionary inner;
  inner.Insert(u"a", u"1");
  TIEDictionary outer;
  outer.Insert(u"inner", std::move(inner));
  outer.Insert(u"list", TIEDictValue::TList{TIEDictValue(u"x"), TIEDictValue(TIEDictionary())});

  // The copy is then changed inside its nested dictionary and its list. If either were shared,
  // outer would show "changed" or a third list item.
  TIEDictionary copy = outer;
  copy.Get(u"inner")->Dictionary()->Insert(u"a", u"changed");
  copy.Get(u"list")->List()->push_back(TIEDictValue(1.0));
  EXPECT_EQ(*outer.Get(u"inner")->Dictionary()->Get(u"a")->Text(), u"1");
  EXPECT_EQ(outer.Get(u"list")->List()->size(), 2u);
  EXPECT_EQ(copy.Get(u"list")->List()->size(), 3u);
  EXPECT_EQ((*outer.Get(u"list")->List())[1].Kind(), TIEDictValue::dvDictionary);

  // A nested store replaced by text is freed (the leak check sees it).
  outer.Insert(u"INNER", u"plain");
  EXPECT_EQ(outer.Get(u"inner")->Dictionary(), nullptr);
}

}  // namespace
}  // namespace imaging
