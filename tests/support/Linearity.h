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

#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace qvx::testing {

inline double ThreadCpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds of the fastest of a few runs: the first run may pay one-time costs
// (a cache filled, a document laid out) that the others do not. The runs stop
// early once one takes less than Enough seconds, or once two have and the
// faster still took more than Hopeless: a third changes nothing then.
inline double FastestRun(const std::function<void(int)>& work, int size, int runs = 3, double enough = 0,
                         double hopeless = 1e9)
{
  double best = 1e9;
  for (int i = 0; i < runs && best >= enough; ++i) {
    const double start = ThreadCpuSeconds();
    work(size);
    best = std::min(best, ThreadCpuSeconds() - start);
    if (i > 0 && best > hopeless) break;
  }
  return best;
}

// The smaller run is grown until it takes this much CPU, so that both runs are
// long against the clock's and the caches' noise.
inline constexpr double kMinimumMeasuredRun = 0.02;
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

// The size from which a run takes at least kMinimumMeasuredRun, and that run's time.
struct TMeasuredSize {
  int Size;
  double Seconds;
};

inline TMeasuredSize GrowUntilMeasurable(const std::function<void(int)>& work, int size, int largest)
{
  double seconds = FastestRun(work, size, 3, 0, kRunBudget);
  while (seconds < kMinimumMeasuredRun && size < largest) {
    // Aim a little past the minimum from the time seen, at least doubling in
    // one step, since small runs predict large ones poorly.
    const double aim = std::ceil(1.25 * kMinimumMeasuredRun / std::max(seconds, 1e-6));
    const double grow = std::clamp(aim, 2.0, kMaximumGrowthStep);
    size = static_cast<int>(std::min<double>(size * grow, largest));
    seconds = FastestRun(work, size, 3, 0, kRunBudget);
  }
  return {size, seconds};
}

// work(size) and work(factor * size), after size has grown until a run is long
// enough to measure: the second may take up to three times factor as long
// (caches, allocation), far below the factor squared of a quadratic path.
// maxSize, when given, is the largest size the smaller run may grow to: work
// with a limit of its own (a result list that stops) measures nothing past it.
// Two larger runs over twice that limit end the check without a third.
inline ::testing::AssertionResult GrowsLinearly(const std::function<void(int)>& work, int size, int factor = 8,
                                                int maxSize = 0)
{
  const long long grown = maxSize > 0 ? maxSize : static_cast<long long>(size) * kMaximumGrowth;
  const int largest = static_cast<int>(std::min<long long>(grown, INT_MAX / factor));
  const TMeasuredSize small = GrowUntilMeasurable(work, size, largest);
  if (small.Seconds > kRunBudget)
    return ::testing::AssertionFailure() << "one run of size " << small.Size << " took " << small.Seconds
                                         << " s of CPU, more than the " << kRunBudget
                                         << " s a run may take before the larger one is measured";
  const double smallSeconds = std::max(small.Seconds, 1e-4);
  const double limit = 3.0 * factor * smallSeconds;
  const double large = FastestRun(work, small.Size * factor, 3, limit, 2 * limit);
  const double ratio = large / smallSeconds;
  if (large < limit) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the CPU time grew " << ratio << " times for " << factor << " times the input ("
                                       << small.Size << ": " << small.Seconds << " s, " << small.Size * factor << ": " << large
                                       << " s)";
}

}  // namespace qvx::testing
