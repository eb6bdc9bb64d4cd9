/*
 * Hands procedures from worker threads to the window thread through a locked queue, and holds the
 * one dispatcher shared by the whole process.
 */
#include "Common/xDispatcher.h"

namespace qvx {

void TQueuedDispatcher::Post(std::function<void()> Proc)
{
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FQueue.push_back(std::move(Proc));
  }
  FPosted.notify_one();
}

std::size_t TQueuedDispatcher::Pump(std::chrono::milliseconds Timeout)
{
  std::deque<std::function<void()>> due;
  {
    std::unique_lock<std::mutex> lock(FLock);
    FPosted.wait_for(lock, Timeout, [this] { return !FQueue.empty(); });
    // Taking the whole queue at once lets the procedures run without the lock, so they may call
    // Post themselves; what they post waits for the next Pump.
    due.swap(FQueue);
  }
  for (const auto& proc : due) proc();
  return due.size();
}

namespace {

std::mutex& DispatcherLock()
{
  static std::mutex lock;
  return lock;
}

std::shared_ptr<IDispatcher>& CurrentDispatcher()
{
  static std::shared_ptr<IDispatcher> dispatcher = std::make_shared<TQueuedDispatcher>();
  return dispatcher;
}

}  // namespace

std::shared_ptr<IDispatcher> WindowDispatcher()
{
  const std::lock_guard<std::mutex> lock(DispatcherLock());
  return CurrentDispatcher();
}

void SetWindowDispatcher(std::shared_ptr<IDispatcher> Dispatcher)
{
  const std::lock_guard<std::mutex> lock(DispatcherLock());
  CurrentDispatcher() = std::move(Dispatcher);
}

}  // namespace qvx
