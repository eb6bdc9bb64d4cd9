#include <gtest/gtest.h>

#include "Converter/Core/List/RowTable.h"

using namespace qvx;

namespace {

struct Table {
  TRowTable data;
  TRowField& path = data.AddField(u"Path", ftWideString, 0, false);
  TRowField& kind = data.AddField(u"Kind", ftWideString, 3, true);
  TRowField& count = data.AddField(u"Count", ftInteger, 0, true);

  int Add(StringView p, StringView k)
  {
    data.Append();
    path.SetAsString(p);
    kind.SetAsString(k);
    data.Post();
    return data.RecNo();
  }
};

}  // namespace

TEST(RowTable, AppendsRowsNumberedFromOneWithTheirOwnRecId)
{
  Table t;
  EXPECT_EQ(t.data.RecNo(), 0);
  EXPECT_TRUE(t.path.IsNull());
  EXPECT_EQ(t.Add(u"/a", u"eml"), 1);
  EXPECT_EQ(t.Add(u"/b", u"msg"), 2);
  t.data.SetRecNo(1);
  EXPECT_EQ(t.path.AsString(), u"/a");
  EXPECT_EQ(t.data.FieldByName(u"recid").AsInteger(), 1);
  EXPECT_TRUE(t.count.IsNull());
  EXPECT_EQ(t.count.AsInteger(), 0);
  t.data.EmptyTable();
  EXPECT_EQ(t.data.RecordCount(), 0);
  EXPECT_EQ(t.Add(u"/c", u""), 1);
  EXPECT_EQ(t.data.FieldByName(u"RecId").AsInteger(), 3);
}

TEST(RowTable, CutsStringsToTheFieldSizeAndKeepsUnlimitedOnesWhole)
{
  Table t;
  const String longPath = u"/" + String(3000, u'p');
  t.Add(longPath, u"longext");
  EXPECT_EQ(t.path.AsString(), longPath);
  EXPECT_EQ(t.kind.AsString(), u"lon");
}

TEST(RowTable, EditsThroughABufferThatCancelDrops)
{
  Table t;
  t.Add(u"/a", u"eml");
  t.data.Edit();
  t.count.SetAsInteger(5);
  EXPECT_EQ(t.count.AsInteger(), 5);
  t.data.Cancel();
  EXPECT_TRUE(t.count.IsNull());
  t.data.Edit();
  t.count.SetAsInteger(7);
  t.data.Post();
  EXPECT_EQ(t.count.AsInteger(), 7);
}

TEST(RowTable, RefusesMisuse)
{
  Table t;
  EXPECT_THROW(t.count.SetAsInteger(1), EDatabaseError);  // not editing
  EXPECT_THROW(t.data.Edit(), EDatabaseError);            // no row
  EXPECT_THROW(t.data.SetRecNo(1), EDatabaseError);
  EXPECT_THROW(t.data.AddField(u"PATH", ftInteger, 0, true), EDatabaseError);
  EXPECT_THROW(t.data.FieldByName(u"Nope"), EDatabaseError);
  t.data.Append();
  EXPECT_THROW(t.count.SetAsString(u"5"), EDatabaseError);
  EXPECT_THROW(t.data.SetRecNo(1), EDatabaseError);  // moving while editing
  t.data.Cancel();
  EXPECT_EQ(t.data.RecordCount(), 0);
}

TEST(RowTable, IndexFindsRowsByValueAndFollowsEdits)
{
  Table t;
  t.Add(u"/a", u"");
  t.data.SetIndexField(t.path);  // built over the rows already there
  t.Add(u"/b", u"");
  t.Add(u"/b", u"");  // a duplicate keeps the first row
  EXPECT_EQ(t.data.IndexOf(u"/a"), 1);
  EXPECT_EQ(t.data.IndexOf(u"/b"), 2);
  EXPECT_EQ(t.data.IndexOf(u"/A"), 0);
  t.data.SetRecNo(1);
  t.data.Edit();
  t.path.SetAsString(u"/z");
  t.data.Post();
  EXPECT_EQ(t.data.IndexOf(u"/a"), 0);
  EXPECT_EQ(t.data.IndexOf(u"/z"), 1);
  t.data.SetStoredValue(1, t.path, String(u"/y"));
  EXPECT_EQ(t.data.IndexOf(u"/y"), 1);
  EXPECT_EQ(t.data.IndexOf(u"/z"), 0);
  t.data.EmptyTable();
  EXPECT_EQ(t.data.IndexOf(u"/y"), 0);
  EXPECT_THROW(t.data.SetIndexField(t.count), EDatabaseError);
}

TEST(RowTable, FieldIndexIsTheColumnOrder)
{
  Table t;
  t.count.SetIndex(0);
  ASSERT_EQ(t.data.Fields().size(), 4u);
  EXPECT_EQ(t.data.Fields()[0], &t.count);
  EXPECT_EQ(t.data.Fields()[1]->FieldName(), u"RecId");
  EXPECT_EQ(t.kind.Index(), 3);
}
