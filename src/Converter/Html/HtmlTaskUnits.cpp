#include "Converter/Html/HtmlTaskUnits.h"

#include "Converter/Html/GoogleEmo.h"

namespace qvx {

// Generated from the resource files (cmake/Resources.cmake): the emoji pictures.
void RegisterHtmlTaskResources();

void InitHtmlTaskUnits()
{
  RegisterHtmlTaskResources();
  RegisterEmojiPictures();
}

}  // namespace qvx
