#pragma once
// Named one-shot timers of the window thread: a delay, not a clock. Asking
// again for a pending name either leaves the timer alone or, with toReset,
// restarts its delay, which gives callers throttling and debouncing.
#include <cstdint>

#include "Common/xMethod.h"
#include "Common/xTypes.h"

namespace qvx {

enum TTimerOptionType : std::uint8_t { toReset = 1 << 0 };
using TTimerOptions = std::uint8_t;  // a set of TTimerOptionType

// The handler of a timer; its object is what DelTimers matches.
using TTimerEvent = TMethod<>;

class ITimers {
public:
  virtual ~ITimers() = default;
  // Starts a timer (or finds the pending one of that name) and answers its handle.
  // An empty name always starts a new timer.
  virtual std::uint32_t AddTimer(std::int32_t Interval, TTimerEvent Event, const String& Name,
                                 TTimerOptions Options) = 0;
  virtual void DelTimer(std::uint32_t Handle) = 0;
  // Deletes the first timer of that name.
  virtual void DelTimer(const String& Name) = 0;
  // Deletes every timer whose event belongs to Obj.
  virtual void DelTimers(const void* Obj) = 0;
};

}  // namespace qvx
