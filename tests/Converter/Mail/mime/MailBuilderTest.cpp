/*
 * Builds mail messages from texts, pages and files, and checks the body tree, the generated header
 * and the written source. Other tests load a message from bytes and write or rebuild it. The
 * fixture supplies real files in a temporary folder and a counter in place of the boundary
 * generator, so that headers can be compared as text. Attachment data passes through the message's
 * callbacks, which the tests replace with memory streams.
 */
#include <gtest/gtest.h>

#include <map>

#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpMailMessage.h"
#include "support/TempFolder.h"

namespace qvx {
using testing::TempFolder;
namespace {

// A folder of its own with files to build messages from.
class MailBuilder : public ::testing::Test {
protected:
  String WriteFile(StringView name, const RawByteString& bytes)
  {
    const String path = FFolder / name;
    TMemoryStream(bytes).SaveToFile(path);
    return path;
  }

  static void UseNumberedBoundaries(TMpMailMessage& message)
  {
    // The counter lives in the lambda, so each message starts at BOUNDARY-1 and goes up by one
    // with every call.
    message.BoundaryGenerator = [n = 0]() mutable { return u"BOUNDARY-" + IntToStr(++n); };
  }

  static String HeaderText(TMpMailMessage& message)
  {
    String text;
    // The header is read through HeaderSource, which can draw a new boundary from the generator;
    // calling this twice on one message may give different texts.
    for (const String& line : message.HeaderSource()) text += line + u"\n";
    return text;
  }

  const TempFolder FFolder;
};

RawByteString BinaryBytes()
{
  RawByteString bytes;
  // A fixed formula keeps failures repeatable. The values are spread widely enough to include
  // bytes that need a transfer encoding.
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 131) ^ (i >> 3)));
  return bytes;
}

TEST_F(MailBuilder, TextHtmlAndAPictureMakeARelatedMessage)
{
  const String picture = WriteFile(u"logo.png", "\x89PNG\r\n\x1A\n-picture-");
  TMpMailMessage m;
  UseNumberedBoundaries(m);
  // The page refers to the picture by its file path, and the same path is in the picture list. The
  // builder matches the two and replaces the path with a "cid:" link.
  m.BuildMessage(u"Plain text", u"<p>Logo: <img src=\"" + picture + u"\"></p>", {}, {picture});
  m.From.SetFullAddress(u"J\u00FCrgen M\u00FCller <jm@example.org>");
  m.ToList.Add(u"bob@example.org");
  m.Subject = u"Gr\u00FC\u00DFe aus K\u00F6ln";
  m.SetCharSet(u"utf-8");

  EXPECT_EQ(m.ContentType, u"multipart/related");
  // Two levels are expected: the outer related part holds the text and HTML alternatives as its
  // first body and the picture as its second.
  EXPECT_EQ(m.ContentSubType, u"multipart/alternative");
  ASSERT_EQ(m.Bodies().Count(), 2);
  auto& alternative = dynamic_cast<TMpMultipartBody&>(m.Bodies().Items(0));
  EXPECT_EQ(alternative.ContentType(), u"multipart/alternative");
  const TMpImageList images = m.Images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->ContentType(), u"image/png");
  // Only the start is fixed; the part after '@' is not compared here, so the link below is built
  // from the actual ContentID.
  EXPECT_TRUE(images[0]->ContentID.starts_with(u"logo.png@"));
  ASSERT_NE(m.Html(), nullptr);
  EXPECT_EQ(SplitLines(m.Html()->Text()),
            (TStringList{u"<p>Logo: <img src=\"cid:" + images[0]->ContentID + u"\"></p>"}));

  TMemoryStream golden;
  // QVX_FIXTURES has to be a string literal from the build, as it is joined to the path at compile
  // time.
  golden.LoadFromFile(Utf8ToString(QVX_FIXTURES "/mail/related_header.txt"));
  EXPECT_EQ(HeaderText(m), Utf8ToString(golden.Data()));
}

