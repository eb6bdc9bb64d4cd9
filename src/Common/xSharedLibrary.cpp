/*
 * Opens a library at run time and looks up its functions by name, turning a failure of either step
 * into an EInOutError.
 */
#include "Common/xSharedLibrary.h"

#include <dlfcn.h>

#include "Common/xException.h"
#include "Common/xUnicode.h"

namespace qvx {

TSharedLibrary::TSharedLibrary(const std::string& FileName, const std::string& Purpose) : FFileName(FileName)
{
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails in this
  // constructor, not at a later call.
  FHandle = ::dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) {
    const char* reason = ::dlerror();
    throw EInOutError(Utf8ToString(Purpose + " needs the library " + FileName + ", which cannot be loaded" +
                                   (reason ? std::string(": ") + reason : std::string())));
  }
}

void* TSharedLibrary::Symbol(const char* Name) const
{
  ::dlerror();
  void* symbol = ::dlsym(FHandle, Name);
  if (!symbol) throw EInOutError(Utf8ToString("The library " + FFileName + " has no function " + Name));
  return symbol;
}

}  // namespace qvx
