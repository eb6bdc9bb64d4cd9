/*
 * Checks the vCard parser that turns lines of text into a plain card record, along with its
 * helpers for embedded data and decimal numbers. Most tests pass a card as a literal through
 * ReadCard, which splits it into lines and parses them, and then compare the record's fields. They
 * pin down how folded lines, parameters, encodings and nested cards are treated, and what is left
 * in a field when its value cannot be read.
 */
#include <gtest/gtest.h>

#include "Common/TextFileLines.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/Contacts/NetVCard.h"

namespace qvx {
namespace {

// The text is taken as UTF-8. The cards in these tests end their lines with CR LF or with LF
// alone, and both have to split alike.
TNetVCard ReadCard(const char* text)
{
  TNetVCard card;
  card.ReadFromStrings(SplitLines(Utf8ToString(text)));
  return card;
}

// Builds the expected set from a list, so the order of the attributes does not matter and an empty
// list means no attributes.
TNetPhoneAttributes Phone(std::initializer_list<TNetPhoneAttribute> attributes)
{
  TNetPhoneAttributes set;
  for (const TNetPhoneAttribute a : attributes) set.set(a);
  return set;
}

TEST(NetVCard, ReadsTelephoneAttributes)
{
  const TNetVCard card = ReadCard(
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "TEL;WORK;VOICE:+1 555 0100\r\n"
    "TEL:+1 555 0101\r\n"
    "TEL;CELL:+1 555 0102\r\n"
    "TEL;TYPE=WORK,FAX:+1 555 0103\r\n"
    "TEL;CHARSET=UTF-8:+1 555 0104\r\n"
    "END:VCARD\r\n");
  ASSERT_EQ(card.Telephones.size(), 5u);
  EXPECT_EQ(card.Telephones[0].PhoneAttributes, Phone({tpaWork, tpaVoice}));
  EXPECT_EQ(card.Telephones[0].Number, u"+1 555 0100");
  // A number without parameters counts as voice. The last number does have a parameter, CHARSET,
  // which is no phone attribute, so its set stays empty and the voice default does not apply.
  EXPECT_EQ(card.Telephones[1].PhoneAttributes, Phone({tpaVoice}));
  EXPECT_EQ(card.Telephones[2].PhoneAttributes, Phone({tpaCellular}));
  // The vCard 3.0 form of the same parameters.
  EXPECT_EQ(card.Telephones[3].PhoneAttributes, Phone({tpaWork, tpaFax}));
  EXPECT_EQ(card.Telephones[4].PhoneAttributes, Phone({}));
  EXPECT_DOUBLE_EQ(card.VCardVersion, 2.1);
}

// vCard 4.0 writes a number as a tel: address; the card keeps the number.
TEST(NetVCard, ATelephoneAddressKeepsItsNumber)
{
  const TNetVCard card = ReadCard(
    "BEGIN:VCARD\r\nVERSION:4.0\r\n"
    "TEL;VALUE=uri;TYPE=cell:tel:+47-555-01-234\r\n"
    "TEL;VALUE=uri;TYPE=home:TEL:+47 555 01 235\r\n"
    "TEL;TYPE=work:tel:\r\n"
    "TEL;TYPE=work:telephone 0100\r\n"
    "END:VCARD\r\n");
  ASSERT_EQ(card.Telephones.size(), 4u);
  EXPECT_EQ(card.Telephones[0].PhoneAttributes, Phone({tpaCellular}));
  // The "tel:" prefix is removed whatever its case. Alone it leaves an empty number, but the entry
  // is still kept. "telephone 0100" stays whole, because its "tel" is not followed by a colon.
  EXPECT_EQ(card.Telephones[0].Number, u"+47-555-01-234");
  EXPECT_EQ(card.Telephones[1].Number, u"+47 555 01 235");
  EXPECT_EQ(card.Telephones[2].Number, u"");
  EXPECT_EQ(card.Telephones[3].Number, u"telephone 0100");
}

TEST(NetVCard, ReadsNamesOrganisationAddressesAndMail)
{
  const TNetVCard card = ReadCard(
    "BEGIN:VCARD\n"
    "N:Doe;John;Paul Peter;Dr.;Jr.\n"
    "FN:John Doe\n"
    "NICKNAME:JD,,Johnny\n"
    "ORG:Acme;Research;Lab 2\n"
    "TITLE;LANGUAGE=en:Chief\n"
    "ADR;HOME:;;1 Main St;Springfield;IL;62701;USA\n"
    "ADR:;;2 Side St;Shelbyville\n"
    "EMAIL;INTERNET;PREF:john@example.com\n"
    "EMAIL;AOL:jd@aol.example\n"
    "EMAIL;aol:jd2@aol.example\n"
    "URL:http://example.com/a:b\n"
    "GEO:37.386013;-122.08\n"
    "NOTE:a note\n"
    " that folds\n"
    "END:VCARD\n"
    "BEGIN:VCARD\nFN:Second\nEND:VCARD\n");
  EXPECT_EQ(card.FullName.SurName, u"Doe");
  EXPECT_EQ(card.FullName.FirstName, u"John");
  // The third part of N is split at the space into separate names, while the empty item in
  // "JD,,Johnny" is dropped.
  EXPECT_EQ(card.FullName.OtherNames, (TStringList{u"Paul", u"Peter"}));
  EXPECT_EQ(card.FullName.Prefix, u"Dr.");
  EXPECT_EQ(card.FullName.Suffix, u"Jr.");
  EXPECT_EQ(card.FullName.FormattedName, u"John Doe");
  EXPECT_EQ(card.FullName.NickNames, (TStringList{u"JD", u"Johnny"}));
  // The first part of ORG is the company; the parts after it become divisions, in order.
  EXPECT_EQ(card.BusinessInfo.Organization, u"Acme");
  EXPECT_EQ(card.BusinessInfo.Divisions, (TStringList{u"Research", u"Lab 2"}));
  EXPECT_EQ(card.BusinessInfo.Title, u"Chief");

  ASSERT_EQ(card.Addresses.size(), 2u);
  const TNetCardAddressItem& home = card.Addresses[0];
  EXPECT_EQ(home.AddressAttributes, TNetCardAddressAttributes().set(tatHome));
  EXPECT_EQ(home.POBox, u"");
  EXPECT_EQ(home.ExtendedAddress, u"");
  EXPECT_EQ(home.StreetAddress, u"1 Main St");
  EXPECT_EQ(home.Locality, u"Springfield");
  EXPECT_EQ(home.Region, u"IL");
  EXPECT_EQ(home.PostalCode, u"62701");
  EXPECT_EQ(home.Nation, u"USA");
  // An address without type parameters gets this default set of four. The second ADR also stops
  // after the city, and such a short line is accepted.
  EXPECT_EQ(card.Addresses[1].AddressAttributes,
            TNetCardAddressAttributes().set(tatInternational).set(tatPostal).set(tatParcel).set(tatWork));

  ASSERT_EQ(card.EMailAddresses.size(), 3u);
  EXPECT_TRUE(card.EMailAddresses[0].Preferred);
  EXPECT_EQ(card.EMailAddresses[0].EMailType, ematInternet);
  EXPECT_EQ(card.EMailAddresses[0].Address, u"john@example.com");
  EXPECT_EQ(card.EMailAddresses[1].EMailType, ematAOL);
  EXPECT_FALSE(card.EMailAddresses[1].Preferred);
  // Mail types are matched with case: "AOL" is recognised above, but "aol" falls back to Internet.
  EXPECT_EQ(card.EMailAddresses[2].EMailType, ematInternet);

  // The line is split at its first colon only, so the colons inside the address remain.
  EXPECT_EQ(card.URLs, (TStringList{u"http://example.com/a:b"}));
  // Decimals are cut after two places and not rounded: 37.386013 gives 37.38, where rounding would
  // give 37.39.
  EXPECT_DOUBLE_EQ(card.Geography.Latitude, 37.38);
  EXPECT_DOUBLE_EQ(card.Geography.Longitude, -122.08);
  // Unfolding removes the line break together with the leading space, so "a note" and "that folds"
  // join without a gap.
  EXPECT_EQ(card.Comments, (TStringList{u"a notethat folds"}));
  // Only the first card is read.
  EXPECT_EQ(card.RawForm.back(), u"END:VCARD");
  // RawForm holds lines as they were read, before unfolding: the first card has 16, with the
  // folded note counted as two.
  EXPECT_EQ(card.RawForm.size(), 16u);
}

TEST(NetVCard, DecodesQuotedPrintableValuesWithTheirCharset)
{
  const TNetVCard card = ReadCard(
    "BEGIN:VCARD\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=B6rg\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:first line=0D=0A=\r\n"
    "second =E9=\r\n"
    "34 end\r\n"
    "TEL;WORK:1\r\n"
    "END:VCARD\r\n");
  EXPECT_EQ(card.FullName.SurName, u"M\u00fcller");
  EXPECT_EQ(card.FullName.FirstName, u"J\u00f6rg");
  // Soft line breaks join the lines; "=" before a break never combines with the next line.
  EXPECT_EQ(card.Comments, (TStringList{u"first line\r\nsecond \u00e934 end"}));
  // The soft breaks of the note end in time for the TEL line to be read as a property of its own.
  ASSERT_EQ(card.Telephones.size(), 1u);
}

TEST(NetVCard, ReadsDatesInTheirForms)
{
  // Missing parts of a date become 1, so 1985 alone is 1 January 1985. A zone is read but not
  // applied: 10:30:15.5+02:00 stays 10:30:15.500. A fraction belongs to the last unit given, so
  // T10.5 is 10:30. In the time "-1530" the hour is left out, which gives 15 minutes and 30
  // seconds after midnight. The expected 0 stands for an empty field.
  struct Case {
    const char* line;
    TDateTime expected;
  } cases[] = {
    {"BDAY:19700101", EncodeDate(1970, 1, 1)},
    {"BDAY:1970-01-01", EncodeDate(1970, 1, 1)},
    {"BDAY;VALUE=DATE:1985", EncodeDate(1985, 1, 1)},
    {"BDAY:1985-04", EncodeDate(1985, 4, 1)},
    {"BDAY:19850415T103000Z", EncodeDateTime(1985, 4, 15, 10, 30, 0, 0)},
    {"BDAY:1985-04-15T10:30:15.5+02:00", EncodeDateTime(1985, 4, 15, 10, 30, 15, 500)},
    {"BDAY;VALUE=DATE-TIME:19850415T10.5", EncodeDateTime(1985, 4, 15, 10, 30, 0, 0)},
    {"BDAY;VALUE=TIME:-1530", EncodeTime(0, 15, 30, 0)},
    // Year-less, impossible and malformed dates leave the field empty.
    {"BDAY:--0415", 0},
    {"BDAY:--04-15", 0},
    {"BDAY:19851315", 0},
    {"BDAY;VALUE=DATE-TIME:19850415", 0},
    {"BDAY:1985-04-15x", 0},
  };
  for (const Case& c : cases) {
    const TNetVCard card = ReadCard((std::string("BEGIN:VCARD\nFN:x\n") + c.line + "\nEND:VCARD\n").c_str());
    EXPECT_DOUBLE_EQ(card.BirthDay, c.expected) << c.line;
    // A date that cannot be read must not disturb the other fields of the card.
    EXPECT_EQ(card.FullName.FormattedName, u"x") << c.line;
  }
}

TEST(NetVCard, KeepsEmbeddedObjectsAsRead)
{
  const TNetVCard card = ReadCard(
    "BEGIN:VCARD\n"
    "PHOTO;ENCODING=BASE64;TYPE=JPEG:AAAA\n"
    " BBBB\n"
    "  \n"
    " CCCC\n"
    "LOGO;VALUE=uri:http://example.com/\n"
    " logo.png\n"
    "AGENT:\n"
    "BEGIN:VCARD\n"
    "FN:The Agent\n"
    "END:VCARD\n"
    "FN:Principal\n"
    "END:VCARD\n");
  EXPECT_TRUE(card.Photo.Base64Encoded);
  EXPECT_EQ(card.Photo.ObjectType, u"JPEG");
  // Folded lines are stored one by one without their leading space. The blank line between them
  // adds no entry and does not end the data, so CCCC is still collected.
  EXPECT_EQ(card.Photo.EmbeddedData, (TStringList{u"AAAA", u"BBBB", u"CCCC"}));
  // A folded link is joined into one address, unlike picture data, which stays a list of lines.
  EXPECT_EQ(card.Logo.ObjectURL, u"http://example.com/logo.png");
  EXPECT_TRUE(card.Logo.EmbeddedData.empty());
  // The agent's own card does not mix with the contact's.
  EXPECT_EQ(card.FullName.FormattedName, u"Principal");
}

TEST(NetVCard, EmbeddedBytesDecodesBase64AndDataUrls)
{
  // The object's values are its type, its link, the base64 flag and the data lines. Lines are
  // joined before decoding: "aGVs" and "bG8=" give "hello". A data address works from the link or
  // from the lines, with "base64" in either case. The last entry is valid base64 too, but with
  // neither the flag nor a data address it gives no bytes.
  const struct {
    const char* name;
    TNetVCardEmbeddedObject object;
    RawByteString bytes;
  } cases[] = {
    {"base64 lines", {u"JPEG", u"", true, {u"aGVs", u"bG8="}}, "hello"},
    {"data url", {u"", u"", false, {u"data:text/plain;base64,aGVs", u"bG8="}}, "hello"},
    {"data url as link", {u"", u"data:;BASE64,aGVsbG8=", false, {}}, "hello"},
    {"data url not base64", {u"", u"", false, {u"data:text/plain,hello"}}, ""},
    {"link", {u"", u"http://example.com/a.png", false, {}}, ""},
    {"plain lines", {u"", u"", false, {u"aGVsbG8="}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EmbeddedBytes(c.object), c.bytes) << c.name;
}

TEST(NetVCard, DecimalFromTextKeepsTwoDecimals)
{
  // Digits after the second decimal are dropped and a comma between digits is skipped, so "1,000"
  // is 1000. The sign of "-0.5" has to survive although its whole part is zero. Text that is no
  // number gives 0.
  EXPECT_DOUBLE_EQ(DecimalFromText(u"2.1"), 2.1);
  EXPECT_DOUBLE_EQ(DecimalFromText(u"37.386013"), 37.38);
  EXPECT_DOUBLE_EQ(DecimalFromText(u"-122.08"), -122.08);
  EXPECT_DOUBLE_EQ(DecimalFromText(u"-0.5"), -0.5);
  EXPECT_DOUBLE_EQ(DecimalFromText(u"1,000"), 1000);
  EXPECT_DOUBLE_EQ(DecimalFromText(u"x"), 0);
}

TEST(NetVCard, ReadsNothingWithoutACard)
{
  // Reading starts at BEGIN:VCARD. Lines outside a card are neither interpreted nor kept in
  // RawForm, and the result is an empty card, not an error.
  const TNetVCard card = ReadCard("FN:Loose\nEND:VCARD\n");
  EXPECT_TRUE(card.RawForm.empty());
  EXPECT_EQ(card.FullName.FormattedName, u"");
}

}  // namespace
}  // namespace qvx