// A page given to the builder becomes the HTML body as it is: a large page
// converted from RTF is moved into the message, never copied or cut into lines.
TEST_F(MailBuilder, TheHtmlPageMovesIntoTheMessage)
{
  String page;
  for (int i = 0; i < 1000; ++i) page += u"<p class=rvps0>line</p>\r\n";
  // The address of the characters is the proof of the move. A copy would have a buffer of its own,
  // and the page is far too long for the short-string storage inside the object.
  const char16_t* const data = page.data();
  TMpMailMessage m;
  m.BuildMessage(u"text", std::move(page), {WriteFile(u"a.bin", BinaryBytes())});
  ASSERT_NE(m.Html(), nullptr);
  EXPECT_EQ(m.Html()->Text().data(), data);
  // Each paragraph is 23 characters plus CR LF, so 25 in all, and the size shows that no line
  // break was changed or added.
  EXPECT_EQ(m.Html()->Text().size(), 1000u * 25);

  String again = m.Html()->Text();
  const char16_t* const set = again.data();
  m.Html()->SetText(std::move(again));
  EXPECT_EQ(m.Html()->Text().data(), set);
  // Text from elsewhere gets its line breaks as CR LF.
  m.Html()->SetText(u"a\nb\rc");
  EXPECT_EQ(m.Html()->Text(), u"a\r\nb\r\nc\r\n");
}

TEST_F(MailBuilder, AttachmentsMakeAMixedMessage)
{
  const String file = WriteFile(u"data.bin", BinaryBytes());
  TMpMailMessage html;
  // An empty first argument means that no plain text body is made: the HTML comes first, followed
  // by the file.
  html.BuildMessage({}, u"<b>hi</b>", {file});
  EXPECT_EQ(html.ContentType, u"multipart/mixed");
  ASSERT_EQ(html.Bodies().Count(), 2);
  EXPECT_EQ(html.Bodies().Items(0).ContentType(), u"text/html");
  EXPECT_EQ(html.Bodies().Items(1).Encoding, cmBase64);

  TMpMailMessage none;
  none.BuildMessage({}, {}, {file});
  ASSERT_EQ(none.Bodies().Count(), 2);
  // With neither text nor HTML, a text body still takes the first place. The exact type is
  // compared, because a dynamic_cast would also accept a derived class.
  EXPECT_EQ(typeid(none.Bodies().Items(0)), typeid(TMpTextBody));
  EXPECT_EQ(none.Attachments().size(), 1u);
}

TEST_F(MailBuilder, AWrittenMessageReadsBackToTheSameContent)
{
  const RawByteString bytes = BinaryBytes();
  const String file = WriteFile(u"data.bin", bytes);
  // The long second line passes the usual line width, so the text has to survive soft breaks as
  // well as the umlauts.
  const String text = u"Zeile eins \u00E4\u00F6\u00FC\r\nline two with a long tail " + String(100, u'x');
  TMpMailMessage built;
  built.SetCharSet(u"utf-8");
  built.BuildMessage(text, u"<p>html</p>", {file});
  built.Subject = u"round trip";
  built.Date = EncodeDateTime(2021, 7, 4, 9, 30, 15, 0);
  TMemoryStream saved;
  built.SaveMessage(saved);

  TMpMailMessage read;
  RawByteString attachment;
  // The handler supplies the stream that receives the decoded attachment. It has to be set before
  // LoadMessage, which calls it.
  read.OnSaveAttachment = [](TMpMailMessage&, TMpAttachmentBody&, String&, TStreamPtr& stream, bool&) {
    stream = std::make_shared<TMemoryStream>();
  };
  read.OnAttachmentSaved = [&](TMpMailMessage&, TMpAttachmentBody&, const String&, TStream& stream) {
    // ReadRest reads from the current position, so the captured bytes also show that the stream
    // arrives rewound.
    attachment = stream.ReadRest();
  };
  // Saving leaves the position at the end; without this, LoadMessage would find nothing to read.
  saved.SetPosition(0);
  read.LoadMessage(saved);
  EXPECT_EQ(read.Subject, u"round trip");
  // Dates count in days, so 1e-8 is just under a millisecond.
  EXPECT_NEAR(read.Date, built.Date, 1e-8);
  ASSERT_NE(read.Text(), nullptr);
  EXPECT_EQ(SplitLines(read.Text()->Text()),
            (TStringList{u"Zeile eins \u00E4\u00F6\u00FC", text.substr(text.find(u"line"))}));
  ASSERT_NE(read.Html(), nullptr);
  EXPECT_EQ(SplitLines(read.Html()->Text()), (TStringList{u"<p>html</p>"}));
  ASSERT_EQ(read.Attachments().size(), 1u);
  EXPECT_EQ(read.Attachments()[0]->FileName(), u"data.bin");
  EXPECT_TRUE(attachment == bytes);
}

