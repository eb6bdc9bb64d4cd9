/*
 * Checks the rows that TEMLFileStore fills for mail files: header columns, attachment flag and
 * load state. A test writes its files into a temporary folder, then Fill creates the store, lists
 * the folder between BeginUpdate and EndUpdate, and pumps events until the information is
 * complete. After that Field selects a file's row and reads a column. Small builders make the EML,
 * EMLX and MSG input, and several tests open the same file through the message reader to compare
 * its answer with the row.
 */
#include <gtest/gtest.h>

#include "Common/xDateTime.h"
#include "Common/xHelpers.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/List/EMLFileStore.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/OutlookMessage.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "Converter/Mail/msg/smMessage.h"
#include "support/ListStoreTestSupport.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// A text part and a CSV attachment. One To recipient has a display name and the other is bare, so
// the full and the address-only column formats give different results. The Received line carries
// the address that the SenderIP column is expected to show.
const char16_t kEml[] =
    u"From: \"Ann Sender\" <ann@example.com>\r\n"
    u"To: Bob <bob@example.com>, carol@example.com\r\n"
    u"Cc: Dan <dan@example.com>\r\n"
    u"Subject: Quarterly figures\r\n"
    u"Date: Tue, 5 Mar 2024 14:30:00 +0000\r\n"
    u"Received: from mx.example.com ([192.0.2.7]) by mail.example.org\r\n"
    u"MIME-Version: 1.0\r\n"
    u"Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    u"\r\n"
    u"--b1\r\n"
    u"Content-Type: text/plain\r\n"
    u"\r\n"
    u"See attached.\r\n"
    u"--b1\r\n"
    u"Content-Type: text/csv; name=\"f.csv\"\r\n"
    u"Content-Disposition: attachment; filename=\"f.csv\"\r\n"
    u"\r\n"
    u"a,b\r\n"
    u"--b1--\r\n";

// kMixedHeader ends with the blank line that closes the header, and kCsvPart starts with a
// boundary line. Text placed between them has to end in a line break, or the boundary would not
// begin a line and the CSV part would be lost in the text.
const char16_t kMixedHeader[] = u"From: ann@example.com\r\nSubject: Long\r\nMIME-Version: 1.0\r\n"
                                u"Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";
const char16_t kCsvPart[] = u"--b1\r\nContent-Type: text/csv\r\nContent-Disposition: attachment; filename=\"f.csv\"\r\n\r\n"
                            u"a,b\r\n--b1--\r\n";

// A multipart message: a text part of that text, then a CSV attachment.
String TextThenAttachment(StringView text)
{
  // The parentheses make a String first; without them two character arrays would be added, which
  // does not compile. Eight lines precede the text: five of header with its blank line, three that
  // open the text part.
  return kMixedHeader + (u"--b1\r\nContent-Type: text/plain\r\n\r\n" + String(text)) + kCsvPart;
}

