#pragma once
// How work done on other threads reaches the window thread: a worker posts a
// procedure, and the window thread runs it. The window layer installs its own
// dispatcher (a queued call into its event loop); without one, a queue that
// the window thread's loop (or a test) empties by hand.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qvx {

class IDispatcher {
public:
  virtual ~IDispatcher() = default;
  // Any thread: queues Proc to run later on the window thread, in posting order.
  virtual void Post(std::function<void()> Proc) = 0;
};

class TQueuedDispatcher final : public IDispatcher {
public:
  void Post(std::function<void()> Proc) override;
  // Window thread: waits up to Timeout for a procedure when none is queued, then
  // runs every procedure queued at that moment. Returns how many ran.
  std::size_t Pump(std::chrono::milliseconds Timeout = std::chrono::milliseconds(0));

private:
  std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<std::function<void()>> FQueue;
};

// The dispatcher of the window thread (a TQueuedDispatcher until one is set).
std::shared_ptr<IDispatcher> WindowDispatcher();
void SetWindowDispatcher(std::shared_ptr<IDispatcher> Dispatcher);

}  // namespace qvx
