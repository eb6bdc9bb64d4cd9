/*
 * Checks the reading of Outlook messages, both compound MSG files and TNEF streams, by building
 * inputs from known values and comparing what the mail interfaces report. Most inputs are filled
 * in as property containers, saved to a temporary folder and opened again by path; TNEF bytes come
 * from a small writer class or from fixture files. The fixture classes install process-wide reader
 * hooks before a test and clear them afterwards, so a test that opens a message by path must run
 * on one of them. Later tests also compare the results with an external converter and bound the
 * memory used for damaged length fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include <sys/resource.h>

#include "Common/xByteOrder.h"
#include "Common/xDateFormat.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/msg/OutlookRTF.h"
#include "Converter/Mail/OutlookContact.h"
#include "Converter/Mail/OutlookMessage.h"
#include "Converter/Mail/SmartMailMessage.h"
#include "Converter/Mail/TNEFFileMsg.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "storage/StructuredStorage.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"
#include "support/MSGFixture.h"
#include "support/MailPageSupport.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::Container;
using testing::PropertiesStream;
using testing::Put;
using testing::TTempFolderTest;

// TDateTime counts days, so `kSent - 1` is exactly one day earlier and a tolerance of `1.0 /
// 86400` is one second.
const TDateTime kSent = EncodeDateTime(2024, 3, 5, 14, 30, 0, 0);

// Type is the recipient kind as stored in the file: 1 comes back in the To list, 2 in CC and 3 in
// BCC.
struct TRecipient {
  const char16_t* Name;
  const char16_t* Address;
  std::int32_t Type;
};

// The container name ends in eight digits, made of seven fixed zeros and the index: index 3 gives
// `#00000003`. An index above 9 would make the name too long, so keep it to one digit.
void AddRecipient(TMSGProperties& message, int index, const TRecipient& r)
{
  TMSGProperties& subs = Container(message, kTagRecipientStorage, u"__recip_version1.0_#0000000" + IntToStr(index));
  Put(subs, PidTagDisplayName_W, String(r.Name));
  Put(subs, PidTagEmailAddress_W, String(r.Address));
  Put(subs, PidTagAddressType_W, String(u"SMTP"));
  Put(subs, PidTagSmtpAddress_W, String(r.Address));
  // The type is a fixed-size number and belongs in the container's properties stream, while the
  // strings above are stored as entries of the container itself.
  Put(PropertiesStream(subs), PidTagRecipientType, r.Type);
}

// Builds an ordinary file attachment. Like recipients, attachments are numbered with a single
// digit, and the index must differ from those already used in the message.
TMSGProperties& AddAttachment(TMSGProperties& message, int index, const String& name, const RawByteString& data)
{
  TMSGProperties& subs = Container(message, kTagAttachmentStorage, u"__attach_version1.0_#0000000" + IntToStr(index));
  Put(subs, PidTagAttachLongFilename_W, name);
  Put(subs, PidTagAttachFilename_W, name);
  Put(subs, PidTagAttachDataBinary, data);
  // Method 1 marks data held by value in PidTagAttachDataBinary; the embedded messages built in
  // these tests use 5 and an object container instead.
  Put(PropertiesStream(subs), PidTagAttachMethod, std::int32_t{1});
  return subs;
}

// A message with To, CC and BCC recipients, plain and HTML bodies, two
// files and an embedded message.
void FillMessage(TMSGProperties& p, const String& subject)
{
  // The subject is a parameter because one test needs it to be pure ASCII while others check that
  // an accented letter survives.
  Put(p, PidTagSubject_W, subject);
  Put(p, PidTagMessageClass_W, String(u"IPM.Note"));
  Put(p, PidTagBody_W, String(u"Hello team,\r\nsee attached."));
  // The body bytes are UTF-8 as the meta tag says: C3 A9 is U+00E9 and E2 82 AC is U+20AC. The
  // reader is expected to return them as `&#233;` and `&#8364;`.
  Put(p, PidTagHtml,
      RawByteString("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                    "<body>Caf\xC3\xA9 \xE2\x82\xAC</body></html>"));
  Put(p, PidTagSentRepresentingName_W, String(u"Alice Example"));
  Put(p, PidTagSentRepresentingEmailAddress_W, String(u"alice@example.com"));
  Put(p, PidTagSentRepresentingAddressType_W, String(u"SMTP"));
  Put(p, PidTagSenderName_W, String(u"Alice Example"));
  Put(p, PidTagSenderEmailAddress_W, String(u"alice@example.com"));
  Put(p, PidTagSenderAddressType_W, String(u"SMTP"));
  // The display strings list the same names in the same order as the recipient containers added
  // below, because the reader pairs the two. Change one and the other has to follow.
  Put(p, PidTagDisplayTo_W, String(u"Bob Builder; Carol Jones"));
  Put(p, PidTagDisplayCc_W, String(u"Dan Cc"));
  Put(p, PidTagDisplayBcc_W, String(u"Eve Bcc"));
  Put(PropertiesStream(p), PidTagClientSubmitTime, TMSGDate{kSent});
  AddRecipient(p, 0, {u"Bob Builder", u"bob@example.com", 1});
  AddRecipient(p, 1, {u"Carol Jones", u"carol@example.com", 1});
  AddRecipient(p, 2, {u"Dan Cc", u"dan@example.com", 2});
  AddRecipient(p, 3, {u"Eve Bcc", u"eve@example.com", 3});
  AddAttachment(p, 0, u"figures.csv", "a,b\r\n1,2\r\n");
  // The length is given because the data holds a zero byte, at which a plain literal would end: 8
  // + 1 + 8 characters plus the bytes 00 and FF make 19.
  AddAttachment(p, 1, u"notes.txt", RawByteString("line one\nline two\x00\xFF", 19));

  // The third attachment is a message, so it is built by hand: it has no file name and no binary
  // data, only a display name from which the reader forms `Forwarded note.msg`.
  TMSGProperties& embedded = Container(p, kTagAttachmentStorage, u"__attach_version1.0_#00000002");
  Put(embedded, PidTagDisplayName_W, String(u"Forwarded note"));
  Put(PropertiesStream(embedded), PidTagAttachMethod, std::int32_t{5});
  // The storage name repeats the property tag in hex: 3701 is the attachment data property and
  // 000D the object type. The properties of the inner message hang below this container, not below
  // the attachment.
  TMSGProperties& inner = Container(embedded, PidTagAttachDataObject, u"__substg1.0_3701000D");
  Put(inner, PidTagSubject_W, String(u"Inner subject"));
  Put(inner, PidTagBody_W, String(u"Inner body"));
  Put(inner, PidTagMessageClass_W, String(u"IPM.Note"));
  // One day before the outer message, so a lookup that confuses the two messages gives a visibly
  // wrong date.
  Put(PropertiesStream(inner), PidTagClientSubmitTime, TMSGDate{kSent - 1});
}

// The base fixture for tests that open messages by path. It registers the MSG and TNEF readers for
// each test and leaves no RTF document reader installed.
class OutlookMessages : public TTempFolderTest {
protected:
  void SetUp() override
  {
    TTempFolderTest::SetUp();
    RegisterOutlookMessageReader();
    RegisterTnefMailProvider();
    // Start without an RTF document reader whatever earlier tests of the
    // process installed (InitMailUnits installs one).
    SetRtfDocumentConverter({});
  }
  void TearDown() override
  {
    // The TFileMailExt instance is shared by the whole process, so the hooks are emptied here or
    // they would stay in place for later tests.
    TFileMailExt::Instance().SetCompoundReader({});
    TFileMailExt::Instance().SetTnefProvider({});
    TTempFolderTest::TearDown();
  }

  // Passes the properties of a fresh message to `fill`, saves them as an MSG file in the test's
  // folder and returns its path. Tests that loop over cases reuse one file name, so a path stands
  // for the most recently written case.
  String Write(const char* name, const std::function<void(TMSGProperties&)>& fill)
  {
    TSMMessage source;
    fill(source.Properties());
    const String path = Utf8ToString(PathOf(name));
    SavePropertiesToMsgFile(source.Properties(), path);
    return path;
  }

  // Opens the file through the general mail request, so the choice of reader is tested too. The
  // result can be null, which is why several tests assert on it before going on.
  static IMailMessagePtr Open(const String& path)
  {
    return Supports<IMailMessage>(TFileMailMsgRequest::Create(path, true));
  }
};

// Joins each recipient as `name|address`; one without an address keeps the bar, as in `Nobody
// Here|`. The list is dereferenced unchecked, so it must not be null, which is what a TNEF message
// returns for its recipients.
std::vector<String> Addresses(const IMailRecipientListPtr& list)
{
  std::vector<String> out;
  for (const IMailRecipientPtr& r : *list) out.push_back(r->Name() + u"|" + r->EMail());
  return out;
}

// Keeps the order of the attachment list, so a comparison checks the order as well as the names.
std::vector<String> AttachmentNames(const IMailMessagePtr& msg)
{
  std::vector<String> out;
  for (const IMailAttachPtr& a : *msg->Attaches()) out.push_back(a->FileName());
  return out;
}

TEST_F(OutlookMessages, ReadsAnMsgFileThroughTheMessageInterfaces)
{
  const IMailMessagePtr msg = Open(Write("report.msg", [](TMSGProperties& p) { FillMessage(p, u"Quarterly report \u00e9"); }));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Subject(), u"Quarterly report \u00e9");
  EXPECT_EQ(msg->Sender()->Name(), u"Alice Example");
  EXPECT_EQ(msg->Sender()->EMail(), u"alice@example.com");
  EXPECT_NEAR(msg->Date(mdClientSubmit), kSent, 1.0 / 86400);
  EXPECT_EQ(Addresses(msg->Recipients(mrtTo)),
            (std::vector<String>{u"Bob Builder|bob@example.com", u"Carol Jones|carol@example.com"}));
  EXPECT_EQ(Addresses(msg->Recipients(mrtCC)), std::vector<String>{u"Dan Cc|dan@example.com"});
  EXPECT_EQ(Addresses(msg->Recipients(mrtBCC)), std::vector<String>{u"Eve Bcc|eve@example.com"});
  // The stored body has no final line break; the reader adds one.
  EXPECT_EQ(msg->Body(mbtText), u"Hello team,\r\nsee attached.\r\n");
  // The utf-8 meta body is decoded and leaves with numeric references.
  EXPECT_NE(msg->Body(mbtHTML).find(u"<body>Caf&#233; &#8364;</body>"), String::npos);

  // The list follows the container numbers, and the embedded message gets its display name plus
  // `.msg`. The indexes used below rely on this order.
  EXPECT_EQ(AttachmentNames(msg), (std::vector<String>{u"figures.csv", u"notes.txt", u"Forwarded note.msg"}));
  const IMailAttachListPtr attaches = msg->Attaches();
  EXPECT_EQ(attaches->Item(0)->Content()->ReadRest(), "a,b\r\n1,2\r\n");
  EXPECT_EQ(attaches->Item(1)->Content()->ReadRest(), RawByteString("line one\nline two\x00\xFF", 19));
  const IMailMessagePtr inner = attaches->Item(2)->AsMailMessage();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Subject(), u"Inner subject");
  EXPECT_EQ(inner->Body(mbtText), u"Inner body\r\n");
  EXPECT_NEAR(inner->Date(mdClientSubmit), kSent - 1, 1.0 / 86400);
}

TEST_F(OutlookMessages, WrittenBackTheMessageKeepsItsAttachmentData)
{
  // Writes the message out as MIME and reads that again, then compares attachment names and the
  // bytes of the binary file.
  const auto request = TFileMailMsgRequest::Create(Write("report.msg", [](TMSGProperties& p) { FillMessage(p, u"Quarterly report \u00e9"); }), true);
  const IMailMessagePtr msg = Supports<IMailMessage>(request);
  ASSERT_NE(msg, nullptr);
  // The builder never opens a file named by the message: the data comes from what was read.
  TMemoryStream eml;
  // Saving is not part of IMailMessage, so the concrete class behind the interface is needed to
  // reach the MIME message.
  const auto smart = std::dynamic_pointer_cast<TSmartMailMessage>(msg);
  ASSERT_NE(smart, nullptr);
  smart->Message().SaveMessage(eml);
  // Saving leaves the stream at its end; without the rewind the reader would start after the last
  // byte.
  eml.SetPosition(0);
  const IMailMessagePtr again = RequestStreamMessageReader(eml, 0);
  EXPECT_EQ(AttachmentNames(again), AttachmentNames(msg));
  // The bytes 00 and FF come back only if the part is written with a transfer encoding that
  // preserves binary data.
  EXPECT_EQ(again->Attaches()->Item(1)->Content()->ReadRest(), RawByteString("line one\nline two\x00\xFF", 19));
}

TEST_F(OutlookMessages, TheBodyChoiceFollowsTheRtf)
{
  struct TCase {
    const char16_t* Rtf;
    bool StoredHtml;
    const char16_t* Html;  // a part of the HTML body, or empty for none
    const char16_t* Text;
    const char16_t* RtfBody;
  };
  const TCase cases[] = {
    // RTF-wrapped HTML wins over the stored HTML body; the stored plain body stays.
    {u"{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\*\\htmltag84 <p>}from rtf{\\*\\htmltag92 </p>}}", true,
     u"<p>from rtf</p>", u"stored text\r\n", u""},
    {u"{\\rtf1\\ansi\\fromtext hello}", true, u"<body>stored html</body>", u"stored text\r\n", u""},
    // A native RTF body is kept for the RTF view and, without an RTF reader, the stored bodies show.
    {u"{\\rtf1\\ansi native \\b bold\\b0}", true, u"<body>stored html</body>", u"stored text\r\n",
     u"{\\rtf1\\ansi native \\b bold\\b0}"},
  };
  // All cases store the same plain and HTML bodies, so differences in the outcome come from the
  // RTF alone.
  for (const TCase& c : cases) {
    const String path = Write("rtf.msg", [&](TMSGProperties& p) {
      Put(p, PidTagSubject_W, String(u"rtf"));
      Put(p, PidTagRtfCompressed, String(c.Rtf));
      Put(p, PidTagBody_W, String(u"stored text"));
      if (c.StoredHtml) Put(p, PidTagHtml, RawByteString("<html><body>stored html</body></html>"));
    });
    const IMailMessagePtr msg = Open(path);
    EXPECT_NE(msg->Body(mbtHTML).find(c.Html), String::npos) << StringToUtf8(c.Rtf);
    EXPECT_EQ(msg->Body(mbtText), c.Text) << StringToUtf8(c.Rtf);
    // The RTF view is filled only by the native case. In the two wrapped cases the RTF is merely a
    // carrier for HTML or plain text, so the view must be empty.
    EXPECT_EQ(msg->Body(mbtRTF), c.RtfBody) << StringToUtf8(c.Rtf);
  }
}

TEST_F(OutlookMessages, ParagraphsOfWrappedHtmlStartWithoutALineBreak)
{
  // Outlook's form: each paragraph's formatting is reset right after its span opens.
  const String paragraph = u"{\\*\\htmltag64 <p class=MsoNormal>}{\\*\\htmltag0 <span lang=DE>}\\pard\\plain\\htmlrtf{\\f0\\htmlrtf0 ";
  // Closes the span and the paragraph. The `\par` stands between `\htmlrtf` and `\htmlrtf0`, a
  // stretch that is left out when the HTML is unwrapped, so it must not turn into a line break.
  const String end = u"{\\*\\htmltag0 </span>}{\\*\\htmltag72 </p>}\\htmlrtf\\par}\\htmlrtf0\r\n";
  // No HTML or text property is stored beside this RTF, so the page can only come from unwrapping
  // it. Under code page 1252 `\'fc` and `\'df` are U+00FC and U+00DF, which appear in the page as
  // `&#252;` and `&#223;`.
  const String rtf = u"{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
                     u"{\\*\\htmltag50 <body>}" +
                     paragraph + u"mit freundlichen Gr\\'fc\\'dfen" + end + paragraph + u"Anna" + end +
                     u"{\\*\\htmltag58 </body>}}";
  const IMailMessagePtr msg = Open(Write("outlook.msg", [&](TMSGProperties& p) {
    Put(p, PidTagSubject_W, String(u"paragraphs"));
    Put(p, PidTagRtfCompressed, rtf);
  }));
  TMailProperties job;
  job.SetConvertType(mctHTML);
  job.Fields = Bit(mitBody);
  const std::string page = testing::BuildMessagePage(job, msg);
  // The later searches start at the body element, so markup that the page puts before it can
  // neither satisfy nor break them.
  const std::size_t body = page.find("<div id=msg_body>");
  ASSERT_NE(body, std::string::npos) << page;
  EXPECT_NE(page.find("<p class=MsoNormal><span lang=DE>mit freundlichen Gr&#252;&#223;en</span></p>", body),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<p class=MsoNormal><span lang=DE>Anna</span></p>", body), std::string::npos);
  // A `<br>` here would mean that a skipped `\par`, or the formatting reset at the start of a
  // paragraph, had been taken for a line break.
  EXPECT_EQ(page.find("<br>", body), std::string::npos) << page;
}

TEST_F(OutlookMessages, TabsOfAPlainBodyWrappedInRtfKeepTheirStops)
{
  // The RTF is marked `\fromtext`, so the stored plain body is shown, including the second line
  // that the RTF lacks.
  const IMailMessagePtr msg = Open(Write("plain.msg", [](TMSGProperties& p) {
    Put(p, PidTagSubject_W, String(u"tabs"));
    Put(p, PidTagRtfCompressed, String(u"{\\rtf1\\ansi\\fromtext Name\\tab Value\\par}"));
    Put(p, PidTagBody_W, String(u"Name\tValue\r\nA longer name\tValue"));
  }));
  TMailProperties job;
  job.SetConvertType(mctHTML);
  job.Fields = Bit(mitBody);
  const std::string page = testing::BuildMessagePage(job, msg);
  const std::string nbsp = "\xC2\xA0";
  // Tab stops are eight columns apart. `Name` ends at column 4, so the tab spans four columns,
  // drawn as three no-break spaces and a space. `A longer name` ends at 13 and needs three to
  // reach 16, so two and a space.
  EXPECT_NE(page.find("Name" + nbsp + nbsp + nbsp + " Value<br>"), std::string::npos) << page;
  EXPECT_NE(page.find("A longer name" + nbsp + nbsp + " Value<br>"), std::string::npos) << page;
}

// With no stored text, the plain body is extracted from the RTF: `\par` becomes a line break and
// `\'e9` is decoded by code page 1252. HTML stays empty because this fixture has no RTF document
// reader.
TEST_F(OutlookMessages, AnRtfOnlyBodyShowsAsItsText)
{
  const IMailMessagePtr msg = Open(Write("rtf.msg", [](TMSGProperties& p) {
    Put(p, PidTagRtfCompressed, String(u"{\\rtf1\\ansi\\ansicpg1252 first\\par caf\\'e9}"));
  }));
  EXPECT_EQ(msg->Body(mbtText), u"first\r\ncaf\u00e9\r\n");
  EXPECT_EQ(msg->Body(mbtHTML), u"");
}

// Installs the program's RTF document reader for one test.
class NativeRtfBodies : public OutlookMessages {
protected:
  void SetUp() override
  {
    OutlookMessages::SetUp();
    // Must follow the base SetUp, which clears the RTF converter and would otherwise remove the
    // one installed here.
    InitMailUnits();
  }
  void TearDown() override
  {
    // The converter is a process-wide setting, so it is cleared again before the base fixture is
    // taken down.
    SetRtfDocumentConverter({});
    OutlookMessages::TearDown();
  }
};

TEST_F(NativeRtfBodies, ShowWithTheirFormattingAndKeepTheirText)
{
  const IMailMessagePtr msg = Open(Write("native.msg", [](TMSGProperties& p) {
    Put(p, PidTagRtfCompressed,
        String(u"{\\rtf1\\ansi\\ansicpg1252 first {\\b bold} "
               u"{\\field{\\*\\fldinst HYPERLINK \"https://example.com/\"}{\\fldrslt site}}\\par caf\\'e9}"));
  }));
  // The message stores nothing but RTF, so this HTML is the converter's output, a complete
  // document with its own doctype.
  const String html = msg->Body(mbtHTML);
  EXPECT_TRUE(html.starts_with(u"<!DOCTYPE html PUBLIC")) << StringToUtf8(html);
  EXPECT_NE(html.find(u"font-weight: bold;"), String::npos) << StringToUtf8(html);
  EXPECT_NE(html.find(u">bold</span>"), String::npos);
  EXPECT_NE(html.find(u"href=\"https://example.com/\">site</a>"), String::npos);
  EXPECT_NE(html.find(u">caf&#233;</span>"), String::npos) << StringToUtf8(html);
  // No text property: the text page and the Body column read the RTF's text.
  EXPECT_EQ(msg->Body(mbtText), u"first bold site\r\ncaf\u00e9\r\n");
}

// The TNEF twin of the sample rtf-native.msg takes the same road.
TEST_F(NativeRtfBodies, ADashListIsDrawnWithItsDashes)
{
  // One list paragraph. It gives the dash twice: as ready-made text in `\pntext` for readers that
  // don't know lists, and as the `\pntxtb` marker of a bullet list. Drawing both would double the
  // dash.
  const String item = u"\\pard{\\pntext\\f0 -\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb -}}\\fi-360\\li720 ";
  const IMailMessagePtr msg = Open(Write("dashes.msg", [&](TMSGProperties& p) {
    Put(p, PidTagRtfCompressed, u"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}}" + item + u"first\\par" +
                                    item + u"second\\par}");
  }));
  // Lays the HTML out on a canvas that records its drawing calls, so the test sees what is drawn
  // and not just the markup.
  html::THtDocument document(&testing::TFixedMetricsCanvas::Class(), false);
  document.Parse(msg->Body(mbtHTML), html::heUTF16, 0);
  document.CalcSize(600, 400);
  // Cleared between layout and drawing, so text that is only measured does not count below.
  testing::TFixedMetricsCanvas::Log().Clear();
  html::THtDrawTarget target;
  document.Draw(&target, TRect{0, 0, 600, 400});
  const std::vector<std::string>& calls = testing::TFixedMetricsCanvas::Log().Calls;
  // Two paragraphs, so exactly two text calls may start with a dash: fewer means a lost marker,
  // more a doubled one.
  EXPECT_EQ(std::ranges::count_if(calls, [](const std::string& call) { return call.starts_with("text \"-"); }), 2)
      << testing::TFixedMetricsCanvas::Log().Text() << StringToUtf8(msg->Body(mbtHTML));
  // An ellipse would be the round bullet of an ordinary list, drawn in place of or beside the
  // dash.
  EXPECT_EQ(std::ranges::count_if(calls, [](const std::string& call) { return call.find("ellipse") != call.npos; }), 0);
}

TEST_F(NativeRtfBodies, AWinmailBodyOfNativeRtfShowsFormatted)
{
  const String path = Utf8ToString(PathOf("winmail.dat"));
  TMemoryStream stream;
  // The fixture is copied into the test's folder under the name winmail.dat, so it is opened by
  // path like a received file.
  stream.LoadFromFile(Utf8ToString(testing::FixturePath("tnef/rtf-native.tnef")));
  stream.SaveToFile(path);
  const IMailMessagePtr msg = Open(path);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Subject(), u"Rich text from Outlook");
  const String html = msg->Body(mbtHTML);
  // Each fragment is looked for on its own, so their order in the page is not checked. Together
  // they cover alignment, weight, a link, an embedded picture and text beyond Latin letters.
  for (const char16_t* part : {u"text-align: center;", u"font-weight: bold;", u"href=\"https://example.org/engine\"",
                               u"src=\"data:image/png;base64,", u">Caf\u00e9 cr\u00e8me \u65e5\u672c\u8a9e<"})
    EXPECT_NE(html.find(part), String::npos) << StringToUtf8(part) << "\n" << StringToUtf8(html);
  EXPECT_NE(msg->Body(mbtText).find(u"Engine report"), String::npos);
}

TEST_F(NativeRtfBodies, FourThreadsConvertThroughTheSeamAtOnce)
{
  const String rtf = u"{\\rtf1\\ansi {\\i one}\\par {\\b two}\\par}";
  // Converted once before any thread starts; every parallel result must equal this one.
  const String expected = RtfToHtml(rtf);
  // Guards the comparison: if no converter were active, the results could all be equally empty and
  // the count would still be right.
  ASSERT_NE(expected.find(u"font-style: italic;"), String::npos);
  // Raised by all four threads at once, so it has to be atomic. The threads hold references to
  // locals of this test, which stay valid because all of them are joined before it ends.
  std::atomic<int> same{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i)
        if (RtfToHtml(rtf) == expected) ++same;
    });
  for (auto& t : threads) t.join();
  // Four threads with ten conversions each.
  EXPECT_EQ(same, 40);
}

TEST_F(OutlookMessages, HtmlBodiesAreDecodedByTheirCharset)
{
  struct TCase {
    RawByteString Html;
    std::int32_t CodePage;  // INTERNET_CPID, 0 for none
    const char16_t* Body;
  };
  // The same byte E9 is read by two code pages: windows-1251 makes it U+0439, hence `&#1081;`, and
  // 1253 makes it U+03B9, hence `&#953;`. The first case names its charset in the meta tag, the
  // others only in the code page property.
  const TCase cases[] = {
    {"<meta content=\"text/html; charset=windows-1251\"><p>\xE9</p>", 0, u"<p>&#1081;</p>"},
    {"<p>caf\xC3\xA9</p>", 65001, u"<p>caf&#233;</p>"},
    {"<p>\xE9t\xE9</p>", 1253, u"<p>&#953;t&#953;</p>"},
  };
  for (const TCase& c : cases) {
    const IMailMessagePtr msg = Open(Write("html.msg", [&](TMSGProperties& p) {
      Put(p, PidTagHtml, c.Html);
      // For the value 0 the property is left out altogether, so the reader has just the meta tag
      // to go by.
      if (c.CodePage) Put(PropertiesStream(p), PidTagInternetCodepage, c.CodePage);
    }));
    EXPECT_NE(msg->Body(mbtHTML).find(c.Body), String::npos) << StringToUtf8(msg->Body(mbtHTML));
  }
}

TEST_F(OutlookMessages, AttachmentNamesAreMadeUniqueAndMatchedByPosition)
{
  // Names are compared without regard to case: `A.TXT` clashes with `a.txt` and becomes `A
  // (1).TXT`, and the next `a.txt` gets the number 2. The equal image names stay as they are. The
  // last two names are decoded, from an encoded word and from percent escapes, and `&x=1` is cut
  // off.
  const IMailMessagePtr msg = Open(Write("names.msg", [](TMSGProperties& p) {
    Put(p, PidTagSubject_W, String(u"names"));
    AddAttachment(p, 0, u"a.txt", "first");
    AddAttachment(p, 1, u"A.TXT", "second");
    AddAttachment(p, 2, u"a.txt", "third");
    AddAttachment(p, 3, u"logo.png", "png one");
    AddAttachment(p, 4, u"logo.png", "png two");
    AddAttachment(p, 5, u"=?utf-8?B?w6kudHh0?=", "encoded");
    AddAttachment(p, 6, u"r%C3%A9sum%C3%A9%20cv.doc&x=1", "percent");
  }));
  std::map<String, RawByteString> contents;
  std::vector<String> names;
  for (const IMailAttachPtr& a : *msg->Attaches()) {
    names.push_back(a->FileName());
    // Appends instead of assigning, so the two attachments named `logo.png` collect under one key,
    // in list order.
    contents[a->FileName()] += a->Content()->ReadRest() + ";";
  }
  // Sorts by character code, which explains the expected order: capital A comes before small a, a
  // space before a dot, and U+00E9 after all ASCII letters.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<String>{u"A (1).TXT", u"a (2).txt", u"a.txt", u"logo.png", u"logo.png",
                                        u"r\u00e9sum\u00e9 cv.doc", u"\u00e9.txt"}));
  EXPECT_EQ(contents[u"a.txt"], "first;");
  EXPECT_EQ(contents[u"A (1).TXT"], "second;");
  EXPECT_EQ(contents[u"a (2).txt"], "third;");
  // Both images of one name survive with their own data.
  EXPECT_EQ(contents[u"logo.png"], "png one;png two;");
}

TEST_F(OutlookMessages, RecipientsPairWithTheirContainersByPosition)
{
  const IMailMessagePtr msg = Open(Write("to.msg", [](TMSGProperties& p) {
    // Three names with uneven spacing and case, and a final semicolon that must not yield an empty
    // recipient. `ann` takes the second container, so both get their own address and the
    // container's spelling; the third name has no container and keeps an empty address.
    Put(p, PidTagDisplayTo_W, String(u"Ann; ann ;Nobody Here;"));
    AddRecipient(p, 0, {u"Ann", u"ann.one@example.com", 1});
    AddRecipient(p, 1, {u"Ann", u"ann.two@example.com", 1});
  }));
  EXPECT_EQ(Addresses(msg->Recipients(mrtTo)),
            (std::vector<String>{u"Ann|ann.one@example.com", u"Ann|ann.two@example.com", u"Nobody Here|"}));
}

TEST(OutlookMessage, FindsTheTnefSignatureAtAnAlignedOffset)
{
  // The signature follows 12 filler bytes, so it lies at a multiple of four and is found. The two
  // extra bytes further down move it to offset 14, where it must not be.
  RawByteString bytes(12, 'x');
  AppendLE32(bytes, 0x223E9F78);
  TMemoryStream aligned(bytes);
  aligned.SetPosition(0);
  EXPECT_TRUE(TOutlookMessage::IsStorage(aligned));
  // The check must put the stream back where it was, so the caller can go on to read from the
  // start.
  EXPECT_EQ(aligned.Position(), 0);
  TMemoryStream unaligned("xx" + bytes);
  EXPECT_FALSE(TOutlookMessage::IsStorage(unaligned));
  // Eight bytes of compound file signature are enough for IsStorage. It looks no further, so a
  // true result does not promise that loading works, as the `broken` stream shows.
  TMemoryStream compound(RawByteString("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_TRUE(TOutlookMessage::IsStorage(compound));
  TMemoryStream broken(RawByteString("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not really", 19));
  TOutlookMessage reader;
  EXPECT_FALSE(reader.LoadFromStream(broken));
}

// ---- TNEF ----

// TNEF attributes and property blocks, as winmail.dat files lay them out.
class TTnefWriter {
public:
  // Every stream opens with the signature, a 16-bit word and one first attribute, so a new writer
  // is ready for further Attribute calls.
  TTnefWriter()
  {
    AppendLE32(FData, 0x223E9F78);
    AppendLE16(FData, 0x0001);
    Attribute(1, 0x00089006, RawByteString("\x00\x00\x01\x00", 4));
  }
  // Appends a level byte, the id, the data length, the data and a 16-bit field that is zero
  // whatever the data holds. Numbers are little-endian; four data bytes take 1 + 4 + 4 + 4 + 2 =
  // 15 bytes. Level 1 is used for the message and 2 for attachments.
  void Attribute(std::uint8_t level, std::uint32_t id, const RawByteString& data)
  {
    FData.push_back(static_cast<char>(level));
    AppendLE32(FData, id);
    AppendLE32(FData, static_cast<std::uint32_t>(data.size()));
    FData += data;
    AppendLE16(FData, 0);
  }
  // A property block of 8-bit strings and binary values (one value each).
  static RawByteString Properties(const std::vector<std::pair<std::uint32_t, RawByteString>>& props)
  {
    RawByteString block;
    // The block starts with the number of properties, so an empty list gives just four zero bytes.
    AppendLE32(block, static_cast<std::uint32_t>(props.size()));
    for (const auto& [tag, value] : props) {
      AppendLE32(block, tag);
      AppendLE32(block, 1);
      // An object's length counts the interface identifier in front of it.
      const bool object = (tag & 0xFFFF) == 0x000D;
      // The length leaves out the padding added below, so a reader has to round it up to find the
      // next property.
      AppendLE32(block, static_cast<std::uint32_t>(value.size() + (object ? 16 : 0)));
      // Sixteen filler bytes stand in the place of the interface identifier.
      if (object) block += RawByteString(16, '\x01');
      block += value;
      // Pads the whole block to a multiple of four, which pads the value because everything before
      // it is already aligned. With one 13-character string the block is 4 + 12 + 13 = 29 bytes
      // and grows to 32.
      block.resize((block.size() + 3) / 4 * 4, '\0');
    }
    return block;
  }
  const RawByteString& Data() const { return FData; }

private:
  RawByteString FData;
};

// A complete stream with its own signature, as an embedded message is itself TNEF data.
RawByteString InnerTnef()
{
  TTnefWriter inner;
  inner.Attribute(1, 0x00018004, "Embedded subject");
  inner.Attribute(1, 0x0002800C, "Embedded body");
  return inner.Data();
}

// Builds a message with a subject, a plain body, a sender, one text file and one embedded message.
// It has no recipients, HTML or RTF, and the tests rely on that.
RawByteString Winmail()
{
  TTnefWriter tnef;
  tnef.Attribute(1, 0x00018004, "Winmail subject");
  tnef.Attribute(1, 0x0002800C, "Plain body of winmail");
  tnef.Attribute(1, 0x00069003,
                 TTnefWriter::Properties({{PidTagSentRepresentingName_A, "Alice Example"},
                                          {PidTagSentRepresentingEmailAddress_A, "alice@example.com"}}));
  // This attribute opens an attachment, and the level 2 attributes after it belong to that
  // attachment until the next one. It occurs twice, so the reader must list two.
  tnef.Attribute(2, 0x00069002, RawByteString(14, '\0'));
  // The stored name includes its closing zero byte: 10 characters and the zero make 11. The zero
  // must not show up in the file name.
  tnef.Attribute(2, 0x00018010, RawByteString("report.txt\0", 11));
  tnef.Attribute(2, 0x0006800F, "report data");
  tnef.Attribute(2, 0x00069002, RawByteString(14, '\0'));
  tnef.Attribute(2, 0x00018010, RawByteString("Forwarded.msg\0", 14));
  tnef.Attribute(2, 0x00069005, TTnefWriter::Properties({{PidTagAttachDataObject, InnerTnef()}}));
  return tnef.Data();
}

TEST_F(OutlookMessages, AWinmailFileGivesItsBodyAndAttachments)
{
  const String path = Utf8ToString(PathOf("WINMAIL.DAT"));
  TMemoryStream(Winmail()).SaveToFile(path);
  const IMailMessagePtr msg = Open(path);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Subject(), u"Winmail subject");
  // The outer body comes back exactly as stored, while the text of the embedded message, checked
  // at the end, gains a line break.
  EXPECT_EQ(msg->Body(mbtText), u"Plain body of winmail");
  EXPECT_EQ(msg->Body(mbtHTML), u"");
  EXPECT_EQ(msg->Body(mbtRTF), u"");
  // Without recipient data the lists are null rather than empty, so callers have to test before
  // walking them.
  for (const TMailRecipientType type : {mrtTo, mrtCC, mrtBCC, mrtOriginator}) EXPECT_EQ(msg->Recipients(type), nullptr);
  EXPECT_EQ(msg->Sender()->Name(), u"Alice Example");
  EXPECT_EQ(msg->Sender()->EMail(), u"alice@example.com");

  const IMailAttachListPtr attaches = msg->Attaches();
  ASSERT_EQ(attaches->Count(), 2);
  // Two requests for the same index give different objects, so attachments cannot be compared by
  // pointer.
  EXPECT_NE(attaches->Item(0), attaches->Item(0));  // a new object for each request
  EXPECT_EQ(attaches->Item(0)->FileName(), u"report.txt");
  EXPECT_EQ(attaches->Item(0)->Content()->ReadRest(), "report data");
  // An ordinary file is not a message, and the call answers with null.
  EXPECT_EQ(attaches->Item(0)->AsMailMessage(), nullptr);
  const IMailMessagePtr embedded = attaches->Item(1)->AsMailMessage();
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(embedded->Subject(), u"Embedded subject");
  EXPECT_EQ(embedded->Body(mbtText), u"Embedded body\r\n");
}

// An embedded message as Outlook writes it into winmail.dat (a placeholder
// beside the message's own TNEF stream) is one attachment, named by its
// display name, whose data is the message as an MSG file.
TEST_F(OutlookMessages, AWinmailEmbeddedMessageIsListedOnceAndOpens)
{
  const String path = Utf8ToString(PathOf("winmail.dat"));
  TMemoryStream stream;
  stream.LoadFromFile(Utf8ToString(testing::FixturePath("tnef/embedded-message.tnef")));
  stream.SaveToFile(path);
  const IMailMessagePtr msg = Open(path);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Subject(), u"Outer subject");
  EXPECT_EQ(AttachmentNames(msg), (std::vector<String>{u"note.txt", u"Forwarded note.msg"}));
  const IMailAttachPtr attached = msg->Attaches()->Item(1);
  // The attachment's data carries the compound file signature, so the nested TNEF message has been
  // turned into an MSG file and can be saved as one.
  EXPECT_TRUE(TCompoundFile::HasSignature(attached->Content()->ReadRest()));
  const IMailMessagePtr inner = attached->AsMailMessage();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Subject(), u"Inner subject");
  EXPECT_EQ(inner->Body(mbtText), u"Inner body\r\n");
  // The inner message lists its own file, apart from the file of the same name in the outer one.
  EXPECT_EQ(AttachmentNames(inner), std::vector<String>{u"note.txt"});
}

TEST_F(OutlookMessages, AWinmailAttachmentOfAnEmlOpensThroughTheDispatcher)
{
  const RawByteString winmail = Winmail();
  // A two-part mail: the text part is the body, so the TNEF part is the only attachment.
  RawByteString eml =
    "Subject: outer\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nouter text\r\n"
    "--b\r\nContent-Type: application/ms-tnef\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=winmail.dat\r\n\r\n";
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Base64 by hand: three bytes form a 24-bit number that is cut into four 6-bit indexes. Missing
  // bytes count as zero and their characters become `=`, so the two bytes 4D 61 give `TWE=`.
  for (std::size_t i = 0; i < winmail.size(); i += 3) {
    // The casts to unsigned matter: a negative char would spread its sign bits over the whole
    // number and push the first index beyond the alphabet.
    const std::uint32_t n = static_cast<std::uint8_t>(winmail[i]) << 16 |
                            (i + 1 < winmail.size() ? static_cast<std::uint8_t>(winmail[i + 1]) << 8 : 0) |
                            (i + 2 < winmail.size() ? static_cast<std::uint8_t>(winmail[i + 2]) : 0);
    eml += kAlphabet[n >> 18];
    eml += kAlphabet[n >> 12 & 63];
    eml += i + 1 < winmail.size() ? kAlphabet[n >> 6 & 63] : '=';
    eml += i + 2 < winmail.size() ? kAlphabet[n & 63] : '=';
  }
  eml += "\r\n--b--\r\n";
  TMemoryStream stream(eml);
  const IMailMessagePtr msg = RequestStreamMessageReader(stream, 0);
  ASSERT_EQ(msg->Attaches()->Count(), 1);
  const IMailMessagePtr tnef = msg->Attaches()->Item(0)->AsMailMessage();
  ASSERT_NE(tnef, nullptr);
  EXPECT_EQ(tnef->Subject(), u"Winmail subject");
  EXPECT_EQ(tnef->Attaches()->Item(1)->AsMailMessage()->Subject(), u"Embedded subject");
}

// ---- msgconvert ----

bool HaveMsgconvert()
{
  // The Perl modules are loaded as a trial as well, since the script can be present without the
  // libraries it needs.
  return access("/usr/bin/msgconvert", X_OK) == 0 && access("/usr/bin/python3", X_OK) == 0 &&
         testing::RunTool("/usr/bin/perl -MEmail::Outlook::Message -MEmail::Address -e 1 2>/dev/null").ExitCode == 0;
}

// What msgconvert makes of an MSG file, as lines "key=value" printed by
// python3's email package.
std::string MsgconvertFacts(const std::string& msgPath, const std::string& emlPath)
{
  // Returns an empty string when the conversion fails, which the caller treats as a failure.
  const testing::TToolResult convert =
    testing::RunTool("/usr/bin/msgconvert --outfile " + testing::Quoted(emlPath) + " " + testing::Quoted(msgPath) +
                     " 2>/dev/null");
  if (convert.ExitCode != 0) return {};
  // The Python text stands in single quotes for the shell, so it may contain only double quotes
  // itself. Embedded messages are left out, and file data is printed as lowercase hex.
  return testing::RunTool("/usr/bin/python3 -c '"
                          "import email, email.policy, sys\n"
                          "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"), policy=email.policy.default)\n"
                          "print(\"subject=\" + str(m[\"subject\"]))\n"
                          "print(\"from=\" + m[\"from\"].addresses[0].addr_spec)\n"
                          "for k in (\"to\", \"cc\"):\n"
                          "  for a in (m[k].addresses if m[k] else ()): print(k + \"=\" + a.addr_spec)\n"
                          "for p in m.iter_attachments():\n"
                          "  if p.get_content_type() != \"message/rfc822\":\n"
                          "    print(\"attach=\" + p.get_filename() + \":\" + p.get_payload(decode=True).hex())\n"
                          "' " + testing::Quoted(emlPath))
    .Output;
}

// Two lowercase digits per byte, the form Python's `hex()` prints, so FF gives `ff`. The loop
// variable is unsigned, or bytes from 80 up would give negative indexes.
std::string Hex(const RawByteString& bytes)
{
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

TEST_F(OutlookMessages, MsgconvertReadsOurFixtureTheSameWay)
{
  QVX_NEED_TOOL(HaveMsgconvert(), "msgconvert (libemail-outlook-message-perl) or python3");
  // msgconvert writes a non-ASCII subject unencoded, so the subject here is ASCII.
  const String path = Write("report.msg", [](TMSGProperties& p) { FillMessage(p, u"Quarterly report"); });
  const std::string facts = MsgconvertFacts(StringToUtf8(path), PathOf("report.eml"));
  ASSERT_FALSE(facts.empty());

  const IMailMessagePtr msg = Open(path);
  // Builds the same lines in the same order as the script prints them: subject, sender, To, CC,
  // then files. The two texts are compared whole, so a change to one format needs the same change
  // in the other.
  std::string ours = "subject=" + StringToUtf8(msg->Subject()) + "\nfrom=" + StringToUtf8(msg->Sender()->EMail()) + "\n";
  for (const auto& [key, type] : {std::pair{"to", mrtTo}, std::pair{"cc", mrtCC}}) {
    const IMailRecipientListPtr list = msg->Recipients(type);
    for (const IMailRecipientPtr& r : *list) ours += std::string(key) + "=" + StringToUtf8(r->EMail()) + "\n";
  }
  // Leaves out the embedded message, as the script does.
  for (const IMailAttachPtr& a : *msg->Attaches())
    if (!a->FileName().ends_with(u".msg"))
      ours += "attach=" + StringToUtf8(a->FileName()) + ":" + Hex(a->Content()->ReadRest()) + "\n";
  EXPECT_EQ(facts, ours);
}


// A message's lookups stay in its own storage: without a submit time its own
// delivery time is its date (not the embedded message's submit time), and an
// embedded message without a content ID has none.
TEST_F(OutlookMessages, LookupsStayInTheMessagesOwnStorage)
{
  const IMailMessagePtr msg = Open(Write("own.msg", [](TMSGProperties& p) {
    Put(p, PidTagSubject_W, String(u"Outer"));
    Put(p, PidTagMessageClass_W, String(u"IPM.Note"));
    Put(p, PidTagBody_W, String(u"Outer body"));
    Put(PropertiesStream(p), PidTagMessageDeliveryTime, TMSGDate{kSent + 1});
    // The container is numbered 0 because this message has no other attachment.
    TMSGProperties& embedded = Container(p, kTagAttachmentStorage, u"__attach_version1.0_#00000000");
    Put(embedded, PidTagDisplayName_W, String(u"Forwarded note"));
    Put(PropertiesStream(embedded), PidTagAttachMethod, std::int32_t{5});
    TMSGProperties& inner = Container(embedded, PidTagAttachDataObject, u"__substg1.0_3701000D");
    Put(inner, PidTagSubject_W, String(u"Inner subject"));
    Put(inner, PidTagMessageClass_W, String(u"IPM.Note"));
    Put(PropertiesStream(inner), PidTagClientSubmitTime, TMSGDate{kSent - 1});
  }));
  ASSERT_NE(msg, nullptr);
  // The outer message has only a delivery time, one day after `kSent`. A search that went down
  // into the embedded message would find `kSent - 1` instead.
  EXPECT_NEAR(msg->Date(mdClientSubmit), kSent + 1, 1.0 / 86400);
  ASSERT_EQ(msg->Attaches()->Count(), 1);
  EXPECT_EQ(msg->Attaches()->Item(0)->ContentID(), u"");
}

// The sender is one full address and a recipient text without a container is
// one too, so addresses written into names are found; the date falls back to
// the transport header's Date line only.
TEST_F(OutlookMessages, AddressesWrittenIntoNamesAreFound)
{
  const IMailMessagePtr msg = Open(Write("names.msg", [](TMSGProperties& p) {
    Put(p, PidTagSubject_W, String(u"Names"));
    Put(p, PidTagMessageClass_W, String(u"IPM.Note"));
    // The name is the only sender property stored, so the address can come from nowhere but the
    // brackets inside it.
    Put(p, PidTagSentRepresentingName_W, String(u"Name [a@b.c]"));
    // No recipient container is added, so the display text must serve as the address.
    Put(p, PidTagDisplayTo_W, String(u"john@x.com"));
  }));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Sender()->EMail(), u"a@b.c");
  const IMailRecipientListPtr to = msg->Recipients(mrtTo);
  ASSERT_EQ(to->Count(), 1);
  EXPECT_EQ(to->Item(0)->EMail(), u"john@x.com");
}

// With an SMTP address the sender is that address and the sender's name: the
// stored address is no part of the name.
TEST_F(OutlookMessages, TheSenderIsANameAndAnAddress)
{
  // A stored SMTP address wins over the general one, which may be an Exchange path or differ in
  // case. The first case has no SMTP property, so the general address of type SMTP is used.
  const struct {
    const char* what;
    RawByteString name;
    RawByteString address;  // SENDER_EMAIL_ADDRESS
    RawByteString type;     // SENDER_ADDRTYPE
    String smtp;            // SENDER_SMTP_ADDRESS, none when empty
    const char16_t* sender;  // name|address
  } cases[] = {
    {"SMTP sender", "Ada Lovelace", "ada@example.org", "SMTP", u"", u"Ada Lovelace|ada@example.org"},
    {"SMTP sender with SMTP address", "Kees", "kees@x.org", "SMTP", u"kees@x.org", u"Kees|kees@x.org"},
    {"Exchange sender", "Kees", "/O=ORG/OU=FIRST/CN=RECIPIENTS/CN=KEES", "EX", u"kees@x.org", u"Kees|kees@x.org"},
    {"address differing in case", "Kees", "Kees@X.org", "SMTP", u"kees@x.org", u"Kees|kees@x.org"},
  };
  for (const auto& c : cases) {
    const IMailMessagePtr msg = Open(Write("sender.msg", [&c](TMSGProperties& p) {
      Put(p, PidTagSubject_W, String(u"Sender"));
      Put(p, PidTagMessageClass_W, String(u"IPM.Note"));
      Put(p, PidTagSenderName_A, c.name);
      Put(p, PidTagSenderEmailAddress_A, c.address);
      Put(p, PidTagSenderAddressType_A, c.type);
      // An empty string means that the property is missing from the file, which is not the same as
      // storing an empty value.
      if (!c.smtp.empty()) Put(p, PidTagSenderSmtpAddress_W, c.smtp);
    }));
    ASSERT_NE(msg, nullptr) << c.what;
    EXPECT_EQ(msg->Sender()->Name() + u"|" + msg->Sender()->EMail(), c.sender) << c.what;
  }
}

TEST_F(OutlookMessages, TheHeaderDateFallbackReadsTheDateLineOnly)
{
  // The header gives its time with offset +0000, so this value is in UTC and is converted to local
  // time before the comparison.
  const TDateTime headerDate = EncodeDateTime(2024, 3, 5, 14, 30, 0, 0);
  struct {
    const char* what;
    const char* headers;
    bool dated;
  } const cases[] = {
      {"Date line", "Received: from x; Wed, 6 Mar 2024 10:00:00 +0000\r\nDate: Tue, 5 Mar 2024 14:30:00 +0000\r\n",
       true},
      {"Received only", "Received: from x; Wed, 6 Mar 2024 10:00:00 +0000\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSMMessage source;
    Put(source.Properties(), PidTagSubject_W, String(u"Dates"));
    Put(source.Properties(), PidTagTransportMessageHeaders_A, RawByteString(c.headers));
    const String path = Utf8ToString(PathOf("dates.msg"));
    SavePropertiesToMsgFile(source.Properties(), path);
    // Loads with the reader class directly, without the mail interfaces, and copies into a MIME
    // message to look at its date field.
    TFileStream input(path, fmOpenRead);
    TOutlookMessage reader;
    ASSERT_TRUE(reader.LoadFromStream(input));
    TMpMailMessage mime;
    reader.CopyToSmart(mime);
    // The Received line carries a different day, 6 March. Without a Date line the result must be
    // 0, not that day.
    if (c.dated)
      EXPECT_NEAR(mime.Date, UtcToLocal(headerDate), 1.0 / 86400);
    else
      EXPECT_EQ(mime.Date, 0);
  }
}

// The largest resident size the process has had, in KiB.
long PeakResidentKiB()
{
  // On Linux ru_maxrss is in KiB. It is a high-water mark that never falls when memory is freed.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Length fields that claim far more than the file holds size nothing: each
// input is read (or refused) with memory of its own size.
TEST(OutlookMessage, OversizedLengthFieldsAllocateNothing)
{
  struct {
    const char* file;
    const char16_t* subject;
  } const cases[] = {
      {"regress/tnef/rtf-compressed-length-4g.tnef", u""}, {"regress/tnef/body-length-4g.tnef", u""},
      {"regress/tnef/object-length-4g.tnef", u""},         {"regress/tnef/value-count-4g.tnef", u""},
      {"regress/tnef/property-count-4g.tnef", u""},        {"regress/tnef/named-length-4g.tnef", u""},
      {"regress/tnef/attribute-length-4g.tnef", u""},      {"regress/msg/rtf-raw-size-4g.msg", u"Hello"},
      {"regress/msg/rtf-compressed-size-4g.msg", u"Hello"}, {"regress/msg/stream-size-4g.msg", u"Hello"},
  };
  // 256 MiB is far below the 4 GiB in the fixture names and leaves room for ordinary growth of the
  // process.
  constexpr long kAllowedGrowthKiB = 256 * 1024;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TFileStream input(Utf8ToString(testing::FixturePath(c.file)), fmOpenRead);
    // Taken anew for each case. Because the peak never falls, the difference stays zero unless
    // this input pushes the process above everything it used before.
    const long before = PeakResidentKiB();
    TOutlookMessage reader;
    // A false length does not make the load fail here: the reader succeeds and keeps what it can,
    // such as the subject of the MSG files, while the RTF body stays empty.
    EXPECT_TRUE(reader.LoadFromStream(input));
    EXPECT_EQ(reader.GetSubject(), c.subject);
    EXPECT_TRUE(reader.Body().RTF.empty());
    EXPECT_LT(PeakResidentKiB() - before, kAllowedGrowthKiB);
  }
}

}  // namespace
}  // namespace qvx
