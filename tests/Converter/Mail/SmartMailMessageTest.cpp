/*
 * Feeds hand-written MIME text to the mail reader and checks what its message interfaces answer
 * about bodies, attachments, recipients, headers and lifetime. Small builders put the text
 * together: Part frames one body part, and Multipart wraps parts in a fixed header with the
 * boundary b. The text goes in through a memory stream or through a file on disk, and a file can
 * be requested without attachment data, which changes what the attachments answer. The last tests
 * call line-based helpers directly, on raw lines instead of a message.
 */
#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Common/xTempFile.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailStringList.h"
#include "Converter/Mail/SmartMailMessage.h"
#include "support/TempFolder.h"

namespace qvx {
namespace {

// The stream is a local that dies on return, so the tests rely on the reader having taken all it
// needs by then.
IMailMessagePtr Read(const RawByteString& text)
{
  TMemoryStream stream(text);
  return RequestStreamMessageReader(stream, 0);
}

IMailMessagePtr ReadLight(const RawByteString& text)
{
  // A file request without attachment data, as the message list reads bodies.
  const String name = MakeTempFileName(u".eml");
  // The request opens the file by name, so the text has to be on disk first.
  TMemoryStream(text).SaveToFile(name);
  return Supports<IMailMessage>(TFileMailMsgRequest::Create(name, false));
}

// The parts must come with their own --b lines and end in CR LF, as Part makes them, because only
// the closing --b-- is added here.
RawByteString Multipart(const RawByteString& parts)
{
  return "From: Ann <ann@example.org>\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" +
         parts + "--b--\r\n";
}

// The header may hold several lines joined by CR LF but must not end in one, since the blank line
// that ends it is added here. The CR LF after the data belongs to the next boundary: attachment
// content comes back without it, while the body texts expected below do end in CR LF.
RawByteString Part(const RawByteString& header, const RawByteString& data)
{
  return "--b\r\n" + header + "\r\n\r\n" + data + "\r\n";
}

// A missing stream gives the same empty string as an empty one, so tests that must tell them apart
// compare Content() with null themselves.
RawByteString ContentOf(const IMailAttachPtr& attach)
{
  TStream* content = attach->Content();
  return content ? content->ReadRest() : RawByteString();
}

// Three sources can fill the HTML body: a text/html part, plain text with the lower-case x-html
// marker, and an attached page. The attached page counts only when there is no text part; beside
// one the HTML body stays empty.
TEST(SmartMailMessage, ChoosesTheHtmlBody)
{
  const struct {
    const char* Name;
    RawByteString Message;
    const char16_t* Html;
  } cases[] = {
    {"html part", Multipart(Part("Content-Type: text/plain", "text") + Part("Content-Type: text/html", "<p>h</p>")),
     u"<p>h</p>\r\n"},
    {"marked plain text", "Subject: x\r\n\r\n<x-html><b>bold</b></x-html>\r\n", u"<x-html><b>bold</b></x-html>\r\n"},
    {"marker is case-sensitive", "Subject: x\r\n\r\n<X-HTML>no</X-HTML>\r\n", u""},
    {"attached html without text",
     Multipart(Part("Content-Type: TEXT/HTML\r\nContent-Disposition: attachment; filename=page.htm", "<i>it</i>")),
     u"<i>it</i>\r\n"},
    {"attached html beside text",
     Multipart(Part("Content-Type: text/plain", "t") +
               Part("Content-Type: text/html\r\nContent-Disposition: attachment; filename=p.htm", "<i>x</i>")),
     u""},
  };
  for (const auto& c : cases) {
    const IMailMessagePtr msg = Read(c.Message);
    EXPECT_EQ(msg->Body(mbtHTML), c.Html) << c.Name;
  }
}

TEST(SmartMailMessage, NonAsciiOfTheHtmlBecomesReferencesInACopy)
{
  // Each code point beyond ASCII becomes one decimal reference. C3 A9 is U+00E9, hence &#233;, and
  // the four bytes F0 9F 98 80 are U+1F600, hence the single &#128512; and not one reference for
  // each UTF-16 surrogate.
  const IMailMessagePtr msg = Read("Subject: x\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                                   "<x-html>Caf\xC3\xA9 \xF0\x9F\x98\x80</x-html>\r\n");
  EXPECT_EQ(msg->Body(mbtHTML), u"<x-html>Caf&#233; &#128512;</x-html>\r\n");
  // The text body stays as it was.
  EXPECT_EQ(msg->Body(mbtText), u"<x-html>Caf\u00e9 \U0001F600</x-html>\r\n");
  // The caller owns the returned stream. It carries the HTML after the replacement, and is null
  // when the message has no HTML body.
  const std::unique_ptr<TStream> raw = Supports<IMailMessage5>(msg)->RawStream();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->ReadRest(), "<x-html>Caf&#233; &#128512;</x-html>\r\n");
  const IMailMessagePtr plain = Read("Subject: x\r\n\r\nno html\r\n");
  EXPECT_EQ(Supports<IMailMessage5>(plain)->RawStream(), nullptr);
  // A missing HTML body gives null and not an empty list, so callers must test before they
  // dereference. The lines come without their breaks, and the final CR LF adds no empty entry.
  EXPECT_EQ(Supports<IMailMessage4>(plain)->BodyStrings(mbtHTML), nullptr);
  ASSERT_NE(Supports<IMailMessage4>(plain)->BodyStrings(mbtText), nullptr);
  EXPECT_EQ(*Supports<IMailMessage4>(plain)->BodyStrings(mbtText), TStringList{u"no html"});
}

TEST(SmartMailMessage, KeepsOnlyInlineDataWhenAttachmentsAreNotNeeded)
{
  const RawByteString message =
    Multipart(Part("Content-Type: text/plain", "text") +
              Part("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=a.pdf", "%PDF") +
              Part("Content-Type: image/png\r\nContent-Disposition: inline; filename=p.png", "PNG") +
              Part("Content-Type: message/disposition-notification", "Final-Recipient: x"));
  const IMailAttachListPtr light = ReadLight(message)->Attaches();
  // Four parts give two entries: the plain text became the body and the disposition notification
  // is dropped.
  ASSERT_EQ(light->Count(), 2);
  EXPECT_EQ(light->GetAttach(0)->FileName(), u"a.pdf");
  EXPECT_EQ(light->GetAttach(0)->Content(), nullptr);
  // Size 0 together with null content means that the data was not kept, not that the attached file
  // is empty; the part holds four bytes.
  EXPECT_EQ(Supports<IMailAttach2>(light->GetAttach(0))->Size(), 0u);
  EXPECT_EQ(ContentOf(light->GetAttach(1)), "PNG");
  EXPECT_EQ(Supports<IMailAttach2>(light->GetAttach(1))->Size(), 3u);

  // With attachments needed every part keeps its data; notifications are never listed.
  const IMailAttachListPtr full = Read(message)->Attaches();
  ASSERT_EQ(full->Count(), 2);
  EXPECT_EQ(ContentOf(full->GetAttach(0)), "%PDF");
  EXPECT_EQ(ContentOf(full->GetAttach(1)), "PNG");
}

TEST(SmartMailMessage, LargeAttachmentDataGoesToATemporaryFile)
{
  // Encoded size counts each line with its line break: 1,024 lines of 10,238
  // bytes + CR LF make exactly the memory limit.
  const RawByteString line(10238, 'x');
  RawByteString data;
  for (int i = 0; i < 1024; ++i) data += line + "\r\n";
  // Part adds the last line break again, so it is dropped here: 1,024 * 10,240 - 2 = 10,485,758
  // bytes, which the reader counts as 10,485,760.
  data.resize(data.size() - 2);
  auto readAttach = [&](const RawByteString& body) {
    const IMailMessagePtr msg = Read(Multipart(
      Part("Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=big.bin", body)));
    // Only the attachment leaves the lambda; it keeps the message behind it alive.
    return msg->Attaches()->GetAttach(0);
  };
  const IMailAttachPtr atLimit = readAttach(data);
  EXPECT_NE(dynamic_cast<TMemoryStream*>(atLimit->Content()), nullptr);
  // One more byte makes the counted size 10,485,761, just over the limit, and the type of the
  // stream shows that the data moved to disk. Size() leaves out the final line break and so
  // answers 10,485,759.
  const IMailAttachPtr above = readAttach(data + "y");
  EXPECT_NE(dynamic_cast<TTemporaryFileStream*>(above->Content()), nullptr);
  EXPECT_EQ(Supports<IMailAttach2>(above)->Size(), data.size() + 1);
}

TEST(SmartMailMessage, AnswersAttachmentDetails)
{
  const IMailMessagePtr msg = Read(Multipart(
    Part("Content-Type: text/plain", "t") +
    Part("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"report  \"\r\n"
         "Content-ID: <id1@x>\r\nContent-Location:  http://example.org/r.pdf ",
         "%PDF") +
    Part("Content-Type: application/x-unknown\r\nContent-Disposition: attachment; filename=raw", "?")));
  const IMailAttachListPtr list = msg->Attaches();
  ASSERT_EQ(list->Count(), 2);
  const IMailAttachPtr pdf = list->GetAttach(0);
  // The name in the header is "report" with two trailing blanks. They are trimmed and the
  // extension comes from the content type, while the unknown type of the second attachment adds
  // none to "raw".
  EXPECT_EQ(pdf->FileName(), u"report.pdf");
  EXPECT_EQ(pdf->ContentID(), u"id1@x");
  EXPECT_EQ(pdf->ContentType(), u"application/pdf");
  EXPECT_EQ(pdf->ContentDisposition(), u"attachment");
  EXPECT_EQ(pdf->ContentLocation(), u"http://example.org/r.pdf");
  // An attachment that is not a message answers null here, so callers have to check.
  EXPECT_EQ(pdf->AsMailMessage(), nullptr);
  EXPECT_EQ(list->GetAttach(1)->FileName(), u"raw");
}

// Works from the inside out: text starts as the innermost message, and each turn makes it the only
// part of the next outer one. Nested(3) wraps at levels 2, 1 and 0, which gives four messages with
// level 0 outermost. Each level names its own boundary, since a shared one would let an inner
// delimiter end the outer part.
RawByteString Nested(int depth)
{
  RawByteString text = "Subject: level " + std::to_string(depth) + "\r\n\r\nbody\r\n";
  for (int level = depth - 1; level >= 0; --level) {
    text = "Subject: level " + std::to_string(level) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"n" + std::to_string(level) +
           "\"\r\n\r\n--n" + std::to_string(level) + "\r\nContent-Type: message/rfc822\r\n\r\n" + text + "\r\n--n" +
           std::to_string(level) + "--\r\n";
  }
  return text;
}

TEST(SmartMailMessage, AttachedMessagesAreReadToACappedDepth)
{
  IMailMessagePtr msg = Read(Nested(3));
  for (int level = 1; level <= 3; ++level) {
    ASSERT_EQ(msg->Attaches()->Count(), 1);
    msg = msg->Attaches()->GetAttach(0)->AsMailMessage();
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Subject(), u"level " + IntToStr(level));
  }
  msg = Read(Nested(kMaxMimeNesting + 5));
  int depth = 0;
  // The loop ends on null or on a message without exactly one attachment. The null expected after
  // it shows that the part beyond the cap is still listed but no longer opens as a message. The
  // step that yields null is counted too, hence the + 1 in the bound.
  while (msg && msg->Attaches()->Count() == 1) {
    msg = msg->Attaches()->GetAttach(0)->AsMailMessage();
    ++depth;
  }
  EXPECT_EQ(msg, nullptr);
  EXPECT_LE(depth, kMaxMimeNesting + 1);
}

TEST(SmartMailMessage, AnswersRecipientsAndReplacesExchangeAddresses)
{
  const IMailMessagePtr msg =
    Read("From: \"Ann\" <ann@example.org>\r\nTo: Bob <bob@example.org>, carol@example.org\r\n"
         "Cc: \"/O=ORG/OU=SITE/CN=RECIPIENTS/CN=Dave\" <IMCEAEX-x@example.org>\r\n\r\nx\r\n");
  const IMailRecipientListPtr to = msg->Recipients(mrtTo);
  ASSERT_EQ(to->Count(), 2);
  EXPECT_EQ(to->GetRecipient(0)->Caption(), u"Bob <bob@example.org>");
  EXPECT_EQ(to->GetRecipient(1)->Caption(), u"carol@example.org");
  // The caption of the whole list joins the single captions with a comma and no blank.
  EXPECT_EQ(Supports<IMailRecipientList2>(to)->Caption(0), u"Bob <bob@example.org>,carol@example.org");
  const IMailRecipientListPtr cc = msg->Recipients(mrtCC);
  ASSERT_EQ(cc->Count(), 1);
  EXPECT_EQ(cc->GetRecipient(0)->Caption(), u"RECIPIENTS");
  // A kind the header does not mention gives an empty list, while the originator and unknown kinds
  // give null, so callers have to handle both.
  EXPECT_EQ(msg->Recipients(mrtBCC)->Count(), 0);
  EXPECT_EQ(msg->Recipients(mrtOriginator), nullptr);
  EXPECT_EQ(msg->Recipients(mrtUnknown), nullptr);
  EXPECT_EQ(msg->Sender()->Caption(), u"Ann <ann@example.org>");
}

TEST(SmartMailMessage, HeadersAreRebuiltFromTheParsedFields)
{
  const IMailMessagePtr msg =
    Read("Subject: =?utf-8?B?w6k=?=\r\nX-Custom:   kept\r\nDate: Mon, 03 Jun 2024 09:15:00 +0000\r\n\r\nx\r\n");
  const String headers = msg->Headers();
  // The subject was decoded on reading and is encoded anew, so only the start of an encoded word
  // is looked for, not the source's exact spelling.
  EXPECT_NE(headers.find(u"Subject: =?"), String::npos);
  EXPECT_NE(headers.find(u"X-Custom: kept\r\n"), String::npos);
  EXPECT_EQ(headers.find(u"X-Custom:   kept"), String::npos);
  EXPECT_NE(msg->Date(mdClientSubmit), 0);
  // A date the message does not carry is 0; the Date header fills only the submit time here.
  EXPECT_EQ(msg->Date(mdDelivery), 0);
  EXPECT_EQ(msg->Body(mbtRTF), u"");
}

TEST(SmartMailMessage, MessagesShareTheCountOfTheirRequest)
{
  // A weak pointer watches the request without adding to its count.
  std::weak_ptr<TFileMailMsgRequest> watch;
  IMailAttachPtr attach;
  {
    TMemoryStream stream(Multipart(Part("Content-Type: application/pdf\r\nContent-Disposition: attachment", "%")));
    const auto request = TFileMailMsgRequest::Create(stream);
    watch = request;
    // The message and list pointers are temporaries that end with this statement, and request ends
    // with the block, which leaves attach as the only owner.
    attach = Supports<IMailMessage>(request)->Attaches()->GetAttach(0);
  }
  // The attachment alone keeps the request and its message alive...
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(ContentOf(attach), "%");
  // ...and nothing else does.
  attach.reset();
  // A cycle of strong pointers between the request and its message would keep the request alive
  // here and fail the check.
  EXPECT_TRUE(watch.expired());
}

TEST(SmartMailMessage, TextPartsBesideTheBodiesAreListedAsAttachments)
{
  // The first text/plain and the first text/html part become the bodies, so seven parts leave five
  // attachments, in source order. Unnamed ones are named after their subtype: plain.txt, html.htm,
  // rfc822-headers.txt.
  const RawByteString message = Multipart(
    Part("Content-Type: text/plain", "body") + Part("Content-Type: application/pdf; name=a.pdf", "pdf") +
    Part("Content-Type: text/html", "<p>html</p>") + Part("Content-Type: text/plain", "list footer") +
    Part("Content-Type: text/html", "<p>between</p>") + Part("Content-Type: text/x-diff; name=fix.patch", "+x") +
    Part("Content-Type: text/rfc822-headers", "Subject: bounced"));
  const struct {
    const char16_t* Name;
    const char16_t* Type;
    RawByteString Content;
  } expected[] = {
    {u"a.pdf", u"application/pdf", "pdf"},
    {u"plain.txt", u"text/plain", "list footer"},
    {u"html.htm", u"text/html", "<p>between</p>"},
    {u"fix.patch", u"text/x-diff", "+x"},
    {u"rfc822-headers.txt", u"text/rfc822-headers", "Subject: bounced"},
  };
  for (const IMailMessagePtr& msg : {Read(message), ReadLight(message)}) {
    EXPECT_EQ(msg->Body(mbtText), u"body\r\n");
    EXPECT_EQ(msg->Body(mbtHTML), u"<p>html</p>\r\n");
    const IMailAttachListPtr attaches = msg->Attaches();
    ASSERT_EQ(attaches->Count(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < attaches->Count(); ++i) {
      const IMailAttachPtr attach = attaches->GetAttach(i);
      EXPECT_EQ(attach->FileName(), expected[i].Name);
      EXPECT_EQ(attach->ContentType(), expected[i].Type);
      // Index 0 is the PDF, whose data a light read can leave out; the text parts must keep theirs
      // in both reads.
      if (i > 0) {
        EXPECT_EQ(ContentOf(attach), expected[i].Content);
      }
    }
  }
}

TEST(SmartMailMessage, OnlyEmlxFilesLoseALeadingByteCount)
{
  // The text is far shorter than 12345 bytes, so the count line has to be dropped without its
  // value being relied on. Under .eml the same line is no header field, so the whole text becomes
  // the body and the subject stays empty.
  const RawByteString text = "12345\r\nSubject: counted\r\n\r\nbody\r\n";
  const struct {
    const char16_t* Extension;
    const char16_t* Subject;
    const char16_t* Body;
  } cases[] = {
    {u".eml", u"", u"12345\r\nSubject: counted\r\n\r\nbody\r\n"},
    {u".emlx", u"counted", u"body\r\n"},
    {u".partial.emlx", u"counted", u"body\r\n"},
  };
  const testing::TempFolder folder;
  for (const auto& c : cases) {
    const String name = folder / (u"message" + String(c.Extension));
    TMemoryStream(text).SaveToFile(name);
    const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(name, true));
    EXPECT_EQ(msg->Subject(), c.Subject) << StringToUtf8(name);
    EXPECT_EQ(msg->Body(mbtText), c.Body) << StringToUtf8(name);
  }
}

TEST(SmartMailMessage, EmlxFramingIsRemoved)
{
  // In the first case the count line goes, and so does everything from the XML declaration to the
  // end. The other cases stay whole: a lone closing tag, a plist without count or declaration, and
  // blank lines are all message text.
  const struct {
    TRawLines Lines;
    TRawLines Kept;
  } cases[] = {
    {{"12", "Subject: x", "", "body", "<?xml version=\"1.0\"?>", "<!DOCTYPE plist>", "<plist version=\"1.0\">",
      "<dict/>", "</plist>", ""},
     {"Subject: x", "", "body"}},
    {{"Subject: x", "", "</PLIST>"}, {"Subject: x", "", "</PLIST>"}},
    {{"<plist a>", "</plist>"}, {"<plist a>", "</plist>"}},
    {{"", ""}, {"", ""}},
  };
  for (const auto& c : cases) {
    // RemoveEmlxFraming edits its argument in place, and the cases are const.
    TRawLines lines = c.Lines;
    RemoveEmlxFraming(lines);
    EXPECT_EQ(lines, c.Kept);
  }
}

// What the part structure cannot tell is left to the reader: an S/MIME
// container, which the view replaces by its content, and uuencoded data.
TEST(AttachmentScan, LeavesSmimeAndUuencodedDataToTheReader)
{
  // The answer has three values: true or false when the structure settles the question, and
  // nullopt when the message has to be read to know.
  const auto scan = [](const RawByteString& text) { return ListsAttachmentsByStructure(SplitAnsiLines(text)); };
  // Ends right after an opening --b line, so each case has to append a part header, its data and
  // the closing boundary.
  const RawByteString mixed = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                              "Content-Type: text/plain\n\nSee\n--b\n";
  EXPECT_EQ(scan(mixed + "Content-Type: application/pdf\n\nJVBERg==\n--b--\n"), std::optional<bool>(true));
  EXPECT_EQ(scan(mixed + "Content-Type: application/pkcs7-mime; smime-type=enveloped-data\n\nMIAG\n--b--\n"),
            std::nullopt);
  // Here only the file name smime.p7m gives the container away, as the content type is the general
  // one.
  EXPECT_EQ(scan(mixed + "Content-Type: application/octet-stream\nContent-Disposition: attachment; "
                         "filename=\"smime.p7m\"\n\nMIAG\n--b--\n"),
            std::nullopt);
  EXPECT_EQ(scan("Subject: s\n\nSee\nbegin 644 a.txt\n#86)C\n`\nend\n"), std::nullopt);
  EXPECT_EQ(scan("Subject: s\n\nJust text\n"), std::optional<bool>(false));
}

}  // namespace
}  // namespace qvx
