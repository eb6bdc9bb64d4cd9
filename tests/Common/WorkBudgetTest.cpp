#include <gtest/gtest.h>

#include <thread>

#include "Common/xWorkBudget.h"

namespace qvx {
namespace {

TEST(WorkBudget, LimitIsFloorPlusUnitsPerInputByte)
{
  EXPECT_EQ(TWorkBudget(0).Limit(), TWorkBudget::kFloor);
  EXPECT_EQ(TWorkBudget(1000).Limit(), TWorkBudget::kFloor + 128'000);
  EXPECT_EQ(TWorkBudget(UINT64_MAX / 2).Limit(), UINT64_MAX);  // no overflow for a huge claim
}

TEST(WorkBudget, ChargeRaisesWhenOutAndCountsOnlyWhatFits)
{
  TWorkBudget budget(0);
  budget.Charge(TWorkBudget::kFloor - 10);
  EXPECT_TRUE(budget.Fits(10));
  EXPECT_FALSE(budget.Fits(11));
  EXPECT_THROW(budget.Charge(11), EWorkBudgetExceeded);
  EXPECT_EQ(budget.Used(), TWorkBudget::kFloor - 10);
  budget.Charge(10);
  EXPECT_THROW(budget.Charge(1), EWorkBudgetExceeded);
}

TEST(WorkBudget, ChargeAfterStopRaisesTheCancelException)
{
  std::stop_source stop;
  TWorkBudget budget(0, stop.get_token());
  budget.Charge(1);
  stop.request_stop();
  EXPECT_THROW(budget.Charge(1), EWorkCancelled);
  EXPECT_THROW(budget.Fits(1), EWorkCancelled);
}

TEST(WorkBudget, ScopesInstallPerThreadAndNestedInputsShareTheOuterBudget)
{
  EXPECT_EQ(TWorkBudget::Current(), nullptr);
  ChargeWork(UINT64_MAX);  // no budget: free
  EXPECT_TRUE(WorkFits(UINT64_MAX));
  {
    TInputBudget outer(0);
    ASSERT_TRUE(outer.Owner());
    EXPECT_EQ(TWorkBudget::Current(), &outer.Budget());
    {
      TInputBudget inner(1'000'000);  // an attachment inside the message: same budget
      EXPECT_FALSE(inner.Owner());
      EXPECT_EQ(&inner.Budget(), &outer.Budget());
      ChargeWork(5);
      MarkWorkShortened();
    }
    EXPECT_EQ(outer.Budget().Used(), 5u);
    EXPECT_TRUE(outer.Budget().Shortened());
    std::thread([] { EXPECT_EQ(TWorkBudget::Current(), nullptr); }).join();
    EXPECT_THROW(ChargeWork(UINT64_MAX), EWorkBudgetExceeded);
  }
  EXPECT_EQ(TWorkBudget::Current(), nullptr);
}

}  // namespace
}  // namespace qvx
