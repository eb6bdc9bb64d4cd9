/*
 * Drives a timer service with a simulated clock, so firing times come out exact and no test waits.
 * The fixture's loop lets a test act at a given moment, then pumps the service, then moves the
 * clock on, and the recorded events note the clock value at which they ran. On that base the tests
 * pin down restarting by name, deletion by handle, name and owner, and what is left after an event
 * throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Common/Timers.h"
#include "Common/xLogFile.h"

using namespace qvx;

namespace {

// A timer service on a hand-moved clock, pumped every 10 ms of it.
class TimersTest : public ::testing::Test {
protected:
  // The end is inclusive and the action runs before the pump of the same step. The clock is left
  // one step beyond the last pump, so a following call never pumps the same moment twice.
  template <class Action>
  void RunUntil(std::int64_t end, Action&& actionAt)
  {
    for (; FNow <= end; FNow += 10) {
      actionAt(FNow);
      FTimers.Pump();
    }
  }
  void RunUntil(std::int64_t end)
  {
    RunUntil(end, [](std::int64_t) {});
  }
  // The vector is captured by reference and must outlive the timer.
  TTimerEvent Record(std::vector<std::int64_t>& fired)
  {
    return TTimerEvent(this, [this, &fired] { fired.push_back(FNow); });
  }

  // Declared before the service, whose clock callback reads it.
  std::int64_t FNow = 0;
  TTimers FTimers{[this] { return FNow; }};
};

struct Owner {
  int Fired = 0;
  void OnTimer() { ++Fired; }
};

}  // namespace

TEST_F(TimersTest, ResetDebouncesToOneFiringAfterTheLastCall)
{
  std::vector<std::int64_t> fired;
  RunUntil(2000, [&](std::int64_t now) {
    // Eleven calls, at 0, 100 and so on to 1000, each push the due time back; the last one gives
    // 1000 + 400 = 1400.
    if (now <= 1000 && now % 100 == 0) FTimers.AddTimer(400, Record(fired), u"SearchTimer", toReset);
  });
  EXPECT_EQ(fired, std::vector<std::int64_t>{1400});
  EXPECT_FALSE(FTimers.NextDueIn().has_value());
}

TEST_F(TimersTest, WithoutResetThePendingTimerKeepsItsEventAndInterval)
{
  std::vector<std::int64_t> first, second;
  const auto handle = FTimers.AddTimer(400, Record(first), u"files.update.timer", 0);
  // The last pump is at 50 but the clock then stands at 60, hence 400 - 60 = 340 left below.
  RunUntil(50);
  EXPECT_EQ(FTimers.AddTimer(100, Record(second), u"files.update.timer", 0), handle);
  EXPECT_EQ(FTimers.NextDueIn(), 340);
  RunUntil(1000);
  EXPECT_EQ(first, std::vector<std::int64_t>{400});
  EXPECT_TRUE(second.empty());
}

TEST_F(TimersTest, AnEventThatRestartsItsTimerFiresAgain)
{
  std::vector<std::int64_t> fired;
  std::function<void()> tick = [&] {
    fired.push_back(FNow);
    // The restart happens while the event is still running and must survive its return: 100, then
    // 100 + 200, then 300 + 200. The third run adds nothing, which ends the chain.
    if (fired.size() < 3) FTimers.AddTimer(200, TTimerEvent(this, tick), u"tick", toReset);
  };
  FTimers.AddTimer(100, TTimerEvent(this, tick), u"tick", 0);
  RunUntil(1000);
  EXPECT_EQ(fired, (std::vector<std::int64_t>{100, 300, 500}));
}

TEST_F(TimersTest, UnnamedTimersAreIndependentAndFireOnce)
{
  std::vector<std::int64_t> a, b;
  // An empty name matches no other timer, so even toReset creates a second one.
  const auto ha = FTimers.AddTimer(100, Record(a), u"", toReset);
  const auto hb = FTimers.AddTimer(100, Record(b), u"", toReset);
  EXPECT_NE(ha, hb);
  RunUntil(500);
  EXPECT_EQ(a, std::vector<std::int64_t>{100});
  EXPECT_EQ(b, std::vector<std::int64_t>{100});
}

TEST_F(TimersTest, DeletingByHandleNameAndOwner)
{
  Owner one, two;
  std::vector<std::int64_t> fired;
  int changes = 0;
  FTimers.SetOnTimingChange([&] { ++changes; });
  const auto byHandle = FTimers.AddTimer(100, Record(fired), u"", 0);
  FTimers.AddTimer(100, Record(fired), u"named", 0);
  FTimers.AddTimer(100, TTimerEvent(&one, &Owner::OnTimer), u"", 0);
  FTimers.AddTimer(200, TTimerEvent(&one, &Owner::OnTimer), u"", 0);
  FTimers.AddTimer(100, TTimerEvent(&two, &Owner::OnTimer), u"", 0);
  EXPECT_EQ(changes, 5);
  FTimers.DelTimer(byHandle);
  FTimers.DelTimer(u"named");
  FTimers.DelTimers(&one);
  // One notification per timer removed: 5 + 1 + 1, plus 2 for the owner's two timers.
  EXPECT_EQ(changes, 9);
  RunUntil(500);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(one.Fired, 0);
  EXPECT_EQ(two.Fired, 1);
  // A timer that already fired is gone: deleting it again changes nothing.
  FTimers.DelTimer(u"named");
  FTimers.DelTimer(byHandle);
  EXPECT_EQ(changes, 9);
}

TEST_F(TimersTest, AnEventCanDeleteATimerDueInTheSamePump)
{
  Owner victim;
  // Both timers are due at 100, so the pump has to notice that the second was deleted while it was
  // handling the first.
  FTimers.AddTimer(100, TTimerEvent(this, [&] { FTimers.DelTimers(&victim); }), u"first", 0);
  FTimers.AddTimer(100, TTimerEvent(&victim, &Owner::OnTimer), u"second", 0);
  RunUntil(500);
  EXPECT_EQ(victim.Fired, 0);
}

TEST_F(TimersTest, AFailingEventIsReportedOnceAndNotRefired)
{
  int calls = 0;
  std::function<void()> failing = [&] {
    ++calls;
    // Restarting before the throw shows that a failure also drops the new timer; otherwise it
    // would fail again every 100 ms.
    FTimers.AddTimer(100, TTimerEvent(this, failing), u"bad", toReset);
    throw std::runtime_error("broken");
  };
  FTimers.AddTimer(100, TTimerEvent(this, failing), u"bad", 0);
  ::testing::internal::CaptureStderr();
  RunUntil(1000);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(err, "Timer \"bad\": broken\n");
  EXPECT_FALSE(FTimers.NextDueIn().has_value());
}

TEST_F(TimersTest, AFailingEventGoesToTheTextLogWhenThereIsOne)
{
  TxLogFile log(u"stderr");
  FTimers.SetErrorLog(&log);
  FTimers.AddTimer(100, TTimerEvent(this, [] { throw std::runtime_error("broken"); }), u"bad", 0);
  ::testing::internal::CaptureStderr();
  RunUntil(1000);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The text between the first tab and the last two fields is left unchecked.
  EXPECT_TRUE(err.starts_with("error\t") && err.ends_with("\t\"\"\t\"Timer \"bad\": broken\"\r\n")) << err;
  EXPECT_EQ(log.Errors(), 1);
}
