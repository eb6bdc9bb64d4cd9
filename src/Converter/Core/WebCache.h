#pragma once
// The process's cache of web pictures (IWebCache): message bodies name
// pictures on web servers; the read-ahead queues their addresses for up to
// eight background downloads, and a document that needs a picture asks for
// its stream, downloaded on the spot when needed. Only http and https are
// fetched (redirects too), with certificate checks, 5 s time-outs, a few
// redirects and a size cap; only a 2xx answer is stored. An address that
// failed is not asked again until Clear.
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <deque>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "Common/xDispatcher.h"
#include "Converter/Core/cmTask.h"

namespace qvx {

class TWebCacheLocal final : public IWebCache {
public:
  static constexpr int kMaxDownloadTasks = 8;
  static constexpr std::chrono::milliseconds kTimeout{5000};
  static constexpr long kMaxRedirects = 5;
  // The largest picture stored; a larger answer is a failed download.
  static constexpr std::size_t kMaxPictureSize = std::size_t{32} << 20;

  // Bus subjects are posted to Dispatcher, whose thread alone publishes; on
  // the window thread, GetStream pumps it while it waits when it is a
  // TQueuedDispatcher. The cache folder "WebCache" + three digits is made in
  // the private temporary folder.
  explicit TWebCacheLocal(std::shared_ptr<IDispatcher> Dispatcher = WindowDispatcher());
  // Stops the downloads, waits for them and deletes the cache folder.
  ~TWebCacheLocal() override;
  TWebCacheLocal(const TWebCacheLocal&) = delete;
  TWebCacheLocal& operator=(const TWebCacheLocal&) = delete;

  void Queue(const String& URL) override;
  // Waits at most kTimeout for a download; a download that takes longer goes
  // on, and a later call finds its file.
  std::unique_ptr<TStream> GetStream(const String& URL) override;
  void Clear() override;

  // The file of a cached address; empty when absent or failed.
  String GetFileName(const String& URL);
  const String& CacheFolder() const { return FCacheFolder; }

  struct TFetchLimits {
    std::size_t MaxBytes;
    std::chrono::milliseconds Timeout;
    std::stop_token Stop;
    const bool* Aborting;  // may be none; true ends the exchange as failed
  };
  // The answer's body; false for a failed exchange, an answer that is not
  // 2xx, one larger than MaxBytes or slower than Timeout. Certificates are
  // checked; only http and https are followed.
  static bool Fetch(const String& URL, std::string& Body, TFetchLimits Limits);

  // Registers the process-wide instance as IWebCache: made on the first
  // request, stopped and released when the program exits.
  static void Register();

private:
  // Starts a download task when fewer than kMaxDownloadTasks run.
  void StartQueueTask();
  // A download task: takes addresses until the queue is empty.
  void RunQueue(std::stop_token Stop);
  // Downloads the address unless it is cached, waiting while another task
  // downloads it; files are named Prefix + a unique part.
  void Download(const String& URL, const char* Prefix, std::stop_token Stop);
  // The answer's body; false for a failed exchange or an answer that is not 2xx.
  static bool Fetch(const String& URL, std::string& Body, std::stop_token Stop);
  String StoreFile(const std::string& Body, const char* Prefix);
  // Starts a thread kept until shutdown (finished ones are joined first),
  // named Name, that runs Work and then sets Done.
  void Spawn(const std::string& Name, std::function<void(std::stop_token)> Work,
             std::shared_ptr<std::atomic<bool>> Done = std::make_shared<std::atomic<bool>>(false));
  void PostBusSubject(const char16_t* Subject, const String& URL);

  std::mutex FLock;  // FCache
  std::unordered_map<String, String> FCache;
  std::mutex FDownloadingLock;  // FDownloading
  std::unordered_set<String> FDownloading;
  std::mutex FQueueLock;  // FQueue
  std::deque<String> FQueue;
  std::atomic<int> FThreadRunning{0};
  std::mutex FThreadsLock;  // FThreads
  struct TThread {
    std::shared_ptr<std::atomic<bool>> Done;
    std::jthread Thread;
  };
  std::list<TThread> FThreads;
  std::shared_ptr<IDispatcher> FDispatcher;
  String FCacheFolder;
};

}  // namespace qvx
