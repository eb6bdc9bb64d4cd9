// The web cache against a local test server (web_test_server.py).
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/WebCache.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "support/WebTestServer.h"

using namespace qvx;
using namespace qvx::testing;
using namespace std::chrono_literals;

namespace {

using TClock = std::chrono::steady_clock;

std::string ReadStream(TStream& Stream)
{
  // The position may be anywhere when the stream is handed over, and ReadRest() starts from it.
  Stream.SetPosition(0);
  return Stream.ReadRest();
}

// The names of this process's threads that begin with "WebCache".
std::multiset<std::string> WebCacheThreads()
{
  // A multiset, so two threads that share a name count as two; a set would hide one of them from
  // the limit checks.
  std::multiset<std::string> names;
  // Linux lists each thread of the process here as a directory named by its number, with the
  // thread's name in its comm file.
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string name;
    // A thread can end between readdir and this open. The read then leaves the name empty, and the
    // prefix test below drops it.
    std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), name);
    if (name.starts_with("WebCache")) names.insert(name);
  }
  closedir(dir);
  return names;
}

// Waits until the cache has an answer for the address; its file.
String WaitForFile(TWebCacheLocal& Cache, const String& URL, std::chrono::milliseconds Limit = 10s)
{
  for (const auto end = TClock::now() + Limit; TClock::now() < end; std::this_thread::sleep_for(20ms))
    if (String file = Cache.GetFileName(URL); !file.empty()) return file;
  return {};
}

// Keeps what is posted, runs nothing.
class RecordingDispatcher final : public IDispatcher {
public:
  // Downloads post from their own threads, possibly at the same time, so the list is changed and
  // counted under the lock.
  void Post(std::function<void()> Proc) override
  {
    const std::lock_guard lock(FLock);
    Posted.push_back(std::move(Proc));
  }
  std::size_t Count()
  {
    const std::lock_guard lock(FLock);
    return Posted.size();
  }
  std::vector<std::function<void()>> Posted;

private:
  std::mutex FLock;
};

class WebCache : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Server is a member and has already tried to start when SetUp runs, so a missing python3 is
    // looked for first and an empty port after it.
    QVX_NEED_TOOL(HaveTool("/usr/bin/python3"), "python3");
    ASSERT_FALSE(Server.Port.empty()) << "the test server did not start";
  }
  // Must stay above Server, which is built with it and has to be destroyed before it.
  TempFolder Folder;
  WebTestServer Server{Folder};
  std::shared_ptr<TQueuedDispatcher> Dispatcher = std::make_shared<TQueuedDispatcher>();
};

}  // namespace

TEST_F(WebCache, QueuedAddressesRunOnAtMostEightNamedTasks)
{
  TWebCacheLocal cache(Dispatcher);
  std::vector<String> urls;
  // With eight tasks, 20 addresses of 400 ms each need three rounds, about 1200 ms, which fits
  // into the 1500 ms of sampling below.
  for (int i = 0; i < 20; ++i) urls.push_back(Server.URL("/pic/" + std::to_string(i) + "?delay=400"));
  for (const String& url : urls) cache.Queue(url);
  std::set<std::string> seen;
  std::size_t most = 0;
  for (const auto end = TClock::now() + 1500ms; TClock::now() < end; std::this_thread::sleep_for(10ms)) {
    const std::multiset<std::string> running = WebCacheThreads();
    // Keeps the highest count of any sample, while seen gathers every name that showed up at least
    // once.
    most = std::max(most, running.size());
    seen.insert(running.begin(), running.end());
  }
  EXPECT_LE(most, 8u);
  // Two at once are enough to prove downloads run side by side; asking for all eight would depend
  // on the speed of the machine.
  EXPECT_GE(most, 2u);
  for (const std::string& name : seen) {
    SCOPED_TRACE(name);
    // "WebCache " takes nine characters, so a tenth at index 9 is the single digit of the task,
    // from 1 to 8.
    ASSERT_EQ(name.size(), 10u);
    EXPECT_TRUE(name.starts_with("WebCache ") && name[9] >= '1' && name[9] <= '8');
  }
  for (const String& url : urls) {
    const String file = WaitForFile(cache, url);
    ASSERT_FALSE(file.empty()) << StringToUtf8(url);
    EXPECT_TRUE(ExtractFileNameAny(file).starts_with(u"thread_")) << StringToUtf8(file);
    EXPECT_TRUE(file.starts_with(cache.CacheFolder()));
  }
  // One request for each address, so no two tasks fetched the same one.
  EXPECT_EQ(Server.Requests("/pic/"), 20);
}

