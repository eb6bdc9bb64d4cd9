/*
 * Converts Outlook messages, built in memory, to HTML and checks the head, the body, the pictures
 * and the attachments in the result. A test fills a property tree, MsgBytes turns it into the
 * bytes of a .msg file, and Convert passes them to the converter registered as MSG. Importers and
 * converters are kept in global registries: the suite fills them once before its tests, since
 * attachments are converted through the same registries. Attached messages are made by putting the
 * bytes of one message into another.
 */
#include <gtest/gtest.h>

#include "Common/xBase64.h"
#include "Common/xHelpers.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/OutlookMessageDocument.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "html/image/htImage.h"
#include "import/htImporterUnits.h"
#include "support/MSGFixture.h"

namespace qvx {
namespace {

using testing::Container;
using testing::PropertiesStream;
using testing::Put;

// The low half of each tag is the value type: 0003 is a 32-bit integer, 001F a UTF-16 string.
// Fixed-size values go into the properties stream, while strings are put into the message's own
// list.
constexpr std::uint32_t kRenderingPosition = 0x370B0003;
constexpr std::uint32_t kSenderNameFallback_W = 0x0C1A001F;
constexpr std::uint32_t kSenderName_W = 0x0042001F;
constexpr std::uint32_t kSenderAddressFallback_W = 0x0065001F;
constexpr std::uint32_t kMessageFlags = 0x0E070003;

class OutlookMessageDocument : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    html::InitImporterUnits();
    html::InitImageUnits();
    RegisterOutlookMessageDocument();
  }
  static void TearDownTestSuite() { html::THtDocumentConverter::UnRegisterImageConverter(); }

  TSMMessage Message;
  // Refers into Message, so it must be declared after it. Each test gets a new fixture object and
  // so starts with an empty message.
  TMSGProperties& P = Message.Properties();
};

// Every message has a properties stream (the sniffer knows a message by it),
// here without the store-support mask.
RawByteString MsgBytes(TMSGProperties& properties)
{
  // A list already held under tag 0 is used again, so values a test put there, such as a code
  // page, stay together with the flag. The caller's properties are changed by this, and tests do
  // call it again on the same P after adding more.
  TMSGProperties* list = nullptr;
  for (std::size_t i = 0; i < properties.Count(); ++i)
    if (properties[i].TagID == 0) list = &properties[i].SubProperties();
  Put(list ? *list : PropertiesStream(properties), kMessageFlags, std::int32_t{1});
  TCDFWriter writer;
  WriteMsgProperties(properties, writer.Root(), 32);
  TMemoryStream stream;
  writer.SaveToStream(stream);
  return stream.Data();
}

// The index becomes the eight-digit end of the storage name, so 2 gives #00000002. The list is
// returned so that callers can add a content id or a rendering position to the same attachment.
TMSGProperties& AddAttachment(TMSGProperties& message, int index, const String& name, const RawByteString& data)
{
  TMSGProperties& subs = Container(message, kTagAttachmentStorage, u"__attach_version1.0_#" + IntToStrZeroPad(index, 8));
  Put(subs, PidTagAttachLongFilename_W, name);
  Put(subs, PidTagAttachDataBinary, data);
  return subs;
}

void AddRecipient(TMSGProperties& message, int index, const String& name, const String& smtp, const String& email)
{
  TMSGProperties& subs = Container(message, kTagRecipientStorage, u"__recip_version1.0_#" + IntToStrZeroPad(index, 8));
  Put(subs, PidTagDisplayName_W, name);
  // An empty address is left out altogether, so the reader meets a missing property and not an
  // empty one.
  if (!email.empty()) Put(subs, PidTagEmailAddress_W, email);
  if (!smtp.empty()) Put(subs, PidTagSmtpAddress_W, smtp);
}

// An attachment the sniffer knows needs 512 bytes at least.
RawByteString Padded(std::string text)
{
  // Short text is filled with blanks to 600 bytes, above the limit; longer text is kept whole,
  // since max never shortens it.
  text.resize(std::max<std::size_t>(text.size(), 600), ' ');
  return text;
}

String Convert(const RawByteString& bytes)
{
  TMemoryStream stream(bytes);
  return html::THtDocumentConverter::GetConverter(u"MSG")->StreamtoHTML(stream);
}