String Repeat(StringView text, int count)
{
  String all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// An EMLX file: the byte count, the message, Mail's property list.
String Emlx(StringView message)
{
  // The count is in UTF-16 units and equals the byte count only while the message is plain ASCII,
  // as kEml is.
  return IntToStr(static_cast<int>(message.size())) + u"\n" + String(message) +
         u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         u"<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         u"<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n";
}

// A To: field folded over that many lines, before Subject and Date.
String LongRecipientHeader(int lines)
{
  String to = u"To: first@example.com";
  for (int i = 0; i < lines; ++i) to += u",\r\n recipient" + IntToStrZeroPad(i, 5) + u"@example.com";
  return u"From: ann@example.com\r\n" + to +
         u"\r\nSubject: After the long field\r\nDate: Tue, 5 Mar 2024 14:30:00 +0000\r\n\r\nBody\r\n";
}

// Appends a property and returns it for further filling. ValueLength is set for byte strings
// alone.
TMSGProperty& Put(TMSGProperties& list, std::uint32_t tag, TMSGValue value)
{
  TMSGProperty& p = list.Add();
  p.TagID = tag;
  // The size has to be read before the value is moved into the property below.
  if (const auto* bytes = std::get_if<RawByteString>(&value)) p.ValueLength = static_cast<std::uint32_t>(bytes->size());
  p.Value = std::move(value);
  return p;
}

// Adds a property whose value is the container's name and returns its list of sub-properties, so
// calls can be nested to build recipients, attachments and their inner property lists.
TMSGProperties& Container(TMSGProperties& list, std::uint32_t tag, const String& name)
{
  TMSGProperty& p = Put(list, tag, name);
  return p.SubProperties();
}

// An Outlook message with a sender, one To recipient and one attachment.
void WriteMsg(const String& path)
{
  TSMMessage source;
  TMSGProperties& p = source.Properties();
  // The low half of a tag is the value's type and has to match the C++ type passed: 0x001F goes
  // with String, 0x0003 with std::int32_t and 0x0040 with TMSGDate. The high half identifies the
  // property.
  Put(p, 0x0037001F, String(u"Outlook subject"));
  Put(p, 0x001A001F, String(u"IPM.Note"));
  Put(p, 0x1000001F, String(u"Body"));
  Put(p, 0x0C1A001F, String(u"Eve Outlook"));
  Put(p, 0x0C1F001F, String(u"eve@example.com"));
  Put(p, 0x0C1E001F, String(u"SMTP"));
  Put(p, 0x0E04001F, String(u"Bob"));
  TMSGProperties& recip = Container(p, kTagRecipientStorage, u"__recip_version1.0_#00000000");
  Put(recip, 0x3001001F, String(u"Bob"));
  Put(recip, 0x3003001F, String(u"bob@example.com"));
  Put(recip, 0x3002001F, String(u"SMTP"));
  Put(recip, 0x39FE001F, String(u"bob@example.com"));
  // Integers and dates go into a nested container named __properties_version1.0, while strings and
  // binary data stand directly in the list of the message, recipient or attachment.
  Put(Container(recip, 0, u"__properties_version1.0"), 0x0C150003, std::int32_t{1});
  TMSGProperties& attach = Container(p, kTagAttachmentStorage, u"__attach_version1.0_#00000000");
  Put(attach, 0x3707001F, String(u"notes.txt"));
  Put(attach, PidTagAttachDataBinary, RawByteString("notes"));
  Put(Container(attach, 0, u"__properties_version1.0"), 0x37050003, std::int32_t{1});
  Put(Container(p, 0, u"__properties_version1.0"), 0x00390040, TMSGDate{EncodeDateTime(2024, 3, 5, 14, 30, 0, 0)});
  SavePropertiesToMsgFile(p, path);
}

// The folder is a member of the fixture and the stores are locals of the tests, so a store is
// destroyed before the folder it has read from.
class EMLFileStore : public ::testing::Test {
protected:
  // The readers the message view opens files with.
  void SetUp() override { InitMailUnits(); }

  // Fills a store of that name and pumps until its information is complete.
  std::unique_ptr<TEMLFileStore> Fill(const String& name, const std::function<void(TEMLFileStore&)>& prepare = {})
  {
    // The listener is created before the store, so it is in place when the store starts to report.
    TStoreEvents events{name};
    // Create returns an owner of the base type. release gives up that ownership so that the
    // pointer can be cast and owned as TEMLFileStore; the cast relies on the class registered
    // under this name being that type.
    auto store = std::unique_ptr<TEMLFileStore>(
        static_cast<TEMLFileStore*>(DataStoreClassOf<TEMLFileStore>(u"TEMLFileStore").Create(name).release()));
    // Options and column visibility are set before a file is added, because they decide what the
    // rows get.
    if (prepare) prepare(*store);
    store->BeginUpdate();
    // The folder is listed at this moment, so a test has to write its files before it calls Fill.
    CreateFileEnum(store->EnumClient(), nullptr)->EnumFiles(dir.Path());
    store->EndUpdate();
    events.PumpUntilFinished();
    EXPECT_EQ(events.Finishes(), 1);
    return store;
  }
  // Makes the file's row current and returns the column's field. The value belongs to the current
  // row, so it should be read before the next call selects another. Rows are found by full path;
  // dir.Path() already ends with a separator, which is why the name is appended directly.
  TRowField& Field(TEMLFileStore& store, StringView file, StringView field)
  {
    store.Locate(store.Data().IndexOf(dir.Path() + String(file)));
    return store.Data().FieldByName(field);
  }

  TempFolder dir;
};

}  // namespace

