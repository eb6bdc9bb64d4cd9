#include "html/fonts/htFontUnits.h"

namespace qvx {
// Generated from the resource files (cmake/Resources.cmake).
void RegisterFontResources();
}  // namespace qvx

namespace html {

void InitFontUnits()
{
  qvx::RegisterFontResources();
}

}  // namespace html
