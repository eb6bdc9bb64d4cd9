/*
 * Feeds mail sources to TMpMailMessage and checks what the parser makes of them: header
 * properties, text bodies, attachments, inline images, diagnostics and how load time grows with
 * size. Most sources are literals with explicit line breaks, so expected byte counts and line
 * indexes can be traced within a test. TParsedMessage hooks the attachment callback before it
 * loads; the parser then writes decoded bytes into memory streams, which DataOf finds by the
 * address of the body. The order matters: hook, load, then read.
 */
#include <gtest/gtest.h>

#include <map>

#include "Common/xDiagnostics.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpCodec.h"
#include "Converter/Mail/mime/mpMailMessage.h"
#include "support/Linearity.h"

namespace qvx {
namespace {

// Parses a message and keeps the decoded data of every attachment.
class TParsedMessage {
public:
  // The callback has to be in place before Load, because attachment data is handed out while the
  // message is being parsed. It captures this, so it keeps writing into the Data map of the object
  // it was created in.
  TParsedMessage()
  {
    Message.OnSaveAttachment = [this](TMpMailMessage&, TMpAttachmentBody& body, String&, TStreamPtr& stream, bool&) {
      auto data = std::make_shared<TMemoryStream>();
      // The map and the parser share one stream, so the bytes stay readable here after the parser
      // has let go of its reference.
      Data[&body] = data;
      stream = data;
    };
  }
  void Load(const RawByteString& text)
  {
    TMemoryStream stream(text);
    Message.LoadMessage(stream);
  }
  // Returns an empty string both for a body whose data was never requested and for one that
  // decoded to no bytes, so an empty result alone does not show that the callback ran.
  RawByteString DataOf(TMpAttachmentBody* body) const
  {
    const auto found = Data.find(body);
    return found == Data.end() ? RawByteString() : found->second->Data();
  }

  TMpMailMessage Message;
  std::map<const TMpAttachmentBody*, std::shared_ptr<TMemoryStream>> Data;
};

// Must equal the PDF inside mixed.eml byte for byte. The 40 rounds of all 256 byte values give
// 10240 bytes, and with the 9-byte head and 7-byte tail the total is 10256. Zero, CR and LF are
// among them, so a decoder that treats the data as text would be noticed.
RawByteString PdfBytes()
{
  RawByteString bytes = "%PDF-1.4\n";
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  return bytes + "\n%%EOF\n";
}

// Encodes with the library's own encoder at 76 characters a line and ends every line with CRLF,
// the last one too, so a delimiter line can be appended directly.
RawByteString Base64Lines(const RawByteString& bytes)
{
  TMemoryStream source(bytes);
  TRawLines lines;
  EncodeTransfer(source, cmBase64, 76, lines);
  RawByteString text;
  for (const RawByteString& line : lines) text += line + "\r\n";
  return text;
}

// Puts a line feed after each line instead of between lines: a list holding "Hi!" gives "Hi!\n"
// and an empty list gives an empty string. Splitting first makes the comparison independent of the
// kind of line break in the body.
String Joined(const TStringList& lines)
{
  String text;
  for (const String& line : lines) text += line + u"\n";
  return text;
}

TEST(MailMessage, ReadsTextHtmlAndAttachmentOfAMixedMessage)
{
  TParsedMessage parsed;
  TMemoryStream file;
  file.LoadFromFile(Utf8ToString(QVX_FIXTURES "/mail/mixed.eml"));
  parsed.Load(file.Data());
  TMpMailMessage& m = parsed.Message;

  EXPECT_EQ(m.MessageFormat, mfMIME);
  EXPECT_EQ(m.ContentType, u"multipart/mixed");
  EXPECT_EQ(m.Subject, u"Quarterly report");
  EXPECT_EQ(m.From.Email(), u"ann@example.org");
  EXPECT_EQ(m.From.Name(), u"Ann Example");
  ASSERT_EQ(m.ToList.Count(), 1);
  EXPECT_EQ(m.ToList.GetItem(0).Email(), u"bob@example.org");
  // The message id keeps its angle brackets, unlike the ContentID of an image part, which is
  // expected without them.
  EXPECT_EQ(m.MessageID, u"<fixture-1@example.org>");

  ASSERT_NE(m.Text(), nullptr);
  EXPECT_EQ(Joined(SplitLines(m.Text()->Text())), u"Hello Bob,\nthe report is attached.\n");
  ASSERT_NE(m.Html(), nullptr);
  EXPECT_EQ(Joined(SplitLines(m.Html()->Text())),
            u"<html><body><p>Hello Bob,</p><p>the report is attached.</p></body></html>\n");
  // Compares addresses: with both a text and an HTML body present, MessageText has to return the
  // HTML body's own string, not the plain text and not a copy.
  EXPECT_EQ(&m.MessageText(), &m.Html()->Text());

  const TMpAttachmentList attachments = m.Attachments();
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0]->FileName(), u"report.pdf");
  EXPECT_EQ(attachments[0]->ContentType(), u"application/pdf");
  EXPECT_EQ(parsed.DataOf(attachments[0]), PdfBytes());
  EXPECT_TRUE(m.Images().empty());
}

