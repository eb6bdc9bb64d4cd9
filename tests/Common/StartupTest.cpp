#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Common/MessageBus.h"
#include "Common/Timers.h"
#include "Common/xResources.h"
#include "Common/xStartup.h"

using namespace qvx;

namespace {

// Runs work on a thread of its own and hands back whether it raised an assertion.
bool AssertsOnWorker(const std::function<void()>& work)
{
  bool asserted = false;
  std::thread([&] {
    try {
      work();
    } catch (const EAssertionFailed&) {
      asserted = true;
    }
  }).join();
  return asserted;
}

TEST(WindowThread, BusAndTimersRefuseWorkerThreads)
{
  TMessageBus bus;
  int delivered = 0;
  bus.Subscribe(u"a.b", TMessageBusClientEvent(&bus, [&](IMessageBusEx&, const String&, const Variant&) { ++delivered; }));
  EXPECT_TRUE(AssertsOnWorker([&] { bus.Publish(u"a.b", Variant()); }));
  EXPECT_TRUE(AssertsOnWorker([&] { bus.Unsubscribe(&bus); }));
  TTimers timers([] { return std::int64_t{0}; });
  EXPECT_TRUE(AssertsOnWorker([&] { timers.Pump(); }));
  EXPECT_EQ(delivered, 0);

  bus.Publish(u"a.b", Variant());
  EXPECT_EQ(delivered, 1);
}

TEST(WindowThread, MarkedThreadBecomesTheWindowThread)
{
  bool onWorker = false;
  std::thread([&] {
    MarkWindowThread();
    onWorker = IsWindowThread();
  }).join();
  EXPECT_TRUE(onWorker);
  EXPECT_FALSE(IsWindowThread());
  MarkWindowThread();
  EXPECT_TRUE(IsWindowThread());
}

TEST(Registries, RegistrationAfterSealingAsserts)
{
  RegisterResource(u"STARTUP_EARLY", "x");
  SetRegistriesSealed(true);
  EXPECT_THROW(RegisterResource(u"STARTUP_LATE", "x"), EAssertionFailed);
  SetRegistriesSealed(false);
  EXPECT_FALSE(FindResource(u"STARTUP_LATE").has_value());
  EXPECT_TRUE(FindResource(u"STARTUP_EARLY").has_value());
}

}  // namespace
