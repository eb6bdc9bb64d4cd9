#pragma once
// One budget of work and memory per input (an attachment preview, a conversion,
// a message body), made from the input's size: a document's work grows with its
// bytes, never with what it claims (a picture's size, a stream's decoded length,
// a ZIP member's expanded size).
//
// A unit is one byte made (inflated, decoded, allocated for a picture, written
// as HTML) or one step of a loop that a value from the file drives (rows,
// paragraphs, operators, list instances). Readers charge the budget of their
// thread (TWorkBudgetScope installs it) wherever such work happens; with no
// budget installed a charge costs nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "Common/xException.h"

namespace qvx {

// The input needs more work than its size allows. Readers that can stop at a
// clean place catch it and mark the budget shortened; others let it pass, and
// the caller reports the file as too large.
QVX_DECLARE_EXCEPTION(EWorkBudgetExceeded, Exception);
// A charge after the budget's owner asked to stop: the result is not wanted.
QVX_DECLARE_EXCEPTION(EWorkCancelled, EAbort);

class TWorkBudget {
public:
  // Every input may use the floor, so small files are read whole; past it,
  // kUnitsPerByte for each byte of the input. 128 is well above the densest
  // legitimate document seen (a 200-page DOCX expands 69 times).
  static constexpr std::uint64_t kFloor = std::uint64_t{64} << 20;
  static constexpr std::uint64_t kUnitsPerByte = 128;

  explicit TWorkBudget(std::uint64_t InputBytes, std::stop_token Stop = {});
  TWorkBudget(const TWorkBudget&) = delete;
  TWorkBudget& operator=(const TWorkBudget&) = delete;

  // Raises EWorkCancelled once a stop was requested, EWorkBudgetExceeded when
  // the units do not fit; units refused are not counted.
  void Charge(std::uint64_t Units);
  // Whether the units would fit, without charging them (a stop still raises).
  bool Fits(std::uint64_t Units) const;

  std::uint64_t Limit() const noexcept { return FLimit; }
  std::uint64_t Used() const noexcept { return FUsed.load(std::memory_order_relaxed); }
  bool StopRequested() const noexcept { return FStop.stop_requested(); }

  // A reader stopped early and its output holds only the first part.
  void MarkShortened() noexcept { FShortened.store(true, std::memory_order_relaxed); }
  bool Shortened() const noexcept { return FShortened.load(std::memory_order_relaxed); }

  // The budget of the calling thread; null when none is installed.
  static TWorkBudget* Current() noexcept;

  // Runs on the charging thread after each charge, with the units used so
  // far: a test holds a reader there, mid-way through its input. Set it
  // before the budget is charged.
  std::function<void(std::uint64_t Used)> OnCharge;

private:
  void CheckStop() const;

  std::uint64_t FLimit;
  std::atomic<std::uint64_t> FUsed{0};
  std::atomic<bool> FShortened{false};
  std::stop_token FStop;
  friend class TWorkBudgetScope;
};

// Installs a budget as the calling thread's for its lifetime, restoring the one
// before. Nested inputs (an attachment inside a converted message) share the
// outer input's budget: use TInputBudget where a caller may or may not be
// inside one.
class TWorkBudgetScope {
public:
  explicit TWorkBudgetScope(TWorkBudget& Budget) noexcept;
  ~TWorkBudgetScope();
  TWorkBudgetScope(const TWorkBudgetScope&) = delete;
  TWorkBudgetScope& operator=(const TWorkBudgetScope&) = delete;

private:
  TWorkBudget* FPrevious;
};

// The budget of one input: the thread's current one when there is one, else a
// new one made from InputBytes and installed for the lifetime of this object.
class TInputBudget {
public:
  explicit TInputBudget(std::uint64_t InputBytes, std::stop_token Stop = {});
  TInputBudget(const TInputBudget&) = delete;
  TInputBudget& operator=(const TInputBudget&) = delete;

  TWorkBudget& Budget() noexcept { return *FBudget; }
  // True when this object made the budget (the input is not nested).
  bool Owner() const noexcept { return FOwned.has_value(); }

private:
  std::optional<TWorkBudget> FOwned;
  std::optional<TWorkBudgetScope> FScope;
  TWorkBudget* FBudget = nullptr;
};

// The line after the first part of an input that was cut short (by its
// budget or by a reader's own limit).
inline constexpr std::u16string_view kShortened = u"\u2026 (shortened: the attachment is too large to preview whole)";

// Charges the calling thread's budget; nothing without one.
void ChargeWork(std::uint64_t Units);
// Whether the calling thread's budget has room for Units (true without one).
bool WorkFits(std::uint64_t Units);
// Marks the calling thread's budget shortened (nothing without one).
void MarkWorkShortened() noexcept;
// The units the calling thread's budget has left (UINT64_MAX without one): a
// reader that stops early keeps a share of it for writing what it read.
std::uint64_t WorkLeft() noexcept;

// Keeps half of what the calling thread's budget has left when it is made for
// a later step: a reader spends the other half and stops where its next step
// would reach into the kept half, so what it read can still be written.
class TWorkReserve {
public:
  TWorkReserve() noexcept;

  // What may be spent before the kept half.
  std::uint64_t Spendable() const noexcept;
  // Whether Units may be spent and leave the kept half whole.
  bool Fits(std::uint64_t Units = 0) const noexcept;
  // Charges Units; raises EWorkBudgetExceeded where they would reach into
  // the kept half (nothing is charged then).
  void Charge(std::uint64_t Units);

private:
  std::uint64_t FKept;
};

}  // namespace qvx
