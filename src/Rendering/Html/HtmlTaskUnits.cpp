#include "Rendering/Html/HtmlTaskUnits.h"

#include "Rendering/Html/HTMImageTask.h"

namespace qvx {

// Generated from the resource files (cmake/Resources.cmake): the emoji pictures.
void RegisterHtmlTaskResources();

void InitHtmlTaskUnits()
{
  RegisterHtmlTaskResources();
  RegisterHtmlImageTasks();
}

}  // namespace qvx
