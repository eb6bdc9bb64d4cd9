#include "Rendering/Html/HtmlTaskUnits.h"

namespace qvx {

// Generated from the resource files (cmake/Resources.cmake): the emoji pictures.
void RegisterHtmlTaskResources();

void InitHtmlTaskUnits()
{
  RegisterHtmlTaskResources();
}

}  // namespace qvx
