/*
 * Checks that a vCard file answers as a contact: by single fields, through the mail file
 * dispatcher, and as an HTML preview. Cards are written to temporary files and opened either
 * directly or by the dispatcher, and a field comes back as a variant holding text, a date, picture
 * bytes or nothing. The preview combines a contact's fields with a template and also edits the
 * list of pictures handed to it. The fixture sets up the mail units before each test and clears
 * the shared contact reader afterwards.
 */
#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/Contacts/ContactInfo.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/VcfContact.h"

namespace qvx {
namespace {

// The caller chooses the file name because it shows in results: "anna.card.vcf" is filed as
// "anna.card", and the dispatcher test uses the extension ".VCF".
String WriteCard(StringView name, const RawByteString& bytes)
{
  const String path = MakeTempFolder() + u"/" + String(name);
  TMemoryStream(bytes).SaveToFile(path);
  return path;
}

// Gives "(none)" for an empty value and also for a value of another type, so a date or a picture
// in place of text shows up as a mismatch.
String Text(const TContactValue& value)
{
  const auto* text = std::get_if<String>(&value);
  return text ? *text : u"(none)";
}

// TFileMailExt is a shared instance that outlives a single test, so the reader is cleared after
// each one.
class ContactCard : public testing::Test {
protected:
  void SetUp() override { InitMailUnits(); }
  void TearDown() override { TFileMailExt::Instance().SetContactReader({}); }
};

// One card covers many cases at once: markup in the name and a script in a note for the escaping,
// two URLs of which one has a space, two notes, and phones of three kinds but none for home.
constexpr char kCard[] =
  "BEGIN:VCARD\r\n"
  "VERSION:2.1\r\n"
  "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Anna\r\n"
  "FN:Anna <b>M\xC3\xBCller</b>\r\n"
  "ORG:Acme;Research\r\n"
  "TITLE:Chief\r\n"
  "TEL;WORK;VOICE:+49 30 1234\r\n"
  "TEL;CELL:+49 170 5678\r\n"
  "TEL;WORK;FAX:+49 30 9999\r\n"
  "ADR;WORK:;Floor 3;Main St 1;Berlin;;10115;Germany\r\n"
  "EMAIL;INTERNET:anna@example.com\r\n"
  "URL:http://a.example/\r\n"
  "URL:http://b.example/x y\r\n"
  "NICKNAME:Ann,Annie\r\n"
  "BDAY:19700101\r\n"
  "NOTE:first\r\n"
  "NOTE:<script>alert(1)</script>\r\n"
  "END:VCARD\r\n";

TEST_F(ContactCard, AnswersFieldsFromTheCard)
{
  TVcfContact contact(WriteCard(u"anna.card.vcf", kCard));
  EXPECT_EQ(Text(contact.GetField(cfFullName)), u"Anna <b>M\u00fcller</b>");
  EXPECT_EQ(Text(contact.GetField(cfLastName)), u"M\u00fcller");
  EXPECT_EQ(Text(contact.GetField(cfFirstName)), u"Anna");
  // The file name gives this field, not the card. Only the last extension is cut off, so
  // "anna.card.vcf" leaves "anna.card".
  EXPECT_EQ(Text(contact.GetField(cfFileAs)), u"anna.card");
  EXPECT_EQ(Text(contact.GetField(cfCompany)), u"Acme");
  EXPECT_EQ(Text(contact.GetField(cfDepartment)), u"Research");
  EXPECT_EQ(Text(contact.GetField(cfBusinessPhone)), u"+49 30 1234");
  EXPECT_EQ(Text(contact.GetField(cfBusinessFax)), u"+49 30 9999");
  EXPECT_EQ(Text(contact.GetField(cfMobilePhone)), u"+49 170 5678");
  EXPECT_EQ(Text(contact.GetField(cfHomePhone)), u"(none)");
  // The parts are put in a new order: postal code, country, city, street, then the extended
  // address. The empty post box and region leave no stray commas.
  EXPECT_EQ(Text(contact.GetField(cfBusinessAddress)), u"10115, Germany, Berlin, Main St 1, Floor 3");
  EXPECT_EQ(Text(contact.GetField(cfHomeAddress)), u"(none)");
  EXPECT_EQ(Text(contact.GetField(cfEMail)), u"anna@example.com");
  // Several URLs become one delimited text, and the second is quoted because of its space.
  EXPECT_EQ(Text(contact.GetField(cfWebAddress)), u"http://a.example/,\"http://b.example/x y\"");
  EXPECT_EQ(Text(contact.GetField(cfNickName)), u"Ann,Annie");
  // Each note is closed by a line break, the last one included.
  EXPECT_EQ(Text(contact.GetField(cfNotes)), u"first\r\n<script>alert(1)</script>\r\n");
  EXPECT_EQ(std::get<TDateTime>(contact.GetField(cfBirthday)), EncodeDate(1970, 1, 1));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(contact.GetField(cfAvatar)));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(contact.GetField(cfIMAddress)));
}

