#pragma once
// Small helpers the writers share: colours as HTML and CSS text, relative
// paths, numbers as Roman numerals and letters.
#include <string>

#include "richtext/RVTypes.h"

namespace richtext {

constexpr TColor clGrayText = 0xFF000011;
constexpr TColor clBtnText = 0xFF000012;

// "#rrggbb" (quoted when asked); empty for clNone; window text is black.
std::string ColorToHtmlAttr(TColor Color, bool Quoted);
// The CSS system-colour words, "transparent" for clNone, else ColorToHtmlAttr.
std::string ColorToCSSColor(TColor Color);
// "auto" for window text and clNone when asked, else "RRGGBB".
std::string ColorToHexOrAuto(TColor Color, bool AutoForDefault);
// Location relative to BaseFolder with "/" separators; a location with "?"
// or another root comes back as it is.
String MakeRelativePath(StringView BaseFolder, StringView Location);
// Roman numerals for 1 to 3999; decimal for other numbers.
String IntToRoman(int N);
// Bijective base 26 (1 A, 26 Z, 27 AA); decimal for 0 and below.
String IntToLetters(int N);

}  // namespace richtext
