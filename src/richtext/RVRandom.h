#pragma once
// The model's one source of random numbers (style-template and list ids): a
// process-wide generator seeded from the system's entropy, behind a lock so
// that documents on several threads may draw. Tests set the seed to get
// repeatable ids.
#include <cstdint>

namespace richtext {

// A number from 0 to Max inclusive (Max >= 0).
std::int32_t RVRandomUpTo(std::int32_t Max);
void RVSetRandomSeed(std::uint32_t Seed);

}  // namespace richtext
