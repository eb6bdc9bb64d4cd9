#pragma once
// Gettext catalogues made by hand for the translation tests.
#include <cstdint>
#include <string>
#include <vector>

#include "Common/xTypes.h"

namespace qvx::testing {

struct TMoEntry {
  std::string Original;
  std::string Translation;
};

// A gettext catalogue as msgfmt lays it out: header, both tables, then the texts.
inline RawByteString MakeMo(const std::vector<TMoEntry>& Entries, bool BigEndian = false)
{
  RawByteString out;
  auto word = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (BigEndian ? 24 - 8 * i : 8 * i)));
  };
  const auto n = static_cast<std::uint32_t>(Entries.size());
  std::uint32_t text = 28 + 16 * n;
  for (const std::uint32_t w : {0x950412DEu, 0u, n, 28u, 28 + 8 * n, 0u, 0u}) word(w);
  std::string texts;
  for (const bool translated : {false, true})
    for (const TMoEntry& e : Entries) {
      const std::string& s = translated ? e.Translation : e.Original;
      word(static_cast<std::uint32_t>(s.size()));
      word(text);
      texts += s + '\0';
      text += static_cast<std::uint32_t>(s.size() + 1);
    }
  return out + texts;
}

}  // namespace qvx::testing
