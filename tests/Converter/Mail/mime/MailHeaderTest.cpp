/*
 * Tests the mail-specific layer over the header fields: decoding and writing of encoded words,
 * address lists and item values, and charset detection for undeclared bytes. A test usually parses
 * a few source lines, reads them back through the decoding getters and compares Unicode text.
 * Lines with raw bytes go through Raw, which mimics a message read byte by byte. Writing is
 * checked mostly by round trip, since what matters is that the same list reads its own output
 * correctly; exact encoded texts are compared just where the form is fixed.
 */
#include <gtest/gtest.h>

#include "Common/xCodePage.h"
#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpMailHeader.h"

namespace qvx {
namespace {

// Header lines as read from a message: one byte per code unit.
String Raw(std::string_view bytes)
{
  String out;
  // The cast stops sign extension: byte C3 becomes U+00C3, where a signed char would give U+FFC3
  // and the decoder couldn't recover the byte.
  for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
  return out;
}

TEST(MailHeader, RepairsAndSplitsAddressLists)
{
  // The first line lacks the comma before its continuation. Without the repair, Ann and bob would
  // run together into one entry.
  TStringList source{u"To: Ann <ann@b.c>", u" bob@b.c,", u"\t\"Lee, Sam\" <sam@b.c>,",
                     u" =?utf-8?Q?J=C3=BCrgen?= <j@b.c>", u"Cc: a@b.c", u""};
  TMpMailHeaderFieldList list(u"", 76, cmNone);
  list.Parse(0, source);
  // The missing comma is already in the raw value after Parse; encoded words are still untouched
  // at this stage.
  EXPECT_EQ(list.GetFieldValue(u"to"), u"Ann <ann@b.c>, bob@b.c,\t\"Lee, Sam\" <sam@b.c>, =?utf-8?Q?J=C3=BCrgen?= <j@b.c>");
  TMpEmailAddressList addresses;
  list.GetDecodedEmailList(u"to", addresses);
  TStringList full;
  addresses.GetEmailList(full);
  EXPECT_EQ(full, (TStringList{u"Ann <ann@b.c>", u"bob@b.c", u"\"Lee, Sam\" <sam@b.c>", u"Jürgen <j@b.c>"}));
  // The list still holds four addresses from the call above, so this also shows that a missing
  // field empties it.
  list.GetDecodedEmailList(u"bcc", addresses);
  EXPECT_EQ(addresses.Count(), 0);
  EXPECT_EQ(list.GetDecodedEmail(u"cc"), u"a@b.c");
}

TEST(MailHeader, RawUtf8AddressesWinOverTheDeclaredAndTheFallbackCharset)
{
  // The body declares Latin-1 (and the fallback is Windows-1252), but the
  // mail program wrote the addresses in UTF-8.
  TStringList source{Raw("From: J\xc3\xbcrgen Gro\xc3\x9f <j\xc3\xbcrgen@b\xc3\xbc" "cher.de>"),
                     Raw("To: Ren\xc3\xa9" "e <ren\xc3\xa9" "e@b.c>, \xc3\xa9l\xc3\xa8ve@b.c"),
                     Raw("Subject: Gr\xc3\xbc\xc3\x9f" "e"), u""};
  // Whatever charset is given, valid UTF-8 sequences decide. Read as Latin-1, the two bytes C3 BC
  // would show up as two characters instead of "ü".
  for (const char16_t* charset : {u"iso-8859-1", u"windows-1252", u""}) {
    TMpMailHeaderFieldList list(charset, 76, cmNone);
    list.Parse(0, source);
    EXPECT_EQ(list.GetDecodedEmail(u"from"), u"\"Jürgen Groß\" <jürgen@bücher.de>") << StringToUtf8(charset);
    TMpEmailAddressList to;
    list.GetDecodedEmailList(u"to", to);
    TStringList full;
    to.GetEmailList(full);
    EXPECT_EQ(full, (TStringList{u"Renée <renée@b.c>", u"élève@b.c"})) << StringToUtf8(charset);
    EXPECT_EQ(list.GetDecodedFieldValue(u"subject"), u"Grüße") << StringToUtf8(charset);
  }
}

TEST(MailHeader, EncodedWordsInAddressesAreDecodedAfterTheListIsSplit)
{
  // The encoded names hide a comma (=2C) and angle brackets (=3C, =3E). Decoding before splitting
  // would turn the first entry into two and take "boss" for an address.
  TStringList source{u"From: MAILER DAEMON <>",
                     u"To: =?utf-8?Q?Smith=2C_John_=3Cboss=3E?= <j@b.c>, =?utf-8?Q?=3Cx=3E?=,",
                     u" =?utf-8?B?PGE+LCA8Yj4=?= <ab@b.c>", u""};
  TMpMailHeaderFieldList list(u"", 76, cmNone);
  list.Parse(0, source);
  const TMpEmailAddressItem from = list.GetDecodedEmailItem(u"from");
  EXPECT_EQ(from.Name(), u"MAILER DAEMON");
  EXPECT_EQ(from.Email(), u"");
  EXPECT_EQ(list.GetDecodedEmail(u"from"), u"MAILER DAEMON");

  TMpEmailAddressList to;
  list.GetDecodedEmailList(u"to", to);
  // The second entry is a name that looks like an address, so its email has to stay empty.
  const std::vector<std::pair<String, String>> expected{
    {u"Smith, John <boss>", u"j@b.c"}, {u"<x>", u""}, {u"<a>, <b>", u"ab@b.c"}};
  ASSERT_EQ(to.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < to.Count(); ++i) {
    EXPECT_EQ(to.GetItem(i).Name(), expected[static_cast<std::size_t>(i)].first) << i;
    EXPECT_EQ(to.GetItem(i).Email(), expected[static_cast<std::size_t>(i)].second) << i;
  }

  // Written back, the names are quoted or encoded so that they read back the same,
  // and a name without an address is written alone.
  for (const char16_t* charset : {u"utf-8", u"iso-8859-1"}) {
    // The single empty line is the end of the header, and the new fields go in before it.
    TStringList written{u""};
    TMpMailHeaderFieldList writer(charset, 76, cmNone);
    writer.Parse(0, written);
    writer.AddEncodedEmail(u"From", from.FullAddress());
    writer.AddEncodedEmailList(u"To", to);
    // FullAddress leaves this lone name unquoted, but the written field has quotes, so that it
    // reads back as a name.
    EXPECT_EQ(writer.GetFieldValue(u"from"), u"\"MAILER DAEMON\"");
    TMpEmailAddressList reread;
    writer.GetDecodedEmailList(u"to", reread);
    // The texts are compared rather than the field lines, since quoting and encoding may differ
    // with the charset.
    EXPECT_EQ(reread.AddressText(), to.AddressText()) << StringToUtf8(charset);
  }
  TMpEmailAddressList accented;
  // This name needs both: encoding for the "ü", and protection of the comma and the brackets that
  // would otherwise split it.
  accented.Add(u"j@b.c", u"Jür<gen>, Sr.");
  TStringList written{u""};
  TMpMailHeaderFieldList writer(u"utf-8", 76, cmNone);
  writer.Parse(0, written);
  writer.AddEncodedEmailList(u"To", accented);
  TMpEmailAddressList reread;
  writer.GetDecodedEmailList(u"to", reread);
  ASSERT_EQ(reread.Count(), 1);
  EXPECT_EQ(reread.GetItem(0).Name(), u"Jür<gen>, Sr.");
  EXPECT_EQ(reread.GetItem(0).Email(), u"j@b.c");
}

TEST(MailHeader, DecodesFieldValues)
{
  // White space between two encoded words is dropped, also across a line break, but kept before
  // ordinary text such as "ok". In one case the two UTF-8 bytes of "ß" are split between words, C3
  // in the first and 9F in the second, so the bytes have to be joined before they are decoded. A
  // declared charset that doesn't fit the bytes gives way to detection, and a word without its end
  // stays as written.
  struct Case {
    const char* line;
    const char* continuation;
    const char16_t* charset;
    const char16_t* expected;
  } cases[] = {
    {"Subject: =?utf-8?B?R3LDvA==?= =?utf-8?B?w59l?=", nullptr, u"", u"Grüße"},
    {"Subject: =?utf-8?B?R3LDvA==?= =?utf-8?B?w59l?=", nullptr, u"utf-8", u"Grüße"},
    {"Subject: =?iso-8859-1?Q?Gr=FC?=", " =?iso-8859-1?Q?=DFe?= ok", u"", u"Grüße ok"},
    {"Subject: =?utf-8?Q?Gr=C3=BC=C3", " =9Fe?=", u"", u"Grüße"},
    {"Subject: plain", "\tcontinued", u"", u"plain\tcontinued"},
    {"Subject: \xf0\xd2\xc9\xd7\xc5\xd4 \xcd\xc9\xd2", nullptr, u"koi8-r", u"Привет мир"},
    {"Subject: Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln, sch\xc3\xb6ne Gr\xc3\xbc\xc3\x9f" "e", nullptr, u"",
     u"Grüße aus Köln, schöne Grüße"},
    {"Subject: Gr\xfc\xdf" "e aus K\xf6ln und sch\xf6ne Gr\xfc\xdf" "e", nullptr, u"utf-8",
     u"Grüße aus Köln und schöne Grüße"},
    {"Subject: =?shift_jis?B?k/qWe4zq?= =?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", nullptr, u"", u"日本語Привет"},
    {"Subject: =?utf-8?Q?broken", nullptr, u"", u"=?utf-8?Q?broken"},
  };
  for (const Case& c : cases) {
    TStringList source{Raw(c.line)};
    // A null continuation stands for a header of a single line.
    if (c.continuation) source.push_back(Raw(c.continuation));
    TMpMailHeaderFieldList list(c.charset, 76, cmNone);
    list.Parse(0, source);
    EXPECT_EQ(list.GetDecodedFieldValue(u"subject"), c.expected) << c.line;
  }
}

TEST(MailHeader, Utf8CutShortReadsAsUtf8WithOneReplacementCharacter)
{
  // The first three texts end inside a character: E6 9C lacks its third byte, F0 9F 98 its fourth
  // and C3 its second. The complete sequences before the cut are what marks the text as UTF-8, and
  // the whole fragment becomes one U+FFFD.
  const struct {
    const char* bytes;
    const char16_t* expected;
  } cases[] = {
    {"R\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c", u"Résumé 日\uFFFD"},
    {"\xc3\xa9t\xc3\xa9 \xf0\x9f\x98", u"été \uFFFD"},
    {"\xc3\xa9t\xc3\xa9 \xc3", u"été \uFFFD"},
    // A cut lead byte after ASCII alone is Latin-1 text.
    {"Caf\xe9", u"Café"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectAndDecodeText(c.bytes), c.expected) << c.bytes;
    // The same bytes are tried as a quoted file name, where a closing quote follows the cut and
    // must not be swallowed with it.
    TStringList source{u"Content-Disposition: attachment;", Raw(std::string(" filename=\"") + c.bytes + "\""), u""};
    TMpMailHeaderFieldList list(u"", 76, cmNone);
    list.Parse(0, source);
    EXPECT_EQ(list.GetDecodedFieldValueItem(list.GetFieldValue(u"content-disposition"), u"filename"), c.expected)
      << c.bytes;
  }
}

TEST(MailHeader, DetectsTheCharsetOfUndeclaredText)
{
  // Short texts are the hard cases, as a name of two to four characters offers the detector little
  // evidence. Several charsets can accept the same bytes, so the expected text matters and not
  // just that decoding succeeds.
  const struct {
    const char* charset;
    const char16_t* text;
  } cases[] = {
    {"shift_jis", u"会議の資料について"},
    {"shift_jis", u"山田太郎"},
    {"shift_jis", u"Re: 来週の打ち合わせ"},
    {"gb2312", u"关于会议的通知"},
    {"gb2312", u"Re: 下周的会议安排"},
    {"gb2312", u"张伟"},
    {"iso-2022-jp", u"会議の資料について"},
    {"koi8-r", u"Привет мир"},
    {"windows-1251", u"Привет мир"},
    {"iso-8859-1", u"Grüße aus Köln, schöne Grüße"},
    // A Windows-1252 apostrophe before "s" is no Shift_JIS kanji.
    {"windows-1252", u"It’s John’s"},
  };
  for (const auto& c : cases) {
    // The bytes are made from the expected text in the given charset, which is not passed on to
    // the detector.
    const std::string bytes = EncodeText(c.text, CharsetToCodePage(std::string_view(c.charset)));
    EXPECT_EQ(DetectAndDecodeText(bytes), c.text) << c.charset;
    TStringList source{Raw("Subject: " + bytes), u""};
    TMpMailHeaderFieldList list(u"", 76, cmNone);
    // The header getter, given no charset, has to reach the same result as the direct call above.
    list.Parse(0, source);
    EXPECT_EQ(list.GetDecodedFieldValue(u"subject"), c.text) << c.charset;
  }
  // This function returns UTF-8 bytes, not a UTF-16 String.
  EXPECT_EQ(DecodeEncodedWords(u"a =?utf-8?Q?=E2=82=AC?="), "a \xe2\x82\xac");
}

TEST(MailHeader, DecodesExtendedItemsAcrossContinuations)
{
  // The star at the end of "filename*0*" marks a percent-encoded value with its charset in front;
  // "filename*1" has no such star and is plain text.
  TStringList source{u"Content-Disposition: attachment;", u" filename*0*=UTF-8''%E2%82%AC;", u" filename*1=\".pdf\"",
                     u""};
  TMpMailHeaderFieldList list(u"", 76, cmNone);
  list.Parse(0, source);
  const String value = list.GetFieldValue(u"content-disposition");
  String charset;
  // The first piece names the charset and returns it through the pointer. The next call passes the
  // same variable on, so the pieces have to be read in order.
  String name = list.GetDecodedFieldValueItem(value, u"filename*0*", &charset);
  EXPECT_EQ(charset, u"UTF-8");
  name += list.GetDecodedFieldValueItem(value, u"filename*1", &charset);
  EXPECT_EQ(name, u"€.pdf");

  TMpRfc5987HeaderEncoder encoder;
  // One malformed escape leaves the whole text as it was, including the valid %41.
  EXPECT_EQ(encoder.Decode(u"%41%4g%"), u"%41%4g%");
  // The text has no charset prefix, so the value passed in decides: E9 is "é" in Latin-1.
  String latin = u"iso-8859-1";
  EXPECT_EQ(encoder.Decode(u"caf%E9", &latin), u"café");
  EXPECT_EQ(encoder.Encode(u"utf-8", u"en", u"€ a.txt"), u"utf-8'en'%E2%82%AC%20a.txt");
  // Without a charset the text comes back unencoded, with no prefix.
  EXPECT_EQ(encoder.Encode(u"", u"en", u"€"), u"€");
}

TEST(MailHeader, EncodesFieldsThatReadBack)
{
  TStringList source;
  TMpMailHeaderFieldList list(u"utf-8", 76, cmNone);
  list.Parse(0, source);
  // The subject is pure ASCII but has 75 characters, 84 with the field name, which is over the
  // limit of 76. It is therefore split into encoded words rather than folded at a blank.
  const String longSubject = u"This is a rather long plain subject line that will not fit on a single line";
  list.AddEncodedField(u"Subject", longSubject);
  ASSERT_GT(source.size(), 1u);
  EXPECT_EQ(source[0].substr(0, 21), u"Subject: =?utf-8?Q?Th");
  for (std::size_t i = 1; i < source.size(); ++i) {
    EXPECT_EQ(source[i].substr(0, 11), u"\t=?utf-8?Q?");
    // The limit of 76 is for the encoded word, and the leading tab adds one.
    EXPECT_LE(source[i].size(), 77u);
  }
  EXPECT_EQ(list.GetDecodedFieldValue(u"subject"), longSubject);

  list.AddEncodedField(u"X-Short", u"short");
  // ASCII that fits on the line is written as it is.
  EXPECT_EQ(source.back(), u"X-Short: short");
  // The emoji is a surrogate pair in UTF-16, and its two halves must not be encoded separately.
  const String unicode = u"Grüße, 日本語 and 😀 emoji";
  list.AddEncodedField(u"X-Text", unicode);
  EXPECT_EQ(list.GetDecodedFieldValue(u"x-text"), unicode);

  list.AddEncodedEmail(u"From", u"Jürgen Müller <j@b.c>");
  EXPECT_EQ(list.GetDecodedEmail(u"from"), u"\"Jürgen Müller\" <j@b.c>");

  TMpEmailAddressList to;
  to.Add(u"a@b.c", u"Ann Lee");
  to.Add(u"z@b.c", u"Zoë");
  list.AddEncodedEmailList(u"To", to);
  TMpEmailAddressList back;
  list.GetDecodedEmailList(u"to", back);
  EXPECT_EQ(back.AddressText(), u"\"Ann Lee\" <a@b.c>, Zoë <z@b.c>");

  list.AddField(u"Content-Disposition", u"attachment");
  // The star in the item name selects the percent-encoded form with a charset; the plain "name"
  // item below uses the other encoding. Each has to be read back under the name it was written
  // with.
  list.AddEncodedFieldItem(u"content-disposition", u"filename*", u"€ rates.pdf");
  list.AddEncodedFieldItem(u"content-disposition", u"name", u"Grüße.pdf");
  const String value = list.GetFieldValue(u"content-disposition");
  EXPECT_EQ(list.GetDecodedFieldValueItem(value, u"filename*"), u"€ rates.pdf");
  EXPECT_EQ(list.GetDecodedFieldValueItem(value, u"name"), u"Grüße.pdf");
}

TEST(MailHeader, EncodesWordsByTheirBytes)
{
  // In the Q form a blank becomes '_', so a real underscore needs an escape (=5F), as do '?' and
  // '=', which delimit the word or start an escape.
  EXPECT_EQ(TMpMailHeaderFieldList::EncodeField(u"a b,c?_=", u"utf-8", 76, cmQuotedPrintable),
            u"=?utf-8?Q?a_b=2Cc=3F=5F=3D?=");
  // With cmNone the method is chosen from the bytes. All six are non-ASCII here, so base64 needs 8
  // characters where the Q form would need 18.
  EXPECT_EQ(TMpMailHeaderFieldList::EncodeField(u"Привет", u"koi8-r", 76, cmNone), u"=?koi8-r?B?8NLJ18XU?=");
  EXPECT_EQ(TMpMailHeaderFieldList::EncodeField(u"plain", u"", 76, cmNone), u"plain");
  EXPECT_EQ(PreferredEncoding("a\tb", false, 76), cmBase64);
  // The second argument lets control characters through: with true the escape byte passes
  // unencoded, whereas with false the tab above led to base64.
  EXPECT_EQ(PreferredEncoding("a\x1b" "b", true, 76), cmNone);
  // Two bytes out of thirteen need an escape, so quoted-printable stays shorter and readable.
  EXPECT_EQ(PreferredEncoding("caf\xc3\xa9 au lait", false, 76), cmQuotedPrintable);
  // 80 plain characters exceed the width of 76, and length alone is reason enough to encode.
  EXPECT_EQ(PreferredEncoding(std::string(80, 'x'), false, 76), cmQuotedPrintable);
  // A line width of 0 leaves no room for any text, so it is refused even for a text that needs no
  // encoding.
  EXPECT_THROW(TMpMailHeaderFieldList::EncodeField(u"x", u"", 0, cmNone), EAssertionFailed);
}

}  // namespace
}  // namespace qvx
