/*
 * Tests how a file or stream becomes a message object and which reader is picked for it. A request
 * is created for a file name and then asked for interfaces such as the message or a contact. Name
 * and content together choose between the reader for Internet mail and the readers held by one
 * shared registry, which the tests fill with fakes whose subject tells what they were given. The
 * same registry serves attachments that are messages themselves. Hooks left in place would change
 * the outcome of other tests, so the fixture class clears them after each one.
 */
#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/ICSMailMsg.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/SmartMailMessage.h"

namespace qvx {
namespace {

String Fixture(const char* name)
{
  return Utf8ToString(QVX_FIXTURES "/mail/") + Utf8ToString(name);
}

IMailMessagePtr MessageOf(const String& fileName, bool attachNeeded = true)
{
  // The caller gets the message without the request, so anything a test wants to know of the
  // request has to be asked through the message.
  return Supports<IMailMessage>(TFileMailMsgRequest::Create(fileName, attachNeeded));
}

String WriteTemp(StringView name, const RawByteString& bytes)
{
  // A folder made for the call lets the file keep its exact name, which matters because readers
  // are chosen by it and the fakes repeat it.
  const String folder = MakeTempFolder();
  const String path = folder + u"/" + String(name);
  TMemoryStream(bytes).SaveToFile(path);
  return path;
}

// The count of 33 is 8 leading bytes, 24 characters of text and the closing zero of the literal,
// so text that a test appends comes after a zero byte. The blank after \xE1 also ends that escape;
// a hex digit in its place would be read as part of it.
const RawByteString kCompoundHead("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest of a compound file", 33);

// A message of another reader: its subject names the reader and what it was given.
class TFakeMessage : public IMailMessage, public TAggregatedObject {
public:
  // The controller goes to the aggregation base, through which Supports can get from this message
  // to the interfaces of the object that owns it.
  TFakeMessage(TMailController& controller, String subject) : TAggregatedObject(controller), FSubject(std::move(subject))
  {
  }
  IMailRecipientPtr Sender() override { return std::make_shared<TEmptySender>(); }
  String SenderIP() override { return {}; }
  String Subject() override { return FSubject; }
  // Null and not an empty list, as with the attachments below, so tests that use this fake must
  // not walk either.
  IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
  String Body(TMailBodyType) override { return {}; }
  TDateTime Date(TMailDateType) override { return 0; }
  String Headers() override { return {}; }
  IMailAttachListPtr Attaches() override { return nullptr; }

private:
  String FSubject;
};

TFileMailProvider FakeProvider(StringView reader)
{
  // Keeps a String of its own, because the registry calls the function later, when the caller's
  // view may be gone.
  return [reader = String(reader)](TMailController& controller, const String& fileName, TStream* stream, bool) {
    // The stream may be null, and the subject then says so. With reader new, file a.FX1 and data
    // one, the subject is new:a.FX1:one.
    const String data = stream ? Utf8ToString(stream->ReadRest()) : u"(no stream)";
    return std::make_unique<TFakeMessage>(controller, reader + u":" + ExtractFileNameAny(fileName) + u":" + data);
  };
}

class TFakeContact : public IContact {
public:
  TContactValue GetField(TContactField) override { return String(u"contact"); }
};

// Restores the reader hooks a test sets.
class FileMailMsg : public testing::Test {
protected:
  void TearDown() override
  {
    // The registry is shared by the tests. Providers registered by extension are not undone here,
    // so the tests use different extensions (fx1 to fx3, fx5, p7m), and fx4 has to stay
    // unregistered.
    TFileMailExt& registry = TFileMailExt::Instance();
    registry.SetTnefProvider({});
    registry.SetCompoundReader({});
    registry.SetContactReader({});
  }
};

TEST_F(FileMailMsg, ReadsTheFixtureMessage)
{
  const auto request = TFileMailMsgRequest::Create(Fixture("sender.eml"), true);
  EXPECT_EQ(Supports<IContact>(request), nullptr);
  const IMailMessagePtr msg = Supports<IMailMessage>(request);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Subject(), u"Two attachments");
  EXPECT_EQ(msg->Sender()->Caption(), u"Name <a@b.c>");
  const IMailAttachListPtr attaches = msg->Attaches();
  ASSERT_EQ(attaches->Count(), 2);
  EXPECT_EQ(attaches->GetAttach(0)->FileName(), u"menu.txt");
  EXPECT_EQ(attaches->GetAttach(1)->FileName(), u"logo.png");
  // The HTML body keeps the character reference while the text body holds the character itself:
  // 233 is hex E9.
  EXPECT_NE(msg->Body(mbtHTML).find(u"Caf&#233; menu"), String::npos);
  EXPECT_NE(msg->Body(mbtText).find(u"Caf\u00e9 menu"), String::npos);
  // The message answers for its request and the request for its message.
  EXPECT_EQ(Supports<IMailMessageFile>(msg)->FileName(), Fixture("sender.eml"));
  EXPECT_TRUE(Supports<IFileMailMsg>(msg)->AttachesLoaded());
  EXPECT_NE(Supports<IMailMessage4>(request), nullptr);
  EXPECT_NE(Supports<IMailMessage5>(msg), nullptr);
  EXPECT_FALSE(Supports<IFileMailMsg>(MessageOf(Fixture("sender.eml"), false))->AttachesLoaded());
}

TEST_F(FileMailMsg, MailFilesThatCannotBeReadGiveAnEmptyMessage)
{
  // A name without an extension is treated as mail too. The message, its sender and its lists are
  // present but empty, so callers can use them as they would for a file that was read.
  for (StringView name : {u"missing.eml", u"missing.msg", u"missing", u"missing.EMLX"}) {
    const IMailMessagePtr msg = MessageOf(MakeTempPathName() + u"/" + String(name));
    ASSERT_NE(msg, nullptr) << StringToUtf8(name);
    EXPECT_EQ(msg->Subject(), u"");
    EXPECT_EQ(msg->Recipients(mrtTo)->Count(), 0);
    EXPECT_EQ(msg->Attaches()->Count(), 0);
    EXPECT_EQ(msg->Sender()->Caption(), u"");
  }
}

TEST_F(FileMailMsg, FilesOfNoKnownFormatRaise)
{
  const String dat = WriteTemp(u"notes.dat", "data");
  // The extension says mail, but the content is that of a compound file and no reader for those is
  // set in this test, so the file is refused.
  const String cfb = WriteTemp(u"outlook.eml", kCompoundHead);
  for (const String& name : {dat, cfb}) {
    try {
      MessageOf(name);
      FAIL() << "no error for " << StringToUtf8(name);
    } catch (const EInvalidMailFormat& e) {
      EXPECT_EQ(e.Message(), u"Can not determine format of file " + name);
    }
  }
  TMemoryStream stream(kCompoundHead);
  // A bare stream has no name to go by, and its content alone leads to the same error.
  EXPECT_THROW(RequestStreamMessageReader(stream, 0), EInvalidMailFormat);
}

TEST_F(FileMailMsg, EmlxFilesLoseTheirFraming)
{
  const IMailMessagePtr msg = MessageOf(Fixture("message.emlx"));
  EXPECT_EQ(msg->Subject(), u"Saved by Mail");
  EXPECT_EQ(msg->Sender()->EMail(), u"mac@example.org");
  EXPECT_EQ(msg->Sender()->Name(), u"Mac User");
  // Compared in full, so a remnant of the framing before or after the text would show.
  EXPECT_EQ(msg->Body(mbtText), u"Hello from an emlx file.\r\n");
}

TEST_F(FileMailMsg, CompoundFilesGoToTheCompoundReaderWhateverTheirExtension)
{
  // The reader answers in one of two ways: it fills the message and returns null, or it returns a
  // contact and leaves the message empty.
  TFileMailExt::Instance().SetCompoundReader([](TStream& stream, TSmartMailMessage& msg) -> IContactPtr {
    if (stream.ReadRest().find("contact") != RawByteString::npos) return std::make_shared<TFakeContact>();
    msg.Message().Subject = u"from MSG";
    msg.SetRTFBody(u"{\\rtf1}");
    return nullptr;
  });
  const IMailMessagePtr msg = MessageOf(WriteTemp(u"saved.eml", kCompoundHead));
  EXPECT_EQ(msg->Subject(), u"from MSG");
  EXPECT_EQ(msg->Body(mbtRTF), u"{\\rtf1}");

  const auto request = TFileMailMsgRequest::Create(WriteTemp(u"card.msg", kCompoundHead + " contact"), true);
  // The order of these checks matters: the request offers no contact at first, and has one after
  // its message has been asked for.
  EXPECT_EQ(Supports<IContact>(request), nullptr);
  EXPECT_EQ(Supports<IMailMessage>(request)->Subject(), u"");
  ASSERT_NE(Supports<IContact>(request), nullptr);

  // A text file named .msg is an Internet message.
  EXPECT_EQ(MessageOf(WriteTemp(u"text.msg", "Subject: plain\r\n\r\nx\r\n"))->Subject(), u"plain");
}

TEST_F(FileMailMsg, OtherFormatsGoToTheirReaders)
{
  TFileMailExt& registry = TFileMailExt::Instance();
  registry.RegisterProvider(u"fx1", FakeProvider(u"old"));
  // The later registration wins, so fx1 moves from old to new. The list may be split by ; or by a
  // comma, its empty item is skipped and letter case is ignored.
  registry.RegisterProvider(u"fx1;;fx2,FX3", FakeProvider(u"new"));
  EXPECT_EQ(MessageOf(WriteTemp(u"a.FX1", "one"))->Subject(), u"new:a.FX1:one");
  EXPECT_EQ(MessageOf(WriteTemp(u"b.fx3", "three"))->Subject(), u"new:b.fx3:three");
  EXPECT_EQ(registry.Get(u".fx4"), nullptr);

  registry.SetTnefProvider(FakeProvider(u"tnef"));
  // A TNEF file on disk reaches its reader with no stream, just the name. The same kind of data as
  // an attachment comes with one, as tnef:winmail.dat:W shows in the next test.
  EXPECT_EQ(MessageOf(WriteTemp(u"WINMAIL.DAT", "t"))->Subject(), u"tnef:WINMAIL.DAT:(no stream)");
  const auto request = TFileMailMsgRequest::Create(WriteTemp(u"winmail.dat", "t"), true);
  const IMailMessagePtr tnef = Supports<IMailMessage>(request);
  // Messages of other readers offer neither of the EML reader's extra interfaces.
  EXPECT_EQ(Supports<IMailMessage4>(tnef), nullptr);
  EXPECT_EQ(Supports<IMailMessage5>(request), nullptr);
  EXPECT_NE(Supports<IMailMessageFile>(tnef), nullptr);

  registry.SetContactReader([](const String&) -> IContactPtr { return std::make_shared<TFakeContact>(); });
  const auto card = TFileMailMsgRequest::Create(WriteTemp(u"card.vcf", "BEGIN:VCARD"), true);
  // Asked for ahead of the contact, in the same order as for the compound file that holds one.
  EXPECT_EQ(Supports<IMailMessage>(card)->Subject(), u"");
  EXPECT_NE(Supports<IContact>(card), nullptr);
}

TEST_F(FileMailMsg, AttachmentsOfOtherFormatsAreReadByTheirReaders)
{
  TFileMailExt::Instance().RegisterProvider(u"fx5", FakeProvider(u"ext"));
  TFileMailExt::Instance().SetTnefProvider(FakeProvider(u"tnef"));
  TMemoryStream stream(
    "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nt\r\n"
    "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=a.fx5\r\n\r\nA\r\n"
    "--b\r\nContent-Type: application/ms-tnef\r\nContent-Disposition: attachment; filename=winmail.dat\r\n\r\nW\r\n"
    "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=c.bin\r\n\r\nC\r\n"
    "--b--\r\n");
  // The text/plain part is the body, which leaves three attachments of the four parts. The message
  // is a temporary, so the list has to keep alive whatever its attachments need.
  const IMailAttachListPtr attaches = RequestStreamMessageReader(stream, 0)->Attaches();
  ASSERT_EQ(attaches->Count(), 3);
  const IMailMessagePtr ext = attaches->GetAttach(0)->AsMailMessage();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->Subject(), u"ext:a.fx5:A");
  // Asking again gives the same object, so the attachment is not read a second time.
  EXPECT_EQ(ext, attaches->GetAttach(0)->AsMailMessage());
  // The attachment is the controller: its message answers nothing for a request.
  EXPECT_EQ(Supports<IMailMessageFile>(ext), nullptr);
  EXPECT_EQ(attaches->GetAttach(1)->AsMailMessage()->Subject(), u"tnef:winmail.dat:W");
  // No reader is registered for bin, which gives null here and not the error that a file of
  // unknown format raises.
  EXPECT_EQ(attaches->GetAttach(2)->AsMailMessage(), nullptr);
}

