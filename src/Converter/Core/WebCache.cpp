/*
 * Downloads content by URL into a temporary folder of its own and hands it out as file streams.
 * Queue feeds a limited number of background threads, while GetStream starts a thread for its URL
 * and waits for it. Both end in Download, which lets one thread at a time work on a URL, fetches
 * it with libcurl and records the file name in FCache. An empty name there marks a failed URL,
 * which is not requested again until Clear. The destructor stops and joins the threads before it
 * deletes the folder they write to.
 */
#include "Converter/Core/WebCache.h"

#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>

#include "Common/xFileUtil.h"
#include "Common/xHelpers.h"
#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/CurlApi.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

namespace {

using TClock = std::chrono::steady_clock;

// The first free "WebCache" + three digits in the temporary folder, made.
String MakeCacheFolder()
{
  const String temp = GetTempFolder();
  for (int n = 0; n < 1000; ++n) {
    const String folder = temp + u"WebCache" + IntToStrZeroPad(n, 3);
    // mkdir both tests and claims the name, so two processes cannot end up with the same folder;
    // EEXIST moves on to the next number, any other error ends the search.
    if (::mkdir(StringToUtf8(folder).c_str(), 0700) == 0) return folder + u"/";
    if (errno != EEXIST) break;
  }
  throw EInOutError(u"Cannot create the web cache folder in " + temp + u". " + GetLastErrorText());
}

struct TFetchState {
  std::string* Body;
  std::stop_token Stop;
  std::size_t MaxBytes;
  const bool* Aborting;
  bool TooLarge = false;
};

std::size_t CollectBody(char* Data, std::size_t Size, std::size_t Count, void* User)
{
  auto& state = *static_cast<TFetchState*>(User);
  const std::size_t bytes = Size * Count;
  // Checked before appending, so a block that would pass the limit is refused whole: with MaxBytes
  // 100 and 90 held, a block of 20 adds nothing.
  if (state.Body->size() + bytes > state.MaxBytes) {
    state.TooLarge = true;
    return 0;  // ends the exchange as failed
  }
  state.Body->append(Data, bytes);
  return bytes;
}

int StopWhenAsked(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  const auto& state = *static_cast<TFetchState*>(User);
  return state.Stop.stop_requested() || (state.Aborting && *state.Aborting) ? 1 : 0;
}

std::shared_ptr<TWebCacheLocal>& InstanceSlot()
{
  static std::shared_ptr<TWebCacheLocal> instance;
  return instance;
}

std::mutex& InstanceLock()
{
  static std::mutex lock;
  return lock;
}

}  // namespace

TWebCacheLocal::TWebCacheLocal(std::shared_ptr<IDispatcher> Dispatcher)
  : FDispatcher(std::move(Dispatcher)), FCacheFolder(MakeCacheFolder())
{
}

TWebCacheLocal::~TWebCacheLocal()
{
  std::list<TThread> threads;
  {
    const std::lock_guard lock(FThreadsLock);
    threads.swap(FThreads);
  }
  // All threads are asked to stop before the first join, so their endings overlap instead of
  // adding up.
  for (TThread& thread : threads) thread.Thread.request_stop();
  threads.clear();  // joins
  DeleteFolderTree(FCacheFolder, true, true);
}

void TWebCacheLocal::Register()
{
  static std::once_flag registered;
  std::call_once(registered, [] {
    ClassManager().RegisterInterface<IWebCache>([]() -> std::shared_ptr<IWebCache> {
      const std::lock_guard lock(InstanceLock());
      std::shared_ptr<TWebCacheLocal>& instance = InstanceSlot();
      if (!instance) instance = std::make_shared<TWebCacheLocal>();
      return instance;
    });
  });
}

