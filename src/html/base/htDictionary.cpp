/*
 * Supplies the string hashes, the growth rules and the key scrambling behind the hash tables.
 * ShaTableSize picks an array length and ShaThreshold the entry count at which it grows; both rest
 * on LoadLimit, so they must change together.
 */
#include "html/base/htDictionary.h"

namespace html {

namespace {

constexpr std::uint32_t kHashMul = 0x3E0F83E1u;
constexpr std::uint32_t kHashAdd = 0x59D65D2Fu;
constexpr std::uint32_t kHashFinal = 0x90C03487u;

}  // namespace

std::uint32_t HtStringHash(const char16_t* p, std::size_t count)
{
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < count; ++i) h = h * kHashMul + p[i] + kHashAdd;
  return h * kHashFinal;
}

std::uint32_t HtStringHashUnrolled(const char16_t* p, std::size_t count)
{
  // Four steps are multiplied out into powers of the multiplier; arithmetic modulo 2^32 keeps the
  // result equal to HtStringHash.
  constexpr std::uint32_t m2 = kHashMul * kHashMul;
  constexpr std::uint32_t m3 = m2 * kHashMul;
  constexpr std::uint32_t m4 = m3 * kHashMul;
  std::uint32_t h = 0;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4)
    h = h * m4 + (p[i] + kHashAdd) * m3 + (p[i + 1] + kHashAdd) * m2 + (p[i + 2] + kHashAdd) * kHashMul +
        (p[i + 3] + kHashAdd);
  for (; i < count; ++i) h = h * kHashMul + p[i] + kHashAdd;
  return h * kHashFinal;
}

std::uint32_t RSHash(const char16_t* p, std::size_t count)
{
  std::uint32_t h = 0;
  std::uint32_t a = 63689;
  for (std::size_t i = 0; i < count; ++i) {
    h = h * a + p[i];
    a *= 378551;
  }
  return h;
}

namespace {

std::size_t LoadLimit(std::size_t length, std::size_t count)
{
  return count > 100000 ? length - length / 8 : length - length / 4;
}

}  // namespace

std::size_t ShaTableSize(std::size_t capacity, std::size_t count)
{
  if (capacity > kHtMaxTableSize) throw std::bad_alloc();
  // A limit equal to the need is too small: 3 entries fill a length of 4, so the result is 8 and a
  // full table really grows.
  const std::size_t need = capacity > count ? capacity : count;
  std::size_t n = 4;
  while (n < kHtMaxTableSize && LoadLimit(n, count) <= need) n *= 2;
  return n;
}

std::size_t ShaThreshold(std::size_t length, std::size_t count)
{
  // At the largest length one slot stays empty.
  return length == kHtMaxTableSize ? kHtMaxTableSize - 1 : LoadLimit(length, count);
}

std::int32_t TShaIntegerBox::Stored(std::int32_t key) const
{
  if (!FScramble) return key;
  // Odd multipliers and xor-shifts are reversible, so different keys stay different.
  auto k = static_cast<std::uint32_t>(key) * 0x560CED27u;
  k ^= k >> 16;
  k ^= k >> 8;
  return static_cast<std::int32_t>(k * kHashFinal);
}

}  // namespace html
