#pragma once
// A count that moves on whenever a parent link of a tree changes: answers
// kept from walks up a tree hold while it stays. One count serves every tree
// of the process.
#include <cstdint>

namespace html {

std::uint64_t TreeVersion();
void AdvanceTreeVersion();

}  // namespace html
