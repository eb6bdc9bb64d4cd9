#pragma once
// What the two RTF readers decide alike: the RTF importer (src/import/htRTF*)
// and the rich-text reader (src/richtext/RVRTF*) read the same word
// processors' files, so the groups those write twice or for other readers,
// are decided here once; the bounds of what they read are in Common/xRTFLimits.h.
#include <cstdint>
#include <string_view>

#include "Common/xRTFLimits.h"

namespace html {

using qvx::kMaxRTFTableNesting;
using qvx::RTFTableNesting;

// Notes (\footnote) a document keeps; the groups of later ones are skipped.
constexpr int kMaxRTFNotes = 65535;

// What a group stands for by its first word.
enum class TRTFGroupRole : std::uint8_t {
  Other,
  // \listtext, \pntext: a list marker as the writer drew it ("1.\tab"); a
  // reader that numbers the paragraph's list itself drops it, one that finds
  // no list shows it.
  MarkerText,
  // \nonshppict, \nonesttables: a second copy, for readers without pictures
  // in shapes or tables in cells, of what the group before it holds.
  OlderCopy,
  // \footnote: a note's text, anchored where the group stands.
  Note,
};
TRTFGroupRole RTFGroupRole(std::u16string_view Word);

}  // namespace html
