/*
 * Checks character maps, which take codes to characters or CIDs through ranges, and the predefined
 * maps that are unpacked from a compact binary form. The first group builds small maps with
 * SortedMap and tries lookups, byte strings, insertion, copying and the ambiguity tests. The
 * second reaches the built-in maps through Predefined, which sets up the font units first, and
 * compares known codes with their results. The last test writes packed data by hand with Packed
 * and Block, to show that damage and parent cycles are refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/fonts/htCMap.h"
#include "html/fonts/htFontUnits.h"
#include "html/fonts/htPredefinedCMaps.h"

namespace html {
namespace {

THtCMap SortedMap(std::initializer_list<THtCMapRec> ranges)
{
  THtCMap map;
  for (const THtCMapRec& r : ranges) map.AddRec(r.CStart, r.CEnd, r.CBase, r.Ligature, r.Name);
  // The ranges may come in any order; sorting follows the last AddRec because lookups work on
  // ordered ranges.
  map.Sort();
  return map;
}

std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> bytes)
{
  return bytes;
}

TEST(CharacterMapTest, DecodesCodesInsideAndOutsideItsRanges)
{
  THtCMap map = SortedMap({{160, 255, 160}, {32, 126, 32}});
  EXPECT_EQ(map.Decode(65), 65u);
  EXPECT_EQ(map.Decode(200), 200u);
  // 127 falls in the gap between 32..126 and 160..255 and gives 0. With IsIdentity set, a code
  // that no range holds comes back unchanged.
  EXPECT_EQ(map.Decode(127), 0u);
  map.IsIdentity = true;
  EXPECT_EQ(map.Decode(127), 127u);
  EXPECT_EQ(map.Decode(0x5000), 0x5000u);
}

TEST(CharacterMapTest, FindsRangesBeyondTheQuickTable)
{
  // The quick table covers 256 codes from the lowest start; later codes are searched.
  const THtCMap map = SortedMap({{0x10, 0x20, 1}, {0x3000, 0x30FF, 0x500}, {0x110, 0x120, 7}, {0x100, 0x10F, 9}});
  // The lowest start is 0x10, so the quick table ends at 0x10F. This code is its last entry, and
  // 0x110 is the first that has to be searched.
  EXPECT_EQ(map.Decode(0x10F), 9u + 0xF);
  EXPECT_EQ(map.Decode(0x110), 7u);
  EXPECT_EQ(map.Decode(0x3001), 0x501u);
  EXPECT_EQ(map.Find(0x121), nullptr);
  EXPECT_EQ(map.Find(0x5), nullptr);
}

TEST(CharacterMapTest, DecodesByteStrings)
{
  const THtCMap identity = SortedMap({{0, 0xFFFF, 0}});
  EXPECT_EQ(identity.DecodeBytes(Bytes({0x00, 0x41, 0x00, 0x42})), u"AB");
  EXPECT_EQ(identity.DecodeBytes(Bytes({0x00, 0x41, 0x42})), u"AB");  // a final odd byte is a code

  THtCMap map = SortedMap({{1, 1, 0x1F600}, {2, 2, 0, u"ffi"}});
  // A code without a range becomes code + CIDShift, here 3 + 0x20 = 0x23, which is '#'. Code 1
  // lies above U+FFFF and so gives a surrogate pair, while code 2 gives its whole ligature text.
  map.CIDShift = 0x20;
  EXPECT_EQ(map.DecodeANSIBytes(Bytes({1, 2, 3})), (String{0xD83D, 0xDE00} + u"ffi#"));
}

TEST(CharacterMapTest, AnswersItsSummaries)
{
  const THtCMap empty;
  EXPECT_EQ(empty.BaseMin(), 0xFFFFu);
  const THtCMap map = SortedMap({{0, 9, 0x100}, {20, 29, 0x10000}});
  EXPECT_EQ(map.CIDCount(), 20u);
  EXPECT_EQ(map.BaseMin(), 0x100u);
  EXPECT_TRUE(map.HasSupplementaryPlane());

  const THtCMap named = SortedMap({{1, 1, 0x41, u"", u"A"}, {2, 2, 0, u"fi", u"fi"}});
  int index = -1;
  EXPECT_TRUE(named.FindName(u"fi", index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(named.FindLigature(u"fi", index));
  EXPECT_FALSE(named.FindLigature(u"ff", index));
}

TEST(CharacterMapTest, InsertKeepsTheRangesSorted)
{
  THtCMap map = SortedMap({{10, 19, 0}, {40, 49, 0}});
  map.InsertRec(20, 29, 5);
  map.Sort();
  ASSERT_EQ(map.Count(), 3);
  EXPECT_EQ(map.List()[1].CStart, 20u);
  EXPECT_EQ(map.Decode(21), 6u);
}

TEST(CharacterMapTest, AssignCopiesRangesUpToTheLastCharacter)
{
  THtCMap source = SortedMap({{0x20, 0x7E, 0x20}, {0x10000, 0x10010, 5}});
  source.IsIdentity = true;
  THtCMap copy;
  // A last character of 0 doesn't mean code zero: the range from 0x20 is copied and the one from
  // 0x10000 is not. The second Assign replaces what the first one copied, so the count becomes 2
  // and not 3.
  copy.Assign(source, 0);
  EXPECT_EQ(copy.Count(), 1);
  EXPECT_TRUE(copy.IsIdentity);
  copy.Assign(source, 0x10000);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Decode(0x10001), 6u);
}

struct TAmbiguityCase {
  const char* Title;
  std::vector<THtCMapRec> Ranges;
  bool Unambiguous;
  bool UnambiguousNames;
};

// A map is ambiguous when two codes give the same character, with space exempt. Ligature records
// and codes beyond the last character don't count. The names are judged separately: two codes on
// A, both named "A", fail the first test but pass the second. The huge range must be answered
// without walking its 2^32 codes.
TEST(CharacterMapTest, TellsAmbiguousMaps)
{
  const TAmbiguityCase cases[] = {
      {"two codes on space", {{1, 1, 32}, {2, 2, 32}}, true, true},
      {"two codes on A", {{1, 1, 0x41, u"", u"A"}, {2, 2, 0x41, u"", u"A"}}, false, true},
      {"two names on A", {{1, 1, 0x41, u"", u"A"}, {2, 2, 0x41, u"", u"Alpha"}}, false, false},
      {"ligatures do not count", {{1, 1, 0x41}, {2, 2, 0x41, u"AA"}}, true, true},
      {"beyond the last character", {{1, 1, 0x41}, {0x10000, 0x10000, 0x41}}, true, true},
      {"huge range stays bounded", {{0, 0xFFFFFFFF, 0xF0000}}, true, true},
  };
  for (const TAmbiguityCase& c : cases) {
    THtCMap map;
    for (const THtCMapRec& r : c.Ranges) map.AddRec(r.CStart, r.CEnd, r.CBase, r.Ligature, r.Name);
    map.Sort();
    EXPECT_EQ(map.Unambiguous(0), c.Unambiguous) << c.Title;
    EXPECT_EQ(map.UnambiguousNames(), c.UnambiguousNames) << c.Title;
  }
}

TPredefinedCMaps& Predefined()
{
  // A function-local static runs its initializer once, on the first call, so InitFontUnits comes
  // before the first use of Global in whichever test runs first.
  static const bool registered = [] {
    InitFontUnits();
    return true;
  }();
  (void)registered;
  return TPredefinedCMaps::Global();
}

TEST(PredefinedCMapTest, IdentityHDecodesTwoByteCodes)
{
  // Called for its side effect: the free functions below don't go through this helper, so the
  // setup has to happen here.
  Predefined();
  const auto map = GetPredefinedCMap(u"identity-h");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->CodeSpaceBytes, 2);
  EXPECT_EQ(map->DecodeBytes(Bytes({0x00, 0x41, 0x00, 0x42})), u"AB");
  EXPECT_EQ(GetPredefinedCMap(u"IDENTITY-H"), map);  // cached under any case
  EXPECT_EQ(GetPredefinedCMap(u"No-Such-Map"), nullptr);
}

TEST(PredefinedCMapTest, EveryMapLoads)
{
  const std::vector<String> names = Predefined().Names();
  ASSERT_GT(names.size(), 160u);
  for (const String& name : names) {
    try {
      // Load throws with the reason where Get gives null, so a failure can say what is wrong.
      // Catching inside the loop lets the remaining maps be tried too.
      EXPECT_GT(Predefined().Load(name).Count(), 0) << qvx::StringToUtf8(name);
    } catch (const EHtCMapError& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

TEST(PredefinedCMapTest, UnicodeMapsGiveTheirText)
{
  // CID 0x3D of Adobe-Japan1 is the yen sign; 90ms-RKSJ-H takes 0x20..0x7D to CIDs from 231.
  const auto ucs2 = Predefined().Get(u"Adobe-Japan1-UCS2");
  ASSERT_NE(ucs2, nullptr);
  EXPECT_EQ(ucs2->Decode(0x3D), 0xA5u);
  const auto rksj = Predefined().Get(u"90ms-RKSJ-H");
  ASSERT_NE(rksj, nullptr);
  EXPECT_EQ(rksj->Decode(0x41), 231u + 0x21);
}

TEST(PredefinedCMapTest, MixedWidthCodesSplitByTheCodeSpaceRanges)
{
  // 90ms-RKSJ-H: one byte for 00-80 and A0-DF, two for 8140-9FFC and E040-FCFC.
  const auto rksj = Predefined().Get(u"90ms-RKSJ-H");
  ASSERT_NE(rksj, nullptr);
  ASSERT_EQ(rksj->CodeSpaces.size(), 4u);
  struct TCase {
    std::vector<std::uint8_t> Bytes;
    std::size_t Length;
  };
  const TCase cases[] = {{{0x41, 0x81}, 1}, {{0x81, 0x40, 0x41}, 2}, {{0xB1, 0x41}, 1}, {{0xE0, 0x40}, 2},
                         {{0x81, 0x20}, 2} /* no range holds it: the first byte's range */,
                         {{0x81}, 1} /* cut short */, {{0xFF, 0x41}, 1} /* no range at all: the shortest */, {{}, 0}};
  // When no range matches, the first byte decides the length, and the result doesn't exceed the
  // bytes at hand. Empty input gives 0, so a loop that advances by this length has to test for the
  // end first.
  for (const TCase& c : cases) EXPECT_EQ(rksj->CodeLength(c.Bytes), c.Length) << int(c.Bytes.empty() ? 0 : c.Bytes[0]);
  // A vertical map builds on its parent's ranges.
  EXPECT_EQ(Predefined().Get(u"90ms-RKSJ-V")->CodeSpaces.size(), 4u);
  // A GB map keeps its CIDs when asked: GB-EUC-H takes 0xB0A1 to CID 940.
  EXPECT_EQ(GetPredefinedCIDMap(u"GB-EUC-H")->Decode(0xB0A1), 940u);
  // Same map name, two answers: the CID map stops at CID 940, while this one goes on to the
  // Unicode character of that CID.
  EXPECT_EQ(GetPredefinedCMap(u"GB-EUC-H")->Decode(0xB0A1), 0x554Au);
}

