/*
 * Checks how the converter's project modules start up, answer bus messages, build file lists from
 * mail-folder paths and run copy, move and delete jobs. The fixture points the configuration at a
 * temporary folder and records scheme checks and shown messages; a test then creates modules or a
 * job and compares what was recorded or written to disk. The modules are tied together by globals
 * such as ProjectData, GlobalBus and SchemeID, so a module must be alive before the bus is used,
 * and SchemeID must be set before a module is created. File jobs go through TFileJob, which
 * collects the log and the refresh messages of a run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "Common/MessageBus.h"
#include "Common/xFileUtil.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/ConverterKeys.h"
#include "Converter/Core/CoreUnits.h"
#include "Converter/Core/ProjectCheck.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Mail/AmbrelTask.h"
#include "Converter/Mail/dmMail.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

class ProjectModules : public ::testing::Test {
protected:
  // Runs before each test, so the configuration folder and the hooks are new each time, while the
  // registration below happens once per process.
  void SetUp() override
  {
    ::setenv("XDG_CONFIG_HOME", StringToUtf8(FConfig.Path()).c_str(), 1);
    ::setenv("XDG_DATA_HOME", StringToUtf8(FConfig.Path() + u"data").c_str(), 1);
    // Static, because gtest builds a new fixture object for each test; a member flag would repeat
    // the registration in each of them.
    static std::once_flag once;
    std::call_once(once, [] {
      InitCoreUnits();
      RegisterViewerProject();
    });
    ProductModuleName = u"Quorvex";
    // Some tests replace this id to load a scheme of their own; setting it here again keeps them
    // independent of their order.
    SchemeID = u"Quorvex";
    // Records the global ProjectData at the moment of the check, not the node, so a test can tell
    // which module was current then.
    OnCheckProjectXml = [this](TxmlNode&) { Checks.push_back(ProjectData); };
    SetShowMessageHandler([this](const String& Text, TMsgDlgType) { Shown.push_back(Text); });
  }
  void TearDown() override
  {
    // Both hooks capture this fixture, so they have to go before it is destroyed; a later call
    // would write into dead vectors.
    SetShowMessageHandler(nullptr);
    OnCheckProjectXml = nullptr;
    SchemeID.clear();
  }

  // Lives as long as one test, so options saved by one test are not found by the next.
  TempFolder FConfig;
  // The pointers are compared for identity only; the modules may already be gone.
  std::vector<TProjectData*> Checks;
  std::vector<String> Shown;
};

// The file operation of a job run by the converter, with the bus of a module.
struct TFileJob {
  // Must stay a member with an initializer: the constructor body uses GlobalBus, which is null
  // when no module exists, and members are built before that body runs.
  std::unique_ptr<TEMLProjectData> Module = TProjectData::Create<TEMLProjectData>();
  TAmbrelProperties Job;
  std::vector<String> Refreshes;
  // Holds success and error entries only, in the order they were reported, so tests can compare it
  // as a whole with one entry per file.
  std::vector<std::pair<TLogInfo, String>> Log;

  // The bus subscription and OnLog both capture this, so the object must stay where it was built
  // and not be moved.
  TFileJob()
  {
    GlobalBus->Subscribe(u"browse.refresh",
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String& Subject, const Variant&) {
                           Refreshes.push_back(Subject);
                         }));
    Job.OnLog = [this](TCustomProperties&, TLogInfo Info, const String& FileName, const String&) {
      if (Info == liSuccess || Info == liError) Log.emplace_back(Info, FileName);
    };
  }
  // Uses a converter for this one run; a test that needs its own controller builds the converter
  // itself.
  bool Run()
  {
    TCustomConverter converter(Job);
    return converter.Execute();
  }
};

}  // namespace

TEST_F(ProjectModules, StartUpMakesTheViewerModuleTheProjectAndChecksTheSchemeTwice)
{
  {
    // The inner scope ends the modules' life before the last check, which expects the global bus
    // to have gone with them.
    TProjectModules modules = CreateProjectModules();
    // Of the modules created together, the viewer is the one left in the global.
    EXPECT_EQ(ProjectData, modules.Ambrel.get());
    // The mail-file module and the viewer module load and check the scheme; the HTML module does not.
    EXPECT_EQ(Checks, (std::vector<TProjectData*>{modules.EML.get(), modules.Ambrel.get()}));
    // A null scheme is what explains the missing third entry in Checks.
    EXPECT_EQ(modules.HTML->SchemeXML(), nullptr);
    // "message.show" is answered by the first module only.
    GlobalBus->Publish(u"message.show", MakeShowMessage(u"hello", mtInformation).release(), true);
    EXPECT_EQ(Shown, (std::vector<String>{u"hello"}));
  }
  EXPECT_EQ(GlobalBus, nullptr);
}

TEST_F(ProjectModules, StartUpRefusesAForeignSchemeId)
{
  SchemeID = u"Other";
  // The resource name is the scheme id in upper case plus "XML": "Other" is looked up as OTHERXML,
  // as "TestMail" is as TESTMAILXML further down.
  RegisterResource(u"OTHERXML", "<converters/>");
  try {
    CreateProjectModules();
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    // Searches for the text inside the message, which may carry more around it; EXPECT_THROW could
    // not look at the text.
    EXPECT_NE(e.Message().find(u"Incorrect unit order (dmPST must be after dmHTML)"), String::npos);
  }
}

TEST_F(ProjectModules, MailRequestIsAnsweredOnceWithTwoMailModules)
{
  TempFolder dir;
  const String file = dir.File(u"a.eml", u"Subject: first\r\n\r\nbody\r\n");
  const auto eml = TProjectData::Create<TEMLProjectData>();
  const auto viewer = TProjectData::Create<TAmbrelProjectData>();
  int answers = 0;
  // A further subscriber that gives no answer and only counts the requests that reach the bus.
  GlobalBus->Subscribe(
      u"request.mail",
      TMessageBusClientDataEvent(this, [&answers](IMessageBusEx&, const String&, TBusData*) { ++answers; }), nullptr);
  TFileList list;
  list.Add(file);
  // Only the path is built here; no such file is created.
  list.Add(dir / u"missing.eml");
  // Without "mail" information nothing is asked.
  EXPECT_EQ(TMailProjectData::GetMailMsg(list, 0), nullptr);
  EXPECT_EQ(answers, 0);

  // The entry is empty, without data: its presence under "mail" is enough for GetMailMsg to ask
  // for the message.
  list.SetInfo(0, u"mail", TFileListInfo{});
  list.SetInfo(1, u"mail", TFileListInfo{});
  const IMailMessagePtr msg = TMailProjectData::GetMailMsg(list, 0);
  // ASSERT rather than EXPECT, as the next line dereferences the message.
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Subject(), u"first");
  EXPECT_EQ(answers, 1);
  // The stored message is answered without a second request.
  EXPECT_EQ(TMailProjectData::GetMailMsg(list, 0), msg);
  EXPECT_EQ(answers, 1);
  // A missing file gives an empty message.
  const IMailMessagePtr missing = TMailProjectData::GetMailMsg(list, 1);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->Subject(), u"");
}

TEST_F(ProjectModules, FileIsEmailByExtensionOrWinmailName)
{
  // The near misses mark the limits: the extension must match whole (.emlx does not), winmail.dat
  // must be the entire name (winmail.dat.txt is not), and .dat alone is not enough. Upper case
  // makes no difference.
  const struct {
    const char16_t* Name;
    bool Mail;
  } cases[] = {{u"/a/b.eml", true},       {u"/a/B.MSG", true},   {u"/a/card.vcf", true},
               {u"/x/WINMAIL.DAT", true}, {u"/a/b.emlx", false}, {u"/a/winmail.dat.txt", false},
               {u"/a/other.dat", false}};
  for (const auto& c : cases) EXPECT_EQ(TMailProjectData::FileIsEmail(c.Name), c.Mail) << StringToUtf8(c.Name);
}

TEST_F(ProjectModules, CopyJobCopiesEveryFileThenRefreshesTheListOnce)
{
  TempFolder source;
  TempFolder target;
  TFileJob run;
  // The name is passed twice, as file name and as content, so each file has a text of its own.
  for (const char16_t* name : {u"a.eml", u"b.msg", u"c.eml"}) run.Job.List().Add(source.File(name, name));
  run.Job.SetConvertTypeStr(u"copy");
  run.Job.SetDestination(target.Path());
  EXPECT_TRUE(run.Run());
  for (const char16_t* name : {u"a.eml", u"b.msg", u"c.eml"}) {
    EXPECT_TRUE(FileExists(target / name)) << StringToUtf8(name);
    // The source has to remain, which tells a copy from a move.
    EXPECT_TRUE(FileExists(source / name)) << StringToUtf8(name);
  }
  EXPECT_EQ(run.Refreshes, (std::vector<String>{u"browse.refresh"}));
  EXPECT_EQ(run.Log,
            (std::vector<std::pair<TLogInfo, String>>{
                {liSuccess, source / u"a.eml"}, {liSuccess, source / u"b.msg"}, {liSuccess, source / u"c.eml"}}));
}

// A controller that answers the name question as a test says and counts the questions.
class TAnsweringController final : public TCustomTaskController {
public:
  TAnsweringController(TConvertResult Answer, bool Rename) : TCustomTaskController(nullptr), FAnswer(Answer), FRename(Rename) {}
  // FileName goes in and out: the caller continues with whatever name is left in it. NextFreeName
  // turns a taken a.eml into "a (0).eml". The answer and the renaming are independent of each
  // other.
  void AskOverwrite(void*, String& FileName, TConvertResult& CheckResult) override
  {
    ++Asked;
    CheckResult = FAnswer;
    if (FRename) FileName = NextFreeName(FileName);
  }
  // Public, since the test reads it after the run through its own shared pointer.
  int Asked = 0;

private:
  TConvertResult FAnswer;
  bool FRename;
};

TEST_F(ProjectModules, ATakenNameFollowsTheJobsCheckFileMode)
{
  // In the modes that must not ask, the controller's answer contradicts the mode: cfmSkip is
  // paired with crOK and cfmOverwrite with crSkip. A question asked by mistake would therefore
  // change the file's content as well as the count.
  const struct {
    TCheckFileMode Mode;
    TConvertResult Answer;  // of the controller, asked only in cfmAsk
    bool Rename;
    int Asked;
    const char16_t* Target;  // a.eml's content afterwards
    bool Renamed;            // "a (0).eml" was written
  } cases[] = {
      {cfmAsk, crSkip, false, 1, u"old", false},   {cfmAsk, crOK, false, 1, u"new", false},
      {cfmAsk, crOK, true, 1, u"old", true},       {cfmAsk, crCancel, false, 1, u"old", false},
      {cfmSkip, crOK, false, 0, u"old", false},    {cfmOverwrite, crSkip, false, 0, u"new", false},
      {cfmRename, crSkip, false, 0, u"old", true},
  };
  for (const auto& c : cases) {
    TempFolder source;
    TempFolder target;
    // Puts the name in use before the job runs; "old" and "new" then tell which file won.
    target.File(u"a.eml", u"old");
    TFileJob run;
    run.Job.List().Add(source.File(u"a.eml", u"new"));
    run.Job.SetConvertTypeStr(u"copy");
    run.Job.SetDestination(target.Path());
    // Sets the mode through the property's text form, with the enumeration value as index into its
    // names.
    SetPropText(run.Job, *FindPropInfo(run.Job, u"CheckFileMode"), CheckFileModeInfo().Names[c.Mode]);
    TCustomConverter converter(run.Job);
    const auto controller = std::make_shared<TAnsweringController>(c.Answer, c.Rename);
    // Has to come before Execute, which is where a taken name leads to the question.
    converter.SetController(controller);
    converter.Execute();
    // The position in the table, from the difference of addresses; this works only because c is a
    // reference to the array element and not a copy.
    const int index = static_cast<int>(&c - cases);
    EXPECT_EQ(controller->Asked, c.Asked) << index;
    EXPECT_EQ(Utf8ToString(ReadFileHead(target / u"a.eml", 16)), c.Target) << index;
    EXPECT_EQ(FileExists(target / u"a (0).eml"), c.Renamed) << index;
    // Skipping and cancelling are choices, so they must not be logged as errors.
    EXPECT_TRUE(std::none_of(run.Log.begin(), run.Log.end(), [](const auto& l) { return l.first == liError; })) << index;
  }
}

TEST_F(ProjectModules, FileJobReportsAFailedFileAndGoesOn)
{
  TempFolder source;
  TempFolder target;
  TFileJob run;
  run.Job.List().Add(source.File(u"a.eml"));
  // A path without a file, placed between two good ones to show that the job continues after the
  // failure.
  run.Job.List().Add(source / u"gone.eml");
  run.Job.List().Add(source.File(u"c.eml"));
  run.Job.SetConvertTypeStr(u"move");
  run.Job.SetDestination(target.Path());
  // Each file is reported after its own operation, with its result.
  run.Job.OnLog = [&](TCustomProperties&, TLogInfo Info, const String& FileName, const String&) {
    if (Info != liSuccess && Info != liError) return;
    run.Log.emplace_back(Info, FileName);
    // Evaluated while the job is still running: a success reported before its file has arrived in
    // the target would fail here.
    EXPECT_EQ(FileExists(target / ExtractFileNameAny(FileName)), Info == liSuccess) << StringToUtf8(FileName);
  };
  run.Run();
  EXPECT_TRUE(FileExists(target / u"a.eml"));
  EXPECT_TRUE(FileExists(target / u"c.eml"));
  EXPECT_FALSE(FileExists(source / u"a.eml"));
  EXPECT_EQ(run.Log,
            (std::vector<std::pair<TLogInfo, String>>{
                {liSuccess, source / u"a.eml"}, {liError, source / u"gone.eml"}, {liSuccess, source / u"c.eml"}}));
}

TEST_F(ProjectModules, CopyAndMoveIntoTheProgramsTemporaryFolderAreRefused)
{
  for (const char16_t* type : {u"copy", u"move"}) {
    TempFolder source;
    TFileJob run;
    const String file = source.File(u"a.eml");
    run.Job.List().Add(file);
    run.Job.SetConvertTypeStr(type);
    // The destination is the program's own temporary folder and not a TempFolder of the test, so
    // nothing may be left in it.
    run.Job.SetDestination(GetTempFolder());
    String message;
    run.Job.OnLog = [&](TCustomProperties&, TLogInfo Info, const String&, const String& Msg) {
      if (Info == liError) message = Msg;
    };
    run.Run();
    // Matters most for "move", where a refusal that came too late would have lost the source.
    EXPECT_TRUE(FileExists(file)) << StringToUtf8(type);
    // The name is simply appended, which relies on the folder path ending in a delimiter.
    EXPECT_FALSE(FileExists(GetTempFolder() + u"a.eml")) << StringToUtf8(type);
    EXPECT_EQ(message, u"Files are not copied or moved into the program's temporary folder: it is deleted when the "
                       u"program closes");
  }
}

// Compares the job with plain properties given the same file: InitDestination of the plain ones
// yields a path with more than a folder, and the job keeps just its folder part. The files need
// not exist.
TEST_F(ProjectModules, OneFileJobKeepsOnlyTheDestinationFolder)
{
  TAmbrelProperties job;
  job.SetConvertTypeStr(u"copy");
  EXPECT_EQ(FindPropInfo(job, u"wizardShowFolder") != nullptr, true);
  EXPECT_TRUE(job.wizardShowFolder());
  job.List().Add(u"/mail/in/a.eml");
  TCustomProperties plain;
  plain.List().Add(u"/mail/in/a.eml");
  ASSERT_TRUE(plain.InitDestination());
  ASSERT_TRUE(job.InitDestination());
  EXPECT_EQ(job.Destination(), ExtractFilePathAny(plain.Destination()));
  // Without this the line above would also hold if the plain destination were a folder already,
  // and would prove nothing.
  EXPECT_NE(job.Destination(), plain.Destination());
  job.SetConvertTypeStr(u"delete");
  // Deleting has no destination, so the folder page is not offered.
  EXPECT_FALSE(job.wizardShowFolder());
}

TEST_F(ProjectModules, CommandLineCopyPutsTheFilesIntoTheDestinationFolder)
{
  const struct {
    const char16_t* Destination;  // as given, below the target folder
    bool Exists;                  // the destination folder is there before the run
    std::vector<const char16_t*> Sources;
    std::vector<const char16_t*> Copies;  // below the target folder
  } cases[] = {
      // One file into a folder given with its delimiter, or one that exists without it.
      {u"out/", false, {u"plain.eml"}, {u"out/plain.eml"}},
      {u"out", true, {u"plain.eml"}, {u"out/plain.eml"}},
      // The job's destination is always a folder: a new name becomes the folder the file goes into.
      {u"new.eml", false, {u"plain.eml"}, {u"new.eml/plain.eml"}},
      // The files of a source folder.
      {u"out/", false, {u"a.eml", u"b.eml"}, {u"out/a.eml", u"out/b.eml"}},
  };
  for (const auto& c : cases) {
    const int index = static_cast<int>(&c - cases);
    TempFolder source;
    TempFolder target;
    if (c.Exists) target.Folder(c.Destination);
    TFileJob run;
    for (const char16_t* name : c.Sources) run.Job.List().Add(source.File(name));
    // Called once the list is complete, before the destination is set.
    run.Job.List().FindBasePath();
    run.Job.SetConvertTypeStr(u"copy");
    String convertType;
    run.Job.CmdSetDestination(target / c.Destination, convertType);
    run.Run();
    for (const char16_t* copy : c.Copies) EXPECT_TRUE(FileExists(target / copy)) << index << " " << StringToUtf8(copy);
    // Counts successes and errors together; the existence checks above show that the copies were
    // made.
    EXPECT_EQ(run.Log.size(), c.Sources.size()) << index;
  }
}

namespace {

// A mail store folder with messages numbered from 0; Data of message i is the text Name + "#" + i.
class TFakeFolder final : public IMailFolder {
public:
  TFakeFolder(String Name, int Messages, std::vector<IMailFolderPtr> Folders = {})
      : FName(std::move(Name)), FMessages(Messages), FFolders(std::move(Folders))
  {
  }
  // at() throws std::out_of_range for a wrong index instead of reading past the vector.
  IMailFolderPtr GetFolder(int Index) const override { return FFolders.at(Index); }
  int FolderCount() const override { return static_cast<int>(FFolders.size()); }
  String Name() const override { return FName; }
  int MessageCount() const override { return FMessages; }
  // The type is lost in shared_ptr<void>, so readers must cast back to String, as MailEntries
  // does. The index is not compared with FMessages; asking only for existing messages is up to the
  // caller.
  std::shared_ptr<void> MessageData(int Index) const override
  {
    return std::make_shared<String>(FName + u"#" + IntToStr(Index));
  }

private:
  String FName;
  int FMessages;
  std::vector<IMailFolderPtr> FFolders;
};

// A mail module with a store: Root / Inbox (2 messages) / { Sub (1), "A/B" (1) }, Root / Sent (1).
class TStoreProjectData final : public TMailProjectData {
public:
  // Builds a new tree on each call, so folders from two calls are equal in content but are
  // different objects.
  IMailFolderPtr RootFolder() override
  {
    const auto sub = std::make_shared<TFakeFolder>(u"Sub", 1);
    const auto slashed = std::make_shared<TFakeFolder>(u"A/B", 1);
    const auto inbox = std::make_shared<TFakeFolder>(u"Inbox", 2, std::vector<IMailFolderPtr>{sub, slashed});
    const auto sent = std::make_shared<TFakeFolder>(u"Sent", 1);
    // The root holds no messages itself, so a list of everything has entries from its sub-folders
    // only.
    return std::make_shared<TFakeFolder>(u"Root", 0, std::vector<IMailFolderPtr>{inbox, sent});
  }
};

// The wizard attribute repeats the id the tests put into SchemeID; the two have to be changed
// together.
constexpr const char* kCmdScheme = R"(<?xml version="1.0" encoding="utf-8"?>
<converters wizard="TestMail"><convert name="Copy" value="copy"/></converters>
<cmd/>
)";

// The entries of the command keys' list with the message data each carries.
std::vector<std::pair<String, String>> MailEntries(TProjectData& Module)
{
  TFileList& list = Module.CommandKeys()->GetProperties()->List();
  std::vector<std::pair<String, String>> entries;
  for (int i = 0; i < list.Count(); ++i) {
    auto* info = list.GetInfoAs<TFileListInfo>(i, u"mail");
    // A "-" stands for an entry without mail data, which makes a missing attachment of data
    // visible in the comparison. The cast is valid only for data made by TFakeFolder.
    entries.emplace_back(list.GetPath(i), info && info->Data ? *static_cast<String*>(info->Data.get()) : u"-");
  }
  return entries;
}

}  // namespace

TEST_F(ProjectModules, GlobalOptionsOfTheMailModulesKeepALogTemplate)
{
  const auto eml = TProjectData::Create<TEMLProjectData>();
  auto* options = dynamic_cast<TMailConverterOptions*>(&eml->GlobalOptions());
  ASSERT_NE(options, nullptr);
  options->LogTemplate = u"[file] [status]";
  eml->SaveGlobalOptions();
  // Created after the saving and of another module type, so the value must have come through the
  // stored configuration and not from the object in memory.
  const auto again = TProjectData::Create<TAmbrelProjectData>();
  const TPropInfo* info = FindPropInfo(again->GlobalOptions(), u"LogTemplate");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(GetPropText(again->GlobalOptions(), *info), u"[file] [status]");
}

TEST_F(ProjectModules, MailFolderPathsBuildTheCommandKeysFileList)
{
  RegisterResource(u"TESTMAILXML", kCmdScheme);
  SchemeID = u"TestMail";
  const auto module = TProjectData::Create<TStoreProjectData>();
  // Has to run before CommandKeys() is used.
  module->CheckCommandKeys();
  ASSERT_NE(module->CommandKeys(), nullptr);
  // Mail-folder paths are no file paths: they reach the module as written.
  module->CommandKeys()->AcceptRelativePaths = true;
  using Entries = std::vector<std::pair<String, String>>;
  // An entry's path is the path as written, then the sub-folder if any, then the message number:
  // "Sub" with one message gives "Sub/0". The data comes from the folder itself, so A_B in a path
  // still carries "A/B#0".
  const struct {
    const char16_t* Path;
    Entries Expected;
  } cases[] = {
      // A path of names, the store's own name first or not; sub-folders only when asked.
      {u"Root/Inbox", {{u"Root/Inbox/0", u"Inbox#0"}, {u"Root/Inbox/1", u"Inbox#1"}}},
      {u"Inbox\\Sub", {{u"Inbox\\Sub/0", u"Sub#0"}}},
      // A single name is found at any depth; "//" stands for a "/" inside a name.
      {u"Sub", {{u"Sub/0", u"Sub#0"}}},
      {u"Inbox/A//B", {{u"Inbox/A//B/0", u"A/B#0"}}},
      // The root takes every folder, sub-folders under their file-name-safe names.
      {u"all",
       {{u"all/Inbox/0", u"Inbox#0"},
        {u"all/Inbox/1", u"Inbox#1"},
        {u"all/Inbox/Sub/0", u"Sub#0"},
        {u"all/Inbox/A_B/0", u"A/B#0"},
        {u"all/Sent/0", u"Sent#0"}}},
  };
  for (const auto& c : cases) {
    // One module serves all cases, so the entries of the previous path would otherwise add up.
    module->CommandKeys()->GetProperties()->List().Clear();
    module->CommandKeys()->CreateFileList(c.Path);
    EXPECT_EQ(MailEntries(*module), c.Expected) << StringToUtf8(c.Path);
    // The folder information is stored under the path with its closing delimiter, "Sub/" for
    // "Sub".
    EXPECT_NE(module->MailFolderInfo()->Get(IncludePathDelimiter(c.Path)), nullptr) << StringToUtf8(c.Path);
  }
  try {
    // Inbox exists and only the last name does not; the error still quotes the entire path.
    module->CreateMailFileList(u"Inbox/Nowhere");
    FAIL() << "no error";
  } catch (const EMailPathException& e) {
    EXPECT_EQ(e.Message(), u"Can not find mail folder by path: Inbox/Nowhere");
  }
}

TEST_F(ProjectModules, MailFileModulesBuildFileListsTheOrdinaryWay)
{
  RegisterResource(u"TESTMAILXML", kCmdScheme);
  SchemeID = u"TestMail";
  const auto store = TProjectData::Create<TStoreProjectData>();
  const auto viewer = TProjectData::Create<TAmbrelProjectData>();
  store->CheckCommandKeys();
  viewer->CheckCommandKeys();
  // The handler is what sends a path to the mail folders instead of the file system: the module
  // with a store has it, the viewer does not.
  EXPECT_TRUE(store->CommandKeys()->OnCreateFileList);
  EXPECT_FALSE(viewer->CommandKeys()->OnCreateFileList);
}