void TWebCacheLocal::Spawn(const std::string& Name, std::function<void(std::stop_token)> Work,
                           std::shared_ptr<std::atomic<bool>> Done)
{
  const std::lock_guard lock(FThreadsLock);
  // Finished threads are dropped here, at the next Spawn; Done is stored as the last step of a
  // thread, so joining one takes little time.
  FThreads.remove_if([](const TThread& thread) { return thread.Done->load(); });
  std::jthread thread([Name, Work = std::move(Work), Done](std::stop_token Stop) {
    ::pthread_setname_np(::pthread_self(), Name.substr(0, 15).c_str());
    Work(Stop);
    Done->store(true);
  });
  FThreads.push_back({std::move(Done), std::move(thread)});
}

void TWebCacheLocal::Queue(const String& URL)
{
  {
    const std::lock_guard lock(FQueueLock);
    FQueue.push_back(URL);
  }
  // Claimed by compare-and-increment, so the limit holds however many
  // callers race here.
  int running = FThreadRunning.load();
  do {
    if (running >= kMaxDownloadTasks) return;
  } while (!FThreadRunning.compare_exchange_weak(running, running + 1));
  // running still holds the count before the claim: with 2 running, the new thread is named
  // WebCache 3.
  Spawn("WebCache " + std::to_string(running + 1), [this](std::stop_token Stop) { RunQueue(Stop); });
}

void TWebCacheLocal::RunQueue(std::stop_token Stop)
{
  while (!Stop.stop_requested()) {
    String url;
    {
      const std::lock_guard lock(FQueueLock);
      if (FQueue.empty()) break;
      url = std::move(FQueue.front());
      FQueue.pop_front();
    }
    Download(url, "thread_", Stop);
  }
  FThreadRunning.fetch_sub(1);
}

std::unique_ptr<TStream> TWebCacheLocal::GetStream(const String& URL)
{
  bool cached;
  {
    const std::lock_guard lock(FLock);
    // A URL recorded as failed counts as cached too: it gives nullptr below without a new request.
    cached = FCache.contains(URL);
  }
  if (!cached) {
    struct TWait {
      std::mutex Lock;
      std::condition_variable Finished;
      bool Done = false;
    };
    // Shared with the thread, which may still be downloading when the wait below times out; its
    // result can then serve a later call.
    const auto wait = std::make_shared<TWait>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    Spawn("WebCache get", [this, URL, wait](std::stop_token Stop) {
      Download(URL, "", Stop);
      const std::lock_guard lock(wait->Lock);
      wait->Done = true;
      wait->Finished.notify_all();
    }, done);
    PostBusSubject(u"webcache.download.start", URL);
    // If the caller is the window thread and the dispatcher is a queued one, it is pumped during
    // the wait, so that posted work does not stand still until the download ends.
    auto* pumped = IsWindowThread() ? dynamic_cast<TQueuedDispatcher*>(FDispatcher.get()) : nullptr;
    const TClock::time_point end = TClock::now() + kTimeout;
    std::unique_lock lock(wait->Lock);
    while (!wait->Done && TClock::now() < end) {
      if (pumped) {
        // Released while pumping, so that the download thread can set Done meanwhile; the wait of
        // at most 100 ms then brings the loop back to pump again.
        lock.unlock();
        pumped->Pump();
        lock.lock();
      }
      wait->Finished.wait_until(lock, std::min(end, TClock::now() + std::chrono::milliseconds(100)),
                                [&] { return wait->Done; });
    }
    lock.unlock();
    PostBusSubject(u"webcache.download.finish", URL);
  }
  const String file = GetFileName(URL);
  if (file.empty()) return nullptr;
  try {
    return std::make_unique<TFileStream>(file, fmOpenRead);
  } catch (const Exception&) {
    return nullptr;  // cleared meanwhile
  }
}

void TWebCacheLocal::PostBusSubject(const char16_t* Subject, const String& URL)
{
  if (!FDispatcher) return;
  FDispatcher->Post([subject = String(Subject), URL] {
    if (GlobalBus) GlobalBus->Publish(subject, Variant(URL));
  });
}

String TWebCacheLocal::GetFileName(const String& URL)
{
  const std::lock_guard lock(FLock);
  const auto found = FCache.find(URL);
  return found == FCache.end() ? String() : found->second;
}