TEST(PredefinedCMapTest, GBMapsAnswerAdobeGB1Unicode)
{
  // GB-EUC-H takes 0xB0A1.. to CIDs from 940; poppler-data's Adobe-GB1 gives CID 940
  // U+554A and 941 U+963F. A CID left as such would read 940.
  const auto map = Predefined().Get(u"gb-euc-h");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->CodeSpaceBytes, 2);
  EXPECT_EQ(map->Decode(0xB0A1), 0x554Au);
  EXPECT_EQ(map->DecodeBytes(Bytes({0xB0, 0xA1, 0xB0, 0xA2})), u"\u554A\u963F");
  // Neighbouring CIDs need not have neighbouring Unicode values, so after translation each record
  // holds a single code.
  for (const THtCMapRec& r : map->List()) ASSERT_EQ(r.CStart, r.CEnd);
  EXPECT_EQ(Predefined().Get(u"GB-EUC-H"), map);
}

TEST(PredefinedCMapTest, VerticalMapsMergeWithTheirParent)
{
  const auto horizontal = Predefined().Get(u"UniJIS-UCS2-H");
  const auto vertical = Predefined().Get(u"UniJIS-UCS2-V");
  ASSERT_NE(horizontal, nullptr);
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(vertical->Decode(0x41), horizontal->Decode(0x41));      // from the parent
  EXPECT_NE(vertical->Decode(0x3001), horizontal->Decode(0x3001));  // the vertical comma is its own
  // Shows that the parent's ranges were taken over in bulk, not just the one looked up above.
  EXPECT_GT(vertical->Count(), horizontal->Count() / 2);
}

