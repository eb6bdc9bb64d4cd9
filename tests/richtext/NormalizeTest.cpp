#include <gtest/gtest.h>

#include "Common/xStreams.h"
#include "TestDocument.h"
#include "richtext/CRVData.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVRTFReaderProps.h"
#include "support/Linearity.h"

using namespace richtext;

namespace {

using TDoc = richtext::testing::TTestDocument;

// Appends an item exactly as given (flags, styles), as a reader would leave it.
TCustomRVItemInfo* Put(TCustomRVData& D, TCustomRVItemInfo* Item, const String& Text, TRVItemOptions Options,
                       int ParaNo = 0, const TRVTag& Tag = {})
{
  Item->ItemText = Text;
  Item->ItemOptions = Options;
  Item->ParaNo = ParaNo;
  Item->Tag = Tag;
  D.AddItemAsIs(Text, Item);
  return Item;
}

TCustomRVItemInfo* Text(TCustomRVData& D, const String& S, TRVItemOptions Options, int ParaNo = 0,
                        const TRVTag& Tag = {})
{
  return Put(D, new TRVTextItemInfo(&D), S, Options, ParaNo, Tag);
}

TCustomRVItemInfo* Marker(TCustomRVData& D) { return Put(D, new TRVMarkerItemInfo(&D), String(), 0); }

std::vector<String> Texts(const TCustomRVData& D)
{
  std::vector<String> r;
  for (int i = 0; i < D.ItemCount(); ++i) r.push_back(D.GetItem(i)->StyleNo == rvsListMarker ? u"*" : D.GetItem(i)->ItemText);
  return r;
}

constexpr TRVItemOptions Same = rvioSameAsPrev;

}  // namespace

TEST(NormalizeDocument, RepairsFlagsParagraphsAndMarkers)
{
  TDoc d;
  Text(d.Data, u"a", Same, 1);
  Text(d.Data, u"b", Same, 3);
  Marker(d.Data);
  Marker(d.Data);
  Text(d.Data, u"c", 0, 2);
  Marker(d.Data);
  d.Data.NormalizeDocument(0, false);
  ASSERT_EQ(Texts(d.Data), (std::vector<String>{u"ab", u"*", u"", u"*", u"c", u"*", u""}));
  EXPECT_FALSE(d.Data.GetItem(0)->SameAsPrev());  // the first item starts a paragraph
  EXPECT_EQ(d.Data.GetItem(0)->ParaNo, 1);
  EXPECT_TRUE(d.Data.GetItem(2)->SameAsPrev());
  EXPECT_EQ(d.Data.GetItem(2)->ParaNo, 0);
  EXPECT_TRUE(d.Data.GetItem(4)->SameAsPrev());  // continues the marker's line
  EXPECT_TRUE(d.Data.GetItem(6)->SameAsPrev());
}

TEST(NormalizeDocument, EmptyItemsGoAndTheirPlaceIsKept)
{
  TDoc d;
  Text(d.Data, u"x", 0);
  Text(d.Data, u"", rvioPageBreakBefore);
  d.Data.SetCheckpointInfo(1, String(), u"mark", false);
  auto* picture = Put(d.Data, new TRVGraphicItemInfo(&d.Data), String(), Same);
  Text(d.Data, u"", Same);  // empty inside a line
  Marker(d.Data);
  Text(d.Data, u"", Same);  // after a marker: kept
  Text(d.Data, u"y", 0, 0, u"t1");
  Text(d.Data, u"z", Same, 0, u"t2");  // another tag: not joined
  d.Data.NormalizeDocument(0, false);
  ASSERT_EQ(Texts(d.Data), (std::vector<String>{u"x", u"", u"*", u"", u"y", u"z"}));
  EXPECT_EQ(d.Data.GetItem(1), picture);
  EXPECT_FALSE(picture->SameAsPrev());
  EXPECT_TRUE(picture->PageBreakBefore());
  ASSERT_NE(picture->Checkpoint, nullptr);
  EXPECT_EQ(picture->Checkpoint->Name, u"mark");
  EXPECT_EQ(picture->Checkpoint->ItemNo, 1);
}

TEST(JoinItems, RunsOfJoinableItemsBecomeOne)
{
  TDoc d;
  Text(d.Data, u"a", 0);
  Text(d.Data, u"b", Same);
  Text(d.Data, u"", Same);
  Text(d.Data, u"c", Same);
  Text(d.Data, u"d", Same, 0, u"link");  // another tag
  Text(d.Data, u"e", 0);                  // a new paragraph
  Text(d.Data, u"f", Same);
  d.Data.SetCheckpointInfo(6, String(), u"bm", false);  // a bookmark keeps its item
  Text(d.Data, u"", 0);                   // an empty start before a continuation
  Text(d.Data, u"g", Same);
  d.Data.MassSimpleConcateAll();
  EXPECT_EQ(Texts(d.Data), (std::vector<String>{u"abc", u"d", u"e", u"f", u"g"}));
  EXPECT_FALSE(d.Data.GetItem(4)->SameAsPrev());  // took the removed item's start
  EXPECT_EQ(d.Data.GetItem(3)->Checkpoint->ItemNo, 3);

  // The pair form.
  TDoc p;
  Text(p.Data, u"a", 0);
  Text(p.Data, u"b", Same);
  EXPECT_TRUE(p.Data.CanJoinItems(p.Data.GetItem(0), p.Data.GetItem(1), u"a", u"b", false, false, false));
  EXPECT_FALSE(p.Data.CanJoinItems(p.Data.GetItem(0), nullptr, u"a", u"", false, false, false));
  p.Data.JoinItems(0, p.Data.GetItem(0), p.Data.GetItem(1));
  EXPECT_EQ(Texts(p.Data), (std::vector<String>{u"ab"}));
}

TEST(JoinItems, JoiningLongRunsIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      TDoc d;
      for (int i = 0; i < n; ++i) Text(d.Data, u"run", i == 0 ? 0 : Same);
      d.Data.MassSimpleConcateAll();
      if (d.Data.ItemCount() != 1) ADD_FAILURE() << "not joined";
    },
    5000));
}

// The reader starts what it appends on a paragraph of its own, so the old
// last item stays; runs the reader could not join are joined after it.
TEST(LoadRTF, AppendsAfterTheOldItemsAndJoinsTheRead)
{
  TDoc d;
  qvx::TMemoryStream none{std::string("{\\rtf1 x}")};
  EXPECT_FALSE(d.Data.LoadRTFFromStream(none));  // no reading settings
  EXPECT_EQ(d.Data.ItemCount(), 0);

  TRVRTFReaderProperties reader(&d.Data);
  d.Owner.RTFProperties = &reader;
  Text(d.Data, u"old", 0);
  qvx::TMemoryStream input{std::string("{\\rtf1\\ansi\\plain new{\\*\\bkmkstart b}{\\*\\bkmkend b}\\plain  run\\par second}")};
  EXPECT_TRUE(d.Data.LoadRTFFromStream(input));
  EXPECT_EQ(Texts(d.Data), (std::vector<String>{u"old", u"new", u" run", u"second"}));
  qvx::TMemoryStream damaged{std::string("{\\rtf1 more")};
  EXPECT_FALSE(d.Data.LoadRTFFromStream(damaged));
}