// The same PNG data is classified by where it stands. As the whole message it becomes the single
// TMpTextBody; as a part of a multipart it becomes an image body, listed by Images and not by
// Attachments.
TEST(MailMessage, AnImagePartIsTextAloneAndAnInlineImageInAMultipart)
{
  TParsedMessage single;
  single.Load("Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n");
  ASSERT_EQ(single.Message.Bodies().Count(), 1);
  EXPECT_NE(dynamic_cast<TMpTextBody*>(&single.Message.Bodies().Items(0)), nullptr);

  TParsedMessage multi;
  multi.Load(
    "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nsee the picture\r\n"
    "--b\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <pic@x>\r\n"
    "Content-Disposition: inline; filename=\"blue.png\"\r\n\r\niVBORw0KGgo=\r\n--b--\r\n");
  const TMpImageList images = multi.Message.Images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->ContentID, u"pic@x");
  EXPECT_EQ(images[0]->FileName(), u"blue.png");
  // The base64 text decodes to the eight bytes 89 50 4E 47 0D 0A 1A 0A. None of them is zero, so
  // comparing with a plain literal sees the whole value.
  EXPECT_EQ(multi.DataOf(images[0]), "\x89PNG\r\n\x1A\n");
  EXPECT_TRUE(multi.Message.Attachments().empty());
}

// The first field with a decisive value wins, in the order of the source: "Importance: Low" before
// "X-Priority: 1" gives low. A value of normal settles nothing, so a later X-MSMail-Priority still
// counts. The value has to match as a whole, which is why "1 (Highest)" leaves the priority
// normal.
TEST(MailMessage, PriorityComesFromTheFirstFieldThatNamesOne)
{
  const struct {
    const char* header;
    TMpMessagePriority expected;
  } cases[] = {
    {"X-Priority: 1\r\n", mpHigh},
    {"X-Priority: 1 (Highest)\r\n", mpNormal},
    {"X-Priority: 5\r\n", mpLow},
    {"Importance: high\r\n", mpHigh},
    {"Importance: normal\r\nX-MSMail-Priority: Low\r\n", mpLow},
    {"Importance: Low\r\nX-Priority: 1\r\n", mpLow},
    {"", mpNormal},
  };
  for (const auto& c : cases) {
    TParsedMessage parsed;
    parsed.Load(RawByteString("Subject: x\r\n") + c.header + "\r\nbody\r\n");
    EXPECT_EQ(parsed.Message.Priority, c.expected) << c.header;
  }
}

// A delimiter line may carry trailing blanks or tabs, but nothing else after the boundary: "--=_b
// \t" opens a part, while "--=_bX" remains text of the part it stands in. Preamble and epilogue
// lines appear in no body.
TEST(MailMessage, FindsPartsByTheirDelimiterLines)
{
  TParsedMessage parsed;
  parsed.Load(
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n"
    "preamble text\r\n"
    "--=_b \t\r\nContent-Type: text/plain\r\n\r\nfirst\r\n\r\n"
    "--=_bX\r\nnot a delimiter\r\n"
    "--=_b\r\nContent-Type: text/plain; charset=iso-8859-1\r\nX-Note: kept\r\n\r\n"
    "caf\xE9\r\n"
    "--=_b--  \r\nepilogue text\r\n");
  const TMpMessageBodies& bodies = parsed.Message.Bodies();
  ASSERT_EQ(bodies.Count(), 2);
  const auto& first = dynamic_cast<TMpTextBody&>(bodies.Items(0));
  const auto& second = dynamic_cast<TMpTextBody&>(bodies.Items(1));
  EXPECT_EQ(SplitLines(first.Text()), (TStringList{u"first", u"", u"--=_bX", u"not a delimiter"}));
  EXPECT_EQ(SplitLines(second.Text()), (TStringList{u"caf\u00E9"}));
  EXPECT_EQ(second.CharSet, u"iso-8859-1");
  EXPECT_EQ(second.ExtraFields, (TStringList{u"X-Note: kept"}));
  EXPECT_EQ(second.RawStart, 12);
  EXPECT_EQ(second.EncodedStart, 15);
  EXPECT_EQ(second.EncodedLines, 1);
  EXPECT_EQ(second.EncodedSize, 6);
}

