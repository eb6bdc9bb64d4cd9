#pragma once
// Colour text to the engine's ARGB values and back: hash forms, rgba(...),
// the CSS colour names, and the system colour names of the CSS 2 era through a
// replaceable theme-colour procedure. 0x1FFFFFFF means no colour and
// 0x00FFFFFF transparent.
#include <cstdint>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

constexpr std::uint32_t kNoColor = 0x1FFFFFFF;
constexpr std::uint32_t kTransparentColor = 0x00FFFFFF;
// What the readers answer for malformed colour text.
constexpr std::uint32_t kBadColor = 1;

// A system colour index to ARGB.
using TThemeColorProc = std::uint32_t (*)(int Index);
// Replaces the procedure for all later reads; set once on the main thread
// before documents are parsed. The default answers the engine's fixed
// desktop colours, opaque.
void SetThemeColorPrc(TThemeColorProc Proc);

// Empty text is opaque black; "transparent", "none", "#rgb", "#rgba",
// "#rrggbb", "#rrggbbaa", "rgba(...)", a colour name, a system colour name,
// or bare hexadecimal digits; kBadColor for anything else.
std::uint32_t ParseCSSColor(StringView s);
// The form for CSS identifier tokens: no "rgba(" and no "#rgba"; IsSystem
// tells whether the value came from a system colour name.
std::uint32_t ParseCSSColorName(StringView s, bool& IsSystem);
// Opaque value of a colour name (any case); 0 when unknown.
std::uint32_t NamedColorToARGB(StringView Name);
// The theme-colour procedure's value for a system colour name (any case); 0
// when unknown.
std::uint32_t SystemColorToARGB(StringView Name);
// "rgba(r, g, b, a)" or "rgba(colour, a)"; alpha 0 to 1, components
// unclamped; opaque without the alpha component.
std::uint32_t ParseRGBA(StringView s);
// A platform colour to opaque ARGB; a system colour (high bit set) through the
// theme-colour procedure, or the fixed desktop colour when that answers none.
std::uint32_t StyledColorToARGB(qvx::TColor Color);
// Six lower-case hexadecimal digits of red, green and blue.
String ColorToHex6(std::uint32_t Color);
// "#" and ColorToHex6, then two digits of alpha when it is below 0xFF.
String ColorToCSSHex(std::uint32_t Color);

}  // namespace html
