#include "Converter/Core/CoreUnits.h"

#include "Converter/Core/WebCache.h"

namespace qvx {

// Generated from the resource files (cmake/Resources.cmake).
void RegisterCoreResources();

void InitCoreUnits()
{
  RegisterCoreResources();
  TWebCacheLocal::Register();
}

}  // namespace qvx