// Covers the splitting rules of single fields: a quoted comma does not separate addresses,
// newsgroups split at commas and lose the blanks around them, and references split at a tab.
// Encoded words are decoded in their own character sets.
TEST(MailMessage, ReadsHeaderProperties)
{
  TParsedMessage parsed;
  parsed.Load(
    "From: =?utf-8?Q?J=C3=BCrgen?= <j@x.de>\r\n"
    "To: a@x.de, \"B, C\" <b@x.de>\r\n"
    "X-NGW-BC: hidden@x.de\r\n"
    "Subject: =?iso-8859-1?Q?Gr=FC=DFe?=\r\n"
    "Newsgroups: comp.a, comp.b\r\n"
    "References: <1@x>\t<2@x>\r\n"
    "X-Mailer: Test\r\n  continued\r\n"
    "\r\nbody\r\n");
  const TMpMailMessage& m = parsed.Message;
  EXPECT_EQ(m.From.Name(), u"J\u00FCrgen");
  ASSERT_EQ(m.ToList.Count(), 2);
  EXPECT_EQ(m.ToList.GetItem(1).Name(), u"B, C");
  ASSERT_EQ(m.BCCList.Count(), 1);
  EXPECT_EQ(m.BCCList.GetItem(0).Email(), u"hidden@x.de");
  EXPECT_EQ(m.Subject, u"Gr\u00FC\u00DFe");
  EXPECT_EQ(m.NewsGroups, (TStringList{u"comp.a", u"comp.b"}));
  EXPECT_EQ(m.References, (TStringList{u"<1@x>", u"<2@x>"}));
  // X-NGW-BC fills BCCList and is still listed among the extra fields. Unfolding removes only the
  // line break, so both blanks before "continued" survive.
  EXPECT_EQ(m.ExtraFields, (TStringList{u"X-NGW-BC: hidden@x.de", u"X-Mailer: Test  continued"}));
  // Raw header lines are counted before unfolding: seven fields, one of them on two lines, make 8.
  // The empty line is index 8, so the body starts at 9.
  EXPECT_EQ(m.RawHeader.size(), 8u);
  EXPECT_EQ(m.EncodedStart, 9);
  // Without MIME-Version or Content-Type the format is reported as mfUUencode, even though the
  // body holds no uuencoded block.
  EXPECT_EQ(m.MessageFormat, mfUUencode);
}

