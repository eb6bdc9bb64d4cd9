/*
 * Checks how address texts are split into name and email and how the two are joined again. Single
 * addresses go through TMpEmailAddressItem and the free split and build functions, and whole lists
 * through TMpEmailAddressList. Expected texts are the normalized form, so they often differ from
 * the input in quoting.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpEmailAddress.h"

namespace qvx {
namespace {

TEST(EmailAddress, SplitsFullAddressesAndRebuildsThem)
{
  // Quotes appear in the full form where the name needs them: "John Smith" has a blank and is
  // quoted, "Jane" is not. A name without an address stays bare, except "<x>", which would read
  // back as an address if left unquoted. Quotes around the input name and backslashes before
  // parentheses are not part of Name().
  struct Case {
    const char16_t* text;
    const char16_t* name;
    const char16_t* email;
    const char16_t* full;
  } cases[] = {
    {u"John Smith <a@b.c>", u"John Smith", u"a@b.c", u"\"John Smith\" <a@b.c>"},
    {u"a@b.c (John Smith)", u"John Smith", u"a@b.c", u"\"John Smith\" <a@b.c>"},
    {u"\"Smith, John\" <a@b.c>", u"Smith, John", u"a@b.c", u"\"Smith, John\" <a@b.c>"},
    {u"<a@b.c>", u"", u"a@b.c", u"a@b.c"},
    {u"John", u"John", u"", u"John"},
    {u"MAILER DAEMON <>", u"MAILER DAEMON", u"", u"MAILER DAEMON"},
    {u"\"<x>\"", u"<x>", u"", u"\"<x>\""},
    {u"\"<x>\" <a@b.c>", u"<x>", u"a@b.c", u"\"<x>\" <a@b.c>"},
    {u"\"a,b\" <a@b.c>", u"a,b", u"a@b.c", u"\"a,b\" <a@b.c>"},
    {u"Jane <a@b.c>", u"Jane", u"a@b.c", u"Jane <a@b.c>"},
    {u"\"a\\(b\\)\" <a@b.c>", u"a(b)", u"a@b.c", u"\"a\\(b\\)\" <a@b.c>"},
    {u"'Jo' <a@b.c>", u"Jo", u"a@b.c", u"Jo <a@b.c>"},
    {u"x@y.z <a@b.c>", u"x@y.z", u"a@b.c", u"x@y.z <a@b.c>"},
    {u"Jürgen <jü@b.c>", u"Jürgen", u"jü@b.c", u"Jürgen <jü@b.c>"},
  };
  for (const Case& c : cases) {
    const TMpEmailAddressItem item(c.text);
    EXPECT_EQ(item.Name(), c.name) << StringToUtf8(c.text);
    EXPECT_EQ(item.Email(), c.email) << StringToUtf8(c.text);
    EXPECT_EQ(item.FullAddress(), c.full) << StringToUtf8(c.text);
  }
}

TEST(EmailAddress, NameEqualToAddressIsNotRepeated)
{
  EXPECT_EQ(BuildFullAddress(u"a@b.c", u"a@b.c"), u"a@b.c");
  const TSplitAddress plain = SplitFullAddress(u"a@b.c");
  EXPECT_EQ(plain.Name, u"a@b.c");
  // Name is filled with the address here, so HasName is what tells a real name from this
  // substitute.
  EXPECT_FALSE(plain.HasName);
  const TSplitAddress named = SplitFullAddress(u"Ann <a@b.c>");
  EXPECT_EQ(named.Name, u"Ann");
  EXPECT_TRUE(named.HasName);
}

TEST(EmailAddressList, ParsesListTexts)
{
  // Commas, semicolons and line breaks separate entries, but not inside quotes. The apostrophe in
  // O'Brien must not open a quoted part, or the next comma would be lost. A group label becomes
  // the name of the first address after it, and separators alone give an empty list.
  struct Case {
    const char16_t* text;
    std::vector<String> full;
  } cases[] = {
    {u"a@b.c; c@d.e,e@f.g", {u"a@b.c", u"c@d.e", u"e@f.g"}},
    {u"\"Smith, John\" <a@b.c>, x@y.z", {u"\"Smith, John\" <a@b.c>", u"x@y.z"}},
    {u"Friends: a@b.c, d@e.f;", {u"Friends: <a@b.c>", u"d@e.f"}},
    {u"a@b.c\r\nd@e.f", {u"a@b.c", u"d@e.f"}},
    {u"O'Brien <a@b.c>, d@e.f", {u"O'Brien <a@b.c>", u"d@e.f"}},
    {u" ,; ", {}},
  };
  for (const Case& c : cases) {
    TMpEmailAddressList list;
    list.SetAddressText(c.text);
    TStringList full;
    list.GetEmailList(full);
    EXPECT_EQ(full, c.full) << StringToUtf8(c.text);
  }
}

TEST(EmailAddressList, TextFormsAndLookups)
{
  TMpEmailAddressList list;
  list.Add(u"ann@b.c", u"Ann Lee");
  list.Add(u"bob@b.c", u"");
  list.Add(u"", u"Name");
  EXPECT_EQ(list.AddressText(), u"\"Ann Lee\" <ann@b.c>, bob@b.c, Name");
  EXPECT_EQ(list.DisplayText(), u"Ann Lee, bob@b.c, Name");
  // The lookups ignore case and return a pointer to the list's own item, so the addresses of the
  // items are compared.
  EXPECT_EQ(list.ItemByEmail(u"BOB@B.C"), &list.GetItem(1));
  EXPECT_EQ(list.ItemByName(u"ann lee"), &list.GetItem(0));
  EXPECT_EQ(list.ItemByName(u"nobody"), nullptr);
  TStringList lines{u"kept"};
  list.GetEmailList(lines, false);
  // GetEmailList appends: the line "kept" plus three items makes four.
  EXPECT_EQ(lines.size(), 4u);
}

}  // namespace
}  // namespace qvx