// Packed maps written by hand: see cmake/predefined_cmaps.py for the layout.
std::string Packed(const std::vector<std::pair<std::string, std::string>>& maps)
{
  std::string index(1, static_cast<char>(maps.size()));
  std::string blocks;
  for (const auto& [name, block] : maps) {
    // Each number is written as one byte, which is enough for these few short maps. The offset is
    // the length of blocks so far, so it must be taken before this block is appended.
    index += static_cast<char>(name.size()) + name + static_cast<char>(blocks.size()) + static_cast<char>(block.size());
    blocks += block;
  }
  return "QCM2" + index + blocks;
}

// Code width 1, no code-space ranges, the parent, one range 0x21..0x22 -> 7.
std::string Block(const std::string& parent)
{
  return std::string{1, 0, static_cast<char>(parent.size())} + parent + std::string{1, 0, 0x21 * 2, 1, 7};
}

TEST(PredefinedCMapTest, RefusesDamagedAndCyclicMaps)
{
  struct TCase {
    const char* Title;
    std::string Block;
  };
  const TCase cases[] = {
      {"truncated record", Block("").substr(0, 7)},
      {"record count beyond the data", std::string{1, 0, 0, 100, 0, 0, 1, 1}},
      {"unknown record kind", std::string{1, 0, 0, 1, 9, 0, 0, 0}},
      {"text too long", std::string{1, 0, 0, 1, 1, 0, 100, 65, 65, 65}},
      {"number past its width", std::string{1, 0, 0, 1, 0, char(0xFE), char(0xFF), char(0xFF), char(0xFF), 0x7F, 0, 0}},
      {"code past 32 bits",
       std::string{1, 0, 0, 2, 0, char(0xFE), char(0xFF), char(0xFF), char(0xFF), 0x1F, 0, 0, 0, 2, 0, 0}},
      {"too many code-space ranges", std::string{1, 65, 0, 0}},
      {"code-space width of 5 bytes", std::string{1, 1, 5, 0, 1, 0, 0}},
  };
  for (const TCase& c : cases) {
    const std::string data = Packed({{"X", c.Block}});
    TPredefinedCMaps maps(data);
    // The constructor accepts the data, because damage inside a block shows up when that map is
    // loaded. Load then throws, and Get answers null for the same map.
    EXPECT_THROW(maps.Load(u"X"), EHtCMapError) << c.Title;
    EXPECT_EQ(maps.Get(u"X"), nullptr) << c.Title;
  }

  // A and B name each other as parent, which must end in an error instead of endless recursion. D
  // builds on C and still loads afterwards from the same data; its code 0x22 gives 7 + 1 = 8.
  const std::string chain = Packed({{"A", Block("B")}, {"B", Block("A")}, {"C", Block("")}, {"D", Block("C")}});
  TPredefinedCMaps cycle(chain);
  EXPECT_THROW(cycle.Load(u"A"), EHtCMapError);
  EXPECT_EQ(cycle.Load(u"D").Decode(0x22), 8u);
  // Here the index itself is cut. It needs 9 bytes: the 4 of the tag, the map count, the name
  // length, the name, the offset and the size. With 8 the size is gone, and the constructor
  // throws.
  EXPECT_THROW(TPredefinedCMaps(Packed({{"A", Block("")}}).substr(0, 8)), EHtCMapError);
}

}  // namespace
}  // namespace html
