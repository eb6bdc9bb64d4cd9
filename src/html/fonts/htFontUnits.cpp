#include "html/fonts/htFontUnits.h"

#include <memory>
#include <mutex>

#include "html/fonts/htFontService.h"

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
  // The single-byte encodings are built when a font or a PDF first reads one
  // (TPDFEncoding): a run that draws no PDF text never pays for them.
  EnsureFontResources();
  RegisterFontService(std::make_shared<THtFontService>());
}

}  // namespace html
