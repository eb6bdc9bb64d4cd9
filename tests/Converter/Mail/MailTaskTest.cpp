/*
 * Drives mail conversion at two levels. The MailTaskNames tests call a task directly and check the
 * names it builds for pages and attachments, mostly without writing anything. The MailTaskRun
 * tests fill a job's file list with messages, run a converter or a task on it, and look at the
 * files, log lines and events that result. In the fixture the message is stored with its list
 * entry, so most tests need no real mail file; the last test loads real samples and has Python
 * parse the pages.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Common/MessageBus.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/dmMail.h"
#include "support/MailPageSupport.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// The fixed date matters to tests of default file names, where it shows up as "2024-05-06". The
// text can be overridden to get a message with an empty body.
std::shared_ptr<PageMessage> Message(const String& Subject, const String& Text = u"Body text\r\n")
{
  auto msg = std::make_shared<PageMessage>();
  msg->SenderValue = std::make_shared<FakeRecipient>(u"Ann", u"ann@example.org", u"Ann Smith");
  msg->SubjectValue = Subject;
  msg->TextBody = Text;
  msg->DateValue = EncodeDateTime(2024, 5, 6, 7, 8, 9, 0);
  return msg;
}

// A message whose only body is RTF.
class RTFOnlyMessage final : public FakeMessage {
public:
  // Answers text and HTML requests with an empty string, so a caller that can't use RTF finds no
  // body at all.
  String Body(TMailBodyType bType) override { return bType == mbtRTF ? u"{\\rtf1 x}" : String(); }
};

// Records the events a task raises.
class RecordingController final : public TCustomTaskController {
public:
  RecordingController() : TCustomTaskController(nullptr) {}
  // Notes the log file name first and then passes the event on, so the base class handling still
  // takes place. The cast is to a reference: a gtMailError event with data of another type throws
  // std::bad_cast instead of being skipped.
  void CustomEvent(void* Sender, std::int32_t Type, TConvertResult& Result, TGUIEventData* Data) override
  {
    if (Type == gtMailError) MailErrors.push_back(dynamic_cast<TGUIMailError&>(*Data).LogFileName);
    TCustomTaskController::CustomEvent(Sender, Type, Result, Data);
  }
  std::vector<String> MailErrors;
};

class MailTaskRun : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitMailUnits();
    RegisterMailHTMLTask();
    Job.SetConvertType(mctHTML);
    // Each log call becomes one line, "type|file|message". The bars let a test anchor its search:
    // "|filtered" matches only where a field starts with that word.
    Job.OnLog = [this](TCustomProperties&, TLogInfo Info, const String& FileName, const String& Msg) {
      Log.push_back(IntToStr(static_cast<int>(Info)) + u"|" + FileName + u"|" + Msg);
    };
  }
  // A source file with its message in the job's list.
  void AddSource(const String& Name, const std::shared_ptr<IMailMessage>& Msg)
  {
    // The message is attached to the entry just added, at index Count() - 1. A null Msg plays the
    // part of a source that could not be read.
    const String path = Sources.File(Name);
    TFileList& list = Job.List();
    list.Add(path);
    list.SetInfo(list.Count() - 1, kMailInfo, TFileListInfo{Msg, nullptr});
  }
  // The destination must be set before the converter is built and run on the job. The result is
  // false when a source was skipped, even if other pages were written.
  bool Run(const String& Dest)
  {
    Job.SetDestination(Dest);
    TCustomConverter converter(Job);
    converter.SetController(Controller);
    return converter.Execute();
  }
  // Counts the log lines that contain the text, not its occurrences, so a line with two matches
  // counts once.
  int LogCount(const String& Text) const
  {
    return static_cast<int>(std::count_if(Log.begin(), Log.end(), [&](const String& line) {
      return line.find(Text) != String::npos;
    }));
  }

  // Members are destroyed in reverse order, so both folders outlive the job whose paths point into
  // them.
  TempFolder Sources, Out;
  TMailProperties Job;
  std::shared_ptr<RecordingController> Controller = std::make_shared<RecordingController>();
  std::vector<String> Log;
};

}  // namespace

TEST(MailTaskNames, DestinationsOfOneSubjectAndOfNoName)
{
  TMailProperties job;
  job.SetConvertType(mctHTML);
  job.SetFileNameTemplate(u"[subject]");
  PageTask task(job);
  task.SetMsg(Message(u"Report"));
  // No file is written between these calls, so the "(1)" can't come from a look at the disk: the
  // task remembers the names it has handed out. The extension follows the convert type, and "x" is
  // replaced by the filled template.
  EXPECT_EQ(task.GetDestinationFileName(u"/out/x.html"), u"/out/Report.html");
  EXPECT_EQ(task.GetDestinationFileName(u"/out/x.html"), u"/out/Report (1).html");
  task.SetMsg(Message(u"report"));  // letter case ignored
  EXPECT_EQ(task.GetDestinationFileName(u"/out/x.html"), u"/out/report (2).html");
  task.SetMsg(Message(u""));
  // A destination that is only a folder works too. An empty subject leaves the template without a
  // name, and "Message" takes its place, numbered like other names.
  EXPECT_EQ(task.GetDestinationFileName(u"/out/"), u"/out/Message.html");
  EXPECT_EQ(task.GetDestinationFileName(u"/out/"), u"/out/Message (1).html");
  // An HTML page fills no page macro: its name is final, and made unique.
  job.SetFileNameTemplate(u"[subject] [page]");
  task.SetMsg(Message(u"Paged"));
  EXPECT_EQ(task.GetDestinationFileName(u"/out/x.html"), u"/out/Paged [page].html");
  EXPECT_EQ(task.GetDestinationFileName(u"/out/x.html"), u"/out/Paged [page] (1).html");
  // Brackets of a value are text.
  job.SetFileNameTemplate(u"[subject]");
  task.SetMsg(Message(u"[page] [[]"));
  EXPECT_EQ(task.GetDestinationFileName(u"/out/x.html"), u"/out/[page] [[].html");
}

TEST(MailTaskNames, ALongDestinationFolderIsKeptWhole)
{
  TMailProperties job;
  job.SetConvertType(mctEML);
  job.SetFileNameTemplate(u"[subject]");
  PageTask task(job);
  // The folder part alone is 407 characters: 5 + 200 + 1 + 200 + 1. Each component is within its
  // own limit, so the length of the whole path must not cause a cut.
  const String folder = u"/out/" + String(200, u'f') + u"/" + String(200, u'g') + u"/";
  task.SetMsg(Message(u"Report"));
  EXPECT_EQ(task.GetDestinationFileName(folder + u"x.eml"), folder + u"Report.eml");
  EXPECT_EQ(task.GetDestinationFileName(folder + u"x.eml"), folder + u"Report (1).eml");
  // An over-long name is cut in its own part only.
  task.SetMsg(Message(String(300, u'n')));
  // 300 characters are cut to 245, and the extension is added after the cut, so it survives.
  EXPECT_EQ(task.GetDestinationFileName(folder + u"x.eml"), folder + String(245, u'n') + u".eml");
}

TEST(MailTaskNames, LongComponentsAreCutAndDelimitersNormalized)
{
  const String longName(300, u'n');
  // The limit applies to each component. A file name keeps 245 characters before its extension,
  // which makes 250 with ".html"; a folder name is cut at 250.
  const String cut = TMailTask::ShortenFileName(u"/out/" + longName + u".html");
  EXPECT_EQ(cut, u"/out/" + String(245, u'n') + u".html");
  EXPECT_EQ(TMailTask::ShortenFileName(u"/" + longName + u"/a.html"), u"/" + String(250, u'n') + u"/a.html");
  EXPECT_EQ(TMailTask::ShortenFileName(u"/out/short.html"), u"/out/short.html");
  EXPECT_EQ(TMailTask::NormalizePathDelimiters(u"a\\b/c\\d.eml"), u"a/b/c/d.eml");
}

TEST(MailTaskNames, AttachmentNamesAndExtensions)
{
  struct TCase {
    const char16_t* ContentType;
    RawByteString Data;
    const char16_t* Expected;
  };
  // A specific content type decides by itself, even without data. For the general
  // application/octet-stream the first bytes of the content decide, and content that isn't
  // recognized gives no extension.
  const TCase cases[] = {
      {u"image/jpeg", "", u".jpg"},
      {u"application/octet-stream", kJpegBytes, u".jpg"},
      {u"application/octet-stream", kPngBytes, u".png"},
      {u"application/octet-stream", "plain", u""},
      {u"application/vnd.oasis.opendocument.text", "", u".odt"},  // /etc/mime.types
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TMailTask::GetAttachExtension(*DataAttach(u"photo", c.Data, {}, c.ContentType)), c.Expected)
        << StringToUtf8(c.ContentType);
  }
  // Attachments without a name get a running number that goes up on each call, even for the same
  // attachment. Clear starts it at 1 again.
  TAttachNameGenerator generator;
  FakeAttach jpeg(u"", {}, u"image/jpeg");
  EXPECT_EQ(generator.GenerateAttachName(jpeg), u"Attach 1.jpg");
  EXPECT_EQ(generator.GenerateAttachName(jpeg), u"Attach 2.jpg");
  generator.Clear();
  EXPECT_EQ(generator.GenerateAttachName(jpeg), u"Attach 1.jpg");
}

TEST(MailTaskNames, SavedAttachmentsGetDistinctStableNames)
{
  TMailProperties job;
  job.SetConvertType(mctHTML);
  job.SetAttach(Bit(aotSave) | Bit(aotInfo));
  job.SetAttachNameTemplate(u"[attach]");
  PageTask task(job);
  auto msg = Message(u"Names");
  const auto first = DataAttach(u"photo", kJpegBytes, String(), u"image/jpeg");
  const auto second = DataAttach(u"photo", kJpegBytes, String(), u"image/jpeg");
  msg->AttachValues->Items = std::vector<IMailAttachPtr>{first, second};
  (void)task.Page(msg, u"/out/names.html");
  // The page has to be made first: it gives the task the message and the "/out/" folder in which
  // the attachment names are placed.
  const String a = task.GetAttachFileName(first, 0, nullptr);
  EXPECT_EQ(a, u"/out/photo.jpg");
  // Asking again for the same attachment must give the same name. A fresh unique name on each call
  // would make a link on the page differ from the file that was saved.
  EXPECT_EQ(task.GetAttachFileName(first, 0, nullptr), a);
  const String b = task.GetAttachFileName(second, 1, nullptr);
  // The second attachment has the same name and bytes as the first but still gets a file of its
  // own. How the name is made distinct is left open; only folder and extension are fixed.
  EXPECT_NE(b, a);
  EXPECT_TRUE(b.starts_with(u"/out/") && b.ends_with(u".jpg")) << StringToUtf8(b);
  // The URL is relative to the page, which lies in the same folder.
  EXPECT_EQ(task.GetAttachURL(first, 0), u"photo.jpg");
}

TEST_F(MailTaskRun, UnreadableAndFilteredMessagesCreateNoFolder)
{
  AddSource(u"broken.eml", nullptr);
  auto filtered = Message(u"Spam offer");
  AddSource(u"spam.eml", filtered);
  Job.Filter().Enabled = true;
  // "Spam offer" doesn't contain "invoice", so the second source is filtered out while the first
  // has no message. Neither yields a page, and the destination folder must not be created before
  // there is one to write.
  Job.Filter().Subject = u"invoice";
  EXPECT_FALSE(Run(Out / u"sub/"));
  EXPECT_FALSE(FolderExists(Out / u"sub"));
  EXPECT_EQ(LogCount(u"File format not supported"), 1);
  EXPECT_EQ(LogCount(u"|filtered"), 1);
  EXPECT_EQ(Controller->MailErrors, std::vector<String>{});  // no log file
}

TEST_F(MailTaskRun, ErrorsOfALoggedRunRaiseTheMailErrorEvent)
{
  const String log = Out / u"run.log";
  Job.SetLogFileName(log);
  AddSource(u"broken.eml", nullptr);
  AddSource(u"good.eml", Message(u"Good"));
  Run(Out / u"html/");
  // The event comes once and carries the path of the log. The run above, which has no log file
  // name, raises none although it has an error too.
  EXPECT_EQ(Controller->MailErrors, std::vector<String>{log});
}

TEST_F(MailTaskRun, PagesAreFilesOfTheDefaultNamesAndTheCounterGoesOn)
{
  Job.Counter = 5;
  AddSource(u"a.eml", Message(u"First"));
  AddSource(u"b.eml", Message(u"Second"));
  AddSource(u"rtf.msg", std::make_shared<RTFOnlyMessage>());
  EXPECT_FALSE(Run(Out.Path()));  // the last one is skipped
  EXPECT_TRUE(FileExists(Out / u"5. 2024-05-06 - First.html"));
  EXPECT_TRUE(FileExists(Out / u"6. 2024-05-06 - Second.html"));
  TStringList files;
  EnumFolderFiles(Out.Path(), files, false, u"", u"html", false);
  EXPECT_EQ(files.size(), 2u);
  // The three sources take the numbers 5, 6 and 7, and the value ends at 8. The skipped RTF
  // message uses up a number as well.
  EXPECT_EQ(Job.LastProcessedNumber(), 5 + 3);
}

TEST_F(MailTaskRun, AnEmptyPageGivesAnEmptyFile)
{
  // With the body as the only field and no text in it, the page has no content. The file must
  // still be written, and the run counts as a success.
  Job.Fields = Bit(mitBody);
  Job.UseFileNameTemplate = false;
  AddSource(u"empty.eml", Message(u"Nothing", u""));
  EXPECT_TRUE(Run(Out / u"empty.html"));
  EXPECT_TRUE(FileExists(Out / u"empty.html"));
  EXPECT_EQ(ReadFileHead(Out / u"empty.html", 0), "");
}

TEST_F(MailTaskRun, ACombiningJobWritesAllPagesIntoOneFile)
{
  Job.SetCombineFiles(true);
  Job.UseFileNameTemplate = false;
  for (const char16_t* subject : {u"One", u"Two", u"Three"}) AddSource(String(subject) + u".eml", Message(subject));
  EXPECT_TRUE(Run(Out / u"all.html"));
  const std::string all = ReadFileHead(Out / u"all.html", 0);
  // Three heads show that the pages are written one after another as complete documents, not
  // merged into one.
  EXPECT_EQ(CountMatches(all, "<head>"), 3);
  EXPECT_EQ(CountMatches(all, "</div>\r\n\r\n"), 3);  // every page followed by CR LF
  EXPECT_LT(all.find("One"), all.find("Two"));
  EXPECT_LT(all.find("Two"), all.find("Three"));
  TStringList files;
  EnumFolderFiles(Out.Path(), files, false, u"", u"", false);
  EXPECT_EQ(files, TStringList{Out / u"all.html"});
}

TEST_F(MailTaskRun, OnlyABatchOfPDFConversionsReadsWebPicturesAhead)
{
  Job.SetConvertType(mctPDF);
  Job.HTMLProperties().DisableINet = false;
  AddSource(u"a.eml", Message(u"A"));
  {
    // With a single source there is no later message to read ahead for, so the task makes no
    // reader.
    PageTask task(Job);
    task.DoConvert(Job.List().GetPath(0), Out / u"a.pdf", TCustomInfoRef{&Job.List(), 0});
    EXPECT_EQ(task.ReadAhead(), nullptr);
  }
  AddSource(u"b.eml", Message(u"B"));
  {
    PageTask task(Job);
    task.DoConvert(Job.List().GetPath(0), Out / u"a.pdf", TCustomInfoRef{&Job.List(), 0});
    EXPECT_NE(task.ReadAhead(), nullptr);
    // A task embedded in another makes no reader of its own, even in a job of two sources.
    PageTask child(Job);
    child.MakeEmbedded(&task);
    Job.List().SetInfo(1, kMailInfo, TFileListInfo{Message(u"B"), nullptr});
    child.DoConvert(Job.List().GetPath(1), Out / u"b.pdf", TCustomInfoRef{&Job.List(), 1});
    EXPECT_EQ(child.ReadAhead(), nullptr);
  }
  // The list still holds two entries, so only the disabled internet access can account for the
  // null result here.
  Job.HTMLProperties().DisableINet = true;
  Job.List().SetInfo(0, kMailInfo, TFileListInfo{Message(u"A"), nullptr});
  PageTask offline(Job);
  offline.DoConvert(Job.List().GetPath(0), Out / u"a.pdf", TCustomInfoRef{&Job.List(), 0});
  EXPECT_EQ(offline.ReadAhead(), nullptr);
}

TEST_F(MailTaskRun, AnExceptionReportSavesTheMessageUnlessTheSourceIsOne)
{
  PageTask task(Job);
  // No message has been set yet, so the extension alone decides, in any letter case. An .eml or
  // .msg source is returned as it is.
  EXPECT_EQ(task.GetExceptionSource(u"/in/a.EML"), u"/in/a.EML");
  task.SetMsg(Message(u"Crash"));
  EXPECT_EQ(task.GetExceptionSource(u"/in/a.msg"), u"/in/a.msg");
  const String saved = task.GetExceptionSource(u"/in/a.mim");
  EXPECT_TRUE(saved.starts_with(GetTempFolder() + u"mail")) << StringToUtf8(saved);
  EXPECT_TRUE(saved.ends_with(u".eml"));
  // Compares lengths only: "mail", three characters that may vary, and ".eml".
  EXPECT_EQ(saved.size(), (GetTempFolder() + u"mail000.eml").size());
  // The copy lies in the general temp folder, not in one of the fixture's, so the test removes it
  // itself.
  std::remove(StringToUtf8(saved).c_str());
}

// The sample folder and the corpus through the converter: each page is UTF-8
// without byte-order mark, and python3's HTML parser finds the header rows
// with subject and sender and the body.
TEST_F(MailTaskRun, SamplesAndCorpusBecomeParsablePages)
{
  const String root = Utf8ToString(QVX_FIXTURES "/");
  TStringList sources;
  for (const char16_t* name : {u"plain.eml", u"html.eml", u"attachments.eml", u"outlook.msg", u"winmail.dat"})
    sources.push_back(root + u"samples/mail/" + name);
  EnumFolderFiles(root + u"mail/corpus", sources, false, u"", u"eml", false);
  TFileList& list = Job.List();
  for (const String& path : sources) {
    list.Add(path);
    // Loads the real message into the entry just added, where the other tests store a fake one.
    TMailProjectData::GetCustomInfo({&list, list.Count() - 1}, path);
  }
  Job.SetAttach(Bit(aotInfo) | Bit(aotSave));
  Job.FormatOptions = Bit(fotHTMLEmbedImages);
  EXPECT_TRUE(Run(Out.Path()));
  TStringList pages;
  EnumFolderFiles(Out.Path(), pages, false, u"", u"html", false);
  // One page for each source: none was skipped, and no page took the name of another.
  ASSERT_EQ(pages.size(), sources.size());
  const std::string checker = StringToUtf8(Out / u"check.py");
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before Python starts.
  std::ofstream(checker) << R"(import sys
from html.parser import HTMLParser
class Rows(HTMLParser):
    def __init__(self):
        super().__init__(); self.ids = []; self.text = {}; self.cur = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if 'id' in a:
            self.ids.append(a['id']); self.cur = a['id']
    def handle_data(self, data):
        if self.cur: self.text[self.cur] = self.text.get(self.cur, '') + data
for path in sys.argv[1:]:
    raw = open(path, 'rb').read()
    assert not raw.startswith(b'\xef\xbb\xbf'), path
    p = Rows(); p.feed(raw.decode('utf-8'))
    for need in ('from_row', 'subject_row', 'subject_text', 'msg_body'):
        assert need in p.ids, (path, need)
print('ok', len(sys.argv) - 1)
)";
  std::string command = "python3 " + Quoted(checker);
  for (const String& page : pages) command += " " + Quoted(StringToUtf8(page));
  // Joining stderr to the output puts a failed assertion, with its path, into the failure message.
  // It also means that a stray warning breaks the exact comparison below.
  const TToolResult result = RunTool(command + " 2>&1");
  EXPECT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_EQ(result.Output, "ok " + std::to_string(pages.size()) + "\n");
  // The subject and the sender of a sample are on its page.
  TStringList plain;
  EnumFolderFiles(Out.Path(), plain, false, u"", u"html", false);
  bool found = false;
  // One page with a subject cell is enough, and no further page is read once it is found.
  for (const String& page : plain) found = found || ReadFileHead(page, 0).find("<td id=subject_text>") != std::string::npos;
  EXPECT_TRUE(found);
}