// What counts as a terminating zero depends on the width of a character. In "utf-16le" the six
// bytes of "Hi!" end in a zero that is half of the last character and must stay; the eight-byte
// row ends in a whole zero character, which goes. In a single-byte character set one zero byte is
// enough. The explicit lengths are needed because a plain literal would stop at the first zero.
TEST(MailMessage, ATextBodyLosesOnlyItsTerminatingZero)
{
  const struct {
    const char* charset;
    RawByteString data;
  } cases[] = {
    {"utf-16le", RawByteString("H\0i\0!\0", 6)},
    {"utf-16le", RawByteString("H\0i\0!\0\0\0", 8)},
    {"utf-16be", RawByteString("\0H\0i\0!", 6)},
    {"unicode", RawByteString("H\0i\0!\0", 6)},
    {"iso-8859-1", RawByteString("Hi!\0", 4)},
    {"iso-8859-1", "Hi!"},
  };
  for (const auto& c : cases) {
    TParsedMessage parsed;
    parsed.Load(RawByteString("Content-Type: text/plain; charset=") + c.charset +
                "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(c.data));
    ASSERT_NE(parsed.Message.Text(), nullptr) << c.charset;
    EXPECT_EQ(Joined(SplitLines(parsed.Message.Text()->Text())), u"Hi!\n") << c.charset << " " << c.data.size();
  }
}

// Date is compared in local time and DateUTC in UTC. Both dated rows name one instant: 08:12:31 at
// -0500 and 14:12:31 at +0100 are 13:12:31 UTC. Date wins over Received, and without it the
// topmost Received field is used.
TEST(MailMessage, DateComesFromTheDateFieldOrTheFirstReceivedField)
{
  // The expected local value goes through UtcToLocal, so the rows hold in whatever time zone the
  // test runs. Zones are fractions of a day, so -0500 is -5/24.
  const TDateTime utc = EncodeDateTime(1994, 11, 15, 13, 12, 31, 0);
  const struct {
    const char* header;
    TDateTime local, zone;
  } cases[] = {
    {"Date: Tue, 15 Nov 1994 08:12:31 -0500\r\nReceived: by x; Mon, 1 Jan 2001 00:00:00 +0000\r\n",
     UtcToLocal(utc), -5.0 / 24},
    {"Received: from a by b;\r\n Tue, 15 Nov 1994 14:12:31 +0100\r\nReceived: by c; 2 Jan 2001 00:00:00 +0000\r\n",
     UtcToLocal(utc), 1.0 / 24},
    {"Date: someday\r\n", 0, 0},
  };
  for (const auto& c : cases) {
    TParsedMessage parsed;
    parsed.Load(RawByteString(c.header) + "Subject: s\r\n\r\nbody\r\n");
    // Dates are counted in days, so a tolerance of 1e-8 is slightly under a millisecond. It
    // absorbs rounding in the zone arithmetic without hiding an error of one second.
    EXPECT_NEAR(parsed.Message.Date, c.local, 1e-8) << c.header;
    // A local value of 0 marks the row whose date cannot be read; zone and UTC are not checked
    // there.
    if (c.local != 0) {
      EXPECT_NEAR(parsed.Message.DateZoneBias, c.zone, 1e-8) << c.header;
      EXPECT_NEAR(parsed.Message.DateUTC(), utc, 1e-8) << c.header;
    }
  }
}

// Only a begin line with the mode number directly after the word opens a block, so the two
// lookalike lines stay text, as does an "end" outside a block. Lines before and after the
// attachment are gathered in one text body, which is why there are two bodies and not three.
TEST(MailMessage, UuencodedAttachmentsOpenOnlyAtARealBeginLine)
{
  TParsedMessage parsed;
  parsed.Load(
    "Subject: files\r\n\r\n"
    "Beginning 5 word\r\n"
    "begin here 644 x\r\n"
    "end\r\n"
    "begin 644 notes.txt\r\n#86)C\r\n`\r\nend\r\n"
    "after\r\n");
  const TMpMailMessage& m = parsed.Message;
  ASSERT_EQ(m.Bodies().Count(), 2);
  const auto& text = dynamic_cast<TMpTextBody&>(m.Bodies().Items(0));
  EXPECT_EQ(SplitLines(text.Text()), (TStringList{u"Beginning 5 word", u"begin here 644 x", u"end", u"after"}));
  const TMpAttachmentList attachments = m.Attachments();
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0]->FileName(), u"notes.txt");
  // In the line "#86)C" the first character gives the length, 35 - 32 = 3. The others carry the
  // values 24, 22, 9 and 35, whose 24 bits are the bytes 97, 98 and 99, "abc". The backquote line
  // has length zero and ends the data.
  EXPECT_EQ(parsed.DataOf(attachments[0]), "abc");
  EXPECT_EQ(m.MessageFormat, mfUUencode);
}

// An attachment disposition outweighs the type: both the text/plain and the image/gif part become
// plain attachments. A part without a type is text, and HTML is held in a text body as well.
TEST(MailMessage, ClassifiesPartsByTypeAndDisposition)
{
  TParsedMessage parsed;
  parsed.Load(
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\nA\r\n"
    "--b\r\n\r\nno type\r\n"
    "--b\r\nContent-Type: image/gif\r\nContent-Disposition: attachment\r\n\r\nG\r\n"
    "--b\r\nContent-Type: text/html\r\n\r\n<p>h</p>\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\n\r\n"
    "--b--\r\n");
  const TMpMessageBodies& bodies = parsed.Message.Bodies();
  ASSERT_EQ(bodies.Count(), 5);
  // typeid checks the exact class. A dynamic_cast would not do for the GIF part, because image
  // bodies can also be used as TMpAttachmentBody.
  EXPECT_EQ(typeid(bodies.Items(0)), typeid(TMpAttachmentBody));
  EXPECT_EQ(typeid(bodies.Items(1)), typeid(TMpTextBody));
  EXPECT_EQ(typeid(bodies.Items(2)), typeid(TMpAttachmentBody));
  EXPECT_EQ(typeid(bodies.Items(3)), typeid(TMpTextBody));
  // An empty part delivers nothing.
  EXPECT_TRUE(dynamic_cast<TMpTextBody&>(bodies.Items(4)).Text().empty());
  EXPECT_EQ(parsed.DataOf(&dynamic_cast<TMpAttachmentBody&>(bodies.Items(0))), "A");
  // Text returns the first plain text body. It passes over the text/plain attachment at index 0,
  // and the part it finds is plain text only by default.
  EXPECT_EQ(parsed.Message.Text(), &bodies.Items(1));
}

