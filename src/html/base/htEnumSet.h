#pragma once
// A set of values of a plain enumeration with at most 32 members, as one word.
#include <cstdint>
#include <initializer_list>

namespace html {

template <class E>
class TEnumSet {
public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> values)
  {
    for (E value : values) Include(value);
  }
  constexpr bool Has(E value) const { return (FBits >> value & 1u) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr void Include(E value) { FBits |= 1u << value; }
  constexpr void Exclude(E value) { FBits &= ~(1u << value); }
  constexpr bool operator==(const TEnumSet&) const = default;
  // The set as a bit word (bit n: value n), for byte formats.
  constexpr std::uint32_t Bits() const { return FBits; }
  static constexpr TEnumSet FromBits(std::uint32_t bits)
  {
    TEnumSet res;
    res.FBits = bits;
    return res;
  }

private:
  std::uint32_t FBits = 0;
};

}  // namespace html
