#pragma once
// Finding installed fonts through fontconfig. The font service replaces these
// two functions when it takes over the lookup; nothing else here asks fontconfig.
#include <optional>
#include <string>
#include <vector>

#include "Common/xTypes.h"

namespace qvx::draw {

struct TFontLocation {
  std::string File;  // path of the font file
  int Index = 0;     // face index inside a collection file
  String Family;     // the family fontconfig matched
};

// The installed face of the family (or of a family the configuration makes
// its metric-compatible alias, such as Liberation Sans for Arial) closest to
// the weight and slant; none when only an unrelated fallback would match.
std::optional<TFontLocation> LocateSystemFont(const String& family, bool bold, bool italic);

// Every installed family name, once each, in fontconfig's order.
std::vector<String> SystemFontFamilies();

}  // namespace qvx::draw
