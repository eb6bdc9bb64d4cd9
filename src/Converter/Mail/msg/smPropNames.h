#pragma once
// Symbolic names and captions of MAPI properties, for showing property lists to
// a person. The message readers never need them.
#include <cstdint>
#include <span>

namespace qvx {

struct TMAPIPropName {
  std::uint32_t Tag;
  const char* Name;     // the MAPI name without its PR_ prefix
  const char* Caption;  // in words
};

std::span<const TMAPIPropName> MAPIPropNames();

// The 1-based position of the first row whose property id (the tag's high 16
// bits) equals the tag's; -1 when none. The type half is ignored.
int MAPIPropNameIndex(std::uint32_t tag);

}  // namespace qvx
