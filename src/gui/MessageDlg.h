#pragma once
// The program's message dialog and the routines that show it.
#include "Common/xTypes.h"

namespace qvx::gui {

// The translation of Text with every "/n" made a line break (CR LF).
String ConvertMessageLineBreaks(const String& Text);

}  // namespace qvx::gui
