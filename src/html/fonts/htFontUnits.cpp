#include "html/fonts/htFontUnits.h"

#include <memory>

#include "html/fonts/htFontService.h"

namespace qvx {
// Generated from the resource files (cmake/Resources.cmake).
void RegisterFontResources();
}  // namespace qvx

namespace html {

void InitFontUnits()
{
  qvx::RegisterFontResources();
  RegisterFontService(std::make_shared<THtFontService>());
}

}  // namespace html