TEST_F(EMLFileStore, FillsTheHeaderColumnsFromTheReaders)
{
  dir.File(u"x.eml", kEml);
  WriteMsg(dir.Path() + u"y.msg");
  auto store = Fill(u"files");

  EXPECT_EQ(Field(*store, u"x.eml", u"Subject").AsString(), u"Quarterly figures");
  EXPECT_EQ(Field(*store, u"x.eml", u"Sender").AsString(), u"\"Ann Sender\" <ann@example.com>");
  EXPECT_EQ(Field(*store, u"x.eml", u"RecipientTo").AsString(), u"Bob <bob@example.com>, carol@example.com");
  EXPECT_EQ(Field(*store, u"x.eml", u"RecipientCC").AsString(), u"Dan <dan@example.com>");
  EXPECT_EQ(Field(*store, u"x.eml", u"RecipientBCC").AsString(), u"");
  EXPECT_TRUE(Field(*store, u"x.eml", u"Attachments").AsBoolean());
  EXPECT_FALSE(Field(*store, u"x.eml", u"Date").IsNull());
  EXPECT_EQ(Field(*store, u"x.eml", u"SenderIP").AsAnsiString(), "");  // its column is hidden
  EXPECT_EQ(Field(*store, u"x.eml", u"Headers").AsAnsiString(), "");   // not a report store
  EXPECT_TRUE(Field(*store, u"x.eml", u"IsLoaded").AsBoolean());

  EXPECT_EQ(Field(*store, u"y.msg", u"Subject").AsString(), u"Outlook subject");
  // The MSG file stores name and address as separate properties, so the test asks for the address
  // inside the column and leaves the surrounding format open.
  EXPECT_NE(Field(*store, u"y.msg", u"Sender").AsString().find(u"eve@example.com"), String::npos);
  EXPECT_NE(Field(*store, u"y.msg", u"RecipientTo").AsString().find(u"bob@example.com"), String::npos);
  EXPECT_TRUE(Field(*store, u"y.msg", u"Attachments").AsBoolean());
  EXPECT_TRUE(Field(*store, u"y.msg", u"IsLoaded").AsBoolean());

  EXPECT_EQ(store->Data().Fields()[0]->FieldName(), u"FileName");
  EXPECT_EQ(store->Data().Fields()[4]->FieldName(), u"Subject");
  // GetBodyText works on the current row, and the last Field call left y.msg selected, so x.eml
  // has to be located again.
  store->Locate(store->Data().IndexOf(dir.Path() + u"x.eml"));
  EXPECT_EQ(store->GetBodyText(), u"See attached.\r\n");
}

// The non-Unicode Japanese sample (Internet code page ISO-2022-JP, locale
// 1041) shows its subject and sender in the locale's code page, Shift_JIS.
TEST_F(EMLFileStore, ANonUnicodeOutlookMessageFillsItsColumnsInItsLocalesCodePage)
{
  TMemoryStream sample;
  // The sample is copied into the test folder because Fill lists that folder alone.
  sample.LoadFromFile(Utf8ToString(QVX_FIXTURES "/samples/mail/japanese.msg"));
  sample.SaveToFile(dir.Path() + u"japanese.msg");
  auto store = Fill(u"files");
  // Decoding with another code page would give other characters, so the exact Unicode text shows
  // which one was used.
  EXPECT_EQ(Field(*store, u"japanese.msg", u"Subject").AsString(),
            u"\u65E5\u672C\u8A9E Non Unicode \u30BF\u30A4\u30C8\u30EB");
  EXPECT_NE(Field(*store, u"japanese.msg", u"Sender").AsString().find(u"\u5C71\u7530 \u592A\u90CE"), String::npos);
}

// Every file the message reader opens as mail gets its row filled.
TEST_F(EMLFileStore, FillsRowsForEveryMailFileTheReaderOpens)
{
  dir.File(u"a.emlx", Emlx(kEml));
  dir.File(u"b.mim", kEml);
  dir.File(u"c", kEml);
  // The content is the same as in the other files, but under .txt the row is expected to stay
  // without information: Subject is null, not an empty string.
  dir.File(u"d.txt", kEml);
  // UTF-16 text with a byte-order mark.
  TMemoryStream utf16;
  utf16.WriteBuffer("\xFF\xFE", 2);
  // The subtraction leaves out the terminating null unit, which would otherwise become part of the
  // message. The units are written in memory order, which agrees with the FF FE mark above on a
  // little-endian machine.
  utf16.WriteBuffer(kEml, sizeof kEml - sizeof kEml[0]);
  utf16.SaveToFile(dir / u"e.eml");
  auto store = Fill(u"files");
  for (const StringView name : {u"a.emlx", u"b.mim", u"c", u"e.eml"}) {
    EXPECT_EQ(Field(*store, name, u"Subject").AsString(), u"Quarterly figures") << StringToUtf8(name);
    EXPECT_EQ(Field(*store, name, u"Sender").AsString(), u"\"Ann Sender\" <ann@example.com>") << StringToUtf8(name);
    EXPECT_FALSE(Field(*store, name, u"Date").IsNull()) << StringToUtf8(name);
    EXPECT_TRUE(Field(*store, name, u"Attachments").AsBoolean()) << StringToUtf8(name);
  }
  EXPECT_TRUE(Field(*store, u"d.txt", u"Subject").IsNull());
}

