#pragma once
// The steps OpenType layout has taken in this process (features, lookups,
// records and subtable calls, every glyph of every font together): what the
// per-glyph bound of TLookupContext keeps in check, read by its tests.
#include <cstdint>

namespace html {

std::uint64_t OTFLayoutStepsTaken();

}  // namespace html