TEST_F(WebCache, GetStreamWaitsForTheDownloadUnderWayAndPostsItsSubjects)
{
  // Since this dispatcher never runs what it gets, the test also shows that GetStream can finish
  // without the posted work being carried out.
  const auto recorder = std::make_shared<RecordingDispatcher>();
  TWebCacheLocal cache(recorder);
  const String queued = Server.URL("/pic/queued?delay=800");
  cache.Queue(queued);
  // Gives the queued download time to start. The server holds its answer for 800 ms, so GetStream
  // arrives in the middle of it and must join it, which the single request below confirms.
  std::this_thread::sleep_for(200ms);
  const std::unique_ptr<TStream> stream = cache.GetStream(queued);
  ASSERT_TRUE(stream);
  EXPECT_EQ(ReadStream(*stream), "picture queued");
  EXPECT_EQ(Server.Requests("/pic/queued"), 1);
  // Asked on the spot: a name without the queue's prefix.
  const String direct = Server.URL("/pic/direct");
  ASSERT_TRUE(cache.GetStream(direct));
  EXPECT_FALSE(ExtractFileNameAny(cache.GetFileName(direct)).starts_with(u"thread_"));
  EXPECT_EQ(recorder->Count(), 4u);  // start and finish of each, for the window thread to publish
}

TEST_F(WebCache, TheWindowThreadKeepsRunningPostedWorkWhileItWaits)
{
  TWebCacheLocal cache(Dispatcher);
  std::atomic<bool> ran = false;
  // Only queued here. Nothing else in the test runs the queue, so ran can turn true only if
  // GetStream runs posted work during its 500 ms wait.
  Dispatcher->Post([&] { ran = true; });
  ASSERT_TRUE(cache.GetStream(Server.URL("/pic/wait?delay=500")));
  EXPECT_TRUE(ran);
}

TEST_F(WebCache, AFailedAddressIsNotAskedAgain)
{
  TWebCacheLocal cache(Dispatcher);
  const String missing = Server.URL("/missing");
  EXPECT_FALSE(cache.GetStream(missing));
  EXPECT_FALSE(cache.GetStream(missing));
  cache.Queue(missing);
  // Leaves a queued download time to reach the server, so that a wrongly repeated request would be
  // counted.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Server.Requests("/missing"), 1);
}

// The caller waits about five seconds; the download's own time-out is five
// seconds too, so an answer after seven seconds is a failed download.
TEST_F(WebCache, ASlowAnswerGivesNoneAfterFiveSeconds)
{
  TWebCacheLocal cache(Dispatcher);
  const String slow = Server.URL("/pic/slow?delay=7000");
  const auto start = TClock::now();
  EXPECT_FALSE(cache.GetStream(slow));
  const auto waited = TClock::now() - start;
  // The lower bound leaves 100 ms for timer tolerance. The upper one lies below the server's 7000
  // ms, so it was the time-out and not the late answer that ended the wait.
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 6500ms);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(cache.GetFileName(slow).empty());
  // The failure is remembered: this call returns nothing and sends no second request.
  EXPECT_FALSE(cache.GetStream(slow));
  EXPECT_EQ(Server.Requests("/pic/slow"), 1);
}

TEST_F(WebCache, ClearEmptiesTheFolderAndShutdownRemovesIt)
{
  // Declared outside the inner block because the folder is looked for again after the cache has
  // been destroyed.
  String folder;
  {
    TWebCacheLocal cache(Dispatcher);
    folder = cache.CacheFolder();
    // The path ends with a delimiter, which is cut off first; otherwise there would be no last
    // part to compare.
    EXPECT_TRUE(ExtractFileNameAny(folder.substr(0, folder.size() - 1)).starts_with(u"WebCache"));
    const String url = Server.URL("/pic/one");
    ASSERT_TRUE(cache.GetStream(url));
    TStringList files;
    EnumFolderFiles(folder, files, false, u"", u"", false);
    EXPECT_EQ(files.size(), 1u);
    cache.Clear();
    files.clear();
    EnumFolderFiles(folder, files, false, u"", u"", false);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(FolderExists(folder));
    // Clear must forget the address together with its file, or the cache would go on naming a file
    // that is gone.
    EXPECT_TRUE(cache.GetFileName(url).empty());
    ASSERT_TRUE(cache.GetStream(url));  // asked again after Clear
    EXPECT_EQ(Server.Requests("/pic/one"), 2);
    // The server holds this answer for 3000 ms, so the destructor meets unfinished work and must
    // still remove the folder.
    cache.Queue(Server.URL("/pic/pending?delay=3000"));  // still running at shutdown
  }
  EXPECT_FALSE(FolderExists(folder));
}

