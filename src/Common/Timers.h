#pragma once
// The timer service. It has no lock and no clock thread of its own: the window
// thread's event loop asks NextDueIn when to wake and then calls Pump, which
// fires the due timers on that thread.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Common/TimersIntf.h"

namespace qvx {

class TxLogFile;

// Milliseconds of a monotonic clock.
using TTimerClock = std::function<std::int64_t()>;
std::int64_t SteadyClockMSecs();

class TTimers final : public ITimers {
public:
  explicit TTimers(TTimerClock Clock = SteadyClockMSecs);
  ~TTimers() override;
  TTimers(const TTimers&) = delete;
  TTimers& operator=(const TTimers&) = delete;

  std::uint32_t AddTimer(std::int32_t Interval, TTimerEvent Event, const String& Name,
                         TTimerOptions Options) override;
  void DelTimer(std::uint32_t Handle) override;
  void DelTimer(const String& Name) override;
  void DelTimers(const void* Obj) override;

  // Fires every timer whose delay has elapsed, in the order the timers were
  // created; each fires once and is then deleted unless its event restarted it.
  // An event that fails is reported once and its timer deleted.
  void Pump();
  // Milliseconds until the next timer is due (0 when one is overdue); none when
  // no timer is pending, so the event loop can stop waking.
  std::optional<std::int64_t> NextDueIn() const;
  // Called whenever timers are started or deleted, so the event loop can re-arm.
  void SetOnTimingChange(std::function<void()> Handler) { FOnTimingChange = std::move(Handler); }
  // Failing events are reported to Log (not owned); without one, to standard error.
  void SetErrorLog(TxLogFile* Log) { FErrorLog = Log; }

private:
  struct TTimer;
  TTimer* Find(std::uint32_t Handle) const;
  void Delete(std::uint32_t Handle);
  void TimingChanged();
  void ReportError(const String& Name, const String& Message);

  TTimerClock FClock;
  std::vector<std::unique_ptr<TTimer>> FTimers;  // in creation order
  std::uint32_t FLastHandle = 0;
  std::uint32_t FDeleteEvent = 0;  // the timer being fired, deleted after its event unless cleared
  std::function<void()> FOnTimingChange;
  TxLogFile* FErrorLog = nullptr;
};

}  // namespace qvx
