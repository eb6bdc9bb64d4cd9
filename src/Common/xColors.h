#pragma once
// Colour values and their HTML texts: colour names and "#RRGGBB".
#include "Common/xTypes.h"

namespace qvx {

// Exchanges the red and blue bytes (0xRRGGBB <-> 0x00BBGGRR) and clears the high byte.
TColor SwapRGB(TColor value);

// The colour of a name of the named-colour table (exact, lower-case names); 0 (black) for others.
TColor NamedColorToColor(StringView name);

// "#RRGGBB" or "RRGGBB"; any other text is read as a colour name in any letter case.
TColor HTMLColorToColor(StringView text);

// The first colour name with that value, else "#RRGGBB" in upper case.
String ColorToHTMLColor(TColor color);

}  // namespace qvx
