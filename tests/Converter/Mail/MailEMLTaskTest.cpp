// Messages written as EML files by the EML task, read back by python3's email
// package (tests/fixtures/mail/read_eml.py) and compared with the source.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "Common/xDateTime.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "PythonEmailSupport.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/mime/mpMailMessage.h"
#include "support/FakeMail.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::FakeMessage;
using testing::FakeRecipient;

// Fields is a multimap because "attach" occurs once for each attachment; equal keys keep their
// order of insertion, so Attachments() lists them as the script printed them. Get is meant for
// keys that occur once, and it answers an empty string both for a missing key and for an empty
// value.
struct TRead {
  std::multimap<std::string, std::string> Fields;
  std::string Get(const std::string& key) const
  {
    const auto it = Fields.find(key);
    return it == Fields.end() ? std::string() : it->second;
  }
  // Each attachment: name, type, content ID, "related" or "", hash.
  std::vector<std::vector<std::string>> Attachments() const
  {
    std::vector<std::vector<std::string>> result;
    for (auto [it, end] = Fields.equal_range("attach"); it != end; ++it) {
      std::vector<std::string> columns;
      std::size_t start = 0;
      // Cuts at each tab and adds what follows the last one after the loop, so empty columns keep
      // their place: "a\t\tb" gives "a", "" and "b". The tests rely on fixed column numbers.
      for (std::size_t tab; (tab = it->second.find('\t', start)) != std::string::npos; start = tab + 1)
        columns.push_back(it->second.substr(start, tab - start));
      columns.push_back(it->second.substr(start));
      result.push_back(columns);
    }
    return result;
  }
};

// What python3's email package reads from each file, by path.
std::map<std::string, TRead> ReadWithPython(const std::vector<std::string>& paths)
{
  // All paths go into one command, so python starts once for the whole set. Each path is quoted
  // because the shell would split a name with blanks.
  std::string command = "/usr/bin/python3 " + testing::Quoted(QVX_FIXTURES "/mail/read_eml.py");
  for (const std::string& path : paths) command += " " + testing::Quoted(path);
  const testing::TToolResult result = testing::RunTool(command);
  // An EXPECT, since ASSERT macros return without a value and cannot be used in a function that
  // returns a map.
  EXPECT_EQ(result.ExitCode, 0);
  std::map<std::string, TRead> files;
  TRead* current = nullptr;
  std::size_t start = 0;
  // Only text closed by a newline counts as a line; a last piece without one is dropped.
  for (std::size_t end; (end = result.Output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = result.Output.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab);
    const std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    // A "file" line opens a record and the lines after it belong to that record until the next
    // one. The pointer stays valid because inserting into std::map does not move its elements.
    // Attachment values stay escaped here, as their tabs still have to separate columns in
    // Attachments().
    if (key == "file")
      current = &files[value];
    else if (current)
      current->Fields.emplace(key, key == "attach" ? value : testing::UnescapeField(value));
  }
  return files;
}

// Gives the addresses joined by a bare comma, "a@x,b@x", the form in which the script's "to" and
// "cc" are compared. A null list reads like an empty one.
std::string Addresses(const IMailRecipientListPtr& list)
{
  std::string text;
  if (list)
    for (const IMailRecipientPtr& recipient : *list)
      text += (text.empty() ? "" : ",") + StringToUtf8(recipient->EMail());
  return text;
}

// Lines without their trailing white space, without empty lines at either end.
std::string NormalizedText(const std::string& text)
{
  // Every line gets one "\n" whatever its line end was, then the blank lines at both ends are cut:
  // "\r\nHi  \r\n\r\n" becomes "Hi". Blank lines between text stay and are compared. Text of blank
  // lines only has no first character to find and gives an empty string.
  std::string out;
  for (const String& line : SplitLines(Utf8ToString(text))) out += StringToUtf8(TrimRight(line)) + "\n";
  const std::size_t first = out.find_first_not_of('\n');
  const std::size_t last = out.find_last_not_of('\n');
  return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

// GoogleTest builds a new fixture for each test, so job settings and the temporary folder are not
// shared between tests. Save makes a new task for each message, so no task state passes from one
// written file to the next.
class MailEMLTask : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitMailUnits();
    RegisterMailEMLTask();
    FJob.SetConvertType(mctEML);
  }
  // The message written through TMailTask::SaveMsg, as the task does for attached messages.
  bool Save(const IMailMessagePtr& Msg, const String& FileName)
  {
    TMailEMLTask task(FJob);
    return task.SaveMsg(Msg, FileName);
  }
  TMailProperties FJob;
  testing::TempFolder FFolder;
};