// A listed path that is gone, or is a folder, gets no information; an empty
// file is a message without header.
TEST_F(EMLFileStore, AMissingFileOrAFolderGetsNoInformationAnEmptyFileDoes)
{
  dir.File(u"empty.eml", u"");
  ASSERT_TRUE(ForceFolder(dir / u"folder.eml"));
  TStoreEvents events{u"files"};
  auto store = std::unique_ptr<TEMLFileStore>(
      static_cast<TEMLFileStore*>(DataStoreClassOf<TEMLFileStore>(u"TEMLFileStore").Create(u"files").release()));
  // Fill is not used here because listing the folder could not produce gone.eml. Adding the paths
  // by hand puts the missing file, the folder and the empty file through the same loading step.
  store->BeginUpdate();
  for (const StringView name : {u"gone.eml", u"folder.eml", u"empty.eml"}) store->AddFile(dir / name);
  store->EndUpdate();
  events.PumpUntilFinished();
  EXPECT_FALSE(Field(*store, u"gone.eml", u"IsLoaded").AsBoolean());
  EXPECT_FALSE(Field(*store, u"folder.eml", u"IsLoaded").AsBoolean());
  EXPECT_TRUE(Field(*store, u"empty.eml", u"IsLoaded").AsBoolean());
  // A loaded message without a header gives an empty subject, while IsLoaded tells this row from
  // the two that could not be read.
  EXPECT_EQ(Field(*store, u"empty.eml", u"Subject").AsString(), u"");
}

TEST_F(EMLFileStore, AHeaderLongerThanTheFirstChunkIsReadToItsEnd)
{
  // About 40 KB of header, within the first 2,000 lines.
  dir.File(u"long.eml", LongRecipientHeader(1500));
  // The same date in a short header. Comparing the two rows checks the long one without fixing
  // which time zone the column is shown in.
  dir.File(u"short.eml", u"From: ann@example.com\r\nDate: Tue, 5 Mar 2024 14:30:00 +0000\r\n\r\nBody\r\n");
  auto store = Fill(u"files");
  EXPECT_EQ(Field(*store, u"long.eml", u"Subject").AsString(), u"After the long field");
  ASSERT_FALSE(Field(*store, u"long.eml", u"Date").IsNull());
  EXPECT_DOUBLE_EQ(Field(*store, u"long.eml", u"Date").AsDateTime(), Field(*store, u"short.eml", u"Date").AsDateTime());
  // Unfolding turns the comma, line break and space between two recipients into a comma and a
  // space.
  EXPECT_TRUE(Field(*store, u"long.eml", u"RecipientTo").AsString().starts_with(u"first@example.com, recipient00000@"));
}

