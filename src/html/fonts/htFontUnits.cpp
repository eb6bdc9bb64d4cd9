#include "html/fonts/htFontUnits.h"

#include <memory>
#include <mutex>

#include "html/fonts/htFontService.h"
#include "html/fonts/htPDFEncodings.h"

namespace qvx {
// Generated from the resource files (cmake/Resources.cmake).
void RegisterFontResources();
}  // namespace qvx

namespace html {

void EnsureFontResources()
{
  static std::once_flag once;
  std::call_once(once, [] { qvx::RegisterFontResources(); });
}

void InitFontUnits()
{
  EnsureFontResources();
  TPDFEncoding::StandardEncoding();  // builds the encodings and the single-byte tables now
  RegisterFontService(std::make_shared<THtFontService>());
}

}  // namespace html
