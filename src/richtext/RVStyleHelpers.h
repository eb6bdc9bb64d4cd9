#pragma once
// What the style sheet's sources share (RVStyleUnits, RVTextStyles,
// RVParaStyles): small helpers, inline so that no source calls another for
// them, and the collections' find that the text and paragraph collections
// instantiate.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "richtext/RVStyle.h"

namespace richtext::style_detail {

inline int Saturate64(std::int64_t v)
{
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

inline String Num(int v)
{
  const std::string s = std::to_string(v);
  return String(s.begin(), s.end());
}

inline void HashMix(std::size_t& h, std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

inline bool Bit(unsigned Set, unsigned Mask) { return (Set & Mask) != 0; }

template <class T>
void CopyBit(T& Dest, T Source, unsigned Mask)
{
  Dest = static_cast<T>((Dest & ~Mask) | (Source & Mask));
}

// The identifiers of Possible under which A and B differ: each one alone is
// compared by the style's equality under an ignore list of all the others.
template <class Props, class Equal>
Props DifferingProperties(const Props& Possible, Equal&& EqualIgnoring)
{
  Props result;
  for (std::size_t id = 0; id < Possible.size(); ++id) {
    if (!Possible[id]) continue;
    Props ignore;
    ignore.set();
    ignore.reset(id);
    if (!EqualIgnoring(ignore)) result.set(id);
  }
  return result;
}

// The mapped comparison of the next-style reference while merging.
inline bool MappedReferenceEqual(int Reference, int ValueReference, const std::vector<int>& Mapping)
{
  if (Reference < 0) return true;
  if (static_cast<std::size_t>(Reference) < Mapping.size()) return Mapping[static_cast<std::size_t>(Reference)] == ValueReference;
  return true;
}

}  // namespace richtext::style_detail

namespace richtext {

template <class Equal>
int TCustomRVInfos::FindEqual(int BaseStyle, bool Indexed, std::size_t Hash, Equal&& IsEqualTo)
{
  if (IsEqualTo(BaseStyle)) return BaseStyle;
  if (Indexed) {
    RebuildIndexIfNeeded();
    auto it = FIndex.find(Hash);
    if (it == FIndex.end()) return -1;
    for (int i : it->second)
      if (i != BaseStyle && IsEqualTo(i)) return i;
    return -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (i != BaseStyle && IsEqualTo(i)) return i;
  return -1;
}

}  // namespace richtext
