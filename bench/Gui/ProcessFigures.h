#pragma once
// The process's figures the preview benchmarks report: CPU time of a clock
// (the calling thread's or the process's), fields of /proc/self/status, and
// the peak resident size set back before a run.
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>

namespace qvx::bench {

inline double CpuMs(clockid_t Clock)
{
  timespec now{};
  clock_gettime(Clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// A field of /proc/self/status in kB; 0 when absent.
inline long StatusKB(const std::string& Key)
{
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(Key + ":", 0) == 0) return std::stol(line.substr(Key.size() + 1));
  return 0;
}

// Sets the peak resident size (VmHWM) back to the current one, after the
// heap has given back what earlier runs freed, so that one run's peak is not
// another's leftover.
inline bool ResetPeakRss()
{
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

}  // namespace qvx::bench