// When the line after the delimiter is no header field, the part has no header and that line
// already belongs to its text. Both rows must therefore give the same body, with or without the
// separating empty line.
TEST(MailMessage, APartWithoutHeaderLinesIsPlainText)
{
  const struct {
    const char* Name;
    RawByteString Parts;
  } cases[] = {
    {"empty header", "--b\r\n\r\nonly text\r\n--b--\r\n"},
    {"no empty line", "--b\r\nonly text\r\n--b--\r\n"},
  };
  for (const auto& c : cases) {
    TParsedMessage parsed;
    parsed.Load("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n" + c.Parts);
    ASSERT_EQ(parsed.Message.Bodies().Count(), 1) << c.Name;
    TMpTextBody* text = parsed.Message.Text();
    ASSERT_NE(text, nullptr) << c.Name;
    EXPECT_EQ(text->ContentType(), u"text/plain") << c.Name;
    EXPECT_EQ(SplitLines(text->Text()), TStringList{u"only text"}) << c.Name;
  }
}

// In a multipart/digest the default type of a part is message/rfc822 instead of text/plain; an
// explicit type still wins, as in the second part. The attachment takes its name from the inner
// subject, and its data ends without CRLF because the break before a delimiter belongs to the
// delimiter.
TEST(MailMessage, APartWithoutTypeInADigestIsAnAttachedMessage)
{
  TParsedMessage parsed;
  parsed.Load(
    "Content-Type: multipart/digest; boundary=d\r\n\r\n"
    "--d\r\n\r\nSubject: first\r\n\r\none\r\n"
    "--d\r\nContent-Type: text/plain\r\n\r\nplain\r\n--d--\r\n");
  const TMpAttachmentList attachments = parsed.Message.Attachments();
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0]->ContentType(), u"message/rfc822");
  EXPECT_EQ(attachments[0]->FileName(), u"first.eml");
  EXPECT_EQ(parsed.DataOf(attachments[0]), "Subject: first\r\n\r\none");
  ASSERT_NE(parsed.Message.Text(), nullptr);
  EXPECT_EQ(SplitLines(parsed.Message.Text()->Text()), TStringList{u"plain"});
}

