#include "Converter/Core/CoreUnits.h"

namespace qvx {

// Generated from the resource files (cmake/Resources.cmake).
void RegisterCoreResources();

void InitCoreUnits()
{
  RegisterCoreResources();
}

}  // namespace qvx
