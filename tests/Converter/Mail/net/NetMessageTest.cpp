// Messages written as EML: the part writer's layout, the builder and the
// generated header block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/net/NetHeaderCoder.h"
#include "Converter/Mail/net/NetMessageBuilder.h"
#include "Converter/Mail/net/NetMessageClient.h"

namespace qvx {
namespace {

// Pins the header charset (by the locale) and the zone of the dates.
class NetMessage : public ::testing::Test {
protected:
  void SetUp() override
  {
    Keep("LC_ALL", "C.UTF-8");
    Keep("TZ", "Europe/Berlin");
    // A changed TZ surely reaches the C library's zone data through tzset; without it, dates could
    // still be written with the previous offset.
    tzset();
  }
  void TearDown() override
  {
    // Puts the environment back for the tests that follow in this process, including a variable
    // that a test changed itself after SetUp had saved it.
    for (const auto& [name, value] : FSaved) {
      if (value.has_value)
        setenv(name.c_str(), value.text.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    tzset();
  }

private:
  // Tells a variable that was not set from one set to an empty string; the first must be removed
  // again, not set to "".
  struct TSaved {
    bool has_value;
    std::string text;
  };
  // Saves the old value as a copy before setenv, which may invalidate the pointer from getenv.
  // Call it once per name: a second call would save the test's own value as the old one.
  void Keep(const char* name, const char* value)
  {
    const char* old = std::getenv(name);
    FSaved[name] = {old != nullptr, old ? old : ""};
    setenv(name, value, 1);
  }
  std::map<std::string, TSaved> FSaved;
};

std::string Write(TNetMessage& message, std::int64_t limit = kMaxEMLOutputSize)
{
  TMemoryStream stream;
  message.SaveToStream(stream, false, limit);
  return stream.Data();
}

// The lines of the output with each boundary replaced by B1, B2, ... in the
// order they first appear.
std::vector<std::string> Lines(const std::string& text)
{
  // Splits at CR LF and demands it at the end of the last line too. That final break gives no
  // extra element, so a "" at the end of an expected list stands for a real empty line in the
  // output.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  std::vector<std::string> boundaries;
  for (const std::string& line : lines) {
    const std::size_t at = line.find("boundary=\"");
    // The 10 skips boundary=" and the 34 is the length of a generated boundary, which the
    // Boundaries test pins. If that length changes, this must change with it.
    if (at != std::string::npos) boundaries.push_back(line.substr(at + 10, 34));
  }
  // The replacement also reaches the delimiter lines, so a closing line reads --B1--. An outer
  // container declares its boundary before an inner one, which makes B1 the outermost.
  for (std::string& line : lines) {
    for (std::size_t i = 0; i < boundaries.size(); ++i) {
      const std::size_t at = line.find(boundaries[i]);
      if (at != std::string::npos) line.replace(at, boundaries[i].size(), "B" + std::to_string(i + 1));
    }
  }
  return lines;
}

// The lines after the header block's Content-Type (which differs per case).
std::vector<std::string> BodyLines(const std::vector<std::string>& lines)
{
  // The result starts with the empty line that ends the header block, hence the leading "" in the
  // expected lists. Without such a line the result is empty.
  std::size_t i = 0;
  while (i < lines.size() && !lines[i].empty()) ++i;
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
}

// The parent is the index of a container part added earlier; -1 puts the part at the top level.
// The reference returned lets a test set further fields.
TNetText& AddText(TNetMessage& message, StringView type, TStringList body, int parent = -1)
{
  TNetText& part = message.MessageParts.Add<TNetText>(std::move(body));
  part.SetContentType(type);
  part.ParentPart = parent;
  return part;
}

TNetAttachmentMemory& AddAttachment(TNetMessage& message, const RawByteString& data, int parent = -1)
{
  TNetAttachmentMemory& part = message.MessageParts.Add<TNetAttachmentMemory>();
  // This stream ends with the function while the message is written later, so the part has to hold
  // the data itself after loading.
  TMemoryStream stream(data);
  part.LoadFromStream(stream);
  part.ParentPart = parent;
  return part;
}

TEST_F(NetMessage, TopLevelPartsLayout)
{
  // No content type is set: several parts at the top level make the message multipart/mixed by
  // themselves. Parts come out in the order they were added, and a path in FileName is cut to
  // a.bin. The March date lies before summer time, hence +0100.
  TNetMessage message;
  AddText(message, u"text/html; charset=utf-8", {u"<p>Hi</p>"});
  AddText(message, u"text/plain; charset=utf-8", {u"Hi", u".dot"});
  AddAttachment(message, "abc").FileName = u"/tmp/a.bin";
  message.Date = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  const std::vector<std::string> lines = Lines(Write(message));
  const std::vector<std::string> expected = {
    "Content-Type: multipart/mixed; boundary=\"B1\"", "MIME-Version: 1.0", "Date: Tue, 5 Mar 2024 14:07:09 +0100", "",
    "This is a multi-part message in MIME format", "", "--B1", "Content-Type: text/html; charset=\"utf-8\"",
    "Content-Transfer-Encoding: quoted-printable", "Content-Disposition: inline", "", "<p>Hi</p>", "", "--B1",
    "Content-Type: text/plain; charset=\"utf-8\"", "Content-Transfer-Encoding: quoted-printable",
    "Content-Disposition: inline", "", "Hi", ".dot", "", "--B1", "Content-Type: application/octet-stream;",
    "\tname=\"a.bin\"", "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
    "\tfilename=\"a.bin\"", "", "YWJj", "", "--B1--", ""};
  EXPECT_EQ(lines, expected);
}

TEST_F(NetMessage, NestedContainerClosesFirst)
{
  TNetMessage message;
  message.SetContentType(u"multipart/mixed");
  AddText(message, u"multipart/alternative", {});
  // The 0 is the index of the multipart/alternative part just added, so both texts go into that
  // container.
  AddText(message, u"text/plain", {u"p"}, 0);
  AddText(message, u"text/html", {u"h"}, 0);
  AddAttachment(message, "x");
  const std::vector<std::string> body = BodyLines(Lines(Write(message)));
  // The attachment is back at the top level, so --B2-- has to come before its --B1 line; otherwise
  // a reader would count it as a third alternative.
  const std::vector<std::string> expected = {"", "This is a multi-part message in MIME format", "", "--B1",
                                             "Content-Type: multipart/alternative;", "\tboundary=\"B2\"", "",
                                             "--B2", "Content-Type: text/plain",
                                             "Content-Transfer-Encoding: quoted-printable",
                                             "Content-Disposition: inline", "", "p", "", "--B2",
                                             "Content-Type: text/html", "Content-Transfer-Encoding: quoted-printable",
                                             "Content-Disposition: inline", "", "h", "", "--B2--", "", "--B1",
                                             "Content-Type: application/octet-stream",
                                             "Content-Transfer-Encoding: base64", "Content-Disposition: attachment",
                                             "", "eA==", "", "--B1--", ""};
  EXPECT_EQ(body, expected);
}

TEST_F(NetMessage, PartDefaultsAndEncodings)
{
  TNetMessage message;
  RawByteString data;
  // Byte values 0 to 199 take in NUL, line breaks and non-ASCII bytes, none of which may upset the
  // base64 lines.
  for (int i = 0; i < 200; ++i) data.push_back(static_cast<char>(i));
  AddAttachment(message, data);
  TNetText& text = AddText(message, u"text/plain; charset=utf-8", {u"caf\u00E9"});
  // A declared 7bit cannot carry the accented character, so the writer raises it to 8bit; the next
  // part is pure ASCII and keeps 7bit.
  text.ContentTransfer = u"7bit";
  AddText(message, u"text/plain; charset=utf-8", {u"plain"}).ContentTransfer = u"7bit";
  const std::string out = Write(message);
  const std::vector<std::string> lines = Lines(out);
  auto find = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(find("Content-Type: application/octet-stream"));
  EXPECT_TRUE(find("Content-Disposition: attachment"));
  std::size_t base64Lines = 0;
  // A full base64 line holds 57 bytes in 76 characters. The last 29 bytes give 40 characters and
  // are not counted.
  for (const std::string& line : lines) base64Lines += line.size() == 76 ? 1 : 0;
  EXPECT_EQ(base64Lines, 3u);  // 200 bytes: 57 + 57 + 57 + 29
  EXPECT_TRUE(find("Content-Transfer-Encoding: 8bit"));
  EXPECT_TRUE(find("caf\xC3\xA9"));
  EXPECT_TRUE(find("Content-Transfer-Encoding: 7bit"));
}

TEST_F(NetMessage, Boundaries)
{
  for (int i = 0; i < 200; ++i) {
    const String boundary = GenerateBoundary();
    ASSERT_EQ(boundary.size(), 34u);
    // The pair "=_" cannot occur in base64, which has no underscore, nor in quoted-printable,
    // where "=" is followed by hex digits or a line end. A boundary that holds it cannot be
    // matched by encoded content.
    const std::size_t at = boundary.find(u"=_");
    ASSERT_NE(at, String::npos);
    // The pair occurs once and neither character stands alone elsewhere, which leaves 32 letters
    // and digits around it.
    EXPECT_EQ(boundary.find_first_of(u"=_", at + 2), String::npos);
    EXPECT_EQ(boundary.find_first_of(u"=_"), at);
    for (char16_t c : boundary)
      EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'=' ||
                  c == u'_');
  }
}

TEST_F(NetMessage, NoDotStuffingAndNoFinalDot)
{
  TNetMessage message;
  // SMTP doubles a leading dot and ends the data with a lone one. That belongs to the transfer: in
  // a stored message it would change the text.
  message.Body = {u".", u".line", u"..two"};
  message.SetContentType(u"text/plain");
  message.ContentTransferEncoding = u"8bit";
  const std::vector<std::string> body = BodyLines(Lines(Write(message)));
  EXPECT_EQ(body, (std::vector<std::string>{"", ".", ".line", "..two", ""}));
  TNetMessage qp;
  qp.Body = {u".line"};
  qp.SetContentType(u"text/plain");
  qp.CharSet = u"utf-8";
  qp.ContentTransferEncoding = u"quoted-printable";
  EXPECT_EQ(BodyLines(Lines(Write(qp))), (std::vector<std::string>{"", ".line"}));
}

TEST_F(NetMessage, AttachedMessagesAre7bitOr8bit)
{
  // The first message is pure ASCII, the second holds a two-byte UTF-8 character, which decides
  // between 7bit and 8bit.
  for (const RawByteString nested : {RawByteString("Subject: a\r\n\r\nbody\r\n"), RawByteString("Subject: a\r\n\r\nb\xC3\xA9\r\n")}) {
    TNetMessage message;
    AddText(message, u"text/plain", {u"x"});
    TNetAttachmentMemory& part = AddAttachment(message, nested);
    // MIME does not allow base64 or quoted-printable for message/rfc822, so the default of other
    // attachments cannot be used here.
    part.SetContentType(u"message/rfc822");
    part.FileName = u"m.eml";
    const std::string out = Write(message);
    const bool eight = nested.find('\xC3') != RawByteString::npos;
    EXPECT_NE(out.find(eight ? "Content-Transfer-Encoding: 8bit" : "Content-Transfer-Encoding: 7bit"),
              std::string::npos);
    // The nested message stands byte for byte between the empty line after the part's header and
    // the next delimiter.
    EXPECT_NE(out.find("\r\n\r\n" + nested + "\r\n--"), std::string::npos) << out;
  }
}

TEST_F(NetMessage, HostileValuesAddNoHeaderLine)
{
  TNetMessage message;
  // Subject, sender name, file name, Content-ID and description each carry a line break, in all
  // three forms taken together.
  message.Subject = u"a\r\nX-Evil: 1\nX-Evil: 2\rX-Evil: 3";
  message.FromList.Add().SetText(u"\"Evil\r\nX-Evil: 1\" <e@x.com>");
  AddText(message, u"text/plain", {u"x"});
  TNetAttachmentMemory& part = AddAttachment(message, "x");
  part.FileName = u"a\r\nX-Evil: 1.txt";
  part.ContentID = u"<id\r\nX-Evil: 1>";
  part.ContentDescription = u"d\nX-Evil: 1";
  const std::string out = Write(message);
  // The text X-Evil may survive inside a line; what counts is that it does not directly follow a
  // line break, where it would be a field of its own.
  EXPECT_EQ(out.find("\nX-Evil"), std::string::npos) << out;
  EXPECT_EQ(out.find("\rX-Evil"), std::string::npos) << out;
}

TEST_F(NetMessage, OutputPastTheCapFails)
{
  TNetMessage message;
  AddText(message, u"text/plain", {u"x"});
  // In base64 this is 133336 characters on 1755 lines, about 136800 bytes with the line breaks:
  // over the first limit and under the second.
  AddAttachment(message, RawByteString(100000, 'a'));
  EXPECT_THROW(Write(message, 50000), EIdException);
  EXPECT_NO_THROW(Write(message, 200000));
}

TEST_F(NetMessage, GeneratedHeaderKeepsTheSourceOrder)
{
  TNetMessage message;
  message.Headers.AddText(
    u"Received: from x\r\nSubject: old\r\nX-Priority: 3\r\nPriority: normal\r\nImportance: normal\r\n"
    u"Bcc: hidden@x.com\r\nX-Mailer: m\r\nFrom: a@b.c\r\n");
  // Takes the fields of the source header over into the message. Subject and Date are set after
  // it, so that the new values are the ones written.
  message.ProcessHeaders();
  message.Body = {u"x"};
  message.Subject = u"new";
  message.Date = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  std::vector<std::string> lines = Lines(Write(message));
  // Keeps just the header block by cutting at its first empty line.
  lines.resize(static_cast<std::size_t>(std::find(lines.begin(), lines.end(), std::string()) - lines.begin()));
  // Fields known from the source keep their places, with the new Subject where the old one stood;
  // Content-Type and Date were not there and follow at the end. Bcc is left out, so hidden
  // recipients do not show, and so are the three priority fields at their normal value.
  EXPECT_EQ(lines, (std::vector<std::string>{"Received: from x", "Subject: new", "X-Mailer: m",
                                             "From: \"a@b.c\" <a@b.c>", "Content-Type: text/plain; charset=us-ascii",
                                             "Date: Tue, 5 Mar 2024 14:07:09 +0100"}));
  // The words in parentheses are dropped and the number decides: 1 gives urgent and high in the
  // two related fields, written together.
  message.Headers.SetValue(u"X-Priority", u"1 (Highest)");
  message.ProcessHeaders();
  const std::string out = Write(message);
  EXPECT_NE(out.find("\r\nX-Priority: 1\r\nPriority: urgent\r\nImportance: high\r\n"), std::string::npos) << out;
}

TEST_F(NetMessage, DateCarriesTheOffsetOfItsOwnInstant)
{
  TNetMessage message;
  message.Body = {u"x"};
  // The same message is written with a summer and a winter date. The offset must come from the
  // date itself; one taken from the current time would fail one of the two checks.
  message.Date = EncodeDateTime(2024, 7, 5, 14, 7, 9, 0);
  EXPECT_NE(Write(message).find("Date: Fri, 5 Jul 2024 14:07:09 +0200\r\n"), std::string::npos);
  message.Date = EncodeDateTime(2024, 1, 5, 14, 7, 9, 0);
  EXPECT_NE(Write(message).find("Date: Fri, 5 Jan 2024 14:07:09 +0100\r\n"), std::string::npos);
}

TEST_F(NetMessage, HeaderCharsetByLocale)
{
  // Language and region choose the charset; a codeset such as .UTF-8 after them does not. Locales
  // without an entry of their own, and the empty one, get UTF-8.
  for (const auto& [locale, charset] :
       std::vector<std::pair<StringView, StringView>>{{u"zh_CN.UTF-8", u"GB2312"}, {u"zh_TW", u"Big5"},
                                                      {u"ja_JP.UTF-8", u"ISO-2022-JP"}, {u"ko_KR", u"csEUCKR"},
                                                      {u"ru_RU.UTF-8", u"KOI8-R"}, {u"uk_UA", u"windows-1251"},
                                                      {u"de_DE.UTF-8", u"UTF-8"}, {u"C", u"UTF-8"}, {u"", u"UTF-8"}})
  {
    EXPECT_EQ(HeaderCharsetOfLocale(locale), charset) << StringToUtf8(locale);
    // Every header charset has a coder: the header can be written.
    EXPECT_FALSE(EncodeHeaderWords(u"\uD55C\uAD6D \u4E2D \u041F", {}, u'B', charset).empty()) << StringToUtf8(charset);
  }
  // A Russian locale still keeps a Japanese subject (in UTF-8).
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  // The locale set just above needs no reset here: SetUp saved LC_ALL, and TearDown restores it.
  TNetMessage message;
  message.Body = {u"x"};
  // One charset has to hold the whole run: the Japanese characters move the Cyrillic ones to UTF-8
  // as well, while the Cyrillic word alone below stays in KOI8-R.
  message.Subject = u"\u041F\u0440\u0438 \u65E5\u672C";
  EXPECT_NE(Write(message).find("Subject: =?UTF-8?B?"), std::string::npos);
  message.Subject = u"\u041F\u0440\u0438";
  EXPECT_NE(Write(message).find("Subject: =?KOI8-R?B?8NLJ?="), std::string::npos);
}

// ---------------------------------------------------------------- builder

TEST_F(NetMessage, BuilderPlainTextOnlyHasNoParts)
{
  TNetMessageBuilderHtmlEx builder;
  builder.PlainText = {u"Hello"};
  builder.PlainTextCharSet = u"utf-8";
  const std::unique_ptr<TNetMessage> message = builder.NewMessage();
  // A single text needs no container: it goes into the body of the message, and its charset and
  // encoding into the message header.
  EXPECT_EQ(message->MessageParts.Count(), 0);
  const std::vector<std::string> lines = Lines(Write(*message));
  EXPECT_EQ(lines[0], "Content-Type: text/plain; charset=utf-8");
  EXPECT_EQ(lines[1], "Content-Transfer-Encoding: quoted-printable");
  EXPECT_EQ(BodyLines(lines), (std::vector<std::string>{"", "Hello"}));
}

TEST_F(NetMessage, BuilderHtmlOnlyGetsAPlainPart)
{
  TNetMessageBuilderHtmlEx builder;
  builder.Html = {u"<p>x</p>"};
  const std::unique_ptr<TNetMessage> message = builder.NewMessage();
  // Asserted before the cast below, which checks neither index nor type: the text part has to be
  // at index 1.
  ASSERT_EQ(message->MessageParts.Count(), 3);
  EXPECT_EQ(message->ContentType(), u"multipart/alternative");
  // A reader without HTML gets this sentence instead of an empty message.
  EXPECT_EQ(static_cast<TNetText&>(message->MessageParts.Items(1)).Body,
            TStringList{u"An HTML viewer is required to see this message"});
}

TEST_F(NetMessage, BuilderFullExample)
{
  TNetMessageBuilderHtmlEx builder;
  builder.PlainText = {u"plain"};
  builder.PlainTextCharSet = u"utf-8";
  builder.Html = {u"<img src=\"cid:pic\">"};
  TMemoryStream picture(RawByteString("PNG")), file(RawByteString("PDF"));
  // The third argument becomes the Content-ID, written as <pic>; it has to equal the name after
  // cid: in the HTML for the picture to be found.
  builder.HtmlFiles.Add(picture, u"image/png", u"pic").FileName = u"pic.png";
  // With no type given, the extension decides: .pdf becomes application/pdf. The folder is cut
  // from the name.
  builder.Attachments.Add(file, {}, {}).FileName = u"/x/doc.pdf";
  const std::unique_ptr<TNetMessage> message = builder.NewMessage();
  const std::vector<std::string> lines = Lines(Write(*message));
  EXPECT_EQ(lines[0], "Content-Type: multipart/mixed; boundary=\"B1\"");
  // Three containers nest: B1 (mixed) holds B2 and the PDF, B2 (related) holds B3 and the picture,
  // B3 (alternative) holds the two texts with HTML last, as the preferred form. The equals sign in
  // the HTML becomes =3D in quoted-printable. The picture is inline because the HTML shows it; the
  // PDF is an attachment.
  const std::vector<std::string> expected = {"", "This is a multi-part message in MIME format", "", "--B1",
    "Content-Type: multipart/related; type=\"multipart/alternative\";", "\tboundary=\"B2\"", "", "--B2",
    "Content-Type: multipart/alternative;", "\tboundary=\"B3\"", "", "--B3",
    "Content-Type: text/plain; charset=\"utf-8\"", "Content-Transfer-Encoding: quoted-printable",
    "Content-Disposition: inline", "", "plain", "", "--B3", "Content-Type: text/html; charset=\"utf-8\"",
    "Content-Transfer-Encoding: quoted-printable", "Content-Disposition: inline", "", "<img src=3D\"cid:pic\">", "",
    "--B3--", "", "--B2", "Content-Type: image/png;", "\tname=\"pic.png\"", "Content-Transfer-Encoding: base64",
    "Content-Disposition: inline;", "\tfilename=\"pic.png\"", "Content-ID: <pic>", "", "UE5H", "", "--B2--", "",
    "--B1", "Content-Type: application/pdf;", "\tname=\"doc.pdf\"", "Content-Transfer-Encoding: base64",
    "Content-Disposition: attachment;", "\tfilename=\"doc.pdf\"", "", "UERG", "", "--B1--", ""};
  EXPECT_EQ(BodyLines(lines), expected);
}

TEST_F(NetMessage, BuilderOneAttachmentIsSinglePart)
{
  TNetMessageBuilderHtmlEx builder;
  TMemoryStream file(RawByteString("abc"));
  builder.Attachments.Add(file, u"text/csv", {}).FileName = u"t.csv";
  const std::unique_ptr<TNetMessage> message = builder.NewMessage();
  message->Date = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  const std::vector<std::string> lines = Lines(Write(*message));
  // With one attachment and no text there is no container and no boundary: the part's own header
  // lines follow MIME-Version and Date in the message header, and its base64 data is the whole
  // body.
  const std::vector<std::string> expected = {"MIME-Version: 1.0", "Date: Tue, 5 Mar 2024 14:07:09 +0100", "Content-Type: text/csv;", "\tname=\"t.csv\"",
                                             "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
                                             "\tfilename=\"t.csv\"", "", "YWJj", ""};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace qvx
