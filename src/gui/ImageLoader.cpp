#include "gui/ImageLoader.h"

#include <QCoreApplication>
#include <condition_variable>
#include <deque>

#include "Common/xDispatcher.h"
#include "Rendering/Image/ImageTask.h"

namespace qvx::gui {

namespace {

// Joins the workers the window thread lets go, on a thread of its own.
class TThreadReaper {
public:
  static TThreadReaper& Instance()
  {
    static TThreadReaper reaper;
    return reaper;
  }
  void Add(std::jthread Thread)
  {
    if (!Thread.joinable()) return;
    Thread.request_stop();
    {
      std::lock_guard lock(FLock);
      FQueue.push_back(std::move(Thread));
    }
    FChanged.notify_all();
  }
  // Returns once every worker handed over so far has ended.
  void JoinAll()
  {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FQueue.empty() && !FJoining; });
  }

private:
  TThreadReaper()
      : FReaper([this](std::stop_token Stop) {
          std::unique_lock lock(FLock);
          while (true) {
            FChanged.wait(lock, Stop, [this] { return !FQueue.empty(); });
            if (FQueue.empty()) return;  // stopping with nothing left
            std::jthread next = std::move(FQueue.front());
            FQueue.pop_front();
            FJoining = true;
            lock.unlock();
            next = std::jthread();  // joins
            lock.lock();
            FJoining = false;
            FChanged.notify_all();
          }
        })
  {
    // A worker still decoding when the program ends would use lazily made
    // statics that exit destroys before this one: the application's end
    // joins them first.
    qAddPostRoutine(JoinImageLoaderWorkers);
  }
  ~TThreadReaper()
  {
    FReaper.request_stop();
    FReaper.join();
    FQueue.clear();  // joins what is left
  }

  std::mutex FLock;
  std::condition_variable_any FChanged;
  std::deque<std::jthread> FQueue;
  bool FJoining = false;  // the reaper is joining a worker it took off the queue
  std::jthread FReaper;   // last: started after the members it uses
};

}  // namespace

void JoinImageLoaderWorkers()
{
  TThreadReaper::Instance().JoinAll();
}

void ReapWorker(std::jthread Worker)
{
  TThreadReaper::Instance().Add(std::move(Worker));
}

TImageLoader::TImageLoader() = default;

TImageLoader::~TImageLoader()
{
  ReapWorker(std::move(FWorker));
}

void TImageLoader::Open(const String& FileName)
{
  FFileName = FileName;
  ReapWorker(std::move(FWorker));
  const std::uint64_t task = ++FTask;
  const TPoint size = Size();
  FWorker = std::jthread([this, task, FileName, size, start = OnWorkerStart,
                          alive = std::weak_ptr<int>(FAlive)](std::stop_token Stop) {
    if (start) start(Stop);
    if (Stop.stop_requested()) return;
    std::optional<RawByteString> png = LoadThumbnailPNG(FileName, size, Stop);
    if (!png || Stop.stop_requested()) return;
    WindowDispatcher()->Post([this, task, alive, bytes = std::move(*png)] {
      if (alive.lock()) Deliver(task, bytes);
    });
  });
}

void TImageLoader::SetSize(int WindowWidth, int WindowHeight)
{
  {
    std::lock_guard lock(FLock);
    FWindowWidth = WindowWidth;
    FWindowHeight = WindowHeight;
  }
  Open(FFileName);
}

TPoint TImageLoader::Size() const
{
  std::lock_guard lock(FLock);
  return {FWindowWidth, FWindowHeight};
}

void TImageLoader::Deliver(std::uint64_t Task, const RawByteString& Png)
{
  if (Task != FTask || !OnReady) return;
  QImage picture;
  if (!Png.empty()) picture.loadFromData(reinterpret_cast<const uchar*>(Png.data()), static_cast<int>(Png.size()), "PNG");
  OnReady(*this, std::move(picture), true);
}

}  // namespace qvx::gui
