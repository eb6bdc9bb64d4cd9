/*
 * Runs whole conversions on small text files in a temporary folder and checks the outputs, the
 * fate of the sources, messages and counters. A test lists its sources in a job, changes the job's
 * settings, hands the job to a converter and calls Execute. Tasks are registered by origin plus
 * convert type, and the copy task takes its behaviour from the content of the source file, so a
 * source holding "throw" is a failing conversion. The globals probedDestinationExisted and
 * combineFails link tests to the registered code, so a test that depends on one sets it before
 * Execute.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
#include <mutex>

#include "Common/xFileList.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmProp.h"
#include "EngineTestSupport.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// The values are offsets from kOrigin: mctOut is registered as task 700 and mctMerged as 701.
// Their order must match the names in EngineConvertTypeInfo, which is indexed the same way.
enum TEngineConvertType { mctOut, mctMerged };
const TEnumInfo& EngineConvertTypeInfo()
{
  static const TEnumInfo info{{u"mctOut", u"mctMerged"}};
  return info;
}
constexpr std::int32_t kOrigin = 700;

// A job with the engine's inherited settings plus a convert type of its own. The setters write
// inherited fields directly, so a test can change one setting without touching the rest.
class TEngineJob final : public TCustomProperties {
public:
  TEngineJob()
  {
    // With this default a.eml becomes a.out. Tests that need source and output to share a name
    // replace it with "eml".
    DefaultExt = u"out";
    FCheckFileMode = cfmOverwrite;
  }
  static const TPropTable& Table()
  {
    // The lambda builds the table once, on the first call, and links it to the parent's table, so
    // the inherited properties stay reachable through it.
    static const TPropTableOf<TEngineJob> table = [] {
      TPropTableOf<TEngineJob> t(u"TEngineJob", &TCustomProperties::Table());
      t.Field(u"ConvertType", &TEngineJob::ConvertType).Enum(EngineConvertTypeInfo());
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  std::int32_t ConvertTypeOrigin() const override { return kOrigin; }

  TEngineConvertType ConvertType = mctOut;
  void SetLimitCount(int value) { FLimitCount = value; }
  void SetCheckFileMode(TCheckFileMode value) { FCheckFileMode = value; }
  void SetKeepFolder(bool keep, int level)
  {
    FKeepFolderStructure = keep;
    FKeepFolderLevel = level;
  }
  void SetCopyDateStamps(bool value) { FCopyDateStamps = value; }
  void SetPack(bool value) { FPackAfterConvert = value; }
};

// Whether the destination existed when the last "probe" source was converted.
bool probedDestinationExisted = false;

// Writes "converted:" and the source's content. Sources whose content names a
// behaviour fail in that way.
class TCopyTask final : public TCustomTask {
public:
  using TCustomTask::TCustomTask;
  TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef&) override
  {
    const std::string content = ReadFile(Source);
    // The look at Dest has to come before WriteFile below, which would create the file and make
    // the answer true in any case.
    if (content == "probe") probedDestinationExisted = Exists(Dest);
    if (content == "throw") throw Exception(u"task failed");
    // Writing comes after the throw but before the skip and cancel results. A "throw" source
    // therefore leaves nothing from the task, while "skip" and "cancel" leave an output that the
    // engine has to discard.
    WriteFile(Dest, "converted:" + content);
    if (content == "skip") return crSkip;  // a partial output is left behind
    if (content == "cancel") return crCancel;
    return crOK;
  }
};

// The combine function reads this flag each time it runs, so a test can switch between failure and
// success although the function is registered just once.
bool combineFails = false;

void RegisterEngineTasks()
{
  static std::once_flag once;
  // SetUp runs before each test of the fixture, and a second RegisterCombine under the same name
  // throws EListError. The once flag keeps the registration to one per process.
  std::call_once(once, [] {
    const auto& cls = ClassReference<TCopyTask, TCustomTask, TCustomProperties&>(u"TCopyTask");
    ConverterManager().RegisterTask({mctOut, mctMerged}, kOrigin, cls);
    ConverterManager().RegisterCombine(u"Merged", [](TCustomTask& task, const String& dest) {
      if (combineFails) return crSkip;
      std::string merged;
      // The ";" after each part makes order and number visible: sources 1, 2 and 3 merge into
      // "converted:1;converted:2;converted:3;".
      for (const TCombineSource& part : *task.CombineFiles()) merged += ReadFile(part.FileName) + ";";
      WriteFile(dest, merged);
      return crOK;
    });
  });
}

// Answers overwrite questions from a script and keeps every message event.
class TScriptedController final : public ITaskController {
public:
  std::deque<TConvertResult> Overwrite;
  TStringList Messages;
  TConvertResult MessageAnswer = crOK;

  void AskOverwrite(void*, String&, TConvertResult& CheckResult) override
  {
    // With an empty script the caller's CheckResult stays as it was. Otherwise each question uses
    // up one answer, from the front.
    if (Overwrite.empty()) return;
    CheckResult = Overwrite.front();
    Overwrite.pop_front();
  }
  void FileNotFound(void*, String&, TConvertResult& CheckResult) override { CheckResult = crCancel; }
  void CustomEvent(void*, std::int32_t Type, TConvertResult& CheckResult, TGUIEventData* Data) override
  {
    // The cast is valid for gtMessage events alone, so the type is tested first. MessageAnswer is
    // returned for events of other types too.
    if (Type == gtMessage) Messages.push_back(static_cast<TGUIMessageData*>(Data)->Message);
    CheckResult = MessageAnswer;
  }
};

class TCountingConverter final : public TCustomConverter {
public:
  using TCustomConverter::TCustomConverter;
  // Counts the calls, so a test can tell one notification from one per remaining file.
  void LimitReached() override { ++Limits; }
  int Limits = 0;
};

class EngineTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterEngineTasks(); }

  // Source files in "src/" with the given contents, named a.eml, b.eml, ...
  void AddSources(const std::vector<std::string>& contents)
  {
    for (std::size_t i = 0; i < contents.size(); ++i) {
      // Index 0 gives a.eml, 1 gives b.eml and so on, so the letters last for 26 sources. The list
      // order is the order of contents, which tests with limits or scripted answers depend on.
      const String name = dir / (u"src/" + String(1, char16_t(u'a' + i)) + u".eml");
      WriteFile(name, contents[i]);
      job.List().Add(name);
    }
  }
  String Out(StringView name) const { return dir / (u"out/" + String(name)); }
  // Tests compare the result with an ordered list, so both the names and their order matter, and a
  // leftover file makes the comparison fail.
  TStringList OutputFolder() const
  {
    TStringList files;
    EnumFolderFiles(dir / u"out", files, true, u"", u"", true);
    return files;
  }

  // Members are destroyed in reverse order, so the job goes before the folder its paths point
  // into.
  TempFolder dir;
  TEngineJob job;
};

}  // namespace

TEST(ConverterManager, RegistersByNumberAndRefusesDuplicates)
{
  const auto& cls = ClassReference<TCopyTask, TCustomTask, TCustomProperties&>(u"TCopyTask");
  // A local manager keeps these numbers and names out of the shared one that the engine tests use.
  TConverterManager manager;
  manager.RegisterTask({0, 1, 2, 3}, 50, cls);
  // The number is origin plus type: 50 + 0 to 50 + 3. The bare type 2 is therefore unknown in the
  // check below.
  for (const int number : {50, 51, 52, 53}) EXPECT_EQ(manager.GetTask(number), &cls);
  EXPECT_EQ(manager.GetTask(2), nullptr);
  EXPECT_THROW(manager.SetTask(52, cls), EListError);
  manager.RegisterCombine(u"PDF", [](TCustomTask&, const String&) { return crOK; });
  // The name is already taken, so the call throws even though the function is null. The lookup
  // below shows that names are case-sensitive: "pdf" does not find "PDF".
  EXPECT_THROW(manager.RegisterCombine(u"PDF", nullptr), EListError);
  EXPECT_EQ(manager.GetCombine(u"pdf"), nullptr);
  manager.Clear();
  EXPECT_EQ(manager.GetTask(50), nullptr);
}

TEST_F(EngineTest, LimitCountStopsTheBatch)
{
  AddSources({"1", "2", "3", "4", "5"});
  job.SetDestination(dir / u"out/");
  job.SetLimitCount(2);
  TCountingConverter converter(job);
  // Reaching the limit is a normal end: Execute returns true after a and b, LimitReached is called
  // once, and c, d and e get no output.
  EXPECT_TRUE(converter.Execute());
  EXPECT_EQ(converter.ConvertedCount(), 2);
  EXPECT_EQ(converter.Limits, 1);
  EXPECT_EQ(OutputFolder(), (TStringList{Out(u"a.out"), Out(u"b.out")}));
}

TEST_F(EngineTest, SkippedAndFailedFilesGoToTheErrorFolderAndTheBatchGoesOn)
{
  // Each source takes its own route: a and d convert, b meets an existing output and is skipped
  // because of cfmSkip, and c throws. The last one shows that the batch goes on after a failure.
  AddSources({"1", "2", "throw", "4"});
  WriteFile(Out(u"b.out"), "old");
  WriteFile(dir / u"errors/b.eml", "earlier failure");
  job.SetDestination(dir / u"out/");
  job.SetCheckFileMode(cfmSkip);
  job.ProcessedFiles().ErrorFolder = dir / u"errors";
  TCustomConverter converter(job);
  EXPECT_TRUE(converter.Execute());
  EXPECT_EQ(converter.ConvertedCount(), 2);
  EXPECT_EQ(ReadFile(Out(u"a.out")), "converted:1");
  EXPECT_EQ(ReadFile(Out(u"b.out")), "old");
  EXPECT_EQ(ReadFile(Out(u"d.out")), "converted:4");
  EXPECT_EQ(ReadFile(dir / u"errors/b.eml"), "earlier failure");
  // b.eml is already taken in the error folder, so the skipped source arrives under a numbered
  // name and the earlier file is kept.
  EXPECT_EQ(ReadFile(dir / u"errors/b (0).eml"), "2");
  EXPECT_EQ(ReadFile(dir / u"errors/c.eml"), "throw");
  // Failed and skipped sources are moved, not copied, while a converted source stays where it was.
  EXPECT_FALSE(Exists(dir / u"src/b.eml"));
  EXPECT_TRUE(Exists(dir / u"src/a.eml"));
  // Just the exception is recorded as an error; the skipped b.eml is absent from the text.
  EXPECT_EQ(job.Errors(), (dir / u"src/c.eml") + u": task failed\n");
}

TEST_F(EngineTest, ExistingOutputsFollowTheCheckFileMode)
{
  struct Case {
    TCheckFileMode mode;
    std::string source;
    std::string old;        // content of a.out afterwards
    std::string renamed;    // content of a(1).out afterwards, "" when none
    bool ok;
  } cases[] = {
      {cfmOverwrite, "new", "converted:new", "", true},
      {cfmOverwrite, "skip", "old", "", false},    // a failed conversion keeps the old output
      {cfmOverwrite, "throw", "old", "", false},
      {cfmRename, "new", "old", "converted:new", true},
      {cfmSkip, "new", "old", "", false},
      {cfmCancel, "new", "old", "", false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh folder and job, so outputs and settings of one mode cannot affect the
    // next.
    TempFolder folder;
    TEngineJob caseJob;
    WriteFile(folder / u"a.eml", c.source);
    WriteFile(folder / u"out/a.out", "old");
    caseJob.List().Add(folder / u"a.eml");
    caseJob.SetDestination(folder / u"out/");
    caseJob.SetCheckFileMode(c.mode);
    TCustomConverter converter(caseJob);
    EXPECT_EQ(converter.Execute(), c.ok) << c.mode << c.source;
    EXPECT_EQ(ReadFile(folder / u"out/a.out"), c.old) << c.mode << c.source;
    // ReadFile returns an empty string for a file that does not exist, which is why "" in the
    // table can stand for no renamed output.
    EXPECT_EQ(ReadFile(folder / u"out/a(1).out"), c.renamed) << c.mode << c.source;
    TStringList left;
    EnumFolderFiles(folder / u"out", left, true, u"", u"", true);
    EXPECT_EQ(left.size(), c.renamed.empty() ? 1u : 2u) << c.mode << c.source;  // no staging leftovers
  }
}

TEST_F(EngineTest, AskingGoesThroughTheController)
{
  AddSources({"1", "2", "3"});
  for (const StringView name : {u"a.out", u"b.out", u"c.out"}) WriteFile(Out(name), "old");
  job.SetDestination(dir / u"out/");
  job.SetCheckFileMode(cfmAsk);
  auto controller = std::make_shared<TScriptedController>();
  // One answer per existing output: a is overwritten, b is kept, and c cancels the batch, which
  // makes Execute return false.
  controller->Overwrite = {crOK, crSkip, crCancel};
  TCustomConverter converter(job);
  converter.SetController(controller);
  EXPECT_FALSE(converter.Execute());
  EXPECT_EQ(ReadFile(Out(u"a.out")), "converted:1");
  EXPECT_EQ(ReadFile(Out(u"b.out")), "old");
  EXPECT_EQ(ReadFile(Out(u"c.out")), "old");
  EXPECT_EQ(job.LogInfo(liWarning), 1);  // "operation cancelled"
}

TEST_F(EngineTest, CancelInTheMiddleStopsWithoutPacking)
{
  AddSources({"1", "2", "3", "4"});
  job.SetDestination(dir / u"out/");
  job.SetPack(true);
  TCustomConverter converter(job);
  converter.OnProgress = [](TCustomConverter&, std::int32_t index, std::int32_t total, bool& cancel) {
    EXPECT_EQ(total, 4);
    // The index counts from 0 and the handler runs before the file is converted, so cancelling at
    // 2 leaves exactly a and b converted. Although packing is on, these two stay as loose files
    // and no archive appears.
    cancel = index == 2;
  };
  EXPECT_FALSE(converter.Execute());
  EXPECT_EQ(converter.ConvertedCount(), 2);
  EXPECT_EQ(OutputFolder(), (TStringList{Out(u"a.out"), Out(u"b.out")}));
  EXPECT_EQ(job.LogInfo(liWarning), 1);
}

TEST_F(EngineTest, DateStampsAreCopiedToEveryOutput)
{
  AddSources({"1", "2"});
  // The two entries are the access time and the write time, as utimensat expects. A time far in
  // the past cannot be mistaken for the moment of conversion.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const StringView name : {u"src/a.eml", u"src/b.eml"})
    ASSERT_EQ(::utimensat(AT_FDCWD, StringToUtf8(dir / name).c_str(), old, 0), 0);
  job.SetDestination(dir / u"out/");
  job.SetCopyDateStamps(true);
  TCustomConverter converter(job);
  ASSERT_TRUE(converter.Execute());
  for (const StringView name : {u"a.out", u"b.out"}) {
    struct stat st;
    ASSERT_EQ(::stat(StringToUtf8(Out(name)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  }
}

TEST_F(EngineTest, PackingPutsTheOutputsIntoOneArchive)
{
  AddSources({"1", "2", "3"});
  job.SetDestination(dir / u"out/");
  job.SetPack(true);
  TCustomConverter converter(job);
  ASSERT_TRUE(converter.Execute());
  // The archive takes the name of the first output, a.out, and the loose outputs are gone once
  // they are packed.
  EXPECT_EQ(OutputFolder(), TStringList{Out(u"a.zip")});
  // RunPython puts the script between single quotes for the shell, so the script itself may use
  // double quotes only. A failed assert gives a non-zero exit code.
  EXPECT_EQ(RunPython("import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "assert sorted(z.namelist()) == [\"a.out\", \"b.out\", \"c.out\"], z.namelist()\n"
                      "assert z.read(\"c.out\") == b\"converted:3\"\n",
                      StringToUtf8(Out(u"a.zip"))),
            0);
}

TEST_F(EngineTest, ArchiveSourcesAreUnpackedSafely)
{
  const String deep = dir / u"src/x/y/";
  ForceFolder(deep);
  // One archive has an entry whose name climbs two folders up, the other has a plain entry. Both
  // lie in src/x/y/, so "../../x" would point to src/x.
  ASSERT_EQ(RunPython("import sys, zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1], \"w\") as z: z.writestr(\"../../x\", \"evil\")\n"
                      "with zipfile.ZipFile(sys.argv[2], \"w\") as z: z.writestr(\"inner.eml\", \"packed\")\n",
                      StringToUtf8(deep + u"evil.zip") + " " + StringToUtf8(deep + u"good.zip")),
            0);
  WriteFile(deep + u"plain.eml", "plain");
  for (const StringView name : {u"evil.zip", u"good.zip", u"plain.eml"}) job.List().Add(deep + String(name));
  job.SetDestination(dir / u"out/");
  auto controller = std::make_shared<TScriptedController>();
  TCustomConverter converter(job);
  converter.SetController(controller);
  // The controller answers crOK to the message about evil.zip, so the batch drops that archive and
  // continues with the other two sources.
  ASSERT_TRUE(converter.Execute());
  EXPECT_EQ(controller->Messages, TStringList{u"Archive " + deep + u"evil.zip is corrupted"});
  EXPECT_FALSE(Exists(dir / u"src/x"  u"/x"));
  EXPECT_FALSE(Exists(dir / u"src/x/x"));
  EXPECT_EQ(ReadFile(Out(u"inner.out")), "converted:packed");
  EXPECT_EQ(ReadFile(Out(u"plain.out")), "converted:plain");
  // The two are inner.eml from good.zip and plain.eml; the refused archive adds nothing to the
  // count.
  EXPECT_EQ(converter.ConvertedCount(), 2);

  TEngineJob again;
  again.List().Add(deep + u"evil.zip");
  again.SetDestination(dir / u"out2/");
  // The same message answered with crCancel ends the batch, so Execute returns false.
  controller->MessageAnswer = crCancel;
  TCustomConverter cancelled(again);
  cancelled.SetController(controller);
  EXPECT_FALSE(cancelled.Execute());
  EXPECT_EQ(again.List().Count(), 1);  // the archive stays listed
}

TEST_F(EngineTest, DestinationsFollowTheJobSettings)
{
  WriteFile(dir / u"src/one.eml", "1");
  job.List().Add(dir / u"src/one.eml");
  EXPECT_EQ(TCustomConverter(job).GetDestination(0), dir / u"src/one.out");  // beside the source
  // A trailing slash names a folder, and the source's name gets the default extension. Below,
  // "*.res" keeps the name but replaces the extension, and a full file name is used as it stands.
  job.SetDestination(dir / u"out/");
  EXPECT_EQ(TCustomConverter(job).GetDestination(0), dir / u"out/one.out");
  job.SetDestination(dir / u"out/*.res");
  EXPECT_EQ(TCustomConverter(job).GetDestination(0), dir / u"out/one.res");
  job.SetDestination(dir / u"out/fixed.res");
  EXPECT_EQ(TCustomConverter(job).GetDestination(0), dir / u"out/fixed.res");

  TEngineJob multi;
  multi.List().SetBasePath(u"/base/");
  multi.List().Add(u"sub/deep/m.eml");
  multi.List().Add(u"n.eml");
  // The second source carries its folder in virtual_path, so with folders kept its output goes
  // below /a/b/c/ although its own path has no folder.
  multi.List().SetInfo(1, u"virtual_path", String(u"/a/b/c/"));
  multi.SetDestination(u"/dest");
  // Level 0 keeps the whole folder relative to the base path. Level 3 counts from the root of the
  // full path: /base/sub/deep/ is cut to root, base and sub, and /a/b/c/ to root, a and b.
  struct Case {
    bool keep;
    int level;
    String first;
    String second;
  } cases[] = {
      {false, 0, u"/dest/m.out", u"/dest/n.out"},
      {true, 0, u"/dest/sub/deep/m.out", u"/dest/a/b/c/n.out"},
      {true, 3, u"/dest/base/sub/m.out", u"/dest/a/b/n.out"},  // the root counts as the first level
  };
  for (const Case& c : cases) {
    multi.SetKeepFolder(c.keep, c.level);
    TCustomConverter converter(multi);
    EXPECT_EQ(converter.GetDestination(0), c.first) << c.keep << c.level;
    EXPECT_EQ(converter.GetDestination(1), c.second) << c.keep << c.level;
  }
}

TEST_F(EngineTest, CombiningMergesOutputsAndDelaysProcessingOriginals)
{
  const char* saved = std::getenv("XDG_DATA_HOME");
  // The text is copied before setenv, which may invalidate the pointer from getenv. Afterwards the
  // pointer serves just to tell whether the variable was set.
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", StringToUtf8(dir / u"data").c_str(), 1);
  AddSources({"1", "2", "3"});
  job.ConvertType = mctMerged;
  job.SetCombineFiles(true);
  job.SetPropertyOptions(job.PropertyOptions() & ~unsigned{potControlCombine});  // per-file outputs are intermediate
  // Deleted originals go to the trash below XDG_DATA_HOME. Pointing the variable into the
  // temporary folder keeps them out of the user's own trash and lets the test look for a.eml
  // there.
  job.ProcessedFiles().DeleteOriginals = true;
  WriteFile(dir / u"merged.out", "old");
  job.SetDestination(dir / u"merged.out");

  // When combining fails, all per-file conversions have already succeeded. The old merged file and
  // the three originals must still survive, so originals may be dealt with only after the merged
  // file is written.
  combineFails = true;
  EXPECT_FALSE(TCustomConverter(job).Execute());
  EXPECT_EQ(ReadFile(dir / u"merged.out"), "old");
  for (const StringView name : {u"src/a.eml", u"src/b.eml", u"src/c.eml"}) EXPECT_TRUE(Exists(dir / name));

  combineFails = false;
  EXPECT_TRUE(TCustomConverter(job).Execute());
  EXPECT_EQ(ReadFile(dir / u"merged.out"), "converted:1;converted:2;converted:3;");
  // The run must leave the job's destination as the user set it, whatever paths the per-file
  // outputs used.
  EXPECT_EQ(job.Destination(), dir / u"merged.out");
  for (const StringView name : {u"src/a.eml", u"src/b.eml", u"src/c.eml"}) EXPECT_FALSE(Exists(dir / name));
  EXPECT_TRUE(Exists(dir / u"data/Trash/files/a.eml"));
  if (saved)
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");

  // Neither the failed nor the successful run may leave a file with the staging mark in its name.
  TStringList left;
  EnumFolderFiles(dir.Path(), left, false, u"", u"", true);
  for (const String& name : left) EXPECT_EQ(name.find(u".qvx-stage"), String::npos);
}

TEST_F(EngineTest, FailedStartCombineConvertsNothing)
{
  AddSources({"1", "2"});
  job.SetCombineFiles(true);
  job.ConvertType = mctMerged;
  job.SetCheckFileMode(cfmSkip);
  WriteFile(dir / u"merged.out", "old");
  job.SetDestination(dir / u"merged.out");
  TCustomConverter converter(job);
  // The overwrite check on the merged file comes before any source is converted. With cfmSkip and
  // an existing merged.out the run ends at once, with a count of 0.
  EXPECT_FALSE(converter.Execute());
  EXPECT_EQ(converter.ConvertedCount(), 0);
  EXPECT_EQ(ReadFile(dir / u"merged.out"), "old");
}

TEST_F(EngineTest, ConvertingAFileOntoItselfIsRefused)
{
  AddSources({"1"});
  // No destination is set, so the output belongs beside the source, and the extension "eml" makes
  // both paths equal.
  job.DefaultExt = u"eml";
  auto controller = std::make_shared<TScriptedController>();
  TCustomConverter converter(job);
  converter.SetController(controller);
  EXPECT_FALSE(converter.Execute());
  EXPECT_EQ(ReadFile(dir / u"src/a.eml"), "1");
  ASSERT_EQ(controller->Messages.size(), 1u);
  EXPECT_EQ(controller->Messages[0], (dir / u"src/a.eml") + u"\r\nCan not convert file to itself");

  // With automatic renaming the same job succeeds, since the output gets the free name "a
  // (000).eml" instead of the source's own.
  job.SetPropertyOptions(job.PropertyOptions() | potAutoRenameIfExists);
  EXPECT_TRUE(TCustomConverter(job).Execute());
  EXPECT_EQ(ReadFile(dir / u"src/a (000).eml"), "converted:1");
}

TEST_F(EngineTest, ReservedOutputNamesAreHeldUntilWrittenAndAreNoOldOutputs)
{
  AddSources({"probe"});
  job.DefaultExt = u"eml";
  job.SetPropertyOptions(job.PropertyOptions() | potAutoRenameIfExists);
  job.SetCheckFileMode(cfmSkip);  // an output taken for an old one would be skipped
  // The flag is shared by the whole process, so it is cleared first; a true value afterwards must
  // come from this run.
  probedDestinationExisted = false;
  EXPECT_TRUE(TCustomConverter(job).Execute());
  EXPECT_TRUE(probedDestinationExisted);  // nobody else could take the name meanwhile
  EXPECT_EQ(ReadFile(dir / u"src/a (000).eml"), "converted:probe");
  // The reservation ends with the run. From then on the file counts as an ordinary existing
  // output.
  EXPECT_FALSE(IsReservedOutput(dir / u"src/a (000).eml"));

  // A conversion that fails leaves no empty file behind.
  WriteFile(dir / u"src/a.eml", "throw");
  // "a (000).eml" exists from the first run, so the next name to reserve is "a (001).eml". The
  // check below shows that its placeholder is removed after the failure.
  EXPECT_FALSE(TCustomConverter(job).Execute());
  EXPECT_FALSE(Exists(dir / u"src/a (001).eml"));
}

TEST_F(EngineTest, BaseTaskReadsNoURLsAndReportsTheSourceItself)
{
  TCopyTask task(job);
  // Starts non-empty so that the later check proves DownloadFile clears the name before it throws.
  String fileName = u"left over";
  try {
    task.DownloadFile(u"https://example.org/a.html", u"html", fileName);
    FAIL() << "DownloadFile returned";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"DownloadFile not implemented");
  }
  EXPECT_TRUE(fileName.empty());
  EXPECT_EQ(task.GetExceptionSource(u"/x/a.eml"), u"/x/a.eml");
}
