#pragma once
// The start-up list of the font library: each unit's registration, in order.
// The program calls it once, after the lower libraries' lists.

namespace html {

void InitFontUnits();
// Registers the font library's resources (glyph list, encodings, CMaps, the
// standard fonts' widths) once; for libraries that read them without the
// rest of the start-up list.
void EnsureFontResources();

}  // namespace html
