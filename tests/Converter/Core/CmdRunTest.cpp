/*
 * Drives whole command lines through RunCommandLine and checks the exit code, both output streams
 * and the files written, then tests the usage reporter that such a run feeds. The content of a
 * source decides its fate: the copy task of CmdTestSupport.h converts "hello", throws on "fail"
 * and skips "empty". The reporter is a global object that posts from a worker thread, so a poster
 * is shared between test and reporter, and tests wait for posts before looking at them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <sstream>

#include "CmdTestSupport.h"
#include "Converter/Core/Analytics.h"
#include "Converter/Core/CmdRun.h"
#include "Converter/Core/XMLCommandKeys.h"
#include "Common/xXMLIni.h"
#include "Converter/Core/dmProject.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// Keeps the bodies it is given; fails every post when told to.
class TFakePoster final : public IUsagePoster {
public:
  explicit TFakePoster(bool fail = false) : FFail(fail) {}
  bool Post(const std::string&, const std::string& body) override
  {
    std::lock_guard lock(FLock);
    // The body is stored before the throw, so a failing post counts for WaitFor and Count too.
    Bodies.push_back(body);
    FPosted.notify_all();
    if (FFail) throw std::runtime_error("network down");
    return true;
  }
  // Waits (at most ten seconds) until count posts arrived.
  std::vector<std::string> WaitFor(std::size_t count)
  {
    std::unique_lock lock(FLock);
    // Posts that came before the wait satisfy the predicate at once. After a timeout the list
    // comes back short, so the caller's size check fails instead of the test hanging.
    FPosted.wait_for(lock, std::chrono::seconds(10), [&] { return Bodies.size() >= count; });
    return Bodies;
  }
  std::size_t Count()
  {
    std::lock_guard lock(FLock);
    return Bodies.size();
  }

private:
  bool FFail;
  std::mutex FLock;
  std::condition_variable FPosted;
  std::vector<std::string> Bodies;
};

struct RunResult {
  int Code;
  std::string Out, Err;
};

class CmdRunTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterCmdJob();
    scheme = LoadSchemeXML(Utf8ToString(QVX_FIXTURES "/cmd/Scheme.xml"));
    dir.File(u"in/a.eml", u"hello");
    dir.File(u"in/b.eml", u"fail");
    dir.File(u"in/sub/c.msg", u"deep");
  }
  // The reporter is global and would otherwise serve the next test; this also runs when an ASSERT
  // ended the test early.
  void TearDown() override { SetGlobalAnalytics(nullptr); }

  RunResult Run(const TStringList& args)
  {
    TXMLCommandKeys keys(scheme->FindNode(u"cmd"), scheme->FindNode(u"filter"), scheme->FindNode(u"converters"));
    std::ostringstream out, err;
    const int code = RunCommandLine(keys, args, out, err);
    return {code, out.str(), err.str()};
  }
  // Installs a reporter over the poster, on or off.
  void Report(std::shared_ptr<TFakePoster> poster, bool on)
  {
    // Just the parameter is moved away; the caller's own pointer keeps the poster readable after
    // the reporter is gone.
    auto reporter = std::make_unique<TAnalytics>(u"Quorvex", std::move(poster));
    // The address has to come before the switch, because SetActive(true) has no effect while the
    // address is plain http.
    reporter->SetAddress(u"https://usage.example/collect", u"UA-1-1", u"client1");
    reporter->SetActive(on);
    SetGlobalAnalytics(std::move(reporter));
  }

  TempFolder dir;
  std::unique_ptr<TxmlNode> scheme;
};

}  // namespace

TEST_F(CmdRunTest, WithoutArgumentsTheHelpIsShown)
{
  const RunResult result = Run({u"nestwick"});
  EXPECT_EQ(result.Code, ceOK);
  EXPECT_NE(result.Out.find("Parts to write"), std::string::npos);
  EXPECT_EQ(result.Err, "");
}

TEST_F(CmdRunTest, TheHelpWordsShowTheHelpAndConvertNothing)
{
  for (const char16_t* word : {u"-help", u"-h", u"--help", u"-?", u"-HELP"})
    for (const TStringList& args : {TStringList{u"nestwick", word}, TStringList{u"nestwick", dir / u"in", dir / u"out/", word}}) {
      const RunResult result = Run(args);
      EXPECT_EQ(result.Code, ceOK) << StringToUtf8(word) << result.Err;
      EXPECT_NE(result.Out.find("Parts to write"), std::string::npos) << StringToUtf8(word);
      EXPECT_FALSE(FileOrFolderExists(dir / u"out")) << StringToUtf8(word);
    }
}

TEST_F(CmdRunTest, ConvertsAFolderAndFailsForTheBrokenFile)
{
  const RunResult result = Run({u"nestwick", dir / u"in", dir / u"out", u"-r"});
  EXPECT_EQ(result.Code, ceFileFailed);
  EXPECT_EQ(ReadWholeFile(dir / u"out/a.txt"), "converted:hello");
  EXPECT_EQ(ReadWholeFile(dir / u"out/sub/c.txt"), "converted:deep");
  EXPECT_FALSE(FileOrFolderExists(dir / u"out/b.txt"));
  EXPECT_EQ(result.Err, StringToUtf8(dir / u"in/b.eml") + ": broken source\n");
  // The counter reaches the total, so the failure in b did not stop the run.
  EXPECT_NE(result.Out.find("[3/3] "), std::string::npos);
  EXPECT_NE(result.Out.find("2 of 3 files converted"), std::string::npos);
}

TEST_F(CmdRunTest, CleanRunsExitZeroAndBadLinesExitTwo)
{
  // -c copy picks the second output type, whose setter also changes the default extension, hence
  // a.copy.
  RunResult result = Run({u"nestwick", dir / u"in/a.eml", dir / u"out/", u"-c", u"copy"});
  EXPECT_EQ(result.Code, ceOK) << result.Err;
  EXPECT_EQ(ReadWholeFile(dir / u"out/a.copy"), "converted:hello");
  // An existing output is kept when nobody can be asked.
  result = Run({u"nestwick", dir / u"in/a.eml", dir / u"out/", u"-c", u"copy"});
  EXPECT_EQ(result.Code, ceFileFailed);
  result = Run({u"nestwick", dir / u"in/a.eml", dir / u"out/", u"-c", u"copy", u"-fo"});
  EXPECT_EQ(result.Code, ceOK) << result.Err;

  result = Run({u"nestwick", dir / u"in/*.pdf", dir / u"out/"});
  EXPECT_EQ(result.Code, ceCannotStart);
  EXPECT_NE(result.Err.find("No files found"), std::string::npos);
  EXPECT_EQ(Run({u"nestwick", dir / u"in", u"-bogus"}).Code, ceCannotStart);
}

TEST_F(CmdRunTest, AFileSkippedWithoutAnErrorIsNotReportedAsConverted)
{
  // Wherever the skipped file stands in the list.
  for (const char16_t* name : {u"skip/0.eml", u"skip/z.eml"}) {
    // A new folder for each pass, because an m.copy from the first pass would count as an existing
    // output and be kept.
    TempFolder folder;
    folder.File(u"skip/m.eml", u"hello");
    folder.File(name, u"empty");
    const RunResult result = Run({u"nestwick", folder / u"skip", folder / u"out", u"-c", u"copy"});
    // The skip raises no exception, yet it must cost the run its clean exit code.
    EXPECT_EQ(result.Code, ceFileFailed) << StringToUtf8(name);
    EXPECT_NE(result.Out.find("1 of 2 files converted"), std::string::npos) << result.Out;
    EXPECT_NE(result.Err.find("nothing to write"), std::string::npos) << result.Err;
  }
}

TEST_F(CmdRunTest, UsageReportsOnlyWhenSwitchedOn)
{
  // The line runs twice; without -fo the second run would meet a.txt and end with ceFileFailed.
  const TStringList args{u"nestwick", dir / u"in/a.eml", dir / u"out/", u"-fo"};
  auto silent = std::make_shared<TFakePoster>();
  Report(silent, false);
  EXPECT_EQ(Run(args).Code, ceOK);
  SetGlobalAnalytics(nullptr);
  EXPECT_EQ(silent->Count(), 0u);

  auto poster = std::make_shared<TFakePoster>();
  Report(poster, true);
  EXPECT_EQ(Run(args).Code, ceOK);
  // The post may arrive after Run has returned, so wait while the reporter still exists.
  const std::vector<std::string> bodies = poster->WaitFor(1);
  SetGlobalAnalytics(nullptr);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], "v=1&tid=UA-1-1&cid=client1&t=event&ec=convert&ea=Txt");
}

TEST_F(CmdRunTest, AFailingPosterChangesNothingElse)
{
  const TStringList args{u"nestwick", dir / u"in", dir / u"out/", u"-fo"};
  const RunResult quiet = Run(args);
  auto failing = std::make_shared<TFakePoster>(true);
  Report(failing, true);
  const RunResult reported = Run(args);
  EXPECT_EQ(failing->WaitFor(1).size(), 1u);
  EXPECT_EQ(reported.Code, quiet.Code);
  EXPECT_EQ(reported.Err, quiet.Err);
  // Reporting goes on for the next hit.
  GlobalAnalytics()->sendEvent(u"main", u"close", 0);
  EXPECT_EQ(failing->WaitFor(2).size(), 2u);
}

TEST(Analytics, HitsAndTheBoundedQueue)
{
  auto poster = std::make_shared<TFakePoster>();
  TAnalytics reporter(u"Quorvex", poster);
  reporter.SetAddress(u"http://plain.example/collect", u"UA-1", u"c1");
  reporter.SetActive(true);
  EXPECT_FALSE(reporter.Active()) << "only https";
  // A valid address does not switch reporting on by itself, so the reporter stays off to the end;
  // bodies can be built all the same.
  reporter.SetAddress(u"https://usage.example/collect", u"UA-1", u"c1");
  EXPECT_EQ(reporter.EventBody(u"main", u"browse", 42), "v=1&tid=UA-1&cid=c1&t=event&ec=main&ea=browse&ev=42");
  // A value of 0 leaves the ev field out, where 42 above gave ev=42.
  EXPECT_EQ(reporter.EventBody(u"main", u"start", 0), "v=1&tid=UA-1&cid=c1&t=event&ec=main&ea=start");
  // Text is percent-encoded as UTF-8 bytes: the a umlaut becomes %C3%A4, and the ampersand becomes
  // %26 so that it cannot start a new field.
  EXPECT_EQ(reporter.PageviewBody(u"Page", u"Zielordner wählen & los"),
            "v=1&tid=UA-1&cid=c1&t=pageview&dh=Quorvex&dp=Page&dt=Zielordner%20w%C3%A4hlen%20%26%20los");
  reporter.sendEvent(u"main", u"start", 0);
  EXPECT_EQ(poster->Count(), 0u) << "off: nothing queued";
}

TEST(Analytics, AFullQueueSwitchesReportingOff)
{
  // A poster that blocks until released stalls the worker.
  struct TStalledPoster final : IUsagePoster {
    std::mutex Lock;
    std::condition_variable Released;
    bool Free = false;
    bool Post(const std::string&, const std::string&) override
    {
      std::unique_lock lock(Lock);
      Released.wait(lock, [&] { return Free; });
      return true;
    }
  };
  auto poster = std::make_shared<TStalledPoster>();
  TAnalytics reporter(u"Quorvex", poster);
  reporter.SetAddress(u"https://usage.example/collect", u"UA-1", u"c1");
  reporter.SetActive(true);
  // The worker can take one event out and hang on it, kQueueSize more fill the queue, and the next
  // one overflows, so kQueueSize + 2 sends suffice. The loop ends as soon as reporting goes off.
  for (std::size_t i = 0; i < TAnalytics::kQueueSize + 2 && reporter.Active(); ++i)
    reporter.sendEvent(u"main", u"browse", static_cast<std::int32_t>(i));
  EXPECT_FALSE(reporter.Active());
  {
    // Lets the worker out of Post before the reporter is destroyed; Free changes under the lock so
    // that the waiting thread cannot miss it.
    std::lock_guard lock(poster->Lock);
    poster->Free = true;
  }
  poster->Released.notify_all();
}

TEST(Analytics, TheSettingsSwitchItOn)
{
  struct Case {
    const char16_t* OptIn;
    const char16_t* Address;
    bool On;
  };
  const Case cases[] = {
      {u"1", u"https://usage.example/collect", true},
      {u"0", u"https://usage.example/collect", false},
      {u"1", u"http://usage.example/collect", false},
      {u"1", u"", false},
  };
  for (const Case& c : cases) {
    TXMLIni settings;
    settings.OpenKey(u"Options", true);
    settings.WriteString(u"cbProgramImprovement", c.OptIn);
    settings.WriteString(u"UsageAddress", c.Address);
    TAnalytics reporter(u"Quorvex", std::make_shared<TFakePoster>());
    reporter.Activate(settings);
    EXPECT_EQ(reporter.Active(), c.On) << StringToUtf8(c.OptIn) << " " << StringToUtf8(c.Address);
    settings.OpenKey(u"Options", false);
    // A client id of 32 characters is stored in the settings in every case, also where reporting
    // stays off.
    EXPECT_EQ(settings.ReadString(u"UsageClientID", String()).size(), 32u);
  }
  TXMLIni empty;
  TAnalytics reporter(u"Quorvex", std::make_shared<TFakePoster>());
  reporter.Activate(empty);
  EXPECT_FALSE(reporter.Active());
}
