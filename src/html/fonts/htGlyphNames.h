#pragma once
// Glyph names to Unicode: the Adobe Glyph List (the resource ADOBEGLYPH, made at
// build time from python3-fonttools) plus the names Char20 to CharFF, and the
// name forms fonts make up: ligatures joined by "_" ("f_f_i"), "uniXXXX..."
// and "uXXXX" to "uXXXXXX", a suffix after "." ignored (".sc").
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

struct TGlyphNameUnicode {
  String Text;                 // the whole text when the name stands for more than one code unit
  std::uint16_t FirstCode = 0; // the first code unit; 0 when not recognised
};

class TAdobeGlyphList {
public:
  // Lines "name;XXXX" (further codes on a line are skipped), CR LF or LF separated.
  explicit TAdobeGlyphList(std::string_view text);
  // The list of the resource ADOBEGLYPH (InitFontUnits registers it), built on first use.
  static const TAdobeGlyphList& Global();

  TGlyphNameUnicode GlyphNameToUnicode(StringView name) const;
  // The code of a single-glyph name; 0 when not recognised.
  std::uint32_t GlyphNameToCode(StringView name) const;
  std::size_t Count() const { return FCodes.size(); }

private:
  const std::uint16_t* Find(StringView name) const;

  std::unordered_map<String, std::uint16_t> FCodes;
};

}  // namespace html
