/*
 * Writes contact items as .msg files and reads them back through the mail message request,
 * checking the contact card that comes with them. The helpers build the property tree in memory,
 * the fixture saves it to a temporary folder, and each test opens the file or a stream of it. A
 * request must first be asked for its message; the card is available after that. The reader is
 * registered globally, so the fixture has to install it before each test and take it out
 * afterwards.
 */
#include <gtest/gtest.h>

#include "Common/xByteOrder.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/OutlookContact.h"
#include "Converter/Mail/OutlookMessage.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "support/MSGFixture.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::Container;
using testing::PropertiesStream;
using testing::Put;
using testing::TTempFolderTest;

const TDateTime kBirthday = EncodeDate(1985, 12, 9);
// The length is given because of the zero bytes inside; 14 also takes in the literal's closing
// zero. The avatar is compared with this whole value.
const RawByteString kPicture("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\xFF\xD9", 14);

// The named-property map: numeric names in order, each giving the tag
// (0x8000 + position) << 16 | 0x001F.
void AddNames(TMSGProperties& message, std::initializer_list<std::uint32_t> names)
{
  RawByteString entries;
  std::uint16_t index = 0;
  for (const std::uint32_t name : names) {
    // Each entry is 8 bytes, little-endian: the name, the GUID and kind word, then the position.
    // With 0x8062 and 0x8083 the positions are 0 and 1, which gives the tags 0x8000001F and
    // 0x8001001F.
    AppendLE32(entries, name);
    AppendLE16(entries, 2 << 1);  // the first GUID of the GUID stream, a numeric name
    AppendLE16(entries, index++);
  }
  Put(Container(message, kTagNamedPropertyStorage, u"__nameid_version1.0"), PidTagNameidStreamEntry, entries);
}

// The attachment carries a display name under the same tag the contact uses for its own, so a
// reader that mixes the levels would show "Picture of Grace" as the full name.
void AddPicture(TMSGProperties& message)
{
  TMSGProperties& subs = Container(message, kTagAttachmentStorage, u"__attach_version1.0_#00000000");
  Put(subs, PidTagDisplayName_W, String(u"Picture of Grace"));
  Put(subs, PidTagAttachLongFilename_W, String(u"ContactPicture.jpg"));
  Put(subs, PidTagAttachDataBinary, kPicture);
  Put(PropertiesStream(subs), PidTagAttachMethod, std::int32_t{1});
}

void FillContact(TMSGProperties& p, const String& messageClass, bool withName)
{
  Put(p, PidTagMessageClass_W, messageClass);
  Put(p, PidTagSubject_W, String(u"Grace Hopper"));
  if (withName) Put(p, PidTagDisplayName_W, String(u"Grace Hopper"));
  // The blanks around the number are deliberate: the card is expected to give it trimmed.
  Put(p, PidTagBusinessTelephoneNumber_W, String(u" +1 555 0100 "));
  Put(p, PidTagMobileTelephoneNumber_W, String(u"+1 555 0199"));
  // Two names are mapped, but a value is put under the second tag only, so the first stands for a
  // name whose property is absent.
  AddNames(p, {0x8062, 0x8083});
  Put(p, 0x8001001F, String(u"grace@example.com"));
  Put(PropertiesStream(p), PidTagBirthday, TMSGDate{kBirthday});
  AddPicture(p);
}

class OutlookContacts : public TTempFolderTest {
protected:
  void SetUp() override
  {
    TTempFolderTest::SetUp();
    RegisterOutlookMessageReader();
  }
  void TearDown() override
  {
    // An empty reader replaces the registered one, so tests that run later in the same process do
    // not find it.
    TFileMailExt::Instance().SetCompoundReader({});
    TTempFolderTest::TearDown();
  }

  // Returns the path of the saved file. The source message lives only inside this call, so
  // whatever a test reads comes from the file.
  String Write(const char* name, const String& messageClass, bool withName = true)
  {
    TSMMessage source;
    FillContact(source.Properties(), messageClass, withName);
    const String path = Utf8ToString(PathOf(name));
    SavePropertiesToMsgFile(source.Properties(), path);
    return path;
  }
};