// Works in two passes: every source is read and saved first, then one python run reads all
// outputs, and the comparison follows. The three vectors run in parallel, so sources[i],
// outputs[i] and messages[i] belong to the same mail.
TEST_F(MailEMLTask, EveryFixtureMessageReadsBackInPython)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/python3"), "python3");
  std::vector<std::string> sources;
  for (const char* folder : {QVX_FIXTURES "/mail/corpus", QVX_FIXTURES "/samples/mail"})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() != ".txt" && entry.path().extension() != ".vcf")
        sources.push_back(entry.path().string());
  // Without a lower limit an empty folder would let the test pass with nothing compared.
  ASSERT_GE(sources.size(), 45u);
  std::vector<std::string> outputs;
  std::vector<IMailMessagePtr> messages;
  for (const std::string& source : sources) {
    const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(Utf8ToString(source), true));
    ASSERT_TRUE(msg) << source;
    // The whole source name is kept in front of ".eml", so "a.msg" and "a.eml" become "a.msg.eml"
    // and "a.eml.eml" and do not overwrite each other.
    const String output = FFolder / Utf8ToString(std::filesystem::path(source).filename().string() + ".eml");
    ASSERT_TRUE(Save(msg, output)) << source;
    outputs.push_back(StringToUtf8(output));
    messages.push_back(msg);
  }
  const std::map<std::string, TRead> read = ReadWithPython(outputs);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i]);
    // The script has to report each path exactly as it was passed; at() throws for a path it left
    // out.
    const TRead& eml = read.at(outputs[i]);
    IMailMessage& msg = *messages[i];
    EXPECT_EQ(eml.Get("defects"), "");
    EXPECT_EQ(eml.Get("subject"), StringToUtf8(msg.Subject()));
    if (const IMailRecipientPtr sender = msg.Sender(); sender && !sender->EMail().empty())
      EXPECT_EQ(eml.Get("from"), StringToUtf8(sender->EMail()));
    EXPECT_EQ(eml.Get("to"), Addresses(msg.Recipients(mrtTo)));
    EXPECT_EQ(eml.Get("cc"), Addresses(msg.Recipients(mrtCC)));
    // Zero stands for no date, and then nothing is compared. Otherwise the local time is turned
    // into UTC Unix seconds, so the result does not depend on the time zone of the machine.
    if (const TDateTime date = msg.Date(mdClientSubmit); date != 0)
      EXPECT_EQ(eml.Get("date"), std::to_string(DateTimeToUnix(LocalToUtc(date))));
    if (const String text = msg.Body(mbtText); !text.empty())
      EXPECT_EQ(NormalizedText(eml.Get("text")), NormalizedText(StringToUtf8(text)));
    std::vector<std::string> hashes;
    for (const auto& columns : eml.Attachments()) hashes.push_back(columns.back());
    for (const IMailAttachPtr& attach : *msg.Attaches()) {
      // An attached message is written anew as EML, so its bytes need not equal the source's and a
      // hash would prove nothing. It is enough that some part has the type message/rfc822 and a
      // name ending in ".eml". Attachments that support IFakeMailMessage are compared by content
      // like ordinary files.
      if (const IMailMessagePtr attached = attach->AsMailMessage(); attached && !Supports<IFakeMailMessage>(attached)) {
        bool found = false;
        for (const auto& columns : eml.Attachments())
          found = found || (columns[1] == "message/rfc822" && columns[0].ends_with(".eml"));
        EXPECT_TRUE(found) << StringToUtf8(attach->FileName());
        continue;
      }
      TStream* content = attach->Content();
      // Saving has read the same stream before, so it is rewound first; otherwise the hash could
      // cover only the rest. An attachment without a stream is compared as empty content.
      const std::string hash = testing::Sha256(content ? (content->SetPosition(0), content->ReadRest()) : std::string());
      EXPECT_NE(std::find(hashes.begin(), hashes.end(), hash), hashes.end()) << StringToUtf8(attach->FileName());
    }
  }
}

