#pragma once
// The start of the window layer on the window thread, once the Qt application
// exists: work posted by other threads (IDispatcher) becomes a queued call into
// Qt's event loop, the named timers are pumped by that loop, and window sizes
// scale to the screen's density. Created before the first list store and kept
// for the run; destroyed, it puts back the hand-pumped queue.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>
#include <QTimer>

#include "Common/Timers.h"
#include "Common/xDispatcher.h"

namespace qvx {

// Runs posted procedures on the thread of the window layer's event loop, in
// posting order. They wait in a queue of our own under a lock: Qt's event queue
// only wakes the loop, so no object crosses threads inside Qt, where thread
// checkers cannot see its locks (Qt is not built for them).
class TQtDispatcher final : public IDispatcher {
public:
  TQtDispatcher();
  void Post(std::function<void()> Proc) override;

private:
  void RunQueued();

  std::mutex FLock;
  std::deque<std::function<void()>> FQueue;
  // Lives on the window thread; a queued start from any thread fires it there.
  QTimer FWake;
};

// Wakes the event loop when the next named timer is due and fires it there.
class TTimerPump {
public:
  explicit TTimerPump(TTimers& Timers);
  ~TTimerPump();
  TTimerPump(const TTimerPump&) = delete;
  TTimerPump& operator=(const TTimerPump&) = delete;

private:
  void Rearm();

  TTimers& FTimers;
  QTimer FWake;
};

class TWindowLayer {
public:
  // Timers: the project's timer service when it exists (none before the project data).
  explicit TWindowLayer(TTimers* Timers);
  ~TWindowLayer();
  TWindowLayer(const TWindowLayer&) = delete;
  TWindowLayer& operator=(const TWindowLayer&) = delete;

  // Pumps the project's timer service once it exists.
  void PumpTimers(TTimers& Timers);

private:
  std::unique_ptr<TTimerPump> FPump;
};

// The primary screen's logical pixels per inch, 96 without a screen.
int QtScreenDPI();

}  // namespace qvx