TEST_F(WebCache, OnlyWebAddressesAndBoundedAnswersAreStored)
{
  TWebCacheLocal cache(Dispatcher);
  struct TCase {
    const char* What;
    String URL;
    const char* Path;  // what the server saw
    // Requests are counted by the beginning of the path, so "/loop/" gathers every step of the
    // redirect chain.
    int Requests;
  };
  // The endless chain costs the first request plus one for each redirect followed, hence
  // kMaxRedirects + 1.
  const TCase cases[] = {
      {"a file address", u"file:///etc/hostname", "", 0},
      {"an ftp address", Server.URL("/x", "ftp"), "/x", 0},
      {"a redirect to a file", Server.URL("/to-file"), "/to-file", 1},
      {"a redirect to ftp", Server.URL("/to-ftp"), "/to-ftp", 1},
      {"an answer past the size cap", Server.URL("/big"), "/big", 1},
      {"endless redirects", Server.URL("/loop/0"), "/loop/", TWebCacheLocal::kMaxRedirects + 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_FALSE(cache.GetStream(c.URL));
    EXPECT_TRUE(cache.GetFileName(c.URL).empty());
    // An empty path marks an address that does not point to the test server, so there is nothing
    // to count.
    if (*c.Path) {
      EXPECT_EQ(Server.Requests(c.Path), c.Requests);
    }
  }
}

TEST_F(WebCache, AServerWithASelfSignedCertificateIsRefused)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/openssl"), "openssl");
  const std::string cert = StringToUtf8(Folder / u"cert.pem"), key = StringToUtf8(Folder / u"key.pem");
  // The -nodes option leaves the key without a pass phrase, so the server can load it unattended.
  ASSERT_EQ(RunTool("/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                    Quoted(key) + " -out " + Quoted(cert) + " 2>/dev/null")
                .ExitCode,
            0);
  // The fixture's server already works in Folder, so the second one gets a folder of its own.
  TempFolder httpsFolder;
  WebTestServer https(httpsFolder, cert, key);
  // Without this check a server that never started would look the same as a refused certificate.
  ASSERT_FALSE(https.Port.empty());
  TWebCacheLocal cache(Dispatcher);
  EXPECT_FALSE(cache.GetStream(https.URL("/pic/secret", "https")));
  // The connection is given up during the handshake, before a request is sent, so the server never
  // sees the path.
  EXPECT_EQ(https.Requests("/pic/secret"), 0);
}

// Many callers queue at once: the count of download tasks is claimed by
// compare-and-increment, so no more than eight ever run.
TEST_F(WebCache, TheTaskLimitHoldsUnderRacingCallers)
{
  TWebCacheLocal cache(Dispatcher);
  // Declared after the cache, so the threads are joined before the cache they use by reference is
  // destroyed.
  std::vector<std::jthread> callers;
  for (int t = 0; t < 16; ++t)
    callers.emplace_back([&, t] {
      // t * 4 + i gives each call its own address, 0 to 63. At 300 ms each, 64 downloads on eight
      // tasks take about 2400 ms, so work is still waiting all through the 800 ms of sampling.
      for (int i = 0; i < 4; ++i) cache.Queue(Server.URL("/pic/r" + std::to_string(t * 4 + i) + "?delay=300"));
    });
  std::size_t most = 0;
  for (const auto end = TClock::now() + 800ms; TClock::now() < end; std::this_thread::sleep_for(5ms))
    most = std::max(most, WebCacheThreads().size());
  EXPECT_LE(most, 8u);
}

// Clear while downloads store their answers: the map is emptied under the
// cache's lock, so every address it still names has its file.
TEST_F(WebCache, ClearRacesWithStoringDownloads)
{
  TWebCacheLocal cache(Dispatcher);
  std::vector<String> urls;
  // The delays rise from 0 to 390 ms in steps of 10, so answers are stored at many different
  // moments while the loop below keeps clearing.
  for (int i = 0; i < 40; ++i) urls.push_back(Server.URL("/pic/c" + std::to_string(i) + "?delay=" + std::to_string(i * 10)));
  for (const String& url : urls) cache.Queue(url);
  // No pause between the calls, which gives Clear the most chances to meet a download that is just
  // storing its file.
  for (const auto end = TClock::now() + 800ms; TClock::now() < end;) cache.Clear();
  for (const String& url : urls) {
    const String file = WaitForFile(cache, url, 0ms);
    if (!file.empty()) {
      EXPECT_TRUE(FileExists(file)) << StringToUtf8(url);
    }
  }
}
