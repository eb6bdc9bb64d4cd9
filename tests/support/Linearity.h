#pragma once
// Checks that work grows linearly with its input: the CPU time for factor times
// the input, against the CPU time for the input, by a ratio (no absolute times,
// so slow or sanitized builds pass alike). A quadratic path grows by factor
// squared.
//
// Times are the calling thread's CPU time, which another process's load does not
// change (a wall clock counts every pause of the thread as work). Work that runs
// on other threads is not seen here: such checks count the work instead.
#include <gtest/gtest.h>

#include <malloc.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace qvx::testing {

inline double CpuClockSeconds(clockid_t clock)
{
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double ThreadCpuSeconds() { return CpuClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

// A run may never use less CPU than this before the watchdog ends it: below a
// few seconds a slow first run (caches, sanitizer set-up) could be taken for a
// quadratic one.
inline constexpr double kWatchdogFloor = 3.0;

// A sanitized build runs several times slower than the program users run: a
// CPU limit set for the program is stretched by this much there (bench/ and
// the release build hold the limit itself).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kSanitizerSlowdown = 4.0;
#else
inline constexpr double kSanitizerSlowdown = 1.0;
#endif
inline constexpr std::chrono::milliseconds kWatchdogPeriod{5};

// Ends the process once the thread that made it has used more than a budget of
// CPU since: a quadratic path in one long run would otherwise hold the test for
// minutes, and gtest cannot interrupt a running function. The failure is
// printed the way gtest prints one and the exit status is non-zero, so ctest
// reports the test as failed.
class TCpuWatchdog {
public:
  // what names the run and the budget's reason for the failure message.
  TCpuWatchdog(double budget, std::string what) : FBudget(std::max(budget, kWatchdogFloor)), FWhat(std::move(what))
  {
    if (pthread_getcpuclockid(pthread_self(), &FClock) != 0) return;  // nothing to watch: the ratio still decides
    FStart = CpuClockSeconds(FClock);
    FThread = std::thread([this] { Watch(); });
  }
  TCpuWatchdog(const TCpuWatchdog&) = delete;
  TCpuWatchdog& operator=(const TCpuWatchdog&) = delete;
  ~TCpuWatchdog()
  {
    if (!FThread.joinable()) return;
    {
      std::lock_guard lock(FMutex);
      FStopped = true;
    }
    FWake.notify_one();
    FThread.join();
  }

private:
  void Watch()
  {
    std::unique_lock lock(FMutex);
    while (!FWake.wait_for(lock, kWatchdogPeriod, [this] { return FStopped; })) {
      const double used = CpuClockSeconds(FClock) - FStart;
      if (used > FBudget) Fail(used);
    }
  }

  [[noreturn]] void Fail(double used) const
  {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "a linear-work check";
    std::fprintf(stderr,
                 "%s:%d: Failure\n%s: %s used %.3f s of CPU and is still running, past its budget of %.3f s: "
                 "the work grows faster than linearly; the test is ended here\n[  FAILED  ] %s\n",
                 __FILE__, __LINE__, name.c_str(), FWhat.c_str(), used, FBudget, name.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }

  double FBudget;
  std::string FWhat;
  clockid_t FClock{};
  double FStart = 0;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStopped = false;
  std::thread FThread;
};

// CPU seconds of the fastest of a few runs: the first run may pay one-time costs
// (a cache filled, a document laid out) that the others do not. The runs stop
// early once one takes less than Enough seconds, or once two have and the
// faster still took more than Hopeless: a third changes nothing then. Given a
// watchdog text, a run past Enough (at least kWatchdogFloor) ends the
// process: a quadratic run may last minutes. Prepare, when given, makes the
// input of that size first, neither timed nor watched.
inline double FastestRun(const std::function<void(int)>& work, int size, int runs = 3, double enough = 0,
                         double hopeless = 1e9, const std::string& watched = {},
                         const std::function<void(int)>& prepare = {})
{
  if (prepare) prepare(size);
  double best = 1e9;
  for (int i = 0; i < runs && best >= enough; ++i) {
    std::optional<TCpuWatchdog> watchdog;
    if (!watched.empty()) watchdog.emplace(enough, "the run of size " + std::to_string(size) + " " + watched);
    const double start = ThreadCpuSeconds();
    work(size);
    best = std::min(best, ThreadCpuSeconds() - start);
    if (i > 0 && best > hopeless) break;
  }
  return best;
}

// The size grows until one call of the work takes this much CPU, so that the
// work outweighs a call's fixed costs; the calls are then repeated until a run
// takes kMinimumMeasuredRun. Growing the size all the way to the measured run
// would make fast work's inputs tens of megabytes, and past the caches every
// byte costs several times more: the check would measure the memory, not the
// work.
inline constexpr double kMinimumSingleCall = 0.002;
// Both runs are at least this long against the clock's and the caches' noise.
inline constexpr double kMinimumMeasuredRun = 0.02;
// A run repeats its call at most this many times.
inline constexpr int kMaximumRepeats = 16;
// Growth stops at this multiple of the caller's size: work whose cost does not
// grow with its input (drawing clipped to a view) never reaches the minimum.
inline constexpr int kMaximumGrowth = 1024;
// One growth step multiplies the size by at most this much: a quadratic path
// then overshoots the minimum by at most this factor, so its larger run stays
// within seconds and fails by its ratio instead of running for minutes.
inline constexpr double kMaximumGrowthStep = 4;
// A smaller run that takes more CPU than this leaves no time for a ratio: the
// check fails at once (a size far too large for the work, or a path far worse
// than linear).
inline constexpr double kRunBudget = 2.0;

inline std::string SmallRunBudget()
{
  std::ostringstream text;
  text << "(a smaller run, which may take " << kRunBudget << " s)";
  return text.str();
}

// The work called Repeats times in a row, as one run.
inline std::function<void(int)> Repeated(const std::function<void(int)>& work, int repeats)
{
  if (repeats <= 1) return work;
  return [&work, repeats](int size) {
    for (int i = 0; i < repeats; ++i) work(size);
  };
}

// The size from which one call takes at least kMinimumSingleCall, how often a
// run repeats that call to take kMinimumMeasuredRun, and that run's time.
struct TMeasuredSize {
  int Size;
  int Repeats;
  double Seconds;
};

inline TMeasuredSize GrowUntilMeasurable(const std::function<void(int)>& prepare,
                                        const std::function<void(int)>& work, int size, int largest)
{
  double seconds = FastestRun(work, size, 3, 0, kRunBudget, SmallRunBudget(), prepare);
  while (seconds < kMinimumSingleCall && size < largest) {
    // Aim a little past the minimum from the time seen, at least doubling in
    // one step, since small runs predict large ones poorly.
    const double aim = std::ceil(1.25 * kMinimumSingleCall / std::max(seconds, 1e-6));
    const double grow = std::clamp(aim, 2.0, kMaximumGrowthStep);
    size = static_cast<int>(std::min<double>(size * grow, largest));
    seconds = FastestRun(work, size, 3, 0, kRunBudget, SmallRunBudget(), prepare);
  }
  if (seconds >= kMinimumMeasuredRun) return {size, 1, seconds};
  const int repeats =
    static_cast<int>(std::clamp(std::ceil(kMinimumMeasuredRun / std::max(seconds, 1e-6)), 1.0, double(kMaximumRepeats)));
  return {size, repeats, FastestRun(Repeated(work, repeats), size, 3, 0, kRunBudget, SmallRunBudget(), prepare)};
}

// Large blocks are mapped afresh by each allocation and unmapped when freed,
// so every run of work that allocates megabytes pays the kernel's page faults,
// whose cost per page grows with the machine's load: the ratio would measure
// the kernel, not the work. Kept in the heap, freed memory is reused by the
// next run, and the fastest run touches no new page.
inline void KeepFreedMemoryMapped()
{
#ifdef __GLIBC__
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

// work(size) and work(factor * size), after size has grown until one call
// outweighs its fixed costs, each run repeating its call until the smaller run
// is long enough to measure: the second may take up to three times factor as long
// (caches, allocation), far below the factor squared of a quadratic path.
// maxSize, when given, is the largest size the smaller run may grow to: work
// with a limit of its own (a result list that stops) measures nothing past it.
// Two larger runs over twice that limit end the check without a third.
// Work whose input costs more to make than to use (a document laid out, a map
// filled) makes it in prepare(size), which runs before the runs of each size
// and is not measured.
inline ::testing::AssertionResult GrowsLinearly(const std::function<void(int)>& prepare,
                                                const std::function<void(int)>& work, int size, int factor = 8,
                                                int maxSize = 0)
{
  KeepFreedMemoryMapped();
  const long long grown = maxSize > 0 ? maxSize : static_cast<long long>(size) * kMaximumGrowth;
  const int largest = static_cast<int>(std::min<long long>(grown, INT_MAX / factor));
  const TMeasuredSize small = GrowUntilMeasurable(prepare, work, size, largest);
  if (small.Seconds > kRunBudget)
    return ::testing::AssertionFailure() << "one run of size " << small.Size << " took " << small.Seconds
                                         << " s of CPU, more than the " << kRunBudget
                                         << " s a run may take before the larger one is measured";
  const double smallSeconds = std::max(small.Seconds, 1e-4);
  const double limit = 3.0 * factor * smallSeconds;
  std::ostringstream watched;
  watched << "(" << factor << " times the size " << small.Size << ", whose run of " << small.Repeats
          << (small.Repeats == 1 ? " call" : " calls") << " took " << small.Seconds << " s; the check allows " << limit << " s)";
  const double large =
    FastestRun(Repeated(work, small.Repeats), small.Size * factor, 3, limit, 2 * limit, watched.str(), prepare);
  const double ratio = large / smallSeconds;
  if (large < limit) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the CPU time grew " << ratio << " times for " << factor << " times the input ("
                                       << small.Size << ": " << small.Seconds << " s, " << small.Size * factor << ": " << large
                                       << " s, " << small.Repeats << " calls a run)";
}

inline ::testing::AssertionResult GrowsLinearly(const std::function<void(int)>& work, int size, int factor = 8,
                                                int maxSize = 0)
{
  return GrowsLinearly({}, work, size, factor, maxSize);
}

}  // namespace qvx::testing
