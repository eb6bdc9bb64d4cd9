#pragma once
// Finding installed fonts through fontconfig, for the drawing back-ends and the
// PDF writer; nothing else asks fontconfig.
#include <optional>
#include <string>
#include <vector>

#include "Common/xTypes.h"

namespace html {

using qvx::String;

struct TFontLocation {
  std::string File;  // path of the font file
  int Index = 0;     // face index inside a collection file
  String Family;     // the family fontconfig matched
};

// The installed face of the family (or of a family the configuration makes
// its metric-compatible alias, such as Liberation Sans for Arial) closest to
// the weight and slant; none when only an unrelated fallback would match.
std::optional<TFontLocation> LocateSystemFont(const String& family, bool bold, bool italic);

// The same for a weight of 100 (thin) to 900 (black).
std::optional<TFontLocation> LocateSystemFontWeight(const String& family, int weight, bool italic);

// The face fontconfig puts in place of the family whatever family that is:
// the last-resort substitute for a family that is not installed.
std::optional<TFontLocation> SubstituteSystemFont(const String& family, int weight, bool italic);

// A requested family as both layout and the PDF writer take it: the name text
// is measured, drawn and embedded under, and the face that draws it.
struct TResolvedFont {
  String Family;  // the request when installed or aliased, else the substitute's own family
  TFontLocation Face;
};

// The one rule that turns a family name into an installed face: the family or
// its configured alias, then the Windows name a few generic names stand for,
// then fontconfig's substitute; none when fontconfig has no face at all.
std::optional<TResolvedFont> ResolveSystemFont(const String& family, int weight, bool italic);

// Every installed family name, once each, in fontconfig's order.
std::vector<String> SystemFontFamilies();

}  // namespace html
