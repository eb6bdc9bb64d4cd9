/*
 * Exercises an index of header fields that works directly on a list of source lines. Parse has to
 * come first: it ties the list to the caller's lines, and later insertions and removals change
 * those lines as well as the index. The tests therefore check both sides, the lines through source
 * and the index through the lookups, which ignore case. Folding, item editing and misuse are
 * covered with small headers of their own.
 */
#include <gtest/gtest.h>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpHeaderFieldList.h"

namespace qvx {
namespace {

TStringList Lines(std::initializer_list<const char16_t*> lines)
{
  TStringList result;
  for (const char16_t* l : lines) result.emplace_back(l);
  return result;
}

class HeaderFieldListTest : public ::testing::Test {
protected:
  TStringList source = Lines({u"--boundary", u"Received: from a", u"\tby b", u"Content-Type: text/plain;",
                              u" charset=\"utf-8\"", u"Subject: Hello", u" world", u"X-Odd : odd",
                              u"Received: from c", u"", u"body: not a header"});
  TMpHeaderFieldList list;
  void SetUp() override { list.Parse(0, source); }
};

TEST_F(HeaderFieldListTest, IndexesFieldsInOrderAndIgnoresBoundaryLines)
{
  // HeaderEnd is the index of the empty line, so text after it is not taken for a field, even when
  // it contains a colon.
  EXPECT_EQ(list.HeaderEnd(), 9);
  ASSERT_EQ(list.FieldList().size(), 5u);
  EXPECT_EQ(list.FieldList()[0].Name, u"received");
  EXPECT_EQ(list.FieldList()[0].Line, 1);
  // Names are indexed in lower case but not trimmed. The blank before the colon stays part of the
  // name, which is why a lookup of "x-odd" finds nothing.
  EXPECT_EQ(list.FieldList()[3].Name, u"x-odd ");
  EXPECT_EQ(list.FieldList()[4].Line, 8);
  // Of two fields with the same name, the first one is found.
  EXPECT_EQ(list.GetFieldIndex(u"RECEIVED"), 0);
  EXPECT_EQ(list.GetFieldIndex(u"x-odd"), -1);
  EXPECT_EQ(list.GetFieldIndex(u"body"), -1);
  EXPECT_EQ(list.GetFieldName(u"content-type"), u"Content-Type");
  EXPECT_EQ(list.GetFieldStart(u"subject"), 5);
  EXPECT_EQ(list.GetFieldEnd(u"subject"), 6);
  EXPECT_EQ(list.GetFieldEnd(u"received"), 2);
  EXPECT_EQ(list.GetFieldStart(u"missing"), -1);
}

TEST_F(HeaderFieldListTest, UnfoldingRemovesOnlyTheLineBreak)
{
  // The white space that starts a continuation line stays in the value, here a tab and in the next
  // check a blank.
  EXPECT_EQ(list.GetFieldValue(u"received"), u"from a\tby b");
  EXPECT_EQ(list.GetFieldValue(u"Subject"), u"Hello world");
  EXPECT_EQ(list.GetFieldValue(u"missing"), u"");
  TStringList lines;
  list.GetFieldSource(u"content-type", lines);
  EXPECT_EQ(lines, Lines({u"Content-Type: text/plain;", u" charset=\"utf-8\""}));
}

TEST_F(HeaderFieldListTest, ItemsOfAValue)
{
  // An empty item name asks for the part before the first semicolon. The name matches "filename"
  // when "name" is asked for, yet "name is" without '=' is passed over for the later "name=v".
  // Separators inside quotes do not end a value.
  struct Case {
    const char16_t* value;
    const char16_t* item;
    const char16_t* expected;
  } cases[] = {
    {u"text/plain; charset=\"utf-8\"", u"", u"text/plain"},
    {u"text/plain; charset=\"utf-8\"", u"charset", u"utf-8"},
    {u"text/plain; CHARSET = us-ascii; format=flowed", u"charset", u"us-ascii"},
    {u"attachment; filename=\"a.txt\"", u"name", u"a.txt"},
    {u"attachment; filename=\"a;b,c.txt\"; size=3", u"filename", u"a;b,c.txt"},
    {u"multipart/mixed; boundary", u"boundary", u""},
    {u"x; name is; name=v", u"name", u"v"},
  };
  for (const Case& c : cases) EXPECT_EQ(list.GetFieldValueItem(c.value, c.item), c.expected) << StringToUtf8(c.item);
}

TEST_F(HeaderFieldListTest, InsertionAndRemovalKeepOrderAndFolding)
{
  list.AddField(u"X-New", u"value");
  // A new field goes in at the old header end, which pushes the empty line from index 9 to 10.
  EXPECT_EQ(source[9], u"X-New: value");
  EXPECT_EQ(source[10], u"");
  list.AddField(u"X-Empty", u"");
  list.AddFieldIfNotExist(u"subject", u"other");
  // Five fields plus X-New make six: a field with an empty value and one that already exists are
  // not added.
  EXPECT_EQ(list.FieldList().size(), 6u);
  // The first argument is a line index, so the field lands after the boundary line and before the
  // first "Received".
  list.InsertField(1, u"X-First", u"1");
  EXPECT_EQ(list.FieldList()[0].Name, u"x-first");
  list.RemoveField(u"content-type");
  EXPECT_EQ(source, Lines({u"--boundary", u"X-First: 1", u"Received: from a", u"\tby b", u"Subject: Hello",
                           u" world", u"X-Odd : odd", u"Received: from c", u"X-New: value", u"",
                           u"body: not a header"}));
  // Starting at 9, two added fields raise the end to 11, and removing the two-line Content-Type
  // brings it back to 9.
  EXPECT_EQ(list.HeaderEnd(), 9);
}

TEST(HeaderFieldList, FoldsLongFieldsAtWhiteSpaceOnly)
{
  TStringList source;
  TMpHeaderFieldList list;
  list.Parse(0, source);
  const String words = u"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
                       u"omicron pi rho sigma";
  // Lines longer than this are folded. The last part of this test leaves the default in place and
  // gets a single line.
  list.CharsPerLine = 40;
  list.AddField(u"X-Words", words);
  ASSERT_GT(source.size(), 1u);
  for (std::size_t i = 1; i < source.size(); ++i) EXPECT_EQ(source[i][0], u' ');
  // Folding moves words to new lines without adding or dropping characters, so unfolding gives the
  // exact text back.
  EXPECT_EQ(list.GetFieldValue(u"x-words"), words);
  const String solid(100, u'x');
  list.AddField(u"X-Solid", solid);
  EXPECT_EQ(list.GetFieldValue(u"x-solid"), solid);
  // A text without white space can't be cut, so the one fold falls at the blank after the colon,
  // and the continuation line exceeds the limit.
  EXPECT_EQ(source.back(), u" " + solid);

  TMpHeaderFieldList unfolded;
  TStringList other;
  unfolded.Parse(0, other);
  unfolded.AddField(u"X-Words", words);
  EXPECT_EQ(other.size(), 1u);
}

TEST(HeaderFieldList, ArrayFieldsAndEndOfHeader)
{
  TStringList source;
  TMpHeaderFieldList list;
  list.Parse(0, source);
  // The empty entry is skipped and leaves no stray comma. Each entry after the first gets its own
  // line, starting with a tab.
  list.AddArrayField(u"To", Lines({u"a@b.c", u"", u"d@e.f", u"g@h.i"}));
  list.AddEndOfHeader();
  // The second call must not add another empty line, as the header already has its end.
  list.AddEndOfHeader();
  EXPECT_EQ(source, Lines({u"To: a@b.c,", u"\td@e.f,", u"\tg@h.i", u""}));
}

TEST(HeaderFieldList, AddsAndRemovesItems)
{
  TStringList source = Lines({u"Content-Type: text/plain", u"Subject: s", u""});
  TMpHeaderFieldList list;
  list.Parse(0, source);
  // The blanks around the value are trimmed before it is written.
  list.AddFieldItem(u"content-type", u"charset", u" utf-8 ");
  list.AddQuotedFieldItem(u"content-type", u"name", u"a b.txt");
  // An item for a field that doesn't exist and an item with a blank value both leave the lines
  // unchanged.
  list.AddFieldItem(u"missing", u"x", u"1");
  list.AddFieldItem(u"subject", u"x", u"  ");
  EXPECT_EQ(source[0], u"Content-Type: text/plain; charset=utf-8; name=\"a b.txt\"");
  // The last argument puts the item on a continuation line, and the semicolon stays at the end of
  // the line before.
  list.AddFieldItem(u"content-type", u"format", u"flowed", true);
  EXPECT_EQ(source[1], u"\tformat=flowed");
  EXPECT_EQ(source[0].back(), u';');

  // Clearing keeps "charset=" with nothing after it, while RemoveFieldItem below takes out the
  // name and its separator too.
  list.ClearFieldItem(u"content-type", u"charset");
  EXPECT_EQ(list.GetFieldValue(u"content-type"), u"text/plain; charset=; name=\"a b.txt\";\tformat=flowed");
  list.RemoveFieldItem(u"content-type", u"charset");
  // This item stood alone on the continuation line, so the line has to go as well and Subject
  // moves back to index 1.
  list.RemoveFieldItem(u"content-type", u"format");
  EXPECT_EQ(source, Lines({u"Content-Type: text/plain; name=\"a b.txt\"", u"Subject: s", u""}));
  list.RemoveFieldItem(u"content-type", u"name");
  EXPECT_EQ(source[0], u"Content-Type: text/plain");
  EXPECT_EQ(list.GetFieldValue(u"subject"), u"s");
}

TEST(HeaderFieldList, FoldsItemsOnANewContinuationLine)
{
  TStringList source = Lines({u"Content-Disposition: attachment", u""});
  TMpHeaderFieldList list;
  list.Parse(0, source);
  // The item doesn't fit within 30 characters. It moves as a whole to a new line, although that
  // line is still too long, because cutting it at a blank would split the quoted file name.
  list.CharsPerLine = 30;
  list.AddQuotedFieldItem(u"content-disposition", u"filename", u"a long file name for the test.pdf");
  EXPECT_EQ(source[0], u"Content-Disposition: attachment;");
  EXPECT_EQ(source[1].substr(0, 10), u"\tfilename=");
  EXPECT_EQ(list.GetFieldValueItem(list.GetFieldValue(u"content-disposition"), u"filename"),
            u"a long file name for the test.pdf");
}

TEST(HeaderFieldList, MisuseIsAnAssertion)
{
  TMpHeaderFieldList list;
  // No lines are attached before Parse, so even a lookup is an error.
  EXPECT_THROW(list.GetFieldIndex(u"a"), EAssertionFailed);
  TStringList source;
  list.Parse(0, source);
  // A line break inside a line would smuggle in a second field and make the index disagree with
  // the lines.
  EXPECT_THROW(list.AddFields(Lines({u"A: b\r\nC: d"})), EAssertionFailed);
}

}  // namespace
}  // namespace qvx