// The photo of each vCard form as the contact's picture: "iVBORw0KGgo=" is
// the PNG signature. A 3.0 binary value without its ENCODING=b is taken as
// base64 when it decodes to a picture.
TEST_F(ContactCard, HandsOutThePhotoAsItsPicture)
{
  const struct {
    const char* name;
    const char* photo;
  } cases[] = {
    {"2.1", "PHOTO;ENCODING=BASE64;TYPE=PNG:iVBORw0K\r\n  Ggo=\r\n\r\n"},
    {"2.1 bare", "PHOTO;PNG;BASE64:iVBORw0KGgo=\r\n"},
    {"3.0", "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\n"},
    {"3.0 folded start", "PHOTO;TYPE=PNG;ENCODING=b:\r\n iVBORw0K\r\n Ggo=\r\n"},
    {"4.0", "PHOTO:data:image/png;base64,iVBORw0KGgo=\r\n"},
    {"4.0 folded", "PHOTO;MEDIATYPE=image/png:data:image/png;base64,\r\n iVBORw0KGgo=\r\n"},
    {"3.0 uri", "PHOTO;VALUE=uri:data:image/png;base64,iVBORw0KGgo=\r\n"},
    {"3.0 binary without ENCODING=b", "PHOTO;TYPE=PNG:iVBORw0KGgo=\r\n"},
    {"3.0 binary, folded, without ENCODING=b", "PHOTO;TYPE=PNG:\r\n iVBORw0K\r\n Ggo=\r\n"},
  };
  for (const auto& c : cases) {
    // The names above label the form of the PHOTO line only. All cards say VERSION:3.0, so the
    // form has to be recognised from the line itself and not from the version.
    const std::string card = std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pic\r\n") + c.photo + "END:VCARD\r\n";
    TVcfContact contact(WriteCard(u"pic.vcf", card));
    const TContactValue picture = contact.GetField(cfAvatar);
    ASSERT_TRUE(std::holds_alternative<RawByteString>(picture)) << c.name;
    // The 12 base64 characters with one "=" decode to 8 bytes. None of them is zero, so a plain
    // literal can hold the expected value.
    EXPECT_EQ(std::get<RawByteString>(picture), RawByteString("\x89PNG\r\n\x1a\n")) << c.name;
    EXPECT_EQ(Text(contact.GetField(cfFullName)), u"Pic") << c.name;
  }
  // A link to elsewhere is never fetched, and text that decodes to no picture
  // is none: no picture.
  for (const char* photo : {"PHOTO;VALUE=uri:http://example.com/a.png\r\n", "PHOTO:http://example.com/a.png\r\n",
                            "PHOTO;TYPE=PNG:QUJDREVGR0g=\r\n"}) {
    TVcfContact linked(WriteCard(u"link.vcf", std::string("BEGIN:VCARD\r\nVERSION:3.0\r\n") + photo + "END:VCARD\r\n"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(linked.GetField(cfAvatar))) << photo;
  }
}

TEST_F(ContactCard, OpensThroughTheDispatcher)
{
  // The upper-case extension has to be recognised like ".vcf". The object that comes back answers
  // both as a message and as a contact.
  const auto request = TFileMailMsgRequest::Create(WriteCard(u"card.VCF", kCard), true);
  ASSERT_NE(Supports<IMailMessage>(request), nullptr);
  const auto contact = Supports<IContact>(request);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(Text(contact->GetField(cfFirstName)), u"Anna");
}

TEST_F(ContactCard, PreviewIsBuiltFromTheTemplateWithEscapedValues)
{
  TVcfContact contact(WriteCard(u"anna.vcf", kCard));
  TImageStreams images;
  // The list starts with a picture already named "avatar", which has to be replaced, and with one
  // of another name, which has to survive.
  images.emplace_back(u"avatar", std::make_unique<TMemoryStream>("old"));
  images.emplace_back(u"other", std::make_unique<TMemoryStream>("x"));
  TContactInfo info;
  const String html = info.BuildHTML(contact, images);

  // The page is the template's: its style sheet and labels are there.
  EXPECT_NE(html.find(u".hline {"), String::npos);
  EXPECT_NE(html.find(u"<div class=\"label\">Birthday</div>"), String::npos);
  EXPECT_NE(html.find(u"src=\"avatar\""), String::npos);
  EXPECT_EQ(html.find(u'['), String::npos);
  // Field values are text, never markup.
  EXPECT_EQ(html.find(u"<b>"), String::npos);
  EXPECT_EQ(html.find(u"<script>"), String::npos);
  EXPECT_NE(html.find(u"&lt;script&gt;"), String::npos);
  EXPECT_NE(html.find(u"Anna &lt;b&gt;M&#252;ller&lt;/b&gt;"), String::npos);
  // Phones: Business and Mobile, no Home.
  EXPECT_NE(html.find(u"<div class=\"field\">Business: &#43;49 30 1234</div>"), String::npos);
  EXPECT_NE(html.find(u"<div class=\"field\">Mobile: &#43;49 170 5678</div>"), String::npos);
  EXPECT_EQ(html.find(u"Home:"), String::npos);
  // The address cell: a label and a field per address.
  EXPECT_NE(html.find(u"<div class=\"label\">Business</div><div class=\"field\">10115&#44; Germany"), String::npos);
  // Title with department; notes of two lines; empty fields keep their box.
  EXPECT_NE(html.find(u"Chief, Research"), String::npos);
  EXPECT_NE(html.find(u"first<br>&lt;script&gt;"), String::npos);
  EXPECT_NE(html.find(u"<div class=\"field\">&nbsp;</div>"), String::npos);

  // Exactly one "avatar" picture: the built-in one.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].first, u"other");
  EXPECT_EQ(images[1].first, u"avatar");
  const RawByteString picture = images[1].second->ReadRest();
  EXPECT_EQ(picture, RawByteString(*FindResource(u"CONTACT_PREVIEW_AVATAR")));
  EXPECT_TRUE(picture.starts_with("\x89PNG"));
  // A second build with the same list swaps the picture again and does not add a third.
  info.BuildHTML(contact, images);
  EXPECT_EQ(images.size(), 2u);
}

// A contact with a picture, no department and only vCard 2.1 phones unknown to the preview.
class TSparseContact : public IContact {
public:
  // Fields without a case return a default-made variant, which counts as no value. The preview
  // thus meets a contact where nearly everything is missing.
  TContactValue GetField(TContactField index) override
  {
    switch (index) {
      case cfJobTitle: return String(u"Chief");
      case cfAvatar: return RawByteString("picture");
      case cfEMail: return String(u"a@b.c,d@e.f");
      default: return {};
    }
  }
};

TEST_F(ContactCard, PreviewOfASparseContact)
{
  TSparseContact contact;
  TImageStreams images;
  const String html = TContactInfo().BuildHTML(contact, images);
  // Without a department the comma between title and department is left out as well.
  EXPECT_NE(html.find(u"<div class=\"comment\">Chief&nbsp;</div>"), String::npos);
  // The comma-separated addresses are shown on a line each.
  EXPECT_NE(html.find(u"a&#64;b&#46;c<br>d&#64;e&#46;f"), String::npos);
  // With no number to show, the cell ends right after its label.
  EXPECT_NE(html.find(u"<div class=\"label\">Phone</div></td>"), String::npos);
  ASSERT_EQ(images.size(), 1u);
  // The contact's own picture goes into the list, in place of the built-in one.
  EXPECT_EQ(images[0].second->ReadRest(), "picture");
}

TEST(ContactHash, MapsMacroNamesToFields)
{
  const TContactHash hash;
  EXPECT_EQ(hash.GetField(u"FULL_NAME"), cfFullName);
  // Macro names are found regardless of case. An unknown name throws and does not pass as an empty
  // field.
  EXPECT_EQ(hash.GetField(u"notes_txt"), cfNotesTxt);
  EXPECT_EQ(hash.GetField(u"AVATAR"), cfAvatar);
  EXPECT_THROW(hash.GetField(u"NO_SUCH_FIELD"), EAssertionFailed);
}

TEST(VcfContact, JoinsListsAsDelimitedText)
{
  EXPECT_EQ(JoinDelimited({}), u"");
  // An item is quoted when it holds a space, a comma or a quote, and quotes inside it are doubled:
  // say "hi" becomes "say ""hi""". An empty list gives an empty text.
  EXPECT_EQ(JoinDelimited({u"a", u"b c", u"d,e", u"say \"hi\""}), u"a,\"b c\",\"d,e\",\"say \"\"hi\"\"\"");
}

}  // namespace
}  // namespace qvx