// The attachment column says what the message view lists, for every shape of
// part structure the row's scan must read as the reader does.
TEST_F(EMLFileStore, AttachmentFlagAgreesWithTheViewersList)
{
  // Opens a multipart message with boundary b. The alternative block below uses boundary a, so it
  // can be nested inside without its delimiters ending the outer part.
  const String mixed = u"From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
                       u"Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
  const String alternative = u"--a\r\nContent-Type: text/plain\r\n\r\nHi\r\n--a\r\nContent-Type: text/html\r\n\r\n"
                             u"<p>Hi</p>\r\n--a--\r\n";
  // The table holds no expected flags. They come from the reader when the files are opened below,
  // so a new case needs just a name and a message text.
  const struct {
    const char16_t* name;
    String text;
  } cases[] = {
    {u"plain.eml", u"From: a@example.com\r\nSubject: s\r\n\r\nJust text.\r\n"},
    {u"attached.eml", String(kEml)},
    {u"texts-only.eml", mixed + u"--b\r\nContent-Type: text/plain\r\n\r\nOne\r\n--b\r\nContent-Type: text/plain\r\n\r\nTwo\r\n--b--\r\n"},
    {u"alternative.eml", u"From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
                         u"Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                         u"--b\r\nContent-Type: text/plain\r\n\r\nHi\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>Hi</p>\r\n--b--\r\n"},
    {u"image.eml", mixed + u"--b\r\nContent-Type: text/plain\r\n\r\nSee\r\n--b\r\nContent-Type: image/png\r\n"
                   u"Content-Transfer-Encoding: base64\r\nContent-Disposition: inline; filename=\"p.png\"\r\n\r\niVBORw0KGgo=\r\n--b--\r\n"},
    {u"nested.eml", mixed + u"--b\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n" + alternative +
                    u"\r\n--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--\r\n"},
    {u"nested-texts.eml", mixed + u"--b\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n" + alternative +
                          u"\r\n--b--\r\n"},
    {u"related.eml", u"From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
                     u"Content-Type: multipart/related; boundary=\"b\"\r\n\r\n"
                     u"--b\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:p1\">\r\n"
                     u"--b\r\nContent-Type: image/png\r\nContent-ID: <p1>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                     u"iVBORw0KGgo=\r\n--b--\r\n"},
    {u"second-text.eml", mixed + u"--b\r\nContent-Type: text/plain\r\n\r\nOne\r\n--b\r\nContent-Type: text/x-diff\r\n\r\n+a\r\n--b--\r\n"},
    {u"empty-first-text.eml", mixed + u"--b\r\nContent-Type: text/plain\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nTwo\r\n--b--\r\n"},
    {u"lone-enriched.eml", mixed + u"--b\r\nContent-Type: text/enriched\r\n\r\nOne\r\n--b--\r\n"},
    {u"rfc822.eml", mixed + u"--b\r\nContent-Type: text/plain\r\n\r\nFwd\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n"
                    u"Subject: inner\r\n\r\nInner body\r\n--b--\r\n"},
    {u"disposition-only.eml", mixed + u"--b\r\nContent-Type: text/plain\r\n\r\nSee\r\n"
                              u"--b\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n\r\nxyz\r\n--b--\r\n"},
    {u"digest.eml", u"From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
                    u"Content-Type: multipart/digest; boundary=\"b\"\r\n\r\n"
                    u"--b\r\n\r\nSubject: one\r\n\r\nFirst\r\n--b\r\n\r\nSubject: two\r\n\r\nSecond\r\n--b--\r\n"},
    {u"attachment-without-data.eml", mixed + u"--b\r\nContent-Type: text/plain\r\n\r\nSee\r\n"
                                     u"--b\r\nContent-Type: application/pdf\r\n\r\n--b--\r\n"},
    {u"notification.eml", u"From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
                          u"Content-Type: multipart/report; report-type=disposition-notification; boundary=\"b\"\r\n\r\n"
                          u"--b\r\nContent-Type: text/plain\r\n\r\nRead\r\n--b\r\n"
                          u"Content-Type: message/disposition-notification\r\n\r\nDisposition: manual-action\r\n--b--\r\n"},
    {u"single-pdf.eml", u"From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: application/pdf\r\n"
                        u"Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"},
    {u"single-html.eml", u"From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n"},
    {u"uuencoded.eml", u"From: a@example.com\r\nSubject: s\r\n\r\nSee\r\nbegin 644 a.txt\r\n#86)C\r\n`\r\nend\r\n"},
    {u"unclosed.eml", mixed + u"--b\r\nContent-Type: text/plain\r\n\r\nSee\r\n--b\r\nContent-Type: application/zip\r\n\r\nUEsD\r\n"},
    {u"lf-only.eml", u"From: a@example.com\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                     u"--b\nContent-Type: text/plain\n\nSee\n--b\nContent-Type: image/gif\n\nR0lG\n--b--\n"},
  };
  for (const auto& c : cases) dir.File(c.name, c.text);
  WriteMsg(dir / u"outlook.msg");
  auto store = Fill(u"files");
  std::vector<String> names;
  for (const auto& c : cases) names.emplace_back(c.name);
  names.emplace_back(u"outlook.msg");
  // Counts the files with a listed attachment. If the reader gave the same answer for all of them,
  // a constant flag would pass the loop, and the two checks after it rule that out.
  int flagged = 0;
  for (const String& name : names) {
    // The reader opens the file itself, independent of the store, and whether its list is empty is
    // the answer the row has to match.
    const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(dir / name, false));
    ASSERT_NE(msg, nullptr);
    const bool listed = msg->Attaches()->Count() > 0;
    EXPECT_EQ(Field(*store, name, u"Attachments").AsBoolean(), listed) << StringToUtf8(name);
    flagged += listed ? 1 : 0;
  }
  // Both answers occur among the cases.
  EXPECT_GT(flagged, 0);
  EXPECT_LT(flagged, static_cast<int>(names.size()));
}

// A row reads the first 2,000 lines of a file, and at most 1 MiB: the header
// and the attachment scan see only that head, so an attachment that starts
// after it is not flagged, though the message view lists it.
TEST_F(EMLFileStore, ReadsOnlyTheHeadOfAMessage)
{
  const struct {
    const char16_t* name;
    String text;
    bool flagged;
    bool viewLists;
  } cases[] = {
    {u"header-only.eml", u"From: ann@example.com\r\nSubject: Long\r\n", false, false},
    {u"early.eml", TextThenAttachment(u"See attached.\r\n"), true, true},
    {u"late.eml", TextThenAttachment(Repeat(u"line\r\n", 2100)), false, true},
    {u"within.eml", TextThenAttachment(Repeat(u"line\r\n", 1980)), true, true},
    // A text of one 1.5 MiB line: the byte bound stops the head inside it.
    {u"no-line-ends.eml", TextThenAttachment(String(1536 * 1024, u'x') + u"\r\n"), false, true},
    {u"no-line-ends-at-all.eml", String(3 * 1048576, u'x'), false, false},
  };
  for (const auto& c : cases) dir.File(c.name, c.text);
  dir.File(u"header-past.eml", LongRecipientHeader(2500));
  auto store = Fill(u"files");
  for (const auto& c : cases) {
    EXPECT_TRUE(Field(*store, c.name, u"IsLoaded").AsBoolean()) << StringToUtf8(c.name);
    EXPECT_EQ(Field(*store, c.name, u"Attachments").AsBoolean(), c.flagged) << StringToUtf8(c.name);
    const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(dir / c.name, false));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Attaches()->Count() > 0, c.viewLists) << StringToUtf8(c.name);
  }
  EXPECT_EQ(Field(*store, u"early.eml", u"Subject").AsString(), u"Long");
  // Fields after line 2,000 of a header are not read.
  EXPECT_TRUE(Field(*store, u"header-past.eml", u"RecipientTo").AsString().starts_with(u"first@example.com"));
  // The recipients that were read are kept and the subject is simply empty; a header cut off in
  // the middle does not make the row fail.
  EXPECT_EQ(Field(*store, u"header-past.eml", u"Subject").AsString(), u"");
}

