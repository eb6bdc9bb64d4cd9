/*
 * Checks how MIME and S/MIME containers are presented as mail messages, whether opened as files or
 * carried as the only attachment of an .eml. The tests go through TFileMailMsgRequest and read
 * bodies, header facts and attachments through the IMailMessage interface. Inputs are either
 * written to a temporary file or taken from fixtures. The last test skips the files and checks on
 * short byte strings how CMS data is told apart.
 */
#include <gtest/gtest.h>

#include "Common/xDateTime.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/MimeFileMsg.h"

namespace qvx {
namespace {

String Fixture(const char* name)
{
  return Utf8ToString(QVX_FIXTURES "/mail/smime/") + Utf8ToString(name);
}

// The name's extension is part of the test input: the tests use it to present the bytes as .MIME,
// .smime or .p7m. A new folder for each call lets names repeat.
String WriteTemp(StringView name, const RawByteString& bytes)
{
  const String path = MakeTempFolder() + u"/" + String(name);
  TMemoryStream(bytes).SaveToFile(path);
  return path;
}

// The result is null when the request offers no IMailMessage, so a test that can't rely on it
// asserts this first.
IMailMessagePtr MessageOf(const String& fileName, bool attachNeeded = true)
{
  return Supports<IMailMessage>(TFileMailMsgRequest::Create(fileName, attachNeeded));
}

const String kEncryptedText = u"This message is encrypted";
const String kEncryptedHTML = u"<h1 style=\"color:red\">This message is encrypted</h1>";

class MimeFileMsg : public testing::Test {
protected:
  void SetUp() override { InitMailUnits(); }
};

TEST_F(MimeFileMsg, AMimeFileFillsBodiesAndAttachmentsFromItsParts)
{
  // An alternative part with text and HTML sits inside a mixed one that has three more parts. Two
  // of these count as attachments: the named file and the image with a Content-ID. The plain text
  // part with neither name nor disposition does not.
  const IMailMessagePtr msg = MessageOf(WriteTemp(
    u"letter.MIME",
    "MIME-Version: 1.0\r\nSubject: not taken from the container\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\npreamble\r\n"
    "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n"
    "--inner\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "Caf=E9 <text>\r\n"
    "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Caf\xC3\xA9</p>\r\n"
    "--inner--\r\n"
    "--outer\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
    "Content-Disposition: attachment; filename=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
    "--outer\r\nContent-Type: image/png\r\nContent-ID: <logo@x>\r\n\r\npng\r\n"
    "--outer\r\nContent-Type: text/plain\r\n\r\nnot an attachment\r\n"
    "--outer--\r\n"));
  ASSERT_NE(msg, nullptr);
  // "=E9" is decoded as quoted-printable and then as ISO-8859-1. The last line break belongs to
  // the boundary that follows and is not part of the text.
  EXPECT_EQ(msg->Body(mbtText), u"Caf\u00e9 <text>");
  EXPECT_EQ(msg->Body(mbtHTML), u"<p>Caf\u00e9</p>");
  EXPECT_EQ(msg->Body(mbtRTF), u"");
  // Header facts come only from a carrying message; a file has none.
  EXPECT_EQ(msg->Subject(), u"");
  EXPECT_EQ(msg->Headers(), u"");
  EXPECT_EQ(msg->Sender()->Caption(), u"");
  EXPECT_EQ(msg->Recipients(mrtTo), nullptr);
  EXPECT_EQ(msg->Date(mdClientSubmit), 0);
  EXPECT_EQ(Supports<IMailMessage4>(msg), nullptr);

  const IMailAttachListPtr attaches = msg->Attaches();
  // Repeated calls return the same list object, so attachments fetched earlier still belong to the
  // current list.
  EXPECT_EQ(attaches, msg->Attaches());
  ASSERT_EQ(attaches->Count(), 2);
  const IMailAttachPtr file = attaches->GetAttach(0);
  EXPECT_EQ(file->FileName(), u"a.bin");
  EXPECT_EQ(file->ContentType(), u"application/octet-stream");
  EXPECT_EQ(file->ContentDisposition(), u"attachment");
  EXPECT_EQ(file->Content()->ReadRest(), "ABC");
  // A second read gives "ABC" again, so an earlier reader doesn't use up the content.
  EXPECT_EQ(file->Content()->ReadRest(), "ABC");
  EXPECT_EQ(file->AsMailMessage(), nullptr);
  const IMailAttachPtr image = attaches->GetAttach(1);
  // The angle brackets around the Content-ID are removed, and the image has no file name because
  // none is given.
  EXPECT_EQ(image->ContentID(), u"logo@x");
  EXPECT_EQ(image->FileName(), u"");
  // Valid indexes are 0 and 1. An index equal to Count raises instead of returning null.
  EXPECT_THROW(attaches->GetAttach(2), EListError);
}

TEST_F(MimeFileMsg, APlainTextContainerIsNotTakenForEncrypted)
{
  const IMailMessagePtr msg = MessageOf(WriteTemp(u"note.smime", "Content-Type: text/plain\r\n\r\nJust text\r\n"));
  // The line break stays here, since no boundary follows to claim it. The .smime extension alone
  // must not bring up the encrypted notice.
  EXPECT_EQ(msg->Body(mbtText), u"Just text\r\n");
  EXPECT_EQ(msg->Body(mbtHTML), u"");
  EXPECT_EQ(msg->Attaches()->Count(), 0);
}

TEST_F(MimeFileMsg, DerContainersShowTheEncryptedNoticeOnlyForEnvelopedData)
{
  const IMailMessagePtr enveloped = MessageOf(Fixture("enveloped.p7m"));
  EXPECT_EQ(enveloped->Body(mbtText), kEncryptedText);
  EXPECT_EQ(enveloped->Body(mbtHTML), kEncryptedHTML);
  // The encrypted content is not offered as an attachment either; the list is empty but not null.
  EXPECT_EQ(enveloped->Attaches()->Count(), 0);
}

TEST_F(MimeFileMsg, OpaqueSignedDataShowsTheEntityItSigns)
{
  // DER signed-data (.p7m) and a MIME entity of type application/pkcs7-mime;
  // smime-type=signed-data (.smime): both show the signed content, unverified.
  for (const char* name : {"signed.p7m", "opaque.smime"}) {
    const IMailMessagePtr msg = MessageOf(Fixture(name));
    EXPECT_EQ(msg->Body(mbtText), u"Signed caf\u00e9 text") << name;
    EXPECT_EQ(msg->Body(mbtHTML), u"<p>Signed caf\u00e9 text</p>") << name;
    EXPECT_EQ(msg->Attaches()->Count(), 0) << name;
  }
}

// Read on its own, opaque signed-data shows the header fields of the message
// it signs; signed content without a header has none to show.
TEST_F(MimeFileMsg, OpaqueSignedDataOnItsOwnShowsTheSignedMessagesHeader)
{
  const IMailMessagePtr msg = MessageOf(Fixture("signed-message.p7m"));
  EXPECT_EQ(msg->Subject(), u"Sign\u00e9d message");
  EXPECT_EQ(msg->Sender()->Caption(), u"Kees <kees@example.org>");
  ASSERT_NE(msg->Recipients(mrtTo), nullptr);
  EXPECT_EQ(msg->Recipients(mrtTo)->Count(), 2);
  EXPECT_EQ(msg->Recipients(mrtCC)->Item(0)->EMail(), u"carol@example.org");
  // The expected value is given in UTC and converted, so the test passes in any time zone.
  EXPECT_EQ(msg->Date(mdClientSubmit), UtcToLocal(EncodeDateTime(2024, 6, 5, 11, 22, 33, 0)));
  EXPECT_NE(msg->Headers().find(u"Subject: "), String::npos);
  EXPECT_EQ(msg->Body(mbtText), u"Signed caf\u00e9 text");

  const IMailMessagePtr content = MessageOf(Fixture("signed.p7m"));
  EXPECT_EQ(content->Subject(), u"");
  EXPECT_EQ(content->Sender()->EMail(), u"");
  EXPECT_EQ(content->Date(mdClientSubmit), 0);
}

TEST_F(MimeFileMsg, DamagedSignedDataShowsNothing)
{
  TMemoryStream file;
  file.LoadFromFile(Fixture("signed.p7m"));
  // Half the file still starts like signed-data, but its content is incomplete. The result is a
  // message with empty bodies and an empty list, not a null message, an exception or the encrypted
  // notice.
  const RawByteString cut = file.Data().substr(0, file.Data().size() / 2);
  const IMailMessagePtr msg = MessageOf(WriteTemp(u"cut.p7m", cut));
  EXPECT_EQ(msg->Body(mbtText), u"");
  EXPECT_EQ(msg->Body(mbtHTML), u"");
  EXPECT_EQ(msg->Attaches()->Count(), 0);
}

TEST_F(MimeFileMsg, ASignedMessageShowsItsContentAsIs)
{
  const IMailMessagePtr msg = MessageOf(Fixture("signed.smime"));
  EXPECT_EQ(msg->Body(mbtText), u"Signed caf\u00e9 text");
  EXPECT_EQ(msg->Body(mbtHTML), u"<p>Signed caf\u00e9 text</p>");
  const IMailAttachListPtr attaches = msg->Attaches();
  // Here the signature is a part of its own and shows up as an attachment, unlike in the opaque
  // form, where content and signature share one block and the list is empty.
  ASSERT_EQ(attaches->Count(), 1);
  EXPECT_EQ(attaches->GetAttach(0)->FileName(), u"smime.p7s");
  EXPECT_EQ(attaches->GetAttach(0)->ContentType(), u"application/pkcs7-signature");
}

TEST_F(MimeFileMsg, ALoneSmimeAttachmentAnswersTheContainerWithTheCarriersHeader)
{
  // The container is itself an attachment of the .eml, so it must be found even when the caller
  // asks for no attachments.
  for (const bool attachNeeded : {true, false}) {
    const auto request = TFileMailMsgRequest::Create(Fixture("enveloped.eml"), attachNeeded);
    const IMailMessagePtr msg = Supports<IMailMessage>(request);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Body(mbtText), kEncryptedText) << attachNeeded;
    EXPECT_EQ(msg->Body(mbtHTML), kEncryptedHTML);
    EXPECT_EQ(msg->Subject(), u"Secret");
    EXPECT_EQ(msg->Sender()->Caption(), u"Ann <ann@example.org>");
    ASSERT_NE(msg->Recipients(mrtTo), nullptr);
    EXPECT_EQ(msg->Recipients(mrtTo)->Count(), 1);
    EXPECT_NE(msg->Date(mdClientSubmit), 0);
    // Only the sending date can be taken from the header's Date field; the delivery date stays 0.
    EXPECT_EQ(msg->Date(mdDelivery), 0);
    EXPECT_NE(msg->Headers().find(u"Date: Tue, 4 Jun 2024 10:20:30 +0000"), String::npos);
    EXPECT_EQ(Supports<IMailMessage4>(request), nullptr);
    // Asking the request again must give the same object, not a second reading of the file.
    EXPECT_EQ(Supports<IMailMessage>(request), msg);
  }
  const IMailMessagePtr opaque = MessageOf(Fixture("signed.eml"), false);
  EXPECT_EQ(opaque->Subject(), u"Signed inside");
  EXPECT_EQ(opaque->Body(mbtText), u"Signed caf\u00e9 text");
  EXPECT_EQ(opaque->Attaches()->Count(), 0);
}

TEST(MimeFileMsgCms, TellsContentTypes)
{
  // The first two identifiers differ only in their last byte, so a match on the leading bytes
  // would take signed data for encrypted. The third is longer and counts as enveloped too.
  const RawByteString oidEnveloped("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x03", 11);
  const RawByteString oidSigned("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
  const RawByteString oidAuthEnveloped("\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x01\x17", 13);
  struct Case {
    RawByteString data;
    bool cms, enveloped;
  } cases[] = {
    {"\x30\x82\x02\x98" + oidEnveloped + "\xA0", true, true},
    {RawByteString("\x30\x80", 2) + oidEnveloped, true, true},  // indefinite length (BER)
    {"\x30\x0D" + oidAuthEnveloped, true, true},
    {"\x30\x82\x06\x88" + oidSigned, true, false},
    {"\x30\x82\x06\x88" + oidSigned.substr(0, 5), false, false},
    {"\x31\x0B" + oidEnveloped, false, false},
    {"Content-Type: text/plain", false, false},
    {"", false, false},
  };
  for (const Case& c : cases) {
    // The data is binary, so its size is printed to identify the row.
    EXPECT_EQ(IsCmsContentInfo(c.data), c.cms) << c.data.size();
    EXPECT_EQ(IsEnvelopedCms(c.data), c.enveloped) << c.data.size();
  }
}

}  // namespace
}  // namespace qvx
