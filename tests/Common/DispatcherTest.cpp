/*
 * Checks that closures posted from another thread wait in a queue until Pump runs them and returns
 * their number.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Common/xDispatcher.h"

using namespace qvx;

TEST(Dispatcher, RunsWorkPostedFromAnotherThreadInOrderWhenPumped)
{
  TQueuedDispatcher dispatcher;
  std::vector<int> seen;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) dispatcher.Post([&seen, i] { seen.push_back(i); });
  });
  // After the join all three posts are queued, so the emptiness check does not depend on timing.
  worker.join();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(dispatcher.Pump(), 3u);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(dispatcher.Pump(std::chrono::milliseconds(10)), 0u);
}

TEST(Dispatcher, PumpWaitsForTheFirstPost)
{
  TQueuedDispatcher dispatcher;
  bool ran = false;
  std::jthread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dispatcher.Post([&ran] { ran = true; });
  });
  // Ten seconds is only the upper bound; the post after 20 ms ends the wait.
  EXPECT_EQ(dispatcher.Pump(std::chrono::seconds(10)), 1u);
  EXPECT_TRUE(ran);
}
