#pragma once
// Checks that work grows linearly with its input: the time for factor times the
// input, against the time for the input, by a ratio (no absolute times, so slow
// or sanitized builds pass alike). A quadratic path grows by factor squared.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace qvx::testing {

// Seconds of the fastest of a few runs, to keep a busy machine's pauses out.
inline double FastestRun(const std::function<void(int)>& work, int size, int runs = 3)
{
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work(size);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// work(size) and work(factor * size): the second may take up to three times
// factor as long (caches, allocation), far below the factor squared of a
// quadratic path.
inline ::testing::AssertionResult GrowsLinearly(const std::function<void(int)>& work, int size, int factor = 8)
{
  const double small = std::max(FastestRun(work, size), 1e-4);
  const double large = FastestRun(work, size * factor);
  const double ratio = large / small;
  if (ratio < 3.0 * factor) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the time grew " << ratio << " times for " << factor
                                       << " times the input (" << small << " s, " << large << " s)";
}

}  // namespace qvx::testing
