#include "platform/ui/uiWindowLayer.h"

#include <QGuiApplication>
#include <QScreen>

#include "Converter/Core/dmProject.h"

namespace qvx {

TQtDispatcher::TQtDispatcher()
{
  FWake.setSingleShot(true);
  FWake.setInterval(0);
  QObject::connect(&FWake, &QTimer::timeout, [this] { RunQueued(); });
}

void TQtDispatcher::Post(std::function<void()> Proc)
{
  bool wasEmpty = false;
  {
    const std::lock_guard<std::mutex> lock(FLock);
    wasEmpty = FQueue.empty();
    FQueue.push_back(std::move(Proc));
  }
  // A queue that was not empty has a wake on its way or is being run.
  if (wasEmpty) QMetaObject::invokeMethod(&FWake, "start", Qt::QueuedConnection);
}

void TQtDispatcher::RunQueued()
{
  // Only what was queued when this turn began: work posted meanwhile waits
  // for the next turn, so a busy worker cannot keep the loop from painting.
  std::size_t due = 0;
  {
    const std::lock_guard<std::mutex> lock(FLock);
    due = FQueue.size();
  }
  for (; due > 0; --due) {
    std::function<void()> proc;
    {
      const std::lock_guard<std::mutex> lock(FLock);
      if (FQueue.empty()) return;
      proc = std::move(FQueue.front());
      FQueue.pop_front();
      // The rest runs on the next turn, or inside the loop of a dialog
      // this procedure opens, in order either way.
      if (!FQueue.empty()) FWake.start();
    }
    proc();
  }
}

TTimerPump::TTimerPump(TTimers& Timers) : FTimers(Timers)
{
  FWake.setSingleShot(true);
  QObject::connect(&FWake, &QTimer::timeout, [this] {
    FTimers.Pump();
    Rearm();
  });
  FTimers.SetOnTimingChange([this] { Rearm(); });
  Rearm();
}

TTimerPump::~TTimerPump()
{
  FTimers.SetOnTimingChange(nullptr);
}

void TTimerPump::Rearm()
{
  const std::optional<std::int64_t> due = FTimers.NextDueIn();
  if (!due) {
    FWake.stop();
    return;
  }
  FWake.start(static_cast<int>(std::min<std::int64_t>(*due, std::numeric_limits<int>::max())));
}

TWindowLayer::TWindowLayer(TTimers* Timers)
{
  // Procedures posted before the layer started wait in the hand-pumped queue;
  // the first turn of the event loop runs them, ahead of anything posted later.
  const std::shared_ptr<IDispatcher> previous = WindowDispatcher();
  auto dispatcher = std::make_shared<TQtDispatcher>();
  if (auto* queued = dynamic_cast<TQueuedDispatcher*>(previous.get()))
    dispatcher->Post([previous, queued] { queued->Pump(); });
  SetWindowDispatcher(std::move(dispatcher));
  SetScreenDPIHandler(QtScreenDPI);
  if (Timers) PumpTimers(*Timers);
}

TWindowLayer::~TWindowLayer()
{
  FPump.reset();
  SetScreenDPIHandler(nullptr);
  SetWindowDispatcher(std::make_shared<TQueuedDispatcher>());
}

void TWindowLayer::PumpTimers(TTimers& Timers)
{
  FPump.reset();
  FPump = std::make_unique<TTimerPump>(Timers);
}

int QtScreenDPI()
{
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

}  // namespace qvx