TEST_F(EMLFileStore, ReportStoreAddressesOnlyAndSenderIPAsAsked)
{
  dir.File(u"x.eml", kEml);
  // The preparation runs before the files are added. It sets EMailsOnly through its property name
  // and text, and shows the SenderIP column, which the first test finds empty while hidden.
  auto store = Fill(u"REPORT", [](TEMLFileStore& s) {
    SetPropText(s, *FindPropInfo(s, u"EMailsOnly"), u"True");
    s.Data().FieldByName(u"SenderIP").Visible = true;
  });
  EXPECT_TRUE(store->EMailsOnly);
  EXPECT_EQ(store->Data().Fields()[0]->FieldName(), u"FilePath");
  EXPECT_TRUE(store->Data().Fields()[0]->Visible);
  EXPECT_EQ(Field(*store, u"x.eml", u"Sender").AsString(), u"ann@example.com");
  // Address-only recipients are joined by a semicolon, whereas the full form keeps the comma and
  // space of the header.
  EXPECT_EQ(Field(*store, u"x.eml", u"RecipientTo").AsString(), u"bob@example.com;carol@example.com");
  EXPECT_EQ(Field(*store, u"x.eml", u"SenderIP").AsAnsiString(), "192.0.2.7");
  const RawByteString headers = Field(*store, u"x.eml", u"Headers").AsAnsiString();
  // rfind with position 0 can match only at the start, so this is a prefix test. The raw header
  // keeps the display name even though the Sender column was reduced to the address.
  EXPECT_EQ(headers.rfind("From: \"Ann Sender\" <ann@example.com>\r\nTo:", 0), 0u);
}

TEST(EMLFileStoreClass, IsTheBrowseFramesStoreAfterStartUp)
{
  // No fixture is used, so this call alone has to set the global FileStoreClass.
  RegisterEMLFileStore();
  ASSERT_NE(FileStoreClass, nullptr);
  EXPECT_EQ(FileStoreClass->ClassName(), u"TEMLFileStore");
}