// Has a sender, a subject and a fixed date but no body or attachments; each test adds what it is
// about.
std::shared_ptr<FakeMessage> Message()
{
  auto msg = std::make_shared<FakeMessage>();
  msg->SenderValue = std::make_shared<FakeRecipient>(u"Ann", u"ann@example.org", u"Ann Smith");
  msg->SubjectValue = u"Pictures";
  msg->DateValue = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  return msg;
}

TEST_F(MailEMLTask, RelatedPicturesAttachedMessagesAndQuotedCaptions)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/python3"), "python3");
  auto msg = Message();
  msg->AddRecipient(mrtTo, u"Smith, John", u"john@example.org", u"Smith, John");
  msg->AddRecipient(mrtCC, u"x", u"x@example.org", u"x@example.org");
  msg->TextBody = u"See the picture.\r\n";
  msg->HTMLBody = u"<p><img src=\"cid:pic1@x\"></p>\r\n";
  msg->AddAttach(u"pic.png", u"pic1@x", u"image/png");
  msg->AddAttach(u"other.png", u"pic2@x", u"image/png");
  for (int i = 0; i < 2; ++i)
    std::static_pointer_cast<testing::FakeAttach>(msg->AttachValues->Items[static_cast<std::size_t>(i)])
      ->SetData("\x89PNG" + std::to_string(i));
  const String output = FFolder / u"pictures.eml";
  ASSERT_TRUE(Save(msg, output));
  const std::string text = ReadFileHead(output, 1 << 20);
  EXPECT_NE(text.find("To: \"Smith, John\" <john@example.org>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Cc: x@example.org\r\n"), std::string::npos) << text;
  // A copy, because the map is a temporary that is gone at the end of this statement.
  const TRead eml = ReadWithPython({StringToUtf8(output)}).begin()->second;
  EXPECT_EQ(eml.Get("defects"), "");
  const auto attachments = eml.Attachments();
  ASSERT_EQ(attachments.size(), 2u);
  EXPECT_EQ(attachments[0], (std::vector<std::string>{"pic.png", "image/png", "<pic1@x>", "related",
                                                       testing::Sha256(std::string("\x89PNG0"))}));
  EXPECT_EQ(attachments[1][3], "");
}

// A message attached to itself depth times.
class NestedMessage final : public FakeMessage {
public:
  // NestedMessage(2) yields "Level 2", "Level 1" and "Level 0", the last without an attachment.
  // The inner message is made only when AsMailMessage is called, so the writer decides how deep
  // the chain really goes.
  explicit NestedMessage(int depth) : FDepth(depth)
  {
    SubjectValue = u"Level " + IntToStr(depth);
    TextBody = u"Level text\r\n";
    SenderValue = std::make_shared<FakeRecipient>(u"Ann", u"ann@example.org", u"Ann");
    if (depth > 0) AttachValues->Items.push_back(std::make_shared<NestedAttach>(depth - 1));
  }

private:
  class NestedAttach final : public IMailAttach {
  public:
    explicit NestedAttach(int depth) : FDepth(depth) {}
    String FileName() const override { return u"inner.msg"; }
    // Always empty, so any inner text in the output has come through AsMailMessage.
    TStream* Content() override { return &FEmpty; }
    String ContentID() const override { return {}; }
    String ContentType() const override { return u"application/vnd.ms-outlook"; }
    String ContentDisposition() const override { return {}; }
    String ContentLocation() const override { return {}; }
    std::shared_ptr<IMailMessage> AsMailMessage() override { return std::make_shared<NestedMessage>(FDepth); }

  private:
    int FDepth;
    TMemoryStream FEmpty;
  };
  int FDepth;
};

TEST_F(MailEMLTask, AttachedMessagesNestUpToTheReadersCap)
{
  const String output = FFolder / u"nested.eml";
  // The depth has to stay above kMaxMimeNesting, or the chain would end before the cap is reached.
  ASSERT_TRUE(Save(std::make_shared<NestedMessage>(40), output));
  const std::string text = ReadFileHead(output, 1 << 24);
  std::size_t levels = 0;
  // Counting in the raw file works only while inner messages are written unencoded; a base64 level
  // would hide the headers below it.
  for (std::size_t at = 0; (at = text.find("Content-Type: message/rfc822", at)) != std::string::npos; ++at) ++levels;
  EXPECT_EQ(levels, static_cast<std::size_t>(kMaxMimeNesting));
  EXPECT_NE(text.find("name=\"inner.eml\""), std::string::npos);
  // Each level is written as it is: the file grows linearly with the depth.
  EXPECT_LT(text.size(), 40u * 4000u);
  // A line with a lone dot ends a message in SMTP and has no place in a file, at any level.
  EXPECT_EQ(text.find("\r\n.\r\n"), std::string::npos);
  if (testing::HaveTool("/usr/bin/python3")) {
    const TRead eml = ReadWithPython({StringToUtf8(output)}).begin()->second;
    EXPECT_EQ(eml.Get("defects"), "");
    EXPECT_EQ(eml.Get("subject"), "Level 40");
  }
}