TEST_F(FileMailMsg, ALoneSmimeAttachmentIsReplacedByItsContainer)
{
  // Registered in lower case, while the attachment is named SMIME.P7M.
  TFileMailExt::Instance().RegisterProvider(u"p7m", FakeProvider(u"smime"));
  const String name = WriteTemp(
    u"signed.eml",
    "Subject: outer\r\nMIME-Version: 1.0\r\nContent-Type: application/pkcs7-mime; name=SMIME.P7M\r\n"
    "Content-Disposition: attachment; filename=SMIME.P7M\r\n\r\nsecret\r\n");
  const auto request = TFileMailMsgRequest::Create(name, true);
  const IMailMessagePtr msg = Supports<IMailMessage>(request);
  // The reader gets the name of the outer file but the data of the attachment, and the subject
  // "outer" is gone.
  EXPECT_EQ(msg->Subject(), u"smime:signed.eml:secret");
  EXPECT_EQ(Supports<IMailMessage4>(request), nullptr);
  // A second request returns the message already put in place and does not unwrap again.
  EXPECT_EQ(Supports<IMailMessage>(request), msg);
}

TEST(MailStartup, ReadersCannotBeRegisteredOnceTheStartUpListsHaveRun)
{
  // Has to come before the seal, because it registers readers itself and would be refused
  // afterwards.
  InitMailUnits();
  SetRegistriesSealed(true);
  EXPECT_THROW(RegisterICSMailMsg(), EAssertionFailed);
  EXPECT_THROW(TFileMailExt::Instance().SetContactReader(nullptr), EAssertionFailed);
  // The seal holds beyond this test, so it is lifted again for the tests that may follow.
  SetRegistriesSealed(false);
  // The refused call above has not replaced the reader with null.
  EXPECT_TRUE(TFileMailExt::Instance().ContactReader());
}

}  // namespace
}  // namespace qvx
