#include "imaging/ieUnits.h"

#include <mutex>

#include "imaging/ieFileFormats.h"

namespace qvx {
// Generated from the built-in colour profiles (cmake/Resources.cmake).
void RegisterImagingResources();
}  // namespace qvx

namespace imaging {

void InitImagingUnits()
{
  static std::once_flag once;
  std::call_once(once, [] {
    qvx::RegisterImagingResources();
    RegisterBuiltinFileFormats();
  });
}

}  // namespace imaging