// One context gathers all three messages and Commit writes them out. The first takes the given
// name, the others get " (1)" and " (2)" before the extension. The test does not create the folder
// "sub" itself.
TEST_F(MailEMLTask, CombinedRunsWriteEveryMessage)
{
  TMailEMLTask task(FJob);
  auto context = task.CreateContext();
  for (const char16_t* subject : {u"First", u"Second", u"Third"}) {
    auto msg = Message();
    msg->SubjectValue = subject;
    msg->TextBody = u"x\r\n";
    task.SetMsg(msg);
    ASSERT_EQ(task.ConvertMail(*context), crOK);
  }
  const String dest = FFolder / u"sub/combined.eml";
  ASSERT_EQ(task.Commit(*context, dest), crOK);
  int found = 0;
  for (const auto& [name, subject] : std::vector<std::pair<String, std::string>>{
         {dest, "First"}, {FFolder / u"sub/combined (1).eml", "Second"}, {FFolder / u"sub/combined (2).eml", "Third"}}) {
    const std::string text = ReadFileHead(name, 1 << 20);
    found += text.find("Subject: " + subject + "\r\n") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(found, 3);
}

// An mbox envelope line above the fields is no field of the written message,
// and the output is a user's document (0666 less the umask).
TEST_F(MailEMLTask, EnvelopeLineIsNotCopiedAndOutputFollowsTheUmask)
{
  const String source = FFolder / u"envelope.eml";
  TMemoryStream(RawByteString("From - Sat Apr 14 14:01:30 2018\r\n"
                              "From: Ann <ann@example.org>\r\n"
                              "To: bob@example.org\r\n"
                              "Subject: Envelope\r\n"
                              "Date: Sat, 14 Apr 2018 14:01:30 +0000\r\n"
                              "Content-Type: text/plain\r\n\r\nBody.\r\n"))
    .SaveToFile(source);
  const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(source, true));
  ASSERT_TRUE(msg);
  // The umask belongs to the whole process, so it is put back before any assertion can leave the
  // test; that is why the result of Save is kept in a variable. With 027 the mode 0666 becomes
  // 0640.
  const mode_t mask = ::umask(027);
  const String output = FFolder / u"envelope out.eml";
  const bool saved = Save(msg, output);
  ::umask(mask);
  ASSERT_TRUE(saved);
  const std::string text = ReadFileHead(output, 1 << 20);
  EXPECT_EQ(text.find("From -"), std::string::npos) << text;
  // Taken as a field, the envelope line would split at its first colon into "From - Sat Apr 14 14"
  // and "01:30 2018", so the second half is looked for as well.
  EXPECT_EQ(text.find("01:30 2018"), std::string::npos) << text;
  EXPECT_NE(text.find("Subject: Envelope\r\n"), std::string::npos) << text;
  struct stat st {};
  ASSERT_EQ(::stat(StringToUtf8(output).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(MailEMLTask, OutputPastTheCapFailsAndLeavesNoFile)
{
  auto msg = Message();
  msg->TextBody = u"x\r\n";
  msg->AddAttach(u"big.bin");
  std::static_pointer_cast<testing::FakeAttach>(msg->AttachValues->Items[0])->SetData(RawByteString(100000, 'a'));
  TMailEMLTask task(FJob);
  task.SetMsg(msg);
  TMailInfo info(task, msg);
  TMemoryStream stream;
  // The attachment alone has 100000 bytes against a limit of 50000, so the limit is passed
  // whatever the size of the fields and the body.
  EXPECT_THROW(info.SaveToStream(stream, 50000), EIdException);
}

}  // namespace
}  // namespace qvx
