/*
 * Checks a limit on processing work that grows with the input size and is charged in units. A
 * scope installs a budget as the current one of its thread, and the free functions charge whatever
 * is installed there, so code deep inside needs no budget passed to it. A reserve sits on top of
 * the current budget and holds part of the remainder back for a later step.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Common/xWorkBudget.h"

namespace qvx {
namespace {

TEST(WorkBudget, LimitIsFloorPlusUnitsPerInputByte)
{
  EXPECT_EQ(TWorkBudget(0).Limit(), TWorkBudget::kFloor);
  // 128 units a byte: 1000 bytes add 128,000. The product for the next case exceeds 64 bits, so
  // the limit stops at the maximum.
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
  // The refused 11 units are not counted, so exactly 10 still fit and bring the budget to its
  // limit.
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
  // After a stop even the question raises instead of answering false.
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
      // Its larger size does not raise the limit, since the outer budget is already installed.
      TInputBudget inner(1'000'000);  // an attachment inside the message: same budget
      EXPECT_FALSE(inner.Owner());
      EXPECT_EQ(&inner.Budget(), &outer.Budget());
      ChargeWork(5);
      MarkWorkShortened();
    }
    EXPECT_EQ(outer.Budget().Used(), 5u);
    EXPECT_TRUE(outer.Budget().Shortened());
    std::thread([] { EXPECT_EQ(TWorkBudget::Current(), nullptr); }).join();
    // With 5 units used, a plain sum would wrap to 4 and seem to fit.
    EXPECT_THROW(ChargeWork(UINT64_MAX), EWorkBudgetExceeded);
  }
  EXPECT_EQ(TWorkBudget::Current(), nullptr);
}

TEST(WorkBudget, AReserveKeepsHalfOfWhatWasLeftForALaterStep)
{
  TWorkBudget budget(0);
  const TWorkBudgetScope scope(budget);
  ChargeWork(1000);
  // Measures the remainder when created, so the 1000 units must be charged before it.
  TWorkReserve reserve;
  const std::uint64_t half = (budget.Limit() - 1000) / 2;
  // The kept half is rounded down, so an odd unit goes to the spendable part.
  EXPECT_EQ(reserve.Spendable(), budget.Limit() - 1000 - half);
  EXPECT_TRUE(reserve.Fits(reserve.Spendable()));
  EXPECT_FALSE(reserve.Fits(reserve.Spendable() + 1));
  EXPECT_THROW(reserve.Charge(reserve.Spendable() + 1), EWorkBudgetExceeded);
  EXPECT_EQ(budget.Used(), 1000u) << "a refused charge counts nothing";
  // Once the kept half is reached the reader stops, while the budget itself
  // still has that half for writing.
  reserve.Charge(reserve.Spendable());
  // Standing exactly on the mark still fits; one more unit, even one charged past the reserve,
  // ends it.
  EXPECT_TRUE(reserve.Fits());
  ChargeWork(1);
  EXPECT_FALSE(reserve.Fits());
  EXPECT_TRUE(WorkFits(half - 1));
}

}  // namespace
}  // namespace qvx