// A field line needs a name before the colon with no blank in front of it or inside it; a blank
// right before the colon is allowed, and so are bytes above 127. "From sender Mon Jan 1" has no
// colon but passes as the separator line of an mbox file.
TEST(MailMessage, AHeaderOpensOnlyWithAFieldLine)
{
  const struct {
    std::string_view Line;
    bool Opens;
  } cases[] = {
    {"Subject: x", true}, {"Subject : x", true}, {"X-\xC3\xA9:", true}, {"From sender Mon Jan 1", true},
    {"12345", false},     {": x", false},        {" Subject: x", false}, {"Not a field: x", false},
    {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsHeaderStartLine(c.Line), c.Opens) << c.Line;
}

// Whether a message has a header is decided by its first line that is not
// all blanks: lines of blanks before the fields are a continuation of nothing.
TEST(MailMessage, TheFirstLineThatIsNotBlankDecidesWhetherAHeaderOpens)
{
  // Three outcomes are covered. A first line that is no field makes everything body text, and
  // blank lines skipped on the way to it are kept, as the last row shows. An empty line ends an
  // empty header and is itself dropped. Lines of blanks before a real field vanish, and the header
  // is read normally.
  const struct {
    const char* name;
    RawByteString source;
    const char16_t* subject;
    TStringList text;
  } cases[] = {
    {"number line", "12345\r\nSubject: not a field\r\n\r\nbody\r\n", u"",
     {u"12345", u"Subject: not a field", u"", u"body"}},
    {"empty line", "\r\nSubject: not a field\r\n\r\nbody\r\n", u"", {u"Subject: not a field", u"", u"body"}},
    {"blank line", " \r\nSubject: read\r\n\r\nbody\r\n", u"read", {u"body"}},
    {"blanks and tabs", " \t \r\n\t\r\nSubject: read\r\n\r\nbody\r\n", u"read", {u"body"}},
    {"blanks before a number", " \r\n12345\r\nSubject: not a field\r\n\r\nbody\r\n", u"",
     {u" ", u"12345", u"Subject: not a field", u"", u"body"}},
  };
  for (const auto& c : cases) {
    TParsedMessage parsed;
    parsed.Load(c.source);
    EXPECT_EQ(parsed.Message.Subject, c.subject) << c.name;
    ASSERT_NE(parsed.Message.Text(), nullptr) << c.name;
    EXPECT_EQ(SplitLines(parsed.Message.Text()->Text()), c.text) << c.name;
  }
}

// The encoding is recognised with and without the "x-" prefix and in either case. The begin and
// end lines are part of the wrapping, so only the three decoded bytes reach the attachment.
TEST(MailMessage, DecodesUuencodedTransferEncoding)
{
  for (const char* name : {"x-uuencode", "X-UUENCODE", "uuencode"}) {
    TParsedMessage parsed;
    parsed.Load(RawByteString("Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                              "--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
                              "--b\r\nContent-Type: application/octet-stream; name=abc.bin\r\n"
                              "Content-Transfer-Encoding: ") +
                name + "\r\n\r\nbegin 644 abc.bin\r\n#86)C\r\n`\r\nend\r\n--b--\r\n");
    const TMpAttachmentList attachments = parsed.Message.Attachments();
    ASSERT_EQ(attachments.size(), 1u) << name;
    EXPECT_EQ(parsed.DataOf(attachments[0]), "abc") << name;
  }
}

// The text after the closing delimiter contains a complete, well-formed part on purpose. Nothing
// after "--b--" may be scanned for delimiters again.
TEST(MailMessage, TheEpilogueMakesNoParts)
{
  TParsedMessage parsed;
  parsed.Load(
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n--b--\r\n"
    "epilogue\r\n--b\r\nContent-Type: application/pdf; name=x.pdf\r\n\r\nnot a part\r\n--b--\r\n");
  EXPECT_EQ(parsed.Message.Bodies().Count(), 1);
  EXPECT_TRUE(parsed.Message.Attachments().empty());
}

// A part whose closing delimiter never comes keeps its lines and leaves a
// warning naming the line (from 1, in the whole source) of its delimiter.
TEST(MailMessage, AnUnclosedPartIsReportedAtItsDelimiterLine)
{
  struct {
    const char* name;
    RawByteString source;
    const char16_t* warning;  // none when empty
  } const cases[] = {
      {"closed", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b--\r\n", u""},
      {"outer cut",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nfirst\r\n"
       "--b\r\nContent-Type: text/plain\r\n\r\ncut here\r\n",
       u"MIME part opened at line 7 is never closed (boundary \"b\")"},
      {"inner cut",
       "Content-Type: multipart/mixed; boundary=outer\r\n\r\n--outer\r\n"
       "Content-Type: multipart/alternative; boundary=inner\r\n\r\n--inner\r\nContent-Type: text/plain\r\n\r\n"
       "text\r\n--outer--\r\n",
       u"MIME part opened at line 6 is never closed (boundary \"inner\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TReadDiagnostics diagnostics;
    TParsedMessage parsed;
    {
      // The scope has to enclose Load for warnings to be collected, and its name is what Describe
      // adds as "(in cut.eml)". The braces end it before the entries are read.
      const TReadDiagnosticsScope scope(diagnostics, u"cut.eml");
      parsed.Load(c.source);
    }
    const std::vector<TReadDiagnostic> entries = diagnostics.Entries();
    if (String(c.warning).empty()) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Describe(), String(c.warning) + u" (in cut.eml)");
    ASSERT_NE(parsed.Message.Text(), nullptr);  // what came before the cut is kept
  }
}

// All three spellings mean the boundary "b=1": percent-encoded with a character set (%3D is the
// equals sign), split into the numbered pieces "b" and "=1", and extended form with empty
// character set and language.
TEST(MailMessage, ABoundaryInRfc2231FormSplitsTheMultipart)
{
  const RawByteString parameters[] = {"boundary*=us-ascii''b%3D1", "boundary*0=\"b\"; boundary*1=\"=1\"",
                                      "boundary*=''b=1"};
  for (const RawByteString& parameter : parameters) {
    TParsedMessage parsed;
    parsed.Load("Content-Type: multipart/mixed; " + parameter +
                "\r\n\r\n--b=1\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                "--b=1\r\nContent-Type: application/pdf; name=x.pdf\r\n\r\npdf\r\n--b=1--\r\n");
    ASSERT_NE(parsed.Message.Text(), nullptr) << parameter;
    EXPECT_EQ(SplitLines(parsed.Message.Text()->Text()), TStringList{u"body"}) << parameter;
    EXPECT_EQ(parsed.Message.Attachments().size(), 1u) << parameter;
  }
}

// The disposition's file name comes before the type's name (RFC 2183).
TEST(MailMessage, AnInlineImageIsNamedByItsDispositionFirst)
{
  // The file name may come plain, in numbered pieces ("bl" and "ue.png") or percent-encoded with a
  // character set, where %C3%BC is one letter in UTF-8. The name of the Content-Type is used only
  // if the disposition has none, as in the last row.
  const struct {
    RawByteString Header;
    const char16_t* Name;
  } cases[] = {
    {"Content-Type: image/png\r\nContent-Disposition: inline; filename=\"blue.png\"", u"blue.png"},
    {"Content-Type: image/png\r\nContent-Disposition: inline; filename*0=\"bl\"; filename*1=\"ue.png\"",
     u"blue.png"},
    {"Content-Type: image/png\r\nContent-Disposition: inline; filename*=utf-8''bl%C3%BC.png", u"bl\u00FC.png"},
    {"Content-Type: image/png; name=\"type.png\"\r\nContent-Disposition: inline; filename=\"other.png\"",
     u"other.png"},
    {"Content-Type: image/png; name=\"type.png\"\r\nContent-Disposition: inline", u"type.png"},
  };
  for (const auto& c : cases) {
    TParsedMessage parsed;
    parsed.Load("Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
                "<img src=cid:p>\r\n--b\r\n" +
                c.Header + "\r\nContent-ID: <p>\r\n\r\nPNG\r\n--b--\r\n");
    const TMpImageList images = parsed.Message.Images();
    ASSERT_EQ(images.size(), 1u) << c.Header;
    EXPECT_EQ(images[0]->FileName(), c.Name) << c.Header;
  }
}

// Names are tried in order: disposition, type, then description. In a file name parameter a tab is
// dropped and a question mark becomes an underscore, while the description row keeps its tab.
// "Invoice" gets an extension from the type, .pdf or .dat, but "abc" is expected unchanged. For
// message/rfc822 the inner subject is used, even when there is a description.
TEST(MailMessage, NamesAttachmentsByTheirHeaderFields)
{
  const struct {
    const char* header;
    const char16_t* expected;
  } cases[] = {
    {"Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n filename*0*=utf-8''%E2%82%AC;\r\n"
     " filename*1=\".pdf\"\r\n",
     u"\u20AC.pdf"},
    {"Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a\tb.pdf\"\r\n", u"ab.pdf"},
    {"Content-Type: application/pdf; name=\"q?.pdf\"\r\n", u"q_.pdf"},
    {"Content-Type: application/pdf; name=\"type.pdf\"\r\nContent-Disposition: attachment; filename=\"d.pdf\"\r\n",
     u"d.pdf"},
    {"Content-Type: application/octet-stream\r\nContent-Description: Invoice\r\n", u"Invoice.dat"},
    {"Content-Type: application/pdf\r\nContent-Description: Invoice\r\n", u"Invoice.pdf"},
    {"Content-Type: application/pdf; name=\"inv.pdf\"\r\nContent-Description: Invoice\r\n", u"inv.pdf"},
    {"Content-Type: application/octet-stream\r\nContent-Description: a\tb.txt\r\n", u"a\tb.txt"},
    {"Content-Type: application/octet-stream\r\nContent-Description: abc\r\n", u"abc"},
    {"Content-Type: message/rfc822\r\n", u"Re_ plans_.eml"},
    {"Content-Type: message/rfc822\r\nContent-Description: Forwarded message\r\n", u"Re_ plans_.eml"},
  };
  for (const auto& c : cases) {
    TParsedMessage parsed;
    // Each header already ends with CRLF, so the CRLF that follows makes the empty line and
    // "Subject: Re: plans?" is content. Only the message/rfc822 rows read it as a header, which
    // gives "Re_ plans_.eml".
    parsed.Load(RawByteString("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n") + c.header +
                "\r\nSubject: Re: plans?\r\n\r\ninner\r\n--b--\r\n");
    const TMpAttachmentList attachments = parsed.Message.Attachments();
    ASSERT_EQ(attachments.size(), 1u) << c.header;
    EXPECT_EQ(attachments[0]->FileName(), c.expected) << c.header;
  }
}

// An attached message without a subject still has a name of its own.
TEST(MailMessage, AnAttachedMessageWithoutSubjectIsNamedMessage)
{
  const struct {
    const char* name;
    const char* inner;
  } cases[] = {
    {"no subject", "From: a@example.org\r\n\r\ninner\r\n"},
    {"empty subject", "Subject: \r\n\r\ninner\r\n"},
    {"no header", "\r\ninner\r\n"},
  };
  for (const auto& c : cases) {
    TParsedMessage parsed;
    // The inner message follows the part's header directly, so the "no header" row, which begins
    // with an empty line, is a message whose own header is empty.
    parsed.Load(RawByteString("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                              "Content-Type: message/rfc822\r\n\r\n") +
                c.inner + "--b--\r\n");
    const TMpAttachmentList attachments = parsed.Message.Attachments();
    ASSERT_EQ(attachments.size(), 1u) << c.name;
    EXPECT_EQ(attachments[0]->FileName(), u"message.eml") << c.name;
  }
}

// Builds 40 nested multiparts that are never closed, with a text part in the innermost. The test
// only means something while kMaxMimeNesting + 1 is below 40; a higher limit needs more levels
// here.
TEST(MailMessage, NestedMultipartsAreCapped)
{
  RawByteString text = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
  constexpr int levels = 40;
  for (int i = 1; i <= levels; ++i) {
    text += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) +
            "\r\n\r\n";
  }
  text += "--b" + std::to_string(levels) + "\r\nContent-Type: text/plain\r\n\r\ndeep\r\n";
  TParsedMessage parsed;
  parsed.Load(text);
  int depth = 0;
  const TMpMessageBodies* bodies = &parsed.Message.Bodies();
  // Walks down as long as a level holds exactly one body and that body is a multipart, counting
  // the levels the parser really built.
  while (bodies->Count() == 1) {
    auto* multipart = dynamic_cast<TMpMultipartBody*>(&bodies->Items(0));
    if (!multipart) break;
    bodies = &multipart->Bodies();
    ++depth;
  }
  EXPECT_EQ(depth, kMaxMimeNesting + 1);
  // The text lies below the cap, so it must not turn up as a text body.
  EXPECT_EQ(parsed.Message.Text(), nullptr);
}

// The header is read without the body: the same fields as from the whole
// message wherever the line breaks fall against the read chunks, and the body
// of a large message stays unread.
TEST(MailMessage, LoadHeaderReadsTheHeaderBlockOnly)
{
  const RawByteString body(1 << 20, 'x');
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    // The pads shift the later line breaks by a few bytes. With "\n" and a pad of 8170 the X-Pad
    // line ends at offset 8193, with 8180 at 8203; "\r\n" moves it once more. This puts breaks,
    // and the two bytes of a CRLF, in different places against the reads.
    for (std::size_t pad : {0, 8170, 8180, 8185, 8188, 8190, 24570, 24580}) {
      // "Not: a field" looks like a header line but follows the empty line, so it would show up in
      // ExtraFields if reading went on too far.
      const RawByteString text = std::string("Subject: padded") + eol + "X-Pad: " + RawByteString(pad, 'p') + eol +
                                 "From: Ann <ann@example.org>" + eol + eol + "Not: a field" + eol + body;
      TMpMailMessage whole, head;
      TMemoryStream wholeStream(text), headStream(text);
      whole.LoadMessage(wholeStream);
      head.LoadHeader(headStream);
      SCOPED_TRACE(pad);
      EXPECT_EQ(head.Subject, u"padded");
      EXPECT_EQ(head.From.Email(), u"ann@example.org");
      EXPECT_EQ(head.RawHeader, whole.RawHeader);
      EXPECT_EQ(head.ExtraFields, whole.ExtraFields);
      EXPECT_EQ(head.EncodedStart, whole.EncodedStart);
      // LoadHeader may read somewhat past the header, but the body is 1 MB and the header at most
      // about 25 KB, so stopping before the middle proves that the body was not read through.
      EXPECT_LT(headStream.Position(), static_cast<std::int64_t>(text.size()) / 2);
    }
  }
}

// A line that says only "end" is ordinary text when no uuencoded block is open, and the empty line
// at the end of the body adds no line to the text.
TEST(MailMessage, AMessageWithoutMimeFieldsIsOnePlainText)
{
  TParsedMessage parsed;
  parsed.Load("Subject: plain\r\n\r\nline\r\nend\r\n\r\n");
  EXPECT_EQ(parsed.Message.MessageFormat, mfUUencode);
  ASSERT_EQ(parsed.Message.Bodies().Count(), 1);
  ASSERT_NE(parsed.Message.Text(), nullptr);
  EXPECT_EQ(SplitLines(parsed.Message.Text()->Text()), (TStringList{u"line", u"end"}));
}

TEST(MailMessage, ParsesALargeAttachmentInLinearTime)
{
  // Must return void, because a failing ASSERT_EQ leaves the lambda with a plain return.
  const auto parse = [](int size) {
    RawByteString data(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 3);
    const RawByteString text = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                               "hi\r\n--b\r\nContent-Type: application/zip\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                               Base64Lines(data) + "--b--\r\n";
    TParsedMessage parsed;
    parsed.Load(text);
    const TMpAttachmentList attachments = parsed.Message.Attachments();
    ASSERT_EQ(attachments.size(), 1u);
    // Compares inside EXPECT_TRUE so that a mismatch does not print two buffers of half a megabyte
    // or more.
    EXPECT_TRUE(parsed.DataOf(attachments[0]) == data);
  };
  EXPECT_TRUE(testing::GrowsLinearly(parse, 512 * 1024));
}

}  // namespace
}  // namespace qvx
