/*
 * Holds two process-wide atomics: a flag that makes late registration raise, and the id of the
 * thread that counts as the window thread.
 */
#include "Common/xStartup.h"

#include <atomic>
#include <string>
#include <thread>

#include "Common/xException.h"

namespace qvx {

namespace {

std::atomic<bool> gSealed{false};
// Initialised while the process starts, so on its first thread.
std::atomic<std::thread::id> gWindowThread{std::this_thread::get_id()};

}  // namespace

void SetRegistriesSealed(bool sealed)
{
  gSealed = sealed;
}

void AssertRegistryOpen(const char* registry)
{
  if (gSealed) RaiseAssertion((std::string("Registration after start-up: ") + registry).c_str(), __FILE__, __LINE__);
}

void MarkWindowThread()
{
  // Replaces the id taken at process start, so it must run on the new window thread itself.
  gWindowThread = std::this_thread::get_id();
}

bool IsWindowThread()
{
  return gWindowThread.load() == std::this_thread::get_id();
}

}  // namespace qvx
