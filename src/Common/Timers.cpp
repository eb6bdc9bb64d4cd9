/*
 * Keeps one-shot timers in creation order and fires them only when Pump is called. AddTimer
 * records the start time, Pump collects the due handles and runs their events, and NextDueIn reads
 * the same times to say how long to wait. FDeleteEvent links them: Pump sets it to the firing
 * handle, and a restart or deletion from inside the event clears it, which tells Pump to keep its
 * hands off that timer unless the event failed.
 */
#include "Common/Timers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>

#include "Common/xLogFile.h"
#include "Common/xStartup.h"
#include "Common/xUnicode.h"

namespace qvx {

struct TTimers::TTimer {
  std::uint32_t Handle = 0;
  String Name;
  std::int32_t Interval = 0;
  TTimerEvent Event;
  std::int64_t Started = 0;  // clock time of the last start

  // Started 1000 with Interval 250 is due from clock time 1250 on.
  bool IsDue(std::int64_t now) const { return now - Started >= Interval; }
};

std::int64_t SteadyClockMSecs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TTimers::TTimers(TTimerClock Clock) : FClock(std::move(Clock)) {}

// Defined here because TTimer must be complete where its unique_ptrs are destroyed.
TTimers::~TTimers() = default;

TTimers::TTimer* TTimers::Find(std::uint32_t Handle) const
{
  for (const auto& timer : FTimers)
    if (timer->Handle == Handle) return timer.get();
  return nullptr;
}

std::uint32_t TTimers::AddTimer(std::int32_t Interval, TTimerEvent Event, const String& Name, TTimerOptions Options)
{
  QVX_ASSERT_WINDOW_THREAD();
  TTimer* timer = nullptr;
  if (!Name.empty()) {
    const auto it = std::find_if(FTimers.begin(), FTimers.end(), [&](const auto& t) { return t->Name == Name; });
    if (it != FTimers.end()) timer = it->get();
  }
  if (timer) {
    // Also holds inside the timer's own event: without toReset the old handle is returned and the
    // timer is still deleted once the event ends.
    if (!(Options & toReset)) return timer->Handle;
    if (FDeleteEvent == timer->Handle) FDeleteEvent = 0;
  } else {
    FTimers.push_back(std::make_unique<TTimer>());
    timer = FTimers.back().get();
    // Counting starts at 1, so 0 in FDeleteEvent can mean no timer.
    timer->Handle = ++FLastHandle;
    timer->Name = Name;
  }
  timer->Interval = std::max<std::int32_t>(Interval, 0);
  timer->Event = std::move(Event);
  timer->Started = FClock();
  TimingChanged();
  return timer->Handle;
}

// Drops the timer without calling the timing handler; DelTimer adds that call.
void TTimers::Delete(std::uint32_t Handle)
{
  if (FDeleteEvent == Handle) FDeleteEvent = 0;
  std::erase_if(FTimers, [&](const auto& t) { return t->Handle == Handle; });
}

void TTimers::DelTimer(std::uint32_t Handle)
{
  if (!Find(Handle)) return;
  Delete(Handle);
  TimingChanged();
}

void TTimers::DelTimer(const String& Name)
{
  const auto it = std::find_if(FTimers.begin(), FTimers.end(), [&](const auto& t) { return t->Name == Name; });
  if (it != FTimers.end()) DelTimer((*it)->Handle);
}

void TTimers::DelTimers(const void* Obj)
{
  // Backwards, since an erased entry shifts only those after it.
  for (std::size_t i = FTimers.size(); i-- > 0;)
    if (FTimers[i]->Event.Object() == Obj) DelTimer(FTimers[i]->Handle);
}

void TTimers::Pump()
{
  QVX_ASSERT_WINDOW_THREAD();
  const std::int64_t now = FClock();
  // Events may add and delete timers: walk a snapshot of the due handles.
  std::vector<std::uint32_t> due;
  for (const auto& timer : FTimers)
    if (timer->IsDue(now)) due.push_back(timer->Handle);
  for (const std::uint32_t handle : due) {
    // Looked up by handle again, as a pointer kept from before could dangle after an earlier
    // event.
    TTimer* timer = Find(handle);
    if (!timer || !timer->IsDue(now)) continue;  // deleted or restarted by an earlier event
    FDeleteEvent = handle;
    const String name = timer->Name;
    const TTimerEvent event = timer->Event;  // the event may replace or delete its timer
    bool failed = true;
    // An exception stops here, so the remaining due timers still get their turn.
    try {
      event();
      failed = false;
    } catch (const std::exception& e) {
      ReportError(name, Utf8ToString(e.what()));
    } catch (...) {
      ReportError(name, u"Unknown error");
    }
    // A failed timer is deleted even when its event restarted it, so it cannot fail forever.
    if (FDeleteEvent == handle || (failed && Find(handle))) Delete(handle);
  }
}

std::optional<std::int64_t> TTimers::NextDueIn() const
{
  std::optional<std::int64_t> next;
  const std::int64_t now = FClock();
  for (const auto& timer : FTimers) {
    // Started 1000 and Interval 250 give 150 at clock time 1100, and 0 instead of -50 at 1300.
    const std::int64_t in = std::max<std::int64_t>(timer->Started + timer->Interval - now, 0);
    if (!next || in < *next) next = in;
  }
  return next;
}

void TTimers::TimingChanged()
{
  if (FOnTimingChange) FOnTimingChange();
}

void TTimers::ReportError(const String& Name, const String& Message)
{
  const String text = u"Timer \"" + Name + u"\": " + Message;
  if (FErrorLog)
    FErrorLog->Add(liError, String(), text);
  else
    std::cerr << StringToUtf8(text) << std::endl;
}

}  // namespace qvx
