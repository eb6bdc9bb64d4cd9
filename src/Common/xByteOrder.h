/*
 * Builds numbers from single bytes by shifting, so the result does not depend on the processor's
 * byte order and the pointers need no alignment. The 64-bit functions are made of two 32-bit
 * halves, and floating-point values travel as integers of the same size. No function checks a
 * length: for Get and Set the caller must supply 2, 4 or 8 bytes of room, while the Append
 * functions grow the string themselves.
 */
#pragma once
// Little-endian numbers in byte buffers: the byte order of every binary format
// the program reads and writes (compound files, MAPI properties, TNEF).
#include <cstdint>
#include <cstring>

#include "Common/xTypes.h"

namespace qvx {

inline std::uint16_t GetLE16(const void* p)
{
  const auto* b = static_cast<const std::uint8_t*>(p);
  // Bytes 34 12 (hex) give 0x1234.
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t GetLE32(const void* p)
{
  const auto* b = static_cast<const std::uint8_t*>(p);
  // The casts come before the shifts, as a byte of 0x80 or more moved by 24 would not fit an int.
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

inline std::uint64_t GetLE64(const void* p)
{
  const auto* b = static_cast<const std::uint8_t*>(p);
  return GetLE32(b) | (static_cast<std::uint64_t>(GetLE32(b + 4)) << 32);
}

inline void SetLE16(void* p, std::uint16_t v)
{
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void SetLE32(void* p, std::uint32_t v)
{
  auto* b = static_cast<std::uint8_t*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void SetLE64(void* p, std::uint64_t v)
{
  // The cast keeps the lower 32 bits, which go first.
  SetLE32(p, static_cast<std::uint32_t>(v));
  SetLE32(static_cast<std::uint8_t*>(p) + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void AppendLE16(RawByteString& out, std::uint16_t v)
{
  char b[2];
  SetLE16(b, v);
  out.append(b, 2);
}

inline void AppendLE32(RawByteString& out, std::uint32_t v)
{
  char b[4];
  SetLE32(b, v);
  out.append(b, 4);
}

inline void AppendLE64(RawByteString& out, std::uint64_t v)
{
  char b[8];
  SetLE64(b, v);
  out.append(b, 8);
}

inline double GetLEDouble(const void* p)
{
  const std::uint64_t bits = GetLE64(p);
  double v;
  // Copies the bit pattern; a cast would convert the number instead.
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline float GetLEFloat(const void* p)
{
  const std::uint32_t bits = GetLE32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline void AppendLEDouble(RawByteString& out, double v)
{
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  AppendLE64(out, bits);
}

inline void AppendLEFloat(RawByteString& out, float v)
{
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  AppendLE32(out, bits);
}

}  // namespace qvx
