#pragma once
// The weight, slant and decoration bits of a font request. They sit below the
// canvas because the computed style works them out before anything is drawn.
#include "html/base/htEnumSet.h"

namespace html {

enum THtFontStyle { hfsBold, hfsItalic, hfsUnderline, hfsStrikeOut, hfsLight, hfsUltraLight, hfsBlack };
using THtFontStyles = TEnumSet<THtFontStyle>;

}  // namespace html