String Text(const IContactPtr& contact, TContactField field)
{
  const TContactValue value = contact->GetField(field);
  const auto* text = std::get_if<String>(&value);
  // The marker text tells a value of another type from an empty string, which is a valid answer
  // for a field that has no property.
  return text ? *text : u"(no text)";
}

TEST_F(OutlookContacts, AContactFileGivesAnEmptyMessageAndItsCard)
{
  const auto request = TFileMailMsgRequest::Create(Write("grace.msg", u"IPM.Contact"), true);
  // Asked before the message has been loaded, the request has no card yet; the same question
  // succeeds once the message has been fetched.
  EXPECT_EQ(Supports<IContact>(request), nullptr);
  const IMailMessagePtr msg = Supports<IMailMessage>(request);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Subject(), u"");
  const IContactPtr contact = Supports<IContact>(request);
  ASSERT_NE(contact, nullptr);

  // The thread's reader moves on to the next message; the card keeps its own.
  const auto other = TFileMailMsgRequest::Create(Write("note.msg", u"IPM.Note"), true);
  ASSERT_NE(Supports<IMailMessage>(other), nullptr);
  EXPECT_EQ(Supports<IContact>(other), nullptr);

  const std::pair<TContactField, String> texts[] = {
    {cfFullName, u"Grace Hopper"},           {cfEMail, u"grace@example.com"},
    {cfBusinessPhone, u"+1 555 0100"},       {cfMobilePhone, u"+1 555 0199"},
    {cfCompany, u""},                        {cfWebAddress, u""},  // named, not in the map
    {cfIMAddress, u""},                      // named, but no property under its tag
  };
  for (const auto& [field, expected] : texts) EXPECT_EQ(Text(contact, field), expected) << field;

  const TContactValue birthday = contact->GetField(cfBirthday);
  ASSERT_TRUE(std::holds_alternative<TDateTime>(birthday));
  // Dates count in days, so 1.0 / 86400 allows one second for rounding in the file's time format.
  EXPECT_NEAR(std::get<TDateTime>(birthday), kBirthday, 1.0 / 86400);
  EXPECT_EQ(contact->GetField(cfAvatar), TContactValue(kPicture));
}

TEST_F(OutlookContacts, OnlyTheContactClassMakesACard)
{
  // The class is compared whole, ignoring case and outer blanks: a longer class that merely begins
  // with IPM.Contact stays an ordinary message.
  const std::pair<const char16_t*, bool> cases[] = {
    {u" ipm.contact ", true}, {u"IPM.Contact.Custom", false}, {u"IPM.Note", false}};
  for (const auto& [messageClass, isContact] : cases) {
    const auto request = TFileMailMsgRequest::Create(Write("item.msg", messageClass), true);
    // The file's subject is "Grace Hopper" in every case, so an empty one shows that the item was
    // taken as a contact. This line also loads the message, which the card check below needs.
    EXPECT_EQ(Supports<IMailMessage>(request)->Subject().empty(), isContact) << StringToUtf8(messageClass);
    EXPECT_EQ(Supports<IContact>(request) != nullptr, isContact) << StringToUtf8(messageClass);
  }
}

TEST_F(OutlookContacts, AMissingDisplayNameGivesAnEmptyFullName)
{
  // The attachment's display name is never taken for the contact's.
  const auto request = TFileMailMsgRequest::Create(Write("nameless.msg", u"IPM.Contact", false), true);
  ASSERT_NE(Supports<IMailMessage>(request), nullptr);
  const IContactPtr contact = Supports<IContact>(request);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(Text(contact, cfFullName), u"");
  EXPECT_EQ(Text(contact, cfEMail), u"grace@example.com");
}

TEST_F(OutlookContacts, AContactStreamIsReadFromItsPosition)
{
  TFileStream file(Write("grace.msg", u"IPM.Contact"), fmOpenRead);
  // Four foreign bytes come first, so the compound file starts at 4 and its inner offsets must be
  // counted from there, not from the start of the stream.
  TMemoryStream stream("head" + file.ReadRest());
  stream.SetPosition(4);
  const auto request = TFileMailMsgRequest::Create(stream);
  ASSERT_NE(Supports<IMailMessage>(request), nullptr);
  const IContactPtr contact = Supports<IContact>(request);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(Text(contact, cfFullName), u"Grace Hopper");
}

}  // namespace
}  // namespace qvx
