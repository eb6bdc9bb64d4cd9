#pragma once
// A set of members of a plain enumeration, one bit per ordinal in a word of
// type TBits.
#include <cstdint>
#include <initializer_list>

namespace html {

template <class E, class TBits = std::uint32_t>
class TEnumSet {
public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> members)
  {
    for (E member : members) Include(member);
  }
  constexpr bool Has(E member) const { return (FBits >> member & 1u) != 0; }
  constexpr void Include(E member) { FBits = static_cast<TBits>(FBits | TBits(1) << member); }
  constexpr void Include(TEnumSet other) { FBits = static_cast<TBits>(FBits | other.FBits); }
  constexpr void Exclude(E member) { FBits = static_cast<TBits>(FBits & ~(TBits(1) << member)); }
  constexpr bool Empty() const { return FBits == 0; }
  // Every member of other is in this set.
  constexpr bool Contains(TEnumSet other) const { return (FBits & other.FBits) == other.FBits; }
  constexpr bool Intersects(TEnumSet other) const { return (FBits & other.FBits) != 0; }
  constexpr TEnumSet operator|(TEnumSet other) const { return FromBits(static_cast<TBits>(FBits | other.FBits)); }
  constexpr TEnumSet operator+(E member) const
  {
    TEnumSet result = *this;
    result.Include(member);
    return result;
  }
  constexpr bool operator==(const TEnumSet&) const = default;
  // The set as a bit word (bit n: member n), for byte formats.
  constexpr TBits Bits() const { return FBits; }
  static constexpr TEnumSet FromBits(TBits bits)
  {
    TEnumSet result;
    result.FBits = bits;
    return result;
  }

private:
  TBits FBits = 0;
};

}  // namespace html
