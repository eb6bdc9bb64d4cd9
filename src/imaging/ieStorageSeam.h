#pragma once
// The largest single block the image buffer's heap hands out. Unlimited in the
// program; tests lower it to reach the fragment and file fall-backs that a
// full heap would otherwise be needed for.
#include <cstdint>

namespace imaging::detail {
std::int64_t MaxBlockBytes();
void SetMaxBlockBytes(std::int64_t Value);
}  // namespace imaging::detail
