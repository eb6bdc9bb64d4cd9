#pragma once
// The start-up contract the code checks. The registries (classes, GUI hooks,
// converters, readers, element classes, resources) are filled by the start-up
// lists before the first window or worker exists; the program then seals them,
// and a later registration is a fault. The window-thread services (the message
// bus, the timers, the window side of the list stores, animations) run on the
// window thread only.
#include "Common/xException.h"

namespace qvx {

// The program calls it with true once its start-up lists have run (tests that
// check the contract seal and unseal it themselves).
void SetRegistriesSealed(bool sealed);
// Raises EAssertionFailed naming the registry when the registries are sealed.
void AssertRegistryOpen(const char* registry);

// The calling thread becomes the window thread (until then it is the thread that
// started the process).
void MarkWindowThread();
bool IsWindowThread();

}  // namespace qvx

// For the window-thread services: raises EAssertionFailed off the window thread.
#define QVX_ASSERT_WINDOW_THREAD() QVX_ASSERT(::qvx::IsWindowThread(), "Called off the window thread")