std::size_t Count(const String& text, StringView what)
{
  std::size_t n = 0;
  // Going on one character after each hit also counts overlapping matches and is sure to end.
  for (std::size_t at = text.find(what); at != String::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(OutlookMessageDocument, TheLastBodyPresentWinsAndRTFGoesThroughTheRTFImporter)
{
  Put(P, PidTagBody_W, String(u"plain words"));
  Put(P, PidTagHtml, RawByteString("<p>html words</p>"));
  const String withoutRTF = Convert(MsgBytes(P));
  EXPECT_NE(withoutRTF.find(u"<p>html words</p>"), String::npos);
  EXPECT_EQ(withoutRTF.find(u"plain words"), String::npos);

  // The earlier bodies are still in P, so this conversion sees plain text, HTML and RTF together
  // and must choose the RTF. The escape \'e9 has to come out as an accented letter, which shows
  // that the RTF was really read and not copied.
  Put(P, PidTagRtfCompressed, String(u"{\\rtf1\\ansi {\\b rtf}\\'e9 words}"));
  const String withRTF = Convert(MsgBytes(P));
  EXPECT_NE(withRTF.find(u"rtf"), String::npos);
  EXPECT_NE(withRTF.find(u"\u00E9 words"), String::npos);
  EXPECT_EQ(withRTF.find(u"html words"), String::npos);

  // A new message is needed here because P now holds richer bodies that would win over the plain
  // text. The less-than sign must be escaped inside the pre element.
  TSMMessage plain;
  Put(plain.Properties(), PidTagBody_W, String(u"a < b"));
  EXPECT_NE(Convert(MsgBytes(plain.Properties())).find(u"<div class=\"doc_body part\"><pre>a &lt; b</pre></div>"),
            String::npos);
}

TEST_F(OutlookMessageDocument, TheHeadShowsSenderRecipientsAndEscapedSubject)
{
  Put(P, kSenderNameFallback_W, String(u"Sent Name"));
  Put(P, kSenderAddressFallback_W, String(u"sent@example.com"));
  // No store-support mask: the UTF-16 subject is read whole by its type.
  Put(P, PidTagSubject_W, String(u"Quarterly <b>figures</b>"));
  // Bob has both kinds of address and is shown with the SMTP one; Carol has no SMTP address, so
  // her e-mail address is used. A blank follows each recipient, the last one included.
  AddRecipient(P, 0, u"Bob", u"bob@smtp.example", u"/o=ex/cn=bob");
  AddRecipient(P, 1, u"Carol", u"", u"carol@example.com");
  const String html = Convert(MsgBytes(P));
  EXPECT_TRUE(html.starts_with(u"<style>.msg_head, .msg_attachment_head {border-bottom: solid #ccc 1px;"));
  EXPECT_NE(html.find(u"<div class=\"msg_head\"><div class=\"msg_from\">Sent Name &lt;sent@example.com&gt;</div>"
                      u"<div class=\"msg_to\">Bob &lt;bob@smtp.example&gt; Carol &lt;carol@example.com&gt; </div>"
                      u"<div class=\"msg_subject\">Quarterly &lt;b&gt;figures&lt;/b&gt;</div></div>"),
            String::npos)
      << StringToUtf8(html);

  // Once both names are present this one wins over the fallback, while the address goes on coming
  // from its own tag.
  Put(P, kSenderName_W, String(u"Own Name"));
  EXPECT_NE(Convert(MsgBytes(P)).find(u"<div class=\"msg_from\">Own Name &lt;"), String::npos);
}

TEST_F(OutlookMessageDocument, HTMLBodiesDecodeByTheirCodePage)
{
  struct TCase {
    std::int32_t InternetCodePage;
    std::string Bytes;
    const char16_t* Text;
  };
  // The bytes CF F0 E8 are the same Cyrillic word in both 1251 cases, found once by the code page
  // property and once by the meta tag. With neither, C3 A9 is read as UTF-8; a lone E9 is not
  // valid UTF-8 and is read as a single-byte letter.
  const TCase cases[] = {
      {1251, "<p>\xCF\xF0\xE8</p>", u"\u041F\u0440\u0438"},
      {0, "<meta charset=\"windows-1251\"><p>\xCF\xF0\xE8 and more text</p>", u"\u041F\u0440\u0438"},
      {0, "<p>caf\xC3\xA9</p>", u"caf\u00E9"},
      {0, "<p>caf\xE9</p>", u"caf\u00E9"},
  };
  for (const TCase& c : cases) {
    TSMMessage m;
    Put(m.Properties(), PidTagHtml, RawByteString(c.Bytes));
    // Zero stands for no code page property at all: nothing is written to the message.
    if (c.InternetCodePage) Put(PropertiesStream(m.Properties()), PidTagInternetCodepage, c.InternetCodePage);
    const String html = Convert(MsgBytes(m.Properties()));
    EXPECT_NE(html.find(c.Text), String::npos) << c.Bytes << StringToUtf8(html);
  }
}

TEST_F(OutlookMessageDocument, EmbeddedAndContentIDPicturesTakeTheirAttachments)
{
  // Two placeholders meet a single inline attachment: one gets its data, the other is left with an
  // empty source. The two attachments that are not inline must not fill the gap, so base64 data
  // appears just once.
  Put(P, PidTagRtfCompressed, String(u"{\\rtf1 one {\\objattph} two {\\objattph}}"));
  // Rendering position 0 and none are not inline; 5 makes the third one inline.
  Put(PropertiesStream(AddAttachment(P, 0, u"zero.bin", "ZERO")), kRenderingPosition, std::int32_t{0});
  AddAttachment(P, 1, u"none.bin", "NONE");
  Put(PropertiesStream(AddAttachment(P, 2, u"inline.bmp", "BMPDATA")), kRenderingPosition, std::int32_t{5});
  const String html = Convert(MsgBytes(P));
  EXPECT_EQ(Count(html, u"src=\"data:image/bitmap;base64," + Utf8ToString(EncodeBase64("BMPDATA")) + u"\""), 1u)
      << StringToUtf8(html);
  EXPECT_EQ(Count(html, u"src=\"\""), 1u);
  EXPECT_EQ(Count(html, u"base64,"), 1u);

  // Here the link goes by content id, not by order: the second attachment carries pic@1 and must
  // be chosen although another one comes first.
  TSMMessage cid;
  Put(cid.Properties(), PidTagHtml, RawByteString("<p><img src=\"cid:pic@1\"></p>"));
  AddAttachment(cid.Properties(), 0, u"other.png", "OTHER");
  Put(AddAttachment(cid.Properties(), 1, u"pic.png", "PICTURE"), PidTagAttachContentId_W, String(u"pic@1"));
  const RawByteString bytes = MsgBytes(cid.Properties());
  EXPECT_NE(Convert(bytes).find(u"src=\"data:image/bitmap;base64," + Utf8ToString(EncodeBase64("PICTURE")) + u"\""),
            String::npos);

  // With embedding off the source is the prefix and the attachment's index, here msg:1, and the
  // picture is fetched later by that index.
  TOutlookMessageDocument doc;
  doc.EmbedImages = false;
  doc.ImagePrefix = u"msg:";
  doc.LoadFromBytes(bytes);
  EXPECT_NE(doc.GetHTML().find(u"src=\"msg:1\""), String::npos);
  const struct {
    const char16_t* Index;
    std::string Bytes;
  } pictures[] = {{u"1", "PICTURE"}, {u"0", "OTHER"}, {u"x", "OTHER"}, {u"2", ""}, {u"-1", ""}};
  for (const auto& p : pictures) {
    const TBytes data = doc.GetPictureBytes(p.Index);
    EXPECT_EQ(std::string(data.begin(), data.end()), p.Bytes) << StringToUtf8(p.Index);
  }
}

// Stands for an importer that cannot read its attachment.
class TRaisingConverter : public html::IHtDocumentConverter {
public:
  String FiletoHTML(const String&) override { throw html::EHtOfficeException(u"unreadable"); }
  String StreamtoHTML(TStream&) override { throw html::EHtOfficeException(u"unreadable"); }
  String StreamtoText(TStream&, const html::THtTextCallback&) override { return {}; }
  // Unregistering goes by this name, so it must equal the one passed to UnRegisterConverter in the
  // test below.
  String DocumentClass() const override { return u"TRaisingConverter"; }
};

TEST_F(OutlookMessageDocument, KnownAttachmentsAreConvertedBelowTheirNames)
{
  html::THtDocumentConverter::RegisterConverter(u"EML", u"*.eml", u"Raising", std::make_shared<TRaisingConverter>());
  // A destructor does the unregistering because a failed ASSERT returns from the test early; the
  // raising converter would then stay registered for later tests.
  struct TUnregister {
    ~TUnregister() { html::THtDocumentConverter::UnRegisterConverter(u"TRaisingConverter"); }
  } unregister;
  Put(P, PidTagSubject_W, String(u"outer"));
  AddAttachment(P, 0, u"report.rtf", Padded("{\\rtf1 report text}"));
  // At 600 bytes this one is long enough to be examined, so it is left out for its content and not
  // for its size.
  AddAttachment(P, 1, u"unknown.bin", RawByteString(600, '\x01'));
  // The exception must stay within this attachment: its name and a notice appear, and the
  // attachments after it are still converted.
  AddAttachment(P, 2, u"broken.eml", Padded("From: a converter that raises"));
  TSMMessage inner;
  Put(inner.Properties(), PidTagSubject_W, String(u"inner subject"));
  Put(inner.Properties(), PidTagBody_W, String(u"inner body"));
  // The name has no extension, so the message has to be known by its bytes. Its output is a whole
  // document of its own, which is why a style element follows the name directly.
  AddAttachment(P, 3, u"forwarded", MsgBytes(inner.Properties()));
  TMemoryStream workbook;
  workbook.LoadFromFile(Utf8ToString(QVX_FIXTURES "/office/budget.xlsx"));
  AddAttachment(P, 4, u"budget.xlsx", workbook.ReadRest());
  const String html = Convert(MsgBytes(P));
  EXPECT_NE(html.find(u"<div class=\"msg_attachment_head\">report.rtf</div>"), String::npos);
  EXPECT_NE(html.find(u"report text"), String::npos);
  EXPECT_EQ(html.find(u"unknown.bin"), String::npos);
  EXPECT_NE(html.find(u"<div class=\"msg_attachment_head\">broken.eml</div><div>Can not preview attachment</div>"),
            String::npos)
      << StringToUtf8(html);
  EXPECT_NE(html.find(u"<div class=\"msg_attachment_head\">forwarded</div><style>"), String::npos);
  EXPECT_NE(html.find(u"<div class=\"msg_subject\">inner subject</div>"), String::npos);
  EXPECT_NE(html.find(u"inner body"), String::npos);
  // A workbook shows as its sheet's table below its name.
  const std::size_t sheet = html.find(u"<div class=\"msg_attachment_head\">budget.xlsx</div>");
  // Must stop here on failure, because the searches below start from this position to be sure they
  // find the workbook's own table.
  ASSERT_NE(sheet, String::npos);
  EXPECT_NE(html.find(u"<table", sheet), String::npos);
  EXPECT_NE(html.find(u"Mill budget 2023", sheet), String::npos);
}

TEST_F(OutlookMessageDocument, AttachedMessagesNestEightLevelsDeep)
{
  RawByteString bytes;
  // Built from the inside out: level 20 is made first, while bytes is still empty, and each later
  // message wraps the one before, so level 0 ends up outermost.
  for (int level = 20; level >= 0; --level) {
    TSMMessage m;
    Put(m.Properties(), PidTagSubject_W, u"level " + IntToStr(level));
    if (!bytes.empty()) AddAttachment(m.Properties(), 0, u"inner " + IntToStr(level + 1), bytes);
    bytes = MsgBytes(m.Properties());
  }
  const String html = Convert(bytes);
  // The outer message and eight nested ones show a head, which makes nine, for levels 0 to 8.
  // Level 9 appears by its attachment name alone, and since it is not opened, nothing of level 10
  // can show.
  EXPECT_EQ(Count(html, u"<div class=\"msg_head\">"), 1u + TOutlookMessageDocument::kMaxNesting);
  EXPECT_NE(html.find(u"level 8<"), String::npos);
  EXPECT_EQ(html.find(u"level 9<"), String::npos);
  // The message past the limit keeps its head.
  EXPECT_NE(html.find(u"<div class=\"msg_attachment_head\">inner 9</div>"), String::npos);
  EXPECT_EQ(html.find(u"inner 10"), String::npos);
}

TEST_F(OutlookMessageDocument, AnEmbeddedObjectGivesItsContentsStream)
{
  TSMMessage attachment;
  Put(attachment.Properties(), PidTagAttachLongFilename_W, String(u"object.rtf"));
  // The writer has no name for "CONTENTS": the object's storage is made by hand.
  TCDFWriter writer;
  // P has been given no properties, so the text looked for below can come from the attachment
  // alone. The root is written with 32 here, the attachment's storage with 8.
  WriteMsgProperties(P, writer.Root(), 32);
  TCDFStorageWriter& storage = writer.Root().CreateStorage(u"__attach_version1.0_#00000000");
  WriteMsgProperties(attachment.Properties(), storage, 8);
  // Type 000D makes the attachment's data a storage with streams inside, where the other tests use
  // one binary value. The converter has to take the CONTENTS stream as the file's bytes, while the
  // name comes from the properties written just before.
  storage.CreateStorage(u"__substg1.0_3701000D").CreateStream(u"CONTENTS", Padded("{\\rtf1 object text}"));
  TMemoryStream stream;
  writer.SaveToStream(stream);
  const String html = Convert(stream.Data());
  EXPECT_NE(html.find(u"<div class=\"msg_attachment_head\">object.rtf</div>"), String::npos) << StringToUtf8(html);
  EXPECT_NE(html.find(u"object text"), String::npos);
}

}  // namespace
}  // namespace qvx
