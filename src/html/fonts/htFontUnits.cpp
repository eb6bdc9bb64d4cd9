#include "html/fonts/htFontUnits.h"

#include <memory>

#include "html/fonts/htFontService.h"
#include "html/fonts/htPDFEncodings.h"

namespace qvx {
// Generated from the resource files (cmake/Resources.cmake).
void RegisterFontResources();
}  // namespace qvx

namespace html {

void InitFontUnits()
{
  qvx::RegisterFontResources();
  TPDFEncoding::StandardEncoding();  // builds the encodings and the single-byte tables now
  RegisterFontService(std::make_shared<THtFontService>());
}

}  // namespace html