TEST_F(MailBuilder, AUuencodedMessageIsWrittenBackAsUuencode)
{
  TMpMailMessage m;
  // There is no MIME header here; the "begin" line inside the body is what marks the attachment.
  TMemoryStream source("Subject: files\r\n\r\ntext\r\nbegin 644 notes.txt\r\n#86)C\r\n`\r\nend\r\n");
  m.LoadMessage(source);
  // The data wasn't kept at loading, so this handler supplies it when the message is written.
  // Setting handled tells the message to use this stream.
  m.OnLoadAttachment = [](TMpMailMessage&, TMpAttachmentBody&, String&, TStreamPtr& stream, bool& handled) {
    stream = std::make_shared<TMemoryStream>("abc");
    handled = true;
  };
  EXPECT_EQ(m.MessageSource(),
            (TRawLines{"Subject: files", "", "text", "begin 644 notes.txt", "#86)C", "`", "end"}));
}

TEST_F(MailBuilder, AnAttachmentNameReadFromAMessageOpensNoFile)
{
  const String secret = WriteFile(u"secret.txt", "top secret");
  TMpMailMessage m;
  // The attachment part is empty and its file name is the full path of an existing file. Writing
  // the message must not fill the part from that file, since the name comes from the message and
  // not from the user.
  TMemoryStream source(
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
    "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"" +
    StringToUtf8(secret) + "\"\r\n\r\n--b--\r\n");
  m.LoadMessage(source);
  ASSERT_EQ(m.Attachments().size(), 1u);
  EXPECT_EQ(m.Attachments()[0]->FileName(), secret);
  for (const RawByteString& line : m.MessageSource()) {
    EXPECT_EQ(line.find("top secret"), RawByteString::npos);
    // The same content is looked for in base64, the other form in which an attachment could be
    // written.
    EXPECT_EQ(line.find("dG9wIHNlY3JldA"), RawByteString::npos);
  }
}

TEST_F(MailBuilder, RebuildsTheHeaderOfAParsedMessage)
{
  TMpMailMessage m;
  UseNumberedBoundaries(m);
  // The bytes FC and DF are Latin-1, as the charset of Content-Type declares. The literal is split
  // before "e" because a hex escape would take that letter as another digit.
  TMemoryStream source(
    "From: a@x.org\r\nSubject: Gr\xFC\xDF" "e\r\nX-Custom: one\r\n  two\r\nList-Unsubscribe: <mailto:u@x.org>\r\n"
    "Content-Type: multipart/mixed; boundary=\"orig\"; charset=iso-8859-1\r\n\r\n"
    "--orig\r\nContent-Type: text/plain\r\n\r\nhi\r\n--orig--\r\n");
  m.LoadMessage(source);
  EXPECT_EQ(m.Subject, u"Gr\u00FC\u00DF" u"e");
  // The header is generated anew: the subject becomes an encoded word, the old boundary is
  // replaced, and the unfolded custom fields follow the standard ones.
  EXPECT_EQ(HeaderText(m),
            u"From: a@x.org\n"
            u"Subject: =?iso-8859-1?Q?Gr=FC=DFe?=\n"
            u"MIME-Version: 1.0\n"
            u"Content-Type: multipart/mixed; boundary=\"BOUNDARY-1\"\n"
            u"List-Unsubscribe: <mailto:u@x.org>\n"
            u"X-Custom: one  two\n"
            u"\n");

  m.IncludeRFC822Header = false;
  // This second reading draws the next boundary, BOUNDARY-2, and leaves out the fields of the
  // message itself.
  EXPECT_EQ(HeaderText(m), u"Content-Type: multipart/mixed; boundary=\"BOUNDARY-2\"\n\n");
}

}  // namespace
}  // namespace qvx
