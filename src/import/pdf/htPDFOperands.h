#pragma once
// Operand conversions shared by the content processor's source files.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "import/pdf/htPDFObjects.h"

namespace html {

// A component in 0..1 as a byte: truncated, or rounded half to even.
inline std::uint32_t TruncatedByte(double Value)
{
  const double v = Value * 255;
  if (!(v > 0)) return 0;
  return v >= 255 ? 255u : static_cast<std::uint32_t>(v);
}

inline std::uint32_t RoundedByte(double Value)
{
  const double v = std::nearbyint(Value * 255);
  if (!(v > 0)) return 0;
  return v >= 255 ? 255u : static_cast<std::uint32_t>(v);
}

inline std::uint32_t OpaqueRGB(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
  return 0xFF000000u + r * 65536 + g * 256 + b;
}

// A colour space's input as its packed sample: component i (a byte) in byte
// i; spaces of fewer than four components are opaque, of more take Fallback.
template <typename TByteOf>
inline std::uint32_t PackedSample(int Components, TByteOf ByteOf, std::uint32_t Fallback)
{
  switch (Components) {
    case 1: return 0xFF000000u | ByteOf(0) * 0x010101u;
    case 2: return 0xFF000000u | ByteOf(0) | ByteOf(1) << 8;
    case 3: return 0xFF000000u | ByteOf(0) | ByteOf(1) << 8 | ByteOf(2) << 16;
    case 4: return ByteOf(0) | ByteOf(1) << 8 | ByteOf(2) << 16 | ByteOf(3) << 24;
    default: return Fallback;
  }
}

inline bool IsString(const TPDFToken& Token)
{
  return Token.Kind == pkString || Token.Kind == pkHexString;
}

// A float from any double: out-of-range values are clamped rather than
// converted with undefined behaviour.
inline float ToFloat(double Value)
{
  constexpr double kLimit = 1e30;
  if (!(Value == Value)) return 0;
  return static_cast<float>(std::clamp(Value, -kLimit, kLimit));
}

}  // namespace html
