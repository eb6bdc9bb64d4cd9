#pragma once
// The CSS timing functions, shared by the animated values of the engine base
// and the CSS keyword tables, which name them.
#include <cstdint>

namespace html {

enum TCSSTiming : std::uint8_t { tmEase, tmEaseIn, tmEaseOut, tmEaseInOut, tmLinear };

}  // namespace html