void TWebCacheLocal::Clear()
{
  const std::lock_guard lock(FLock);
  FCache.clear();
  DeleteFolderTree(FCacheFolder, false, true);
}

void TWebCacheLocal::Download(const String& URL, const char* Prefix, std::stop_token Stop)
{
  // Entered as busy in the same step that finds it free, so that two callers
  // never both request it.
  const TClock::time_point start = TClock::now();
  while (true) {
    {
      const std::lock_guard lock(FDownloadingLock);
      if (FDownloading.insert(URL).second) break;
    }
    if (TClock::now() - start > kTimeout || Stop.stop_requested()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool cached;
  {
    const std::lock_guard lock(FLock);
    // Looked up after the claim: the thread this one waited for may have stored the file already.
    cached = FCache.contains(URL);
  }
  if (!cached) {
    std::string body;
    const bool fetched = Fetch(URL, body, Stop);
    // Written under the lock, so that a Clear cannot delete the file between
    // its writing and its entry.
    const std::lock_guard lock(FLock);
    String file;
    try {
      if (fetched) file = StoreFile(body, Prefix);
    } catch (const Exception&) {
      file.clear();  // recorded as failed
    }
    FCache[URL] = file;
  }
  // Freed only after the entry is in FCache; the other way round, a waiting thread could slip in
  // and request the URL again.
  const std::lock_guard lock(FDownloadingLock);
  FDownloading.erase(URL);
}

bool TWebCacheLocal::Fetch(const String& URL, std::string& Body, std::stop_token Stop)
{
  return Fetch(URL, Body, {kMaxPictureSize, kTimeout, std::move(Stop), nullptr});
}

// Appends to Body without clearing it, and what it holds on entry counts towards MaxBytes; after
// false it may hold part of a reply.
bool TWebCacheLocal::Fetch(const String& URL, std::string& Body, TFetchLimits Limits)
{
  const TCurlApi* loaded = nullptr;
  try {
    loaded = &Curl();
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());  // the picture counts as not fetched
    return false;
  }
  const TCurlApi& api = *loaded;
  const std::unique_ptr<CURL, decltype(api.easy_cleanup)> curl(api.easy_init(), api.easy_cleanup);
  if (!curl) return false;
  CURL* c = curl.get();
  const std::string url = StringToUtf8(URL);
  TFetchState state{&Body, std::move(Limits.Stop), Limits.MaxBytes, Limits.Aborting};
  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two schemes, so a server cannot send the request on to, say, a
  // file URL.
  api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for timeouts, which act on the whole process and do not suit
  // several threads.
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Limits.Timeout.count()));
  api.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(Limits.Timeout.count()));
  // Refuses at once a reply whose announced size is too large; CollectBody covers replies that
  // announce none.
  api.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Limits.MaxBytes));
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &state);
  api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, StopWhenAsked);
  api.easy_setopt(c, CURLOPT_XFERINFODATA, &state);
  // libcurl calls StopWhenAsked only with progress reporting on; a nonzero result from it aborts
  // the transfer.
  api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  const TClock::time_point start = TClock::now();
  const CURLcode code = api.easy_perform(c);
  long status = 0;
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start); took > Limits.Timeout)
    std::fprintf(stderr, "%s: %lld\n", url.c_str(), static_cast<long long>(took.count()));
  // An error page still gives CURLE_OK, so the status decides as well: 404 fails, 200 passes.
  return code == CURLE_OK && !state.TooLarge && status >= 200 && status < 300;
}

String TWebCacheLocal::StoreFile(const std::string& Body, const char* Prefix)
{
  // mkstemp replaces the six X in place and creates the file, so name is then the real path.
  std::string name = StringToUtf8(FCacheFolder) + Prefix + "XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw EInOutError(GetLastErrorText());
  std::size_t written = 0;
  while (written < Body.size()) {
    const ssize_t n = ::write(fd, Body.data() + written, Body.size() - written);
    if (n <= 0) {
      ::close(fd);
      ::unlink(name.c_str());
      throw EInOutError(GetLastErrorText());
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return Utf8ToString(name);
}

}  // namespace qvx
