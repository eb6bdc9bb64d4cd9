/*
 * Counts the work done for an input against a limit drawn from its size. A thread-local pointer
 * names the budget in force; a scope swaps it and puts the former one back, so nested scopes must
 * end in reverse order. The free functions go through that pointer and, when it is null, do
 * nothing or report unlimited room.
 */
#include "Common/xWorkBudget.h"

namespace qvx {

namespace {

thread_local TWorkBudget* CurrentBudget = nullptr;

}  // namespace

// The division tests for overflow before the product is formed, and a huge input saturates. An
// input of 1 MiB gets 64 Mi + 128 Mi units.
TWorkBudget::TWorkBudget(std::uint64_t InputBytes, std::stop_token Stop)
    : FLimit(InputBytes > (UINT64_MAX - kFloor) / kUnitsPerByte ? UINT64_MAX : kFloor + kUnitsPerByte * InputBytes),
      FStop(std::move(Stop))
{
}

void TWorkBudget::CheckStop() const
{
  if (FStop.stop_requested()) throw EWorkCancelled(u"Cancelled");
}

void TWorkBudget::Charge(std::uint64_t Units)
{
  CheckStop();
  // A failed exchange reloads used, so the limit is tested again. FUsed never passes FLimit, hence
  // the subtraction can't wrap.
  std::uint64_t used = FUsed.load(std::memory_order_relaxed);
  do {
    if (Units > FLimit - used) throw EWorkBudgetExceeded(u"the file is too large");
  } while (!FUsed.compare_exchange_weak(used, used + Units, std::memory_order_relaxed));
  if (OnCharge) OnCharge(used + Units);
}

bool TWorkBudget::Fits(std::uint64_t Units) const
{
  CheckStop();
  return Units <= FLimit - Used();
}

TWorkBudget* TWorkBudget::Current() noexcept { return CurrentBudget; }

TWorkBudgetScope::TWorkBudgetScope(TWorkBudget& Budget) noexcept : FPrevious(CurrentBudget)
{
  CurrentBudget = &Budget;
}

TWorkBudgetScope::~TWorkBudgetScope() { CurrentBudget = FPrevious; }

TInputBudget::TInputBudget(std::uint64_t InputBytes, std::stop_token Stop) : FBudget(CurrentBudget)
{
  if (FBudget) return;
  FOwned.emplace(InputBytes, std::move(Stop));
  // FScope is declared after FOwned and so destroyed first: the pointer is restored before the
  // budget goes.
  FScope.emplace(*FOwned);
  FBudget = &*FOwned;
}

void ChargeWork(std::uint64_t Units)
{
  if (CurrentBudget) CurrentBudget->Charge(Units);
}

bool WorkFits(std::uint64_t Units) { return !CurrentBudget || CurrentBudget->Fits(Units); }

void MarkWorkShortened() noexcept
{
  if (CurrentBudget) CurrentBudget->MarkShortened();
}

std::uint64_t WorkLeft() noexcept
{
  return CurrentBudget ? CurrentBudget->Limit() - CurrentBudget->Used() : UINT64_MAX;
}

TWorkReserve::TWorkReserve() noexcept : FKept(WorkLeft() / 2) {}

std::uint64_t TWorkReserve::Spendable() const noexcept
{
  const std::uint64_t left = WorkLeft();
  return left > FKept ? left - FKept : 0;
}

bool TWorkReserve::Fits(std::uint64_t Units) const noexcept
{
  const std::uint64_t left = WorkLeft();
  return left >= FKept && left - FKept >= Units;
}

void TWorkReserve::Charge(std::uint64_t Units)
{
  if (!Fits(Units)) throw EWorkBudgetExceeded(u"the file is too large");
  ChargeWork(Units);
}

}  // namespace qvx
