#pragma once
// The start-up list of the font library: each unit's registration, in order.
// The program calls it once, after the lower libraries' lists.

namespace html {

void InitFontUnits();

}  // namespace html
